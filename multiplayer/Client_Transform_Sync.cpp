#include "multiplayer/Client_Transform_Sync.h"

#include "multiplayer/Server_MotionCheck.h"

#include "platform/core/Engine.h"
#include "platform/core/Fields.h"
#include "platform/net/NetworkManager.h"

#include <cmath>

namespace ic {

namespace {
nlohmann::json vec(Vec3 v) { return {v.x, v.y, v.z}; }
nlohmann::json quat(Quat q) { return {q.x, q.y, q.z, q.w}; }
}  // namespace

const Fields* Client_Transform_Sync::fields() const {
    static const Fields f = Fields::of<Client_Transform_Sync>()
                                .computed("syncPos", [](const Self& c) { return vec(c.syncPos.get()); })
                                .computed("syncRot", [](const Self& c) { return quat(c.syncRot.get()); })
                                .computed("lastpos", [](const Self& c) { return vec(c.lastpos); })
                                .computed("lastrot", [](const Self& c) { return quat(c.lastrot); })
                                .field("PostionLerpRate", &Self::PostionLerpRate)
                                .field("RotationLerpRate", &Self::RotationLerpRate)
                                .computed("postreshold", [](const Self&) { return postreshold; })
                                .computed("rottreshold", [](const Self&) { return rottreshold; })
                                .computed("positionsSent", [](const Self& c) { return c.positionsSent_; })
                                .computed("rotationsSent", [](const Self& c) { return c.rotationsSent_; })
                                .computed("positionsReceived", [](const Self& c) { return c.positionsReceived_; })
                                .computed("rotationsReceived", [](const Self& c) { return c.rotationsReceived_; });
    return &f;
}

float Client_Transform_Sync::RotationAngle(Quat a, Quat b) {
    float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    if (d > 1.0f - 1e-6f) return 0;
    return 2.0f * std::acos(std::min(std::fabs(d), 1.0f)) * kRadToDeg;
}

bool Client_Transform_Sync::ownerReports() const {
    NetworkManager* manager = networkManager();
    return manager && manager->clientActive() && isLocalPlayer();
}

void Client_Transform_Sync::onStartServer() {
    // The replicated values start where the server made the car, so the spawn carries that
    // place: other copies would otherwise pull a new car toward the world's origin until its
    // owner's first report arrives, and keep a parked car there if that one update is lost.
    if (!CarTransform) return;
    syncPos = CarTransform->transform().position();
    syncRot = CarTransform->transform().rotation();
}

void Client_Transform_Sync::fixedUpdate() {
    TransmitPosition();
    TransmitRotation();
    LerpTransform();
}

void Client_Transform_Sync::TransmitPosition() {
    if (!ownerReports()) return;
    Vec3 p = CarTransform->transform().position();
    // Measured against the last report, not the last step, so a slow creep adds up.
    if (distance(p, lastpos) > postreshold) {
        CmdProvidePositionToServer(p);
        lastpos = p;
        ++positionsSent_;
    }
}

void Client_Transform_Sync::TransmitRotation() {
    if (!ownerReports()) return;
    Quat r = CarTransform->transform().rotation();
    if (RotationAngle(r, lastrot) > rottreshold) {
        CmdProvideRotationToServer(r);
        lastrot = r;
        ++rotationsSent_;
    }
}

void Client_Transform_Sync::LerpTransform() {
    if (isLocalPlayer()) return;
    Transform& t = CarTransform->transform();
    const float step = engine().time().fixedDeltaTime();

    // Normalised linear interpolation along the shorter arc. The fraction is held to [0, 1]
    // like the position's: beyond 1 it would overshoot the report.
    float f = std::clamp(step * RotationLerpRate, 0.0f, 1.0f);
    Quat from = t.rotation(), to = syncRot.get();
    if (dot(from, to) < 0) to = Quat{-to.x, -to.y, -to.z, -to.w};
    Quat mixed{from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f, from.z + (to.z - from.z) * f,
               from.w + (to.w - from.w) * f};
    float length = std::sqrt(dot(mixed, mixed));
    if (length > 1e-6f) t.setRotation(Quat{mixed.x / length, mixed.y / length, mixed.z / length, mixed.w / length});

    float g = std::clamp(step * PostionLerpRate, 0.0f, 1.0f);
    Vec3 current = t.position();
    t.setPosition(current + (syncPos.get() - current) * g);
}

// A remote owner's report is taken only as far as its car could have moved (Server_MotionCheck).
void Client_Transform_Sync::DoCmdProvidePositionToServer(Vec3 pos) {
    ++positionsReceived_;
    if (Server_MotionCheck* check = Server_MotionCheck::forRemoteOwner(*this)) {
        Server_MotionCheck::Held held;
        pos = check->takePosition(pos, syncPos.get(), held);
        check->logHeld(*this, held);
    }
    syncPos = pos;
}

void Client_Transform_Sync::DoCmdProvideRotationToServer(Quat rot) {
    ++rotationsReceived_;
    if (Server_MotionCheck* check = Server_MotionCheck::forRemoteOwner(*this)) {
        Server_MotionCheck::Held held;
        const bool taken = check->takeRotation(rot, held);
        check->logHeld(*this, held);
        if (!taken) return;
    }
    syncRot = rot;
}

}  // namespace ic

#include "multiplayer/Client_Vehicle_Reset.h"

#include "multiplayer/Client_Rigidbody_Sync.h"
#include "multiplayer/Client_Transform_Sync.h"
#include "multiplayer/Client_Vehicle_Local.h"
#include "multiplayer/Client_Vehicle_Manager.h"
#include "multiplayer/Client_Vehicle_UI.h"
#include "platform/core/Engine.h"
#include "platform/core/Fields.h"
#include "platform/core/GameObject.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"

#include <cmath>
#include <string>

namespace ic {

namespace {
constexpr float kGroundProbeFrom = 2.5f;  // m above the car's root: over a car lying on its roof
constexpr float kGroundProbeLength = 8;
constexpr float kNoRoadLift = 1;  // m up where no road lies under the car
// The server allows for the frames a command takes to arrive on top of the interval.
constexpr double kServerIntervalSlack = 0.25;
}  // namespace

double Client_Vehicle_Reset::sinceLast() const { return engine().time().time() - lastReset_; }

float Client_Vehicle_Reset::readyIn() const { return static_cast<float>(std::max(0.0, ResetInterval - sinceLast())); }

bool Client_Vehicle_Reset::allowed() const {
    if (!hasAuthority() || !Client_Manager) return false;
    if (Client_Manager->syncPlayerDmgState.get() == 0) return false;
    if (Client_Manager->Client_Local && !Client_Manager->Client_Local->isAlive) return false;
    return readyIn() <= 0;
}

void Client_Vehicle_Reset::notice(const std::string& text) const {
    Client_Vehicle_Local* local = Client_Manager ? Client_Manager->Client_Local : nullptr;
    if (local && local->Client_UI) local->Client_UI->ShowNotice(text);
}

Client_Vehicle_Reset::Pose Client_Vehicle_Reset::uprightPose() const {
    const Transform& t = transform();
    Vec3 at = t.position();
    // The heading along the ground; a car standing on its nose or tail heads where its axle
    // points across.
    Vec3 f = t.forward();
    Vec3 heading{f.x, 0, f.z};
    if (heading.lengthSquared() < 0.04f) heading = cross(t.right(), Vec3::up());
    heading.y = 0;
    if (heading.lengthSquared() < 1e-6f) heading = Vec3::forward();
    Pose pose{at + Vec3{0, kNoRoadLift, 0}, Quat::lookRotation(heading.normalized(), Vec3::up())};
    if (auto* physics = engine().service<PhysicsWorld>())
        if (auto road = physics->raycastIgnoring(Vehicle_Rigidbody, at + Vec3{0, kGroundProbeFrom, 0}, {0, -1, 0},
                                                 kGroundProbeLength))
            pose.position = {at.x, road->point.y + HeightAboveRoad, at.z};
    return pose;
}

bool Client_Vehicle_Reset::ResetCar() {
    if (!hasAuthority() || !Client_Manager) return false;
    if (!allowed()) {
        // A wreck says so itself ("Respawning.."); only the wait needs saying.
        if (readyIn() > 0 && Client_Manager->syncPlayerDmgState.get() != 0)
            notice("Reset again in " + std::to_string(static_cast<int>(std::ceil(readyIn()))) + " s");
        return false;
    }
    Pose pose = uprightPose();
    jumpTo(pose.position, pose.rotation);
    lastReset_ = engine().time().time();
    ++resets_;
    CmdResetInPlace(pose.position, pose.rotation);
    return true;
}

void Client_Vehicle_Reset::jumpTo(Vec3 position, Quat rotation) {
    if (Vehicle_Rigidbody) {
        Vehicle_Rigidbody->teleport(position, rotation);
        Vehicle_Rigidbody->setVelocity({});
        Vehicle_Rigidbody->setAngularVelocity({});
    } else {
        transform().setPositionAndRotation(position, rotation);
    }
    // What the copies steer toward is the new place too; on the server this sends it on.
    if (TransformSync) {
        TransformSync->syncPos = position;
        TransformSync->syncRot = rotation;
    }
    if (RigidbodySync) {
        RigidbodySync->syncVelocity = Vec3{};
        RigidbodySync->syncAngularVelocity = Vec3{};
    }
}

// A reset is the owner's word on where its car is, as its reported positions are; the server
// takes it only as far as the owner could have meant it: not for a wreck, not more often than
// the interval, not far from where the car was.
void Client_Vehicle_Reset::DoCmdResetInPlace(Vec3 position, Quat rotation) {
    double now = engine().time().time();
    const char* refused = nullptr;
    if (Client_Manager && Client_Manager->syncPlayerDmgState.get() == 0)
        refused = "the car is wrecked";
    else if (now - lastServerReset_ < ResetInterval - kServerIntervalSlack)
        refused = "the last one was too recent";
    else if (distance(position, transform().position()) > MaxShift)
        refused = "it lies too far from the car";
    if (refused) {
        engine().log().warning("{}: reset refused: {}", gameObject().name(), refused);
        return;
    }
    lastServerReset_ = now;
    if (!hasAuthority()) jumpTo(position, rotation);
    RpcResetInPlace(position, rotation);
}

void Client_Vehicle_Reset::DoRpcResetInPlace(Vec3 position, Quat rotation) {
    // The owner is there already, and the server's copy moved with the command.
    if (hasAuthority() || isServer()) return;
    jumpTo(position, rotation);
}

const Operations* Client_Vehicle_Reset::operations() const {
    static const Operations ops = Operations::of<Self>({{"ResetCar", &Self::resetCar}});
    return &ops;
}

const Fields* Client_Vehicle_Reset::fields() const {
    static const Fields f = Fields::of<Self>()
                                .field("ResetInterval", &Self::ResetInterval)
                                .field("HeightAboveRoad", &Self::HeightAboveRoad)
                                .computed("resetsDone", [](const Self& s) { return s.resetsDone(); })
                                .computed("readyIn", [](const Self& s) { return s.readyIn(); })
                                .computed("allowed", [](const Self& s) { return s.allowed(); });
    return &f;
}

}  // namespace ic

/*
 * Places a chase camera behind a car once per late update, or at once through snap(). Each
 * placement first takes over changed values from the car's CarCameraConfig, eases the stored yaw
 * towards the car's heading, then pulls the wanted point in front of walls and lifts it off the
 * ground. The yaw is the only part that lags; position follows the car directly. The order
 * matters, because the ground check works on the point the wall check returned.
 */
#include "platform/vehicle/CarCamera.h"

#include "platform/core/Engine.h"
#include "platform/core/Fields.h"
#include "platform/physics/Physics.h"
#include "platform/render/Camera.h"
#include "platform/vehicle/CameraClearance.h"
#include "platform/vehicle/CarCameraConfig.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace ic {

namespace {

// Zero degrees lies along +z and 90 along +x, matching the sine and cosine that place() uses to
// turn the yaw back into a direction.
float headingOf(Vec3 forward) { return std::atan2(forward.x, forward.z) * kRadToDeg; }

// The shortest signed turn from a to b, degrees.
float deltaAngle(float a, float b) {
    // From 350 to 10, fmod gives -340 and the correction makes it +20.
    float d = std::fmod(b - a, 360.0f);
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    return d;
}

// A missing key leaves the field alone; a wrong type or a non-finite number is logged and the old
// value stays.
void readNumber(Engine& e, const nlohmann::json& r, const char* key, float& field, const char* who) {
    auto it = r.find(key);
    if (it == r.end()) return;
    if (it->is_number() && std::isfinite(it->get<double>()))
        field = it->get<float>();
    else
        e.log().error("{}: {} must be a number", who, key);
}

}  // namespace

void CarCameraConfig::inspect(nlohmann::json& out) const {
    out["cameraDistance"] = distance;
    out["cameraHeight"] = height;
}

void CarCameraConfig::stage(const nlohmann::json& r) {
    readNumber(engine(), r, "cameraDistance", distance, "CarCameraConfig");
    readNumber(engine(), r, "cameraHeight", height, "CarCameraConfig");
}

void CarCamera::setTarget(GameObject* car) {
    targetId_ = car ? car->id() : 0;
    // Forgetting the adopted values makes the new car's config count as changed, and clearing
    // placed_ makes the next late update jump to its heading instead of swinging there.
    seenDistance_ = seenHeight_ = -1;
    placed_ = false;
}

GameObject* CarCamera::target() const { return targetId_ ? engine().findById(targetId_) : nullptr; }

void CarCamera::snap() {
    if (GameObject* car = target()) place(*car, 0, true);
}

void CarCamera::start() { snap(); }

void CarCamera::adoptConfig(GameObject& car) {
    auto* config = car.getComponent<CarCameraConfig>();
    if (!config) return;
    // Compared with the value last adopted, not with the camera's own, so a distance staged on the
    // camera stands until the config itself changes.
    if (config->distance != seenDistance_) distance = seenDistance_ = config->distance;
    if (config->height != seenHeight_) height = seenHeight_ = config->height;
}

void CarCamera::lateUpdate() {
    GameObject* car = target();
    if (!car) return;
    place(*car, engine().time().deltaTime(), !placed_);
}

void CarCamera::place(GameObject& car, float dt, bool immediate) {
    adoptConfig(car);
    Transform& ct = car.transform();
    Vec3 carPos = ct.position();
    Vec3 fwd = ct.forward();
    // For a unit forward vector, the 0.01 limit below means a flat part shorter than 0.1, a nose
    // within about 6 degrees of vertical.
    Vec3 flatFwd{fwd.x, 0, fwd.z};
    // A car on its nose or roof has no heading worth following: keep the last one.
    if (flatFwd.lengthSquared() > 0.01f) {
        float want = headingOf(flatFwd);
        // The exponential makes the lag independent of frame rate: with followSpeed 4, a quarter
        // of a second closes 63% of the gap however many frames it takes.
        if (immediate)
            yaw_ = want;
        else
            yaw_ += deltaAngle(yaw_, want) * (1 - std::exp(-followSpeed * dt));
    }
    placed_ = true;

    Vec3 back{std::sin(yaw_ * kDegToRad), 0, std::cos(yaw_ * kDegToRad)};
    Vec3 pivot = carPos + Vec3{0, lookHeight, 0};
    Vec3 wanted = carPos + Vec3{0, height, 0} - back * distance;

    if (auto* physics = engine().service<PhysicsWorld>()) {
        // Walls between the car and the camera pull it in; the car's own body does not count.
        auto* carBody = car.getComponent<Rigidbody>();
        wanted = clearLineOfSight(*physics, carBody, pivot, wanted);
        // The ray starts 2 m above the camera and ends 2 m below it, so ground slightly over the
        // camera is found too. The result only ever raises the camera.
        if (auto ground = physics->raycast(wanted + Vec3{0, 2, 0}, Vec3{0, -1, 0}, 4);
            ground && ground->rigidbody != carBody)
            wanted.y = std::max(wanted.y, ground->point.y + minHeightAboveGround);
    }

    transform().setPositionAndRotation(wanted, Quat::euler(pitchAngle, yaw_, 0));

    if (auto* cam = getComponent<Camera>()) {
        float speed = 0;
        if (auto* body = car.getComponent<Rigidbody>()) speed = body->velocity().length() * 3.6f;
        // With the default values, 100 km/h gives 60 + 12 * 0.5 = 66 degrees; beyond 200 km/h the
        // view stops widening.
        cam->fieldOfView = baseFieldOfView + speedFieldOfView * std::clamp(speed / 200.0f, 0.0f, 1.0f);
    }
}

const Fields* CarCamera::fields() const {
    static const Fields f = Fields::of<CarCamera>()
                                .field("pitchAngle", &CarCamera::pitchAngle)
                                .field("distance", &CarCamera::distance)
                                .field("height", &CarCamera::height)
                                .computed("target", [](const CarCamera& c) {
                                    GameObject* t = c.target();
                                    return t ? t->path() : std::string();
                                });
    return &f;
}

void CarCamera::inspect(nlohmann::json& out) const {
    out["pitchAngle"] = pitchAngle;
    out["distance"] = distance;
    out["height"] = height;
    GameObject* t = target();
    out["target"] = t ? t->path() : std::string();
}

void CarCamera::stage(const nlohmann::json& r) {
    readNumber(engine(), r, "pitchAngle", pitchAngle, "CarCamera");
    readNumber(engine(), r, "distance", distance, "CarCamera");
    readNumber(engine(), r, "height", height, "CarCamera");
}

}  // namespace ic

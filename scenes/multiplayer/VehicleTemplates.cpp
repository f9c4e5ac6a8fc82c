#include "scenes/multiplayer/VehicleTemplates.h"

#include "platform/audio/AudioService.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Engine.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/physics/Physics.h"
#include "platform/render/Light.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/TrailRenderer.h"
#include "platform/render/kit/Palette.h"
#include "platform/vehicle/KitCar.h"
#include "vehicle/CarAudio_Unet.h"
#include "vehicle/CarUserControl_Unet.h"
#include "vehicle/SkidTrail_Unet.h"
#include "vehicle/WheelEffects_Unet.h"

namespace ic {

namespace {

// The suspension's static sag, as the rig sets the mounts: the wheel object sits this far
// above the hub's rest height less the travel.
float restMountAboveHub(const CarRigOptions& o) {
    float perWheel = o.mass * 9.81f / 4.0f;
    float sag = std::min(o.suspensionDistance * 0.9f, perWheel / o.spring);
    return o.suspensionDistance - sag;
}

CarRigOptions rigOptionsOf(const VehicleTemplate& v) {
    CarRigOptions o = kitRigOptions(v.model);
    o.mass = v.mass;
    o.grip = v.grip;
    return o;
}

void setClip(AudioSource& s, const char* clip) {
    // A dedicated server has no sound to play; the clip stays empty there.
    if (s.engine().service<AudioService>()) s.setClip(clip);
}

// A trail laid at the tyre's contact: the wheel effect hangs the trail one radius below the
// wheel object, which in this rig sits above the hub by the suspension's rest travel.
void buildSkidTrail(GameObject& root, float markDrop, float persistTime) {
    Engine& engine = root.engine();
    root.addComponent<SkidTrail_Unet>().m_PersistTime = persistTime;
    GameObject& mark = engine.createObject("Mark", &root);
    mark.transform().setLocalPosition({0, -markDrop, 0});
    auto& t = mark.addComponent<TrailRenderer>();
    t.width = 0.24f;
    t.lifetime = persistTime + 1;
    t.fadeTime = std::min(2.0f, persistTime);
    t.color = Color(0.05f, 0.05f, 0.05f, 0.75f);
}

MeshRenderer& addLamp(GameObject& parent, const char* name, Vec3 at, Vec3 size, Color color, Color glow) {
    Engine& engine = parent.engine();
    GameObject& o = engine.createObject(name, &parent);
    o.transform().setLocalPosition(at);
    MeshBuilder mb(name);
    mb.color(color).glow(glow).box({0, 0, 0}, size);
    return o.addComponent<MeshRenderer>(mb.build(), nullptr);
}

ParticleSystem& addEffect(GameObject& parent, const char* name, Vec3 at, ParticleSettings settings) {
    GameObject& o = parent.engine().createObject(name, &parent);
    o.transform().setLocalPosition(at);
    auto& ps = o.addComponent<ParticleSystem>();
    ps.settings = settings;
    return ps;
}

}  // namespace

const std::vector<VehicleTemplate>& vehicleTemplates() {
    using kit::CarModel;
    // The sedan is the all-rounder; the interceptor a heavy four-wheel-drive brick that pulls
    // out of corners and never spins; the sports car light and grippy with the highest top
    // speed; the muscle car all torque at the rear and little steer help, loose on purpose: it
    // smokes its tyres. The steer help turns the velocity with the heading beyond what the
    // tyres hold (a share h of it lifts the cornering limit to μ·g / (1 − h)), so it stays small.
    static const std::vector<VehicleTemplate> list = {
        {"MP_PoliceSedan", "MP_SkidTrail_PoliceSedan", CarModel::PoliceSedan, kit::palette::policeBlack, 1750, 0.07f,
         1.1f, CarDriveType::RearWheelDrive,
         /*steer*/ 28, /*help*/ 0.2f, /*tc*/ 0.6f, /*torque*/ 2900, /*rev*/ 550, /*brake*/ 2600, /*slip*/ 0.35f,
         /*top*/ 140, SpeedType::MPH, 0.50f, 6},
        {"MP_PoliceInterceptor", "MP_SkidTrail_PoliceInterceptor", CarModel::PoliceInterceptor,
         kit::palette::policeNavy, 2050, 0.06f, 1.05f, CarDriveType::FourWheelDrive,
         /*steer*/ 25, /*help*/ 0.28f, /*tc*/ 0.9f, /*torque*/ 3900, /*rev*/ 700, /*brake*/ 3000, /*slip*/ 0.4f,
         /*top*/ 130, SpeedType::MPH, 0.62f, 6},
        {"MP_PoliceSports", "MP_SkidTrail_PoliceSports", CarModel::PoliceSports, kit::palette::policeWhite, 1500, 0.06f,
         1.2f, CarDriveType::RearWheelDrive,
         /*steer*/ 32, /*help*/ 0.25f, /*tc*/ 0.4f, /*torque*/ 2900, /*rev*/ 450, /*brake*/ 2400, /*slip*/ 0.3f,
         /*top*/ 155, SpeedType::MPH, 0.42f, 6},
        {"MP_Muscle", "MP_SkidTrail_Muscle", CarModel::Muscle, Color::hex(0xc0392b), 1700, 0.05f, 1.05f,
         CarDriveType::RearWheelDrive,
         /*steer*/ 30, /*help*/ 0.1f, /*tc*/ 0.3f, /*torque*/ 3400, /*rev*/ 550, /*brake*/ 2300, /*slip*/ 0.3f,
         /*top*/ 230, SpeedType::KPH, 0.48f, 8},
    };
    return list;
}

VehicleFigures vehicleFigures(size_t index) {
    // Full throttle from rest on the test track, one car alone: MpDriving.FiguresOfEachCar in
    // tests/mpvehicle measures them, prints them, and fails when one of these is more than
    // 0.05 s off. After retuning a car, copy its printed time here.
    static constexpr std::array<float, 4> kMeasuredZeroTo100 = {8.60f, 8.06f, 6.50f, 6.24f};
    const VehicleTemplate& v = vehicleTemplates().at(index);
    constexpr float kKmhPerMph = 1.609344f;
    return {v.drive, v.speedType == SpeedType::KPH ? v.topspeed : v.topspeed * kKmhPerMph,
            kMeasuredZeroTo100.at(index)};
}

std::vector<std::string> vehicleTemplateNames() {
    std::vector<std::string> out;
    for (auto& v : vehicleTemplates()) out.push_back(v.name);
    return out;
}

std::vector<std::string> previewTemplateNames() {
    std::vector<std::string> out;
    for (auto& v : vehicleTemplates()) out.push_back(v.name + "_Preview");
    return out;
}

void buildVehicle(GameObject& root, const VehicleTemplate& tuning) {
    Engine& engine = root.engine();
    engine.beginBuild();
    root.setTag("Player");
    root.addComponent<NetworkIdentity>();
    const CarRigOptions rig = rigOptionsOf(tuning);
    const kit::CarDimensions& dims = kit::dimensions(tuning.model);

    Rigidbody& body = rigChassis(root, rig);
    body.drag = tuning.drag;

    GameObject& model = kit::spawnCar(engine, tuning.model, tuning.paint, &root);
    model.setName("Model");

    // Tyre smoke first in the hierarchy: the wheel effects take the first emitter they find.
    GameObject& smoke = engine.createObject("TyreSmoke", &root);
    auto& smokePs = smoke.addComponent<ParticleSystem>();
    smokePs.settings = ParticleSystem::tyreSmoke();

    auto& car = root.addComponent<CarController_Unet>();
    const char* mounts[4] = {"WheelFL", "WheelFR", "WheelRL", "WheelRR"};
    const char* visuals[4] = {"wheel_fl", "wheel_fr", "wheel_rl", "wheel_rr"};
    for (int i = 0; i < 4; ++i) {
        GameObject* mount = root.findChild(mounts[i]);
        auto& skid = mount->addComponent<AudioSource>();
        setClip(skid, "skid");
        skid.loop = true;
        skid.spatialBlend = 1;
        skid.minDistance = 4;
        skid.maxDistance = 120;
        auto& fx = mount->addComponent<WheelEffects_Unet>();
        fx.SkidTrailPrefab = tuning.trailName;
        car.m_WheelColliders[i] = mount->getComponent<PhysicsWheel>();
        car.m_WheelEffects[i] = &fx;
        car.m_WheelMeshes[i] = model.findChild(visuals[i]);
    }
    car.m_CarDriveType = tuning.drive;
    car.m_CentreOfMassOffset = {0, tuning.centreOfMassHeight, dims.wheelOffset};
    car.m_MaximumSteerAngle = tuning.maximumSteerAngle;
    car.m_SteerHelper = tuning.steerHelper;
    car.m_TractionControl = tuning.tractionControl;
    car.m_FullTorqueOverAllWheels = tuning.fullTorqueOverAllWheels;
    car.m_ReverseTorque = tuning.reverseTorque;
    car.m_BrakeTorque = tuning.brakeTorque;
    car.m_SlipLimit = tuning.slipLimit;
    car.m_SpeedType = tuning.speedType;
    car.m_Topspeed = tuning.topspeed;

    // Brake lights: a bright lens over each tail lamp, dark until the brake is pulled.
    GameObject& lights = engine.createObject("BrakeLights", &root);
    for (int side = 0; side < 2; ++side) {
        Vec3 lamp = kit::tailLightPosition(tuning.model, side);
        lamp.z -= 0.03f;  // just behind the lamp, so the lens shows over it
        MeshRenderer& lens = addLamp(lights, side == 0 ? "BrakeLight_L" : "BrakeLight_R", lamp, {0.44f, 0.17f, 0.06f},
                                     Color::hex(0xff5050), Color::hex(0xff3030));
        lens.castShadows = false;
        lens.setEnabled(false);
        car.BrakeLightRenderers.push_back(&lens);
    }

    auto& input = root.addComponent<CarUserControl_Unet>();
    input.setEnabled(false);  // the owner's copy switches it on

    auto& audio = root.addComponent<CarAudio_Unet>();
    audio.lowAccelClip = "engine_low_on";
    audio.lowDecelClip = "engine_low_off";
    audio.highAccelClip = "engine_high_on";
    audio.highDecelClip = "engine_high_off";

    // ---- what the player-vehicle components attach to ------------------------------------
    GameObject& plate = engine.createObject("NamePlate", &root);
    plate.transform().setLocalPosition({0, dims.height + 0.9f, 0});

    // Smoke from the bonnet when damaged, thick black smoke when critical, and on the wreck that
    // smoke over flames: each streams while its object is shown.
    GameObject& damage = engine.createObject("DamageEffects", &root);
    Vec3 hood{0, dims.height * 0.75f, 0.3f * dims.length};
    ParticleSettings lightSmoke = ParticleSystem::tyreSmoke();
    lightSmoke.startColor = Color(0.45f, 0.45f, 0.45f, 0.6f);
    lightSmoke.endColor = Color(0.6f, 0.6f, 0.6f, 0);
    lightSmoke.speed = 1.6f;
    lightSmoke.spread = 25;
    lightSmoke.emissionRate = 16;
    ParticleSettings heavySmoke = lightSmoke;
    heavySmoke.startColor = Color(0.15f, 0.15f, 0.15f, 0.8f);
    heavySmoke.endColor = Color(0.1f, 0.1f, 0.1f, 0);
    heavySmoke.lifetime = 2.4f;
    heavySmoke.endSize = 3.2f;
    heavySmoke.emissionRate = 25;
    addEffect(damage, "DamageEffect0", hood, lightSmoke);
    addEffect(damage, "DamageEffect1", hood, heavySmoke);
    addEffect(damage, "DamageEffect2", hood, ParticleSystem::fire());
    for (GameObject* e : damage.children()) e->setActive(false);

    // The kit's lamps, switched as objects: their lights stay on while the objects are active.
    GameObject& headlights = engine.createObject("HeadLights", &root);
    for (const char* n : {"headlight_l", "headlight_r"}) {
        GameObject* h = model.findChild(n);
        if (!h) continue;
        if (auto* l = h->getComponent<Light>()) l->setEnabled(true);
        h->setParent(&headlights, true);
    }
    headlights.setActive(false);

    GameObject& horn = engine.createObject("HornAudio", &root);
    auto& hornSrc = horn.addComponent<AudioSource>();
    setClip(hornSrc, "horn");
    hornSrc.spatialBlend = 1;
    hornSrc.minDistance = 6;
    hornSrc.maxDistance = 250;
    // The siren, and a light bar on every car (the muscle car's on its roof, unmarked-style),
    // dark until the siren is switched on.
    GameObject& siren = engine.createObject("SirenAudio", &root);
    auto& sirenSrc = siren.addComponent<AudioSource>();
    setClip(sirenSrc, "siren");
    sirenSrc.loop = true;
    sirenSrc.spatialBlend = 1;
    sirenSrc.minDistance = 8;
    sirenSrc.maxDistance = 300;
    if (!kit::isPolice(tuning.model)) kit::addRoofLightBar(model, tuning.model);
    model.addComponent<kit::LightBarFlasher>().flashing = false;

    GameObject& boom = engine.createObject("ExplosionAudio", &root);
    auto& boomSrc = boom.addComponent<AudioSource>();
    setClip(boomSrc, "explosion");
    boomSrc.spatialBlend = 1;
    boomSrc.minDistance = 10;
    boomSrc.maxDistance = 400;

    GameObject& anchor = engine.createObject("CameraAnchor", &root);
    anchor.transform().setLocalPosition({0, dims.height * 0.8f, 0});
    GameObject& chase = engine.createObject("CameraPoint", &anchor);
    chase.transform().setLocalPosition({0, 1.6f, -0.9f * dims.length - 2.5f});
    chase.transform().setLocalRotation(Quat::angleAxis(10, Vec3::right()));
    GameObject& firstPerson = engine.createObject("FirstPersonCameraPoint", &root);
    firstPerson.transform().setLocalPosition({-0.35f, dims.height * 0.78f, 0.05f * dims.length});

    engine.endBuild();
}

void registerVehicleTemplates(Engine& engine) {
    for (const VehicleTemplate& v : vehicleTemplates()) {
        engine.registerTemplate(v.name, [v](GameObject& root) { buildVehicle(root, v); });
        CarRigOptions rig = rigOptionsOf(v);
        float drop = restMountAboveHub(rig) - 0.02f;
        float persist = v.persistTime;
        engine.registerTemplate(v.trailName,
                                [drop, persist](GameObject& root) { buildSkidTrail(root, drop, persist); });
        engine.registerTemplate(v.name + "_Preview", [v](GameObject& root) {
            kit::spawnCar(root.engine(), v.model, v.paint, &root).setName("Model");
        });
    }
}

}  // namespace ic

#include "multiplayer/BotDriver.h"

#include "common/Names.h"
#include "multiplayer/CarCensus.h"
#include "multiplayer/Client_Vehicle_Local.h"
#include "multiplayer/Client_Vehicle_Manager.h"
#include "multiplayer/PursuitRound.h"
#include "multiplayer/ZRK_MenuManager.h"
#include "multiplayer/ZRK_NetworkManager.h"
#include "platform/core/Engine.h"
#include "platform/core/Fields.h"
#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"
#include "platform/core/Transform.h"
#include "platform/input/Input.h"
#include "platform/physics/Rigidbody.h"
#include "platform/ui/InputField.h"
#include "vehicle/CarController_Unet.h"

#include <algorithm>
#include <cmath>

namespace ic {

namespace {
constexpr float kKmhPerMs = 3.6f;
constexpr float kLookFor = 0.5f;       // s between searches for a car to drive
constexpr float kOffRouteWindow = 30;  // m searched either side of the last route point
constexpr float kLostRoute = 40;       // m off the line before the whole loop is searched
constexpr float kStuckSpeed = 1;       // m/s of progress over the ground
constexpr float kStuckTime = 3;        // s at walking pace with the throttle open
constexpr float kReverseTime = 1.5f;   // s backing out
constexpr int kTriesBeforeReset = 2;
constexpr int kTriesBeforeRespawn = 4;  // then it asks for a fresh car, as a player would
constexpr float kSpeedGain = 0.35f;     // throttle per m/s of speed error
constexpr float kWrongWayCost = 200;    // m a loop's way round against the car's heading counts as
}  // namespace

const Fields* BotDriver::fields() const {
    static const Fields f = Fields::of<BotDriver>()
                                .field("Phase", &BotDriver::Phase)
                                .field("BotName", &BotDriver::BotName)
                                .field("ServerAddress", &BotDriver::ServerAddress)
                                .field("ChosenVehicle", &BotDriver::ChosenVehicle)
                                .field("RouteIndex", &BotDriver::RouteIndex)
                                .field("Joins", &BotDriver::Joins)
                                .field("CarsDriven", &BotDriver::CarsDriven)
                                .field("Honks", &BotDriver::Honks)
                                .field("LightToggles", &BotDriver::LightToggles)
                                .field("Crashes", &BotDriver::Crashes)
                                .field("Respawns", &BotDriver::Respawns)
                                .field("DrivenMetres", &BotDriver::DrivenMetres)
                                .field("Role", &BotDriver::Role)
                                .field("Rams", &BotDriver::Rams)
                                .field("SpeedKmh", &BotDriver::SpeedKmh);
    return &f;
}

// Waits are drawn from the engine's seeded source, so a bot's run repeats with its seed.
float BotDriver::nextWait(float mean) { return engine().random().range(0.5f * mean, 1.5f * mean); }

void BotDriver::update() {
    float dt = static_cast<float>(engine().time().unscaledDeltaTime());
    if (!timersSet_) {
        honkIn_ = nextWait(HonkEvery);
        lightsIn_ = nextWait(LightsEvery);
        crashIn_ = nextWait(CrashEvery);
        reportIn_ = ReportEvery;
        timersSet_ = true;
    }
    if ((reportIn_ -= dt) <= 0) {
        reportIn_ = ReportEvery;
        const CarCensus seen = takeCarCensus(engine());
        engine()
            .log()
            .info("Bot {}: phase={} joins={} cars={} driven_m={:.0f} speed_kmh={:.0f} honks={} lights={} crashes={} "
                  "respawns={} cars_seen={} cars_impossible={} role={} rams={}",
                  BotName, Phase, Joins, CarsDriven, DrivenMetres, SpeedKmh, Honks, LightToggles, Crashes, Respawns,
                  seen.cars, seen.impossible(), Role.empty() ? "none" : Role, Rams);
    }
    const std::string& scene = engine().activeScene().name();
    if (scene == kMenuScene) {
        Phase = "menu";
        engine().loadScene(kLobbyScene);
        return;
    }
    if (scene == kLobbyScene) {
        carId_ = 0;
        inLobby();
        return;
    }
    lobbyFor_ = 0;
    if (scene != kTownScene) return;
    if (!localCar()) {
        setAxes(0, 0);
        // A join that never reaches its car (a refusal, a lost server) ends back in the lobby;
        // a car that is being replaced after a wreck comes within a few seconds.
        Phase = "waiting";
    }
}

void BotDriver::inLobby() {
    Phase = "lobby";
    GameObject* menuObject = nullptr;
    for (GameObject* o : engine().findAllWithComponent(ZRK_MenuManager::kTypeName)) menuObject = o;
    ZRK_MenuManager* menu = menuObject ? menuObject->getComponent<ZRK_MenuManager>() : nullptr;
    if (!menu || !menu->NetworkManager) return;
    if (menu->NetworkManager->isClientActive()) {
        Phase = "joining";
        return;
    }
    lobbyFor_ += static_cast<float>(engine().time().unscaledDeltaTime());
    if (lobbyFor_ < RejoinDelay) return;
    lobbyFor_ = 0;
    // What a player does: a name, a vehicle, the address, join.
    if (menu->PlayerNameInputField) {
        menu->PlayerNameInputField->setText(BotName);
        menu->OnNameEntered(*menu->PlayerNameInputField);
    }
    menu->SelectVehicle(ChosenVehicle);
    if (menu->IpAdressInputField) menu->IpAdressInputField->setText(ServerAddress);
    menu->JoinGame();
    ++Joins;
    Phase = "joining";
    engine().log().info("Bot {}: joining {} with vehicle {}", BotName, ServerAddress, ChosenVehicle);
}

Client_Vehicle_Manager* BotDriver::localCar() {
    if (carId_ != 0) {
        if (GameObject* o = engine().findById(carId_)) {
            auto* car = o->getComponent<Client_Vehicle_Manager>();
            if (car && car->isLocalPlayer()) return car;
        }
        carId_ = 0;
    }
    lookFor_ -= static_cast<float>(engine().time().unscaledDeltaTime());
    if (lookFor_ > 0) return nullptr;
    lookFor_ = kLookFor;
    for (GameObject* o : engine().findAllWithComponent(Client_Vehicle_Manager::kTypeName)) {
        auto* car = o->getComponent<Client_Vehicle_Manager>();
        if (!car || !car->isLocalPlayer()) continue;
        carId_ = o->id();
        ++CarsDriven;
        stuckFor_ = reverseFor_ = crashFor_ = 0;
        stuckTries_ = 0;
        lastPos_ = o->transform().position();
        pickRoute(lastPos_);
        routeRole_.clear();
        engine().log().info("Bot {}: driving {} on route {}", BotName, o->name(), RouteIndex);
        return car;
    }
    return nullptr;
}

void BotDriver::pickRoute(Vec3 at) {
    if (Routes.empty()) {
        RouteIndex = -1;
        path_ = RoutePath();
        return;
    }
    RouteIndex = engine().random().range(0, static_cast<int>(Routes.size()));
    path_ = RoutePath(Routes[static_cast<size_t>(RouteIndex)], true);
    routeD_ = path_.empty() ? 0 : path_.nearest(at).distance;
}

void BotDriver::pickGetawayRoute(Vec3 at, Vec3 forward) {
    // The loop it can flee along at once: near, and either way round, the way it faces, so its
    // head start is not spent turning.
    float best = 1e9f;
    for (size_t i = 0; i < Routes.size(); ++i)
        for (bool reversed : {false, true}) {
            std::vector<Vec3> points = Routes[i];
            if (reversed) std::reverse(points.begin(), points.end());
            RoutePath path(points, true);
            if (path.empty()) continue;
            const RoutePoint here = path.nearest(at);
            const float score = std::fabs(here.lateral) + (dot(here.tangent, forward) < 0.5f ? kWrongWayCost : 0.0f);
            if (score >= best) continue;
            best = score;
            RouteIndex = static_cast<int>(i);
            path_ = std::move(path);
            routeD_ = here.distance;
        }
}

void BotDriver::setAxes(float horizontal, float vertical) {
    Input* input = engine().service<Input>();
    if (!input) return;
    input->setAxisOverride("Horizontal", horizontal);
    input->setAxisOverride("Vertical", vertical);
}

void BotDriver::fixedUpdate() {
    if (engine().activeScene().name() != kTownScene) return;
    Client_Vehicle_Manager* car = carId_ ? localCar() : nullptr;
    if (!car) return;
    // A wreck is past driving, honking and asking for yet another car: a player's keys are dead too.
    if (car->Client_Local && !car->Client_Local->isAlive) return;
    float dt = static_cast<float>(engine().time().fixedDeltaTime());
    drive(*car, dt);
    actions(*car, dt);
}

void BotDriver::drive(Client_Vehicle_Manager& car, float dt) {
    const Transform& t = car.gameObject().transform();
    Vec3 pos = t.position();
    Vec3 step = pos - lastPos_;
    step.y = 0;
    DrivenMetres += step.length();
    lastPos_ = pos;
    Vec3 velocity = car.Vehicle_Rigidbody ? car.Vehicle_Rigidbody->velocity() : Vec3{};
    float speed = velocity.length();
    SpeedKmh = speed * kKmhPerMs;
    // Progress is judged over the ground: a car wedged with its wheels spinning, or one
    // fallen out of the town, can show a high speed and go nowhere.
    const float progress = dt > 0 ? step.length() / dt : 0.0f;
    Vec3 fwd = t.forward();
    float forwardSpeed = dot(velocity, fwd);

    const PursuitRound* round = PursuitRound::of(engine());
    Role = round ? round->roleOf(car.netId()) : "";
    if (Role != routeRole_) {
        // The car's role is known once the round's word about it has come.
        routeRole_ = Role;
        if (Role == PursuitRound::kGetaway) pickGetawayRoute(pos, fwd);
    }
    if (round && round->holds(car.netId())) {
        // Standing at the start, or on the round-end panel: the input reader holds the car.
        Phase = "held";
        stuckFor_ = 0;
        setAxes(0, 0);
        return;
    }
    if (crashFor_ > 0) {
        // Full lock and full throttle: the kerb, a wall or a passing car ends it.
        crashFor_ -= dt;
        Phase = "crashing";
        setAxes(crashSteer_, 1);
        return;
    }
    if (reverseFor_ > 0) {
        reverseFor_ -= dt;
        Phase = "stuck";
        setAxes(-crashSteer_, -1);
        return;
    }
    float steer = 0, throttle = 0;
    const bool chasing = Role == PursuitRound::kPolice && round->phase.get() == PursuitRound::kRunning &&
                         chase(t, speed, forwardSpeed, steer, throttle, dt);
    if (!chasing) {
        if (path_.empty()) {
            setAxes(0, 0);
            return;
        }
        const bool fleeing = Role == PursuitRound::kGetaway;
        throttle = follow(path_, routeD_, pos, fwd, speed, forwardSpeed, fleeing ? GetawaySpeed : CruiseSpeed, steer);
        Phase = fleeing ? "fleeing" : "driving";
    }

    // Stuck against something: back out, after a few tries put the car back on its wheels, and
    // after a few more ask for a fresh one.
    if (throttle > 0.3f && progress < kStuckSpeed) {
        stuckFor_ += dt;
        if (stuckFor_ > kStuckTime) {
            stuckFor_ = 0;
            ++stuckTries_;
            if (stuckTries_ > kTriesBeforeRespawn) {
                car.RespawnVehicle();
                stuckTries_ = 0;
                ++Respawns;
            } else if (stuckTries_ > kTriesBeforeReset && car.CarController) {
                car.CarController->ResetCar();
            } else {
                reverseFor_ = kReverseTime;
                crashSteer_ = steer >= 0 ? 1.0f : -1.0f;
            }
        }
    } else if (progress > 3 * kStuckSpeed) {
        stuckFor_ = 0;
        stuckTries_ = 0;
    }
    setAxes(std::clamp(steer, -1.0f, 1.0f), throttle);
}

float BotDriver::follow(const RoutePath& path, float& along, Vec3 pos, Vec3 fwd, float speed, float forwardSpeed,
                        float cruise, float& steer) {
    RoutePoint here = path.nearest(pos, along, kOffRouteWindow);
    if (std::fabs(here.lateral) > kLostRoute) here = path.nearest(pos);
    along = here.distance;
    float lookAhead = pursuit::lookAhead(speed, 0.55f, 6, 24);
    Vec3 aim = path.at(along + lookAhead).position;
    steer = pursuit::steerAngle(pos, fwd, aim, Wheelbase, MaxSteerAngle) / MaxSteerAngle;
    float target = cruise;
    for (float s = 0; s <= lookAhead + 12; s += 3)
        target = std::min(target, pursuit::cornerSpeed(path.curvature(along + s), CornerGrip, cruise));
    // An open path (a chase's) ends at the getaway: no reason to slow down for its end.
    return std::clamp((target - forwardSpeed) * kSpeedGain, -1.0f, 1.0f);
}

GameObject* BotDriver::getawayCar() {
    const PursuitRound* round = PursuitRound::of(engine());
    if (!round || round->getawayNetId.get() == 0) return nullptr;
    for (GameObject* o : engine().findAllWithTag("Player"))
        if (auto* m = o->getComponent<Client_Vehicle_Manager>(); m && m->netId() == round->getawayNetId.get()) return o;
    return nullptr;
}

bool BotDriver::chase(const Transform& me, float speed, float forwardSpeed, float& steer, float& throttle, float dt) {
    GameObject* target = getawayCar();
    if (!target) return false;
    if (!roadsRead_) {
        roads_ = RoadGraphRouter::fromScene(engine());
        roadsRead_ = true;
    }
    const Vec3 pos = me.position(), fwd = me.forward();
    Vec3 there = target->transform().position();
    Vec3 gap = there - pos;
    gap.y = 0;
    if (gap.length() < ChaseDirectly || roads_.empty()) {
        // Close: straight at it, a little ahead of where it is going.
        if (!closingIn_) ++Rams;
        closingIn_ = true;
        auto* body = target->getComponent<Rigidbody>();
        const Vec3 lead = body ? body->velocity() * 0.4f : Vec3{};
        steer = pursuit::steerAngle(pos, fwd, there + lead, Wheelbase, MaxSteerAngle) / MaxSteerAngle;
        throttle = std::clamp((ChaseSpeed - forwardSpeed) * kSpeedGain, -1.0f, 1.0f);
        Phase = "chasing";
        return true;
    }
    closingIn_ = false;
    // Along the lanes, the way searched again now and then as the getaway moves.
    if ((replanIn_ -= dt) <= 0 || chasePath_.empty()) {
        replanIn_ = ReplanEvery;
        chasePath_ = RoutePath(roads_.route(pos, fwd, there), false);
        chaseD_ = 0;
    }
    if (chasePath_.empty()) return false;
    throttle = follow(chasePath_, chaseD_, pos, fwd, speed, forwardSpeed, ChaseSpeed, steer);
    Phase = "chasing";
    return true;
}

void BotDriver::actions(Client_Vehicle_Manager& car, float dt) {
    if (honkHeld_ > 0 && (honkHeld_ -= dt) <= 0) car.RequestPlayerActionSyncing("StopHorn");
    if ((honkIn_ -= dt) <= 0) {
        honkIn_ = nextWait(HonkEvery);
        honkHeld_ = HonkLength;
        car.RequestPlayerActionSyncing("StartHorn");
        ++Honks;
    }
    if ((lightsIn_ -= dt) <= 0) {
        lightsIn_ = nextWait(LightsEvery);
        car.RequestPlayerActionSyncing("HeadLights");
        ++LightToggles;
    }
    // In a pursuit the round's own crashes are plenty.
    if ((crashIn_ -= dt) <= 0 && !PursuitRound::of(engine())) {
        crashIn_ = nextWait(CrashEvery);
        crashFor_ = CrashLength;
        crashSteer_ = engine().random().value() < 0.5f ? -1.0f : 1.0f;
        ++Crashes;
    }
}

}  // namespace ic

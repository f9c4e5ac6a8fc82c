// A player vehicle's life between a host and clients over real sockets: names over every car,
// contact damage by the owner with its thresholds, the countdown, the wreck and the respawn,
// headlights and the horn on every copy, and a late joiner that sees it all.

#include "LifeWorlds.h"

#include "platform/physics/Rigidbody.h"
#include "vehicle/CarController_Unet.h"

#include <nlohmann/json.hpp>

#include <climits>
#include <cmath>

using namespace ic;
using namespace ic::test;

namespace {

Collision hit(float speed) { return Collision{nullptr, {}, {0, 1, 0}, {speed, 0, 0}}; }

TEST(VehicleLife, NamesShowOverEveryCarInEveryWorld) {
    uint16_t port = testPort();
    LifeWorld host("host", port), a("a", port), b("b", port);
    ASSERT_TRUE(startSession(host, {&a, &b}, {"Hana", "Ann", "Bob"}));
    std::vector<SessionWorld*> all{&host, &a, &b};
    auto named = [&] {
        for (LifeWorld* w : {&host, &a, &b})
            for (NetworkIdentity* v : w->vehicles()) {
                auto* m = v->gameObject().getComponent<Client_Vehicle_Manager>();
                if (m->syncPlayerName.get().empty() || !m->PlayerNamePlate ||
                    m->PlayerNamePlate->text != m->syncPlayerName.get())
                    return false;
            }
        return true;
    };
    ASSERT_TRUE(runUntil(all, named));
    for (LifeWorld* owner : {&host, &a, &b}) {
        uint32_t id = owner->localVehicle()->netId();
        std::string name = owner->mine().syncPlayerName.get();
        for (LifeWorld* w : {&host, &a, &b}) EXPECT_EQ(w->managerOf(id)->PlayerNamePlate->text, name);
    }
    EXPECT_EQ(a.mine().syncPlayerName.get(), "Ann");
}

// The owner's damage rules, on the host's own car (its commands run at once there).
TEST(VehicleLife, ContactDamageFollowsTheThresholdsWithHalfwaySpeedsRoundedToEven) {
    uint16_t port = testPort();
    LifeWorld host("host", port), c("c", port);
    ASSERT_TRUE(startSession(host, {&c}, {"Hana", "Cy"}));
    Client_Vehicle_Manager& m = host.mine();
    struct Case {
        float first, second;  // contact speeds, m/s (second 0: none)
        int health;
        int state;
        int countdowns;
    };
    const Case cases[] = {
        {60, 0, 40, 2, 0},              // exactly 40 sends state 2
        {59, 0, 41, 3, 0},              // 41 sends nothing
        {58.5f, 0, 42, 3, 0},           // 58.5 rounds to 58
        {59.5f, 0, 40, 2, 0},           // 59.5 rounds to 60
        {60, 30, 10, 1, 1},             // exactly 10 sends state 1 and starts the countdown
        {95, 0, 5, 1, 1},               // 100 → 5 in one contact: 2 then 1 at once
        {95, 50, -45, 1, 1},            // later contacts in state 1 send nothing more
        {INFINITY, 0, 100, 3, 0},       // no contact of two bodies that are numbers: nothing counted
        {3e9f, 3e9f, INT32_MIN, 1, 1},  // the bottom of the range and no further: never wraps to full
    };
    for (const Case& k : cases) {
        m.stopAllRoutines();
        m.PlayerHealth = 100;
        m.syncPlayerDmgState = 3;
        int before = m.countdownsStarted();
        m.onCollisionEnter(hit(k.first));
        if (k.second > 0) m.onCollisionEnter(hit(k.second));
        EXPECT_EQ(m.PlayerHealth, k.health) << k.first << " then " << k.second;
        EXPECT_EQ(m.syncPlayerDmgState.get(), k.state) << k.first << " then " << k.second;
        EXPECT_EQ(m.countdownsStarted() - before, k.countdowns) << k.first << " then " << k.second;
    }
    m.stopAllRoutines();
    // Copies without authority never count damage: the host's copy of the client's car.
    Client_Vehicle_Manager* other = host.managerOf(c.localVehicle()->netId());
    other->onCollisionEnter(hit(95));
    EXPECT_EQ(other->PlayerHealth, 100);
}

// Notes what the car runs into.
class ContactLog : public Component {
    IC_COMPONENT(ContactLog)
public:
    std::vector<Collision> contacts;
    void onCollisionEnter(const Collision& c) override { contacts.push_back(c); }
};

// A car rubbing along a building at walking pace stays in touch with it: one contact, and the
// damage of that one, not a fresh bump every half second.
TEST(VehicleLife, RubbingAlongABuildingAtWalkingPaceCostsOneContactsDamage) {
    uint16_t port = testPort();
    LifeWorld host("host", port);
    ASSERT_TRUE(startSession(host, {}, {"Hana"}));
    std::vector<SessionWorld*> all{&host};
    runFrames(all, 60);
    Client_Vehicle_Manager& m = host.mine();
    Transform& car = m.gameObject().transform();
    // Against the building on its left, a little off the wall, heading along it.
    const Vec3 left = -car.right();
    auto face = host.engine.service<PhysicsWorld>()->raycast(car.position() + Vec3{0, 1, 0}, left, 30);
    ASSERT_TRUE(face && face->object->name() == "building");
    Vec3 start = face->point - left * 1.3f;
    start.y = car.position().y;
    m.Vehicle_Rigidbody->teleport(start, car.rotation());
    runFrames(all, 30);
    auto& log = m.gameObject().addComponent<ContactLog>();
    const int32_t health = m.PlayerHealth;

    Input& input = *host.engine.service<Input>();
    input.setAxisOverride("Horizontal", -0.3f);
    input.setAxisOverride("Vertical", 0.25f);
    float fastest = 0;
    for (int i = 0; i < 60 * 6; ++i) {
        runFrames(all, 1);
        fastest = std::max(fastest, m.CarController->CurrentSpeed());
    }
    EXPECT_GT(distance(car.position(), start), 5.0f) << "it rubbed along the wall";
    EXPECT_LT(fastest, 6.0f) << "at walking pace";
    ASSERT_EQ(log.contacts.size(), 1u);
    EXPECT_EQ(log.contacts[0].other, face->object);
    EXPECT_EQ(m.PlayerHealth, health - static_cast<int32_t>(std::nearbyint(log.contacts[0].relativeVelocity.length())));
}

TEST(VehicleLife, AWreckExplodesFiveSecondsAfterCriticalAndARespawnReplacesItEverywhere) {
    uint16_t port = testPort();
    LifeWorld host("host", port), a("a", port), b("b", port);
    ASSERT_TRUE(startSession(host, {&a, &b}, {"Hana", "Ann", "Bob"}));
    std::vector<SessionWorld*> all{&host, &a, &b};
    uint32_t old = a.localVehicle()->netId();
    // Measured on the owner's clock, which runs the countdown: a frame's worth of slack only.
    auto now = [&] { return a.engine.time().time(); };
    const double frame = 1.0 / 60;
    const double critical = now();
    a.mine().onCollisionEnter(hit(95));
    ASSERT_TRUE(runUntil(
        all, [&] { return b.managerOf(old)->syncPlayerDmgState.get() == 1; }, 120));
    EXPECT_TRUE(b.managerOf(old)->DamageEffects[1]->activeSelf())
        << "critical shows its effect on other players' screens";
    ASSERT_TRUE(runUntil(
        all, [&] { return !a.local().isAlive; }, 60 * 8));
    const double exploded = now();
    EXPECT_NEAR(exploded - critical, 5.0, frame + 1e-6) << "the explosion comes 5 s after the critical hit";
    ASSERT_TRUE(runUntil(
        all,
        [&] {
            return host.managerOf(old)->syncPlayerDmgState.get() == 0 &&
                   b.managerOf(old)->syncPlayerDmgState.get() == 0;
        },
        150));
    for (LifeWorld* w : {&host, &a, &b}) {
        Client_Vehicle_Manager* m = w->managerOf(old);
        EXPECT_TRUE(m->DestroyedCarChassis->activeSelf());
        EXPECT_FALSE(m->NormalCarChassis->activeSelf());
        EXPECT_TRUE(m->DamageEffects[1]->activeSelf() && m->DamageEffects[2]->activeSelf());
    }
    EXPECT_FALSE(a.local().isAlive);
    EXPECT_EQ(a.local().CameraStance, Client_Vehicle_Local::DeathCam);
    EXPECT_EQ(a.labelText("CenterMessageText"), "Respawning..");

    // Three seconds after the explosion a new car stands at a start position in every world:
    // the owner asks then, and its new car comes back within a round trip on 127.0.0.1.
    ASSERT_TRUE(runUntil(
        all, [&] { return a.localVehicle() && a.localVehicle()->netId() != old; }, 60 * 8));
    EXPECT_GE(now() - exploded, 3.0 - 1e-6) << "no new car before the 3 s are up";
    EXPECT_LE(now() - exploded, 3.0 + 0.25) << "the new car follows the 3 s at once";
    ASSERT_TRUE(runUntil(
        all,
        [&] {
            for (LifeWorld* w : {&host, &a, &b})
                if (w->vehicleWithNetId(old) || w->vehicles().size() != 3) return false;
            return a.localVehicle() != nullptr;
        },
        60 * 2));
    EXPECT_EQ(a.labelText("CenterMessageText"), "") << "the message clears after its 3 s";
    uint32_t fresh = a.localVehicle()->netId();
    EXPECT_NE(fresh, old);
    for (LifeWorld* w : {&host, &a, &b}) {
        Client_Vehicle_Manager* m = w->managerOf(fresh);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->syncPlayerDmgState.get(), 3);
        EXPECT_FALSE(m->DestroyedCarChassis->activeSelf());
    }
    EXPECT_EQ(a.mine().PlayerHealth, 100);
    EXPECT_TRUE(a.local().isAlive);
    EXPECT_EQ(a.local().CameraStance, Client_Vehicle_Local::ChaseCam);
    ASSERT_TRUE(runUntil(all, [&] { return b.managerOf(fresh)->syncPlayerName.get() == "Ann"; }));
    // The owner sent nothing for its old car once it had asked for the new one: the server
    // heard of no late report on it, and counted no bad message.
    EXPECT_FALSE(host.engine.log().contains("destroyed a moment ago"));
    const nlohmann::json net = host.engine.service<NetworkService>()->describe();
    for (auto& conn : net["connections"]) EXPECT_EQ(conn["badMessages"], 0);
}

// The wreck stays; a horn sounding as it was wrecked is stopped once, and the wreck does not ask
// to stop it again every frame.
TEST(VehicleLife, WithoutRespawnAfterExplosionTheWreckStaysAndTheDeathCameraHolds) {
    uint16_t port = testPort();
    LifeWorld host("host", port), c("c", port);
    ASSERT_TRUE(startSession(host, {&c}, {"Hana", "Cy"}));
    std::vector<SessionWorld*> all{&host, &c};
    uint32_t id = c.localVehicle()->netId();
    c.local().CanRespawnAfterExplosion = false;
    Client_Vehicle_Manager& server = *host.managerOf(id);
    c.key("G", true);
    ASSERT_TRUE(runUntil(
        all, [&] { return server.VehicleHorn_AudioSource->isPlaying(); }, 120));
    runFrames(all, 10);
    const int actions = server.playerActionsReceived();
    c.mine().RespawnVehicle();  // wrecks at once, as the pause panel's button does; the horn key still held
    EXPECT_FALSE(c.local().isAlive);
    runFrames(all, 60 * 5);
    EXPECT_NE(host.vehicleWithNetId(id), nullptr) << "no replacement";
    EXPECT_EQ(host.managerOf(id)->syncPlayerDmgState.get(), 0);
    EXPECT_EQ(c.local().CameraStance, Client_Vehicle_Local::DeathCam);
    EXPECT_EQ(c.vehicles().size(), 2u);
    EXPECT_EQ(server.playerActionsReceived(), actions + 1) << "one horn stop for a sounding horn";
    EXPECT_FALSE(server.VehicleHorn_AudioSource->isPlaying());
    c.key("G", false);
    runFrames(all, 60);
    EXPECT_EQ(server.playerActionsReceived(), actions + 1) << "a silent wreck sends no horn stops";
    EXPECT_EQ(server.syncPlayerAction.get(), "[HL]0,[Horn]0,[EA]0");
}

TEST(VehicleLife, HeadlightsAndALoopingHornShowOnEveryCopyAndALateJoinerSeesTheCurrentState) {
    uint16_t port = testPort();
    LifeWorld host("host", port), a("a", port), b("b", port);
    ASSERT_TRUE(startSession(host, {&a, &b}, {"Hana", "Ann", "Bob"}));
    std::vector<SessionWorld*> all{&host, &a, &b};
    uint32_t id = a.localVehicle()->netId();
    auto lit = [&](LifeWorld& w) { return w.managerOf(id)->HeadLights.front()->activeSelf(); };
    auto honking = [&](LifeWorld& w) { return w.managerOf(id)->VehicleHorn_AudioSource->isPlaying(); };

    a.key("H", true);
    ASSERT_TRUE(runUntil(
        all, [&] { return lit(host) && lit(a) && lit(b); }, 120));
    a.key("H", false);
    a.key("G", true);
    ASSERT_TRUE(runUntil(
        all, [&] { return honking(host) && honking(a) && honking(b); }, 120));
    runFrames(all, 90);
    EXPECT_TRUE(honking(b)) << "the horn loops while it is held";
    EXPECT_TRUE(b.managerOf(id)->VehicleHorn_AudioSource->loop);

    // Someone joins now: the name, the lights, the horn and a wreck are there at once.
    host.mine().RespawnVehicle();
    uint32_t wreck = host.localVehicle()->netId();
    LifeWorld late("late", port);
    late.openLobby("Lee", 2);
    late.type("IpAdressInputField", "127.0.0.1");
    late.tap("JoinGame");
    all.push_back(&late);
    ASSERT_TRUE(runUntil(
        all, [&] { return late.scene() == kTownScene && late.vehicleWithNetId(id) && late.vehicleWithNetId(wreck); },
        900));
    runFrames(all, 2);
    EXPECT_EQ(late.managerOf(id)->PlayerNamePlate->text, "Ann");
    EXPECT_TRUE(lit(late));
    EXPECT_TRUE(honking(late));
    EXPECT_TRUE(late.managerOf(wreck)->DestroyedCarChassis->activeSelf());

    a.key("G", false);
    ASSERT_TRUE(runUntil(
        all, [&] { return !honking(host) && !honking(b) && !honking(late); }, 120));
    a.key("H", true);
    ASSERT_TRUE(runUntil(
        all, [&] { return !lit(host) && !lit(b) && !lit(late); }, 120));
    EXPECT_EQ(host.managerOf(id)->syncPlayerAction.get(), "[HL]0,[Horn]0,[EA]0");
}

TEST(VehicleLife, PlayerActionTextsParseOrEndTheirApplicationWithAnError) {
    uint16_t port = testPort();
    LifeWorld host("host", port);
    host.openLobby("Hana", 0);
    host.tap("StartupHost");
    ASSERT_TRUE(runUntil({&host}, [&] { return host.localVehicle() != nullptr; }));
    Client_Vehicle_Manager& m = host.mine();
    EXPECT_EQ(Client_Vehicle_Manager::ValuesToData(1, 0, 0), "[HL]1,[Horn]0,[EA]0");
    struct Case {
        const char* text;
        int lights;  // 1 on, 0 off after applying
        bool horn;   // horn playing after applying
        bool error;  // an error in the log
    };
    // Each case starts with the lights on and the horn off.
    const Case cases[] = {
        {"[HL]0,[Horn]0,[EA]0", 0, false, false},
        {"[HL]1,[Horn]1,[EA]0", 1, true, false},
        {"[Horn]1,[HL]0", 0, true, false},         // order of the pieces does not matter
        {"[HL]7,[Horn]0,[EA]0", 1, false, false},  // other values leave the lights alone
        {"[HL]0,[Horn]x,[EA]0", 0, false, true},   // lights first, then the bad horn stops it
        {"[HL],[Horn]1", 1, false, true},          // an empty value ends it at once
        {"[Horn]1", 1, false, true},               // no [HL] piece: "Error retrieving data!"
        {"", 1, false, true},
        {"[HL]99999999999,[Horn]1", 1, false, true},
    };
    for (const Case& k : cases) {
        for (GameObject* l : m.HeadLights) l->setActive(true);
        m.VehicleHorn_AudioSource->stop();
        host.engine.log().clear();
        m.ApplyPlayerActions(k.text);
        EXPECT_EQ(m.HeadLights.front()->activeSelf(), k.lights == 1) << k.text;
        EXPECT_EQ(m.VehicleHorn_AudioSource->isPlaying(), k.horn) << k.text;
        EXPECT_EQ(host.engine.log().contains(LogLevel::Error, ""), k.error) << k.text;
    }
    host.engine.log().clear();
    EXPECT_EQ(m.DataToValue("[HL]1,[Horn]0", "[EA]"), "");
    EXPECT_TRUE(host.engine.log().contains(LogLevel::Error, "Error retrieving data!"));
}

}  // namespace

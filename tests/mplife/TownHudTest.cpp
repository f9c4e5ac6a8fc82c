// What the town shows its players, between a host and clients over real sockets: the HUD's
// speed and health bar through every damage state with the countdown's quickening pulse, every
// car on every minimap with a player's name on a tap or under the mouse, the player list with
// its round trips, the notices of who comes, goes and explodes, and the name plates: hidden
// behind a building, smaller and fainter with distance, never one on another.

#include "LifeWorlds.h"

#include "multiplayer/Client_PlayerLink.h"
#include "multiplayer/Client_PlayerList.h"
#include "multiplayer/Client_Vehicle_Hud.h"
#include "multiplayer/NamePlateLayout.h"
#include "multiplayer/PlayerDisplay.h"
#include "platform/minimap/Minimap.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/ui/Bar.h"
#include "platform/ui/RectTransform.h"
#include "vehicle/CarController_Unet.h"

#include <algorithm>
#include <cmath>

using namespace ic;
using namespace ic::test;

namespace {

Collision hit(float speed) { return Collision{nullptr, {}, {0, 1, 0}, {speed, 0, 0}}; }

bool hasNotice(LifeWorld& w, const std::string& text) {
    const auto& n = w.clientUi().notices();
    return std::find(n.begin(), n.end(), text) != n.end();
}

bool overlap(const ui::Rect& a, const ui::Rect& b) {
    return a.x < b.right() && b.x < a.right() && a.y < b.bottom() && b.y < a.bottom();
}

TEST(TownHud, SpeedAndTheHealthBarFollowTheCarThroughEveryDamageStateAndTheCountdownPulses) {
    uint16_t port = testPort();
    LifeWorld host("host", port);
    ASSERT_TRUE(startSession(host, {}, {"Hana"}));
    std::vector<SessionWorld*> all{&host};
    Client_Vehicle_Manager& m = host.mine();
    auto& hud = *host.object("TownHud").getComponent<Client_Vehicle_Hud>();
    auto& bar = *host.object("TownHud/HealthBar").getComponent<ui::Bar>();

    host.engine.service<Input>()->setAxisOverride("Vertical", 1);
    ASSERT_TRUE(runUntil(
        all, [&] { return m.CarController->SpeedKmh() > 40; }, 600));
    host.engine.service<Input>()->setAxisOverride("Vertical", std::nullopt);
    runFrames(all, 1);
    EXPECT_EQ(host.labelText("TownHud/SpeedText"),
              std::to_string(static_cast<int>(std::lround(m.CarController->SpeedKmh()))));
    EXPECT_EQ(bar.value(), 1);
    EXPECT_EQ(hud.healthState(), 3);

    // Each contact's damage, the state it brings and the bar's fill: its share of the start.
    struct Step {
        float speed;
        int state;
        float value;
        Color color;
    };
    const Step steps[] = {{30, 3, 0.7f, hud.IntactColor},
                          {30, 2, 0.4f, hud.DamagedColor},
                          {25, 2, 0.15f, hud.DamagedColor},
                          {10, 1, 0.08f, hud.CriticalColor}};  // 0.05, shown as the critical sliver
    for (const Step& s : steps) {
        m.onCollisionEnter(hit(s.speed));
        runFrames(all, 2);
        EXPECT_EQ(hud.healthState(), s.state) << s.speed;
        EXPECT_NEAR(bar.value(), s.value, 1e-4f) << s.speed;
        EXPECT_EQ(bar.fillColor.withAlpha(1), s.color) << s.speed;
    }
    // Critical: the fill pulses, and faster as the explosion nears. Count the pulse's peaks in
    // the first and the last second and a half of the countdown.
    auto peaksOver = [&](int frames) {
        int peaks = 0;
        float before = hud.pulse(), last = hud.pulse();
        bool rising = false;
        for (int i = 0; i < frames; ++i) {
            runFrames(all, 1);
            float now = hud.pulse();
            if (rising && now < last) ++peaks;
            rising = now > last;
            before = last;
            last = now;
        }
        (void)before;
        return peaks;
    };
    const int early = peaksOver(90);
    runFrames(all, 90);
    const int late = peaksOver(90);
    EXPECT_GE(early, 2) << "it pulses";
    EXPECT_GE(late, early + 3) << "quicker near the end";
    EXPECT_LT(bar.fillColor.a, 1.01f);
    ASSERT_TRUE(runUntil(
        all, [&] { return m.syncPlayerDmgState.get() == 0; }, 120));
    runFrames(all, 2);
    EXPECT_EQ(hud.healthState(), 0);
    EXPECT_EQ(bar.value(), 0) << "a wreck's bar is empty";
    EXPECT_EQ(hud.pulse(), 1) << "and still";
}

// Three players: each minimap marks every player's car (the own one biggest) and the traffic,
// every player in a colour of their own, the same on every process; a tap on a car's marker or
// the mouse resting on it shows the player's name.
TEST(TownHud, EveryCarIsOnEveryMinimapInItsPlayersColourWithTheNameOnATapOrUnderTheMouse) {
    uint16_t port = testPort();
    LifeWorld host("host", port), a("a", port), b("b", port);
    ASSERT_TRUE(startSession(host, {&a, &b}, {"Hana", "Ann", "Bob"}));
    std::vector<SessionWorld*> all{&host, &a, &b};
    runFrames(all, 60);
    for (LifeWorld* w : {&host, &a, &b}) {
        auto& map = *w->object("TownMinimap").getComponent<MinimapView>();
        EXPECT_EQ(map.follow(), &w->localVehicle()->gameObject());
        size_t traffic = 0;
        for (MinimapItem* item : map.items())
            if (item->gameObject().tag() == "TrafficVehicle") ++traffic;
        EXPECT_GE(traffic, 20u) << "the traffic is on the map";
        for (NetworkIdentity* v : w->vehicles()) {
            GameObject& car = v->gameObject();
            auto* item = car.getComponent<MinimapItem>();
            ASSERT_NE(map.markerOf(car), nullptr) << car.name();
            EXPECT_EQ(map.markerOf(car)->name(), "Icon_" + car.name());
            EXPECT_EQ(item->label, car.getComponent<Client_Vehicle_Manager>()->syncPlayerName.get());
            EXPECT_EQ(item->color, playerColour(v->ownerConnectionId()));
            EXPECT_EQ(item->color, host.managerOf(v->netId())->getComponent<MinimapItem>()->color)
                << "the same everywhere";
            EXPECT_EQ(item->size > 20, v->isLocalPlayer()) << "one's own car stands out";
        }
    }
    std::vector<Color> colours;
    for (NetworkIdentity* v : host.vehicles()) colours.push_back(v->gameObject().getComponent<MinimapItem>()->color);
    EXPECT_NE(colours[0], colours[1]);
    EXPECT_NE(colours[1], colours[2]);
    EXPECT_NE(colours[0], colours[2]);

    // Bob's car beside Hana's, on her map: a tap on its marker names it for a few seconds.
    Transform& hana = host.mine().gameObject().transform();
    b.mine().Vehicle_Rigidbody->teleport(hana.position() + hana.forward() * 30 + hana.right() * 3, hana.rotation());
    a.mine().Vehicle_Rigidbody->teleport(hana.position() - hana.forward() * 40, hana.rotation());
    runFrames(all, 60);
    auto& map = *host.object("TownMinimap").getComponent<MinimapView>();
    GameObject& bob = host.vehicleWithNetId(b.localVehicle()->netId())->gameObject();
    EXPECT_EQ(map.labelled(), nullptr);
    ASSERT_NE(host.ui->click(*map.markerOf(bob)), nullptr);
    ASSERT_NE(map.labelled(), nullptr);
    EXPECT_EQ(map.labelled()->label, "Bob");
    runFrames(all, 60 * 3 + 10);
    EXPECT_EQ(map.labelled(), nullptr) << "the tapped name goes after a while";
    // The mouse resting on Ann's marker names her for as long as it stays.
    GameObject& ann = host.vehicleWithNetId(a.localVehicle()->netId())->gameObject();
    host.ui->layout();
    ui::Rect marker = *host.ui->elementRect(*map.markerOf(ann));
    host.engine.service<Input>()->pointerMove(0, marker.center());
    runFrames(all, 2);
    ASSERT_NE(map.labelled(), nullptr);
    EXPECT_EQ(map.labelled()->label, "Ann");
    host.engine.service<Input>()->pointerMove(0, {5, 5});
    runFrames(all, 2);
    EXPECT_EQ(map.labelled(), nullptr);
}

// A host, a client on a plain link and one whose packets wait 100 ms: the list on every process
// shows the three with their cars and states, the host's player marked and its round trip nil,
// the plain link's in frames and the slow one's over 100 ms.
TEST(TownHud, ThePlayerListShowsEveryPlayerWithCarStateAndRoundTripOnEveryProcess) {
    uint16_t port = testPort();
    LifeWorld host("host", port), fast("fast", port), slow("slow", port, LinkConditions{.latency = 0.1, .seed = 9});
    ASSERT_TRUE(startSession(host, {&fast, &slow}, {"Hana", "Fay", "Sol"}));
    std::vector<SessionWorld*> all{&host, &fast, &slow};
    auto pingOf = [&](LifeWorld& w, LifeWorld& owner) {
        return w.managerOf(owner.localVehicle()->netId())->getComponent<Client_PlayerLink>()->syncPingMs.get();
    };
    ASSERT_TRUE(runUntil(
        all,
        [&] {
            for (LifeWorld* w : {&host, &fast, &slow})
                if (pingOf(*w, fast) < 0 || pingOf(*w, slow) < 0) return false;
            return true;
        },
        60 * 6));
    runFrames(all, 60 * 3);

    fast.key("Tab", true);
    runFrames(all, 1);
    fast.key("Tab", false);
    host.tap("TogglePlayerList");
    slow.tap("TogglePlayerList");
    runFrames(all, 30);
    for (LifeWorld* w : {&host, &fast, &slow}) {
        auto& list = *w->object("Client_UI").getComponent<Client_PlayerList>();
        ASSERT_TRUE(list.shown());
        auto rows = list.rows();
        ASSERT_EQ(rows.size(), 3u);
        std::map<std::string, std::vector<std::string>> byName;
        for (auto& r : rows) byName[r[0]] = r;
        EXPECT_EQ(byName["Hana"], (std::vector<std::string>{"Hana", "HOST", "PATROL", "Intact", "0", ""}));
        EXPECT_EQ(byName["Fay"][1], "");
        EXPECT_EQ(byName["Sol"][2], "SUV") << "vehicle 1";
        const int fastMs = std::stoi(byName["Fay"][4]), slowMs = std::stoi(byName["Sol"][4]);
        EXPECT_LE(fastMs, 70) << "a link of a frame or two";
        EXPECT_GE(slowMs, 100) << "and the slow one's 100 ms on top";
        EXPECT_LE(slowMs, 200);
        // Rows named after the cars, one's own lit.
        for (NetworkIdentity* v : w->vehicles())
            EXPECT_NE(w->object("PlayerListPanel").findChild("Row" + std::to_string(v->netId())), nullptr);
    }
    fast.mine().onCollisionEnter(hit(65));
    ASSERT_TRUE(runUntil(
        all,
        [&] {
            auto rows = host.object("Client_UI").getComponent<Client_PlayerList>()->rows();
            return std::any_of(rows.begin(), rows.end(), [](auto& r) { return r[0] == "Fay" && r[3] == "Damaged"; });
        },
        120))
        << "the state follows the car";
    host.tap("TogglePlayerList");
    EXPECT_FALSE(host.object("Client_UI").getComponent<Client_PlayerList>()->shown());
}

// Ann and Bob join Hana's town one after the other, Ann's car blows up, Bob respawns and then
// leaves: each process says so, once, and never about itself.
TEST(TownHud, NoticesSayWhoJoinsLeavesAndLosesACarWithoutHidingTheRespawningMessage) {
    uint16_t port = testPort();
    LifeWorld host("host", port), a("a", port), b("b", port);
    ASSERT_TRUE(startSession(host, {&a}, {"Hana", "Ann"}));
    std::vector<SessionWorld*> all{&host, &a};
    ASSERT_TRUE(runUntil(
        all, [&] { return hasNotice(host, "Ann joined"); }, 120));
    EXPECT_TRUE(a.clientUi().notices().empty()) << "Ann was not told of Hana, who was there before her, nor of herself";

    b.openLobby("Bob", 2);
    b.type("IpAdressInputField", "127.0.0.1");
    b.tap("JoinGame");
    all.push_back(&b);
    ASSERT_TRUE(runUntil(
        all, [&] { return hasNotice(host, "Bob joined") && hasNotice(a, "Bob joined"); }, 900));
    EXPECT_TRUE(b.clientUi().notices().empty());
    EXPECT_NE(host.labelText("TopCenterMessageText").find("Bob joined"), std::string::npos) << "on the label";

    a.mine().RespawnVehicle();  // wrecked at once, a new car 3 s later
    ASSERT_TRUE(runUntil(
        all, [&] { return hasNotice(host, "Ann's car exploded") && hasNotice(b, "Ann's car exploded"); }, 120));
    EXPECT_EQ(a.labelText("CenterMessageText"), "Respawning..");
    EXPECT_FALSE(hasNotice(a, "Ann's car exploded")) << "her own screen says Respawning..";
    const uint32_t old = a.localVehicle()->netId();
    ASSERT_TRUE(runUntil(
        all, [&] { return a.localVehicle() && a.localVehicle()->netId() != old; }, 60 * 5));
    runFrames(all, 60 * 3);
    for (LifeWorld* w : {&host, &b})
        for (const std::string& n : w->clientUi().notices()) EXPECT_TRUE(n != "Ann left" && n != "Ann joined") << n;

    b.mine().OnDisconnectPlayer();
    ASSERT_TRUE(runUntil(
        all, [&] { return hasNotice(host, "Bob left") && hasNotice(a, "Bob left"); }, 300));
    runFrames(all, 60 * 5);
    EXPECT_TRUE(host.clientUi().notices().empty()) << "notices go after their few seconds";
    EXPECT_EQ(host.labelText("TopCenterMessageText"), "");

    // A timed message on the label keeps it while it lasts; the notices wait.
    host.clientUi().ShowMessageToPlayer("Hello", "TopCenter", 1, 36);
    host.clientUi().ShowNotice("later");
    EXPECT_EQ(host.labelText("TopCenterMessageText"), "Hello");
    runFrames(all, 61);
    runFrames(all, 2);
    EXPECT_EQ(host.labelText("TopCenterMessageText"), "later");
}

// Hana's camera looks along the boulevard at Ann's and Bob's cars.
class NamePlates : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(startSession(host, {&a, &b}, {"Hana", "Ann", "Bob"}));
        runFrames(all, 30);
    }
    Transform& hana() { return host.mine().gameObject().transform(); }
    PlayerNamePlate& plateOf(LifeWorld& owner) {
        return *host.managerOf(owner.localVehicle()->netId())
                    ->gameObject()
                    .findChild("NamePlate")
                    ->getComponent<PlayerNamePlate>();
    }
    void put(LifeWorld& owner, Vec3 at) {
        Rigidbody& body = *owner.mine().Vehicle_Rigidbody;
        body.teleport(at, hana().rotation());
        body.setVelocity({});
        runFrames(all, 45);
    }
    ui::Rect rectOf(PlayerNamePlate& p) {
        host.ui->layout();
        return p.label()->gameObject().getComponent<ui::RectTransform>()->screenRect();
    }

    uint16_t port = testPort();
    LifeWorld host{"host", port}, a{"a", port}, b{"b", port};
    std::vector<SessionWorld*> all{&host, &a, &b};
};

TEST_F(NamePlates, APlateShrinksAndFadesWithDistanceAndGoesBeyondReading) {
    struct Case {
        float ahead;  // m in front of Hana's car
        bool showing;
        float scale, alpha;  // below 0: not checked
    };
    const Case cases[] = {{12, true, 1, 1}, {40, true, -1, 1}, {70, true, 0.55f, -1}, {160, false, -1, -1}};
    float last = 2;
    for (const Case& k : cases) {
        put(a, hana().position() + hana().forward() * k.ahead);
        PlayerNamePlate& p = plateOf(a);
        EXPECT_EQ(p.showing(), k.showing) << k.ahead;
        if (!k.showing) continue;
        const auto& at = p.placement();
        if (k.scale >= 0) {
            EXPECT_NEAR(at.scale, k.scale, 1e-3f) << k.ahead;
        }
        if (k.alpha >= 0) {
            EXPECT_NEAR(at.alpha, k.alpha, 1e-3f) << k.ahead;
        }
        EXPECT_LE(at.scale, last) << "smaller farther off";
        last = at.scale;
    }
    put(a, hana().position() + hana().forward() * 120);
    EXPECT_GT(plateOf(a).placement().alpha, 0);
    EXPECT_LT(plateOf(a).placement().alpha, 0.6f) << "fading out toward the end of reading range";
    EXPECT_FALSE(host.mine().gameObject().findChild("NamePlate")->getComponent<PlayerNamePlate>()->showing())
        << "none over one's own car";
}

TEST_F(NamePlates, TwoCarsAtOneSpotKeepTheirPlatesApart) {
    const Vec3 spot = hana().position() + hana().forward() * 25;
    put(a, spot);
    put(b, spot + hana().forward() * 5 + hana().right() * 0.4f);
    PlayerNamePlate &ann = plateOf(a), &bob = plateOf(b);
    ASSERT_TRUE(ann.showing() && bob.showing());
    EXPECT_FALSE(overlap(rectOf(ann), rectOf(bob)));
    EXPECT_EQ(ann.placement().lifted, 0) << "the nearer keeps its place";
    EXPECT_GT(bob.placement().lifted, 0) << "the farther rises above it";
    EXPECT_LT(rectOf(bob).bottom(), rectOf(ann).y + 0.5f);
}

// Ann parks behind the row of buildings along the boulevard: a building stands between Hana's
// camera and her car, and her plate goes; back on the open road it shows again.
TEST_F(NamePlates, APlateBehindABuildingIsHidden) {
    PhysicsWorld& physics = *host.engine.service<PhysicsWorld>();
    const Vec3 left = -hana().right();
    auto face = physics.raycast(hana().position() + Vec3{0, 1, 0}, left, 30);
    ASSERT_TRUE(face && face->object->name() == "building");
    Vec3 behind = face->point + left * 25 + hana().forward() * 40;
    behind.y = hana().position().y;
    put(a, behind);
    PlayerNamePlate& ann = plateOf(a);
    Vec3 eye = host.object("SceneCamera").transform().position();
    Vec3 plate = ann.transform().position();
    auto between = physics.raycast(eye, (plate - eye).normalized(), distance(eye, plate));
    ASSERT_TRUE(between && between->object->name() == "building") << "the test's own check of the view";
    EXPECT_TRUE(ann.placement().occluded);
    EXPECT_FALSE(ann.showing());

    put(a, hana().position() + hana().forward() * 40);
    EXPECT_FALSE(plateOf(a).placement().occluded);
    EXPECT_TRUE(plateOf(a).showing());
}

TEST(PlayerDisplay, NamesFromPeersLoseControlCharactersAndAreCutToALabelsLength) {
    struct Case {
        const char* name;
        const char* shown;
    };
    const Case cases[] = {
        {"Ann", "Ann"},
        {"An\nn\t", "Ann"},
        {"\x1b[31mRed", "[31mRed"},
        {"Zo\xc3\xab", "Zo\xc3\xab"},  // ë stays
        {"a\xc2\x85z", "az"},          // a C1 control goes
        {"abcdefghijklmnopqrstuvwxyz0123", "abcdefghijklmnopqrstuvwx"},
        {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
         "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9",
         "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
         "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"},  // 25 é: cut at 24 characters, not bytes
        {"", ""},
    };
    for (const Case& k : cases) EXPECT_EQ(printableName(k.name), k.shown) << k.name;
}

}  // namespace

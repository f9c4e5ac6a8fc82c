// The online pursuit's rules in detail: the bust meter's arithmetic on its own, and the server's
// referee between a host and clients over real sockets with short rounds: the getaway in turn,
// a police car that leaves its start in the head start put back, rams counted once a second
// and a bust credited to the police close by, the score on every copy, and a round with no
// police left ending with no contest before the town waits for a second player again.

#include "LifeWorlds.h"

#include "multiplayer/Client_Rigidbody_Sync.h"
#include "multiplayer/PursuitBustMeter.h"
#include "multiplayer/PursuitRound.h"
#include "multiplayer/Server_PursuitReferee.h"
#include "platform/physics/Rigidbody.h"

#include <algorithm>

using namespace ic;
using namespace ic::test;

namespace {

// ---- the meter alone -------------------------------------------------------------------------

struct MeterCase {
    const char* what;
    float start;  // where the meter stands first (by closeness of one car)
    float seconds;
    int policeClose;
    float expected;
};

TEST(PursuitBustMeter, FillsWithThePoliceCloseFasterForAPackUpToThreeAndDrainsSlowlyWithNobodyNear) {
    const MeterCase cases[] = {
        {"one car fills it in 20 s", 0, 10, 1, 0.5f},
        {"two cars twice as fast", 0, 5, 2, 0.5f},
        {"three cars", 0, 4, 3, 0.6f},
        {"a fourth and fifth add nothing", 0, 4, 5, 0.6f},
        {"full and no further", 0, 30, 1, 1.0f},
        {"nobody near drains it in 60 s", 0.5f, 15, 0, 0.25f},
        {"and never below empty", 0.25f, 40, 0, 0.0f},
        {"no time, no change", 0.5f, 0, 3, 0.5f},
    };
    for (const MeterCase& c : cases) {
        PursuitBustMeter meter;
        meter.advance(c.start * meter.settings().fillSeconds, 1);
        meter.advance(c.seconds, c.policeClose);
        EXPECT_NEAR(meter.value(), c.expected, 1e-4f) << c.what;
    }
}

TEST(PursuitBustMeter, EachRamOnAMovingGetawayMovesItToTheNextStopAndOneOnASlowGetawayBustsAtOnce) {
    PursuitBustMeter meter;
    EXPECT_EQ(meter.stop(), 0);
    for (int k = 1; k < 7; ++k) {
        EXPECT_FALSE(meter.ram(60)) << k;
        EXPECT_EQ(meter.stop(), k);
        EXPECT_NEAR(meter.value(), k / 7.0f, 1e-5f);
    }
    meter.advance(1, 0);  // drained a little: back under stop 6, so the next ram is to 6 again
    EXPECT_EQ(meter.stop(), 5);
    EXPECT_FALSE(meter.ram(60));
    EXPECT_EQ(meter.stop(), 6);
    EXPECT_TRUE(meter.ram(60)) << "the seventh stop busts";
    EXPECT_TRUE(meter.busted());
    EXPECT_FALSE(meter.ram(60)) << "busted once";

    PursuitBustMeter slow;
    EXPECT_FALSE(slow.ram(25)) << "at the limit it still only moves on a stop";
    EXPECT_TRUE(slow.ram(24.9f));
    EXPECT_EQ(slow.value(), 1);
    slow.advance(60, 0);
    EXPECT_EQ(slow.value(), 1) << "a bust stays";
}

// ---- the referee between worlds --------------------------------------------------------------

// A host in pursuit with these clients, each with a name and vehicle 0; the referee's times
// short so rounds go by in a few seconds.
bool startPursuit(LifeWorld& host, const std::vector<LifeWorld*>& clients, const std::vector<std::string>& names,
                  float roundSeconds) {
    host.openLobby(names[0], 0);
    host.tap("ModePursuit");
    host.manager().RoundSeconds = roundSeconds;
    return startSession(host, clients, names);
}

Server_PursuitReferee& referee(LifeWorld& host) {
    return *host.object(Server_PursuitReferee::kObjectName).getComponent<Server_PursuitReferee>();
}
PursuitRound& roundOf(LifeWorld& w) { return *PursuitRound::of(w.engine); }

void shorten(LifeWorld& host, float headStart, float result) {
    Server_PursuitReferee& r = referee(host);
    r.HeadStartSeconds = headStart;
    r.ResultSeconds = result;
}

bool phaseIs(const std::vector<SessionWorld*>& all, int round, const char* phase) {
    for (SessionWorld* w : all) {
        PursuitRound* r = PursuitRound::of(w->engine);
        if (!r || r->round.get() != round || r->phase.get() != phase) return false;
    }
    return true;
}

// The world whose own car is the round's getaway.
LifeWorld* getawayWorld(const std::vector<LifeWorld*>& worlds) {
    for (LifeWorld* w : worlds)
        if (w->localVehicle() && w->localVehicle()->netId() == roundOf(*w).getawayNetId.get()) return w;
    return nullptr;
}

void moveOwnCar(LifeWorld& w, Vec3 to) {
    GameObject& car = w.localVehicle()->gameObject();
    car.transform().setPosition(to);
    if (auto* body = car.getComponent<Rigidbody>()) {
        body->teleport(to, car.transform().rotation());
        body->setVelocity({});
        body->setAngularVelocity({});
    }
}

Client_Vehicle_Manager& serverCopy(LifeWorld& host, LifeWorld& owner) {
    return *host.managerOf(owner.localVehicle()->netId());
}

TEST(PursuitReferee, TheGetawayGoesRoundInTheOrderThePlayersCameAndOnlyTheGetawayDrivesTheMuscleCar) {
    uint16_t port = testPort();
    LifeWorld host("host", port), ann("ann", port), bob("bob", port);
    ASSERT_TRUE(startPursuit(host, {&ann, &bob}, {"Hana", "Ann", "Bob"}, 2));
    shorten(host, 0.5f, 0.5f);
    std::vector<SessionWorld*> all{&host, &ann, &bob};
    std::vector<LifeWorld*> worlds{&host, &ann, &bob};
    const LifeWorld* expected[] = {&host, &ann, &bob, &host};
    for (int round = 1; round <= 4; ++round) {
        ASSERT_TRUE(runUntil(
            all, [&] { return phaseIs(all, round, PursuitRound::kRunning) && getawayWorld(worlds); }, 900))
            << round;
        LifeWorld* getaway = getawayWorld(worlds);
        EXPECT_EQ(getaway, expected[round - 1]) << round;
        for (LifeWorld* w : worlds) {
            const std::string tmpl = w->localVehicle()->templateName();
            EXPECT_EQ(tmpl == "MP_Muscle", w == getaway) << round << " " << tmpl;
        }
        ASSERT_TRUE(runUntil(
            all, [&] { return phaseIs(all, round, PursuitRound::kEnded); }, 900))
            << round;
        EXPECT_EQ(roundOf(host).winner.get(), PursuitRound::kGetaway);
    }
    // Each escaped once, Hana twice, and the time as the getaway kept with it.
    EXPECT_EQ(serverCopy(host, host).escapes.get(), 2);
    EXPECT_EQ(serverCopy(host, ann).escapes.get(), 1);
    EXPECT_EQ(serverCopy(host, host).getawaySeconds.get(), 4);
    EXPECT_EQ(referee(host).getawayWins(), 4);
}

TEST(PursuitReferee, APoliceCarOffItsStartInTheHeadStartIsPutBackAndTold) {
    uint16_t port = testPort();
    LifeWorld host("host", port), ann("ann", port);
    ASSERT_TRUE(startPursuit(host, {&ann}, {"Hana", "Ann"}, 30));
    shorten(host, 2, 1);
    std::vector<SessionWorld*> all{&host, &ann};
    ASSERT_TRUE(runUntil(
        all, [&] { return phaseIs(all, 1, PursuitRound::kHeadStart) && ann.localVehicle(); }, 600));
    runFrames(all, 20);
    EXPECT_TRUE(ann.local().HeldByRound);
    EXPECT_FALSE(host.local().HeldByRound);
    const uint32_t first = ann.localVehicle()->netId();
    const Vec3 start = ann.localVehicle()->gameObject().transform().position();
    // Up the boulevard towards the getaway.
    Vec3 ahead = host.localVehicle()->gameObject().transform().position() - start;
    ahead.y = 0;
    moveOwnCar(ann, start + ahead * (15 / ahead.length()));
    ASSERT_TRUE(runUntil(
        all, [&] { return phaseIs(all, 1, PursuitRound::kRunning); }, 600));
    ASSERT_TRUE(runUntil(
        all, [&] { return ann.localVehicle() && ann.localVehicle()->netId() != first; }, 300))
        << "a fresh car";
    EXPECT_LT((ann.localVehicle()->gameObject().transform().position() - start).length(), 2.0f);
    EXPECT_FALSE(ann.local().HeldByRound) << "and free to go";
    ASSERT_TRUE(runUntil(
        all, [&] { return ann.clientUi().TopCenterMessageText->text == Server_PursuitReferee::kJumpedStart; }, 300));
    EXPECT_NE(host.clientUi().TopCenterMessageText->text, Server_PursuitReferee::kJumpedStart) << "told to Ann alone";
}

TEST(PursuitReferee, RamsCountOnceASecondFromPoliceCarsOnlyAndABustGoesToThePoliceClose) {
    uint16_t port = testPort();
    LifeWorld host("host", port), ann("ann", port), bob("bob", port);
    ASSERT_TRUE(startPursuit(host, {&ann, &bob}, {"Hana", "Ann", "Bob"}, 120));
    shorten(host, 0.2f, 30);
    std::vector<SessionWorld*> all{&host, &ann, &bob};
    ASSERT_TRUE(runUntil(
        all, [&] { return phaseIs(all, 1, PursuitRound::kRunning) && ann.localVehicle() && bob.localVehicle(); }, 900));
    Server_PursuitReferee& r = referee(host);
    GameObject& getaway = host.localVehicle()->gameObject();  // Hana's, on the host: the server's own copy
    auto* sync = getaway.getComponent<Client_Rigidbody_Sync>();
    ASSERT_NE(sync, nullptr);
    sync->syncVelocity = Vec3{0, 0, 20};  // 72 km/h as the server has it
    GameObject& annCar = serverCopy(host, ann).gameObject();
    GameObject& bobCar = serverCopy(host, bob).gameObject();

    // Bob, far away, stays out of the bust; Ann beside the getaway is in it.
    moveOwnCar(bob, getaway.transform().position() + Vec3{150, 0, 0});
    moveOwnCar(ann, getaway.transform().position() + Vec3{0, 0, 8});
    runFrames(all, 20);
    sync->syncVelocity = Vec3{0, 0, 20};
    const float before = roundOf(host).bustMeter.get();
    r.carContact(getaway, annCar);
    const float afterOne = roundOf(host).bustMeter.get();
    EXPECT_GT(afterOne, before);
    EXPECT_NEAR(afterOne * 7, std::floor(afterOne * 7 + 1e-3f), 1e-3f) << "on a stop";
    r.carContact(getaway, annCar);
    r.carContact(getaway, annCar);
    EXPECT_EQ(roundOf(host).bustMeter.get(), afterOne) << "pressed against it: one ram";
    GameObject* traffic = nullptr;
    for (GameObject* o : host.engine.findAllWithTag("TrafficVehicle")) traffic = o;
    if (traffic) {
        r.carContact(getaway, *traffic);
        EXPECT_EQ(roundOf(host).bustMeter.get(), afterOne) << "traffic is no police";
    }
    r.carContact(annCar, bobCar);
    EXPECT_EQ(roundOf(host).bustMeter.get(), afterOne) << "only the getaway's contacts";
    // A second later, on a getaway that has come to a stand: busted at once.
    runFrames(all, 70);
    sync->syncVelocity = Vec3{0, 0, 1};
    r.carContact(getaway, annCar);
    EXPECT_EQ(roundOf(host).phase.get(), PursuitRound::kEnded);
    EXPECT_EQ(roundOf(host).winner.get(), PursuitRound::kPolice);
    EXPECT_EQ(roundOf(host).how.get(), "busted");
    EXPECT_EQ(roundOf(host).endText.get(), "Hana was busted by Ann.");
    ASSERT_TRUE(runUntil(
        all,
        [&] {
            return phaseIs(all, 1, PursuitRound::kEnded) &&
                   bob.managerOf(ann.localVehicle()->netId())->busts.get() == 1;
        },
        300));
    for (LifeWorld* w : {&host, &ann, &bob}) {
        EXPECT_EQ(w->managerOf(ann.localVehicle()->netId())->score.get(), 1);
        EXPECT_EQ(w->managerOf(bob.localVehicle()->netId())->score.get(), 0);
        EXPECT_EQ(w->managerOf(host.localVehicle()->netId())->score.get(), 0);
    }
}

TEST(PursuitReferee, WithThePoliceGoneTheRoundEndsWithNoContestAndTheTownWaitsForASecondPlayer) {
    uint16_t port = testPort();
    LifeWorld host("host", port);
    auto ann = std::make_unique<LifeWorld>("ann", port);
    ASSERT_TRUE(startPursuit(host, {ann.get()}, {"Hana", "Ann"}, 60));
    shorten(host, 0.5f, 1);
    std::vector<SessionWorld*> all{&host, ann.get()};
    ASSERT_TRUE(runUntil(
        all, [&] { return phaseIs(all, 1, PursuitRound::kRunning); }, 600));
    ann->manager().stopClient();
    std::vector<SessionWorld*> alone{&host};
    ASSERT_TRUE(runUntil(
        alone, [&] { return roundOf(host).phase.get() == PursuitRound::kEnded; }, 600));
    EXPECT_EQ(roundOf(host).winner.get(), PursuitRound::kNobody);
    EXPECT_EQ(roundOf(host).how.get(), "no police");
    EXPECT_EQ(referee(host).noContests(), 1);
    ASSERT_TRUE(runUntil(
        alone, [&] { return roundOf(host).phase.get() == PursuitRound::kWaiting; }, 600));
    runFrames(alone, 120);
    EXPECT_EQ(roundOf(host).phase.get(), PursuitRound::kWaiting) << "one player waits";
    EXPECT_EQ(roundOf(host).roleOf(host.localVehicle()->netId()), "");
    EXPECT_FALSE(host.local().HeldByRound);
}

}  // namespace

// Motion replication between a host and a client over real sockets: what the owner reports
// and when, how the other copies follow, and that the host's own car is never pulled.

#include "SessionWorlds.h"

#include "multiplayer/Client_Rigidbody_Sync.h"
#include "multiplayer/Client_Transform_Sync.h"
#include "multiplayer/Server_MotionCheck.h"
#include "platform/physics/Rigidbody.h"

using namespace ic;
using namespace ic::test;

namespace {

class ReplicationTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.openLobby("Host", 0);
        client.openLobby("Cleo", 1);
        host.tap("StartupHost");
        ASSERT_TRUE(runUntil({&host}, [&] { return host.localVehicle() != nullptr; }));
        client.type("IpAdressInputField", "127.0.0.1");
        client.tap("JoinGame");
        ASSERT_TRUE(runUntil(both(), [&] {
            return client.localVehicle() && host.vehicles().size() == 2 && client.vehicles().size() == 2;
        }));
        // Let the cars settle on the road.
        runFrames(both(), 90);
    }
    std::vector<SessionWorld*> both() { return {&host, &client}; }
    template <class T> T& on(NetworkIdentity* v) { return *v->gameObject().getComponent<T>(); }
    // The client's car: its own copy, and the server's copy of it.
    NetworkIdentity* owned() { return client.localVehicle(); }
    NetworkIdentity* serverCopy() { return host.vehicleWithNetId(owned()->netId()); }
    // Runs exactly one physics step in one world.
    void step(SessionWorld& w) { w.engine.frame(Time::kFixedStep, false); }

    uint16_t port = testPort();
    SessionWorld host{"host", port};
    SessionWorld client{"client", port};
};

TEST_F(ReplicationTest, AStandingCarSendsNoPositionOrRotationButItsVelocityEveryStep) {
    auto& ts = on<Client_Transform_Sync>(owned());
    auto& rs = on<Client_Rigidbody_Sync>(owned());
    auto& body = on<Rigidbody>(owned());
    body.setVelocity({});
    body.setAngularVelocity({});
    body.setKinematic(true);  // stands exactly still
    runFrames(both(), 3);
    int positions = ts.positionsSent(), rotations = ts.rotationsSent(), velocities = rs.velocitiesSent();
    for (int i = 0; i < 20; ++i) step(client);
    EXPECT_EQ(ts.positionsSent(), positions);
    EXPECT_EQ(ts.rotationsSent(), rotations);
    EXPECT_EQ(rs.velocitiesSent(), velocities + 20);
    // Every one of them reaches the server (commands travel on the reliable channel).
    auto& received = on<Client_Rigidbody_Sync>(serverCopy());
    ASSERT_TRUE(runUntil(
        both(), [&] { return received.velocitiesReceived() == rs.velocitiesSent(); }, 30));
    EXPECT_EQ(on<Client_Transform_Sync>(serverCopy()).positionsReceived(), ts.positionsSent());
}

TEST_F(ReplicationTest, ASlowCreepIsSentOnceItsTotalSinceTheLastReportPassesTheThreshold) {
    auto& ts = on<Client_Transform_Sync>(owned());
    on<Rigidbody>(owned()).setEnabled(false);  // only this test moves the car
    Transform& t = owned()->transform();
    // As though the car had just been reported where it stands.
    ts.lastpos = t.position();
    step(client);
    int sent = ts.positionsSent();
    Vec3 reported = ts.lastpos;
    // 0.02 a step: 0.02, 0.04 stay under 0.05; the third step's 0.06 goes out.
    for (int i = 1; i <= 3; ++i) {
        t.setPosition(t.position() + Vec3{0.02f, 0, 0});
        step(client);
        EXPECT_EQ(ts.positionsSent(), sent + (i == 3 ? 1 : 0)) << "after step " << i;
    }
    EXPECT_NEAR(distance(ts.lastpos, reported), 0.06f, 1e-4f);
    // The server's copy has the report.
    ASSERT_TRUE(runUntil(
        both(), [&] { return distance(on<Client_Transform_Sync>(serverCopy()).syncPos.get(), ts.lastpos) < 1e-5f; },
        60));
}

TEST_F(ReplicationTest, TheOwnersFirstStepSendsRotationAndPositionAndTinyTurnsMeasureZero) {
    // A fresh sync on the owner, as a respawned car starts: all-zero last values.
    auto& ts = on<Client_Transform_Sync>(owned());
    ts.lastpos = {};
    ts.lastrot = Quat{0, 0, 0, 0};
    int positions = ts.positionsSent(), rotations = ts.rotationsSent();
    step(client);
    EXPECT_EQ(ts.rotationsSent(), rotations + 1);  // the zero start measures 180 degrees
    EXPECT_EQ(ts.positionsSent(), positions + 1);  // far from the world origin
    EXPECT_FLOAT_EQ(Client_Transform_Sync::RotationAngle(Quat::identity(), Quat{0, 0, 0, 0}), 180.0f);

    struct Case {
        float degrees;
        bool measured;
    };
    for (Case c : {Case{0.1f, false}, Case{0.15f, false}, Case{0.2f, true}, Case{5, true}}) {
        float a = Client_Transform_Sync::RotationAngle(Quat::identity(), Quat::angleAxis(c.degrees, Vec3::up()));
        if (c.measured)
            EXPECT_NEAR(a, c.degrees, 0.02f) << c.degrees;
        else
            EXPECT_EQ(a, 0.0f) << c.degrees;
    }
}

TEST_F(ReplicationTest, OtherCopiesClose40PercentOfTheGapEachStepAndJumpWhenTheFractionReachesOne) {
    // The host's copy of the client's car, pulled toward a report 10 m off.
    NetworkIdentity* copy = serverCopy();
    auto& ts = on<Client_Transform_Sync>(copy);
    auto& rs = on<Client_Rigidbody_Sync>(copy);
    auto& body = on<Rigidbody>(copy);
    Vec3 from = copy->transform().position();
    Vec3 target = from + Vec3{10, 0, 0};
    ts.syncPos = target;
    ts.syncRot = Quat::angleAxis(90, Vec3::up()) * copy->transform().rotation();
    rs.syncVelocity = Vec3{5, 0, 0};
    rs.syncAngularVelocity = Vec3{0, 1, 0};
    body.setVelocity({});
    body.setAngularVelocity({});

    ts.LerpTransform();
    rs.AssignVelocity();
    rs.AssignAngularVelocity();
    EXPECT_NEAR(copy->transform().position().x - from.x, 4.0f, 1e-3f);
    EXPECT_NEAR(body.velocity().x, 2.0f, 1e-4f);
    EXPECT_NEAR(body.angularVelocity().y, 0.4f, 1e-4f);
    ts.LerpTransform();
    rs.AssignVelocity();
    EXPECT_NEAR(copy->transform().position().x - from.x, 6.4f, 1e-3f);
    EXPECT_NEAR(body.velocity().x, 3.2f, 1e-4f);

    // Rates that make step × rate ≥ 1 (as a 0.05 s step does at 20): straight to the report, never past it.
    ts.PostionLerpRate = ts.RotationLerpRate = rs.Smoothingfactor = 0.06f / Time::kFixedStep * 20;
    ts.LerpTransform();
    rs.AssignVelocity();
    rs.AssignAngularVelocity();
    EXPECT_LT(distance(copy->transform().position(), target), 1e-3f);
    EXPECT_LT(Client_Transform_Sync::RotationAngle(copy->transform().rotation(), ts.syncRot.get()), 0.2f);
    EXPECT_NEAR(body.velocity().x, 5.0f, 1e-4f);
    EXPECT_NEAR(body.angularVelocity().y, 1.0f, 1e-4f);
}

TEST_F(ReplicationTest, TheOwnersCopiesAreNeverPulledNeitherTheClientsNorTheHostsOwn) {
    for (auto [world, car] : {std::pair{&client, owned()}, std::pair{&host, host.localVehicle()}}) {
        auto& ts = on<Client_Transform_Sync>(car);
        auto& rs = on<Client_Rigidbody_Sync>(car);
        on<Rigidbody>(car).setKinematic(true);
        Vec3 at = car->transform().position();
        ts.syncPos = at + Vec3{50, 0, 0};
        rs.syncVelocity = Vec3{30, 0, 0};
        for (int i = 0; i < 5; ++i) step(*world);
        EXPECT_LT(distance(car->transform().position(), at), 0.01f);
        EXPECT_LT(on<Rigidbody>(car).velocity().length(), 0.01f);
    }
    // The host's own reports land in its replicated values directly, with no message.
    NetworkIdentity* mine = host.localVehicle();
    auto& ts = on<Client_Transform_Sync>(mine);
    mine->transform().setPosition(mine->transform().position() + Vec3{1, 0, 0});
    step(host);
    EXPECT_LT(distance(ts.syncPos.get(), mine->transform().position()), 1e-4f);
    EXPECT_GT(ts.positionsReceived(), 0);
}

TEST_F(ReplicationTest, TheClientSeesTheHostsCarFollowAndTheHostSeesTheClientsCar) {
    // Each owner's car is pushed off along the road and stops; the other world's copy ends
    // where the owner has it.
    for (auto [owner, viewer, car] :
         {std::tuple{&client, &host, owned()}, std::tuple{&host, &client, host.localVehicle()}}) {
        Rigidbody& body = on<Rigidbody>(car);
        Vec3 from = car->transform().position();
        for (int i = 0; i < 60; ++i) {
            body.setVelocity(car->transform().forward() * 12.0f);
            body.setAngularVelocity({});
            runFrames(both(), 1);
        }
        body.setVelocity({});
        body.setAngularVelocity({});
        runFrames(both(), 90);
        EXPECT_GT(distance(car->transform().position(), from), 8.0f);
        NetworkIdentity* seen = viewer->vehicleWithNetId(car->netId());
        ASSERT_NE(seen, nullptr);
        EXPECT_LT(distance(seen->transform().position(), car->transform().position()), 0.3f);
    }
}

// What a client reports of its own car is taken only as far as the car could have moved; an
// honest drive is taken whole, and nothing it reports leaves any copy anything but a number.
TEST_F(ReplicationTest, TheServerTakesOnlyMotionTheClientsCarCouldHave) {
    Server_MotionCheck& check = on<Server_MotionCheck>(serverCopy());
    const float limit = check.speedLimit();
    EXPECT_GT(limit, 30.0f);
    EXPECT_LT(limit, 150.0f);
    Rigidbody& body = on<Rigidbody>(owned());
    auto finite = [](Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };

    // An honest drive along the road is taken as it comes.
    for (int i = 0; i < 60; ++i) {
        body.setVelocity(owned()->transform().forward() * 20.0f);
        runFrames(both(), 1);
    }
    EXPECT_EQ(check.reportsHeld(), 0);

    struct Report {
        const char* what;
        Vec3 moveBy;
        Vec3 velocity, spin;
        float boxTopAbove = 0;  // the town's box ends this far above the car (0: the box as it is)
    } reports[] = {
        {"a jump of 5 km", {5000, 0, 0}, {}, {}},
        {"a place high above the town", {0, 5e30f, 0}, {}, {}},
        {"a climb out of the town's box within the car's travel", {0, 40, 0}, {}, {}, 10},
        {"a spin at the top of a float's range", {}, {}, {3.4e38f, 3.4e38f, 3.4e38f}},
        {"a speed at the top of a float's range", {}, {3e38f, 0, 0}, {}},
    };
    for (const Report& r : reports) {
        SCOPED_TRACE(r.what);
        const int heldBefore = check.reportsHeld();
        const Vec3 before = on<Client_Transform_Sync>(serverCopy()).syncPos.get();
        const Vec3 town = check.TownMax;
        if (r.boxTopAbove > 0) check.TownMax.y = before.y + r.boxTopAbove;
        const double t0 = host.engine.time().time();
        Transform& mine = owned()->transform();
        mine.setPosition(mine.position() + r.moveBy);
        for (int i = 0; i < 30; ++i) {
            body.setVelocity(r.velocity);
            body.setAngularVelocity(r.spin);
            on<Client_Rigidbody_Sync>(owned()).CmdProvideVelocityToServer(r.velocity, r.spin);
            runFrames(both(), 1);
        }
        EXPECT_GT(check.reportsHeld(), heldBefore);
        const Vec3 taken = on<Client_Transform_Sync>(serverCopy()).syncPos.get();
        const float seconds = static_cast<float>(host.engine.time().time() - t0);
        EXPECT_LE(distance(taken, before), limit * (seconds + check.LagSeconds) + 0.1f);
        EXPECT_LE(taken.y, check.TownMax.y);
        check.TownMax = town;
        EXPECT_LE(on<Client_Rigidbody_Sync>(serverCopy()).syncVelocity->length(), limit * 1.001f);
        EXPECT_LE(on<Client_Rigidbody_Sync>(serverCopy()).syncAngularVelocity->length(),
                  on<Rigidbody>(serverCopy()).maxAngularVelocity * 1.06f);
        for (SessionWorld* w : both())
            for (NetworkIdentity* car : w->vehicles()) {
                EXPECT_TRUE(finite(car->transform().position())) << car->gameObject().name();
                EXPECT_TRUE(finite(on<Rigidbody>(car).velocity())) << car->gameObject().name();
            }
        // Back where the server has it, at rest, for the next report.
        body.teleport(taken, mine.rotation());
        body.setVelocity({});
        body.setAngularVelocity({});
        runFrames(both(), 60);
    }
    EXPECT_TRUE(host.engine.log().contains("held to what the car can do"));
}

// The host starts a game from its lobby and the client asks to join it with the given car.
void hostAndJoin(SessionWorld& host, SessionWorld& client, int clientVehicle) {
    host.openLobby("Host", 0);
    client.openLobby("Cleo", clientVehicle);
    host.tap("StartupHost");
    ASSERT_TRUE(runUntil({&host}, [&] { return host.localVehicle() != nullptr; }));
    client.type("IpAdressInputField", "127.0.0.1");
    client.tap("JoinGame");
}

// 10 % of the unreliable packets lost and 100 ms added each way: the replicated state still
// brings the copy to the owner's place once it stops, and keeps it within a few metres while
// it drives at 80 km/h.
TEST(ReplicationOverABadLink, TheCopyFollowsADrivingCarAndEndsWhereTheOwnerStops) {
    LinkConditions bad;
    bad.loss = 0.1;
    bad.latency = 0.1;
    bad.seed = 7;
    uint16_t port = testPort();
    SessionWorld host("host", port, bad), client("client", port, bad);
    ASSERT_NO_FATAL_FAILURE(hostAndJoin(host, client, 2));
    std::vector<SessionWorld*> both{&host, &client};
    ASSERT_TRUE(runUntil(
        both, [&] { return client.localVehicle() && client.vehicles().size() == 2; }, 900));
    runFrames(both, 60);

    NetworkIdentity* car = client.localVehicle();
    Rigidbody& body = *car->gameObject().getComponent<Rigidbody>();
    const float speed = 80 / 3.6f;
    float worstWhileDriving = 0;
    for (int i = 0; i < 120; ++i) {
        body.setVelocity(car->transform().forward() * speed);
        body.setAngularVelocity({});
        runFrames(both, 1);
        if (i > 30)
            worstWhileDriving = std::max(worstWhileDriving,
                                         distance(host.vehicleWithNetId(car->netId())->transform().position(),
                                                  car->transform().position()));
    }
    body.setVelocity({});
    body.setAngularVelocity({});
    runFrames(both, 120);
    EXPECT_GT(worstWhileDriving, 0.5f);  // it did lag behind on the way
    EXPECT_LT(worstWhileDriving, 5.0f);
    EXPECT_LT(distance(host.vehicleWithNetId(car->netId())->transform().position(), car->transform().position()), 0.3f);
}

// Every unreliable packet lost: the client still learns where the host's car stopped, because
// replicated variables that have stopped changing go once more on the reliable channel.
TEST(ReplicationOverABadLink, WithEveryUnreliablePacketLostTheClientStillLearnsWhereTheCarStopped) {
    LinkConditions lossy;
    lossy.loss = 1.0;
    lossy.seed = 5;
    uint16_t port = testPort();
    SessionWorld host("host", port, lossy), client("client", port, lossy);
    ASSERT_NO_FATAL_FAILURE(hostAndJoin(host, client, 1));
    std::vector<SessionWorld*> both{&host, &client};
    ASSERT_TRUE(runUntil(
        both, [&] { return client.localVehicle() && client.vehicles().size() == 2; }, 900));
    runFrames(both, 60);
    NetworkIdentity* car = host.localVehicle();
    NetworkIdentity* copy = client.vehicleWithNetId(car->netId());
    ASSERT_NE(copy, nullptr);
    const Vec3 start = car->transform().position();
    Rigidbody& body = *car->gameObject().getComponent<Rigidbody>();
    for (int i = 0; i < 60; ++i) {
        body.setVelocity(car->transform().forward() * 10);
        body.setAngularVelocity({});
        runFrames(both, 1);
    }
    body.setVelocity({});
    body.setAngularVelocity({});
    runFrames(both, 240);
    const Vec3 stoppedAt = car->gameObject().getComponent<Client_Transform_Sync>()->syncPos.get();
    ASSERT_GT(distance(stoppedAt, start), 5.0f);
    EXPECT_LT(distance(copy->gameObject().getComponent<Client_Transform_Sync>()->syncPos.get(), stoppedAt), 1e-4f);
}

// A new car's copies start where the server made it. With 100 ms each way its owner's first
// report takes a while to land, and until then the server's copy must stay at the start, not
// drift toward the world's origin (where a parked car's copies stayed if that report was lost).
TEST(ReplicationAtJoin, ANewCarsServerCopyStaysAtItsStartUntilTheOwnersFirstReport) {
    LinkConditions slow;
    slow.latency = 0.1;
    slow.seed = 3;
    uint16_t port = testPort();
    SessionWorld host("host", port, slow), client("client", port, slow);
    ASSERT_NO_FATAL_FAILURE(hostAndJoin(host, client, 1));
    std::vector<SessionWorld*> both{&host, &client};
    NetworkIdentity* copy = nullptr;
    ASSERT_TRUE(runUntil(
        both,
        [&] {
            for (NetworkIdentity* v : host.vehicles())
                if (v != host.localVehicle()) copy = v;
            return copy != nullptr;
        },
        900));
    const Vec3 start = copy->transform().position();
    ASSERT_GT(start.length(), 20.0f);  // far enough from the origin to tell
    auto& sync = *copy->gameObject().getComponent<Client_Transform_Sync>();
    EXPECT_LT(distance(sync.syncPos.get(), start), 1e-4f);
    float furthest = 0;
    int frames = 0;
    for (; sync.positionsReceived() == 0 && frames < 300; ++frames) {
        runFrames(both, 1);
        furthest = std::max(furthest, distance(copy->transform().position(), start));
    }
    ASSERT_LT(frames, 300);  // the report did arrive
    EXPECT_GT(frames, 5);    // and was on its way for a while
    EXPECT_LT(furthest, 0.5f);
}

}  // namespace

// The traffic driver on a flat yard: reaching nodes, steering, the sensors and their two
// routines, stops at stop nodes; and between a host and clients: every car on every client,
// stops with their back lights seen there, a late joiner getting every car.

#include "platform/core/Engine.h"
#include "platform/net/Network.h"
#include "platform/net/NetworkWorld.h"
#include "platform/physics/Physics.h"
#include "scenes/traffic/TrafficCars.h"
#include "traffic/Server_TrafficManager.h"
#include "traffic/Server_Vehicle_TrafficHandler.h"
#include "traffic/Traffic_Node.h"
#include "traffic/Traffic_SpawnPoint.h"
#include "traffic/Traffic_WheelMovement.h"

#include <gtest/gtest.h>

#include <memory>

using namespace ic;

namespace {

constexpr const char* kYard = "traffic_yard";

// One in-process peer: an engine with its own physics, yard scene and NetworkManager. Worlds built
// on the same hub can reach each other through its loopback transports; their game objects are
// otherwise separate, so a car on the host and its copy on a client are different objects.
struct World {
    World(LoopbackHub& hub, const std::string& name, bool presented = true)
        : engine(EngineConfig{.logName = name, .logToStderr = false, .seed = 5, .presented = presented}) {
        engine.addService(std::make_unique<PhysicsWorld>(engine));
        NetworkSettings s;
        s.makeTransport = [&hub](Log&) { return makeLoopbackTransport(hub); };
        net = &engine.addService(std::make_unique<NetworkService>(engine, s));
        traffic::registerTrafficCars(engine);
        engine.registerScene(kYard, 0, [](Engine& e) {
            GameObject& ground = e.createObject("Ground");
            ground.addComponent<PlaneCollider>();
            auto& m = e.createObject("NetworkManager").addComponent<NetworkManager>();
            m.networkAddress = "127.0.0.1";
            m.spawnPrefabs = traffic::trafficCarTemplates();
        });
        // The scene has to be loaded before the lookup below, because its callback creates the
        // NetworkManager object that find() must return.
        engine.loadSceneNow(kYard);
        manager = engine.find("NetworkManager")->getComponent<NetworkManager>();
    }
    Engine engine;
    NetworkService* net = nullptr;
    NetworkManager* manager = nullptr;

    // Returns the GameObject rather than the component because NextNodes and FirstNode hold
    // GameObject pointers. The node starts without a successor, so a test that lets a car pass it
    // has to fill NextNodes itself.
    GameObject& node(const std::string& name, Vec3 at, bool stop = false) {
        GameObject& o = engine.createObject(name);
        o.transform().setPosition(at);
        o.addComponent<Traffic_Node>().Stop = stop;
        return o;
    }
    // A traffic car spawned on the network at `at`, heading north, driving to `first`.
    Server_Vehicle_TrafficHandler& car(Vec3 at, GameObject* first, const std::string& templ = "TrafficHatchback") {
        GameObject& point = engine.createObject("spawn_" + std::to_string(++spawns));
        point.transform().setPosition(at);
        point.addComponent<Traffic_SpawnPoint>().FirstNode = first;
        GameObject* o = manager->instantiate(templ, at, Quat::identity());
        EXPECT_NE(o, nullptr);
        manager->spawn(*o);
        auto* d = o->getComponent<Server_Vehicle_TrafficHandler>();
        // Set after spawn() but before the next frame is stepped. The driver takes its CurrentNode
        // from this point's FirstNode while frames run, so tests step before they read or replace
        // CurrentNode.
        d->UsedSpawnPoint = &point;
        return *d;
    }
    // Searches the network world's objects, not the scene, so on a client it finds the copies that
    // have arrived so far. Destroyed objects still listed there are skipped.
    std::vector<Server_Vehicle_TrafficHandler*> cars() {
        std::vector<Server_Vehicle_TrafficHandler*> out;
        for (auto& [id, identity] : net->world().objects())
            if (!identity->gameObject().destroyed())
                if (auto* d = identity->gameObject().getComponent<Server_Vehicle_TrafficHandler>()) out.push_back(d);
        return out;
    }
    int spawns = 0;
};

class Traffic : public testing::Test {
protected:
    World& add(const std::string& name, bool presented = true) {
        worlds_.push_back(std::make_unique<World>(hub_, name, presented));
        // The first world added, the host or server in these tests, gives the hub its clock, so
        // hub time moves with stepped frames. The captured engine pointer stays valid when worlds_
        // grows, because the vector holds unique_ptrs and the World itself does not move.
        if (worlds_.size() == 1) {
            Engine* e = &worlds_[0]->engine;
            hub_.setClock([e] { return e->time().unscaledTime(); });
        }
        return *worlds_.back();
    }
    // Asks for port 0 and reads back the port that was really bound. join() uses that number, so
    // host() has to run first.
    World& host() {
        World& h = add("host");
        h.manager->networkPort = 0;
        EXPECT_TRUE(h.manager->startHost());
        port_ = h.net->world().boundPort();
        step(2);
        return h;
    }
    // Returns as soon as the client has started, before it has received any cars. Callers go on
    // with stepUntil() on cars().size() before they touch a copy.
    World& join(const std::string& name) {
        World& c = add(name);
        c.manager->networkPort = port_;
        EXPECT_TRUE(c.manager->startClient());
        return c;
    }
    // Runs the worlds in lockstep, one sixtieth of a second per round, in the order they were
    // added. The host therefore finishes its frame before a client runs the same one.
    void step(int frames = 1) {
        for (int i = 0; i < frames; ++i)
            for (auto& w : worlds_) w->engine.frame(1.0 / 60.0, false);
    }
    // Adding 0.5 rounds to the nearest whole frame before the cast cuts off the fraction: 1.1
    // seconds is 66 frames and 2.5 seconds is 150.
    void seconds(double s) { step(static_cast<int>(s * 60 + 0.5)); }
    // Steps every world until the first one's game clock reads `t`.
    void stepTo(double t) {
        while (worlds_.front()->engine.time().time() + 1e-9 < t) step();
    }
    double now() const { return worlds_.front()->engine.time().time(); }
    // The condition is tested before each step and once more after the last. With 3 frames it gets
    // up to four looks, and a condition that already holds costs no frame. The default of 600
    // frames is ten seconds.
    bool stepUntil(const std::function<bool()>& done, int frames = 600) {
        for (int i = 0; i < frames; ++i) {
            if (done()) return true;
            step();
        }
        return done();
    }
    // Declared before worlds_ so that it is destroyed after them: each World's transport factory
    // keeps a reference to this hub.
    LoopbackHub hub_;
    std::vector<std::unique_ptr<World>> worlds_;
    uint16_t port_ = 0;
};

// A box standing on the yard, tagged as the sensors would see it.
GameObject& block(Engine& e, const std::string& name, Vec3 at, const std::string& tag) {
    GameObject& o = e.createObject(name);
    o.setTag(tag);
    // The box is 2 m high, so lifting its centre by 1 m stands it on the ground. It is 1 m deep,
    // which puts its near face half a metre closer than the given position: a block at nose + 3 is
    // met 2.5 m ahead.
    o.transform().setPosition(at + Vec3{0, 1, 0});
    o.addComponent<BoxCollider>().size = {3, 2, 1};
    return o;
}

TEST_F(Traffic, ANodeIsReachedWithinFiveMetresAndSteeringPointsAtIt) {
    World& h = host();
    GameObject& far = h.node("far", {0, 0, 80});
    GameObject& near = h.node("near", {0, 0, 4.99f});
    near.getComponent<Traffic_Node>()->NextNodes = {&far};
    auto& d = h.car({0, 0, 0}, &far);
    d.MaxSpeed = 0;  // stands still: the distances below are from where it spawned
    step(2);
    ASSERT_EQ(d.CurrentNode, &far);
    // The target is swapped by hand and CheckForWayPoints() called directly, with no frame in
    // between, so the result comes from this one call and not from the driver's own update.
    d.CurrentNode = &near;
    d.CheckForWayPoints();
    EXPECT_EQ(d.CurrentNode, &far) << "4.9 m counts as reached";

    // Measured from where the car stands now, not from its spawn position, because a millimetre
    // decides this case and the car may have settled on its wheels during the steps.
    GameObject& edge = h.node("edge", d.transform().position() + Vec3{0, 0, 5.001f});
    edge.getComponent<Traffic_Node>()->NextNodes = {&far};
    d.CurrentNode = &edge;
    d.CheckForWayPoints();
    EXPECT_EQ(d.CurrentNode, &edge) << "5 m is not below 5";

    // The steer formula: straight behind gives 0, straight to the side the full angle.
    struct Case {
        Vec3 node;
        float steerOfMax;
    };
    // The expected fraction is the node's sideways offset divided by its distance. For {20, 0, 20}
    // that is 20 / 28.28 = 0.7071; for {0, 0, -30} the offset is 0, so the wheels stay straight
    // although the node lies behind.
    for (const Case& c :
         {Case{{0, 0, -30}, 0}, Case{{30, 0, 0}, 1}, Case{{-30, 0, 0}, -1}, Case{{20, 0, 20}, 0.70710678f}}) {
        GameObject& n = h.node("aim", c.node);
        d.CurrentNode = &n;
        d.VehicleMove();
        EXPECT_NEAR(d.WheelColliders[0]->steerAngle(), c.steerOfMax * d.MaxSteerAngle, 0.05f)
            << c.node.x << "," << c.node.z;
        EXPECT_FLOAT_EQ(d.WheelColliders[1]->steerAngle(), d.WheelColliders[0]->steerAngle());
    }
}

TEST_F(Traffic, ACarWithoutACruisingSpeedWaitsForItsFirstSlowDown) {
    World& h = host();
    GameObject& ahead = h.node("ahead", {0, 0, 300});
    ahead.getComponent<Traffic_Node>()->NextNodes = {&ahead};
    auto& d = h.car({0, 0, 0}, &ahead);
    d.MaxSpeed = 0;
    seconds(1);
    EXPECT_EQ(d.CurrentTorque, 0);
    EXPECT_LT(d.transform().position().z, 0.5f);

    GameObject& player = block(h.engine, "player", {0, 0, 10}, "Player");
    step();
    EXPECT_TRUE(d.isSlowingDown);
    EXPECT_FALSE(d.isBraking) << "10 m away is a slow-down, not a stop";
    EXPECT_EQ(d.MaxSpeed, 5);
    // Removing the player lets the slow-down run out. Its end sets the cruising speed to 30
    // instead of restoring the earlier value, which was 0 here, and that is what finally sets this
    // car moving.
    h.engine.destroy(player);
    seconds(1.1);
    EXPECT_FALSE(d.isSlowingDown);
    EXPECT_EQ(d.MaxSpeed, 30) << "the cruise after a slow-down";
    EXPECT_EQ(d.CurrentTorque, d.MaxTorque);
    seconds(2);
    EXPECT_GT(d.transform().position().z, 2.0f);
}

TEST_F(Traffic, OnlyTheNearestHitCountsAndANearFirstSightingStopsAtOnce) {
    World& h = host();
    GameObject& ahead = h.node("ahead", {0, 0, 300});
    ahead.getComponent<Traffic_Node>()->NextNodes = {&ahead};
    auto& d = h.car({0, 0, 0}, &ahead);
    step();
    float nose = d.FrontMiddleSensor->transform().position().z;
    // The wall's near face is 5.5 m from the sensor and the tagged car's 8.5 m, so a ray meets the
    // wall first. A sensor that looked through all its hits would find the tag behind it and slow
    // down.
    GameObject& wall = block(h.engine, "wall", {0, 0, nose + 6}, "");
    block(h.engine, "hidden", {0, 0, nose + 9}, "TrafficVehicle");
    step();
    d.Sensors();
    EXPECT_FALSE(d.isSlowingDown) << "the wall hides the car behind it";
    h.engine.destroy(wall);
    step();
    d.Sensors();
    EXPECT_TRUE(d.isSlowingDown);
    EXPECT_FALSE(d.isBraking);

    block(h.engine, "close", {0, 0, nose + 3}, "Player");
    step();
    // The slow-down begun for the farther car is still under way. Clearing its flag makes the next
    // pass treat the close block as a first sighting, which is the case under test.
    d.isSlowingDown = false;
    d.Sensors();
    EXPECT_TRUE(d.isSlowingDown);
    EXPECT_TRUE(d.isBraking) << "a first sighting nearer than 5 m sets both flags in one pass";
}

TEST_F(Traffic, AnObstacleTouchingTheNoseIsSeenAndNotPushed) {
    World& h = host();
    GameObject& ahead = h.node("ahead", {0, 0, 300});
    ahead.getComponent<Traffic_Node>()->NextNodes = {&ahead};
    auto& d = h.car({0, 0, 0}, &ahead);
    d.MaxSpeed = 30;
    step(2);
    // A car that rolled up against the one in front: nothing between its bumper and the other's.
    const auto* body = d.getComponent<BoxCollider>();
    // Centre plus half the length gives the front face along the car's own axis. Adding it to the
    // world z works because the car spawned unrotated and its target lies straight ahead.
    const float bumper = d.transform().position().z + body->center.z + 0.5f * body->size.z;
    // Half the block's depth, 0.5 m, plus a gap of 2 cm, so the two colliders almost touch without
    // overlapping.
    GameObject& touching = block(h.engine, "touching", {0, 0, bumper + 0.5f + 0.02f}, "Player");
    step();
    bool braked = false;
    for (int i = 0; i < 60; ++i) {
        step();
        ASSERT_EQ(d.CurrentTorque, 0) << "frame " << i << ": it drives into what it touches";
        // An obstacle stop lasts one second and may have been released by the last frame, so the
        // flag is gathered over the whole loop instead of being read once afterwards.
        braked |= d.isBraking;
    }
    EXPECT_TRUE(d.isSlowingDown);
    EXPECT_TRUE(braked) << "nearer than 5 m";
    h.engine.destroy(touching);
    seconds(2.5);
    EXPECT_EQ(d.CurrentTorque, d.MaxTorque) << "and drives on once it has gone";
}

TEST_F(Traffic, OneSlowDownWaitsOnUntilASecondAfterTheLastSightingAndAnObstacleStopHoldsOneSecond) {
    World& h = host();
    GameObject& ahead = h.node("ahead", {0, 0, 300});
    ahead.getComponent<Traffic_Node>()->NextNodes = {&ahead};
    auto& d = h.car({0, 0, 0}, &ahead);
    d.MaxSpeed = 0;  // stands still, so the obstacles stay where they are put
    step(2);
    const float nose = d.FrontMiddleSensor->transform().position().z;

    // Far: two seconds in view keep one slow-down waiting, not one per sensor and step.
    const size_t before = h.engine.routineCount();
    GameObject& far = block(h.engine, "far", {0, 0, nose + 9}, "TrafficVehicle");
    seconds(2);
    EXPECT_TRUE(d.isSlowingDown);
    EXPECT_FALSE(d.isBraking);
    EXPECT_EQ(h.engine.routineCount(), before + 1);
    h.engine.destroy(far);
    step();  // the step that removes it may still see it
    const double lastSeen = now();
    // The two checks lie 0.05 s, or three frames, on either side of the one-second mark. They pin
    // the length of the wait while leaving room for the frame in which it begins.
    stepTo(lastSeen + 0.95);
    EXPECT_TRUE(d.isSlowingDown) << "the cruise comes back a second after the last sighting";
    EXPECT_EQ(d.MaxSpeed, 5);
    stepTo(lastSeen + 1.05);
    EXPECT_FALSE(d.isSlowingDown);
    EXPECT_EQ(d.MaxSpeed, 30);
    EXPECT_EQ(h.engine.routineCount(), before);
    // The slow-down has just ended and left the cruising speed at 30. Without this reset the car
    // would drive towards the next block and the release could no longer be put down to time
    // alone.
    d.MaxSpeed = 0;

    // Near: a stop of one second, released though nothing moved, when the obstacle has gone.
    GameObject& close = block(h.engine, "close", {0, 0, nose + 3}, "Player");
    ASSERT_TRUE(stepUntil([&] { return d.isBraking; }, 3));
    const double stopped = now();
    // Removed as soon as the stop has begun, so that no later sighting can start another one and
    // blur the one-second measurement.
    h.engine.destroy(close);
    stepTo(stopped + 0.95);
    EXPECT_TRUE(d.isBraking);
    EXPECT_FLOAT_EQ(d.WheelColliders[0]->brakeTorque(), d.MaxBrakeTorque);
    stepTo(stopped + 1.05);
    EXPECT_FALSE(d.isBraking) << "one second, not more";
    EXPECT_FLOAT_EQ(d.WheelColliders[0]->brakeTorque(), 0);
    EXPECT_FALSE(d.BackLights.front()->activeSelf());
}

TEST_F(Traffic, AStopNodeHaltsTheCarFiveSecondsWithItsBackLightsAndTheNodeHoldsDuringAStop) {
    World& h = host();
    World& c = join("client");
    GameObject& after = h.node("after", {0, 0, 200});
    after.getComponent<Traffic_Node>()->NextNodes = {&after};
    GameObject& stop = h.node("stop", {0, 0, 3}, true);
    stop.getComponent<Traffic_Node>()->NextNodes = {&after};
    // The car first heads for the distant node although the stop node is only 3 m away. Otherwise
    // the stop could begin before the client has its copy, and the count of stop calls applied
    // there would depend on timing.
    auto& d = h.car({0, 0, 0}, &after);
    d.MaxSpeed = 0;  // stands until told otherwise
    ASSERT_TRUE(stepUntil([&] { return c.cars().size() == 1; }));
    Server_Vehicle_TrafficHandler& copy = *c.cars().front();

    d.CurrentNode = &stop;
    ASSERT_TRUE(stepUntil([&] { return d.isBraking; }, 3)) << "the car is within 5 m of its stop node at once";
    const double stopped = now();
    EXPECT_EQ(d.CurrentNode, &stop);
    EXPECT_TRUE(d.BackLights.front()->activeSelf());
    stepTo(stopped + 2);
    EXPECT_EQ(d.CurrentNode, &stop) << "no node advance during the stop";
    EXPECT_TRUE(copy.BackLights.front()->activeSelf()) << "the client sees the stop";
    EXPECT_FLOAT_EQ(copy.WheelColliders[2]->brakeTorque(), d.MaxBrakeTorque);
    stepTo(stopped + 4.9);
    EXPECT_TRUE(d.isBraking) << "five seconds, not less";
    EXPECT_EQ(d.CurrentNode, &stop);
    stepTo(stopped + 5.1);
    EXPECT_FALSE(d.isBraking) << "and not more";
    EXPECT_EQ(d.CurrentNode, &after);
    EXPECT_FALSE(d.BackLights.front()->activeSelf());
    // Gives the call that ends the stop a few frames to reach the client before its copy is
    // checked.
    step(10);
    EXPECT_FALSE(copy.BackLights.front()->activeSelf());
    // The car has not moved and is still within 5 m of the stop node. No second stop begins
    // because its target has moved on to the next node.
    EXPECT_EQ(d.stopsStarted(), 1);
    EXPECT_EQ(copy.stopCallsApplied(), 2) << "one call at the start of the stop, one at its end";
    // The client copy drives nothing itself: it follows the host's wheel inputs.
    EXPECT_FLOAT_EQ(copy.WheelColliders[2]->motorTorque(), d.CurrentTorque);
}

TEST_F(Traffic, TheManagerPutsOneCarOnEverySpawnPointAndLateJoinersGetThemAll) {
    World& h = host();
    World& early = join("early");
    GameObject& loop = h.node("loop", {0, 0, 300});
    loop.getComponent<Traffic_Node>()->NextNodes = {&loop};
    GameObject& holder = h.engine.createObject("TrafficManager");
    // The manager's lists are filled after the component is added but before any frame is stepped;
    // the cars appear during the steps that follow.
    auto& tm = holder.addComponent<Server_TrafficManager>();
    tm.TrafficVehiclePrefabs = traffic::trafficCarTemplates();
    for (int i = 0; i < 6; ++i) {
        GameObject& p = h.engine.createObject("TrafficSpawn" + std::to_string(i));
        p.transform().setPosition({static_cast<float>(i) * 8.0f, 0, 0});
        p.addComponent<Traffic_SpawnPoint>().FirstNode = &loop;
        tm.TrafficSpawns.push_back(&p);
    }
    step(2);
    // An assertion that ends the test, because the loop below indexes cars() up to 5.
    ASSERT_EQ(h.cars().size(), 6u);
    // Matching by index also checks order: cars() has to list the cars in the order of the spawn
    // points they were given.
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(h.cars()[i]->UsedSpawnPoint, tm.TrafficSpawns[i]);
    ASSERT_TRUE(stepUntil([&] { return early.cars().size() == 6; }));
    seconds(1);
    World& late = join("late");
    ASSERT_TRUE(stepUntil([&] { return late.cars().size() == 6; }));
    for (auto* car : late.cars()) {
        EXPECT_EQ(car->gameObject().tag(), "TrafficVehicle");
        EXPECT_FALSE(car->isServer());
        EXPECT_EQ(car->CurrentNode, nullptr) << "clients run no driving logic";
    }
    // A client's traffic manager spawns nothing of its own.
    auto& clientTm = late.engine.createObject("TrafficManager").addComponent<Server_TrafficManager>();
    clientTm.TrafficVehiclePrefabs = traffic::trafficCarTemplates();
    step(2);
    EXPECT_EQ(late.cars().size(), 6u);
}

TEST_F(Traffic, ClientCopiesDriveOnTheHostsWheelInputsAndTheirWheelsShowThePhysicsWheels) {
    World& h = host();
    World& c = join("client");
    GameObject& loop = h.node("loop", {0, 0, 300});
    loop.getComponent<Traffic_Node>()->NextNodes = {&loop};
    auto& d = h.car({0, 0, 0}, &loop);
    ASSERT_TRUE(stepUntil([&] { return c.cars().size() == 1; }));
    seconds(1);
    // The copy applies the host's wheel inputs: it drives under its own physics.
    auto& copy = *c.cars().front();
    EXPECT_EQ(d.CurrentTorque, d.MaxTorque);
    // Wheels 2 and 3 carry the motor torque, while 0 and 1 are the pair the steering test reads.
    EXPECT_FLOAT_EQ(copy.WheelColliders[2]->motorTorque(), d.MaxTorque);
    EXPECT_FLOAT_EQ(copy.WheelColliders[3]->motorTorque(), d.MaxTorque);
    EXPECT_GT(copy.transform().position().z, 1.0f);
    // Both worlds are presented, so the wheel meshes have to follow their colliders on the host as
    // well as on the client. The dedicated server test covers the opposite case.
    for (World* w : {&h, &c}) {
        auto wheels = w->cars().front()->gameObject().getComponentsInChildren<Traffic_WheelMovement>();
        ASSERT_EQ(wheels.size(), 4u);
        for (auto* wheel : wheels) {
            Vec3 p;
            Quat q;
            wheel->TargetCollider->worldPose(p, q);
            EXPECT_LT(distance(wheel->transform().position(), p), 1e-4f);
            EXPECT_LT(distance(wheel->WheelPos, p), 1e-4f);
        }
    }
}

TEST_F(Traffic, ADedicatedServerLeavesItsCarsWheelMeshesWhereTheyWereBuilt) {
    World& s = add("server", false);
    s.manager->networkPort = 0;
    ASSERT_TRUE(s.manager->startServer());
    step(2);
    GameObject& loop = s.node("loop", {0, 0, 300});
    loop.getComponent<Traffic_Node>()->NextNodes = {&loop};
    auto& d = s.car({0, 0, 0}, &loop);
    auto wheels = d.gameObject().getComponentsInChildren<Traffic_WheelMovement>();
    ASSERT_EQ(wheels.size(), 4u);
    std::vector<Vec3> built;
    // Local positions do not change when the whole car moves, so a difference later on can only
    // come from something moving the wheel within the car.
    for (auto* wheel : wheels) built.push_back(wheel->transform().localPosition());
    seconds(2);
    // Shows that the car really drove; with a parked car, unchanged wheels would prove nothing.
    EXPECT_GT(d.transform().position().z, 1.0f);
    for (size_t i = 0; i < wheels.size(); ++i) EXPECT_EQ(wheels[i]->transform().localPosition(), built[i]);
}

}  // namespace

namespace {

TEST_F(Traffic, AClientsCopyStaysWithTheServersCarAndIsPulledBackWhenKnockedAside) {
    World& h = host();
    World& c = join("client");
    GameObject& loop = h.node("loop", {0, 0, 400});
    loop.getComponent<Traffic_Node>()->NextNodes = {&loop};
    auto& d = h.car({0, 0, 0}, &loop);
    ASSERT_TRUE(stepUntil([&] { return c.cars().size() == 1; }));
    auto& copy = *c.cars().front();
    seconds(6);
    EXPECT_GT(d.transform().position().z, 20.0f);
    EXPECT_LT(distance(copy.transform().position(), d.transform().position()), 1.0f);

    auto* body = copy.getComponent<Rigidbody>();
    // Moves the client's body alone, 2.5 m sideways. The server's car drives on undisturbed, so
    // ending up within 0.6 m of it two seconds later means the copy was corrected.
    body->teleport(body->position() + Vec3{2.5f, 0, 0}, body->rotation());
    seconds(2);
    EXPECT_LT(distance(copy.transform().position(), d.transform().position()), 0.6f);
}

}  // namespace

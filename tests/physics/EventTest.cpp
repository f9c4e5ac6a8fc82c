// Contact and trigger events as the game logic receives them: once per beginning, after the
// step, with the ram's speed, and never to an object that was switched off while they went out.

#include "PhysicsFixture.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace ic;
using namespace ic::test;

namespace {

// One received event. Trigger events carry an empty collision. The pointer does not own the other
// object, so compare it only while that object exists.
struct Heard {
    std::string what;
    GameObject* other;
    Collision collision;
};

// Writes every physics event its object hears into a shared list.
class Listener : public Component {
    IC_COMPONENT(Listener)
public:
    // Keeps a reference to the list, which must stay alive while events can arrive. Sharing one
    // list across objects preserves the order in which they heard things.
    explicit Listener(std::vector<Heard>& log) : log_(log) {}
    // Optional reaction, run inside the callback after the event is recorded. Tests use it to
    // switch off, destroy or freeze an object in the middle of dispatch.
    std::function<void(const Heard&)> then;
    void onCollisionEnter(const Collision& c) override { note({"hit", c.other, c}); }
    void onTriggerEnter(GameObject& o) override { note({"enter", &o, {}}); }
    void onTriggerExit(GameObject& o) override { note({"exit", &o, {}}); }
private:
    void note(Heard h) {
        // The object's current name is put in front, giving entries such as "ball:hit". An object
        // renamed between events would be counted under two names.
        log_.push_back({gameObject().name() + ":" + h.what, h.other, h.collision});
        if (then) then(log_.back());
    }
    std::vector<Heard>& log_;
};

class EventTest : public PhysicsTest {
protected:
    std::vector<Heard> heard;
    void SetUp() override { buildTrack(); }

    int count(const std::string& what) const {
        int n = 0;
        // Compares the whole entry, so both the name and the event must match.
        for (auto& h : heard) n += h.what == what;
        return n;
    }
    // Built without a Rigidbody, so the trigger stays where it is put and other bodies come to it.
    GameObject& volume(Vec3 at, Vec3 size, const char* name = "volume") {
        GameObject& o = engine.createObject(name);
        o.transform().setPosition(at);
        auto& c = o.addComponent<BoxCollider>();
        c.size = size;
        c.isTrigger = true;
        o.addComponent<Listener>(heard);
        return o;
    }
    GameObject& ball(Vec3 at, float radius = 0.2f, const char* name = "ball") {
        GameObject& o = engine.createObject(name);
        o.transform().setPosition(at);
        o.addComponent<Rigidbody>().mass = 2;
        o.addComponent<SphereCollider>().radius = radius;
        o.addComponent<Listener>(heard);
        return o;
    }
};

TEST_F(EventTest, RamReportsTheClosingSpeedToBothCars) {
    Car parked(engine, {0, 0, 20});
    Car rammer(engine, {0, 0, 0});
    parked.root->setName("parked");
    rammer.root->setName("rammer");
    parked.root->addComponent<Listener>(heard);
    rammer.root->addComponent<Listener>(heard);
    // Gives both cars a second to settle on their wheels, so the ram starts from rest.
    seconds(1);
    rammer.launch(15);
    seconds(2);
    // These counts must be asserted first: the loop below checks nothing for a car that heard no
    // event.
    ASSERT_EQ(count("rammer:hit"), 1);
    ASSERT_EQ(count("parked:hit"), 1);
    for (const Heard& h : heard) {
        if (h.what == "rammer:hit") {
            EXPECT_EQ(h.other, parked.root);
            // Relative velocity is the other's minus one's own: 0 - 15 = -15 for the rammer and 15
            // - 0 = 15 for the parked car. The normals mirror each other in the same way.
            EXPECT_NEAR(h.collision.relativeVelocity.z, -15, 1.0f) << "the parked car comes at the rammer";
            EXPECT_LT(h.collision.normal.z, -0.9f) << "from the other towards this one";
            // Contact is expected at the parked car's rear, 2.1 m behind its origin, so at about z
            // = 17.9.
            EXPECT_NEAR(h.collision.point.z, 20 - 2.1f, 0.3f);
        } else if (h.what == "parked:hit") {
            EXPECT_EQ(h.other, rammer.root);
            EXPECT_NEAR(h.collision.relativeVelocity.z, 15, 1.0f);
            EXPECT_GT(h.collision.normal.z, 0.9f);
        }
    }
    EXPECT_GT(parked.forwardSpeed(), 3.0f) << "the ram pushed it";
}

TEST_F(EventTest, RestingContactIsReportedOnceAndAgainOnlyAfterALiftOff) {
    GameObject& b = ball({0, 2, 0}, 0.3f);
    auto* rb = b.getComponent<Rigidbody>();
    seconds(3);
    EXPECT_EQ(count("ball:hit"), 1) << "a resting contact must not flicker";
    // Going up at 6 m/s, the ball is in the air for 2 * 6 / 9.81, about 1.2 s. It lands once and
    // has time to rest within the three seconds.
    rb->setVelocity({0, 6, 0});
    seconds(3);
    EXPECT_EQ(count("ball:hit"), 2);
    const Heard& last = heard.back();
    EXPECT_EQ(last.other, track.ground);
    // The ground stands still and the ball falls at about -6, so other minus own comes out
    // positive.
    EXPECT_NEAR(last.collision.relativeVelocity.y, 6, 0.3f) << "it came down at about the speed it went up";
}

TEST_F(EventTest, TriggerEnterAndExitComeOnceEachToBothSides) {
    GameObject& gate = volume({0, 1, 10}, {6, 2, 1}, "gate");
    Car car(engine, {0, 0, 0});
    car.root->setName("car");
    car.root->addComponent<Listener>(heard);
    seconds(1);
    car.launch(10);
    seconds(2);
    EXPECT_EQ(count("car:enter"), 1);
    EXPECT_EQ(count("car:exit"), 1);
    EXPECT_EQ(count("gate:enter"), 1);
    EXPECT_EQ(count("gate:exit"), 1);
    // Guards the indexing below; the first two entries must be the pair produced by one entry into
    // the gate.
    ASSERT_GE(heard.size(), 4u);
    EXPECT_EQ(heard[0].what, "car:enter") << "the body hears first, then the volume";
    EXPECT_EQ(heard[0].other, &gate);
    EXPECT_EQ(heard[1].what, "gate:enter");
    EXPECT_EQ(heard[1].other, car.root);
}

TEST_F(EventTest, FastBodyCrossingAThinVolumeWithinOneStepStillEntersAndLeaves) {
    // 2 m per step through a 0.1 m sheet: starting at z = 1 the ball is never inside it at the end
    // of a step; starting at z = 0 it is, for exactly one step. Either way: one enter, one exit.
    for (float start : {1.0f, 0.0f}) {
        // Each pass counts only its own events, so the list starts empty.
        heard.clear();
        GameObject& sheet = volume({0, 5, 10}, {4, 4, 0.1f}, "sheet");
        GameObject& b = ball({0, 5, start});
        auto* rb = b.getComponent<Rigidbody>();
        rb->useGravity = false;
        rb->setVelocity({0, 0, 100});
        // 15 steps of 2 m carry the ball 30 m, far beyond the sheet, so both events must have gone
        // out by then.
        seconds(0.3);
        EXPECT_EQ(count("ball:enter"), 1) << "from " << start;
        EXPECT_EQ(count("ball:exit"), 1) << "from " << start;
        EXPECT_EQ(count("sheet:enter"), 1) << "from " << start;
        EXPECT_EQ(count("sheet:exit"), 1) << "from " << start;
        EXPECT_GT(b.transform().position().z, 20.0f);
        // Both objects go at once, so that the next pass does not meet a leftover sheet with the
        // same name and place.
        engine.destroyImmediate(b);
        engine.destroyImmediate(sheet);
    }
}

TEST_F(EventTest, SlowBodyInsideAVolumeStaysEnteredUntilItLeaves) {
    volume({0, 1, 0}, {4, 2, 4}, "zone");
    GameObject& b = ball({0, 1, -3}, 0.3f);
    auto* rb = b.getComponent<Rigidbody>();
    rb->useGravity = false;
    rb->setVelocity({0, 0, 0.5f});  // 12 s through a 4 m zone, dozens of steps inside
    // After 6 s the ball is at z = 0, in the middle of the zone. Eight more seconds bring it to z
    // = 4, past the far edge at 2 plus its radius of 0.3.
    seconds(6);
    EXPECT_EQ(count("ball:enter"), 1);
    EXPECT_EQ(count("ball:exit"), 0);
    seconds(8);
    EXPECT_EQ(count("ball:exit"), 1);
}

TEST_F(EventTest, VolumeSwitchedOffAroundABodyCountsAsLeftAndFreezingDoesNot) {
    GameObject& zone = volume({0, 1, 0}, {4, 2, 4}, "zone");
    GameObject& b = ball({0, 1, 0}, 0.3f);
    b.getComponent<Rigidbody>()->useGravity = false;
    step(2);
    ASSERT_EQ(count("ball:enter"), 1);
    // Changing the kind of body must not be seen as leaving the volume and entering it again.
    b.getComponent<Rigidbody>()->setKinematic(true);  // frozen where it is: still inside
    step(3);
    EXPECT_EQ(count("ball:exit"), 0);
    EXPECT_EQ(count("ball:enter"), 1);
    zone.setActive(false);
    step(3);
    EXPECT_EQ(count("ball:exit"), 1) << "the volume went away around it";
    EXPECT_EQ(count("zone:exit"), 0) << "a switched-off object hears nothing";
    zone.setActive(true);
    step(3);
    // The ball has not moved, yet the returning volume counts as a fresh entry.
    EXPECT_EQ(count("ball:enter"), 2);
}

TEST_F(EventTest, ObjectSwitchedOffDuringDispatchHearsNothingMore) {
    GameObject& a = ball({0, 1, 0}, 0.3f, "a");
    volume({0, 0.3f, 0}, {2, 0.2f, 2}, "pad");  // overlaps the ground contact spot
    // The first listener on "a" switches its object off; its second listener must not hear.
    auto& second = a.addComponent<Listener>(heard);
    (void)second;
    // Index 0 is the listener that ball() added; the one added above comes after it and is the one
    // that must stay silent.
    a.getComponents<Listener>()[0]->then = [&](const Heard&) { a.setActive(false); };
    seconds(2);
    int heardByA = 0;
    // Tests for a prefix: "a:hit" counts, while the pad's own entries start with "pad:" and do
    // not.
    for (auto& h : heard) heardByA += h.what.rfind("a:", 0) == 0;
    EXPECT_EQ(heardByA, 1) << "one event to one listener, then silence";
}

TEST_F(EventTest, ObjectDestroyedDuringDispatchHearsNothingMore) {
    GameObject& a = ball({0, 1, 0}, 0.3f, "a");
    a.addComponent<Listener>(heard);
    // The destruction is requested from inside the object's own callback, while a second listener
    // on it is still waiting for the same event.
    a.getComponents<Listener>()[0]->then = [&](const Heard&) { engine.destroy(a); };
    for (int i = 0; i < 50; ++i) engine.frame(0.02);  // inside a frame it lingers until the frame ends
    int heardByA = 0;
    for (auto& h : heard) heardByA += h.what.rfind("a:", 0) == 0;
    EXPECT_EQ(heardByA, 1);
    // Once the frames are over the deferred destruction has happened, so the name no longer
    // resolves.
    EXPECT_EQ(engine.find("a"), nullptr);
}

TEST_F(EventTest, BodyFrozenDuringAContactStaysFrozen) {
    Car target(engine, {0, 0, 8});
    target.root->setName("target");
    auto& l = target.root->addComponent<Listener>(heard);
    // The freeze happens during dispatch, while the two cars are still touching.
    l.then = [&](const Heard&) { target.body->setKinematic(true); };
    Car pusher(engine, {0, 0, 0});
    seconds(1);
    pusher.launch(4);
    // The steady push keeps the contact alive, so a target that was not really frozen would creep
    // forward.
    pusher.motor(0, 800);  // and keeps shoving
    seconds(1.5);
    ASSERT_EQ(count("target:hit"), 1);
    // A copy taken after the hit; two more seconds of shoving must leave the position exactly
    // equal.
    const Vec3 frozenAt = target.position();
    seconds(2);
    EXPECT_EQ(target.position(), frozenAt);
    EXPECT_EQ(count("target:hit"), 1) << "the freeze must not end and restart the contact";
    EXPECT_LT(pusher.forwardSpeed(), 1.0f) << "a frozen car is a wall";
}

// A car creeping along the wall with its wheels turned into it: Bullet renews the sliding
// contact's points every half second or so, leaving a step without any. That is one contact
// all along; knocked clear of the wall and back onto it, it is a second one.
TEST_F(EventTest, ACarSlidingAlongAWallTouchesItOnceAndAgainOnlyAfterLeavingIt) {
    Car car(engine, {-15, 0, track.wallFace.z - 1.2f}, 90);
    car.root->setName("car");
    car.root->addComponent<Listener>(heard);
    seconds(0.5);
    auto wallHits = [&] {
        int n = 0;
        for (auto& h : heard) n += h.what == "car:hit" && h.other == track.wall;
        return n;
    };
    auto gap = [&] { return track.wallFace.z - 0.9f - car.position().z; };  // chassis side to the wall
    car.steer(-3);                                                          // left, towards the wall
    car.motor(0, 400);
    ASSERT_LT(until([&] { return wallHits() > 0; }, 5), 5) << "it reaches the wall";
    const float startX = car.position().x;
    seconds(6);
    EXPECT_GT(car.position().x - startX, 10.0f) << "it slid along the wall";
    EXPECT_LT(gap(), 0.05f) << "and is still touching it";
    EXPECT_EQ(wallHits(), 1) << "one contact while it stays in touch";

    // Knocked off the wall and thrown back at it a few steps later: a new impact.
    const Vec3 along = car.body->velocity();
    car.body->setVelocity(along + Vec3{0, 0, -3});
    step(2);
    EXPECT_GT(gap(), 0.05f);
    car.body->setVelocity(along + Vec3{0, 0, 3});
    ASSERT_LT(until([&] { return wallHits() > 1; }, 1), 1) << "a fresh touch is a new contact";
    EXPECT_EQ(wallHits(), 2);
}

// Records physics ticks and hits in one list, so their order can be compared. Both callbacks write
// through out without testing it, so it must be set before the first frame.
class Order : public Component {
    IC_COMPONENT(Order)
public:
    std::vector<std::string>* out = nullptr;
    void fixedUpdate() override { out->push_back("fixed"); }
    void onCollisionEnter(const Collision&) override { out->push_back("hit"); }
};

TEST_F(EventTest, EventsArriveThroughTheFrameLoopAfterTheStep) {
    std::vector<std::string> order;
    // The ball starts 5 cm above the ground and needs about 0.1 s to touch it, well within the 20
    // frames of 0.02 s.
    GameObject& b = ball({0, 0.35f, 0}, 0.3f);
    b.addComponent<Order>().out = &order;
    for (int i = 0; i < 20; ++i) engine.frame(0.02);
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order[0], "fixed");
    // The ball stays on the ground for the remaining frames, so a repeated report of the resting
    // contact would raise this count.
    EXPECT_EQ(std::count(order.begin(), order.end(), "hit"), 1);
}

}  // namespace

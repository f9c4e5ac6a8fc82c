/*
 * Checks coroutines that components start and the engine resumes from frame to frame: how long
 * waits last under different time scales, and what ends a routine early. A Waiter's counters show
 * how far its routine bodies got, while the engine's routine count shows how many are still held.
 */
#include "Recorder.h"

#include <gtest/gtest.h>

using namespace ic;
using namespace ic::test;

namespace {

class Waiter : public Component {
    IC_COMPONENT(Waiter)
public:
    double seconds = 3;
    int done = 0;
    int steps = 0;
    // Stays at -1 until a wait has run to its end.
    double finishedAtUnscaled = -1;
    Routine wait() {
        // Counted on both sides of the wait, so a value of 1 means started and still suspended.
        ++steps;
        co_await WaitSeconds{seconds};
        ++steps;
        ++done;
        finishedAtUnscaled = engine().time().unscaledTime();
    }
    // Suspends n times and then counts as done; with n = 0 it would finish without waiting.
    Routine frames(int n) {
        for (int i = 0; i < n; ++i) {
            co_await NextFrame{};
            ++steps;
        }
        ++done;
    }
    Routine killsOwnObject() {
        co_await NextFrame{};
        gameObject().setActive(false);  // stops this very routine: the line below must not run
        co_await NextFrame{};
        ++done;
    }
};

class Routines : public ::testing::Test {
protected:
    Engine engine{quietConfig()};
    Waiter& makeWaiter(const char* name = "w") { return engine.createObject(name).addComponent<Waiter>(); }
    // Runs frames of 1/60 s until `seconds` of unscaled time have passed.
    void run(double seconds) {
        // Rounds up to whole frames. The small subtraction keeps rounding error from turning an
        // exact count, such as 3.0 * 60 = 180, into 181.
        long frames = static_cast<long>(std::ceil(seconds * 60 - 1e-6));
        for (long i = 0; i < frames; ++i) engine.frame(1.0 / 60);
    }
};

struct ScaleCase {
    float scale;
    double unscaledSeconds;  // how long to run
    bool done;
};

TEST_F(Routines, WaitsInGameTimeUnderEveryTimeScale) {
    // What counts is scale times unscaled time against the 3 s wait. 2990 s at 0.001 give 2.99 s,
    // too little; 3000.02 s round up to 6001 frames of 0.5 s, which give 3.0005 s, enough. At
    // scale 0 game time stands still and the wait cannot end.
    for (auto c : {ScaleCase{1, 2.95, false}, ScaleCase{1, 3.0, true}, ScaleCase{0.001f, 2990, false},
                   ScaleCase{0.001f, 3000.02, true}, ScaleCase{0, 100000, false}}) {
        // A fresh engine for each case, so that clock and time scale start over.
        Engine e{quietConfig()};
        auto& w = e.createObject("w").addComponent<Waiter>();
        e.time().setTimeScale(c.scale);
        w.startRoutine(w.wait());
        EXPECT_EQ(w.steps, 1) << "a routine runs at once up to its first wait";
        // Big frames for the long cases keep the test quick; the wait only looks at game time.
        double frame = c.unscaledSeconds > 100 ? 0.5 : 1.0 / 60;
        long frames = static_cast<long>(std::ceil(c.unscaledSeconds / frame - 1e-6));
        for (long i = 0; i < frames; ++i) e.frame(frame);
        EXPECT_EQ(w.done == 1, c.done) << "scale " << c.scale << " after " << c.unscaledSeconds << " s";
    }
}

TEST_F(Routines, AThreeSecondWaitEndsAfterThreeSecondsOfUnscaledTime) {
    auto& w = makeWaiter();
    w.startRoutine(w.wait());
    run(3.0);
    EXPECT_EQ(w.done, 1);
    // A wait can end only when a frame runs, hence the tolerance of one frame.
    EXPECT_NEAR(w.finishedAtUnscaled, 3.0, 1.0 / 60 + 1e-9);
}

TEST_F(Routines, DieWithTheirOwnerAndDoNotRunTheirRest) {
    auto& destroyed = makeWaiter("destroyed");
    auto& deactivated = makeWaiter("deactivated");
    auto& kept = makeWaiter("kept");
    for (Waiter* w : {&destroyed, &deactivated, &kept}) w->startRoutine(w->wait());
    EXPECT_EQ(engine.routineCount(), 3u);
    run(1);
    engine.destroy(destroyed.gameObject());
    deactivated.gameObject().setActive(false);
    // Both routines are dropped by the calls themselves, before another frame runs.
    EXPECT_EQ(engine.routineCount(), 1u);
    deactivated.gameObject().setActive(true);  // coming back does not revive the routine
    run(3);
    EXPECT_EQ(deactivated.done, 0);
    EXPECT_EQ(kept.done, 1);
    EXPECT_EQ(engine.routineCount(), 0u);
}

TEST_F(Routines, ARoutineThatDeactivatesItsOwnObjectStopsAtItsNextWait) {
    auto& w = makeWaiter();
    w.startRoutine(w.killsOwnObject());
    // 12 frames, well past the second wait, after which `done` would have been counted.
    run(0.2);
    EXPECT_EQ(w.done, 0);
    EXPECT_EQ(engine.routineCount(), 0u);
}

TEST_F(Routines, SeveralRunSideBySideAndFrameWaitsInterleave) {
    auto& a = makeWaiter("a");
    auto& b = makeWaiter("b");
    a.startRoutine(a.frames(3));
    b.startRoutine(b.frames(1));
    // Set before the start, because the routine reads it on its way to the first wait.
    b.seconds = 0.05;
    b.startRoutine(b.wait());
    engine.frame(1.0 / 60);
    EXPECT_EQ(a.steps, 1);
    EXPECT_EQ(b.done, 1);  // the one-frame routine
    engine.frame(1.0 / 60);
    engine.frame(1.0 / 60);
    EXPECT_EQ(a.done, 1);
    engine.frame(1.0 / 60);
    EXPECT_EQ(b.done, 2);  // 0.05 s is three frames; by the fourth it is surely over
}

TEST_F(Routines, StoppingOneLeavesTheOthers) {
    auto& w = makeWaiter();
    RoutineId first = w.startRoutine(w.wait());
    w.startRoutine(w.wait());
    w.stopRoutine(first);
    run(3);
    // Both routines share the same counters, so 1 means that just one of them finished.
    EXPECT_EQ(w.done, 1);
}

TEST_F(Routines, ASceneLoadEndsTheRoutinesOfTheOldScene) {
    // Filled in by the scene's builder and valid only while scene "one" is loaded, so it is not
    // used after the frame that switches scenes.
    Waiter* w = nullptr;
    engine.registerScene("one", 0, [&](Engine& e) { w = &e.createObject("w").addComponent<Waiter>(); });
    engine.registerScene("two", 1, [](Engine& e) { e.createObject("other"); });
    engine.loadSceneNow("one");
    w->startRoutine(w->wait());
    engine.loadScene("two");
    engine.frame(1.0 / 60);
    EXPECT_EQ(engine.activeScene().name(), "two");
    EXPECT_EQ(engine.routineCount(), 0u);
}

TEST_F(Routines, StartingOnAnInactiveObjectIsRefusedWithAWarning) {
    auto& w = makeWaiter();
    w.gameObject().setActive(false);
    // The result of a refused start tests as false.
    EXPECT_FALSE(w.startRoutine(w.wait()));
    EXPECT_EQ(engine.routineCount(), 0u);
    EXPECT_TRUE(engine.log().contains(LogLevel::Warning, "inactive"));
}

}  // namespace

/*
 * Gives a test named operations to trigger and counters to read back afterwards. The operations
 * either act on the engine at once (time scale, volume, scene, quit) or start a routine that
 * finishes in a later frame and then raises waitsDone, so a caller has to poll the inspected state
 * to see a wait end.
 */
#include "scenes/testbed/TestProbe.h"

#include "platform/core/Engine.h"

#include <nlohmann/json.hpp>

namespace ic {

const Operations* TestProbe::operations() const {
    // Built on the first call and shared by every probe: it holds member pointers, not an
    // instance, and being static it keeps the returned address valid.
    static const Operations ops = Operations::of<TestProbe>({
        {"bump", &TestProbe::bump},
        {"startWait", &TestProbe::startWait},
        {"startFrameWait", &TestProbe::startFrameWait},
        {"freeze", &TestProbe::freeze},
        {"stop", &TestProbe::stop},
        {"resume", &TestProbe::resume},
        {"selfDestruct", &TestProbe::selfDestruct},
        {"deactivate", &TestProbe::deactivate},
        {"reload", &TestProbe::reload},
        {"mute", &TestProbe::mute},
        {"quit", &TestProbe::quit},
    });
    return &ops;
}

void TestProbe::start() { started = true; }
void TestProbe::update() { ++updates; }

void TestProbe::inspect(nlohmann::json& out) const {
    // The routines figure is the engine's own count, so routines started by other components can
    // show in it too.
    out["probe"] = {{"counter", counter},
                    {"waitsDone", waitsDone},
                    {"updates", updates},
                    {"started", started},
                    {"routines", engine().routineCount()}};
}

void TestProbe::bump() {
    ++counter;
    engine().log().info("probe bumped to {}", counter);
}

// The elapsed time is taken from the unscaled clock, so the logged figure stays in real seconds
// even when freeze or stop has changed the time scale.
Routine TestProbe::waitThree() {
    double began = engine().time().unscaledTime();
    co_await WaitSeconds{3};
    ++waitsDone;
    engine().log().info("probe wait done after {:.3f} s of unscaled time", engine().time().unscaledTime() - began);
}

Routine TestProbe::waitFrame() {
    co_await NextFrame{};
    ++waitsDone;
}

// Nothing stops a second call while a wait is running; each call starts its own routine, and each
// one that finishes adds 1 to waitsDone.
void TestProbe::startWait() { startRoutine(waitThree()); }
void TestProbe::startFrameWait() { startRoutine(waitFrame()); }
void TestProbe::freeze() { engine().time().setTimeScale(0.001f); }
void TestProbe::stop() { engine().time().setTimeScale(0); }
void TestProbe::resume() { engine().time().setTimeScale(1); }
void TestProbe::selfDestruct() { engine().destroy(gameObject()); }
void TestProbe::deactivate() { gameObject().setActive(false); }
void TestProbe::reload() { engine().loadScene("testbed"); }
void TestProbe::mute() { engine().setGlobalVolume(0); }
void TestProbe::quit() { engine().requestQuit(); }

}  // namespace ic

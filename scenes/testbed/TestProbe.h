#pragma once
// Test helper on the testbed scene: each operation is something a test wants to trigger
// through the automation interface's `call`.

#include "platform/core/Component.h"

namespace ic {

class TestProbe : public Component {
    IC_COMPONENT(TestProbe)
public:
    int counter = 0;
    int waitsDone = 0;
    int updates = 0;
    bool started = false;

    void start() override;
    void update() override;
    void inspect(nlohmann::json& out) const override;
    const Operations* operations() const override;

    void bump();
    void startWait();       // a 3-second routine that counts into waitsDone
    void startFrameWait();  // a routine that waits one frame
    void freeze();          // time scale 0.001
    void stop();            // time scale 0
    void resume();          // time scale 1
    void selfDestruct();
    void deactivate();
    void reload();  // reloads the testbed
    void mute();
    void quit();

private:
    Routine waitThree();
    Routine waitFrame();
};

}  // namespace ic

#include "scenes/testbed/Testbed.h"

#include "platform/core/Engine.h"
#include "scenes/testbed/TestProbe.h"

namespace ic {

void buildTestbed(Engine& e) {
    GameObject& probe = e.createObject("probe");
    probe.addComponent<TestProbe>();

    GameObject& panel = e.createObject("panel");
    GameObject& button = e.createObject("restart", &panel);
    button.setTag("button");
    GameObject& hidden = e.createObject("hidden_panel");
    e.createObject("restart", &hidden).setTag("button");
    hidden.setActive(false);

    GameObject& box = e.createObject("box");
    box.setTag("crate");
    box.transform().setPosition({1, 2, 3});
    GameObject& lid = e.createObject("lid", &box);
    lid.transform().setLocalPosition({0, 1, 0});
    lid.setTag("crate");
}

}  // namespace ic

/*
 * Builds a fixed scene whose names, tags and positions serve as known answers for lookups and
 * clicks. The probe is created first because both HUD buttons bind to its bump operation.
 */
#include "scenes/testbed/Testbed.h"

#include "platform/core/Engine.h"
#include "platform/ui/Ui.h"
#include "scenes/testbed/TestProbe.h"

namespace ic {

void buildTestbed(Engine& e) {
    GameObject& probe = e.createObject("probe");
    probe.addComponent<TestProbe>();

    GameObject& panel = e.createObject("panel");
    GameObject& button = e.createObject("restart", &panel);
    button.setTag("button");
    // This second "restart" has the same name and tag as the one under "panel", but sits below an
    // inactive parent, so the two differ only in whether they are shown.
    GameObject& hidden = e.createObject("hidden_panel");
    e.createObject("restart", &hidden).setTag("button");
    hidden.setActive(false);

    // A screen with a button bound to the probe, one hidden under an image, and an input field.
    GameObject& hud = ui::addCanvas(e, "hud");
    ui::addButton(hud, "bump", "Bump", ui::Place::at(ui::Anchor::TopLeft, {20, 20}, {200, 60}))
        .bind(probe, "TestProbe", "bump");
    ui::addButton(hud, "covered", "Covered", ui::Place::at(ui::Anchor::TopLeft, {20, 100}, {200, 60}))
        .bind(probe, "TestProbe", "bump");
    // Spans 10 to 230 across and 90 to 170 down, which encloses "covered" (20 to 220, 100 to 160)
    // and stays clear of "bump", which ends at 80.
    ui::addImage(hud, "lock_image", ui::Color::hex(0x202020, 0.8f),
                 ui::Place::at(ui::Anchor::TopLeft, {10, 90}, {220, 80}));
    ui::addInputField(hud, "name_field", "Name", ui::Place::at(ui::Anchor::TopLeft, {20, 200}, {300, 60}));
    ui::addPedal(hud, "gas", 1, ui::Place::at(ui::Anchor::BottomRight, {-40, -40}, {120, 180}), "GAS");

    GameObject& box = e.createObject("box");
    box.setTag("crate");
    box.transform().setPosition({1, 2, 3});
    GameObject& lid = e.createObject("lid", &box);
    // Relative to the box at (1, 2, 3), which is neither turned nor scaled here, this puts the lid
    // at (1, 3, 3) in the world.
    lid.transform().setLocalPosition({0, 1, 0});
    lid.setTag("crate");
}

}  // namespace ic

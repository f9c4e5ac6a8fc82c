#include "scenes/gameplay/LevelBuild.h"

#include "menu/levellock.h"
#include "platform/audio/Audio.h"
#include "platform/core/Engine.h"
#include "platform/render/Render.h"
#include "platform/ui/Ui.h"

namespace ic {

namespace {

using ui::Anchor;
using ui::Place;

// A big word across the middle of the screen, over the 3D view.
GameObject& banner(LevelBuild& b, const char* name, const char* word, ui::Color color) {
    auto& label = ui::addLabel(b.hud, name, word, 110, Place::at(Anchor::Center, {0, -170}, {900, 140}));
    label.font = ui::FontStyle::Bold;
    label.color = color;
    label.shadowColor = ui::Color(0, 0, 0, 0.75f);
    label.shadowOffset = {3, 5};
    label.gameObject().setActive(false);
    return label.gameObject();
}

// Hazard lamps on the chosen car, lit when it crashes.
GameObject& crashLight(LevelBuild& b, const char* name, Vec3 local, Color color) {
    GameObject& o = b.e.createObject(name, &b.chosen);
    o.transform().setLocalPosition(local);
    auto& light = o.addComponent<Light>();
    light.color = color;
    light.range = 9;
    light.intensity = 2.2f;
    o.setActive(false);
    return o;
}

const char* restartOperation() {
    switch (modeFromLevelNumbers()) {
        case Mode::Pursuit: return "restartforpursute";
        case Mode::Checkpoint: return "restartforcheckpoint";
        default: return "restartforparking";
    }
}

}  // namespace

void buildOutcomes(LevelBuild& b) {
    GameplayReferences& r = b.refs;
    r.busted_txt = &banner(b, "busted_txt", "BUSTED!", ui::Color::hex(0x3D8BFF));
    r.wasted_txt = &banner(b, "wasted_txt", "WASTED", ui::Color::hex(0xE53935));
    r.parking_icon = &banner(b, "parking_icon", "PARKED", ui::Color::hex(0x34C759));

    auto& sound = b.e.createObject("busted_sound").addComponent<AudioSource>();
    sound.setClip("busted");
    r.busted_sound = &sound;

    r.light1 = &crashLight(b, "light1", {-0.8f, 0.9f, 2.3f}, Color::hex(0xFFA000));
    r.light2 = &crashLight(b, "light2", {0.8f, 0.9f, 2.3f}, Color::hex(0xFFA000));
    r.light3 = &crashLight(b, "light3", {0, 1.9f, -0.3f}, Color::hex(0xFF3B30));

    r.p_cmplt_panel = &outcomePanel(b, "p_cmplt_panel", "SUSPECTS BUSTED",
                                    {{"nxtforpursute", "NEXT LEVEL"}, {"restartforpursute", "RESTART"}, {"gametomain", "MENU"}});
    r.pr_cmplt_panel = &outcomePanel(b, "pr_cmplt_panel", "PARKED!",
                                     {{"nxtforparking", "NEXT LEVEL"}, {"restartforparking", "RESTART"}, {"gametomain", "MENU"}});
    // Each win shown pays its reward and opens the next level.
    r.p_cmplt_panel->addComponent<levellock>();
    r.pr_cmplt_panel->addComponent<levellock>();
    r.pr_fail_panel = &outcomePanel(b, "pr_fail_panel", "LEVEL FAILED", {{restartOperation(), "RESTART"}, {"gametomain", "MENU"}});
}

}  // namespace ic

#include "scenes/gameplay/LevelBuild.h"

#include "menu/levellock.h"
#include "platform/audio/Audio.h"
#include "platform/core/Engine.h"
#include "platform/render/Render.h"
#include "platform/render/kit/Kit.h"
#include "platform/ui/Ui.h"

namespace ic {

namespace {

using ui::Anchor;
using ui::Place;

// A big word across the middle of the screen, over the 3D view.
GameObject& banner(LevelBuild& b, const char* name, const char* word, ui::Color color) {
    auto& label = ui::addLabel(b.hud, name, word, 110, Place::at(Anchor::Center, {0, -170}, {700, 140}));
    label.font = ui::FontStyle::Bold;
    label.color = color;
    label.shadowColor = ui::Color(0, 0, 0, 0.75f);
    label.shadowOffset = {3, 5};
    label.gameObject().setActive(false);
    return label.gameObject();
}

// Hazard lamps on the chosen car, lit when it crashes: a light on the car and the ground, and
// a glowing lamp that reads from any camera even by day.
GameObject& crashLight(LevelBuild& b, const char* name, Vec3 local, Color color) {
    GameObject& o = b.e.createObject(name, &b.chosen);
    o.transform().setLocalPosition(local);
    auto& light = o.addComponent<Light>();
    light.color = color;
    light.range = 12;
    light.intensity = 3.0f;
    MeshBuilder lamp(std::string(name) + "_lamp");
    lamp.color(color);
    lamp.box({0, 0, 0}, {0.3f, 0.18f, 0.22f});
    auto& r = kit::addMesh(o, lamp.build(), false);
    // Lit by day as by night: the lamp gives off its own light.
    auto lit = Material::make(std::string(name) + "_lamp", Color::white());
    lit->unlit = true;
    lit->emissive = color;
    r.material = lit;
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
    // The crash display and its flash; the HUD's read-outs show them when the crash lights come on.
    banner(b, "crashed_txt", "CRASHED", ui::Color::hex(0xFF6A2B));
    auto& flash = ui::addImage(b.hud, "crash_flash", ui::Color::hex(0xFF6A3D, 0), Place::fillParent());
    flash.raycastTarget = false;
    flash.gameObject().setActive(false);

    auto& sound = b.e.createObject("busted_sound").addComponent<AudioSource>();
    sound.setClip("busted");
    r.busted_sound = &sound;

    // Where the chase camera sees them: the two hazards over the tail, the third on the roof.
    r.light1 = &crashLight(b, "light1", {-0.75f, 1.05f, -2.3f}, Color::hex(0xFFA000));
    r.light2 = &crashLight(b, "light2", {0.75f, 1.05f, -2.3f}, Color::hex(0xFFA000));
    r.light3 = &crashLight(b, "light3", {0, 1.75f, -0.9f}, Color::hex(0xFF3B30));

    r.p_cmplt_panel =
        &completePanel(b, "p_cmplt_panel", "SUSPECTS BUSTED",
                       {{"nxtforpursute", "NEXT LEVEL"}, {"restartforpursute", "RESTART"}, {"gametomain", "MENU"}});
    r.pr_cmplt_panel =
        &completePanel(b, "pr_cmplt_panel", "PARKED!",
                       {{"nxtforparking", "NEXT LEVEL"}, {"restartforparking", "RESTART"}, {"gametomain", "MENU"}});
    // Each win shown pays its reward and opens the next level.
    r.p_cmplt_panel->addComponent<levellock>();
    r.pr_cmplt_panel->addComponent<levellock>();
    r.pr_fail_panel = &failPanel(b, "pr_fail_panel", "LEVEL FAILED",
                                 {{restartOperation(), "RESTART"}, {"gametomain", "MENU"}});
}

}  // namespace ic

/*
 * Turns game state into label text and visibility by polling it, with no notifications from the
 * game. start() shows the groups that belong to the session's mode and hides the crash and finish
 * displays; update() then refreshes the texts and watches for the crash lights and the finish
 * camera. The session's level numbers decide the mode, and the first active player car supplies
 * the speed and the checkpoint list. The crash flag and the flash time are the only state kept
 * between frames.
 */
#include "game/HudReadout.h"

#include "game/check_point.h"
#include "game/gameplay.h"
#include "game/timer.h"
#include "platform/core/Engine.h"
#include "platform/core/Fields.h"
#include "platform/ui/Ui.h"
#include "platform/vehicle/Vehicle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ic {

namespace {
// Assigns only when the text differs, so calling it every frame leaves an unchanged label
// untouched. A null label is ignored.
void setText(ui::Label* label, const std::string& text) {
    if (label && label->text != text) label->text = text;
}
}  // namespace

std::string HudReadout::clockText(float seconds) {
    // The small subtraction keeps float noise from adding a second: 125.0004 gives 125 and "2:05",
    // where a bare ceil would give 126. 0.4 still shows "0:01", and negative times are held at 0.
    int whole = std::max(0, static_cast<int>(std::ceil(seconds - 1e-3f)));
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d:%02d", whole / 60, whole % 60);
    return buf;
}

const char* HudReadout::modeName(Mode mode) {
    switch (mode) {
        case Mode::Pursuit: return "PURSUIT";
        case Mode::Checkpoint: return "CHECKPOINT";
        case Mode::Parking: return "PARKING";
        case Mode::None: break;
    }
    return "";
}

// Returns null while no player car is active, so callers check the result.
GameObject* HudReadout::chosenCar() const {
    for (GameObject* c : car)
        if (c && c->activeInHierarchy()) return c;
    return nullptr;
}

int HudReadout::suspectsInLevel() const {
    // The mode check also guarantees that the level number is 1 to 5 before it is used to look up
    // the cars.
    if (modeFromLevelNumbers() != Mode::Pursuit) return 0;
    return static_cast<int>(gameplay::criminalCarsOf(Session::p_levelno).size());
}

int HudReadout::suspectsLeft() const {
    if (modeFromLevelNumbers() != Mode::Pursuit) return 0;
    int left = 0;
    for (int number : gameplay::criminalCarsOf(Session::p_levelno)) {
        // Car numbers start at 1 and the array at 0. A missing controller is not counted as left,
        // though suspectsInLevel() still counts its number.
        const CarController* c = speed[static_cast<size_t>(number - 1)];
        // A busted car's top speed is 0, and only a bust sets it so.
        if (c && c->topSpeed != 0) ++left;
    }
    return left;
}

void HudReadout::start() {
    const Mode mode = modeFromLevelNumbers();
    setText(level_mode, modeName(mode));
    // The parent is switched, not just the label, so everything grouped under it appears or
    // disappears together.
    if (suspects_txt) suspects_txt->gameObject().parent()->setActive(mode == Mode::Pursuit);
    if (checkpoints_txt) checkpoints_txt->gameObject().parent()->setActive(mode == Mode::Checkpoint);
    if (crashed_txt) crashed_txt->setActive(false);
    if (flash) flash->gameObject().setActive(false);
    if (finish_frame) finish_frame->setActive(false);
}

void HudReadout::update() {
    const Mode mode = modeFromLevelNumbers();
    if (GameObject* c = chosenCar())
        if (auto* controller = c->getComponent<CarController>())
            setText(speedo, std::to_string(static_cast<int>(std::lround(controller->speedKmh()))));

    if (mode == Mode::Pursuit)
        setText(suspects_txt, std::to_string(suspectsLeft()) + " / " + std::to_string(suspectsInLevel()));

    // The bar holds remaining / limit; the clock beside it says the same in seconds.
    if (slider && slider->gameObject().activeInHierarchy())
        setText(time_txt, clockText(slider->value() * timer::limitForSession()));

    if (mode == Mode::Checkpoint) {
        const check_point* cp = nullptr;
        if (GameObject* c = chosenCar()) cp = c->getComponent<check_point>();
        const int total = cp ? static_cast<int>(cp->checkPoints.size()) : 0;
        // With 8 checkpoints and 5 still to take, this gives 3. The remaining count is a static
        // shared by the cars while the total comes from this car's list, so the clamp keeps the
        // figure within 0 to total if the two disagree.
        const int taken = std::clamp(total - check_point::lenght_checkPoints, 0, total);
        setText(checkpoints_txt, std::to_string(taken) + " / " + std::to_string(total));
    }

    // The crash lights come on only at a crash: that is the moment to say so.
    if (!crashed_ && crash_light && crash_light->activeSelf()) {
        // Never cleared here, so lights that go off and on again do not restart the flash.
        crashed_ = true;
        if (crashed_txt) crashed_txt->setActive(true);
        flashLeft_ = kFlashSeconds;
    }
    if (flash) {
        flashLeft_ = std::max(0.0f, flashLeft_ - engine().time().unscaledDeltaTime());
        flash->gameObject().setActive(flashLeft_ > 0);
        // The opacity falls linearly with the time left: at 0.3 s of 0.6 s it is 0.55 * 0.5 =
        // 0.275. At zero the image is already switched off above.
        flash->color = flash->color.withAlpha(kFlashAlpha * flashLeft_ / kFlashSeconds);
    }

    if (finish_frame && finish_cam) {
        const bool showing = finish_cam->activeSelf();
        if (finish_frame->activeSelf() != showing) finish_frame->setActive(showing);
    }
}

const Fields* HudReadout::fields() const {
    // Built once and shared by all instances, which works because each lambda receives the
    // instance it reads.
    static const Fields f = Fields::of<HudReadout>()
                                .computed("crashed", [](const HudReadout& h) { return h.crashed_; })
                                .computed("suspectsLeft", [](const HudReadout& h) { return h.suspectsLeft(); })
                                .computed("suspectsInLevel", [](const HudReadout& h) { return h.suspectsInLevel(); });
    return &f;
}

}  // namespace ic

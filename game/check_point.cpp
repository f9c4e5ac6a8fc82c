/*
 * Runs a checkpoint game as a countdown. start loads the session level's list and its count,
 * enterTrigger lowers the count and moves the index on for a checkpoint it accepts, and update
 * reads both every frame to show the current checkpoint or, at zero, to launch the finish. The
 * finish is a chain of timed routines: onlastcam ends by starting AdLoading, which opens the
 * level-complete panel. Count and index are static, so start has to reset them before update reads
 * them.
 */
#include "game/check_point.h"

#include "ads/AdsManager.h"
#include "game/LevelOutcome.h"
#include "platform/audio/Audio.h"
#include "platform/core/Engine.h"
#include "platform/input/Input.h"
#include "platform/physics/Physics.h"
#include "platform/ui/Ui.h"

#include <nlohmann/json.hpp>

#include <string>

namespace ic {

namespace {

void setActive(GameObject* o, bool on) {
    if (o) o->setActive(on);
}

void hold(ui::TouchButton* button, bool on) {
    if (button) button->setPressed(on);
}

}  // namespace

void check_point::start() {
    engine().time().setTimeScale(1);
    j = 0;
    // Has to come before the count is taken and the checkpoints are hidden, since both work on the
    // list it copies in.
    Method();
    isComplete = true;
    isBool = true;
    lenght_checkPoints = static_cast<int32_t>(checkPoints.size());
    temp = 0;
    for (GameObject* c : checkPoints) setActive(c, false);
}

void check_point::Method() {
    const int n = Session::c_levelno;
    // A level number outside 1 to kCheckpointLevels leaves content and list as they are; inside
    // it, level 3 uses index 2.
    if (n < 1 || n > kCheckpointLevels) return;
    const auto i = static_cast<size_t>(n - 1);
    setActive(level[i], true);
    checkPoints = checkPoints_[i];
}

GameObject* check_point::chosenCar() const {
    if (Session::forcars < 1 || Session::forcars > 3) return nullptr;
    return car[static_cast<size_t>(Session::forcars - 1)];
}

GameObject* check_point::currentCheckpoint() const {
    // Once the last checkpoint is taken, temp equals the list size, and this gives null instead of
    // reading past the end.
    if (temp < 0 || static_cast<size_t>(temp) >= checkPoints.size()) return nullptr;
    return checkPoints[static_cast<size_t>(temp)];
}

void check_point::update() {
    // The finish cameras follow the car all the time, so they already frame it when they open.
    if (GameObject* chosen = chosenCar()) {
        const Vec3 target = chosen->transform().position();
        for (GameObject* c : cam)
            if (c) c->transform().lookAt(target);
    }

    if (lenght_checkPoints == 0 && isComplete) {
        // Cleared before the claim, so a refused claim is not tried again on later frames.
        isComplete = false;
        // The last gate taken after a crash or a fall is no win.
        if (!claimOutcome(level_outcome, LevelOutcome::Kind::Won)) return;
        if (auto* input = engine().service<Input>()) input->vibrate();
        for (GameObject* c : cam) setActive(c, true);
        setActive(r_camera, false);
        hold(lft, true);
        hold(brek, true);
        engine().setGlobalVolume(0);
        startRoutine(onlastcam());
    }

    if (lenght_checkPoints >= 1) {
        GameObject* current = currentCheckpoint();
        if (!current) return;
        current->setActive(true);
        const Vec3 target = current->transform().position();
        for (GameObject* a : {Arrow, Arrow1, Arrow2})
            if (a) a->transform().lookAt(target);
    }
}

void check_point::onTriggerEnter(GameObject& other) { startRoutine(enterTrigger(&other)); }

Routine check_point::enterTrigger(GameObject* entered) {
    if (entered->compareTag(kTag) && isBool) {
        if (pickupsound) pickupsound->play();
        co_await WaitSeconds{0.01};
        isBool = false;
        entered->setActive(false);
        // Count and temp move in opposite directions, so their sum stays the list size: with 3
        // checkpoints, taking the first gives count 2, temp 1 and j 80.
        --lenght_checkPoints;
        j += kMoneyPerCheckpoint;
        if (dtext) dtext->text = std::to_string(j);
        ++temp;
        co_await WaitSeconds{0.01};
        isBool = true;
    } else {
        co_await WaitSeconds{0.01};
        isBool = true;
    }
}

// The car brakes for 2 s and stands frozen for 2 more before the pedals are let go; AdLoading then
// adds about 1 s, so the complete panel comes roughly 5 s after the finish starts.
Routine check_point::onlastcam() {
    // The bar carries the countdown: without it no time-out can follow the finish.
    setActive(slider1, false);
    co_await WaitSeconds{2};
    if (GameObject* chosen = chosenCar())
        if (auto* body = chosen->getComponent<Rigidbody>()) body->setKinematic(true);
    co_await WaitSeconds{2};
    hold(lft, false);
    hold(brek, false);
    engine().setGlobalVolume(0);
    setActive(AdsPanel, true);
    startRoutine(AdLoading());
}

Routine check_point::AdLoading() {
    co_await WaitSeconds{1};
    AdsManager::Instance(engine()).ShowAdmobInterstitial();
    co_await WaitSeconds{0.01};
    setActive(AdsPanel, false);
    setActive(cmpltpanal, true);
    AdsManager& ads = AdsManager::Instance(engine());
    ads.ShowBanner_TopLeft();
    ads.ShowBanner_TopRight();
}

void check_point::inspect(nlohmann::json& out) const {
    Component::inspect(out);
    GameObject* current = lenght_checkPoints >= 1 ? currentCheckpoint() : nullptr;
    out["check_point"] = {
        {"lenght_checkPoints", lenght_checkPoints},
        {"temp", temp},
        {"j", j},
        {"isComplete", isComplete},
        {"isBool", isBool},
        {"checkPoints", checkPoints.size()},
        {"current", current ? current->path() : std::string()},
    };
}

}  // namespace ic

/*
 * Runs one level of the driving game from scene start to its end panel, in pursuit, checkpoint or
 * parking mode. start() prepares screen and sound, then method() switches on the content of the
 * level that the numbers in Session select. Collisions and triggers decide the result: a win,
 * crash, fall or parking must first claim level_outcome, and the claim that succeeds starts a
 * timed routine ending in a panel. Restart and next reload the same scene, so Session carries the
 * choice across and start() resets the volume and time scale left behind.
 */
#include "game/gameplay.h"

#include "ads/AdsManager.h"
#include "game/LevelOutcome.h"
#include "platform/audio/Audio.h"
#include "platform/core/Engine.h"
#include "platform/core/Fields.h"
#include "platform/input/Input.h"
#include "platform/minimap/Minimap.h"
#include "platform/physics/Physics.h"
#include "platform/render/Render.h"
#include "platform/store/PrefStore.h"
#include "platform/ui/Ui.h"
#include "platform/vehicle/Vehicle.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>

namespace ic {

const Operations* gameplay::operations() const {
    // Built on the first call and shared by every controller; it holds member pointers and no
    // instance state, so the returned pointer stays valid.
    static const Operations ops = Operations::of<gameplay>({
        {"pause", &gameplay::pause},
        {"resume", &gameplay::resume},
        {"restartforpursute", &gameplay::restartforpursute},
        {"restartforcheckpoint", &gameplay::restartforcheckpoint},
        {"restartforparking", &gameplay::restartforparking},
        {"nxtforpursute", &gameplay::nxtforpursute},
        {"nxtforcheck", &gameplay::nxtforcheck},
        {"nxtforparking", &gameplay::nxtforparking},
        {"gametomain", &gameplay::gametomain},
        {"caam1", &gameplay::caam1},
        {"caam2", &gameplay::caam2},
        {"controlchange", &gameplay::controlchange},
        {"reborn", &gameplay::reborn},
        {"method", &gameplay::method},
    });
    return &ops;
}

// A non-zero forsound means muted. Code that ends a silence goes through here instead of setting
// 1, so that the player's mute survives.
void gameplay::restoreVolume() { engine().setGlobalVolume(Session::forsound ? 0 : 1); }

// Zeroes the sound range of sd1. In pursuit loadstart() puts the driving values back after the
// intro; parking does not start that routine, so there the zeros stay as far as this class is
// concerned.
void gameplay::silenceEngine() {
    sd1->maxEngineSoundVolume = 0;
    sd1->minEngineSoundVolume = 0;
    sd1->maxEngineSoundPitch = 0;
    sd1->minEngineSoundPitch = 0;
}

void gameplay::setControlMode(int mode) {
    if (auto* controls = canGroup->getComponentInChildren<CarControls>(true)) controls->setControlMode(mode);
}

// The label goes by Session::formode while the level itself goes by modeFromLevelNumbers(), so the
// two must agree when the scene loads.
void gameplay::start() {
    // 1. The level label, and the parking camera.
    switch (Session::formode) {
        case 3:
            level_txt->text = std::to_string(Session::pr_levelno);
            r->pitchAngle = 25;
            d->distance = 6.5f;
            h->height = 4.4f;
            dd->distance = 6.5f;
            hh->height = 4.4f;
            break;
        case 2: level_txt->text = std::to_string(Session::c_levelno); break;
        case 1: level_txt->text = std::to_string(Session::p_levelno); break;
        default: break;
    }
    // 2. Every game starts with the touch buttons, whatever the stored choice.
    setControlMode(CarControls::kButtons);
    // 3.
    engine().time().setTimeScale(1);
    // 4. The pursuit intro.
    if (modeFromLevelNumbers() == Mode::Pursuit) {
        type_sound->play();
        silenceEngine();
        radio->play();
        racebtn->setPressed(true);
        hd_Camera->setActive(true);
        rc_Camera->setActive(false);
        // Level numbers start at 1 and the arrays at 0: level 3 shows p_level_start[2].
        // loadstart() hides all the intros again.
        p_level_start[static_cast<size_t>(Session::p_levelno - 1)]->setActive(true);
        startRoutine(loadstart());
    }
    // 5, 6, 7.
    engine().time().setTimeScale(1);
    // Ram counts start from zero, since hitCriminalCar() uses them as the index of the next marker
    // stop.
    count_car.fill(0);
    // Needed after a restart or a next level: pausing and the end routines set the global volume
    // to 0, and reloadLevel() does not raise it.
    restoreVolume();
    // 8, 9.
    method();
    AdsManager& ads = AdsManager::Instance(engine());
    ads.HideAdmobBanner_TopLeft();
    ads.HideAdmobBanner_TopRight();
}

// An absent renderer or a missing sky element leaves the current sky in place.
void gameplay::useSky(size_t element) {
    Renderer* renderer = engine().service<Renderer>();
    if (renderer && element < skybox1.size()) renderer->setSky(skybox1[element]);
}

void gameplay::dayLook(size_t skyElement) {
    useSky(skyElement);
    day_light->setActive(true);
}

// Neither look switches the other's lights off. Running method() twice in one scene with an odd
// and then an even level would leave both sets on.
void gameplay::nightLook() {
    useSky(1);
    for (GameObject* light : {night_light, nyt_light, h_light1, h_light2, h_light3}) light->setActive(true);
}

// Turns automaticGear off for all three settings, where method() turns it on for the other two
// modes, and caps topSpeed at 100.
void gameplay::parkingAdjustments() {
    silenceEngine();
    slider1->setActive(false);
    for (VehicleSettings* s : {au1, au2, au3}) s->automaticGear = false;
    upbtn->setActive(true);
    dwnbtn->setActive(true);
    for (CarController* c : {n1, n2, n3}) c->nitrous = false;
    for (CarController* c : {rb1, rb2, rb3}) c->topSpeed = 100;
}

// Activates the chosen level's objects and its look. Nothing is deactivated here, so it counts on
// a freshly loaded scene with the other levels off.
void gameplay::method() {
    auto automatic = [&](bool on) {
        for (VehicleSettings* s : {au1, au2, au3}) s->automaticGear = on;
    };
    switch (modeFromLevelNumbers()) {
        case Mode::Pursuit: {
            int n = Session::p_levelno;
            // Odd levels are played by day and even ones by night: level 3 gets sky 0 and
            // day_light, level 4 gets sky 1 and the five night lights.
            if (n % 2 == 1)
                dayLook(0);
            else
                nightLook();
            automatic(true);
            // The number must lie between 1 and kPursuitLevels, because it indexes the array
            // directly.
            p_level[static_cast<size_t>(n - 1)]->setActive(true);
            break;
        }
        case Mode::Checkpoint: {
            int n = Session::c_levelno;
            if (n % 2 == 1)
                dayLook(0);
            else
                nightLook();
            automatic(true);
            check_level[static_cast<size_t>(n - 1)]->setActive(true);
            break;
        }
        case Mode::Parking: {
            int n = Session::pr_levelno;
            // Parking level 5 keeps the sky the scene has.
            if (n != 5) useSky(0);
            day_light->setActive(true);
            parkingAdjustments();
            pr_level[static_cast<size_t>(n - 1)]->setActive(true);
            break;
        }
        case Mode::None: break;
    }
}

// Runs each frame: cam2 stays where it is and turns towards the chosen car, while maincam copies
// the position and rotation of that car's mount. A car number outside 1 to 3 leaves both cameras
// alone.
void gameplay::update() {
    if (Session::forcars < 1 || Session::forcars > 3) return;
    size_t i = static_cast<size_t>(Session::forcars - 1);
    cam2->transform().lookAt(car[i]->transform().position());
    maincam->transform().setPosition(car_cube[i]->transform().position());
    maincam->transform().setRotation(car_cube[i]->transform().rotation());
}

// Ends the pursuit intro after 6 seconds by undoing what start() set up for it: the sound, the
// silenced engine, the held race button, the intro object and the camera pair.
Routine gameplay::loadstart() {
    co_await WaitSeconds{6};
    type_sound->stop();
    sd1->maxEngineSoundVolume = kDriveMaxVolume;
    sd1->minEngineSoundVolume = kDriveMinVolume;
    sd1->maxEngineSoundPitch = kDriveMaxPitch;
    sd1->minEngineSoundPitch = kDriveMinPitch;
    racebtn->setPressed(false);
    for (GameObject* intro : p_level_start) intro->setActive(false);
    rc_Camera->setActive(true);
    hd_Camera->setActive(false);
    engine().time().setTimeScale(1);
}

// Shared by the pause and by the won and parked endings. The game runs on at normal speed during
// the two waits and slows to 0.001 only after 1.5 + 0.2 = 1.7 seconds.
Routine gameplay::loadAd() {
    co_await WaitSeconds{1.5};
    AdsManager::Instance(engine()).ShowAdmobInterstitial();
    co_await WaitSeconds{0.2};
    AdsPanel->setActive(false);
    AdsManager& ads = AdsManager::Instance(engine());
    ads.ShowBanner_TopLeft();
    ads.ShowBanner_TopRight();
    // At this scale a real minute moves game time on by 0.06 seconds, which practically halts the
    // countdown in timer.
    engine().time().setTimeScale(0.001f);
    engine().log().info("failAdLoad");
}

// Hides all three `can` objects without checking the mode. It does not touch the time scale
// itself; loadAd() does that later.
void gameplay::pause() {
    for (GameObject* c : can) c->setActive(false);
    engine().setGlobalVolume(0);
    AdsPanel->setActive(true);
    // The id is kept so that resume() can stop this run. The ad routines of the level endings are
    // started without keeping one.
    pauseAd_ = startRoutine(loadAd());
    pause_panel->setActive(true);
}

void gameplay::resume() {
    // A resume within the ad routine's 1.7 s would otherwise be followed by its freeze, with no
    // panel open to leave it: the pause's own ad routine ends here.
    if (pauseAd_) {
        stopRoutine(pauseAd_);
        pauseAd_ = {};
        // The stopped routine would have hidden this panel, so it has to be done here. The id is
        // not cleared when the routine finishes by itself, so after a longer pause this hides a
        // panel that is already hidden.
        AdsPanel->setActive(false);
    }
    // Brings back just the chosen car's object, and in pursuit alone; the other modes keep theirs
    // hidden.
    if (modeFromLevelNumbers() == Mode::Pursuit && Session::forcars >= 1 && Session::forcars <= 3)
        can[static_cast<size_t>(Session::forcars - 1)]->setActive(true);
    restoreVolume();
    engine().time().setTimeScale(1);
    AdsManager& ads = AdsManager::Instance(engine());
    ads.HideAdmobBanner_TopLeft();
    ads.HideAdmobBanner_TopRight();
    pause_panel->setActive(false);
}

// Loads the active scene again. The level number in Session is unchanged, so start() builds the
// same level.
void gameplay::reloadLevel() {
    engine().time().setTimeScale(1);
    engine().loadScene(engine().activeScene().buildIndex());
}

void gameplay::restartforpursute() { reloadLevel(); }
void gameplay::restartforcheckpoint() { reloadLevel(); }
void gameplay::restartforparking() { reloadLevel(); }

// levelNumber refers to the Session counter itself, so raising it before the load is what makes
// the reloaded scene build the next level. With five pursuit levels, 4 becomes 5 and reloads,
// while 5 stays 5 and goes to the menu.
void gameplay::nextLevel(int32_t& levelNumber, int lastLevel) {
    if (levelNumber < lastLevel) {
        ++levelNumber;
        engine().loadScene(engine().activeScene().buildIndex());
        return;
    }
    engine().loadScene(kMenuScene);
    restoreVolume();
}

void gameplay::nxtforpursute() { nextLevel(Session::p_levelno, kPursuitLevels); }
void gameplay::nxtforcheck() { nextLevel(Session::c_levelno, kCheckpointLevels); }
void gameplay::nxtforparking() { nextLevel(Session::pr_levelno, kParkingLevels); }

// A pause leaves the volume at 0 and the time scale at 0.001. Both are engine settings, so they
// are put back on the way to the menu.
void gameplay::gametomain() {
    restoreVolume();
    engine().loadScene(kMenuScene);
    engine().time().setTimeScale(1);
}

// Swaps to maincam and leaves the button for the other view showing. As in caam2(), the new camera
// goes on before the old one goes off, so there is no moment with both off.
void gameplay::caam1() {
    cam1btn->setActive(false);
    cam2btn->setActive(true);
    maincam->setActive(true);
    cam1->setActive(false);
}

void gameplay::caam2() {
    cam1btn->setActive(true);
    cam2btn->setActive(false);
    cam1->setActive(true);
    maincam->setActive(false);
}

void gameplay::controlchange() {
    PrefStore* store = engine().prefs();
    // Without a store (an engine of a test or a server world) the toggle still switches, as
    // on a fresh install; it just remembers nothing.
    int32_t stored = store ? store->getInt(keys::Control, 0) : 0;
    // The stored value decides what this tap selects and is then flipped: 0 selects the buttons
    // and stores 1, 1 selects the wheel and stores 0. Any other value changes nothing.
    if (stored == 0) {
        if (store) store->setInt(keys::Control, 1);
        setControlMode(CarControls::kButtons);
    } else if (stored == 1) {
        if (store) store->setInt(keys::Control, 0);
        setControlMode(CarControls::kSteeringWheel);
    }
}

// Moves all three cars to their own reset points, not just the chosen one, so it needs no car
// number.
void gameplay::reborn() {
    for (size_t i = 0; i < car.size(); ++i) {
        car[i]->transform().setPosition(re_cube[i]->transform().position());
        car[i]->transform().setRotation(re_cube[i]->transform().rotation());
        // A car on physics must be told it was moved, or its body puts it back.
        if (auto* body = car[i]->getComponent<Rigidbody>())
            body->teleport(car[i]->transform().position(), car[i]->transform().rotation());
    }
}

// ---- level outcomes ------------------------------------------------------------------------

const std::vector<int>& gameplay::criminalCarsOf(int pursuitLevel) {
    // The numbers count from 1, as in the "car7" tags; subtract 1 to index speed, bl, car_x or
    // count_car. The lists are static, so callers may hold the reference.
    static const std::vector<int> table[kPursuitLevels] = {{1}, {2, 3}, {4, 5, 6}, {7, 8, 9, 10}, {11, 12}};
    static const std::vector<int> none;
    // An out-of-range level gives an empty list, which lets callers loop without a check of their
    // own.
    if (pursuitLevel < 1 || pursuitLevel > kPursuitLevels) return none;
    return table[pursuitLevel - 1];
}

// Returns null when no valid car is chosen, so callers must test the result.
GameObject* gameplay::playerCar() const {
    if (Session::forcars < 1 || Session::forcars > 3) return nullptr;
    return car[static_cast<size_t>(Session::forcars - 1)];
}

void gameplay::freezePlayerCar() {
    // The controller sits on the player's car, whichever it is.
    if (auto* body = getComponent<Rigidbody>()) body->setKinematic(true);
}

static void vibrateDevice(Engine& e) {
    if (auto* input = e.service<Input>()) input->vibrate();
}

// Handles crashes first, then rams. The claim is tried only for a "fail" contact and succeeds
// once, so scraping along a wall does not start the ending again.
void gameplay::onCollisionEnter(const Collision& contact) {
    GameObject* other = contact.other;
    if (!other) return;
    // A crash, in every mode.
    if (other->tag() == "fail" && claimOutcome(level_outcome, LevelOutcome::Kind::Crashed)) {
        vibrateDevice(engine());
        freezePlayerCar();
        for (GameObject* light : {light1, light2, light3})
            if (light) light->setActive(true);
        startRoutine(loadparkinglast());
    }
    // A ram on one of the level's criminal cars.
    for (int number : criminalCarsOf(Session::p_levelno)) {
        // Compares the whole tag, so "car1" does not match "car11".
        if (other->tag() == "car" + std::to_string(number)) {
            hitCriminalCar(number);
            return;
        }
    }
}

// Counts the ram, moves the bust marker one stop on, then decides whether the car is caught. It is
// caught when it was slow enough before the ram or when the marker has reached the last stop.
void gameplay::hitCriminalCar(int number) {
    const size_t i = static_cast<size_t>(number - 1);
    CarController* crook = speed[i];
    GameObject* marker = car_x[i];
    const auto& stops = car_x_stop[i];
    if (!crook || !marker) {
        engine().log().error("gameplay: criminal car {} of pursuit level {} has no car or bust marker in the scene",
                             number, Session::p_levelno);
        return;
    }
    // k is the count before this ram, so the first ram uses stop 0. With seven stops the seventh
    // ram has k = 6 and reaches the last one; later rams leave the marker there.
    const int32_t k = count_car[i];
    count_car[i] = k + 1;
    if (k >= 0 && k < kBustStops)
        marker->transform().setPosition(stops[static_cast<size_t>(k)]->transform().position());

    // The speed before the ram: by the time a contact is reported the push has already moved
    // the car, and a standing car would always seem to be rolling.
    const float kmh = crook->stepSpeedKmh();
    const bool firstLevel = Session::p_levelno == 1;
    // Level 1 accepts a standing car, later levels do not: at 0 km/h the car is caught in level 1
    // but needs more rams in level 2, while 10 km/h is enough in both.
    const bool slow = kmh < kBustSpeedKmh && (firstLevel || kmh > kStandingKmh);
    GameObject* lastStop = stops[kBustStops - 1];
    // Compares squared length with a tiny tolerance, about 0.00001 units of distance, because the
    // positions are floats.
    const bool atLastStop = (marker->transform().position() - lastStop->transform().position()).lengthSquared() <
                            1e-10f;
    if (!slow && !atLastStop) return;

    // Busted.
    marker->transform().setPosition(lastStop->transform().position());
    if (bl[i]) bl[i]->offScreenSize = 1;
    if (auto* body = crook->getComponent<Rigidbody>()) body->setKinematic(true);
    // Zero also marks the car as caught: the loop below reads topSpeed to see which cars are still
    // free.
    crook->topSpeed = 0;
    busted_txt->setActive(true);
    if (firstLevel) {
        busted_sound->play();
        // A repeated bust, or one after a crash or a fall, wins nothing.
        if (claimOutcome(level_outcome, LevelOutcome::Kind::Won)) startRoutine(loadlast());
        return;
    }
    startRoutine(loadlast1());
    busted_sound->play();
    // The level is won when no other listed car is free. In level 2, catching car 2 returns here
    // while car 3 still has a top speed, and catching car 3 afterwards goes on to the win. Empty
    // entries count as caught.
    for (int other : criminalCarsOf(Session::p_levelno)) {
        CarController* c = speed[static_cast<size_t>(other - 1)];
        if (other != number && c && c->topSpeed != 0) return;
    }
    if (claimOutcome(level_outcome, LevelOutcome::Kind::Won)) startRoutine(loadlast());
}

// Sorts the volumes by tag: falling out, parking, and arrows that vanish when driven into. The
// first two return before any effect if the level has already ended.
void gameplay::onTriggerEnter(GameObject& volume) {
    const std::string& tag = volume.tag();
    if (tag == "undercube") {
        if (!claimOutcome(level_outcome, LevelOutcome::Kind::FellOut)) return;
        cam2->setActive(true);
        cam1->setActive(false);
        if (GameObject* theCar = playerCar()) {
            // Places cam2 where the car is at this moment; update() then keeps turning it towards
            // the car.
            cam2->transform().setPosition(theCar->transform().position());
            cam2->transform().setRotation(theCar->transform().rotation());
        }
        busted_sound->play();
        wasted_txt->setActive(true);
        startRoutine(loadcam());
    } else if (tag == "front") {
        if (!claimOutcome(level_outcome, LevelOutcome::Kind::Parked)) return;
        freezePlayerCar();
        parking_icon->setActive(true);
        startRoutine(loadparkinglast1());
    } else if (tag == "arrow") {
        volume.setActive(false);
        // Keeps the id instead of a pointer, so fixedUpdate() can cope with an arrow that no
        // longer exists. The search prevents duplicate entries.
        if (std::find(hiddenArrows_.begin(), hiddenArrows_.end(), volume.id()) == hiddenArrows_.end())
            hiddenArrows_.push_back(volume.id());
    }
}

void gameplay::onTriggerExit(GameObject& volume) {
    if (volume.tag() != "arrow") return;
    // Hiding an arrow ends its overlap too; that is not the car leaving it.
    if (!volume.activeSelf()) return;
    volume.setActive(true);
}

// Works in the arrow's local space, so its rotation is accounted for. Without a box it answers
// false, which makes the arrow reappear.
bool gameplay::playerCarStillIn(const GameObject& arrow) const {
    auto* box = arrow.getComponent<BoxCollider>();
    if (!box) return false;
    Vec3 local = arrow.transform().inverseTransformPoint(transform().position()) - box->center;
    // The car's body reaches this far from its centre.
    constexpr float kReach = 2.4f;
    Vec3 half = box->size * 0.5f;
    // Each half size is widened by the reach: a box 4 long counts the car as inside up to 2 + 2.4
    // = 4.4 from its centre. All three axes must match.
    return std::abs(local.x) < half.x + kReach && std::abs(local.y) < half.y + kReach &&
           std::abs(local.z) < half.z + kReach;
}

void gameplay::fixedUpdate() {
    // Arrows come back once the car has driven out of them.
    std::erase_if(hiddenArrows_, [&](uint64_t id) {
        GameObject* arrow = engine().findById(id);
        // Returning true drops the entry: the arrow is gone, something else has shown it already,
        // or the car is clear of it.
        if (!arrow) return true;
        if (arrow->activeSelf()) return true;
        if (playerCarStillIn(*arrow)) return false;
        arrow->setActive(true);
        return true;
    });
}

// The pursuit win. The camera changes at once and the car can still roll for 4 seconds before it
// is frozen, muted and covered by the panel.
Routine gameplay::loadlast() {
    hd_Camera->setActive(true);
    rc_Camera->setActive(false);
    slider1->setActive(false);
    co_await WaitSeconds{4};
    for (GameObject* c : can) c->setActive(false);
    freezePlayerCar();
    engine().setGlobalVolume(0);
    AdsPanel->setActive(true);
    startRoutine(loadAd());
    p_cmplt_panel->setActive(true);
}

// Two seconds is shorter than the wait in loadlast(), so after the final bust the text is gone
// before the completion panel comes up.
Routine gameplay::loadlast1() {
    co_await WaitSeconds{2};
    busted_txt->setActive(false);
}

// Ends a crash in any mode, not just parking. It shows the ad directly instead of through
// loadAd(), so neither the slowed time nor the banners follow.
Routine gameplay::loadparkinglast() {
    co_await WaitSeconds{4};
    engine().setGlobalVolume(0);
    pr_fail_panel->setActive(true);
    AdsManager::Instance(engine()).ShowAdmobInterstitial();
}

Routine gameplay::loadcam() {
    co_await WaitSeconds{3};
    wasted_txt->setActive(false);
    engine().setGlobalVolume(0);
    pr_fail_panel->setActive(true);
    AdsManager::Instance(engine()).ShowAdmobInterstitial();
}

// The parked ending takes 3 + 4 = 7 seconds: the icon shows for the first three, and the panel
// comes after the other four.
Routine gameplay::loadparkinglast1() {
    hd_Camera->setActive(true);
    co_await WaitSeconds{3};
    parking_icon->setActive(false);
    rc_Camera->setActive(false);
    co_await WaitSeconds{4};
    engine().setGlobalVolume(0);
    AdsPanel->setActive(true);
    startRoutine(loadAd());
    pr_cmplt_panel->setActive(true);
}

const Fields* gameplay::fields() const {
    static const Fields f = Fields::of<gameplay>().field("count_car", &gameplay::count_car);
    return &f;
}

void gameplay::inspect(nlohmann::json& out) const {
    Component::inspect(out);
    out["count_car"] = count_car;
    // Reports how many arrows are hidden, not which ones.
    out["hiddenArrows"] = hiddenArrows_.size();
}

}  // namespace ic

#include "scenes/gameplay/GameplayScene.h"

#include "scenes/city/City.h"
#include "scenes/city/StreetLightSwitch.h"
#include "scenes/gameplay/GameplayScreen.h"
#include "scenes/gameplay/LevelBuild.h"
#include "scenes/gameplay/PursuitLights.h"
#include "scenes/gameplay/UprightRide.h"

#include "game/check_point.h"
#include "game/LevelOutcome.h"
#include "game/gameplay.h"
#include "game/sponpoint.h"
#include "game/timer.h"
#include "platform/audio/Audio.h"
#include "platform/core/Engine.h"
#include "platform/physics/Physics.h"
#include "platform/render/Render.h"
#include "platform/render/kit/Kit.h"
#include "platform/ui/Ui.h"
#include "platform/vehicle/Vehicle.h"

#include <algorithm>
#include <array>
#include <string>

namespace ic {

namespace {

// ---- looks ---------------------------------------------------------------------------------

struct Looks {
    GameObject* dayLight = nullptr;
    // The street lamps first, then the floodlights nyt_light, h_light1, h_light2, h_light3.
    std::array<GameObject*, 5> nightLights{};
};

GameObject& addLight(Engine& e, const char* name, Vec3 at, Color color, float range) {
    GameObject& o = e.createObject(name);
    o.transform().setPosition(at);
    auto& light = o.addComponent<Light>();
    light.color = color;
    light.range = range;
    light.intensity = 1.4f;
    o.setActive(false);
    return o;
}

Looks buildLooks(Engine& e, const city::CityLayout& layout, GameObject& cityRoot) {
    // The scene's own sky, the day's: the set-up keeps it for parking level 5, and the sky of
    // the scene before (the menu's night yard, another level's) must not show through.
    if (auto* renderer = e.service<Renderer>()) renderer->setSky(Sky::day());
    Looks looks;
    looks.dayLight = &e.createObject("day_light");
    looks.dayLight->setActive(false);
    // The night: the street lamps, and warm floodlights over the car park, the quay and downtown.
    GameObject& lamps = e.createObject("night_light");
    lamps.addComponent<StreetLightSwitch>().city = &cityRoot;
    lamps.setActive(false);
    Vec3 carPark = layout.spawn("car_park")->position, quay = layout.spawn("quay")->position;
    looks.nightLights = {&lamps, &addLight(e, "nyt_light", carPark + Vec3{0, 14, 0}, Color::hex(0xFFD9A0), 60),
                         &addLight(e, "h_light1", quay + Vec3{0, 12, 0}, Color::hex(0xFFE7C0), 50),
                         &addLight(e, "h_light2", Vec3{0, 16, 0}, Color::hex(0xFFE7C0), 60),
                         &addLight(e, "h_light3", Vec3{0, 16, 200}, Color::hex(0xFFE7C0), 60)};
    return looks;
}

// ---- the player cars ------------------------------------------------------------------------

struct PlayerCars {
    GameObject* refs = nullptr;  // holds the placement and the reset points
    sponpoint* placement = nullptr;
    std::array<GameObject*, 3> cars{};
    std::array<CarController*, 3> controllers{};
    std::array<VehicleSettings*, 3> settings{};
};

size_t chosenCar() { return static_cast<size_t>(std::clamp(Session::forcars, 1, 3) - 1); }

// Car i with its camera mount, its reset point under `refs` and its pursuit-mode object, hidden.
CarController& addPlayerCar(Engine& e, GameObject& refs, size_t i, VehicleSettings& settings) {
    const kit::CarModel model = kit::policeModel(static_cast<int>(i));
    CarController& controller = spawnDrivableCar(e, model, kit::ownPaint(model));
    GameObject& car = controller.gameObject();
    car.setName(numbered("car", i));
    car.setTag("Player");
    controller.settings = &settings;
    car.addComponent<PlayerCarInput>();
    GameObject& mount = e.createObject(numbered("car", i, "_cube"), &car);
    mount.transform().setLocalPosition({0, 2.4f, -6.5f});
    mount.transform().setLocalEuler({12, 0, 0});
    // The reset point rides over the car upright, so a reset on a car on its roof or its
    // side puts it back on its wheels rather than into the road.
    GameObject& reset = e.createObject(numbered("re_cube", i), &refs);
    auto& resetRide = reset.addComponent<UprightRide>();
    resetRide.car = &car;
    resetRide.height = 1.2f;
    // Pursuit mode: the light bar's flashing and the siren.
    GameObject& pursuit = e.createObject(numbered("can", i), &car);
    auto& siren = pursuit.addComponent<AudioSource>();
    siren.setClip("siren");
    siren.loop = true;
    siren.spatialBlend = 1;
    siren.playOnAwake = true;
    siren.volume = 0.5f;
    pursuit.addComponent<PursuitLights>().car = &car;
    pursuit.setActive(false);
    car.addComponent<check_point>();
    car.setActive(false);
    return controller;
}

PlayerCars buildPlayerCars(Engine& e) {
    PlayerCars p;
    p.refs = &e.createObject("gameplay_refs");
    p.placement = &p.refs->addComponent<sponpoint>();
    p.settings = {&VehicleSettings::shared(e, "au1"), &VehicleSettings::shared(e, "au2"),
                  &VehicleSettings::shared(e, "au3")};
    // The menu's mode buttons set the angular cap on the first car's settings; all three obey it.
    p.settings[1]->maxAngularVelocity = p.settings[2]->maxAngularVelocity = p.settings[0]->maxAngularVelocity;
    for (size_t i = 0; i < 3; ++i) {
        p.controllers[i] = &addPlayerCar(e, *p.refs, i, *p.settings[i]);
        p.cars[i] = &p.controllers[i]->gameObject();
    }
    return p;
}

// ---- cameras and sounds ---------------------------------------------------------------------

struct Cameras {
    GameObject* rc = nullptr;  // holds the main and the chase camera
    GameObject* maincam = nullptr;
    GameObject* cam1 = nullptr;
    CarCamera* chase = nullptr;  // on cam1
    GameObject* cam2 = nullptr;  // watches the start from above
    GameObject* hd = nullptr;    // the intro camera
};

Cameras buildCameras(Engine& e) {
    Cameras c;
    c.rc = &e.createObject("rc_Camera");
    c.maincam = &e.createObject("maincam", c.rc);
    c.maincam->addComponent<Camera>().depth = 1;
    c.cam1 = &e.createObject("cam1", c.rc);
    c.cam1->addComponent<Camera>().depth = 1;
    c.chase = &c.cam1->addComponent<CarCamera>();
    c.cam1->setActive(false);
    c.cam2 = &e.createObject("cam2");
    c.cam2->addComponent<Camera>().depth = 2;
    c.cam2->setActive(false);
    c.hd = &e.createObject("hd_Camera");
    c.hd->addComponent<Camera>().depth = 3;
    c.hd->setActive(false);
    return c;
}

struct Sounds {
    AudioSource* typing = nullptr;
    AudioSource* radio = nullptr;
};

Sounds buildSounds(Engine& e) {
    Sounds s;
    s.typing = &e.createObject("type_sound").addComponent<AudioSource>();
    s.typing->setClip("typing");
    s.typing->loop = true;
    s.radio = &e.createObject("radio").addComponent<AudioSource>();
    s.radio->setClip("radio_chatter");
    return s;
}

// ---- the game controllers and the level slots ----------------------------------------------

// One controller per car; they get the same references once the scene is wired.
std::array<gameplay*, 3> addGameControllers(const PlayerCars& p) {
    std::array<gameplay*, 3> controllers{};
    for (size_t i = 0; i < 3; ++i) controllers[i] = &p.cars[i]->addComponent<gameplay>();
    return controllers;
}

struct LevelSlots {
    GameObject* levels = nullptr;  // the level objects, hidden until their level is played
    GameObject* spawns = nullptr;  // each mode's level builder poses its spawn points
};

LevelSlots buildLevelSlots(Engine& e) {
    LevelSlots s;
    s.levels = &e.createObject("levels");
    s.spawns = &e.createObject("spawn_points");
    return s;
}

// The level objects and spawn points of every level of the three modes, and the pursuit
// briefing cards.
void addLevels(Engine& e, const LevelSlots& slots, GameObject& hud, gameplay& first, sponpoint& placement) {
    auto levelObject = [&](const std::string& name) -> GameObject& {
        GameObject& o = e.createObject(name, slots.levels);
        o.setActive(false);
        return o;
    };
    auto spawnPoint = [&](const std::string& name) -> GameObject& { return e.createObject(name, slots.spawns); };
    for (size_t i = 0; i < kPursuitLevels; ++i) {
        first.p_level[i] = &levelObject(numbered("p_level", i));
        placement.p_sp[i] = &spawnPoint(numbered("p_sp", i));
        first.p_level_start[i] = &addBriefingCard(hud, i);
    }
    for (size_t i = 0; i < kCheckpointLevels; ++i) {
        first.check_level[i] = &levelObject(numbered("check_level", i));
        placement.c_sp[i] = &spawnPoint(numbered("c_sp", i));
    }
    for (size_t i = 0; i < kParkingLevels; ++i) {
        first.pr_level[i] = &levelObject(numbered("pr_level", i));
        placement.pr_sp[i] = &spawnPoint(numbered("pr_sp", i));
    }
}

// ---- wiring ---------------------------------------------------------------------------------

void wireLooks(gameplay& first, const Looks& looks) {
    first.skybox1 = {Sky::day(), Sky::night()};
    first.day_light = looks.dayLight;
    first.night_light = looks.nightLights[0];
    first.nyt_light = looks.nightLights[1];
    first.h_light1 = looks.nightLights[2];
    first.h_light2 = looks.nightLights[3];
    first.h_light3 = looks.nightLights[4];
}

void wireCars(gameplay& first, const PlayerCars& p, const Cameras& cams, const HudParts& hud) {
    first.au1 = p.settings[0];
    first.au2 = p.settings[1];
    first.au3 = p.settings[2];
    // The engine silenced in the intro and in parking is the one the player hears: the chosen car's.
    first.sd1 = p.controllers[chosenCar()];
    first.n1 = first.rb1 = p.controllers[0];
    first.n2 = first.rb2 = p.controllers[1];
    first.n3 = first.rb3 = p.controllers[2];
    first.r = first.d = first.h = cams.chase;
    first.canGroup = &hud.controls->gameObject();
    first.racebtn = hud.controls->gasPedal();
}

void wireScreen(gameplay& first, const HudParts& hud, const Sounds& sounds, const Cameras& cams, const Dialogs& dialogs,
                const CameraButtons& buttons) {
    first.slider1 = &hud.slider->gameObject();
    first.level_txt = hud.levelTxt;
    first.type_sound = sounds.typing;
    first.radio = sounds.radio;
    first.rc_Camera = cams.rc;
    first.hd_Camera = cams.hd;
    first.maincam = cams.maincam;
    first.cam1 = cams.cam1;
    first.cam2 = cams.cam2;
    first.pause_panel = dialogs.pausePanel;
    first.cam1btn = buttons.cam1;
    first.cam2btn = buttons.cam2;
    first.AdsPanel = &dialogs.adsPanel->gameObject();
}

// Each car's parts for the controller and the placement, and the placement's arrows.
void wireCarParts(Engine& e, gameplay& first, const PlayerCars& p) {
    sponpoint& placement = *p.placement;
    for (size_t i = 0; i < 3; ++i) {
        GameObject* car = p.cars[i];
        first.car[i] = placement.car[i] = car;
        first.car_cube[i] = car->findChild(numbered("car", i, "_cube"));
        first.re_cube[i] = p.refs->findChild(numbered("re_cube", i));
        first.can[i] = placement.can[i] = car->findChild(numbered("can", i));
        placement.check[i] = car->getComponent<check_point>();
        GameObject& arrow = e.createObject(numbered("arrow", i));
        arrow.setActive(false);
        placement.arrow[i] = &arrow;
    }
}

// ---- the countdown and the levels -----------------------------------------------------------

// The countdown on its bar, with the background music it stops and the warning it sounds.
timer& addCountdown(Engine& e, ui::Bar& slider, const gameplay& first) {
    GameObject& music = e.createObject("game_sound");
    auto& musicSource = music.addComponent<AudioSource>();
    musicSource.setClip("music");
    musicSource.loop = true;
    musicSource.volume = 0.35f;
    musicSource.playOnAwake = true;
    GameObject& warning = e.createObject("timer_sound");
    auto& warningSource = warning.addComponent<AudioSource>();
    warningSource.setClip("countdown_beep");
    warningSource.loop = true;
    warningSource.playOnAwake = true;
    warning.setActive(false);
    auto& countdown = slider.gameObject().addComponent<timer>();
    countdown.slider = &slider;
    countdown.game_sound = &music;
    countdown.timer_sound = &warning;
    for (size_t i = 0; i < 3; ++i) countdown.can[i] = first.can[i];
    return countdown;
}

// One outcome per level, whoever reports it first.
void addLevelOutcome(Engine& e, gameplay& first, timer& countdown) {
    auto& outcome = e.createObject("level_outcome").addComponent<LevelOutcome>();
    first.level_outcome = &outcome;
    countdown.level_outcome = &outcome;
}

void buildLevels(LevelBuild& build) {
    buildOutcomes(build);
    buildPursuitLevels(build);
    buildCheckpointLevels(build);
    buildParkingLevels(build);
}

// The intro camera faces the car where the level starts; camera 2 watches it from above.
void placeIntroCameras(const Cameras& cams, GameObject& chosen, const sponpoint& placement) {
    GameObject* start = nullptr;
    switch (modeFromLevelNumbers()) {
        case Mode::Pursuit: start = placement.p_sp[static_cast<size_t>(Session::p_levelno - 1)]; break;
        case Mode::Checkpoint: start = placement.c_sp[static_cast<size_t>(Session::c_levelno - 1)]; break;
        case Mode::Parking: start = placement.pr_sp[static_cast<size_t>(Session::pr_levelno - 1)]; break;
        case Mode::None: break;
    }
    // The intro camera rides ahead of the car and looks back at it, since the held gas pedal
    // rolls the car away during the briefing.
    GameObject& hd = *cams.hd;
    hd.setParent(&chosen, false);
    hd.transform().setLocalPosition({5.0f, 2.0f, 6.0f});
    hd.transform().setLocalRotation(Quat::lookRotation(Vec3{0, 0.5f, 0} - Vec3{5.0f, 2.0f, 6.0f}));
    if (start) {
        Vec3 at = start->transform().position();
        cams.cam2->transform().setPosition(at + start->transform().rotation() * Vec3{-12, 18, -16});
    }
}

}  // namespace

// The order is the scene's order: the objects are created, and their components wake, in it.
// Levels' scripted drives and the tests find objects by these names.
void buildGameplayScene(Engine& e) {
    const city::CityLayout layout = city::defaultCityLayout();
    GameObject& cityRoot = city::buildCity(e, layout);
    const Looks looks = buildLooks(e, layout, cityRoot);
    const LevelSlots slots = buildLevelSlots(e);
    const HudParts hud = buildHud(e);
    const PlayerCars players = buildPlayerCars(e);
    const Cameras cams = buildCameras(e);
    const Sounds sounds = buildSounds(e);
    GameObject& chosen = *players.cars[chosenCar()];
    // The game screen's buttons come before the dialogs, which lie over them and take the taps
    // while they show.
    const CameraButtons camButtons = addGameButtons(*hud.root, chosen);
    const Dialogs dialogs = buildDialogs(e);

    const std::array<gameplay*, 3> controllers = addGameControllers(players);
    gameplay& first = *controllers[0];
    addLevels(e, slots, *hud.root, first, *players.placement);
    wireLooks(first, looks);
    wireCars(first, players, cams, hud);
    wireScreen(first, hud, sounds, cams, dialogs, camButtons);
    wireCarParts(e, first, players);
    timer& countdown = addCountdown(e, *hud.slider, first);
    cams.chase->setTarget(&chosen);
    addLevelOutcome(e, first, countdown);

    LevelBuild build{e, layout, cityRoot, *hud.root, *dialogs.canvas, first, *players.placement, players.cars, chosen};
    buildLevels(build);

    placeIntroCameras(cams, chosen, *players.placement);
    first.dd = first.hh = &chosen.addComponent<CarCameraConfig>();
    finishDialogs(dialogs, chosen, countdown);
    const GearButtons gears = addGearButtons(*hud.root, chosen);
    first.upbtn = gears.up;
    first.dwnbtn = gears.down;
    // The read-outs, last: they read what the level builders made.
    addReadout(e, hud, players.cars, first);

    // The other two controllers share the first one's references.
    for (size_t i = 1; i < 3; ++i) static_cast<GameplayReferences&>(*controllers[i]) = first;
}

}  // namespace ic

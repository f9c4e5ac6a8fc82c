#include "scenes/gameplay/GameplayScene.h"

#include "scenes/BannerStrip.h"
#include "scenes/gameplay/City.h"
#include "scenes/gameplay/LevelBuild.h"
#include "scenes/gameplay/PursuitLights.h"
#include "scenes/gameplay/StreetLightSwitch.h"
#include "scenes/gameplay/UprightRide.h"

#include "ads/AdOnOff.h"
#include "game/check_point.h"
#include "game/LevelOutcome.h"
#include "game/HudReadout.h"
#include "game/down.h"
#include "game/gameplay.h"
#include "game/sponpoint.h"
#include "game/timer.h"
#include "game/up.h"
#include "platform/audio/Audio.h"
#include "platform/core/Engine.h"
#include "platform/physics/Physics.h"
#include "platform/render/Render.h"
#include "platform/render/kit/Kit.h"
#include "platform/ui/Ui.h"
#include "platform/vehicle/Vehicle.h"

#include <string>

namespace ic {

namespace {

using ui::Anchor;
using ui::Place;

struct BriefingCard {
    const char* suspect;
    const char* vehicle;
    const char* area;
};

// The pursuit intro cards, one per pursuit level.
constexpr BriefingCard kBriefings[kPursuitLevels] = {
    {"Armed robbery suspect", "Red coupe", "Harbour road"},
    {"Two bank robbers", "Dark saloon and pickup", "Downtown, night"},
    {"Three car thieves", "Three stolen cars", "Ring road"},
    {"Smuggling crew", "Three vans and a pickup", "Docks, night"},
    {"Two most wanted", "Two getaway cars", "West side"},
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

constexpr float kHudTop = 8;        // the middle of the top row
const ui::Color kHudMuted = ui::Color::hex(0xB8C4D6);

ui::Label& hudLabel(GameObject& parent, const char* name, float size, Place place, ui::HAlign align) {
    auto& l = ui::addLabel(parent, name, "", size, place);
    l.hAlign = align;
    l.shadowColor = ui::Color(0, 0, 0, 0.7f);
    l.shadowOffset = {2, 2};
    return l;
}

GameObject& panelButton(GameObject& panel, const char* name, const char* caption, Vec2 at, GameObject& target,
                        const char* operation) {
    auto& b = ui::addButton(panel, name, caption, Place::at(Anchor::Center, at, {320, 70}));
    b.bind(target, "gameplay", operation);
    return b.gameObject();
}

}  // namespace

void buildGameplayScene(Engine& e) {
    const city::CityLayout layout = city::defaultCityLayout();
    GameObject& cityRoot = city::buildCity(e, layout);

    // ---- looks ---------------------------------------------------------------------------
    // The scene's own sky, the day's: the set-up keeps it for parking level 5, and the sky of
    // the scene before (the menu's night yard, another level's) must not show through.
    if (auto* renderer = e.service<Renderer>()) renderer->setSky(Sky::day());
    GameObject& dayLight = e.createObject("day_light");
    dayLight.setActive(false);
    // The night: the street lamps, and warm floodlights over the car park, the quay and downtown.
    GameObject& lamps = e.createObject("night_light");
    lamps.addComponent<StreetLightSwitch>().city = &cityRoot;
    lamps.setActive(false);
    Vec3 carPark = layout.spawn("car_park")->position, quay = layout.spawn("quay")->position;
    GameObject* nightLights[5] = {&lamps, &addLight(e, "nyt_light", carPark + Vec3{0, 14, 0}, Color::hex(0xFFD9A0), 60),
                                  &addLight(e, "h_light1", quay + Vec3{0, 12, 0}, Color::hex(0xFFE7C0), 50),
                                  &addLight(e, "h_light2", Vec3{0, 16, 0}, Color::hex(0xFFE7C0), 60),
                                  &addLight(e, "h_light3", Vec3{0, 16, 200}, Color::hex(0xFFE7C0), 60)};

    // ---- levels and spawn points ---------------------------------------------------------
    GameObject& levels = e.createObject("levels");
    GameObject& spawns = e.createObject("spawn_points");
    auto levelObject = [&](const std::string& name) -> GameObject& {
        GameObject& o = e.createObject(name, &levels);
        o.setActive(false);
        return o;
    };
    // Each mode's level builder poses its spawn points.
    auto spawnPoint = [&](const std::string& name) -> GameObject& { return e.createObject(name, &spawns); };

    // ---- the screen ----------------------------------------------------------------------
    // The top corners are the banner slots: the top row of the HUD keeps to the middle, and the
    // buttons in the corners start below the slots.
    GameObject& hud = ui::addCanvas(e, "HUD");
    GameObject& badge = ui::addElement(hud, "level_badge", Place::at(Anchor::Top, {0, kHudTop}, {360, 44}));
    auto& levelMode = hudLabel(badge, "level_mode", 30, Place::at(Anchor::Center, {-96, 0}, {176, 44}), ui::HAlign::Right);
    levelMode.color = kHudMuted;
    auto& levelTxt = hudLabel(badge, "level_txt", 34, Place::at(Anchor::Center, {56, 0}, {96, 44}), ui::HAlign::Left);
    auto& slider = ui::addBar(hud, "slider1", Place::at(Anchor::Top, {0, kHudTop + 52}, {360, 20}), 1);
    // The clock beside its bar hides with it.
    auto& timeTxt = hudLabel(slider.gameObject(), "time_txt", 28, Place::at(Anchor::Right, {118, 0}, {104, 36}), ui::HAlign::Left);
    auto counter = [&](const char* group, const char* caption, const char* name) -> ui::Label& {
        GameObject& g = ui::addElement(hud, group, Place::at(Anchor::Top, {0, kHudTop + 80}, {340, 34}));
        hudLabel(g, "caption", 22, Place::at(Anchor::Center, {-84, 0}, {190, 34}), ui::HAlign::Right).text = caption;
        g.findChild("caption")->getComponent<ui::Label>()->color = kHudMuted;
        return hudLabel(g, name, 28, Place::at(Anchor::Center, {88, 0}, {120, 34}), ui::HAlign::Left);
    };
    auto& suspectsTxt = counter("suspects", "SUSPECTS", "suspects_txt");
    auto& checkpointsTxt = counter("checkpoints", "CHECKPOINTS", "checkpoints_txt");
    // The speedometer, bottom centre between the pedals and the steering.
    auto& speedCard = ui::addImage(hud, "speedometer", ui::Color::hex(0x0B1220, 0.72f), Place::at(Anchor::Bottom, {0, -18}, {190, 92}));
    speedCard.cornerRadius = 18;
    speedCard.raycastTarget = false;
    auto& speedo = hudLabel(speedCard.gameObject(), "speedo", 50, Place::at(Anchor::Top, {0, 4}, {180, 58}), ui::HAlign::Center);
    speedo.font = ui::FontStyle::Bold;
    hudLabel(speedCard.gameObject(), "unit", 20, Place::at(Anchor::Bottom, {0, -6}, {180, 26}), ui::HAlign::Center).text = "km/h";
    CarControls& controls = CarControls::build(hud, "canGroup");

    // ---- the cars ------------------------------------------------------------------------
    GameObject& refs = e.createObject("gameplay_refs");  // holds the placement
    auto& placement = refs.addComponent<sponpoint>();
    std::array<GameObject*, 3> cars{};
    std::array<CarController*, 3> controllers{};
    std::array<VehicleSettings*, 3> settings{&VehicleSettings::shared(e, "au1"), &VehicleSettings::shared(e, "au2"),
                                             &VehicleSettings::shared(e, "au3")};
    // The menu's mode buttons set the angular cap on the first car's settings; all three obey it.
    settings[1]->maxAngularVelocity = settings[2]->maxAngularVelocity = settings[0]->maxAngularVelocity;
    for (size_t i = 0; i < 3; ++i) {
        const kit::CarModel model = kit::policeModel(static_cast<int>(i));
        CarController& controller = spawnDrivableCar(e, model, kit::ownPaint(model));
        GameObject& car = controller.gameObject();
        car.setName(numbered("car", i));
        car.setTag("Player");
        controller.settings = settings[i];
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
        cars[i] = &car;
        controllers[i] = &controller;
        car.setActive(false);
    }

    // ---- cameras -------------------------------------------------------------------------
    GameObject& rc = e.createObject("rc_Camera");
    GameObject& maincam = e.createObject("maincam", &rc);
    maincam.addComponent<Camera>().depth = 1;
    GameObject& cam1 = e.createObject("cam1", &rc);
    cam1.addComponent<Camera>().depth = 1;
    auto& chase = cam1.addComponent<CarCamera>();
    cam1.setActive(false);
    GameObject& cam2 = e.createObject("cam2");
    cam2.addComponent<Camera>().depth = 2;
    cam2.setActive(false);
    GameObject& hd = e.createObject("hd_Camera");
    hd.addComponent<Camera>().depth = 3;
    hd.setActive(false);

    // ---- sounds --------------------------------------------------------------------------
    auto& typing = e.createObject("type_sound").addComponent<AudioSource>();
    typing.setClip("typing");
    typing.loop = true;
    auto& radio = e.createObject("radio").addComponent<AudioSource>();
    radio.setClip("radio_chatter");

    // ---- buttons of the game screen, bound to the chosen car's controller -----------------
    // Buttons bind by object: every car carries a controller, and only the active one answers.
    // They come before the panels, which lie over them and take the taps while they show.
    GameObject& chosen = *cars[static_cast<size_t>(std::clamp(Session::forcars, 1, 3) - 1)];
    auto button = [&](const char* name, const char* caption, Place place, const char* operation) -> GameObject& {
        auto& b = ui::addButton(hud, name, caption, place, 24);
        b.bind(chosen, "gameplay", operation);
        return b.gameObject();
    };
    GameObject& cam1Button = button("cam1btn", "CAM 1", Place::at(Anchor::TopLeft, {24, kBelowBanners}, {120, 56}), "caam1");
    GameObject& cam2Button = button("cam2btn", "CAM 2", Place::at(Anchor::TopLeft, {24, kBelowBanners}, {120, 56}), "caam2");
    cam1Button.setActive(false);
    button("controlchange", "CONTROLS", Place::at(Anchor::TopLeft, {156, kBelowBanners}, {150, 56}), "controlchange");
    button("reborn", "RESET", Place::at(Anchor::TopLeft, {318, kBelowBanners}, {120, 56}), "reborn");
    button("pause", "II", Place::at(Anchor::TopRight, {-24, kBelowBanners}, {64, 56}), "pause");

    // ---- panels --------------------------------------------------------------------------
    // Panels lie on a canvas of their own above the HUD and take every tap while they show.
    GameObject& dialogs = ui::addCanvas(e, "Dialogs", {1280, 720}, 10);
    GameObject& pausePanel = dialog(dialogs, "pause_panel", {520, 420});
    pausePanel.addComponent<AdOnOff>();
    ui::addLabel(pausePanel, "title", "PAUSED", 48, inCard({520, 420}, 30, {400, 70}));
    // The ad wait: a veil that takes the taps, with a small card, so the view of the car stays.
    auto& adsPanel = ui::addPanel(dialogs, "AdsPanel", Place::fillParent());
    adsPanel.color = ui::Color(0, 0, 0, 0.3f);
    adsPanel.gradientTo.reset();
    adsPanel.cornerRadius = 0;
    adsPanel.outlineWidth = 0;
    adsPanel.shadowSize = 0;
    auto& waitCard = ui::addImage(adsPanel.gameObject(), "card", ui::Color::hex(0x0B1220, 0.85f), Place::at(Anchor::Top, {0, 86}, {300, 56}));
    waitCard.cornerRadius = 18;
    waitCard.raycastTarget = false;
    ui::addLabel(adsPanel.gameObject(), "Label", "Loading...", 32, Place::at(Anchor::Top, {0, 86}, {300, 56}));

    // One controller per car, all three with the same references.
    std::array<gameplay*, 3> controllersOfGame{};
    for (size_t i = 0; i < 3; ++i) controllersOfGame[i] = &cars[i]->addComponent<gameplay>();
    gameplay& first = *controllersOfGame[0];
    for (size_t i = 0; i < kPursuitLevels; ++i) {
        first.p_level[i] = &levelObject(numbered("p_level", i));
        placement.p_sp[i] = &spawnPoint(numbered("p_sp", i));
        auto& card = ui::addPanel(hud, numbered("p_level", i, "_start"), Place::at(Anchor::TopLeft, {24, kBelowBanners + 70}, {560, 200}));
        const BriefingCard& b = kBriefings[i];
        ui::addLabel(card.gameObject(), "suspect", std::string("SUSPECT: ") + b.suspect, 30, Place::at(Anchor::Top, {0, 25}, {520, 50}));
        ui::addLabel(card.gameObject(), "vehicle", std::string("VEHICLE: ") + b.vehicle, 30, Place::at(Anchor::Top, {0, 80}, {520, 50}));
        ui::addLabel(card.gameObject(), "area", std::string("AREA: ") + b.area, 30, Place::at(Anchor::Top, {0, 135}, {520, 50}));
        card.gameObject().setActive(false);
        first.p_level_start[i] = &card.gameObject();
    }
    for (size_t i = 0; i < kCheckpointLevels; ++i) {
        first.check_level[i] = &levelObject(numbered("check_level", i));
        placement.c_sp[i] = &spawnPoint(numbered("c_sp", i));
    }
    for (size_t i = 0; i < kParkingLevels; ++i) {
        first.pr_level[i] = &levelObject(numbered("pr_level", i));
        placement.pr_sp[i] = &spawnPoint(numbered("pr_sp", i));
    }
    first.skybox1 = {Sky::day(), Sky::night()};
    first.day_light = &dayLight;
    first.night_light = nightLights[0];
    first.nyt_light = nightLights[1];
    first.h_light1 = nightLights[2];
    first.h_light2 = nightLights[3];
    first.h_light3 = nightLights[4];
    first.au1 = settings[0];
    first.au2 = settings[1];
    first.au3 = settings[2];
    // The engine silenced in the intro and in parking is the one the player hears: the chosen car's.
    first.sd1 = controllers[static_cast<size_t>(std::clamp(Session::forcars, 1, 3) - 1)];
    first.n1 = first.rb1 = controllers[0];
    first.n2 = first.rb2 = controllers[1];
    first.n3 = first.rb3 = controllers[2];
    first.r = first.d = first.h = &chase;
    first.canGroup = &controls.gameObject();
    first.racebtn = controls.gasPedal();
    first.slider1 = &slider.gameObject();
    first.level_txt = &levelTxt;
    first.type_sound = &typing;
    first.radio = &radio;
    first.rc_Camera = &rc;
    first.hd_Camera = &hd;
    first.maincam = &maincam;
    first.cam1 = &cam1;
    first.cam2 = &cam2;
    first.pause_panel = &pausePanel;
    first.cam1btn = &cam1Button;
    first.cam2btn = &cam2Button;
    first.AdsPanel = &adsPanel.gameObject();
    for (size_t i = 0; i < 3; ++i) {
        first.car[i] = placement.car[i] = cars[i];
        first.car_cube[i] = cars[i]->findChild(numbered("car", i, "_cube"));
        first.re_cube[i] = refs.findChild(numbered("re_cube", i));
        first.can[i] = placement.can[i] = cars[i]->findChild(numbered("can", i));
        placement.check[i] = cars[i]->getComponent<check_point>();
        GameObject& arrow = e.createObject(numbered("arrow", i));
        arrow.setActive(false);
        placement.arrow[i] = &arrow;
    }

    // ---- the countdown on its bar, the background sounds and the time-out panels ----------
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

    chase.setTarget(&chosen);

    // ---- the levels of the three modes ----------------------------------------------------
    // One outcome per level, whoever reports it first.
    auto& outcome = e.createObject("level_outcome").addComponent<LevelOutcome>();
    first.level_outcome = &outcome;
    countdown.level_outcome = &outcome;

    LevelBuild build{e, layout, cityRoot, hud, dialogs, first, placement, cars, chosen};
    buildOutcomes(build);
    buildPursuitLevels(build);
    buildCheckpointLevels(build);
    buildParkingLevels(build);

    // The intro camera faces the car where the level starts; camera 2 watches it from above.
    GameObject* start = nullptr;
    switch (modeFromLevelNumbers()) {
        case Mode::Pursuit: start = placement.p_sp[static_cast<size_t>(Session::p_levelno - 1)]; break;
        case Mode::Checkpoint: start = placement.c_sp[static_cast<size_t>(Session::c_levelno - 1)]; break;
        case Mode::Parking: start = placement.pr_sp[static_cast<size_t>(Session::pr_levelno - 1)]; break;
        case Mode::None: break;
    }
    // The intro camera rides ahead of the car and looks back at it, since the held gas pedal
    // rolls the car away during the briefing.
    hd.setParent(&chosen, false);
    hd.transform().setLocalPosition({5.0f, 2.0f, 6.0f});
    hd.transform().setLocalRotation(Quat::lookRotation(Vec3{0, 0.5f, 0} - Vec3{5.0f, 2.0f, 6.0f}));
    if (start) {
        Vec3 at = start->transform().position();
        cam2.transform().setPosition(at + start->transform().rotation() * Vec3{-12, 18, -16});
    }
    auto& cameraConfig = chosen.addComponent<CarCameraConfig>();
    first.dd = first.hh = &cameraConfig;
    panelButton(pausePanel, "resume", "RESUME", {0, -30}, chosen, "resume");
    panelButton(pausePanel, "restartforpursute", "RESTART", {0, 55}, chosen, "restartforpursute");
    panelButton(pausePanel, "gametomain", "MENU", {0, 140}, chosen, "gametomain");
    pausePanel.setActive(false);
    adsPanel.gameObject().setActive(false);
    auto timeOutPanel = [&](const char* name, const char* restart) -> GameObject& {
        GameObject& panel = dialog(dialogs, name, {520, 340});
        ui::addLabel(panel, "title", "TIME'S UP", 48, inCard({520, 340}, 40, {440, 70}));
        panelButton(panel, restart, "RESTART", {0, 10}, chosen, restart);
        panelButton(panel, "gametomain", "MENU", {0, 95}, chosen, "gametomain");
        panel.setActive(false);
        return panel;
    };
    countdown.p_fail_panel = &timeOutPanel("p_fail_panel", "restartforpursute");
    countdown.c_fail_panel = &timeOutPanel("c_fail_panel", "restartforcheckpoint");

    // Gear buttons with their drive and reverse indicators (shown in parking).
    auto& upButton = ui::addButton(hud, "upbtn", "UP", Place::at(Anchor::Left, {40, -110}, {110, 70}));
    auto& downButton = ui::addButton(hud, "dwnbtn", "DOWN", Place::at(Anchor::Left, {40, -20}, {110, 70}));
    // The indicators sit beside their buttons and show only while the buttons do.
    auto& driveLabel = ui::addLabel(upButton.gameObject(), "d", "D", 40, Place::at(Anchor::Right, {70, 0}, {60, 60}));
    auto& reverseLabel = ui::addLabel(downButton.gameObject(), "r", "R", 40, Place::at(Anchor::Right, {70, 0}, {60, 60}));
    reverseLabel.gameObject().setActive(false);
    auto& upBehaviour = upButton.gameObject().addComponent<up>();
    auto& downBehaviour = downButton.gameObject().addComponent<down>();
    upBehaviour.d = downBehaviour.d = &driveLabel.gameObject();
    upBehaviour.r = downBehaviour.r = &reverseLabel.gameObject();
    upButton.bind(upButton.gameObject(), "up", "rev");
    downButton.bind(downButton.gameObject(), "down", "rev");
    CarController* chosenController = chosen.getComponent<CarController>();
    upButton.onClick = [chosenController] { chosenController->gearUp(); };
    downButton.onClick = [chosenController] { chosenController->gearDown(); };
    upButton.gameObject().setActive(false);
    downButton.gameObject().setActive(false);
    first.upbtn = &upButton.gameObject();
    first.dwnbtn = &downButton.gameObject();

    // The read-outs, last: they read what the level builders made.
    auto& readout = hud.addComponent<HudReadout>();
    readout.car = cars;
    readout.speed = first.speed;
    readout.speedo = &speedo;
    readout.level_mode = &levelMode;
    readout.suspects_txt = &suspectsTxt;
    readout.time_txt = &timeTxt;
    readout.checkpoints_txt = &checkpointsTxt;
    readout.slider = &slider;
    readout.crash_light = first.light1;
    readout.crashed_txt = hud.findChild("crashed_txt");
    if (GameObject* f = hud.findChild("crash_flash")) readout.flash = f->getComponent<ui::Image>();
    readout.finish_cam = e.find("check_point.cam1");
    readout.finish_frame = hud.findChild("finish_frame");

    // The other two controllers share the first one's references.
    for (size_t i = 1; i < 3; ++i) static_cast<GameplayReferences&>(*controllersOfGame[i]) = first;
}

}  // namespace ic

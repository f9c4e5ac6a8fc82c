#pragma once
// The gameplay scene's controller. One sits on each of the three player cars with the same
// scene references; only the chosen car is active, so exactly one runs per game. It builds the
// chosen level when the scene starts, plays the pursuit intro, keeps the cameras on the car and
// serves the game screen's buttons.

#include "game/Session.h"
#include "platform/core/Events.h"
#include "platform/core/Component.h"
#include "platform/render/Sky.h"

#include <array>
#include <vector>

namespace ic {

class AudioSource;
class CarCamera;
class CarCameraConfig;
class CarController;
class LevelOutcome;
class MinimapItem;
class VehicleSettings;
namespace ui {
class Label;
class TouchButton;
}  // namespace ui

// The scene references of `gameplay`. The three controllers on the three player cars share the
// same references, so the scene fills one set and hands a copy to each.
struct GameplayReferences {
    // ---- level content (index 0 is level 1) ---------------------------------------------
    std::array<GameObject*, kPursuitLevels> p_level{};         // p_level1 .. p_level5
    std::array<GameObject*, kCheckpointLevels> check_level{};  // check_level1 .. check_level10
    std::array<GameObject*, kParkingLevels> pr_level{};        // pr_level1 .. pr_level15
    std::array<GameObject*, kPursuitLevels> p_level_start{};   // p_level1_start .. p_level5_start

    // ---- looks ------------------------------------------------------------------------------
    std::vector<Sky> skybox1;  // 0: day, 1: night
    GameObject* day_light = nullptr;
    GameObject* night_light = nullptr;
    GameObject* nyt_light = nullptr;
    GameObject* h_light1 = nullptr;
    GameObject* h_light2 = nullptr;
    GameObject* h_light3 = nullptr;

    // ---- the driving package ------------------------------------------------------------------
    VehicleSettings* au1 = nullptr;
    VehicleSettings* au2 = nullptr;
    VehicleSettings* au3 = nullptr;
    GameObject* upbtn = nullptr;
    GameObject* dwnbtn = nullptr;
    CarController* sd1 = nullptr;
    CarController* n1 = nullptr;
    CarController* n2 = nullptr;
    CarController* n3 = nullptr;
    CarController* rb1 = nullptr;
    CarController* rb2 = nullptr;
    CarController* rb3 = nullptr;
    CarCamera* r = nullptr;
    CarCamera* d = nullptr;
    CarCamera* h = nullptr;
    CarCameraConfig* dd = nullptr;
    CarCameraConfig* hh = nullptr;
    GameObject* canGroup = nullptr;
    ui::TouchButton* racebtn = nullptr;

    // ---- screen ---------------------------------------------------------------------------------
    GameObject* slider1 = nullptr;
    ui::Label* level_txt = nullptr;
    AudioSource* type_sound = nullptr;
    AudioSource* radio = nullptr;
    GameObject* rc_Camera = nullptr;
    GameObject* hd_Camera = nullptr;
    GameObject* maincam = nullptr;
    GameObject* cam1 = nullptr;
    GameObject* cam2 = nullptr;
    GameObject* cam1btn = nullptr;
    GameObject* cam2btn = nullptr;
    GameObject* pause_panel = nullptr;
    GameObject* AdsPanel = nullptr;

    // ---- the three player cars (index 0 is car 1) ------------------------------------------------
    std::array<GameObject*, 3> car{};       // car1 .. car3
    std::array<GameObject*, 3> car_cube{};  // car1_cube .. car3_cube: camera mounts
    std::array<GameObject*, 3> re_cube{};   // re_cube1 .. re_cube3: reset points
    std::array<GameObject*, 3> can{};       // can1 .. can3: pursuit-mode objects

    // ---- pursuit: the twelve criminal cars (index 0 is car 1) -------------------------------
    std::array<CarController*, kCriminalCars> speed{};  // speed1 .. speed12
    std::array<MinimapItem*, kCriminalCars> bl{};       // bl1, bl2, b3 .. b12
    std::array<GameObject*, kCriminalCars> car_x{};     // car1_x, caar2_x .. caar12_x: bust markers
    // car1_x1 .. car1_x7, caar2_x1 .. caar12_x7: the stops each marker steps through.
    std::array<std::array<GameObject*, kBustStops>, kCriminalCars> car_x_stop{};

    // ---- outcomes -----------------------------------------------------------------------------
    GameObject* busted_txt = nullptr;
    AudioSource* busted_sound = nullptr;
    GameObject* wasted_txt = nullptr;
    GameObject* parking_icon = nullptr;
    GameObject* light1 = nullptr;  // crash lights
    GameObject* light2 = nullptr;
    GameObject* light3 = nullptr;
    GameObject* p_cmplt_panel = nullptr;
    GameObject* pr_cmplt_panel = nullptr;
    GameObject* pr_fail_panel = nullptr;
    LevelOutcome* level_outcome = nullptr;  // how the level ended, if it has: it ends once
};

class gameplay : public Component, public GameplayReferences {
    IC_COMPONENT(gameplay)
public:
    // Rams per criminal car (count_car1 .. count_car12).
    std::array<int32_t, kCriminalCars> count_car{};

    // The criminal cars of each pursuit level (numbers 1..12), in the order a contact tests them.
    static const std::vector<int>& criminalCarsOf(int pursuitLevel);
    static constexpr float kBustSpeedKmh = 25;
    // A car at rest on its springs is never measured at exactly 0; below this it stands.
    static constexpr float kStandingKmh = 0.1f;

    void start() override;
    void update() override;
    void fixedUpdate() override;
    void onCollisionEnter(const Collision& contact) override;
    void onTriggerEnter(GameObject& volume) override;
    void onTriggerExit(GameObject& volume) override;
    void inspect(nlohmann::json& out) const override;
    const Operations* operations() const override;

    void method();
    void pause();
    void resume();
    void restartforpursute();
    void restartforcheckpoint();
    void restartforparking();
    void nxtforpursute();
    void nxtforcheck();
    void nxtforparking();
    void gametomain();
    void caam1();
    void caam2();
    void controlchange();
    void reborn();

    Routine loadstart();
    Routine loadAd();
    Routine loadlast();
    Routine loadlast1();
    Routine loadparkinglast();
    Routine loadcam();
    Routine loadparkinglast1();

    // The engine-sound values while driving.
    static constexpr float kDriveMaxVolume = 0.502f, kDriveMinVolume = 0.454f;
    static constexpr float kDriveMaxPitch = 1.75f, kDriveMinPitch = 0.75f;

private:
    void restoreVolume();
    void useSky(size_t element);
    void dayLook(size_t skyElement);
    void nightLook();
    void silenceEngine();
    void parkingAdjustments();
    void setControlMode(int mode);
    void reloadLevel();
    void nextLevel(int32_t& levelNumber, int lastLevel);
    void hitCriminalCar(int number);
    void freezePlayerCar();
    GameObject* playerCar() const;
    bool playerCarStillIn(const GameObject& arrow) const;

    RoutineId pauseAd_;  // the ad routine the pause button started
    // Arrows this car hid by driving into them. A hidden volume reports no more overlaps, so
    // the car's leaving is watched here instead.
    std::vector<uint64_t> hiddenArrows_;
};

}  // namespace ic

#pragma once
// The menu scene's controller: the main panel, the car showroom with its coin purchases, the
// mode and level panels, the exit panel, the sound switch, the three links and the coin
// counter. Its static fields (inherited from Session) carry the player's choices into the
// gameplay scene and back.
//
// It must sit on an object that stays active for the whole menu: its delayed routines die
// with their object's activity.

#include "game/Session.h"
#include "platform/core/Component.h"

#include <string>

namespace ic {

class AudioSource;
class VehicleSettings;
namespace ui {
class Label;
}

class mainmanu : public Component, public Session {
    IC_COMPONENT(mainmanu)
public:
    static constexpr int32_t kCar2Price = 3000;
    static constexpr int32_t kCar3Price = 7000;
    static constexpr double kMessageSeconds = 1;
    static constexpr double kLoadingSeconds = 3;
    static constexpr double kBannerDelaySeconds = 1;
    // The shared angular cap the mode buttons choose (rad/s): lively in the city, calm in parking.
    static constexpr float kCityAngularVelocity = 2;
    static constexpr float kParkingAngularVelocity = 0.6f;

    // ---- panels ---------------------------------------------------------------------------
    GameObject* mainmnau_panel = nullptr;
    GameObject* exit_panel = nullptr;
    GameObject* car_selection_panel = nullptr;
    GameObject* mode_panel = nullptr;
    GameObject* pursuit_level = nullptr;
    GameObject* checkpoint_level = nullptr;
    GameObject* parking_level = nullptr;
    GameObject* loading_panel = nullptr;

    // ---- sound switch ---------------------------------------------------------------------
    GameObject* onbtn = nullptr;   // shown while the sound is off
    GameObject* offbtn = nullptr;  // shown while the sound is on

    // ---- showroom -------------------------------------------------------------------------
    GameObject* car1 = nullptr;
    GameObject* car2 = nullptr;
    GameObject* car3 = nullptr;
    GameObject* left1 = nullptr;   // left arrow at car 2
    GameObject* left2 = nullptr;   // left arrow at car 3
    GameObject* right1 = nullptr;  // right arrow at car 1
    GameObject* right2 = nullptr;  // right arrow at car 2
    GameObject* spec1 = nullptr;
    GameObject* spec2 = nullptr;
    GameObject* spec3 = nullptr;
    GameObject* ptxt1 = nullptr;
    GameObject* ptxt2 = nullptr;
    GameObject* ptxt3 = nullptr;
    GameObject* buy1 = nullptr;      // buys car 2
    GameObject* buy2 = nullptr;      // buys car 3
    GameObject* lockimg1 = nullptr;  // car 2's lock
    GameObject* lockimg2 = nullptr;  // car 3's lock
    GameObject* sorry_txt = nullptr;
    GameObject* puchased_txt = nullptr;
    ui::Label* txt = nullptr;  // coin counter

    // ---- sounds and the driving package --------------------------------------------------------
    AudioSource* btnclickl = nullptr;
    AudioSource* error_sound = nullptr;
    AudioSource* unlock_sound = nullptr;
    VehicleSettings* ang = nullptr;

    // ---- links (the pages that ship with the game, unless the scene says otherwise) -------------
    std::string rateus_url = shippedPage("index.md");
    std::string privacy_url = shippedPage("privacy.md");
    std::string moregames_url = shippedPage("index.md#more-from-the-developer");

    // A file:// address of a page in the game's docs folder: beside the executable when it was
    // installed there, else the source tree's docs (a build tree runs from there).
    static std::string shippedPage(const std::string& page);

    void start() override;
    void update() override;
    const Operations* operations() const override;
    void inspect(nlohmann::json& out) const override;

    // ---- panel navigation -------------------------------------------------------------------
    void maintocar();
    void cartomain();
    void cartomode();
    void modetocar();

    // ---- showroom -----------------------------------------------------------------------------
    void rght1();
    void rght2();
    void lft1();
    void lft2();
    void unlockcar1();
    void unloackcar2();

    // ---- sound, links, video, exit ---------------------------------------------------------------
    void soundoff();
    void soundon();
    void RateUs();
    void PrivecyPolicy();
    void MoreGames();
    void addd();
    void maintoexit();
    void exittomain();
    void quitgame();
    void multiplayer();  // into the multiplayer lobby

    // ---- modes --------------------------------------------------------------------------------
    void modetopursuit();
    void modetocheckpoint();
    void modetoparking();
    void pursuittomode();
    void checkpointotmode();
    void parkingtomode();

    // ---- levels -------------------------------------------------------------------------------
    void p_level1();
    void p_level2();
    void p_level3();
    void p_level4();
    void p_level5();
    void checkpoint_level1();
    void checkpoint_level2();
    void checkpoint_level3();
    void checkpoint_level4();
    void checkpoint_level5();
    void checkpoint_level6();
    void checkpoint_level7();
    void checkpoint_level8();
    void checkpoint_level9();
    void checkpoint_level10();
    void parking_level1();
    void parking_level2();
    void parking_level3();
    void parking_level4();
    void parking_level5();
    void parking_level6();
    void parking_level7();
    void parking_level8();
    void parking_level9();
    void parking_level10();
    void parking_level11();
    void parking_level12();
    void parking_level13();
    void parking_level14();
    void parking_level15();

    // ---- delayed routines -----------------------------------------------------------------------
    Routine loadad();
    Routine loadpurched();
    Routine loadsorry();
    Routine loadlevel();

private:
    void click();
    void swapPanels(GameObject* hide, GameObject* show);
    void chooseMode(float angularVelocity, int32_t mode, GameObject* levelPanel);
    void chooseLevel(int32_t& levelNumber, int32_t level, GameObject* levelPanel, bool withClick = true);
    void buyCar(int32_t price, const char* counterKey, GameObject* buyButton, GameObject* lockImage);
    void openLink(const std::string& url);
    void showOnly(GameObject* shown, GameObject* a, GameObject* b, GameObject* c);
    int32_t storedInt(const char* key) const;

    mutable bool warnedNoStore_ = false;
};

}  // namespace ic

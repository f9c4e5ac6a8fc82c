/*
 * Runs the main menu, from the first panel through car, mode and level choice to loading the
 * gameplay scene. Button handlers are reached by name through operations(); most swap one panel
 * for another and leave the choice in shared session values that the gameplay scene reads later.
 * start() must clear those values before a new choice is made. Coins and car ownership live in the
 * store, which the coin counter, the carousel and the purchases read afresh. Messages, banners and
 * the scene change run as routines that wait without blocking the menu.
 */
#include "menu/mainmanu.h"

#include "ads/AdsManager.h"
#include "platform/audio/Audio.h"
#include "platform/core/Engine.h"
#include "platform/core/Math.h"
#include "platform/input/Input.h"
#include "platform/store/PrefStore.h"
#include "platform/ui/Ui.h"
#include "platform/vehicle/VehicleSettings.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

#ifndef IC_DOCS_DIR
// Used when the build defines no directory; being relative, it is resolved against the working
// directory in shippedPage().
#define IC_DOCS_DIR "docs"
#endif

namespace ic {

// The strings are separate from the method names, so renaming a method leaves the name it is
// called by untouched. The table is built on the first call and shared by all instances, since
// member pointers carry no object.
const Operations* mainmanu::operations() const {
    static const Operations ops = Operations::of<mainmanu>({
        {"maintocar", &mainmanu::maintocar},
        {"cartomain", &mainmanu::cartomain},
        {"cartomode", &mainmanu::cartomode},
        {"modetocar", &mainmanu::modetocar},
        {"rght1", &mainmanu::rght1},
        {"rght2", &mainmanu::rght2},
        {"lft1", &mainmanu::lft1},
        {"lft2", &mainmanu::lft2},
        {"unlockcar1", &mainmanu::unlockcar1},
        {"unloackcar2", &mainmanu::unloackcar2},
        {"soundoff", &mainmanu::soundoff},
        {"soundon", &mainmanu::soundon},
        {"RateUs", &mainmanu::RateUs},
        {"PrivecyPolicy", &mainmanu::PrivecyPolicy},
        {"MoreGames", &mainmanu::MoreGames},
        {"addd", &mainmanu::addd},
        {"maintoexit", &mainmanu::maintoexit},
        {"exittomain", &mainmanu::exittomain},
        {"quitgame", &mainmanu::quitgame},
        {"multiplayer", &mainmanu::multiplayer},
        {"modetopursuit", &mainmanu::modetopursuit},
        {"modetocheckpoint", &mainmanu::modetocheckpoint},
        {"modetoparking", &mainmanu::modetoparking},
        {"pursuittomode", &mainmanu::pursuittomode},
        {"checkpointotmode", &mainmanu::checkpointotmode},
        {"parkingtomode", &mainmanu::parkingtomode},
        {"p_level1", &mainmanu::p_level1},
        {"p_level2", &mainmanu::p_level2},
        {"p_level3", &mainmanu::p_level3},
        {"p_level4", &mainmanu::p_level4},
        {"p_level5", &mainmanu::p_level5},
        {"checkpoint_level1", &mainmanu::checkpoint_level1},
        {"checkpoint_level2", &mainmanu::checkpoint_level2},
        {"checkpoint_level3", &mainmanu::checkpoint_level3},
        {"checkpoint_level4", &mainmanu::checkpoint_level4},
        {"checkpoint_level5", &mainmanu::checkpoint_level5},
        {"checkpoint_level6", &mainmanu::checkpoint_level6},
        {"checkpoint_level7", &mainmanu::checkpoint_level7},
        {"checkpoint_level8", &mainmanu::checkpoint_level8},
        {"checkpoint_level9", &mainmanu::checkpoint_level9},
        {"checkpoint_level10", &mainmanu::checkpoint_level10},
        {"parking_level1", &mainmanu::parking_level1},
        {"parking_level2", &mainmanu::parking_level2},
        {"parking_level3", &mainmanu::parking_level3},
        {"parking_level4", &mainmanu::parking_level4},
        {"parking_level5", &mainmanu::parking_level5},
        {"parking_level6", &mainmanu::parking_level6},
        {"parking_level7", &mainmanu::parking_level7},
        {"parking_level8", &mainmanu::parking_level8},
        {"parking_level9", &mainmanu::parking_level9},
        {"parking_level10", &mainmanu::parking_level10},
        {"parking_level11", &mainmanu::parking_level11},
        {"parking_level12", &mainmanu::parking_level12},
        {"parking_level13", &mainmanu::parking_level13},
        {"parking_level14", &mainmanu::parking_level14},
        {"parking_level15", &mainmanu::parking_level15},
    });
    return &ops;
}

// Builds a file URL for a documentation page, preferring the docs directory beside the executable
// and falling back to IC_DOCS_DIR.
std::string mainmanu::shippedPage(const std::string& page) {
    // A fragment is no part of the file name: for "page.html#top" the existence test uses
    // "page.html", while the returned URL keeps "#top". Without a '#', find() gives npos and
    // substr() takes the whole string.
    std::string file = page.substr(0, page.find('#'));
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "docs";
    // ec still holds a failed read_symlink() here, so it is tested before the next call overwrites
    // it.
    if (ec || !std::filesystem::is_regular_file(dir / file, ec)) dir = IC_DOCS_DIR;
    dir = std::filesystem::absolute(dir, ec);
    return "file://" + (dir / page).lexically_normal().string();
}

// Reads a counter, with 0 for a missing key or a missing store. Without a store the coin counter
// therefore shows 0 and cars 2 and 3 show as locked.
int32_t mainmanu::storedInt(const char* key) const {
    if (PrefStore* store = engine().prefs()) return store->getInt(key, 0);
    // Once, not every frame of the coin counter.
    if (!warnedNoStore_) engine().log().error("mainmanu: no store attached; '{}' and the other keys read as 0", key);
    // One flag serves all keys, so only the first key asked for is named in the log. The store
    // itself is looked up again on each call.
    warnedNoStore_ = true;
    return 0;
}

// ---- start and frame ------------------------------------------------------------------------

void mainmanu::start() {
    // Every visit to the menu chooses afresh; the sound choice and the last mode stay.
    forcars = 1;
    // Gameplay code works from these numbers, so a leftover would mislead it: with p_levelno still
    // 3 beside a new c_levelno of 1, timer tests pursuit first and would count down 320 s instead
    // of 50.
    p_levelno = 0;
    c_levelno = 0;
    pr_levelno = 0;
    // The switch shows what the sound is, so its first tap after a muted game changes it.
    if (onbtn) onbtn->setActive(forsound);
    // forsound is true while the sound is off, so onbtn is the button seen in silence and offbtn
    // the one seen with sound.
    if (offbtn) offbtn->setActive(!forsound);
    startRoutine(loadad());
}

void mainmanu::update() {
    // Read from the store every frame, so a purchase shows in the counter without buyCar() having
    // to update the text.
    txt->text = std::to_string(storedInt(keys::coins));
    txt->setEnabled(true);
}

Routine mainmanu::loadad() {
    co_await WaitSeconds{kBannerDelaySeconds};
    AdsManager& ads = AdsManager::Instance(engine());
    ads.ShowBanner_TopLeft();
    ads.ShowBanner_TopRight();
}

// ---- panels ---------------------------------------------------------------------------------

void mainmanu::click() { btnclickl->play(); }

// Shared step of the plain panel buttons. It changes only these two panels, so the caller must
// name the one that is up, or that one stays visible beside the new one.
void mainmanu::swapPanels(GameObject* hide, GameObject* show) {
    click();
    hide->setActive(false);
    show->setActive(true);
}

void mainmanu::maintocar() { swapPanels(mainmnau_panel, car_selection_panel); }
void mainmanu::cartomain() { swapPanels(car_selection_panel, mainmnau_panel); }
// Whether the car on show may be driven is the showroom's business: a locked car's lock image
// lies over this button and takes the tap.
void mainmanu::cartomode() { swapPanels(car_selection_panel, mode_panel); }
void mainmanu::modetocar() { swapPanels(mode_panel, car_selection_panel); }

// ---- showroom carousel ----------------------------------------------------------------------

void mainmanu::showOnly(GameObject* shown, GameObject* a, GameObject* b, GameObject* c) {
    // Sets all three objects whatever their state was, so it needs no knowledge of the car shown
    // before.
    for (GameObject* o : {a, b, c}) o->setActive(o == shown);
}

// Steps from car 1 to car 2. It relies on car 1 being on show: car3 and the second lock are not
// touched here, so they must already be hidden.
void mainmanu::rght1() {
    click();
    forcars = 2;
    // The counter holds purchases, not a flag: 0 means locked, and 1 or more means owned.
    bool locked = storedInt(keys::cars) < 1;
    lockimg1->setActive(locked);
    buy1->setActive(locked);
    showOnly(spec2, spec1, spec2, spec3);
    showOnly(ptxt2, ptxt1, ptxt2, ptxt3);
    car1->setActive(false);
    car2->setActive(true);
    left1->setActive(true);
    // right1 stays as it is: right2 lies over it and takes the next press.
    right2->setActive(true);
}

// Steps from car 2 to car 3, the last one, so both right arrows go off.
void mainmanu::rght2() {
    click();
    forcars = 3;
    // Car 2's lock and buy button may still be up from the previous step and would otherwise stay
    // over car 3.
    lockimg1->setActive(false);
    buy1->setActive(false);
    // Car 3 has its own counter, so it can be owned while car 2 is still locked.
    bool locked = storedInt(keys::carss) < 1;
    lockimg2->setActive(locked);
    buy2->setActive(locked);
    showOnly(spec3, spec1, spec2, spec3);
    showOnly(ptxt3, ptxt1, ptxt2, ptxt3);
    car2->setActive(false);
    car3->setActive(true);
    left1->setActive(false);
    left2->setActive(true);
    right1->setActive(false);
    right2->setActive(false);
}

// Steps back from car 3 to car 2. Ownership of car 2 is read again, because rght2() hid its lock
// without regard to whether it was bought.
void mainmanu::lft2() {
    click();
    forcars = 2;
    bool locked = storedInt(keys::cars) < 1;
    lockimg1->setActive(locked);
    buy1->setActive(locked);
    lockimg2->setActive(false);
    buy2->setActive(false);
    showOnly(spec2, spec1, spec2, spec3);
    showOnly(ptxt2, ptxt1, ptxt2, ptxt3);
    car2->setActive(true);
    car3->setActive(false);
    left1->setActive(true);
    left2->setActive(false);
    // rght2() has already turned right1 off; it comes back only in lft1(), where it is the arrow
    // that leads on from car 1.
    right1->setActive(false);
    right2->setActive(true);
}

void mainmanu::lft1() {
    click();
    forcars = 1;
    // Car 1 needs no purchase, so no counter is read and both locks and both buy buttons are
    // hidden.
    for (GameObject* o : {lockimg1, buy1, lockimg2, buy2}) o->setActive(false);
    showOnly(spec1, spec1, spec2, spec3);
    showOnly(ptxt1, ptxt1, ptxt2, ptxt3);
    car1->setActive(true);
    car2->setActive(false);
    left1->setActive(false);
    left2->setActive(false);
    right1->setActive(true);
    right2->setActive(false);
}

// ---- purchases ------------------------------------------------------------------------------

void mainmanu::buyCar(int32_t price, const char* counterKey, GameObject* buyButton, GameObject* lockImage) {
    PrefStore* store = engine().prefs();
    if (!store) {
        engine().log().error("mainmanu: no store attached; nothing can be bought");
        return;
    }
    // This balance is also what the payment below is worked out from, so nothing may change the
    // stored coins between here and the batch.
    int32_t coins = store->getInt(keys::coins, 0);
    // A balance equal to the price is enough and leaves 0. A refusal returns before anything is
    // written.
    if (coins < price) {
        error_sound->play();
        sorry_txt->setActive(true);
        startRoutine(loadsorry());
        return;
    }
    unlock_sound->play();
    // Counter and coins in one transaction: a crash between them must neither give a free car
    // nor take the coins for nothing. A counter left negative by an outside edit would stay
    // locked after +1, so the count starts again from 0; at the top of the range it stays there.
    store->batch([&] {
        // A stored -3 becomes max(-3, 0) + 1 = 1, which passes the carousel's "< 1" test as owned.
        store->setInt(counterKey, saturatingAdd(std::max(store->getInt(counterKey, 0), 0), 1));
        store->setInt(keys::coins, coins - price);
    });
    // The carousel reads ownership only when it steps. Without hiding these here, the bought car
    // would keep its lock until the player moved away and back.
    buyButton->setActive(false);
    lockImage->setActive(false);
    puchased_txt->setActive(true);
    startRoutine(loadpurched());
}

// Each purchase ties together a price, a counter and the two images of the same car; the counter
// must be the one the carousel reads for that car.
void mainmanu::unlockcar1() { buyCar(kCar2Price, keys::cars, buy1, lockimg1); }
void mainmanu::unloackcar2() { buyCar(kCar3Price, keys::carss, buy2, lockimg2); }

// Each message goes 1 s after its own press, whatever else happened meanwhile.
Routine mainmanu::loadpurched() {
    co_await WaitSeconds{kMessageSeconds};
    puchased_txt->setActive(false);
}

// A second refusal 0.4 s after the first does not lengthen the message: the first routine still
// hides it at 1 s, so the second is seen for 0.6 s.
Routine mainmanu::loadsorry() {
    co_await WaitSeconds{kMessageSeconds};
    sorry_txt->setActive(false);
}

// ---- sound, links, video, exit ----------------------------------------------------------------

void mainmanu::soundoff() {
    // Shows the button that leads back to sound, and records the silence in forsound so that
    // exittomain() and the next start() can restore the same state.
    onbtn->setActive(true);
    offbtn->setActive(false);
    forsound = true;
    engine().setGlobalVolume(0);
}

void mainmanu::soundon() {
    onbtn->setActive(false);
    offbtn->setActive(true);
    forsound = false;
    engine().setGlobalVolume(1);
}

// Common end of the three link buttons. Without an input service the press only leaves an error in
// the log.
void mainmanu::openLink(const std::string& url) {
    if (Input* input = engine().service<Input>())
        input->openUrl(url);
    else
        engine().log().error("mainmanu: no input service to open '{}'", url);
}

void mainmanu::RateUs() { openLink(rateus_url); }
void mainmanu::PrivecyPolicy() { openLink(privacy_url); }
void mainmanu::MoreGames() { openLink(moregames_url); }

// Asks for the reward video only when the input service reports a connection; otherwise the press
// does nothing and shows no message.
void mainmanu::addd() {
    Input* input = engine().service<Input>();
    if (!input || !input->internetReachable()) return;
    AdsManager::Instance(engine()).ShowAdmobRewardVideo();
}

void mainmanu::maintoexit() {
    click();  // started just before the silence, so it is hardly heard
    // Only the volume changes, not forsound, so the player's own sound choice survives the exit
    // panel.
    engine().setGlobalVolume(0);
    mainmnau_panel->setActive(false);
    AdsManager::Instance(engine()).ShowAdmobInterstitial();
    exit_panel->setActive(true);
}

void mainmanu::exittomain() {
    // The volume is restored before the click so that the click can be heard. If the player had
    // muted the game, forsound is true and it stays at 0.
    engine().setGlobalVolume(forsound ? 0 : 1);
    click();
    exit_panel->setActive(false);
    mainmnau_panel->setActive(true);
}

// Quitting goes through the input service when there is one and falls back to the engine, so the
// button works either way.
void mainmanu::quitgame() {
    if (Input* input = engine().service<Input>())
        input->quit();
    else
        engine().requestQuit();
}

// Loads the lobby at once, without the loading panel, the interstitial or the wait that
// chooseLevel() brings.
void mainmanu::multiplayer() {
    click();
    engine().loadScene(kLobbyScene);
}

// ---- modes ----------------------------------------------------------------------------------

void mainmanu::chooseMode(float angularVelocity, int32_t mode, GameObject* levelPanel) {
    click();
    // Set before the level is known, because the limit depends on the mode alone: pursuit and
    // checkpoint share one value and parking has its own.
    ang->maxAngularVelocity = angularVelocity;
    // levellock switches on this number when a level is won: 1 opens pursuit levels, 2 checkpoint
    // levels and 3 parking levels. The values must stay in step with its cases.
    formode = mode;
    mode_panel->setActive(false);
    levelPanel->setActive(true);
}

void mainmanu::modetopursuit() { chooseMode(kCityAngularVelocity, 1, pursuit_level); }
void mainmanu::modetocheckpoint() { chooseMode(kCityAngularVelocity, 2, checkpoint_level); }
void mainmanu::modetoparking() { chooseMode(kParkingAngularVelocity, 3, parking_level); }
// Going back leaves formode as it was; the next chooseMode() overwrites it before a level can be
// picked.
void mainmanu::pursuittomode() { swapPanels(pursuit_level, mode_panel); }
void mainmanu::checkpointotmode() { swapPanels(checkpoint_level, mode_panel); }
void mainmanu::parkingtomode() { swapPanels(parking_level, mode_panel); }

// ---- levels ---------------------------------------------------------------------------------

// Whether a level may be chosen is decided by its lock image on the panel, not here.
void mainmanu::chooseLevel(int32_t& levelNumber, int32_t level, GameObject* levelPanel, bool withClick) {
    if (withClick) click();
    // The reference decides which mode's number is written, while the other two keep the 0 from
    // start(). It must be set before the scene loads, since gameplay objects read it as they
    // start.
    levelNumber = level;
    // Hiding the panel takes its level buttons away, so a second level cannot be picked from it
    // during the wait.
    levelPanel->setActive(false);
    loading_panel->setActive(true);
    startRoutine(loadlevel());
}

// Pursuit level 4 and checkpoint level 2 start without the click.
void mainmanu::p_level1() { chooseLevel(p_levelno, 1, pursuit_level); }
// The number counts from 1: 2 here becomes index 1 in the gameplay arrays, giving p_sp[1] and a
// limit of 280 s in timer.
void mainmanu::p_level2() { chooseLevel(p_levelno, 2, pursuit_level); }
void mainmanu::p_level3() { chooseLevel(p_levelno, 3, pursuit_level); }
void mainmanu::p_level4() { chooseLevel(p_levelno, 4, pursuit_level, false); }
void mainmanu::p_level5() { chooseLevel(p_levelno, 5, pursuit_level); }
void mainmanu::checkpoint_level1() { chooseLevel(c_levelno, 1, checkpoint_level); }
void mainmanu::checkpoint_level2() { chooseLevel(c_levelno, 2, checkpoint_level, false); }
void mainmanu::checkpoint_level3() { chooseLevel(c_levelno, 3, checkpoint_level); }
// Checkpoint numbers index their own arrays: 4 gives c_sp[3] and the fourth checkpoint limit, 100
// s.
void mainmanu::checkpoint_level4() { chooseLevel(c_levelno, 4, checkpoint_level); }
void mainmanu::checkpoint_level5() { chooseLevel(c_levelno, 5, checkpoint_level); }
void mainmanu::checkpoint_level6() { chooseLevel(c_levelno, 6, checkpoint_level); }
void mainmanu::checkpoint_level7() { chooseLevel(c_levelno, 7, checkpoint_level); }
void mainmanu::checkpoint_level8() { chooseLevel(c_levelno, 8, checkpoint_level); }
void mainmanu::checkpoint_level9() { chooseLevel(c_levelno, 9, checkpoint_level); }
void mainmanu::checkpoint_level10() { chooseLevel(c_levelno, 10, checkpoint_level); }
// Parking has no time limit: with the other two numbers at 0, limitForSession() returns 0 and
// timer counts nothing down. The number still picks the spawn point, pr_sp[0] for level 1.
void mainmanu::parking_level1() { chooseLevel(pr_levelno, 1, parking_level); }
void mainmanu::parking_level2() { chooseLevel(pr_levelno, 2, parking_level); }
void mainmanu::parking_level3() { chooseLevel(pr_levelno, 3, parking_level); }
void mainmanu::parking_level4() { chooseLevel(pr_levelno, 4, parking_level); }
void mainmanu::parking_level5() { chooseLevel(pr_levelno, 5, parking_level); }
void mainmanu::parking_level6() { chooseLevel(pr_levelno, 6, parking_level); }
void mainmanu::parking_level7() { chooseLevel(pr_levelno, 7, parking_level); }
void mainmanu::parking_level8() { chooseLevel(pr_levelno, 8, parking_level); }
void mainmanu::parking_level9() { chooseLevel(pr_levelno, 9, parking_level); }
void mainmanu::parking_level10() { chooseLevel(pr_levelno, 10, parking_level); }
void mainmanu::parking_level11() { chooseLevel(pr_levelno, 11, parking_level); }
void mainmanu::parking_level12() { chooseLevel(pr_levelno, 12, parking_level); }
void mainmanu::parking_level13() { chooseLevel(pr_levelno, 13, parking_level); }
void mainmanu::parking_level14() { chooseLevel(pr_levelno, 14, parking_level); }
void mainmanu::parking_level15() { chooseLevel(pr_levelno, 15, parking_level); }

// The interstitial is asked for at once; the game follows 3 s later whatever the ad does.
Routine mainmanu::loadlevel() {
    AdsManager::Instance(engine()).ShowAdmobInterstitial();
    // Only this routine waits, and the loading panel stays up meanwhile. The scene change depends
    // on the time alone, so an ad that never appears cannot hold the game back.
    co_await WaitSeconds{kLoadingSeconds};
    engine().loadScene(kGameplayScene);
}

// Reports the links as they stand when called, which are the same strings the link buttons pass to
// openLink().
void mainmanu::inspect(nlohmann::json& out) const {
    out["links"] = {{"rateus_url", rateus_url}, {"privacy_url", privacy_url}, {"moregames_url", moregames_url}};
}

}  // namespace ic

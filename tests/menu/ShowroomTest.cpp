// The menu's start, the showroom carousel and the car purchases, on the real menu scene.

#include "MenuFixture.h"

#include "menu/cammove.h"

#include <array>
#include <vector>

using namespace ic;
using ic::test::MenuTest;

namespace {

TEST_F(MenuTest, StartChoosesAfreshButKeepsTheSoundAndTheModeThenShowsTheTopBanners) {
    Session::forcars = 3;
    Session::formode = 3;
    // All three, though the menu only ever leaves one set: each must be cleared.
    Session::p_levelno = 4;
    Session::c_levelno = 9;
    Session::pr_levelno = 7;
    Session::forsound = true;
    engine.setGlobalVolume(0);  // as the gameplay scene leaves it for a muted player
    openMenu();
    EXPECT_EQ(Session::forcars, 1);
    EXPECT_EQ(Session::p_levelno, 0);
    EXPECT_EQ(Session::c_levelno, 0);
    EXPECT_EQ(Session::pr_levelno, 0);
    EXPECT_EQ(Session::formode, 3);
    EXPECT_TRUE(Session::forsound);
    EXPECT_EQ(engine.globalVolume(), 0);  // the menu leaves the volume alone
    EXPECT_TRUE(on("onbtn"));             // and the switch shows the sound off
    EXPECT_FALSE(on("offbtn"));

    run(0.9);
    EXPECT_FALSE(adState()["banners"]["top_left"]["visible"]);
    run(0.2);
    EXPECT_TRUE(adState()["banners"]["top_left"]["visible"]);
    EXPECT_TRUE(adState()["banners"]["top_right"]["visible"]);
    EXPECT_FALSE(adState()["banners"]["bottom_left"]["visible"]);
}

TEST_F(MenuTest, TheCoinCounterFollowsTheStoreEveryFrame) {
    openMenu();
    EXPECT_EQ(menu().txt->text, "0");
    store->setInt(keys::coins, 123456);
    run(1.0 / 60);
    EXPECT_EQ(menu().txt->text, "123456");  // no grouping
}

// Every showroom object the carousel switches, in the order of the table below.
const std::vector<std::string> kCarouselObjects = {"car1",   "car2",     "car3",  "left1",    "left2", "right1",
                                                   "right2", "spec1",    "spec2", "spec3",    "ptxt1", "ptxt2",
                                                   "ptxt3",  "lockimg1", "buy1",  "lockimg2", "buy2"};

struct CarouselStep {
    const char* operation;  // the arrow pressed (empty: the state when the showroom opens)
    int forcars;
    std::vector<int> shown;  // 1 where the object of kCarouselObjects is shown
};

TEST_F(MenuTest, TheCarouselWalksThroughTheThreeCarsOnAFreshStore) {
    const CarouselStep steps[] = {
        //            c1 c2 c3 l1 l2 r1 r2 s1 s2 s3 p1 p2 p3 k1 b1 k2 b2
        {"", 1, {1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0}},
        // Both right arrows are shown at car 2 when it is reached from car 1.
        {"rght1", 2, {0, 1, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 0}},
        {"rght2", 3, {0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 1}},
        {"lft2", 2, {0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 0}},
        {"lft1", 1, {1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0}},
    };
    openMenu();
    press("maintocar");
    for (const CarouselStep& step : steps) {
        if (*step.operation) press(step.operation);
        EXPECT_EQ(Session::forcars, step.forcars) << step.operation;
        for (size_t i = 0; i < kCarouselObjects.size(); ++i)
            EXPECT_EQ(on(kCarouselObjects[i]), step.shown[i] == 1)
                << "after '" << step.operation << "': " << kCarouselObjects[i];
    }
}

TEST_F(MenuTest, TheArrowsTakeTheTapTheCarouselNeedsAndTheCameraFollows) {
    openMenu();
    auto& rail = *object("menu_camera").getComponent<cammove>();
    tap("maintocar");
    EXPECT_TRUE(shown("car_selection_panel"));
    EXPECT_EQ(tap("right1"), "menu_canvas/car_selection_panel/right1");
    EXPECT_EQ(Session::forcars, 2);
    EXPECT_EQ(rail.currentIndex(), 1);
    // Both right arrows are up now; the one on top leads on to car 3.
    EXPECT_EQ(tap("right1"), "menu_canvas/car_selection_panel/right2");
    EXPECT_EQ(Session::forcars, 3);
    EXPECT_EQ(rail.currentIndex(), 2);
    tap("left2");
    tap("left1");
    EXPECT_EQ(Session::forcars, 1);
    EXPECT_EQ(rail.currentIndex(), 0);

    // The camera glides to car 3's stop and settles there.
    tap("right1");
    tap("right2");
    Vec3 stop = rail.posiotions[2];
    run(0.1);
    float early = (object("menu_camera").transform().position() - stop).length();
    EXPECT_GT(early, 1);
    run(4);
    EXPECT_LT((object("menu_camera").transform().position() - stop).length(), 0.01f);
}

TEST_F(MenuTest, ALockedCarCannotBeTakenToTheModes) {
    openMenu();
    tap("maintocar");
    tap("right1");
    EXPECT_EQ(tap("cartomode"), "menu_canvas/car_selection_panel/lockimg1");
    EXPECT_FALSE(shown("mode_panel"));
    EXPECT_TRUE(shown("car_selection_panel"));
    // Car 1 is never locked.
    tap("left1");
    EXPECT_EQ(tap("cartomode"), "menu_canvas/car_selection_panel/cartomode");
    EXPECT_TRUE(shown("mode_panel"));
}

struct Purchase {
    const char* name;
    int32_t coins;
    int car;  // 2 or 3
    bool bought;
    int32_t coinsAfter;
};

TEST_F(MenuTest, APurchaseNeedsThePriceAndTakesExactlyIt) {
    const Purchase cases[] = {
        {"fresh store, car 2", 0, 2, false, 0},
        {"one coin short of car 2", 2999, 2, false, 2999},
        {"exactly car 2", 3000, 2, true, 0},
        {"car 3 with 9999", 9999, 3, true, 2999},
        {"car 2's price is not car 3's", 3000, 3, false, 3000},
    };
    for (const Purchase& c : cases) {
        SCOPED_TRACE(c.name);
        store->setInt(keys::coins, c.coins);
        store->setInt(keys::cars, 0);
        store->setInt(keys::carss, 0);
        openMenu();
        tap("maintocar");
        tap("right1");
        if (c.car == 3) tap("right2");
        const char* buy = c.car == 2 ? "buy1" : "buy2";
        const char* lock = c.car == 2 ? "lockimg1" : "lockimg2";
        const char* key = c.car == 2 ? keys::cars : keys::carss;
        run(0.2);  // the arrows' clicks are over
        EXPECT_EQ(tap(buy), std::string("menu_canvas/car_selection_panel/") + buy);
        EXPECT_EQ(store->getInt(keys::coins), c.coinsAfter);
        EXPECT_EQ(store->getInt(key), c.bought ? 1 : 0);
        EXPECT_EQ(on(buy), !c.bought);
        EXPECT_EQ(on(lock), !c.bought);
        EXPECT_EQ(on("sorry_txt"), !c.bought);
        EXPECT_EQ(on("puchased_txt"), c.bought);
        EXPECT_EQ(playing(menu().error_sound), !c.bought);
        EXPECT_EQ(playing(menu().unlock_sound), c.bought);
        EXPECT_FALSE(playing(menu().btnclickl));
        EXPECT_EQ(Session::forcars, c.car);  // the car on show stays chosen
        run(1.05);
        EXPECT_FALSE(on("sorry_txt"));
        EXPECT_FALSE(on("puchased_txt"));
    }
}

// A counter an outside edit (or an old wrap) left negative: a purchase that takes the coins
// always unlocks the car.
TEST_F(MenuTest, APurchaseUnlocksWhateverTheStoredCounterWas) {
    struct Counter {
        int32_t before, after;
    };
    for (const Counter c : {Counter{-5, 1}, Counter{INT32_MIN, 1}, Counter{0, 1}}) {
        SCOPED_TRACE(c.before);
        store->setInt(keys::coins, 5000);
        store->setInt(keys::cars, c.before);
        openMenu();
        tap("maintocar");
        tap("right1");
        run(0.2);
        tap("buy1");
        EXPECT_EQ(store->getInt(keys::cars), c.after);
        EXPECT_EQ(store->getInt(keys::coins), 2000);
        openMenu();
        tap("maintocar");
        tap("right1");
        EXPECT_FALSE(on("lockimg1")) << "the car must be unlocked";
    }
}

TEST_F(MenuTest, ABoughtCarStaysUnlockedBackAndForthAndOnTheNextVisit) {
    store->setInt(keys::coins, 3000);
    openMenu();
    tap("maintocar");
    tap("right1");
    tap("buy1");
    tap("left1");
    tap("right1");
    EXPECT_FALSE(on("buy1"));
    EXPECT_FALSE(on("lockimg1"));
    EXPECT_EQ(tap("cartomode"), "menu_canvas/car_selection_panel/cartomode");
    openMenu();
    tap("maintocar");
    tap("right1");
    EXPECT_FALSE(on("lockimg1"));
    tap("right2");
    EXPECT_TRUE(on("lockimg2"));  // car 3 is still for sale
    EXPECT_TRUE(on("buy2"));
}

TEST_F(MenuTest, TheSorryMessageGoesOneSecondAfterTheFirstOfTwoPresses) {
    openMenu();
    tap("maintocar");
    tap("right1");
    tap("buy1");
    run(0.5);
    tap("buy1");
    run(0.55);
    EXPECT_FALSE(on("sorry_txt"));  // the first press's routine hid it
    EXPECT_EQ(store->getInt(keys::cars), 0);
}

}  // namespace

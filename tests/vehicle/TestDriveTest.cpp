// The test drive scene as a player meets it (without drawing), and the shared settings that
// outlive scene loads.

#include "VehicleFixture.h"

#include "platform/minimap/Minimap.h"
#include "platform/ui/Ui.h"
#include "scenes/testdrive/TestDrive.h"

#include <nlohmann/json.hpp>

using namespace ic;
using namespace ic::test;

namespace {

// Runs the real scene with input, physics and UI but no window or renderer. The services are added
// by the member initialisers, so they are in place before SetUp loads the scene. `engine` must
// stay the first member: the others are built from it, and it is destroyed after them.
class TestDriveScene : public ::testing::Test {
protected:
    Engine engine{EngineConfig{"testdrive", false, 1}};
    Input& input = engine.addService(std::make_unique<Input>(engine, InputConfig{false}));
    PhysicsWorld& physics = engine.addService(std::make_unique<PhysicsWorld>(engine));
    ui::UiService& ui = engine.addService(std::make_unique<ui::UiService>(engine));

    void SetUp() override {
        engine.registerScene("testdrive", 3, buildTestDrive);
        ASSERT_TRUE(engine.loadSceneNow("testdrive"));
    }
    void run(double seconds) {
        // The added half rounds to the nearest frame; without it a quotient just under a whole
        // number would lose one.
        for (int i = 0; i < int(seconds / 0.02 + 0.5); ++i) engine.frame(0.02);
    }
    // Looked up afresh on each call, because the car button replaces the object and a kept pointer
    // would go stale.
    CarController* player() const {
        GameObject* o = engine.find("PlayerCar");
        return o ? o->getComponent<CarController>() : nullptr;
    }
};

TEST_F(TestDriveScene, LoadsCleanlyAndTheGetawayCarsLapTheCircuit) {
    EXPECT_FALSE(engine.log().contains(LogLevel::Error, ""));
    ASSERT_NE(player(), nullptr);
    ASSERT_NE(engine.find("canGroup"), nullptr);
    ASSERT_NE(engine.find("Minimap"), nullptr);
    auto* getaway = engine.find("car1")->getComponent<RouteDriver>();
    ASSERT_NE(getaway, nullptr);
    run(40);
    // 450 m in 40 s is a little over 40 km/h on average, so a car that stalls or crawls fails.
    EXPECT_GT(getaway->progress(), 450);
    EXPECT_EQ(getaway->resets(), 0);
    // The player's gas pedal drives the player's car, and the dash shows its speed.
    engine.find("canGroup")->getComponent<CarControls>()->gasPedal()->setPressed(true);
    run(3);
    EXPECT_GT(player()->speedKmh(), 40);
    auto* speed = engine.find("Speed")->getComponent<ui::Label>();
    // The label must match the speed as it stands after the last frame, rounded to whole km/h:
    // 41.6 reads "42".
    EXPECT_EQ(speed->text, std::to_string(static_cast<int>(std::lround(player()->speedKmh()))));
}

TEST_F(TestDriveScene, TheCarButtonSwapsThePoliceModelAndTheCameraAndMapFollowTheNewOne) {
    GameObject* first = engine.find("PlayerCar");
    // The position is copied before the click. Afterwards `first` serves only as an address to
    // compare and is not dereferenced.
    Vec3 at = first->transform().position();
    ASSERT_NE(ui.click(*engine.find("NextCar")), nullptr);
    run(0.5);
    GameObject* second = engine.find("PlayerCar");
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_LT(distance(second->transform().position(), at), 1.0f);
    EXPECT_EQ(engine.find("rc_Camera")->getComponent<CarCamera>()->target(), second);
    EXPECT_EQ(engine.find("Minimap")->getComponent<MinimapView>()->follow(), second);
    // Exactly one tagged object means the old car is gone, not merely renamed or left beside the
    // new one.
    EXPECT_EQ(engine.findAllWithTag("Player").size(), 1u);
}

TEST_F(TestDriveScene, TheGearboxButtonHandsTheGearsToTheGearButtons) {
    GameObject* buttons = engine.find("GearButtons");
    ASSERT_NE(buttons, nullptr);
    run(0.1);
    EXPECT_FALSE(buttons->activeSelf());
    ui.click(*engine.find("Gearbox"));
    run(0.1);
    EXPECT_TRUE(buttons->activeSelf());
    ui.click(*engine.find("upbtn"));
    EXPECT_EQ(player()->gear(), 2);
    ui.click(*engine.find("dwnbtn"));
    // From second, two presses reach reverse: 2 to 1, then 1 to reverse, with no neutral between.
    ui.click(*engine.find("dwnbtn"));
    EXPECT_EQ(player()->gear(), Gearbox::kReverse);
    ui.click(*engine.find("Gearbox"));
}

TEST(VehicleSettingsShared, OneObjectSurvivesSceneLoadsAndEachNewCarTakesItsCap) {
    DriveWorld w;
    w.engine.registerScene("a", 0, [](Engine&) {});
    w.engine.registerScene("b", 1, [](Engine&) {});
    ASSERT_TRUE(w.engine.loadSceneNow("a"));
    // This reference is kept across the load of scene "b", and comparing addresses below shows
    // that the object itself lived on rather than being rebuilt with the same values.
    auto& settings = VehicleSettings::shared(w.engine);
    settings.maxAngularVelocity = 0.6f;
    settings.automaticGear = false;
    ASSERT_TRUE(w.engine.loadSceneNow("b"));
    auto& again = VehicleSettings::shared(w.engine);
    EXPECT_EQ(&again, &settings);
    EXPECT_EQ(w.engine.findAllWithComponent(VehicleSettings::kTypeName).size(), 1u);
    EXPECT_FALSE(again.automaticGear);
    // The ground is built again after the scene loads, so that the car has something to stand on.
    buildTestTrack(w.engine);
    auto& car = w.spawnCar({}, 180);
    w.run(0.2);
    // Neither value was set on the car; both come from the shared settings.
    EXPECT_FLOAT_EQ(car.body()->maxAngularVelocity, 0.6f);
    EXPECT_FALSE(car.gearbox.automatic);

    // Staging through automation, with bad values refused.
    w.engine.log().clear();
    // The first value is out of range and the second is a number where a boolean is needed. Each
    // is refused by itself, keeps its old value and logs an error naming its key.
    settings.stage({{"maxAngularVelocity", -1}, {"automaticGear", 1}});
    EXPECT_FLOAT_EQ(settings.maxAngularVelocity, 0.6f);
    EXPECT_FALSE(settings.automaticGear);
    EXPECT_TRUE(w.engine.log().contains(LogLevel::Error, "maxAngularVelocity"));
    EXPECT_TRUE(w.engine.log().contains(LogLevel::Error, "automaticGear"));
    settings.stage({{"maxAngularVelocity", 2}, {"automaticGear", true}});
    EXPECT_FLOAT_EQ(settings.maxAngularVelocity, 2);
    EXPECT_TRUE(settings.automaticGear);

    // An unrelated object that happens to carry the name does not hide the settings.
    w.engine.createObject(std::string(VehicleSettings::kDefaultName));
    // The decoy has the default name but no settings component, so a lookup by name alone could
    // stop at it and create a second settings object. The count below rules that out.
    EXPECT_EQ(&VehicleSettings::shared(w.engine), &settings);
    EXPECT_EQ(w.engine.findAllWithComponent(VehicleSettings::kTypeName).size(), 1u);
    // Named ones are separate objects.
    auto& other = VehicleSettings::shared(w.engine, "au2");
    EXPECT_NE(&other, &settings);
    // Asking again for the same name gives the object made the first time.
    EXPECT_EQ(&VehicleSettings::shared(w.engine, "au2"), &other);
}

}  // namespace

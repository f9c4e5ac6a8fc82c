// Cars in the city: they stand and drive on its roads, crash into its buildings and fall off
// its quay into the harbour's fall zone.

#include "CityFixture.h"

#include <cmath>

using namespace ic;
using namespace ic::test;

namespace {

// One road to drive: `spawn` is looked up both as a spawn point and as a road, so the name must
// exist in the layout under both.
struct DriveCase {
    const char* spawn;
    float seconds;
    float minDistance;
};

class CityDrive : public ::testing::TestWithParam<DriveCase> {};

TEST_P(CityDrive, StandsOnTheRoadAndDrivesItsStraight) {
    const DriveCase& c = GetParam();
    CityWorld w;
    const city::SpawnPoint* s = w.layout.spawn(c.spawn);
    ASSERT_NE(s, nullptr);
    CarController& car = w.spawnCar(*s);
    // 75 frames of 0.02 s let the car settle on its wheels, so the drop at the start does not
    // count in the distance measured from `start`.
    w.run(1.5);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(car.wheel(i)->isGrounded()) << "wheel " << i;
    Vec3 start = car.body()->gameObject().transform().position();
    EXPECT_NEAR(start.y, s->position.y, 1.0f) << "the car rests on the asphalt, not below it";

    w.input->setAxisOverride("Vertical", 1);
    w.run(c.seconds);
    Vec3 end = car.body()->gameObject().transform().position();
    Vec3 heading = Quat::angleAxis(s->heading, Vec3::up()) * Vec3::forward();
    Vec3 moved = end - start;
    // The heading is a level unit vector, so this dot product is the distance driven along the
    // road and what remains is sideways drift. With heading 90 (+X) and a move of (45, 0, 2),
    // `along` is 45 and the drift is 2, under the limit of 3.
    float along = moved.x * heading.x + moved.z * heading.z;
    Vec3 side = moved - heading * along;
    EXPECT_GT(along, c.minDistance);
    EXPECT_LT(std::hypot(side.x, side.z), 3.0f) << "drifted out of its lane";
    EXPECT_GT(car.speedKmh(), 50);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(car.wheel(i)->isGrounded()) << "wheel " << i;
    // Still on the road it started on (a ray from above would meet the car itself).
    ASSERT_NE(w.layout.road(c.spawn), nullptr);
    EXPECT_TRUE(city::roadBox(*w.layout.road(c.spawn)).contains({end.x, 0, end.z}));
}

// The last argument names each case after its spawn point, so these strings must stay unique and
// free of spaces.
INSTANTIATE_TEST_SUITE_P(OnePerRoadKind, CityDrive,
                         ::testing::Values(DriveCase{"harbour_drive", 12, 150}, DriveCase{"west_ring", 6, 40},
                                           DriveCase{"central_boulevard", 6, 40}, DriveCase{"second_street", 6, 40}),
                         [](const auto& info) { return std::string(info.param.spawn); });

TEST(CityCrash, ACarDrivenIntoABuildingHitsIt) {
    CityWorld w;
    // The first building whose front faces east: a car on the street in front runs west into it.
    const city::PlacedBuilding* target = nullptr;
    for (const city::PlacedBuilding& b : w.layout.buildings)
        if (b.yaw == 90) {
            target = &b;
            break;
        }
    ASSERT_NE(target, nullptr);
    // Half the depth plus 8 along +X: a depth of 12 puts the car 14 from the building's position,
    // facing west at -90.
    city::SpawnPoint at{"crash", city::RoadKind::Street, target->position + Vec3{target->plan.depth * 0.5f + 8, 0, 0},
                        -90};
    CarController& car = w.spawnCar(at);
    auto& log = car.gameObject().addComponent<EventLog>();
    w.run(0.5);
    car.body()->setVelocity({-12, 0, 0});
    w.run(2);
    ASSERT_FALSE(log.hit.empty());
    // Other contacts may be logged too, so the whole list is searched, not just its first entry.
    EXPECT_NE(std::find(log.hit.begin(), log.hit.end(), "building"), log.hit.end());
    EXPECT_GT(car.gameObject().transform().position().x, target->position.x) << "went through the wall";
}

TEST(CityHarbour, ACarPushedOffTheQuayEntersTheUndercube) {
    CityWorld w;
    const city::SpawnPoint* quay = w.layout.spawn("quay");
    ASSERT_NE(quay, nullptr);
    // The log goes on the zone, not the car, and before the first frame, so an entry while the car
    // settles would show up too.
    auto& zone = w.engine.find("undercube_harbour")->addComponent<EventLog>();
    CarController& car = w.spawnCar(*quay);
    w.run(1);
    EXPECT_TRUE(zone.entered.empty()) << "a car standing on the quay is not in the water";
    car.body()->setVelocity({8, 0, 0});
    w.run(4);
    ASSERT_FALSE(zone.entered.empty());
    EXPECT_EQ(zone.entered.front(), "PlayerCar");
    EXPECT_GT(car.gameObject().transform().position().x, w.layout.quayEdgeX);
    EXPECT_LT(car.gameObject().transform().position().y, city::kFallZoneTop);
}

}  // namespace

/*
 * Turns a table of fifteen small builders into course data measured from the lot's bays.
 * parkingCourses checks the lot, then gives each builder a fresh CourseMaker and collects the
 * finished Course. Call order matters inside a builder: target comes before intoBay, which reads
 * the chosen bay, and the path grows in the order its legs are called. arrowsAt comes after the
 * path, because it takes path indexes and skips those with no next point. X reads row 0, so bay i
 * of each row is taken to stand in one column.
 */
#include "scenes/gameplay/ParkingCourses.h"

#include "scenes/gameplay/ParkingCourseMaker.h"

#include <cstddef>
#include <iterator>
#include <vector>

namespace ic::parking {

namespace {

using detail::CourseMaker;

// The path is only the spawn and the bay's end, so arrowsAt could place an arrow only under the
// car; arrowAt sets one halfway by hand.
void straightIn(CourseMaker& m) {
    m.target(1, 7);
    m.spawn(m.X(7), 15.55f, 180);
    m.intoBay();
    m.arrowAt(m.X(7), 8, 180);
    m.cars(1, {2, 11});
    m.cars(2, {0, 13});
}

void quarterTurnDownAConeLane(CourseMaker& m) {
    float x = m.X(5);
    m.target(1, 5);
    // Starts 8 m short of the turn's first point at x + kQuarterRadius, facing west along the
    // aisle.
    m.spawn(x + kQuarterRadius + 8, kAisleZ, 270);
    m.quarterTurn(x, kAisleZ, true);
    m.intoBay();
    m.arrowsAt({1, 4, 7});
    // 5.2 m at about 1.8 m rounds to three gaps, so four cones a side. The rows stand 4.6 m apart
    // between centres.
    m.cones(x - 2.3f, 6.0f, x - 2.3f, 0.8f, 1.8f);
    m.cones(x + 2.3f, 6.0f, x + 2.3f, 0.8f, 1.8f);
    m.cars(1, {1, 10});
    m.cars(2, {0, 12});
    m.cars(0, {3});
}

void turnIn(CourseMaker& m) {
    float x = m.X(10);
    m.target(1, 10);
    // 12 m is the two radii uTurn steps back from the column. The spawn must share that x, or the
    // first leg would not run straight north.
    m.spawn(x - 12, 15.05f, 0);
    m.uTurn(x, true);
    m.intoBay();
    // Points 1 to 7 are the first quarter circle and 7 to 13 the second, so 4 and 10 lie halfway
    // round each.
    m.arrowsAt({1, 4, 7, 10});
    m.cone(x - 1.6f, 0.5f);
    m.cone(x + 1.6f, 0.5f);
    m.cars(1, {8, 12});
    m.cars(2, {2, 3});
    m.cars(0, {9});
}

void neighbours(CourseMaker& m) {
    float x = m.X(5);
    m.target(2, 5);
    m.spawn(x + 12, 15.05f, 0);
    m.uTurn(x, false);
    m.intoBay();
    m.arrowsAt({1, 4, 7, 10});
    m.cars(2, {4, 6, 10, 11});
    m.cars(1, {0, 1, 5, 12, 13});
}

void theGap(CourseMaker& m) {
    float x = m.X(10);
    m.target(0, 10);
    m.spawn(x - kQuarterRadius - 8, kAisleZ, 90);
    m.quarterTurn(x, kAisleZ, false);
    m.intoBay();
    m.arrowsAt({1, 4, 7});
    m.cars(2, {5, 6, 13});
    m.cars(1, {9, 11, 2});
    // Bay 10 stays empty in the two rows behind as well, since the car drives through them to
    // reach the front row.
    m.cars(0, {9, 11});
}

void fromTheStreet(CourseMaker& m) {
    float x = m.X(12);
    m.target(2, 12);
    // This lays the spawn, the whole path and the last leg into the bay, so no intoBay follows.
    m.fromTheStreetRoundTheBack(x);
    m.arrowsAt({1, 3, 7, 10, 14});
    // Bays 6 and 7 stay free in each row for the drive up the middle.
    for (int row = 0; row < 3; ++row) m.cars(row, {5, 8});
    m.cars(2, {10, 11, 13});
    m.cars(0, {1, 12});
}

void slalom(CourseMaker& m) {
    float x = m.X(13);
    m.target(2, 13);
    m.spawn(-17, 15.05f, 90);
    // Passes north of the cones at x -11 (16.6 against 13.8) and south of those at x -3 (13.9
    // against 16.4). The last point is where the arc begins.
    m.via({{-14, 15.8f}, {-11, 16.6f}, {-7, 15.2f}, {-3, 13.9f}, {1, 15.5f}, {6, 20.5f}, {x - kRadius, kBehindZ}});
    m.arc(x - kRadius, kTurnZ, kRadius, 0, 90);
    m.intoBay();
    m.arrowsAt({2, 4, 6, 10});
    m.cones(-11, 12.3f, -11, 13.8f, 0.75f);
    m.cones(-3, 16.4f, -3, 18.2f, 0.9f);
    m.cars(2, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
}

void backIn(CourseMaker& m) {
    float x = m.X(6);
    m.target(1, 6, true);
    m.spawn(x, 4.4f, 0);
    // Called straight after the spawn, this marks point 0, so the whole path is backed along.
    m.reverse();
    m.intoBay();
    m.arrowAt(x, 0.3f, 180);
    m.shutColumn(x, 9.2f);
    m.cars(1, {5, 7});
    m.cars(2, {3, 10});
}

void gates(CourseMaker& m) {
    float x = m.X(8);
    m.target(1, 8);
    m.spawn(-17, 15.05f, 0);
    m.via({{-17, kTurnZ}});
    m.arc(-17 + kRadius, kTurnZ, kRadius, -90, 0);
    m.via({{-7, kBehindZ}, {-3, kBehindZ}, {x - kRadius, kBehindZ}});
    m.arc(x - kRadius, kTurnZ, kRadius, 0, 90);
    m.intoBay();
    m.arrowsAt({1, 5, 8, 9, 13});
    // Gate one leaves 4.6 m, gate two 3.6 m.
    for (float dz : {3.3f, 5.3f}) {
        // Turned by 90, a barrier's 2 m width runs along Z. At 3.3 m its inner end is 2.3 m from
        // the path, giving 4.6 m in all; the one at 5.3 m continues it without a gap.
        m.barrier(-7, kBehindZ - dz, 90);
        m.barrier(-7, kBehindZ + dz, 90);
    }
    for (float dz : {2.8f, 4.8f}) {
        m.barrier(-3, kBehindZ - dz, 90);
        m.barrier(-3, kBehindZ + dz, 90);
    }
    m.cars(2, {3, 4, 5, 7, 9, 10, 11});
    m.cars(1, {7, 9, 12});
}

void twoRows(CourseMaker& m) {
    float x = m.X(3);
    m.target(0, 3);
    m.spawn(x + 12, 15.05f, 0);
    m.uTurn(x, false);
    m.intoBay();
    m.arrowsAt({1, 4, 7, 10, 13});
    m.cars(2, {1, 2, 4, 5, 9});
    m.cars(1, {2, 4, 11});
    m.cars(0, {2, 4, 12});
}

// Bay 10 of the back row must stay empty, as the car backs through it to the middle row.
void reverseThroughTheGap(CourseMaker& m) {
    float x = m.X(10);
    m.target(1, 10, true);
    m.spawn(x, 15.5f, 0);
    m.reverse();
    m.intoBay();
    m.arrowAt(x, 6.5f, 180);
    m.shutColumn(x, 20.5f);
    m.cars(2, {8, 9, 11, 12});
    m.cars(1, {9, 11, 3});
}

void vans(CourseMaker& m) {
    float x = m.X(3);
    m.target(2, 3, true);
    m.spawn(x + 12, 16.8f, 270);
    m.via({{x - 9, 16.8f}});
    // Point 1, 9 m beyond the bay's column, is both the last one driven forwards and the first
    // backed from. Moving this call past the next via would shift the change of direction.
    m.reverse();
    m.via({{x - 5, 16.8f}});
    m.arc(x - 5, 11.8f, 5, 0, 90);
    m.intoBay();
    m.arrowsAt({0, 3, 6});
    // carOf fixes the model, which car would otherwise pick from row, bay and level.
    m.carOf(2, 2, kit::CarModel::Van);
    m.carOf(2, 4, kit::CarModel::Van, false);
    m.cars(2, {5, 6, 7, 8, 9, 10, 11, 12, 13});
    m.cars(1, {2, 3, 4, 9});
}

void traffic(CourseMaker& m) {
    float x = m.X(12);
    m.target(0, 12);
    m.fromTheStreetRoundTheBack(x);
    m.arrowsAt({1, 3, 7, 10, 14, 16});
    for (int row = 0; row < 3; ++row) m.cars(row, {5, 8, 11, 13});
    m.cars(2, {13, 1});
    m.cars(0, {2, 3});
    // A car looking for a space along the front aisle, west of the way up.
    m.shuttle(kit::CarModel::Hatchback, -17.5f, -8.35f, -6.0f, -8.35f, 2.2f);
}

void reverseRound(CourseMaker& m) {
    float x = m.X(13);
    m.target(2, 13, true);
    m.spawn(5, 16.8f, 270);
    m.reverse();
    m.via({{x - 5, 16.8f}});
    m.arc(x - 5, 11.8f, 5, 0, 90);
    m.intoBay();
    m.arrowsAt({1, 4});
    // Two 3 m barriers centred 1.5 m either side of the row's middle join into one 6 m wall,
    // longer than the 5.2 m bay.
    m.jersey(20.0f, m.Z(2) - 1.5f, 0);
    m.jersey(20.0f, m.Z(2) + 1.5f, 0);
    m.cars(2, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
}

void finalTest(CourseMaker& m) {
    float x = m.X(10);
    m.target(2, 10, true);
    m.spawn(1.5f, -42, 0);
    m.via({{1.5f, -26}, {0, -15}, {0, 12.8f}});
    m.arc(4.5f, 12.8f, 4.5f, -90, 0);
    m.via({{19, 17.3f}});
    m.reverse();
    m.via({{x + 5.5f, 17.3f}});
    // The angle runs to -90 because the car backs in from the east; vans comes from the west and
    // uses +90.
    m.arc(x + 5.5f, 11.8f, 5.5f, 0, -90);
    m.intoBay();
    m.arrowsAt({1, 3, 8, 11, 14});
    // The 2 m barriers leave 5 m open, from x -1.8 to 3.2, around the slanting path, which crosses
    // here near x 0.7.
    m.barrier(-2.8f, -20, 0);
    m.barrier(4.2f, -20, 0);
    for (float side : {-2.0f, 2.0f}) m.cones(side, -10.5f, side, 5.5f, 2.0f);
    // Traffic either side of the cone lane: the front aisle's west half, the middle aisle's east.
    m.shuttle(kit::CarModel::Sedan, -17.5f, -8.35f, -6.5f, -8.35f, 2.0f);
    m.shuttle(kit::CarModel::Suv, 18.0f, 3.35f, 7.0f, 3.35f, 2.4f);
    m.cars(2, {0, 1, 2, 3, 4, 5, 8, 9, 11, 12});
    m.cars(1, {5, 8, 1, 12});
    m.cars(0, {5, 8, 10});
}

// The table is sized by kCourses, so a missing entry would leave a null build for parkingCourses
// to call.
struct CourseEntry {
    const char* title;
    void (*build)(CourseMaker&);
};

// The levels in the order they are played, each with the title the player reads.
const CourseEntry kCourseTable[kCourses] = {
    {"Straight in: drive down the column into the glowing bay", straightIn},
    {"Quarter turn: left off the back aisle, down a lane of cones into the bay", quarterTurnDownAConeLane},
    {"Turn in: swing round from the back aisle into the bay", turnIn},
    {"Neighbours: round from the east into the back row, a car on either side", neighbours},
    {"The gap: a right turn off the back aisle, through the middle row's gap to the front row", theGap},
    {"From the street: up the middle, round behind the lot and into the back row", fromTheStreet},
    {"Slalom: weave through the cones along the back aisle", slalom},
    {"Back in: the way ahead is shut, reverse straight into the bay", backIn},
    {"Gates: two barrier gates behind the lot, then through the gap", gates},
    {"Two rows: thread the back and middle rows into the front row", twoRows},
    {"Reverse through the gap: back through the back row into the middle row", reverseThroughTheGap},
    {"Vans: along the back aisle past the bay, then back in between two vans", vans},
    {"Traffic: in from the street past a moving car, round the back, down two rows", traffic},
    {"Reverse round: back round the corner into the end bay by the wall", reverseRound},
    {"Final test: up a cone lane between moving cars, past the bay and back into it", finalTest},
};

// The courses need three rows of at least fourteen bays.
bool lotFitsTheCourses(const city::CityLayout& layout) {
    // The highest index used is bay 13 of row 2: with 14 a row that is 2 * 14 + 13 = 41, inside
    // the 42 required.
    return layout.bays.size() >= static_cast<size_t>(3 * layout.carPark.baysPerRow) && layout.carPark.baysPerRow >= 14;
}

}  // namespace

// Returns an empty list for a lot that is too small, which buildParkingLevels notices by the
// count.
std::vector<Course> parkingCourses(const city::CityLayout& layout) {
    std::vector<Course> out;
    if (!lotFitsTheCourses(layout)) return out;
    for (size_t i = 0; i < std::size(kCourseTable); ++i) {
        // The level number also feeds the parked cars' models, paint and facing, so reordering the
        // table changes how the courses look.
        CourseMaker m(layout, static_cast<int>(i + 1), kCourseTable[i].title);
        kCourseTable[i].build(m);
        out.push_back(m.done());
    }
    return out;
}

}  // namespace ic::parking

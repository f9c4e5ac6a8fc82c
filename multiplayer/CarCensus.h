#pragma once
// What one process sees of the players' cars, for the load lines of a server and of a bot: how
// many there are, and how many are in a state no car of the town can be in (a position that is
// no number, or outside the town's box; a damage state outside 0 to 3; the owner's health past
// anything contacts leave).

namespace ic {

class Engine;

struct CarCensus {
    int cars = 0;
    int notFinite = 0;
    int outsideTown = 0;
    int badDamage = 0;  // a damage state outside 0 to 3, or the owner's health out of its range
    int impossible() const { return notFinite + outsideTown + badDamage; }
};

CarCensus takeCarCensus(Engine& engine);

}  // namespace ic

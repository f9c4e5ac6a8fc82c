// The town's traffic graph: worked out from the road layout, it keeps every invariant the
// traffic driver relies on, and the scene check finds the content errors it would trip over.

#include "platform/core/Engine.h"
#include "scenes/city/City.h"
#include "scenes/traffic/TrafficGraph.h"
#include "traffic/Traffic_Node.h"
#include "traffic/Traffic_SpawnPoint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace ic;
using namespace ic::traffic;

namespace {

const TrafficGraph& townGraph() {
    static const TrafficGraph g = buildTrafficGraph(city::defaultCityLayout());
    return g;
}

bool onAsphalt(const city::CityLayout& layout, Vec3 p) {
    for (const city::RoadLine& r : layout.roads)
        if (city::roadBox(r).contains({p.x, 0, p.z})) return true;
    return false;
}

TEST(TrafficGraph, TheTownsGraphHasNoDeadEndsAndEveryNodeReachesEveryOther) {
    const TrafficGraph& g = townGraph();
    EXPECT_GE(g.nodes.size(), 80u);
    EXPECT_GE(g.spawns.size(), 20u);
    std::vector<std::string> errors = graphErrors(g);
    EXPECT_TRUE(errors.empty()) << errors.size() << " errors, first: " << errors.front();
}

TEST(TrafficGraph, NodesLieInTheRightHandLaneOnTheAsphaltAndStopsWaitBeforeJunctions) {
    city::CityLayout layout = city::defaultCityLayout();
    const TrafficGraph& g = townGraph();
    int stops = 0;
    for (const GraphNode& n : g.nodes) {
        EXPECT_TRUE(onAsphalt(layout, n.position)) << n.name;
        stops += n.stop;
        // A link is a short hop: along a lane, across a junction or round a road end.
        for (int next : n.next)
            EXPECT_LT(distance(n.position, g.nodes[static_cast<size_t>(next)].position), 40.0f) << n.name;
    }
    EXPECT_GT(stops, 4);
    // Northbound on market street keeps to the east of its centre line (traffic keeps right).
    const city::RoadLine* market = layout.road("market_street");
    ASSERT_NE(market, nullptr);
    auto north = std::find_if(g.nodes.begin(), g.nodes.end(),
                              [](const GraphNode& n) { return n.name == "node_market_street_n1"; });
    ASSERT_NE(north, g.nodes.end());
    EXPECT_NEAR(north->position.x, market->offset + city::kOuterLane, 1e-3);
    const GraphNode& after = g.nodes[static_cast<size_t>(north->next.front())];
    EXPECT_GT(after.position.z, north->position.z);
}

TEST(TrafficGraph, AJunctionLeadsOnOrRightNeverLeftAcrossACrossingNeverBackAndNeverIntoADeadEnd) {
    const TrafficGraph& g = townGraph();
    // The heading into a node (from the node before it) and out of the node after it.
    std::vector<int> before(g.nodes.size(), -1);
    for (size_t i = 0; i < g.nodes.size(); ++i)
        for (int next : g.nodes[i].next) before[static_cast<size_t>(next)] = static_cast<int>(i);
    int choices = 0, rights = 0, lefts = 0;
    for (size_t i = 0; i < g.nodes.size(); ++i) {
        const GraphNode& n = g.nodes[i];
        if (n.next.size() < 2) continue;
        ++choices;
        ASSERT_GE(before[i], 0) << n.name;
        Vec3 in = (n.position - g.nodes[static_cast<size_t>(before[i])].position).normalized();
        bool left = false;
        for (int next : n.next) {
            const GraphNode& out = g.nodes[static_cast<size_t>(next)];
            Vec3 onward = (g.nodes[static_cast<size_t>(out.next.front())].position - out.position).normalized();
            float turn = cross(in, onward).y;  // > 0 turns right, < 0 left
            EXPECT_GT(dot(in, onward), -0.5f) << n.name << " leads back the way it came";
            left |= turn < -0.5f;
            rights += turn > 0.5f;
        }
        // Where four roads cross, a car goes on or right, never left: no node leads three ways.
        EXPECT_LE(n.next.size(), 2u) << n.name;
        lefts += left;
    }
    EXPECT_GT(choices, 10);
    EXPECT_GT(lefts, 4) << "left turns where three roads meet";
    EXPECT_GT(rights, 10);
    // The car park's access road ends at the lot: traffic keeps out of it (and so never has to
    // turn round in it).
    for (const GraphNode& n : g.nodes) EXPECT_EQ(n.name.find("car_park_access"), std::string::npos) << n.name;
}

TEST(TrafficGraph, SpawnPointsFaceTheirFirstNodeAlongTheLane) {
    const TrafficGraph& g = townGraph();
    for (const GraphSpawn& s : g.spawns) {
        const GraphNode& first = g.nodes[static_cast<size_t>(s.firstNode)];
        Vec3 d = first.position - s.position;
        Vec3 facing = Quat::angleAxis(s.heading, Vec3::up()) * Vec3::forward();
        EXPECT_GT(dot(d.normalized(), facing), 0.999f) << s.name;
        EXPECT_GT(d.length(), 1.0f) << s.name;
    }
    // Places kept clear (the players' start positions) get no traffic car.
    GraphSettings clear;
    clear.keepClear = {g.spawns[3].position};
    TrafficGraph kept = buildTrafficGraph(city::defaultCityLayout(), clear);
    EXPECT_EQ(kept.spawns.size(), g.spawns.size());
    for (const GraphSpawn& s : kept.spawns)
        EXPECT_GE(distance(s.position, clear.keepClear[0]), clear.keepClearRadius) << s.name;
    // No two cars start on top of each other.
    for (size_t i = 0; i < g.spawns.size(); ++i)
        for (size_t k = i + 1; k < g.spawns.size(); ++k)
            EXPECT_GT(distance(g.spawns[i].position, g.spawns[k].position), 12.0f)
                << g.spawns[i].name << " " << g.spawns[k].name;
}

TEST(TrafficGraph, BrokenGraphsAreReportedNotDriven) {
    struct Case {
        const char* what;
        TrafficGraph graph;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"no next node", {{{"a", {}, false, {1}}, {"b", {}, false, {}}}, {}}, "b: no next node"},
        {"next outside", {{{"a", {}, false, {7}}}, {}}, "a: next node 7 is not in the graph"},
        {"no first node", {{{"a", {}, false, {0}}}, {{"s", {}, 0, -1}}}, "s: no first node"},
        {"one-way trap", {{{"a", {}, false, {1}}, {"b", {}, false, {1}}}, {}}, "b: does not lead back to a"},
        {"empty", {}, "the graph has no nodes"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> errors = graphErrors(c.graph);
        EXPECT_NE(std::find(errors.begin(), errors.end(), c.error), errors.end()) << c.what;
    }
}

TEST(TrafficGraph, PlacedInASceneTheNodesAndSpawnPointsPassTheContentCheck) {
    Engine engine(EngineConfig{"traffic", false, 1});
    GameObject& root = engine.createObject("TrafficGraph");
    std::vector<GameObject*> spawns = placeTrafficGraph(engine, townGraph(), root);
    ASSERT_EQ(spawns.size(), townGraph().spawns.size());
    EXPECT_TRUE(sceneGraphErrors(engine).empty());
    auto* first = spawns.front()->getComponent<Traffic_SpawnPoint>();
    ASSERT_NE(first->FirstNode, nullptr);
    EXPECT_EQ(first->FirstNode->name(),
              townGraph().nodes[static_cast<size_t>(townGraph().spawns.front().firstNode)].name);

    // Content errors a hand edit could make: a node with nowhere to go, a link to a plain
    // object, a spawn point without a first node.
    GameObject* node = engine.find(townGraph().nodes[5].name);
    ASSERT_NE(node, nullptr);
    node->getComponent<Traffic_Node>()->NextNodes.clear();
    engine.find(townGraph().nodes[9].name)->getComponent<Traffic_Node>()->NextNodes.push_back(&root);
    spawns.back()->getComponent<Traffic_SpawnPoint>()->FirstNode = nullptr;
    std::vector<std::string> errors = sceneGraphErrors(engine);
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_NE(errors[0].find("no next node"), std::string::npos);
    EXPECT_NE(errors[1].find("without a Traffic_Node"), std::string::npos);
    EXPECT_NE(errors[2].find("first node"), std::string::npos);
}

}  // namespace

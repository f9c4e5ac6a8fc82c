#pragma once
// The traffic graph of the town, worked out from the city's road layout: nodes along the
// right-hand lane of both directions of every road between two junctions, straight on and
// right turns at every junction (left only where three roads meet), and `Stop` nodes on the
// minor roads' approaches to their junctions. Nothing here is typed in by hand, so a change to
// the roads carries the traffic with it.

#include "platform/core/Math.h"
#include "scenes/city/CityLayout.h"

#include <string>
#include <vector>

namespace ic {
class Engine;
class GameObject;
}  // namespace ic

namespace ic::traffic {

struct GraphSettings {
    float laneOffset = city::kOuterLane;  // from a road's centre line to the lane traffic keeps to
    float nodeSpacing = 36;               // most metres between two nodes along a lane
    float junctionClearance = 10;         // a lane ends this far before a junction's centre
    int spawnPoints = 32;                 // spread evenly over the mid-lane nodes
    // Places where no traffic car may start (the players' start positions), and how far clear.
    std::vector<Vec3> keepClear;
    float keepClearRadius = 20;
};

struct GraphNode {
    std::string name;
    Vec3 position{};
    bool stop = false;
    std::vector<int> next;  // indices into TrafficGraph::nodes
};

struct GraphSpawn {
    std::string name;
    Vec3 position{};
    float heading = 0;  // degrees about Y, 0 looking north
    int firstNode = -1;
};

struct TrafficGraph {
    std::vector<GraphNode> nodes;
    std::vector<GraphSpawn> spawns;
};

TrafficGraph buildTrafficGraph(const city::CityLayout& layout, const GraphSettings& settings = {});

// The content errors of a graph as data: nodes without a next node, links to no node, spawn
// points without a first node, and nodes that cannot be reached from every other node.
std::vector<std::string> graphErrors(const TrafficGraph& graph);

// Makes the graph's scene objects under `parent`: one object with a Traffic_Node per node and
// one with a Traffic_SpawnPoint per spawn point. Returns the spawn points in order.
std::vector<GameObject*> placeTrafficGraph(Engine& engine, const TrafficGraph& graph, GameObject& parent);

// The same invariants checked on scene objects as the traffic driver will meet them: every
// Traffic_Node lists a next node, every next node and first node carries a Traffic_Node.
std::vector<std::string> sceneGraphErrors(Engine& engine);

}  // namespace ic::traffic

/*
 * Turns the city's road lines into a directed graph of lane nodes, checks that graph and makes
 * scene objects from it. Building goes in a fixed order: laneOf chains nodes along each direction
 * of a road and notes where the chain leaves and meets junctions, junctionTurns joins those loose
 * ends, and spawns picks starting places from the nodes in between. Until the scene objects exist,
 * nodes refer to each other by index into one list, which placeTrafficGraph then turns into object
 * pointers. There is a check for either form: graphErrors for the indices and sceneGraphErrors for
 * the pointers.
 */
#include "scenes/traffic/TrafficGraph.h"

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "traffic/Traffic_Node.h"
#include "traffic/Traffic_SpawnPoint.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <queue>
#include <tuple>

namespace ic::traffic {

namespace {

// Slack in metres for comparing coordinates. A junction at 99.995 on a road that ends at 100
// counts as lying on that end, so no dead end is added behind it.
constexpr float kEps = 0.01f;

// A place along a road where its lanes end: a junction with other roads, or a road end that
// meets nothing (a dead end).
struct LaneEnd {
    float along = 0;
    int junction = -1;  // index into the junction list, or -1 for a dead end
};

// Finds the junctions whose cross coordinate matches the road's offset and which lie within its
// length, sorted by rising `along`. Only the first and last entry can be dead ends.
std::vector<LaneEnd> laneEndsOf(const city::RoadLine& road, const std::vector<city::Junction>& js) {
    std::vector<LaneEnd> out;
    for (size_t i = 0; i < js.size(); ++i) {
        float across = road.alongZ ? js[i].position.x : js[i].position.z;
        float along = road.alongZ ? js[i].position.z : js[i].position.x;
        if (std::fabs(across - road.offset) < kEps && along > road.from - kEps && along < road.to + kEps)
            out.push_back({along, static_cast<int>(i)});
    }
    std::sort(out.begin(), out.end(), [](const LaneEnd& a, const LaneEnd& b) { return a.along < b.along; });
    // A road that meets no junction gets a dead end here and another at `to`. This line also
    // guarantees that `out` is not empty when the next one calls back().
    if (out.empty() || out.front().along > road.from + kEps) out.insert(out.begin(), {road.from, -1});
    if (out.back().along < road.to - kEps) out.push_back({road.to, -1});
    return out;
}

// The right-hand side of a car driving along the road in direction `dir` (+1 towards `to`).
Vec3 rightOf(const city::RoadLine& road, int dir) {
    // Northbound along +z, the right-hand side is +x; eastbound along +x, it is -z. Driving the
    // other way flips the sign, which puts the two directions on opposite sides of the centre
    // line.
    return road.alongZ ? Vec3{static_cast<float>(dir), 0, 0} : Vec3{0, 0, static_cast<float>(-dir)};
}

const char* compass(const city::RoadLine& road, int dir) {
    if (road.alongZ) return dir > 0 ? "n" : "s";
    return dir > 0 ? "e" : "w";
}

// Working state for one build. It holds the layout and settings by reference, so it must not
// outlive the arguments of buildTrafficGraph.
struct Builder {
    const city::CityLayout& layout;
    const GraphSettings& s;
    std::vector<city::Junction> js;
    TrafficGraph g;
    // Lanes meeting a junction: (junction, road, dir) → the last node before it / the first after it.
    std::map<std::tuple<int, int, int>, int> approach, exit;
    std::vector<int> spawnCandidates;  // mid-lane nodes, in lane order

    // Hands back an index and not a reference, because the node list may reallocate as it grows.
    int addNode(std::string name, Vec3 position) {
        g.nodes.push_back({std::move(name), position, false, {}});
        return static_cast<int>(g.nodes.size()) - 1;
    }
    void link(int from, int to) { g.nodes[static_cast<size_t>(from)].next.push_back(to); }

    // Lays one chain of nodes per stretch between neighbouring lane ends. Chains stop short of the
    // junctions and are not joined to each other here; junctionTurns bridges the gaps.
    void laneOf(int roadIndex, int dir) {
        const city::RoadLine& road = layout.roads[static_cast<size_t>(roadIndex)];
        std::vector<LaneEnd> ends = laneEndsOf(road, js);
        // A road that ends in nothing (the car park's access) is left to the players: two
        // cars turning round in its end would block each other for good.
        if (ends.front().junction < 0 || ends.back().junction < 0) return;
        // After this, `a` is the end a car leaves and `b` the one it drives towards in both
        // directions; for -1 the `along` values fall from a to b.
        if (dir < 0) std::reverse(ends.begin(), ends.end());
        int counter = 0;
        for (size_t k = 0; k + 1 < ends.size(); ++k) {
            const LaneEnd& a = ends[k];
            const LaneEnd& b = ends[k + 1];
            float start = a.along + static_cast<float>(dir) * s.junctionClearance;
            float end = b.along - static_cast<float>(dir) * s.junctionClearance;
            // Multiplying by dir makes the length positive either way. With a clearance of 10,
            // junctions 20 m apart leave 0 and are skipped, so no exit or approach is recorded and
            // no turn leads into that stretch.
            if ((end - start) * static_cast<float>(dir) < 1) continue;  // too short a stretch to drive
            // Rounding up keeps the gaps at or below nodeSpacing. Junctions at 0 and 100 with a
            // clearance of 10 leave 80 m; 80 / 36 rounds up to 3 pieces of about 26.7 m, which
            // makes 4 nodes, 2 of them mid-lane.
            int pieces = std::max(1, static_cast<int>(std::ceil(std::fabs(end - start) / s.nodeSpacing)));
            int first = -1, previous = -1;
            for (int i = 0; i <= pieces; ++i) {
                float along = start + (end - start) * static_cast<float>(i) / static_cast<float>(pieces);
                Vec3 p = road.at(along) + rightOf(road, dir) * s.laneOffset;
                int node = addNode("node_" + road.name + "_" + compass(road, dir) + std::to_string(counter++), p);
                if (previous >= 0) link(previous, node);
                if (first < 0) first = node;
                // The two end nodes are left out, so a car does not start at a junction. It also
                // means each candidate has a following node in its own lane, which spawns relies
                // on.
                if (i > 0 && i < pieces) spawnCandidates.push_back(node);
                previous = node;
            }
            // The direction is part of the key because a road running through a junction leaves it
            // both ways. Roads with dead ends returned early, so the junction index is never -1
            // here or below.
            exit[{a.junction, roadIndex, dir}] = first;
            approach[{b.junction, roadIndex, dir}] = previous;
        }
    }

    Vec3 laneHeading(int roadIndex, int dir) const {
        return layout.roads[static_cast<size_t>(roadIndex)].direction() * static_cast<float>(dir);
    }

    // Gives the last node of each lane its next nodes: the first nodes of lanes leaving the same
    // junction, sorted by the angle between the two headings. It needs the lanes of all roads in
    // place, as an exit missing from the map would be a missing turn.
    void junctionTurns() {
        for (auto& [key, in] : approach) {
            auto [j, road, dir] = key;
            // Straight on or right at a crossing; no left turn there. Left turns cut across the
            // oncoming lane, and two cars that see each other in a crossing wait for one another.
            std::vector<int> straight, right, left, uTurn;
            Vec3 inHeading = laneHeading(road, dir);
            for (auto& [okey, out] : exit) {
                auto [oj, oroad, odir] = okey;
                if (oj != j) continue;
                // Coming in north (0,0,1) and leaving east (1,0,0) gives +1, a right turn; leaving
                // west gives -1, a left turn.
                float turn = cross(inHeading, laneHeading(oroad, odir)).y;
                // Must be tested first: turning back on the same road also gives a cross product
                // of 0 and would otherwise count as straight on.
                if (oroad == road && odir == -dir)
                    uTurn.push_back(out);
                else if (turn < -0.5f)
                    left.push_back(out);
                else if (turn > 0.5f)
                    right.push_back(out);
                else
                    straight.push_back(out);
            }
            // Left only where three roads meet: without it the lanes round the edge of the town
            // could never be reached or left again.
            std::vector<int> outs = straight;
            outs.insert(outs.end(), right.begin(), right.end());
            if (js[static_cast<size_t>(j)].arms() < 4) outs.insert(outs.end(), left.begin(), left.end());
            // Turning back is the last resort, used when no permitted turn exists, so that the
            // lane does not end without a next node.
            for (int out : outs.empty() ? uTurn : outs) link(in, out);
            // Minor roads give way: their cars halt before a junction of three or more arms.
            city::RoadKind kind = layout.roads[static_cast<size_t>(road)].kind;
            bool minor = kind == city::RoadKind::Street || kind == city::RoadKind::Waterfront;
            if (minor && js[static_cast<size_t>(j)].arms() >= 3) g.nodes[static_cast<size_t>(in)].stop = true;
        }
    }

    // Thins the candidates by the keep-clear places, then takes up to `wanted` of them at even
    // steps through the list.
    void spawns(int wanted) {
        std::erase_if(spawnCandidates, [&](int node) {
            for (Vec3 p : s.keepClear)
                if (distance(p, g.nodes[static_cast<size_t>(node)].position) < s.keepClearRadius) return true;
            return false;
        });
        if (spawnCandidates.empty() || wanted <= 0) return;
        size_t n = std::min(spawnCandidates.size(), static_cast<size_t>(wanted));
        for (size_t i = 0; i < n; ++i) {
            // n is at most the number of candidates, so no index repeats: 10 candidates and 4
            // spawns give 0, 2, 5 and 7.
            int node = spawnCandidates[i * spawnCandidates.size() / n];
            const GraphNode& at = g.nodes[static_cast<size_t>(node)];
            int next = at.next.front();
            Vec3 d = g.nodes[static_cast<size_t>(next)].position - at.position;
            // The arguments are x then z, so +z gives 0 degrees and +x gives 90.
            float heading = std::atan2(d.x, d.z) * kRadToDeg;
            g.spawns.push_back({"TrafficSpawn" + std::to_string(i + 1), at.position, heading, next});
        }
    }
};

}  // namespace

TrafficGraph buildTrafficGraph(const city::CityLayout& layout, const GraphSettings& settings) {
    Builder b{layout, settings, city::junctions(layout.roads), {}, {}, {}, {}};
    for (size_t r = 0; r < layout.roads.size(); ++r) {
        b.laneOf(static_cast<int>(r), +1);
        b.laneOf(static_cast<int>(r), -1);
    }
    b.junctionTurns();
    b.spawns(settings.spawnPoints);
    // g is a member, so without the explicit move the return would copy the whole graph.
    return std::move(b.g);
}

std::vector<std::string> graphErrors(const TrafficGraph& graph) {
    std::vector<std::string> errors;
    const size_t n = graph.nodes.size();
    if (n == 0) errors.push_back("the graph has no nodes");
    for (const GraphNode& node : graph.nodes) {
        if (node.next.empty()) errors.push_back(node.name + ": no next node");
        for (int next : node.next)
            if (next < 0 || static_cast<size_t>(next) >= n)
                errors.push_back(node.name + ": next node " + std::to_string(next) + " is not in the graph");
    }
    for (const GraphSpawn& spawn : graph.spawns)
        if (spawn.firstNode < 0 || static_cast<size_t>(spawn.firstNode) >= n)
            errors.push_back(spawn.name + ": no first node");
    // The walks below start at node 0 and use the links as indices unchecked, so an empty graph or
    // a bad link has to stop here.
    if (!errors.empty()) return errors;

    // Every node reachable from every other: no corner of the town where traffic gets trapped
    // or that it never visits.
    auto reached = [&](bool forward) {
        std::vector<std::vector<int>> edges(n);
        for (size_t i = 0; i < n; ++i)
            for (int next : graph.nodes[i].next) {
                if (forward)
                    edges[i].push_back(next);
                else
                    edges[static_cast<size_t>(next)].push_back(static_cast<int>(i));
            }
        std::vector<bool> seen(n, false);
        std::queue<int> todo;
        todo.push(0);
        seen[0] = true;
        while (!todo.empty()) {
            int at = todo.front();
            todo.pop();
            for (int next : edges[static_cast<size_t>(at)])
                if (!seen[static_cast<size_t>(next)]) {
                    seen[static_cast<size_t>(next)] = true;
                    todo.push(next);
                }
        }
        return seen;
    };
    // Two walks are enough: if node 0 reaches every node and every node leads back to node 0, any
    // node reaches any other by way of node 0.
    std::vector<bool> from = reached(true), to = reached(false);
    for (size_t i = 0; i < n; ++i) {
        if (!from[i]) errors.push_back(graph.nodes[i].name + ": cannot be reached from " + graph.nodes[0].name);
        if (!to[i]) errors.push_back(graph.nodes[i].name + ": does not lead back to " + graph.nodes[0].name);
    }
    return errors;
}

// Creates all node objects before linking any, since a link may point to a node later in the list.
std::vector<GameObject*> placeTrafficGraph(Engine& engine, const TrafficGraph& graph, GameObject& parent) {
    std::vector<GameObject*> nodes;
    nodes.reserve(graph.nodes.size());
    for (const GraphNode& n : graph.nodes) {
        GameObject& o = engine.createObject(n.name, &parent);
        o.transform().setPosition(n.position);
        o.addComponent<Traffic_Node>().Stop = n.stop;
        nodes.push_back(&o);
    }
    for (size_t i = 0; i < graph.nodes.size(); ++i) {
        auto* node = nodes[i]->getComponent<Traffic_Node>();
        // An index outside the graph becomes a null entry and is not dropped, so sceneGraphErrors
        // can still report it.
        for (int next : graph.nodes[i].next)
            node->NextNodes.push_back(
                next >= 0 && static_cast<size_t>(next) < nodes.size() ? nodes[static_cast<size_t>(next)] : nullptr);
    }
    std::vector<GameObject*> spawns;
    for (const GraphSpawn& s : graph.spawns) {
        GameObject& o = engine.createObject(s.name, &parent);
        o.transform().setPositionAndRotation(s.position, Quat::angleAxis(s.heading, Vec3::up()));
        bool known = s.firstNode >= 0 && static_cast<size_t>(s.firstNode) < nodes.size();
        o.addComponent<Traffic_SpawnPoint>().FirstNode = known ? nodes[static_cast<size_t>(s.firstNode)] : nullptr;
        spawns.push_back(&o);
    }
    return spawns;
}

// Looks at the links alone; whether every node can be reached is checked by graphErrors on the
// plain data.
std::vector<std::string> sceneGraphErrors(Engine& engine) {
    std::vector<std::string> errors;
    auto isNode = [](const GameObject* o) { return o && o->getComponent<Traffic_Node>(); };
    for (GameObject* o : engine.findAllWithComponent(Traffic_Node::kTypeName)) {
        const auto* node = o->getComponent<Traffic_Node>();
        if (node->NextNodes.empty()) errors.push_back(o->path() + ": no next node");
        for (const GameObject* next : node->NextNodes)
            if (!isNode(next)) errors.push_back(o->path() + ": a next node without a Traffic_Node");
    }
    for (GameObject* o : engine.findAllWithComponent(Traffic_SpawnPoint::kTypeName))
        if (!isNode(o->getComponent<Traffic_SpawnPoint>()->FirstNode))
            errors.push_back(o->path() + ": its first node has no Traffic_Node");
    return errors;
}

}  // namespace ic::traffic

/*
 * Turns the scene's traffic nodes into an indexed graph and finds the shortest drive through it. A
 * route picks an entry node by distance and heading and a goal node by distance alone, searches
 * between them along the directed links, then walks back from the goal to list the points. The
 * graph is not changed after construction, so a router shows the roads as they were when it was
 * built.
 */
#include "multiplayer/RoadGraphRouter.h"

#include "multiplayer/GroundDistance.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "traffic/Traffic_Node.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <queue>

namespace ic {

namespace {

// A node this far behind the car costs as much as one this much farther away: turning round
// on the spot is what a driver avoids.
constexpr float kBehindPenalty = 40;

}  // namespace

RoadGraphRouter RoadGraphRouter::fromScene(Engine& engine) {
    std::vector<GameObject*> objects = engine.findAllWithComponent(Traffic_Node::kTypeName);
    std::map<const GameObject*, int> index;
    // Numbers all the objects first, as a link may point to one that comes later in the list. A
    // link to an object outside the list is dropped.
    for (size_t i = 0; i < objects.size(); ++i) index[objects[i]] = static_cast<int>(i);
    std::vector<Node> nodes(objects.size());
    for (size_t i = 0; i < objects.size(); ++i) {
        nodes[i].position = objects[i]->transform().position();
        for (const GameObject* next : objects[i]->getComponent<Traffic_Node>()->NextNodes)
            if (auto it = index.find(next); it != index.end()) nodes[i].next.push_back(it->second);
    }
    return RoadGraphRouter(std::move(nodes));
}

int RoadGraphRouter::nearestNode(Vec3 at) const {
    int best = -1;
    float bestD = std::numeric_limits<float>::max();
    for (size_t i = 0; i < nodes_.size(); ++i)
        if (float d = groundDistance(nodes_[i].position, at); d < bestD) {
            bestD = d;
            best = static_cast<int>(i);
        }
    return best;
}

int RoadGraphRouter::entryNode(Vec3 from, Vec3 forward) const {
    Vec3 ahead = forward;
    ahead.y = 0;
    // A car pointing straight up or down has no heading on the ground; the zero vector makes each
    // dot product 0, so no node is penalised.
    ahead = ahead.lengthSquared() > 1e-6f ? ahead.normalized() : Vec3{};
    int best = -1;
    float bestCost = std::numeric_limits<float>::max();
    for (size_t i = 0; i < nodes_.size(); ++i) {
        Vec3 to = nodes_[i].position - from;
        to.y = 0;
        // A node 30 m behind costs 30 + 40 = 70 and loses to one 60 m ahead. One exactly abeam has
        // a dot product of 0 and pays nothing extra.
        const float cost = to.length() + (dot(to, ahead) < 0 ? kBehindPenalty : 0.0f);
        if (cost < bestCost) {
            bestCost = cost;
            best = static_cast<int>(i);
        }
    }
    return best;
}

std::vector<Vec3> RoadGraphRouter::route(Vec3 from, Vec3 forward, Vec3 to) const {
    const int start = entryNode(from, forward), goal = nearestNode(to);
    if (start < 0 || goal < 0) return {to};
    // Dijkstra over the lanes, by the length driven.
    std::vector<float> best(nodes_.size(), std::numeric_limits<float>::max());
    std::vector<int> via(nodes_.size(), -1);
    using Entry = std::pair<float, int>;
    // std::greater puts the smallest distance on top; the default order would give the farthest
    // node first.
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
    best[static_cast<size_t>(start)] = 0;
    open.push({0, start});
    while (!open.empty()) {
        auto [d, n] = open.top();
        open.pop();
        // Lengths are never negative, so the goal's distance is final once it is taken off the
        // queue.
        if (n == goal) break;
        // A node is pushed again whenever a shorter way to it turns up; its older, longer entries
        // are dropped here.
        if (d > best[static_cast<size_t>(n)]) continue;
        for (int m : nodes_[static_cast<size_t>(n)].next) {
            const float nd = d + groundDistance(nodes_[static_cast<size_t>(n)].position,
                                                nodes_[static_cast<size_t>(m)].position);
            if (nd < best[static_cast<size_t>(m)]) {
                best[static_cast<size_t>(m)] = nd;
                via[static_cast<size_t>(m)] = n;
                open.push({nd, m});
            }
        }
    }
    // A goal without a predecessor was never reached, unless it is the start itself, which has
    // none either.
    if (goal != start && via[static_cast<size_t>(goal)] < 0) return {to};
    std::vector<Vec3> out;
    // Follows the predecessors back from the goal and stops at the start, so the points come out
    // in reverse order.
    for (int n = goal; n >= 0; n = n == start ? -1 : via[static_cast<size_t>(n)])
        out.push_back(nodes_[static_cast<size_t>(n)].position);
    std::reverse(out.begin(), out.end());
    out.push_back(to);
    return out;
}

}  // namespace ic

#pragma once
// The way along the town's roads from a car to a place: the traffic graph's lanes (directed,
// so a route keeps to the right side of the road and takes only the turns traffic may take),
// searched for the shortest drive from the lane point just ahead of the car to the one nearest
// the place. Plain geometry on the graph's points, so the search can be checked on its own.

#include "platform/core/Math.h"

#include <vector>

namespace ic {

class Engine;

class RoadGraphRouter {
public:
    struct Node {
        Vec3 position{};
        std::vector<int> next;  // indices of the nodes a car may drive on to
    };

    RoadGraphRouter() = default;
    explicit RoadGraphRouter(std::vector<Node> nodes) : nodes_(std::move(nodes)) {}
    // The graph of the scene's Traffic_Node objects.
    static RoadGraphRouter fromScene(Engine& engine);

    bool empty() const { return nodes_.empty(); }
    size_t size() const { return nodes_.size(); }

    // The lane points to drive through from a car at `from` heading `forward` to `to`, ending
    // at `to` itself; just `to` when the graph is empty or has no way there.
    std::vector<Vec3> route(Vec3 from, Vec3 forward, Vec3 to) const;

    // The node a car at `from` heading `forward` drives to first: near, and ahead rather than
    // behind it. -1 for an empty graph.
    int entryNode(Vec3 from, Vec3 forward) const;
    int nearestNode(Vec3 at) const;

private:
    std::vector<Node> nodes_;
};

}  // namespace ic

#pragma once
// The colliders that stand alone (scenery and volumes, not bodies) sorted into
// square columns of the XZ plane by their broadphase boxes, for ray casts. A wheel's short ray
// then looks at the few things in its column instead of walking Bullet's tree of the whole
// scene, which costs a ray some hundred box tests however short it is. Every object whose box
// the ray's box touches is among those it is offered, so the nearest hit is the one Bullet's own
// walk would find.
//
// A column holds what overlaps it; an object wider than kWideCells columns is offered to every
// ray. The grid's extent is fixed when it is laid out; an object or ray beyond it falls in the
// border columns, which stays correct. Private to platform/physics.

#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace ic::detail {

class SceneryGrid {
public:
    // Adds the object or follows it to its new box (read from its broadphase handle).
    void place(btCollisionObject* o);
    void remove(btCollisionObject* o);

    // Calls `visit(object)` once for each object whose box overlaps [lo, hi].
    template <class Visit> void query(const btVector3& lo, const btVector3& hi, Visit&& visit);

private:
    struct Entry {
        btCollisionObject* object = nullptr;
        btVector3 lo, hi;
        int x0 = 0, z0 = 0, x1 = -1, z1 = -1;  // columns it sits in; none for a wide one
        uint32_t stamp = 0;
    };
    static constexpr int kMaxCells = 256;  // a side
    static constexpr int kWideCells = 24;
    static constexpr float kMinCell = 20;  // m

    void layOut();
    void insert(int index);
    void erase(int index);
    int column(float v, float origin, int count) const {
        const float c = (v - origin) / cell_;
        if (!(c >= 0)) return 0;  // below the grid, or not a number
        return c >= static_cast<float>(count - 1) ? count - 1 : static_cast<int>(c);
    }

    std::vector<Entry> entries_;
    std::vector<int> free_;
    std::unordered_map<const btCollisionObject*, int> index_;
    std::vector<std::vector<int>> cells_;
    std::vector<int> wide_;
    float originX_ = 0, originZ_ = 0, cell_ = kMinCell;
    int nx_ = 0, nz_ = 0;
    size_t changesSinceLayout_ = 0;
    bool laidOut_ = false;
    uint32_t stamp_ = 0;
};

template <class Visit> void SceneryGrid::query(const btVector3& lo, const btVector3& hi, Visit&& visit) {
    if (!laidOut_ || changesSinceLayout_ > std::max<size_t>(64, entries_.size() / 4)) layOut();
    if (++stamp_ == 0) {
        for (Entry& e : entries_) e.stamp = 0;
        stamp_ = 1;
    }
    auto offer = [&](int i) {
        Entry& e = entries_[static_cast<size_t>(i)];
        if (e.stamp == stamp_) return;
        e.stamp = stamp_;
        if (e.lo.x() > hi.x() || e.hi.x() < lo.x() || e.lo.y() > hi.y() || e.hi.y() < lo.y() || e.lo.z() > hi.z() ||
            e.hi.z() < lo.z())
            return;
        visit(e.object);
    };
    for (int i : wide_) offer(i);
    if (nx_ == 0) return;
    const int x0 = column(lo.x(), originX_, nx_), x1 = column(hi.x(), originX_, nx_);
    const int z0 = column(lo.z(), originZ_, nz_), z1 = column(hi.z(), originZ_, nz_);
    for (int z = z0; z <= z1; ++z)
        for (int x = x0; x <= x1; ++x)
            for (int i : cells_[static_cast<size_t>(z * nx_ + x)]) offer(i);
}

}  // namespace ic::detail

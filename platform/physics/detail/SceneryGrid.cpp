/*
 * Keeps colliders in numbered entries and lists those numbers under the grid columns their boxes
 * cover, or in one shared list for wide ones. place and remove keep entries and lists in step.
 * layOut picks the grid's extent and files the entries afresh; query calls it when there is no
 * layout yet or many insertions have piled up.
 */
#include "platform/physics/detail/SceneryGrid.h"

#include <algorithm>
#include <cmath>

namespace ic::detail {

void SceneryGrid::place(btCollisionObject* o) {
    const btBroadphaseProxy* proxy = o->getBroadphaseHandle();
    if (!proxy) return;
    auto [it, fresh] = index_.try_emplace(o, -1);
    if (fresh) {
        if (free_.empty()) {
            it->second = static_cast<int>(entries_.size());
            entries_.emplace_back();
        } else {
            it->second = free_.back();
            free_.pop_back();
        }
    } else {
        // The old columns must be cleared before insert overwrites the range that records them.
        erase(it->second);
    }
    Entry& e = entries_[static_cast<size_t>(it->second)];
    e.object = o;
    e.lo = proxy->m_aabbMin;
    e.hi = proxy->m_aabbMax;
    insert(it->second);
}

void SceneryGrid::remove(btCollisionObject* o) {
    auto it = index_.find(o);
    if (it == index_.end()) return;
    erase(it->second);
    // The slot is emptied but stays in the vector, because the lists refer to entries by position.
    entries_[static_cast<size_t>(it->second)] = Entry{};
    free_.push_back(it->second);
    index_.erase(it);
}

void SceneryGrid::insert(int index) {
    ++changesSinceLayout_;
    if (!laidOut_) return;
    Entry& e = entries_[static_cast<size_t>(index)];
    e.x0 = column(e.lo.x(), originX_, nx_);
    e.x1 = column(e.hi.x(), originX_, nx_);
    e.z0 = column(e.lo.z(), originZ_, nz_);
    e.z1 = column(e.hi.z(), originZ_, nz_);
    if (e.x1 - e.x0 >= kWideCells || e.z1 - e.z0 >= kWideCells) {
        // An x range that ends before it starts marks a wide entry: columns 3 to 27 differ by 24,
        // so x1 becomes 2. erase tests for this, and its column loop then visits nothing.
        e.x1 = e.x0 - 1;
        wide_.push_back(index);
        return;
    }
    for (int z = e.z0; z <= e.z1; ++z)
        for (int x = e.x0; x <= e.x1; ++x) cells_[static_cast<size_t>(z * nx_ + x)].push_back(index);
}

void SceneryGrid::erase(int index) {
    if (!laidOut_) return;
    Entry& e = entries_[static_cast<size_t>(index)];
    auto drop = [index](std::vector<int>& list) {
        auto it = std::find(list.begin(), list.end(), index);
        if (it != list.end()) list.erase(it);
    };
    if (e.x1 < e.x0) drop(wide_);
    for (int z = e.z0; z <= e.z1; ++z)
        for (int x = e.x0; x <= e.x1; ++x) drop(cells_[static_cast<size_t>(z * nx_ + x)]);
}

void SceneryGrid::layOut() {
    // Over the boxes of what is there now, in columns no narrower than kMinCell, at most
    // kMaxCells a side; objects far outside (a net under the land) count as wide ones.
    std::vector<float> xs, zs;
    for (const Entry& e : entries_)
        if (e.object) {
            // Centres, not edges, set the extent, so one huge box does not stretch the grid.
            xs.push_back(0.5f * (e.lo.x() + e.hi.x()));
            zs.push_back(0.5f * (e.lo.z() + e.hi.z()));
        }
    laidOut_ = true;
    changesSinceLayout_ = 0;
    cells_.clear();
    wide_.clear();
    nx_ = nz_ = 0;
    if (xs.empty()) return;
    const auto [minX, maxX] = std::minmax_element(xs.begin(), xs.end());
    const auto [minZ, maxZ] = std::minmax_element(zs.begin(), zs.end());
    const float spanX = *maxX - *minX, spanZ = *maxZ - *minZ;
    cell_ = std::max(kMinCell, std::max(spanX, spanZ) / static_cast<float>(kMaxCells));
    originX_ = *minX;
    originZ_ = *minZ;
    // A 10240 m span gives 40 m cells and 10240 / 40 + 1 = 257 columns, cut to 256.
    nx_ = std::min(kMaxCells, static_cast<int>(spanX / cell_) + 1);
    nz_ = std::min(kMaxCells, static_cast<int>(spanZ / cell_) + 1);
    cells_.resize(static_cast<size_t>(nx_ * nz_));
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].object) insert(static_cast<int>(i));
    // insert counted each entry as a change; left standing, more than 64 entries would force a new
    // layout on every query.
    changesSinceLayout_ = 0;
}

}  // namespace ic::detail

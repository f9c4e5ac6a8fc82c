/*
 * Gives components access to the engine through the object they sit on, and lets them be switched
 * on and off or have an operation run by name. The enabled flag changes at once, while the enable
 * and disable callbacks go out just when the object is active and the component has awoken.
 */
#include "platform/core/Component.h"

#include "platform/core/Engine.h"

#include <nlohmann/json.hpp>

namespace ic {

const Operations::Fn* Operations::find(std::string_view name) const {
    // Linear search in list order, so the first of two equal names wins.
    for (auto& [n, fn] : entries_)
        if (n == name) return &fn;
    return nullptr;
}

std::vector<std::string> Operations::names() const {
    std::vector<std::string> out;
    for (auto& e : entries_) out.push_back(e.first);
    return out;
}

Component::~Component() = default;

Transform& Component::transform() const { return object_->transform(); }
Engine& Component::engine() const { return object_->engine(); }

bool Component::isActiveAndEnabled() const { return enabled_ && !destroyed_ && object_->activeInHierarchy(); }

void Component::setEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    // Here just the flag changes; Engine::wake or Engine::activationChanged reads it later and
    // sends the onEnable that is due by then.
    if (destroyed_ || !object_->activeInHierarchy() || !awoken_) return;
    if (on && !enableNotified_) {
        enableNotified_ = true;
        if (started_) engine().enlist(*this);
        onEnable();
        if (!started_) engine().pendingStart_.push_back(this);
    } else if (!on && enableNotified_) {
        enableNotified_ = false;
        engine().delist(*this);
        onDisable();
    }
}

bool Component::invoke(std::string_view operation) {
    const Operations* ops = operations();
    if (!ops) return false;
    const Operations::Fn* fn = ops->find(operation);
    if (!fn) return false;
    (*fn)(*this);
    return true;
}

void Component::inspect(nlohmann::json&) const {}
void Component::stage(const nlohmann::json&) {}

RoutineId Component::startRoutine(Routine routine) { return engine().startRoutine(*this, std::move(routine)); }
void Component::stopRoutine(RoutineId id) { engine().stopRoutine(id); }
void Component::stopAllRoutines() { engine().stopRoutines(*this); }

}  // namespace ic

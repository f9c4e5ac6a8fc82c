#pragma once
// Components: the game's logic, attached to scene objects and called by the engine.
//
// Lifecycle: awake (created) → onEnable → start (once, before its first update) →
// fixedUpdate / update / lateUpdate each step and frame → onDisable → onDestroy.
// A disabled component or one on an inactive object gets no callbacks.

#include "platform/core/Events.h"
#include "platform/core/Routine.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace ic {

class Engine;
class GameObject;
class Transform;
class Component;
class Fields;

// The public operations of a component class that buttons and the automation `call` can run.
class Operations {
public:
    using Fn = std::function<void(Component&)>;

    template <class T> static Operations of(std::initializer_list<std::pair<std::string_view, void (T::*)()>> list) {
        Operations ops;
        for (auto& entry : list) {
            auto method = entry.second;  // clang 14 cannot capture a structured binding
            ops.entries_.emplace_back(std::string(entry.first),
                                      [method](Component& c) { (static_cast<T&>(c).*method)(); });
        }
        return ops;
    }
    const Fn* find(std::string_view name) const;
    std::vector<std::string> names() const;

private:
    std::vector<std::pair<std::string, Fn>> entries_;
};

// Which per-frame hooks a component class overrides, so that the engine only walks the
// components that have something to do at each point of the frame.
enum ComponentHook : uint32_t {
    kHookFixedUpdate = 1u << 0,
    kHookUpdate = 1u << 1,
    kHookLateUpdate = 1u << 2,
    kAllHooks = kHookFixedUpdate | kHookUpdate | kHookLateUpdate,
};

namespace detail {
// A hook the class inherits untouched still has the base class's member type.
template <class Member> constexpr uint32_t hookIf(uint32_t bit) {
    return std::is_same_v<Member, void (Component::*)()> ? 0u : bit;
}
}  // namespace detail

#define IC_COMPONENT(ClassName)                                                                  \
public:                                                                                          \
    static constexpr std::string_view kTypeName = #ClassName;                                    \
    std::string_view typeName() const override { return kTypeName; }                             \
    uint32_t hookMask() const override {                                                         \
        return ::ic::detail::hookIf<decltype(&ClassName::fixedUpdate)>(::ic::kHookFixedUpdate) | \
               ::ic::detail::hookIf<decltype(&ClassName::update)>(::ic::kHookUpdate) |           \
               ::ic::detail::hookIf<decltype(&ClassName::lateUpdate)>(::ic::kHookLateUpdate);    \
    }                                                                                            \
    const std::type_info& declaredType() const override { return typeid(ClassName); }            \
                                                                                                 \
private:

class Component {
public:
    virtual ~Component();
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    virtual std::string_view typeName() const = 0;
    // The per-frame hooks this class overrides (IC_COMPONENT works it out); a class that
    // declares its type by hand is called at every hook.
    virtual uint32_t hookMask() const { return kAllHooks; }
    // The class that hookMask() speaks for; a subclass without its own IC_COMPONENT is not it.
    virtual const std::type_info& declaredType() const { return typeid(Component); }

    GameObject& gameObject() const { return *object_; }
    Transform& transform() const;
    Engine& engine() const;

    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    // Enabled and on an object that is active in the hierarchy.
    bool isActiveAndEnabled() const;

    // Runs the named public operation, as a bound button would. False when there is none.
    bool invoke(std::string_view operation);
    virtual const Operations* operations() const { return nullptr; }
    // The class's readable fields by the game's names (platform/core/Fields.h); reported by the
    // automation `object` answer under "fields".
    virtual const Fields* fields() const { return nullptr; }

    // Adds this component's readable state to an automation `object` answer.
    virtual void inspect(nlohmann::json& out) const;
    // Test staging from the automation `set` command, after the transform was applied.
    virtual void stage(const nlohmann::json& request);

    // Starts a delayed routine owned by this component; it runs at once up to its first wait.
    RoutineId startRoutine(Routine routine);
    void stopRoutine(RoutineId id);
    void stopAllRoutines();
    // Delayed routines of this component that have not finished.
    uint32_t liveRoutines() const { return routines_; }

    template <class T> T* getComponent() const;
    template <class T> T* getComponentInChildren(bool includeInactive = false) const;

    // Engine callbacks.
    virtual void awake() {}
    virtual void onEnable() {}
    virtual void start() {}
    virtual void update() {}
    virtual void fixedUpdate() {}
    virtual void lateUpdate() {}
    virtual void onDisable() {}
    virtual void onDestroy() {}
    virtual void onCollisionEnter(const Collision&) {}
    virtual void onTriggerEnter(GameObject&) {}
    virtual void onTriggerExit(GameObject&) {}

protected:
    Component() = default;

private:
    friend class GameObject;
    friend class Engine;
    GameObject* object_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enableNotified_ = false;  // onEnable has run without a matching onDisable
    bool destroyed_ = false;
    bool removed_ = false;   // taken off its object by Engine::destroy(Component&)
    uint32_t routines_ = 0;  // live routines owned by this component
    uint32_t hooks_ = 0;     // hookMask(), taken when attached
    uint64_t seq_ = 0;       // creation order, which is the order of every hook's calls
    size_t typeSlot_ = 0;    // place in the engine's list of its class
    bool indexed_ = false;
};

}  // namespace ic

#include "platform/core/GameObject.h"

namespace ic {
template <class T> T* Component::getComponent() const { return object_->getComponent<T>(); }
template <class T> T* Component::getComponentInChildren(bool includeInactive) const {
    return object_->getComponentInChildren<T>(includeInactive);
}
}  // namespace ic

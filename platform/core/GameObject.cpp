/*
 * Keeps three records in step: the parent and child links, the scene's owning and root lists, and
 * the cached activeInHierarchy_ flag. setParent and dontDestroyOnLoad both shift a whole subtree's
 * ownership through moveToScene and correct the root lists themselves. Changes of activity run
 * down the tree through refreshActive, which tells the engine of each flip before it visits the
 * children.
 */
#include "platform/core/GameObject.h"

#include "platform/core/Component.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"

#include <algorithm>

namespace ic {

GameObject::GameObject(Engine& engine, Scene& scene, std::string name, uint64_t id)
    : engine_(engine), scene_(&scene), id_(id), name_(std::move(name)), transform_(*this) {}

GameObject::~GameObject() = default;

void GameObject::attach(std::unique_ptr<Component> c) {
    c->object_ = this;
    // Taken before the move, which leaves `c` null; the component itself stays put when the vector
    // grows.
    Component& ref = *c;
    components_.push_back(std::move(c));
    engine_.componentAttached(ref);
}

void GameObject::setActive(bool active) {
    if (activeSelf_ == active || destroyed_) return;
    activeSelf_ = active;
    refreshActive(parent_ ? parent_->activeInHierarchy_ : true);
}

void GameObject::refreshActive(bool parentActive) {
    bool now = parentActive && activeSelf_;
    // A child's flag depends on this one and its own activeSelf_, so no change here means none
    // below.
    if (now == activeInHierarchy_) return;
    activeInHierarchy_ = now;
    engine_.activationChanged(*this, now);
    // Walks a copy, since callbacks may change children_; the parent check skips a child that was
    // moved away meanwhile.
    auto children = children_;
    for (auto* c : children)
        if (c->parent_ == this) c->refreshActive(activeInHierarchy_);
}

void GameObject::setParent(GameObject* parent, bool keepWorldPose) {
    if (parent == parent_) return;
    for (GameObject* p = parent; p; p = p->parent_)
        if (p == this) {
            engine_.log().error("Cannot parent '{}' under its own descendant '{}'", name_, parent->name_);
            return;
        }
    // Read before the links change, because the world pose is worked out through the old parent.
    Vec3 worldPos = transform_.position();
    Quat worldRot = transform_.rotation();
    Vec3 worldScale = transform_.lossyScale();

    if (parent_) {
        auto& sib = parent_->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    } else {
        scene_->removeRoot(this);
    }
    parent_ = parent;
    // An object moved to the root stays in its current scene; otherwise it joins its parent's.
    Scene& target = parent ? *parent->scene_ : *scene_;
    if (&target != scene_) {
        moveToScene(target);
    }
    if (parent)
        parent->children_.push_back(this);
    else
        scene_->addRoot(this);

    if (keepWorldPose) {
        transform_.setPosition(worldPos);
        transform_.setRotation(worldRot);
        // World scale 6 under a parent of scale 2 gives local 3; a parent scale near zero is
        // divided as 1.
        Vec3 ps = parent ? parent->transform_.lossyScale() : Vec3::one();
        auto safe = [](float v) { return std::fabs(v) < 1e-9f ? 1.0f : v; };
        transform_.setLocalScale({worldScale.x / safe(ps.x), worldScale.y / safe(ps.y), worldScale.z / safe(ps.z)});
    }
    refreshActive(parent ? parent->activeInHierarchy_ : true);
}

void GameObject::moveToScene(Scene& to) {
    // Hands over the owning pointer and erases the emptied slot, then does the same for each
    // child; root lists are left to the caller.
    auto& fromList = scene_->objects_;
    auto it = std::find_if(fromList.begin(), fromList.end(), [&](auto& p) { return p.get() == this; });
    if (it != fromList.end()) {
        to.objects_.push_back(std::move(*it));
        fromList.erase(it);
    }
    scene_ = &to;
    for (auto* c : children_) c->moveToScene(to);
}

GameObject* GameObject::findChild(std::string_view name) const {
    // Direct children are all tried first, so a near match wins over a deeper one.
    for (auto* c : children_)
        if (c->name_ == name && !c->destroyed_) return c;
    for (auto* c : children_)
        if (auto* f = c->findChild(name)) return f;
    return nullptr;
}

std::string GameObject::path() const {
    std::string p = name_;
    for (const GameObject* o = parent_; o; o = o->parent_) p = o->name_ + "/" + p;
    return p;
}

bool GameObject::removed(const Component& c) { return c.removed_; }

Component* GameObject::getComponentByName(std::string_view typeName) const {
    for (auto& c : components_)
        if (c->typeName() == typeName && !c->removed_) return c.get();
    return nullptr;
}

void GameObject::dontDestroyOnLoad() {
    GameObject* root = this;
    while (root->parent_) root = root->parent_;
    if (root != this)
        engine_.log().warning("'{}' is not a root object; keeping its root '{}' across scene loads", name_,
                              root->name_);
    if (root->keepOnLoad_) return;
    root->keepOnLoad_ = true;
    Scene& to = engine_.persistentScene();
    if (root->scene_ == &to) return;
    root->scene_->removeRoot(root);
    root->moveToScene(to);
    to.addRoot(root);
}

}  // namespace ic

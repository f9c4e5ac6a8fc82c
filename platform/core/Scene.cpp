/*
 * Walks a scene's hierarchy depth-first, parents before children, and maintains its list of roots,
 * which does not own the objects.
 */
#include "platform/core/Scene.h"

#include "platform/core/GameObject.h"

#include <algorithm>

namespace ic {

// Defined here because destroying the owned objects needs the complete GameObject type.
Scene::~Scene() = default;

static void visit(GameObject& o, const std::function<void(GameObject&)>& fn) {
    fn(o);
    // Children may be re-parented by the visitor; walk a copy.
    auto children = o.children();
    for (auto* c : children) visit(*c, fn);
}

void Scene::forEach(const std::function<void(GameObject&)>& fn) const {
    // Copied so that the visitor can add or remove roots without upsetting the loop.
    auto roots = roots_;
    for (auto* r : roots) visit(*r, fn);
}

void Scene::addRoot(GameObject* o) { roots_.push_back(o); }

void Scene::removeRoot(GameObject* o) {
    auto it = std::find(roots_.begin(), roots_.end(), o);
    if (it != roots_.end()) roots_.erase(it);
}

}  // namespace ic

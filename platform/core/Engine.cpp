/*
 * Runs one world: it owns the scenes and their objects, takes components from awake to
 * destruction, and drives services, updates, routines and scene loads in a fixed order per frame.
 * Work that would upset a running pass is queued: wakes until the outermost build ends, starts
 * until the next start pass, object destruction and scene loads until the end of the frame.
 * Outside a frame, undelayed destruction happens at once unless a build is open. Flags on the
 * components pair onEnable with onDisable, and components_ keeps its slots in place during a frame
 * so that passes can walk it by index.
 */
#include "platform/core/Engine.h"

#include <utility>

#include <algorithm>

namespace ic {

// The unnamed scene gives createObject and the lookups something to work on before the first load,
// so activeScene_ is not null.
Engine::Engine(EngineConfig config)
    : config_(std::move(config)),
      log_(config_.logName, config_.logToStderr),
      random_(config_.seed),
      activeScene_(std::make_unique<Scene>("", -1)),
      persistentScene_(std::make_unique<Scene>("DontDestroyOnLoad", -1)) {}

Engine::~Engine() { shutdown(); }

void Engine::shutdown() {
    unloadScene(*activeScene_);
    unloadScene(*persistentScene_);
    // Unloading has already stopped the routines of the components it tore down; a coroutine
    // handle does not free its frame by itself, so what is left is destroyed by hand.
    for (auto& e : routines_)
        if (e.h) e.h.destroy();
    routines_.clear();
    // Services go last: components may still talk to them while they are destroyed.
    services_.clear();
    while (!serviceList_.empty()) serviceList_.pop_back();
}

void Engine::addServiceImpl(std::unique_ptr<Service> service) {
    serviceList_.push_back(std::move(service));
    // The list order is the order in which frame() calls the services, and shutdown() removes them
    // from the back. The stable sort keeps services of equal order() in the order they were added.
    std::stable_sort(serviceList_.begin(), serviceList_.end(),
                     [](auto& a, auto& b) { return a->order() < b->order(); });
}

// ---- scenes ----------------------------------------------------------------------------

void Engine::registerScene(std::string name, int buildIndex, SceneBuilder builder) {
    sceneTable_.push_back({std::move(name), buildIndex, std::move(builder)});
}

bool Engine::hasScene(std::string_view name) const {
    return std::any_of(sceneTable_.begin(), sceneTable_.end(), [&](auto& e) { return e.name == name; });
}

bool Engine::loadScene(std::string_view name) {
    if (!hasScene(name)) {
        log_.error("Scene '{}' is not registered", name);
        return false;
    }
    // Just the name is stored, so a second request before the load is applied replaces the first.
    pendingLoad_ = std::string(name);
    return true;
}

bool Engine::loadScene(int buildIndex) {
    for (auto& e : sceneTable_)
        if (e.buildIndex == buildIndex) return loadScene(e.name);
    log_.error("No scene has build index {}", buildIndex);
    return false;
}

bool Engine::loadSceneNow(std::string_view name) {
    if (!loadScene(name)) return false;
    // Inside a frame the request stays queued and true still comes back, although the old scene
    // remains active until the frame reaches applyPendingLoad().
    if (!inFrame_) applyPendingLoad();
    return true;
}

void Engine::applyPendingLoad() {
    if (!pendingLoad_) return;
    std::string name = std::move(*pendingLoad_);
    // Cleared before anything else runs, so a load requested by the builder or a callback is kept
    // as a new request for the next time.
    pendingLoad_.reset();
    // With two entries of the same name the first one registered is used.
    auto it = std::find_if(sceneTable_.begin(), sceneTable_.end(), [&](auto& e) { return e.name == name; });
    if (it == sceneTable_.end()) return;
    SceneBuilder builder = it->builder;  // the table may grow while the scene builds
    int index = it->buildIndex;
    // Services hear about the unload while the old scene and its objects still exist, and about
    // the new one after its active components have woken.
    for (auto& s : serviceList_) s->sceneUnloading(*activeScene_);
    unloadScene(*activeScene_);
    activeScene_ = std::make_unique<Scene>(name, index);
    // The build bracket delays every awake until the builder has finished, so awake can find
    // objects that are created later in the same scene.
    beginBuild();
    builder(*this);
    endBuild();
    for (auto& s : serviceList_) s->sceneLoaded(*activeScene_);
    log_.info("Scene '{}' loaded ({} objects)", name, activeScene_->objectCount());
}

void Engine::unloadScene(Scene& scene) {
    // Components first get their disable and destroy callbacks, then the objects go.
    std::vector<GameObject*> all;
    scene.forEach([&](GameObject& o) { all.push_back(&o); });
    // The whole scene is marked before the first callback, so findById and forEachObject no longer
    // hand out objects that are about to go.
    for (auto* o : all) o->destroyed_ = true;
    for (auto* o : all) {
        for (auto& c : o->components_) {
            Component& comp = *c;
            if (comp.destroyed_) continue;
            stopRoutines(comp);
            if (comp.enableNotified_) {
                comp.enableNotified_ = false;
                comp.onDisable();
            }
            if (comp.awoken_) comp.onDestroy();
            comp.destroyed_ = true;
            if (comp.slot_ < components_.size() && components_[comp.slot_] == &comp) {
                // The slot is emptied, not erased: erasing would shift later components and make
                // their slot_ values and a running index loop wrong.
                components_[comp.slot_] = nullptr;
                ++deadComponents_;
            }
        }
    }
    for (auto* o : all) objectsById_.erase(o->id_);
    // The queues hold raw pointers, so entries for this scene must leave before the objects are
    // freed below.
    std::erase_if(pendingDestroy_, [&](GameObject* o) { return o->scene_ == &scene; });
    std::erase_if(pendingWake_, [](Component* c) { return c->destroyed_; });
    std::erase_if(pendingStart_, [](Component* c) { return c->destroyed_; });
    scene.roots_.clear();
    scene.objects_.clear();
}

// ---- objects ---------------------------------------------------------------------------

GameObject& Engine::createObject(std::string name, GameObject* parent) {
    // A child joins its parent's scene, which may be the persistent one; the active scene is used
    // just for roots.
    Scene& scene = parent ? *parent->scene_ : *activeScene_;
    auto obj = std::make_unique<GameObject>(*this, scene, std::move(name), nextObjectId_++);
    GameObject& ref = *obj;
    scene.objects_.push_back(std::move(obj));
    objectsById_[ref.id_] = &ref;
    if (parent) {
        ref.parent_ = parent;
        parent->children_.push_back(&ref);
        // A child made under an inactive parent starts out inactive, and its components are not
        // woken until activation reaches them.
        ref.activeInHierarchy_ = parent->activeInHierarchy_;
    } else {
        scene.addRoot(&ref);
    }
    return ref;
}

// Registering a name again replaces the earlier builder.
void Engine::registerTemplate(std::string name, TemplateBuilder builder) { templates_[std::move(name)] = std::move(builder); }

bool Engine::hasTemplate(std::string_view name) const { return templates_.find(name) != templates_.end(); }

GameObject* Engine::instantiate(std::string_view templateName, Vec3 position, Quat rotation, GameObject* parent) {
    auto it = templates_.find(templateName);
    if (it == templates_.end()) {
        log_.error("Template '{}' is not registered", templateName);
        return nullptr;
    }
    // A copy, because the builder may register the same template name again and so replace the
    // function that is running.
    TemplateBuilder builder = it->second;
    beginBuild();
    GameObject& root = createObject(std::string(templateName), parent);
    // Placed before the builder runs, so the builder and the later awake calls already see the
    // requested position and rotation.
    root.transform().setPosition(position);
    root.transform().setRotation(rotation);
    builder(root);
    endBuild();
    return &root;
}

void Engine::endBuild() {
    // Builds nest. A scene builder that instantiates a template takes the depth from 1 to 2 and
    // back to 1, which wakes nothing; the scene's own endBuild reaches 0 and wakes both sets
    // together.
    if (--buildDepth_ > 0) return;
    buildDepth_ = 0;
    // The list is taken over first because awake may attach components. With the depth at 0 those
    // wake directly in componentAttached.
    auto pending = std::move(pendingWake_);
    pendingWake_.clear();
    // Components on inactive objects are dropped from the queue here; activationChanged wakes them
    // when their object becomes active.
    for (auto* c : pending)
        if (!c->destroyed_ && !c->awoken_ && c->object_->activeInHierarchy()) wake(*c);
}

void Engine::componentAttached(Component& c) {
    c.slot_ = components_.size();
    components_.push_back(&c);
    if (buildDepth_ > 0)
        pendingWake_.push_back(&c);
    else if (c.object_->activeInHierarchy())
        wake(c);
}

void Engine::wake(Component& c) {
    if (c.awoken_ || c.destroyed_) return;
    // Set before the call, so an activation change made inside awake cannot run awake a second
    // time.
    c.awoken_ = true;
    c.awake();
    // Everything is checked again because awake may have disabled, destroyed or deactivated the
    // component. If awake switched it off and on again, setEnabled has already sent onEnable, and
    // enableNotified_ prevents a second one.
    if (c.enabled_ && !c.destroyed_ && c.object_->activeInHierarchy() && !c.enableNotified_) {
        c.enableNotified_ = true;
        c.onEnable();
        if (!c.started_) pendingStart_.push_back(&c);
    }
}

void Engine::activationChanged(GameObject& o, bool nowActive) {
    // Callbacks may add components; walk by index over the ones present now.
    size_t n = o.components_.size();
    for (size_t i = 0; i < n && i < o.components_.size(); ++i) {
        Component& c = *o.components_[i];
        if (c.destroyed_) continue;
        if (nowActive) {
            if (!c.awoken_) {
                // During a build the component is left asleep for endBuild, which checks the
                // activity of its object again.
                if (buildDepth_ == 0) wake(c);
            } else if (c.enabled_ && !c.enableNotified_) {
                c.enableNotified_ = true;
                c.onEnable();
                // A component that went inactive before its start may have been dropped by
                // runPendingStarts, so it is queued again. A double entry does no harm because
                // started_ is checked there.
                if (!c.started_) pendingStart_.push_back(&c);
            }
        } else {
            // Deactivation ends the routines even of a component that is disabled; activating the
            // object again does not restart them.
            stopRoutines(c);
            if (c.enableNotified_) {
                c.enableNotified_ = false;
                c.onDisable();
            }
        }
    }
}

void Engine::destroy(GameObject& object, double delay) {
    if (object.destroyed_) return;
    if (delay > 0) {
        // The id is stored instead of a pointer because the object may be gone by then. At time 10
        // a delay of 2 gives a due time of 12; until then the object stays fully alive.
        delayedDestroy_.push_back({object.id_, time_.time() + delay});
        return;
    }
    // Marking the subtree hides it from lookups at once, while the memory and the destroy
    // callbacks wait for processDestroys. It also makes a repeated destroy of the object or a
    // child return early.
    std::function<void(GameObject&)> mark = [&](GameObject& o) {
        o.destroyed_ = true;
        for (auto* c : o.children_) mark(*c);
    };
    mark(object);
    pendingDestroy_.push_back(&object);
    if (!inFrame_ && buildDepth_ == 0) processDestroys();
}

void Engine::destroyImmediate(GameObject& object) {
    if (objectsById_.count(object.id_) == 0) return;
    std::function<void(GameObject&)> mark = [&](GameObject& o) {
        o.destroyed_ = true;
        for (auto* c : o.children_) mark(*c);
    };
    mark(object);
    destroyTree(object);
}

void Engine::destroy(Component& c) {
    if (c.destroyed_ || c.object_->destroyed_) return;
    stopRoutines(c);
    if (c.enableNotified_) {
        c.enableNotified_ = false;
        c.onDisable();
    }
    if (c.awoken_) c.onDestroy();
    c.destroyed_ = true;
    c.removed_ = true;
    if (c.slot_ < components_.size() && components_[c.slot_] == &c) {
        components_[c.slot_] = nullptr;
        ++deadComponents_;
    }
    std::erase(pendingWake_, &c);
    std::erase(pendingStart_, &c);
    // The component may be running one of its own methods, so its memory is kept for now. The
    // object's id goes along so that processDestroys can tell whether the owner still exists.
    pendingComponentFree_.emplace_back(c.object_->id_, &c);
    if (!inFrame_ && buildDepth_ == 0) processDestroys();
}

void Engine::processDestroys() {
    // Components removed on their own; one whose object went meanwhile was freed with it.
    for (const auto& entry : std::exchange(pendingComponentFree_, {})) {
        auto it = objectsById_.find(entry.first);
        if (it == objectsById_.end()) continue;
        Component* comp = entry.second;
        std::erase_if(it->second->components_, [comp](const std::unique_ptr<Component>& p) { return p.get() == comp; });
    }
    if (!delayedDestroy_.empty()) {
        // Due ids are collected first: outside a frame destroy() runs callbacks straight away, and
        // these may add to delayedDestroy_ while it is being filtered.
        std::vector<uint64_t> due;
        std::erase_if(delayedDestroy_, [&](const DelayedDestroy& d) {
            // The small tolerance absorbs rounding in the summed time: with a due time of 12, a
            // clock at 11.9999999995 already counts as reached.
            if (time_.time() + 1e-9 < d.due) return false;
            due.push_back(d.id);
            return true;
        });
        for (uint64_t id : due)
            if (GameObject* o = findById(id)) destroy(*o);
    }
    // Destroy callbacks inside a frame may queue further objects; the loop repeats until these are
    // gone too, so they do not last into the next frame.
    while (!pendingDestroy_.empty()) {
        auto batch = std::move(pendingDestroy_);
        pendingDestroy_.clear();
        for (auto* o : batch)
            if (objectsById_.count(o->id_)) destroyTree(*o);
    }
}

void Engine::destroyTree(GameObject& root) {
    // Parents are collected before their children, so callbacks run from the root down. All
    // objects of the tree stay allocated until the last callback has returned.
    std::vector<GameObject*> all;
    std::function<void(GameObject&)> collect = [&](GameObject& o) {
        all.push_back(&o);
        for (auto* c : o.children_) collect(*c);
    };
    collect(root);
    for (auto* o : all) {
        for (auto& cp : o->components_) {
            Component& c = *cp;
            if (c.destroyed_) continue;
            stopRoutines(c);
            if (c.enableNotified_) {
                c.enableNotified_ = false;
                c.onDisable();
            }
            if (c.awoken_) c.onDestroy();
            c.destroyed_ = true;
            if (c.slot_ < components_.size() && components_[c.slot_] == &c) {
                components_[c.slot_] = nullptr;
                ++deadComponents_;
            }
        }
    }
    // Callbacks above may have moved the root; detach it from wherever it is now.
    if (root.parent_) {
        // Just the root needs detaching, since the links below it disappear together with the
        // objects.
        auto& sib = root.parent_->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), &root), sib.end());
        root.parent_ = nullptr;
    } else {
        root.scene_->removeRoot(&root);
    }
    std::erase_if(pendingWake_, [&](Component* c) { return c->destroyed_; });
    std::erase_if(pendingStart_, [&](Component* c) { return c->destroyed_; });
    // The ids are removed before any object is freed, because this loop still reads them from the
    // objects.
    for (auto* o : all) objectsById_.erase(o->id_);
    // Objects of one subtree may sit in different scenes' lists only if moved mid-destroy.
    for (auto* o : all) {
        auto& list = o->scene_->objects_;
        auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == o; });
        if (it != list.end()) list.erase(it);
    }
}

GameObject* Engine::findById(uint64_t id) const {
    auto it = objectsById_.find(id);
    // An object marked for destruction counts as missing even while its memory is still there.
    return it == objectsById_.end() || it->second->destroyed_ ? nullptr : it->second;
}

void Engine::forEachObject(const std::function<void(GameObject&)>& fn) const {
    activeScene_->forEach([&](GameObject& o) {
        if (!o.destroyed_) fn(o);
    });
    persistentScene_->forEach([&](GameObject& o) {
        if (!o.destroyed_) fn(o);
    });
}

GameObject* Engine::findInScene(const Scene& scene, std::string_view name, bool wantActive) const {
    GameObject* found = nullptr;
    scene.forEach([&](GameObject& o) {
        // The activity must equal wantActive exactly, so find() can search for active and inactive
        // objects in separate passes.
        if (!found && !o.destroyed_ && o.name_ == name && o.activeInHierarchy_ == wantActive) found = &o;
    });
    return found;
}

GameObject* Engine::findPath(std::string_view path) const {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) slash = path.size();
        // Empty segments are skipped, so "/A//B" gives the same parts as "A/B".
        if (slash > start) parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    if (parts.empty()) return nullptr;
    auto matches = [&](GameObject& o) {
        GameObject* cur = &o;
        // Compares from the last part upwards through the parents. For "A/B" the object must be
        // named B and its parent A; A need not be a root, so an object at X/A/B matches as well.
        for (size_t i = parts.size(); i-- > 0;) {
            if (!cur || cur->name_ != parts[i]) return false;
            cur = cur->parent_;
        }
        return true;
    };
    GameObject* active = nullptr;
    GameObject* inactive = nullptr;
    forEachObject([&](GameObject& o) {
        // The search ends with the first active match, but an inactive one is just remembered,
        // since an active one may still follow.
        if (active || !matches(o)) return;
        if (o.activeInHierarchy_)
            active = &o;
        else if (!inactive)
            inactive = &o;
    });
    return active ? active : inactive;
}

GameObject* Engine::find(std::string_view nameOrPath) const {
    if (nameOrPath.find('/') != std::string_view::npos) return findPath(nameOrPath);
    // Activity outranks the scene: an active object in the persistent scene is preferred to an
    // inactive one of the same name in the active scene.
    for (bool wantActive : {true, false}) {
        if (auto* o = findInScene(*activeScene_, nameOrPath, wantActive)) return o;
        if (auto* o = findInScene(*persistentScene_, nameOrPath, wantActive)) return o;
    }
    return nullptr;
}

GameObject* Engine::findWithTag(std::string_view tag) const {
    GameObject* found = nullptr;
    forEachObject([&](GameObject& o) {
        if (!found && o.activeInHierarchy_ && o.tag_ == tag) found = &o;
    });
    return found;
}

std::vector<GameObject*> Engine::findAllWithTag(std::string_view tag) const {
    std::vector<GameObject*> out;
    forEachObject([&](GameObject& o) {
        if (o.activeInHierarchy_ && o.tag_ == tag) out.push_back(&o);
    });
    return out;
}

std::vector<GameObject*> Engine::findAllWithComponent(std::string_view typeName) const {
    std::vector<GameObject*> out;
    forEachObject([&](GameObject& o) {
        // Unlike the tag searches, this one also returns inactive objects.
        if (o.getComponentByName(typeName)) out.push_back(&o);
    });
    return out;
}

// ---- frame -----------------------------------------------------------------------------

void Engine::runPendingStarts() {
    if (pendingStart_.empty()) return;
    // Components queued by a start() in this batch land in the emptied list and wait for the next
    // call.
    auto batch = std::move(pendingStart_);
    pendingStart_.clear();
    for (auto* c : batch) {
        // Disabled or inactive components are dropped without a start; enabling or activating them
        // queues them again.
        if (c->destroyed_ || c->started_ || !c->isActiveAndEnabled()) continue;
        c->started_ = true;
        c->start();
    }
}

void Engine::forEachLiveComponent(void (Component::*hook)()) {
    // Components added during the pass wait for their start, next frame.
    size_t n = components_.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = components_[i];
        // The state is read afresh for each component because an earlier hook in the same pass may
        // have disabled, deactivated or destroyed it.
        if (c && c->started_ && c->enabled_ && !c->destroyed_ && c->object_->activeInHierarchy()) (c->*hook)();
    }
}

void Engine::renderOnly() {
    for (auto& s : serviceList_) s->render();
}

void Engine::frame(double unscaledDt, bool draw) {
    inFrame_ = true;
    time_.beginFrame(unscaledDt);
    for (auto& s : serviceList_) s->frameBegin();
    runPendingStarts();

    // There may be no step or several in one frame, depending on the time that has built up.
    int steps = time_.takeFixedSteps();
    for (int i = 0; i < steps; ++i) {
        time_.inFixedStep_ = true;
        // Components made in the previous fixed step get their start before this one runs.
        runPendingStarts();
        forEachLiveComponent(&Component::fixedUpdate);
        for (auto& s : serviceList_) s->fixedStep(Time::kFixedStep);
        time_.inFixedStep_ = false;
    }

    // Components created during the fixed steps are started here and so take part in this frame's
    // update; those created in update wait for the next frame.
    runPendingStarts();
    forEachLiveComponent(&Component::update);
    for (auto& s : serviceList_) s->afterUpdate();
    forEachLiveComponent(&Component::lateUpdate);
    for (auto& s : serviceList_) s->afterLateUpdate();

    resumeRoutines();
    // Destruction and loading come after the update passes and routines, so objects are not freed
    // while those passes still walk them. A load then takes effect before the render, which shows
    // the new scene.
    processDestroys();
    applyPendingLoad();

    if (draw)
        for (auto& s : serviceList_) s->render();
    for (auto& s : serviceList_) s->frameEnd();

    // Empty slots are dropped when there are many and they make up more than half: 300 of 500
    // compacts, 300 of 700 does not. It has to happen after the passes, as every slot_ is
    // renumbered.
    if (deadComponents_ > 256 && deadComponents_ * 2 > components_.size()) {
        std::erase(components_, nullptr);
        for (size_t i = 0; i < components_.size(); ++i) components_[i]->slot_ = i;
        deadComponents_ = 0;
    }
    // Cleared last, so anything destroyed by a service in render or frameEnd stays queued until
    // processDestroys runs again.
    inFrame_ = false;
}

}  // namespace ic

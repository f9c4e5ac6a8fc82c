/*
 * Owns the two scenes with their objects and components, wakes and tears these down, and calls
 * their hooks and the services in a fixed order each frame. Builders attach components while a
 * build is open; when the outermost build ends they are woken, then queued for start, and from
 * start on they sit in the hook lists that the frame walks. Removal runs in two steps: objects are
 * marked at once, then torn down and freed by processDestroys, normally near the end of a frame.
 * Scene loads wait for that point too, because component methods may still be running before it.
 */
#include "platform/core/Engine.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

namespace ic {

// Both scenes exist from the start, so the active scene can be used before the first load. The log
// and the random source read config_, since the parameter has been moved from.
Engine::Engine(EngineConfig config)
    : config_(std::move(config)),
      log_(config_.logName, config_.logToStderr),
      random_(config_.seed),
      activeScene_(std::make_unique<Scene>("", -1)),
      persistentScene_(std::make_unique<Scene>("DontDestroyOnLoad", -1)) {}

Engine::~Engine() { shutdown(); }

void Engine::shutdown() {
    // Scenes go first, while services and routines still exist for the callbacks. A second call,
    // as from the destructor after an explicit shutdown, finds empty lists and does nothing more.
    unloadScene(*activeScene_);
    unloadScene(*persistentScene_);
    // A suspended coroutine is not freed by dropping its handle, so those still held here are
    // destroyed by hand before the list is cleared.
    for (auto& e : routines_)
        if (e.h) e.h.destroy();
    routines_.clear();
    // Services go last: components may still talk to them while they are destroyed.
    services_.clear();
    while (!serviceList_.empty()) serviceList_.pop_back();
}

void Engine::addServiceImpl(std::unique_ptr<Service> service) {
    serviceList_.push_back(std::move(service));
    // Stable, so services of equal order keep the order they were added in: orders 10, 0, 10
    // become second, first, third. Shutdown pops from the back and so destroys them in reverse.
    std::stable_sort(serviceList_.begin(), serviceList_.end(),
                     [](auto& a, auto& b) { return a->order() < b->order(); });
}

// ---- scenes ----------------------------------------------------------------------------

void Engine::registerScene(std::string name, int buildIndex, SceneBuilder builder) {
    // Lookups go front to back, so of two entries with the same name the earlier one is built.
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
    // Only a note: the current scene lives on until applyPendingLoad, and a later request before
    // then replaces this one.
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
    // Within a frame the load waits for the frame's end, as unloading now would free components
    // whose methods are still running. True then means accepted, not yet loaded.
    if (!inFrame_) applyPendingLoad();
    return true;
}

void Engine::applyPendingLoad() {
    if (!pendingLoad_) return;
    // Taken out before anything else is called, so a request made by the builder or by an awake is
    // kept for a later call instead of being wiped here.
    std::string name = std::move(*pendingLoad_);
    pendingLoad_.reset();
    auto it = std::find_if(sceneTable_.begin(), sceneTable_.end(), [&](auto& e) { return e.name == name; });
    if (it == sceneTable_.end()) return;
    SceneBuilder builder = it->builder;  // the table may grow while the scene builds
    int index = it->buildIndex;
    // Services hear of the unload while the old objects can still be reached. The persistent scene
    // is left alone by a load.
    for (auto& s : serviceList_) s->sceneUnloading(*activeScene_);
    unloadScene(*activeScene_);
    activeScene_ = std::make_unique<Scene>(name, index);
    beginBuild();
    builder(*this);
    // The configured delay blocks this thread inside the build, so the new components are not
    // woken until it has passed.
    if (auto delay = buildDelays_.find(name); delay != buildDelays_.end())
        std::this_thread::sleep_for(std::chrono::duration<double>(delay->second));
    endBuild();
    // By now the awake and onEnable calls of the build are done, but start has not run; that waits
    // for the next runPendingStarts.
    for (auto& s : serviceList_) s->sceneLoaded(*activeScene_);
    log_.info("Scene '{}' loaded ({} objects)", name, activeScene_->objectCount());
}

void Engine::unloadScene(Scene& scene) {
    // Components first get their disable and destroy callbacks, then the objects go.
    std::vector<GameObject*> all;
    scene.forEach([&](GameObject& o) { all.push_back(&o); });
    // All are marked before the first callback, so a callback that searches finds none of them and
    // a destroy call on one returns at once.
    for (auto* o : all) o->destroyed_ = true;
    tearDown(all);
    for (auto* o : all) objectsById_.erase(o->id_);
    // These pointers would dangle once the scene's objects are freed, and the test reads the
    // object, so this comes before the lists are cleared.
    std::erase_if(pendingDestroy_, [&](GameObject* o) { return o->scene_ == &scene; });
    scene.roots_.clear();
    scene.objects_.clear();
}

// ---- objects ---------------------------------------------------------------------------

GameObject& Engine::createObject(std::string name, GameObject* parent) {
    Scene& scene = parent ? *parent->scene_ : *activeScene_;
    // Ids count up and are not handed out again, so a delayed destroy that holds the id of a freed
    // object finds nothing rather than a newer object.
    auto obj = std::make_unique<GameObject>(*this, scene, std::move(name), nextObjectId_++);
    GameObject& ref = *obj;
    scene.objects_.push_back(std::move(obj));
    objectsById_[ref.id_] = &ref;
    if (parent) {
        ref.parent_ = parent;
        parent->children_.push_back(&ref);
        // Under an inactive parent the child starts inactive, which keeps components attached to
        // it asleep until it is activated.
        ref.activeInHierarchy_ = parent->activeInHierarchy_;
    } else {
        scene.addRoot(&ref);
    }
    return ref;
}

void Engine::registerTemplate(std::string name, TemplateBuilder builder) {
    templates_[std::move(name)] = std::move(builder);
}

bool Engine::hasTemplate(std::string_view name) const { return templates_.find(name) != templates_.end(); }

GameObject* Engine::instantiate(std::string_view templateName, Vec3 position, Quat rotation, GameObject* parent) {
    auto it = templates_.find(templateName);
    if (it == templates_.end()) {
        log_.error("Template '{}' is not registered", templateName);
        return nullptr;
    }
    // A copy, since the builder may register templates and so replace the very entry it runs from.
    TemplateBuilder builder = it->second;
    beginBuild();
    GameObject& root = createObject(std::string(templateName), parent);
    // Placed before the builder runs, so the builder and every awake already see the final
    // position and rotation.
    root.transform().setPosition(position);
    root.transform().setRotation(rotation);
    builder(root);
    endBuild();
    return &root;
}

void Engine::endBuild() {
    // Builds nest: a scene builder that instantiates a template goes from depth 1 to 2 and back,
    // and nothing wakes until the scene itself is complete. An awake can therefore find objects
    // that were built after its own.
    if (--buildDepth_ > 0) return;
    buildDepth_ = 0;
    // Moved out first, because an awake may open a build of its own, which needs an empty list.
    auto pending = std::move(pendingWake_);
    pendingWake_.clear();
    // Components on inactive objects are dropped from the queue here; activationChanged wakes them
    // when their object first becomes active.
    for (auto* c : pending)
        if (!c->destroyed_ && !c->awoken_ && c->object_->activeInHierarchy()) wake(*c);
}

void Engine::componentAttached(Component& c) {
    c.seq_ = nextComponentSeq_++;
    // hookMask() speaks for the class that used IC_COMPONENT. A subclass without its own would
    // report its parent's mask and miss hooks it overrides, so on a type mismatch every hook is
    // called. A class that overrides only update gets mask 2.
    c.hooks_ = typeid(c) == c.declaredType() ? c.hookMask() & kAllHooks : kAllHooks;
    indexComponent(c);
    if (buildDepth_ > 0)
        pendingWake_.push_back(&c);
    else if (c.object_->activeInHierarchy())
        wake(c);
}

void Engine::wake(Component& c) {
    if (c.awoken_ || c.destroyed_) return;
    // Set before the call, so an activation change from inside awake does not wake the component
    // again.
    c.awoken_ = true;
    c.awake();
    // Checked again after awake, which may have disabled or destroyed the component, deactivated
    // its object, or already led to onEnable through activationChanged.
    if (c.enabled_ && !c.destroyed_ && c.object_->activeInHierarchy() && !c.enableNotified_) {
        c.enableNotified_ = true;
        c.onEnable();
        if (!c.started_) pendingStart_.push_back(&c);
    }
}

void Engine::activationChanged(GameObject& o, bool nowActive) {
    // Callbacks may add components; walk by index over the ones present now.
    size_t n = o.components_.size();
    // The first bound leaves out components added by a callback, the second covers a list that has
    // become shorter.
    for (size_t i = 0; i < n && i < o.components_.size(); ++i) {
        Component& c = *o.components_[i];
        if (c.destroyed_) continue;
        if (nowActive) {
            if (!c.awoken_) {
                // During a build nothing wakes here; endBuild does it for those that are active by
                // then.
                if (buildDepth_ == 0) wake(c);
            } else if (c.enabled_ && !c.enableNotified_) {
                c.enableNotified_ = true;
                // One that has started goes straight back to its hook lists; otherwise
                // runPendingStarts adds it. Toggling before start can queue a component twice, and
                // the second entry is skipped by its started_ flag.
                if (c.started_) enlist(c);
                c.onEnable();
                if (!c.started_) pendingStart_.push_back(&c);
            }
        } else {
            // Deactivation ends routines for good; activating the object again does not resume
            // them.
            stopRoutines(c);
            if (c.enableNotified_) {
                c.enableNotified_ = false;
                // Taken off before onDisable, so a hook pass in progress does not reach it any
                // more.
                delist(c);
                c.onDisable();
            }
        }
    }
}

void Engine::destroy(GameObject& object, double delay) {
    if (object.destroyed_) return;
    // Kept by id and due time: at time 12.0 a delay of 0.5 is due at 12.5. Until then the object
    // is unmarked and can still be found.
    if (delay > 0) {
        delayedDestroy_.push_back({object.id_, time_.time() + delay});
        return;
    }
    // The whole subtree is marked now and so hidden from the searches, while its callbacks and the
    // freeing wait for processDestroys.
    std::function<void(GameObject&)> mark = [&](GameObject& o) {
        o.destroyed_ = true;
        for (auto* c : o.children_) mark(*c);
    };
    mark(object);
    pendingDestroy_.push_back(&object);
    if (!inFrame_ && buildDepth_ == 0) processDestroys();
}

void Engine::destroyImmediate(GameObject& object) {
    // Unlike destroy, this goes ahead on an object that is already marked, and the subtree is
    // freed on return even within a frame.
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
    // The callbacks run now, but within a frame the memory stays until processDestroys, so a
    // component can remove itself from its own update.
    tearDown(c);
    c.removed_ = true;
    std::erase(pendingWake_, &c);
    std::erase(pendingStart_, &c);
    // The object's id goes along because the object, and this component with it, may be freed
    // before the entry is handled.
    pendingComponentFree_.emplace_back(c.object_->id_, &c);
    if (!inFrame_ && buildDepth_ == 0) processDestroys();
}

void Engine::tearDown(Component& c) {
    // Its routines stop before its callbacks run, so none resumes into a half-destroyed object.
    stopRoutines(c);
    // onDisable answers an earlier onEnable, and onDestroy an earlier awake; a component that
    // never woke gets neither.
    if (c.enableNotified_) {
        c.enableNotified_ = false;
        delist(c);
        c.onDisable();
    }
    if (c.awoken_) c.onDestroy();
    c.destroyed_ = true;
    // Repeated because a callback above may have activated the object again and put the component
    // back. It does nothing when the component is not listed.
    delist(c);
    unindexComponent(c);
}

void Engine::tearDown(const std::vector<GameObject*>& objects) {
    for (auto* o : objects)
        for (auto& c : o->components_)
            if (!c->destroyed_) tearDown(*c);
    // The queues hold bare pointers, so they are purged before the caller frees the objects.
    std::erase_if(pendingWake_, [](Component* c) { return c->destroyed_; });
    std::erase_if(pendingStart_, [](Component* c) { return c->destroyed_; });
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
        std::vector<uint64_t> due;
        std::erase_if(delayedDestroy_, [&](const DelayedDestroy& d) {
            // The small margin absorbs rounding in the summed time, so an object due at 12.5 still
            // goes when the clock reads a hair less.
            if (time_.time() + 1e-9 < d.due) return false;
            due.push_back(d.id);
            return true;
        });
        // Ids are collected first, because outside a frame destroy calls processDestroys again,
        // which must not change delayedDestroy_ in the middle of the erase.
        for (uint64_t id : due)
            if (GameObject* o = findById(id)) destroy(*o);
    }
    // Callbacks may destroy further objects; the loop takes those in the same call until none are
    // left.
    while (!pendingDestroy_.empty()) {
        auto batch = std::move(pendingDestroy_);
        pendingDestroy_.clear();
        for (auto* o : batch)
            if (objectsById_.count(o->id_)) destroyTree(*o);
    }
}

void Engine::destroyTree(GameObject& root) {
    std::vector<GameObject*> all;
    std::function<void(GameObject&)> collect = [&](GameObject& o) {
        all.push_back(&o);
        for (auto* c : o.children_) collect(*c);
    };
    collect(root);
    tearDown(all);
    // Callbacks above may have moved the root; detach it from wherever it is now.
    if (root.parent_) {
        auto& sib = root.parent_->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), &root), sib.end());
        root.parent_ = nullptr;
    } else {
        root.scene_->removeRoot(&root);
    }
    for (auto* o : all) objectsById_.erase(o->id_);
    // Objects of one subtree may sit in different scenes' lists only if moved mid-destroy.
    for (auto* o : all) {
        auto& list = o->scene_->objects_;
        // The scene's list owns the object, so this erase frees it; the tree link and the id had
        // to go before.
        auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == o; });
        if (it != list.end()) list.erase(it);
    }
}

GameObject* Engine::findById(uint64_t id) const {
    auto it = objectsById_.find(id);
    // A marked object counts as gone even while it is still in memory.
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
        // The walk cannot be stopped early, so the first match is kept. wantActive asks for
        // exactly that state, not for either.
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
        // Empty parts are dropped, so "/UI//Panel/" gives UI and Panel.
        if (slash > start) parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    if (parts.empty()) return nullptr;
    auto matches = [&](GameObject& o) {
        GameObject* cur = &o;
        // Compares from the last part upwards and stops when the parts run out, so the path need
        // not begin at a root: "UI/Panel" also matches Game/UI/Panel.
        for (size_t i = parts.size(); i-- > 0;) {
            if (!cur || cur->name_ != parts[i]) return false;
            cur = cur->parent_;
        }
        return true;
    };
    GameObject* active = nullptr;
    GameObject* inactive = nullptr;
    forEachObject([&](GameObject& o) {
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
    // An active object in either scene wins over an inactive one, and within each round the active
    // scene comes first.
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

void Engine::indexComponent(Component& c) {
    auto& list = byType_[c.typeName()];
    c.typeSlot_ = list.size();
    c.indexed_ = true;
    list.push_back(&c);
}

void Engine::unindexComponent(Component& c) {
    if (!c.indexed_) return;
    c.indexed_ = false;
    auto it = byType_.find(c.typeName());
    if (it == byType_.end()) return;
    auto& list = it->second;
    if (c.typeSlot_ >= list.size() || list[c.typeSlot_] != &c) return;
    // The last entry fills the gap, which avoids a search but loses the order: removing A from A,
    // B, C leaves C, B. Hence the sort in findAllWithComponent.
    list[c.typeSlot_] = list.back();
    list[c.typeSlot_]->typeSlot_ = c.typeSlot_;
    list.pop_back();
}

namespace {
// Where an object comes in a walk of the scenes: its scene, then its place among its siblings
// at every level from the root down.
std::vector<size_t> walkOrder(const GameObject& o, const Scene& active) {
    // Built from the object up, then reversed. The third child of the second root in the active
    // scene gets {0, 1, 2}; its parent's {0, 1} is a prefix and so sorts before it.
    std::vector<size_t> key;
    const GameObject* cur = &o;
    for (; cur->parent(); cur = cur->parent()) {
        auto& sib = cur->parent()->children();
        key.push_back(static_cast<size_t>(std::find(sib.begin(), sib.end(), cur) - sib.begin()));
    }
    auto& roots = cur->scene().roots();
    key.push_back(static_cast<size_t>(std::find(roots.begin(), roots.end(), cur) - roots.begin()));
    key.push_back(&cur->scene() == &active ? 0 : 1);
    std::reverse(key.begin(), key.end());
    return key;
}
}  // namespace

std::vector<GameObject*> Engine::findAllWithComponent(std::string_view typeName) const {
    std::vector<GameObject*> out;
    auto it = byType_.find(typeName);
    if (it == byType_.end() || it->second.empty()) return out;
    constexpr size_t kSortAtMost = 256;  // beyond this a walk of the scenes is cheaper
    if (it->second.size() > kSortAtMost) {
        forEachObject([&](GameObject& o) {
            if (o.getComponentByName(typeName)) out.push_back(&o);
        });
        return out;
    }
    std::vector<std::pair<std::vector<size_t>, GameObject*>> found;
    for (Component* c : it->second) {
        GameObject& o = c->gameObject();
        if (o.destroyed_ || (o.scene_ != activeScene_.get() && o.scene_ != persistentScene_.get())) continue;
        // An object with two components of the class is listed once.
        if (std::any_of(found.begin(), found.end(), [&](auto& f) { return f.second == &o; })) continue;
        found.emplace_back(walkOrder(o, *activeScene_), &o);
    }
    std::sort(found.begin(), found.end(), [](auto& a, auto& b) { return a.first < b.first; });
    for (auto& f : found) out.push_back(f.second);
    return out;
}

// ---- frame -----------------------------------------------------------------------------

void Engine::runPendingStarts() {
    if (pendingStart_.empty()) return;
    // Moved out, as a start may wake others; those wait for the next call, which can still come in
    // the same frame.
    auto batch = std::move(pendingStart_);
    pendingStart_.clear();
    for (auto* c : batch) {
        // One that is disabled by now is dropped, and is queued again when it is next enabled.
        if (c->destroyed_ || c->started_ || !c->isActiveAndEnabled()) continue;
        c->started_ = true;
        if (c->enableNotified_) enlist(*c);
        c->start();
    }
}

void Engine::enlist(Component& c) {
    for (int h = 0; h < kHookCount; ++h) {
        if (!(c.hooks_ & (1u << h))) continue;
        HookList& list = hooks_[h];
        auto it = std::lower_bound(list.entries.begin(), list.entries.end(), c.seq_,
                                   [](const HookEntry& e, uint64_t seq) { return e.seq < seq; });
        // Delisted and enlisted again within one pass, the component finds its own hole and fills
        // it, which keeps the entry unique.
        if (it != list.entries.end() && it->seq == c.seq_) {
            if (!it->c) {
                it->c = &c;
                --list.holes;
            }
            continue;
        }
        size_t at = static_cast<size_t>(it - list.entries.begin());
        // Entries stay sorted by creation order. If the pass is at 4 and this goes in at 2, the
        // running entry moves to 5 and the cursor must follow, or that component would be called
        // twice.
        list.entries.insert(it, HookEntry{c.seq_, &c});
        // One that comes before the running component waits for the next pass.
        if (list.passing && at <= list.cursor) ++list.cursor;
    }
}

void Engine::delist(Component& c) {
    for (int h = 0; h < kHookCount; ++h) {
        if (!(c.hooks_ & (1u << h))) continue;
        HookList& list = hooks_[h];
        auto it = std::lower_bound(list.entries.begin(), list.entries.end(), c.seq_,
                                   [](const HookEntry& e, uint64_t seq) { return e.seq < seq; });
        if (it == list.entries.end() || it->seq != c.seq_ || !it->c) continue;
        // Erasing during a pass would shift the entries under the cursor and skip one, so a hole
        // is left for runHook to sweep.
        if (list.passing) {
            it->c = nullptr;
            ++list.holes;
        } else {
            list.entries.erase(it);
        }
    }
}

void Engine::runHook(int index, void (Component::*hook)()) {
    HookList& list = hooks_[index];
    if (list.passing) return;  // hooks do not nest
    list.passing = true;
    // The size is read afresh each time, so a component enlisted behind the cursor's position in
    // the list is still called in this pass.
    for (list.cursor = 0; list.cursor < list.entries.size(); ++list.cursor) {
        Component* c = list.entries[list.cursor].c;
        if (c && c->started_ && c->enabled_ && !c->destroyed_ && c->object_->activeInHierarchy()) (c->*hook)();
    }
    list.passing = false;
    if (list.holes) {
        std::erase_if(list.entries, [](const HookEntry& e) { return e.c == nullptr; });
        list.holes = 0;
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

    // May be none or several in a frame, whereas update runs once. Starts are run before each step
    // and again before update, so a component's start precedes its first hook.
    int steps = time_.takeFixedSteps();
    for (int i = 0; i < steps; ++i) {
        time_.inFixedStep_ = true;
        ++time_.fixedTicks_;
        runPendingStarts();
        runHook(0, &Component::fixedUpdate);
        for (auto& s : serviceList_) s->fixedStep(Time::kFixedStep);
        time_.inFixedStep_ = false;
    }

    runPendingStarts();
    runHook(1, &Component::update);
    for (auto& s : serviceList_) s->afterUpdate();
    runHook(2, &Component::lateUpdate);
    for (auto& s : serviceList_) s->afterLateUpdate();

    // Routines resume before the destroys and the load, so what they destroy or request takes
    // effect in this same frame.
    resumeRoutines();
    processDestroys();
    // Comes after the last component call of the frame, and before drawing, so the new scene is
    // drawn at once though its starts run next frame.
    applyPendingLoad();

    if (draw)
        for (auto& s : serviceList_) s->render();
    for (auto& s : serviceList_) s->frameEnd();

    inFrame_ = false;
}

void Engine::waitBegins() {
    for (auto& s : serviceList_) s->waiting(true);
}

void Engine::waitEnds() {
    for (auto& s : serviceList_) s->waiting(false);
}

}  // namespace ic

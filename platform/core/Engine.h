#pragma once
// The engine context: one world of scenes, objects, time, routines and services.
// Everything the game reaches hangs off an Engine, so a test can run a server world and
// client worlds side by side in one process.

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/core/Routine.h"
#include "platform/core/Scene.h"
#include "platform/core/Service.h"
#include "platform/core/Time.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace ic {

class PrefStore;

struct EngineConfig {
    std::string logName = "game";
    bool logToStderr = true;
    uint64_t seed = 1;
    // False for a process nothing of which is ever seen (a dedicated server): components leave
    // out work that only shows, such as turning the wheel meshes.
    bool presented = true;
};

class Engine {
public:
    explicit Engine(EngineConfig config = {});
    ~Engine();
    // Unloads every scene and then stops the services, the last started first; the log and the
    // engine itself stay usable, so that whatever was set up around the engine (the store) can
    // still report while it closes. The destructor does this too; once is enough.
    void shutdown();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // ---- services ----------------------------------------------------------------------
    Log& log() { return log_; }
    Time& time() { return time_; }
    const Time& time() const { return time_; }
    Random& random() { return random_; }
    // The store; nullptr until the application attaches one.
    PrefStore* prefs() const { return prefs_; }
    bool presented() const { return config_.presented; }
    void setPrefs(PrefStore* store) { prefs_ = store; }

    template <class T> T& addService(std::unique_ptr<T> service) {
        T& ref = *service;
        services_[std::type_index(typeid(T))] = service.get();
        addServiceImpl(std::move(service));
        return ref;
    }
    template <class T> T* service() const {
        auto it = services_.find(std::type_index(typeid(T)));
        return it == services_.end() ? nullptr : static_cast<T*>(it->second);
    }

    // The global volume, 0..1, that the audio service applies to every source.
    float globalVolume() const { return globalVolume_; }
    void setGlobalVolume(float v) { globalVolume_ = v < 0 ? 0 : (v > 1 ? 1 : v); }

    // A driven run waits for its next request: services that talk to the outside world keep it
    // answered meanwhile (see Service::waiting).
    void waitBegins();
    void waitEnds();

    // ---- scenes ------------------------------------------------------------------------
    void registerScene(std::string name, int buildIndex, SceneBuilder builder);
    bool hasScene(std::string_view name) const;
    // Loads take effect at the end of the current frame (or at the next frame() when idle).
    bool loadScene(std::string_view name);
    bool loadScene(int buildIndex);
    // Loads a scene at once; for start-up and tests, not from inside a frame.
    bool loadSceneNow(std::string_view name);
    Scene& activeScene() { return *activeScene_; }
    Scene& persistentScene() { return *persistentScene_; }
    bool sceneLoadPending() const { return pendingLoad_.has_value(); }
    // Test staging: building the named scene takes this many seconds of wall time longer, as it
    // would on a slow device.
    void delaySceneBuild(std::string scene, double seconds) { buildDelays_[std::move(scene)] = seconds; }

    // ---- objects -----------------------------------------------------------------------
    // Creates an object under `parent`, or at the root of the active scene.
    GameObject& createObject(std::string name, GameObject* parent = nullptr);
    void registerTemplate(std::string name, TemplateBuilder builder);
    bool hasTemplate(std::string_view name) const;
    // Creates an object from a registered template; nullptr (with an error in the log) when unknown.
    GameObject* instantiate(std::string_view templateName, Vec3 position = {}, Quat rotation = {},
                            GameObject* parent = nullptr);
    // Destroys the object and its children at the end of the frame, or after `delay` game seconds.
    void destroy(GameObject& object, double delay = 0);
    // Destroys at once; only outside of a frame (tests, tools).
    void destroyImmediate(GameObject& object);
    // Removes one component from its object: its disable and destroy callbacks run at once and
    // lookups no longer find it; the memory goes at the end of the frame.
    void destroy(Component& component);
    // Lets a builder create many objects before any of their components wakes up.
    void beginBuild() { ++buildDepth_; }
    void endBuild();

    // Finds by plain name (first active in scene order, else first inactive) or by a '/' path
    // that matches from any ancestor down.
    GameObject* find(std::string_view nameOrPath) const;
    GameObject* findWithTag(std::string_view tag) const;  // first active object with the tag
    std::vector<GameObject*> findAllWithTag(std::string_view tag) const;
    std::vector<GameObject*> findAllWithComponent(std::string_view typeName) const;
    GameObject* findById(uint64_t id) const;
    // Visits every live object: active scene first, then the objects that survive loads.
    void forEachObject(const std::function<void(GameObject&)>& fn) const;

    // ---- frame -------------------------------------------------------------------------
    // Runs one frame that lasts `unscaledDt` seconds of real time. With `draw` false the
    // render point is skipped: a driven run fast-forwarding through game time draws only the
    // frames someone looks at.
    void frame(double unscaledDt, bool draw = true);
    // Draws the current state again without advancing time (screenshots).
    void renderOnly();
    bool inFrame() const { return inFrame_; }
    void requestQuit() { quitRequested_ = true; }
    bool quitRequested() const { return quitRequested_; }

    // ---- routines ----------------------------------------------------------------------
    RoutineId startRoutine(Component& owner, Routine routine);
    void stopRoutine(RoutineId id);
    void stopRoutines(Component& owner);
    size_t routineCount() const;

private:
    friend class GameObject;
    friend class Component;
    struct RoutineEntry {
        uint64_t id = 0;
        Component* owner = nullptr;
        Routine::Handle h{};
        WaitKind kind = WaitKind::None;
        double until = 0;
        bool running = false;
        bool killed = false;
    };
    void finishRoutine(RoutineEntry& e);
    struct DelayedDestroy {
        uint64_t id;
        double due;
    };

    void addServiceImpl(std::unique_ptr<Service> service);
    void componentAttached(Component& c);
    void wake(Component& c);
    void activationChanged(GameObject& o, bool nowActive);
    void runPendingStarts();
    // The components of each per-frame hook: those whose class overrides it, that have started
    // and are enabled on an active object, in creation order. A pass checks each again as it
    // reaches it, so one switched off earlier in the pass is skipped and one switched on
    // further on is called, as a walk over every component would do.
    struct HookEntry {
        uint64_t seq;
        Component* c;  // null while a pass runs over a component that left
    };
    struct HookList {
        std::vector<HookEntry> entries;
        size_t cursor = 0;  // the entry being called while a pass runs
        bool passing = false;
        size_t holes = 0;
    };
    static constexpr int kHookCount = 3;
    void enlist(Component& c);
    void delist(Component& c);
    // A component's routines stopped, its disable and destroy callbacks run, its lists left.
    void tearDown(Component& c);
    // Every component of these objects torn down, and none left waiting to wake or start.
    void tearDown(const std::vector<GameObject*>& objects);
    void runHook(int index, void (Component::*hook)());
    void resumeRoutines();
    void resumeEntry(size_t index);
    void processDestroys();
    void destroyTree(GameObject& o);
    void unloadScene(Scene& scene);
    void applyPendingLoad();
    GameObject* findInScene(const Scene& scene, std::string_view name, bool wantActive) const;
    GameObject* findPath(std::string_view path) const;

    EngineConfig config_;
    Log log_;
    Time time_;
    Random random_;
    PrefStore* prefs_ = nullptr;
    float globalVolume_ = 1;

    std::vector<std::unique_ptr<Service>> serviceList_;
    std::unordered_map<std::type_index, Service*> services_;

    struct SceneEntry {
        std::string name;
        int buildIndex;
        SceneBuilder builder;
    };
    std::vector<SceneEntry> sceneTable_;
    std::map<std::string, TemplateBuilder, std::less<>> templates_;
    std::unique_ptr<Scene> activeScene_;
    std::unique_ptr<Scene> persistentScene_;
    std::optional<std::string> pendingLoad_;
    std::map<std::string, double, std::less<>> buildDelays_;

    uint64_t nextObjectId_ = 1;
    std::unordered_map<uint64_t, GameObject*> objectsById_;
    uint64_t nextComponentSeq_ = 1;
    // Every live component by class name, so that a search for a rare class does not walk
    // the whole city.
    std::unordered_map<std::string_view, std::vector<Component*>> byType_;
    void indexComponent(Component& c);
    void unindexComponent(Component& c);
    HookList hooks_[kHookCount];
    std::vector<Component*> pendingWake_;
    std::vector<Component*> pendingStart_;
    std::vector<GameObject*> pendingDestroy_;
    std::vector<std::pair<uint64_t, Component*>> pendingComponentFree_;  // (object id, component)
    std::vector<DelayedDestroy> delayedDestroy_;
    int buildDepth_ = 0;
    bool inFrame_ = false;
    bool quitRequested_ = false;

    std::vector<RoutineEntry> routines_;
    uint64_t nextRoutineId_ = 1;
    size_t liveRoutines_ = 0;
};

}  // namespace ic

#pragma once
// Engine services (physics, rendering, audio, input, ...) plug into fixed points of the frame.

namespace ic {

class Engine;
class GameObject;
class Scene;

class Service {
public:
    virtual ~Service() = default;

    // Order within each frame point; lower runs first.
    virtual int order() const { return 0; }

    virtual void frameBegin() {}              // before anything else of the frame (input)
    virtual void fixedStep(double /*dt*/) {}  // after the components' fixedUpdate (physics)
    virtual void afterUpdate() {}             // after the components' update
    virtual void afterLateUpdate() {}         // after the components' lateUpdate
    virtual void render() {}                  // after routines, destroys and scene loads
    virtual void frameEnd() {}                // last thing of the frame
    virtual void sceneUnloading(Scene& /*scene*/) {}
    virtual void sceneLoaded(Scene& /*scene*/) {}
    // Between frames, the game waits on someone else (a driven run waiting for its next request):
    // true before the wait, false once it is over and before anything else touches the service.
    virtual void waiting(bool /*begins*/) {}
};

}  // namespace ic

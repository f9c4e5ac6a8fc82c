/*
 * Offers load as a named operation that switches the engine to the configured scene.
 */
#include "scenes/SceneLink.h"

#include "platform/core/Engine.h"

namespace ic {

void SceneLink::load() { engine().loadScene(scene); }

const Operations* SceneLink::operations() const {
    static const Operations ops = Operations::of<SceneLink>({{"load", &SceneLink::load}});
    return &ops;
}

}  // namespace ic

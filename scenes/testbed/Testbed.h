#pragma once
// A small scene for tests of the engine itself: a few objects, a probe component with operations
// that exercise routines, time scale, destruction and scene loads.

namespace ic {
class Engine;
void buildTestbed(Engine& engine);
}  // namespace ic

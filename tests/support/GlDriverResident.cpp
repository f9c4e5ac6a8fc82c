// Keeps Mesa's EGL and software GL driver loaded until the process ends.
//
// The driver allocates a few one-time tables that it frees only at exit, and it is unloaded
// before the leak checker looks: the checker then sees blocks it cannot name (no module, no
// symbols) and reports them. Pinned in memory, the driver's globals still point at those
// blocks, so they count as reachable and leak checks stay on for our own code.

#include <dlfcn.h>

#include <initializer_list>

namespace {

__attribute__((constructor)) void pinGlDriver() {
    for (const char* lib : {"libEGL_mesa.so.0", "libglapi.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
        dlopen(lib, RTLD_LAZY | RTLD_NODELETE);  // a machine without it simply has nothing to pin
}

}  // namespace

#pragma once
// Draws a painter's quads with OpenGL ES 3.0: a shader each for shapes, images and glyphs,
// one streamed vertex buffer, one draw call per texture run. It leaves depth testing and face culling as it found them.

#include <cstdint>

namespace ic {
class Log;
}

namespace ic::ui {

class Painter;

class UiRenderer {
public:
    explicit UiRenderer(Log& log) : log_(log) {}
    ~UiRenderer();
    UiRenderer(const UiRenderer&) = delete;
    UiRenderer& operator=(const UiRenderer&) = delete;

    // Needs the GL context current. False when the shader could not be built.
    bool draw(const Painter& painter, int screenWidth, int screenHeight);
    // Frees the GL objects; the context must still be current.
    void release();
    int drawCalls() const { return drawCalls_; }

private:
    bool init();
    uint32_t link(const char* fragmentSource, const char* name);
    static constexpr int kPrograms = 4;  // one per BatchKind
    struct Program {
        uint32_t id = 0;
        int screen = -1, tex = -1;
    };
    Log& log_;
    bool tried_ = false, ready_ = false;
    Program programs_[kPrograms];
    uint32_t vao_ = 0, vbo_ = 0, ibo_ = 0;
    uint32_t unfiltered_ = 0;  // a sampler that reads the nearest texel
    uint32_t indexQuads_ = 0;  // quads the index buffer covers
    int drawCalls_ = 0;
};

}  // namespace ic::ui

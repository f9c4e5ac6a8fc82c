#pragma once
// Where the 3D view is drawn when the render scale is below 1: offscreen colour, depth and
// stencil of the scaled size, stretched over the window before the UI draws at full size.
//
// A software rasteriser makes the thread that reads a target still being filled wait for it,
// and it fills a frame while the game works out the next: reading this frame's view, or the
// last one's, would cost that overlap. So each frame draws into one of four targets and shows
// the view drawn two frames before, filled by then; the view is two frames behind the UI. A
// redraw within a frame (a screenshot), the first scaled frames and a change of size show the
// newest view there is, and wait for it. Internal to platform/render; needs the GL context
// current.

#include "platform/render/Shaders.h"

#include <GLES3/gl3.h>

#include <cstdint>

namespace ic {

class Log;

class SceneTarget {
public:
    SceneTarget() = default;
    ~SceneTarget();
    SceneTarget(const SceneTarget&) = delete;
    SceneTarget& operator=(const SceneTarget&) = delete;

    // Makes (or remakes at a new size) the targets and binds the one frame `frame` draws into.
    // False when the driver refuses them; the view is then drawn straight into the window.
    bool bind(int width, int height, uint64_t frame, Log& log);
    // Stretches over the window's own framebuffer, which stays bound, the view drawn two
    // frames before when there is one; a second present in the same frame (a redraw), or one
    // after frames that were not drawn, shows the view just drawn.
    void present(int windowWidth, int windowHeight);
    static constexpr int kBehind = 2;  // frames the view shown lags the frame drawn

private:
    struct Buffer {
        GLuint fbo = 0, color = 0, depth = 0;
        uint64_t drawnIn = 0;  // the frame whose view it holds (0: none)
    };
    bool make(Buffer& b, int width, int height);
    void release();
    GlProgram stretch_;
    GLint source_ = -1;
    GLuint vao_ = 0;
    bool tried_ = false;
    static constexpr int kBuffers = kBehind + 2;  // one drawn, one shown, one still being read
    Buffer buffers_[kBuffers];
    int drawing_ = 0;  // the buffer this frame draws into
    int width_ = 0, height_ = 0;
    uint64_t frame_ = 0;        // the frame being drawn
    uint64_t presentedIn_ = 0;  // the frame presented last
    bool refused_ = false;
};

}  // namespace ic

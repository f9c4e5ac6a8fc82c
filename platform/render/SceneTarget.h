#pragma once
// Where the 3D view is drawn when the render scale is below 1: an offscreen colour, depth and
// stencil target of the scaled size, stretched over the window before the UI draws at full
// size. Internal to platform/render; needs the GL context current.

#include <GLES3/gl3.h>

namespace ic {

class SceneTarget {
public:
    SceneTarget() = default;
    ~SceneTarget();
    SceneTarget(const SceneTarget&) = delete;
    SceneTarget& operator=(const SceneTarget&) = delete;

    // Makes (or remakes at a new size) the target and binds it for drawing. False when the
    // driver refuses it; the view is then drawn straight into the window.
    bool bind(int width, int height);
    // Stretches what was drawn over the window's own framebuffer, which stays bound.
    void present(int windowWidth, int windowHeight) const;
    GLuint framebuffer() const { return fbo_; }

private:
    void release();
    GLuint fbo_ = 0, color_ = 0, depth_ = 0;
    int width_ = 0, height_ = 0;
    bool refused_ = false;
};

}  // namespace ic

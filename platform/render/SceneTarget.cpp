/*
 * Draws the view into a ring of offscreen buffers and stretches one of them over the window. For a
 * frame, bind picks the buffer to draw into, and present stamps it with the frame number and
 * chooses which buffer to show. Those stamps are the only record of what a buffer holds, so bind
 * must return true before the view is drawn and present called.
 */
#include "platform/render/SceneTarget.h"

#include <GLES2/gl2ext.h>

namespace ic {

namespace {

// A rectangle over the window reading the view with bilinear filtering; a draw, not a blit,
// which the software rasteriser would make the thread wait on. In full precision: its medium
// precision converts at every step.
const char* const kStretchVertex = R"(#version 300 es
out vec2 vUv;
void main() {
    vec2 p = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));
    vUv = p;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char* const kStretchFragment = R"(#version 300 es
precision highp float;
uniform highp sampler2D uView;
in vec2 vUv;
out vec4 fragColor;
void main() { fragColor = texture(uView, vUv); }
)";

}  // namespace

SceneTarget::~SceneTarget() {
    release();
    if (vao_) glDeleteVertexArrays(1, &vao_);
}

// Clearing each buffer makes a second call harmless and wipes its stamp, and the zero size makes
// present return early and the next bind build anew.
void SceneTarget::release() {
    for (Buffer& b : buffers_) {
        if (b.fbo) glDeleteFramebuffers(1, &b.fbo);
        if (b.color) glDeleteTextures(1, &b.color);
        if (b.depth) glDeleteRenderbuffers(1, &b.depth);
        b = {};
    }
    width_ = height_ = 0;
}

// On failure the objects made so far stay in b, and bind frees them through release.
bool SceneTarget::make(Buffer& b, int width, int height) {
    // In the window's own pixel order where the driver has it, so the stretch converts nothing.
    glGenTextures(1, &b.color);
    glBindTexture(GL_TEXTURE_2D, b.color);
    // Drains older errors, so that the check below sees only whether the BGRA upload was refused.
    while (glGetError() != GL_NO_ERROR) {}
    glTexImage2D(GL_TEXTURE_2D, 0, GL_BGRA_EXT, width, height, 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE, nullptr);
    if (glGetError() != GL_NO_ERROR)
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // The default minifying filter expects mipmaps, and with this single level the texture would
    // be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    // Stencil too: ground shadows darken each pixel once.
    glGenRenderbuffers(1, &b.depth);
    glBindRenderbuffer(GL_RENDERBUFFER, b.depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glGenFramebuffers(1, &b.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, b.fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, b.color, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, b.depth);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return complete;
}

bool SceneTarget::bind(int width, int height, uint64_t frame, Log& log) {
    // Built once; a failure stays in refused_, so later calls return false without compiling or
    // logging again.
    if (!tried_) {
        tried_ = true;
        refused_ = !stretch_.build("view stretch", kStretchVertex, kStretchFragment, log);
        source_ = stretch_.uniform("uView");
        glGenVertexArrays(1, &vao_);
    }
    if (refused_ || width <= 0 || height <= 0) return false;
    if (width != width_ || height != height_) {
        release();
        for (Buffer& b : buffers_)
            if (!make(b, width, height)) {
                release();
                refused_ = true;
                return false;
            }
        width_ = width;
        height_ = height;
        drawing_ = 0;
    } else if (frame != frame_ && buffers_[drawing_].drawnIn) {
        drawing_ = (drawing_ + 1) % kBuffers;  // the oldest view, shown and read long ago
    }
    frame_ = frame;
    glBindFramebuffer(GL_FRAMEBUFFER, buffers_[drawing_].fbo);
    return true;
}

void SceneTarget::present(int windowWidth, int windowHeight) {
    if (!width_) return;
    Buffer& drawn = buffers_[drawing_];
    drawn.drawnIn = frame_;
    // With four buffers, drawing into 0 in frame 10 and into 2 in frame 12 gives (2 + 4 - 2) % 4 =
    // 0, whose stamp 10 + 2 matches 12. After skipped frames the sum differs, and the view just
    // drawn is shown.
    const Buffer& before = buffers_[(drawing_ + kBuffers - kBehind) % kBuffers];
    const bool behind = presentedIn_ != frame_ && before.drawnIn && before.drawnIn + kBehind == frame_;
    presentedIn_ = frame_;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // State left from drawing the view could clip or blend the stretch. The tests stay off
    // afterwards, so later drawing must enable what it needs.
    glViewport(0, 0, windowWidth, windowHeight);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glUseProgram(stretch_.id());
    glUniform1i(source_, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, behind ? before.color : drawn.color);
    glBindVertexArray(vao_);
    // No vertex buffers: the shader makes the four corners from gl_VertexID.
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glBindVertexArray(0);
    glBindTexture(GL_TEXTURE_2D, 0);
}

}  // namespace ic

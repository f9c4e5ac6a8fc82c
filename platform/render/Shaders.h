#pragma once
// GLSL ES 3.00 programs of the renderer and a small helper that compiles and links them.
// Internal to platform/render.

#include <GLES3/gl3.h>

#include <string>

namespace ic {

class Log;

namespace shaders {
extern const char* const kLamps;  // put in front of the lit stage that works out the lamps
extern const char* const kLitVertex;
extern const char* const kLitFragment;  // lit sources have no #version line: variants are
                                        // defined in front of them
extern const char* const kDepthVertex;
extern const char* const kDepthFragment;
extern const char* const kGroundShadowVertex;
extern const char* const kGroundShadowFragment;
extern const char* const kDepthCopyVertex;
extern const char* const kDepthCopyFragment;
extern const char* const kSkyVertex;
extern const char* const kSkyFragment;
extern const char* const kSpriteVertex;
extern const char* const kSpriteFragment;
}  // namespace shaders

// Vertex attribute slots shared by every program.
enum AttribSlot : GLuint {
    kAttrPosition = 0,
    kAttrNormal = 1,
    kAttrUv = 2,
    kAttrColor = 3,
    kAttrGlow = 4,
    kAttrModel0 = 5,  // 5..8: the instance's model matrix, one column each
};

class GlProgram {
public:
    GlProgram() = default;
    ~GlProgram();
    GlProgram(const GlProgram&) = delete;
    GlProgram& operator=(const GlProgram&) = delete;

    // False (with the compiler's message in the log) when the program does not build.
    bool build(const char* name, const char* vertex, const char* fragment, Log& log);
    GLuint id() const { return id_; }
    GLint uniform(const char* name) const { return glGetUniformLocation(id_, name); }

private:
    GLuint id_ = 0;
};

}  // namespace ic

#pragma once
// The renderer's programs, each built the first time a frame draws with it: a scene without
// sun shadows never builds the shadow passes, and a night sky never builds the day's. A program
// that does not build is logged once and not tried again; its draws are skipped. Internal to
// platform/render; needs the GL context current.

#include "platform/render/Shaders.h"

#include <GLES3/gl3.h>

#include <cstdint>

namespace ic {

class Log;

namespace render_detail {

constexpr GLint kTextureUnit = 1;
constexpr GLint kShadowUnit = 2;

// -1 (a location GL ignores) until the program is built.
struct LitUniforms {
    GLint viewProj = -1, shadowMatrix = -1, shadowNormalOffset = -1, cameraPos = -1, baseColor = -1, emissive = -1,
          surface = -1, receive = -1, texture = -1, shadowMap = -1, shadowParams = -1, shadowBox = -1, sunDir = -1,
          sunColor = -1, ambientSky = -1, ambientGround = -1, glow = -1, fog = -1, fogParams = -1, lightCount = -1,
          lightPos = -1, lightColor = -1, lightDir = -1;
};

// One compiled variant of the lit shaders; see Shaders.cpp for what the switches do.
struct LitProgram {
    GlProgram program;
    LitUniforms u{};
    bool tried = false;
    uint64_t viewStamp = 0;  // the view whose frame uniforms it holds

    static int key(int fog, bool specular, bool shadows, bool lights, bool textured, bool vertexLamps = false) {
        return (vertexLamps && lights ? 48 : 0) + (textured ? 24 : 0) + fog * 8 + (specular ? 4 : 0) +
               (shadows ? 2 : 0) + (lights ? 1 : 0);
    }
    bool build(int key, Log& log);
};

// The sky with and without its stars and its sun: a day sky does not pay for the star field,
// nor any sky for a sun that is out of view.
struct SkyProgram {
    GlProgram program;
    GLint invViewProj = -1, cameraPos = -1, zenith = -1, horizon = -1, ground = -1, sunDir = -1, sunDisc = -1, fog = -1,
          stars = -1;
    bool build(int which, Log& log);  // which: stars * 2 + sun
};

struct DepthProgram {
    GlProgram program;
    GLint viewProj = -1;
};

struct DepthCopyProgram {
    GlProgram program;
    GLint source = -1, shift = -1, depthShift = -1;
};

struct GroundShadowProgram {
    GlProgram program;
    GLint viewProj = -1, shadowMatrix = -1, normalOffset = -1, ground = -1, cameraPos = -1, fogParams = -1,
          shadowMap = -1, shadowParams = -1, shadowBox = -1, ambientUp = -1, sunUp = -1;
};

struct SpriteProgram {
    GlProgram program;
    GLint viewProj = -1, cameraPos = -1, round = -1, fog = -1, fogParams = -1;
};

class RenderPrograms {
public:
    static constexpr int kLitVariants = 96;
    explicit RenderPrograms(Log& log) : log_(log) {}

    // Each is nullptr while its program does not build.
    LitProgram* lit(int key);
    const SkyProgram* sky(int which);
    const DepthProgram* depth();
    const DepthCopyProgram* depthCopy();
    const GroundShadowProgram* groundShadow();
    const SpriteProgram* sprite();

private:
    template <class P> P* ready(P& p, bool& tried, bool (RenderPrograms::*build)(P&));
    bool buildDepth(DepthProgram& p);
    bool buildDepthCopy(DepthCopyProgram& p);
    bool buildGroundShadow(GroundShadowProgram& p);
    bool buildSprite(SpriteProgram& p);

    Log& log_;
    LitProgram lit_[kLitVariants];
    SkyProgram skies_[4];
    bool skyTried_[4] = {};
    DepthProgram depth_;
    DepthCopyProgram depthCopy_;
    GroundShadowProgram groundShadow_;
    SpriteProgram sprite_;
    bool depthTried_ = false, depthCopyTried_ = false, groundShadowTried_ = false, spriteTried_ = false;
};

}  // namespace render_detail
}  // namespace ic

/*
 * Assembles shader source, compiles it through GlProgram and stores the uniform locations the
 * renderer writes to. A getter marks its slot as tried, runs the matching build once, and then
 * judges success by the program's id alone. The lit and sky shaders come in variants, chosen by a
 * number that is turned into #define lines ahead of shared source. A first request compiles in the
 * middle of a frame, so the GL context must be current.
 */
#include "platform/render/RenderPrograms.h"

#include <string>

namespace ic::render_detail {

bool LitProgram::build(int k, Log& log) {
    tried = true;
    // Undoes LitProgram::key. Since 8, 24 and 48 are multiples of 8, the low three bits pass
    // through unchanged. Key 93 is 48 + 24 + 16 + 4 + 1: 93 % 24 / 8 gives fog 2, 93 % 48 = 45
    // means textured, and bits 4 and 1 add specular and lamps without shadows.
    int fog = k % 24 / 8;
    const bool vertexLamps = k >= 48;
    const bool textured = k % 48 >= 24;
    // GLSL ES wants #version before anything else, so the switches follow it and the shader text
    // comes last.
    std::string defines = "#version 300 es\n#define FOG " + std::to_string(fog) + "\n";
    if (k & 4) defines += "#define SPECULAR 1\n";
    if (k & 2) defines += "#define SHADOWS 1\n";
    if (k & 1) defines += "#define POINT_LIGHTS 1\n";
    if (textured) defines += "#define TEXTURED 1\n";
    if (vertexLamps) defines += "#define VERTEX_LAMPS 1\n";
    const bool lamps = k & 1;
    // The lamp code goes into one stage at most: the vertex shader for per-vertex lamps, otherwise
    // the fragment shader.
    std::string vs = defines + (lamps && vertexLamps ? shaders::kLamps : "") + shaders::kLitVertex;
    std::string fs = defines + (lamps && !vertexLamps ? shaders::kLamps : "") + shaders::kLitFragment;
    std::string name = "lit variant " + std::to_string(k);
    if (!program.build(name.c_str(), vs.c_str(), fs.c_str(), log)) return false;
    const GlProgram& p = program;
    u.viewProj = p.uniform("uViewProj");
    u.shadowMatrix = p.uniform("uShadowMatrix");
    u.shadowNormalOffset = p.uniform("uShadowNormalOffset");
    u.cameraPos = p.uniform("uCameraPos");
    u.baseColor = p.uniform("uBaseColor");
    u.emissive = p.uniform("uEmissive");
    u.surface = p.uniform("uSurface");
    u.receive = p.uniform("uReceive");
    u.texture = p.uniform("uTexture");
    u.shadowMap = p.uniform("uShadowMap");
    u.shadowParams = p.uniform("uShadowParams");
    u.shadowBox = p.uniform("uShadowBox");
    u.sunDir = p.uniform("uSunDir");
    u.sunColor = p.uniform("uSunColor");
    u.ambientSky = p.uniform("uAmbientSky");
    u.ambientGround = p.uniform("uAmbientGround");
    u.glow = p.uniform("uGlow");
    u.fog = p.uniform("uFog");
    u.fogParams = p.uniform("uFogParams");
    u.lightCount = p.uniform("uLightCount");
    u.lightPos = p.uniform("uLightPos");
    u.lightColor = p.uniform("uLightColor");
    u.lightDir = p.uniform("uLightDir");
    // glUniform1i writes to the program in use, and sampler units stay with the program, so
    // setting them once is enough. Callers must bind the program themselves after lit().
    glUseProgram(p.id());
    glUniform1i(u.texture, kTextureUnit);
    glUniform1i(u.shadowMap, kShadowUnit);
    glUseProgram(0);
    return true;
}

bool SkyProgram::build(int which, Log& log) {
    static const char* const kNames[] = {"sky", "sky with sun", "starry sky", "starry sky with moon"};
    // Bit 2 adds stars and bit 1 the sun, in the same order as kNames: 3 is "starry sky with
    // moon".
    std::string fragment = std::string("#version 300 es\n") + (which & 2 ? "#define STARS 1\n" : "") +
                           (which & 1 ? "#define SUN 1\n" : "") + shaders::kSkyFragment;
    if (!program.build(kNames[which], shaders::kSkyVertex, fragment.c_str(), log)) return false;
    invViewProj = program.uniform("uInvViewProj");
    cameraPos = program.uniform("uCameraPos");
    zenith = program.uniform("uZenith");
    horizon = program.uniform("uHorizon");
    ground = program.uniform("uGround");
    sunDir = program.uniform("uSunDir");
    sunDisc = program.uniform("uSunDisc");
    fog = program.uniform("uFog");
    stars = program.uniform("uStars");
    return true;
}

LitProgram* RenderPrograms::lit(int key) {
    // The key is not range-checked and must lie in 0..95. The slots never move, so a returned
    // pointer lasts as long as this object.
    LitProgram& p = lit_[key];
    if (!p.tried) p.build(key, log_);
    return p.program.id() ? &p : nullptr;
}

const SkyProgram* RenderPrograms::sky(int which) {
    if (!skyTried_[which]) {
        skyTried_[which] = true;
        skies_[which].build(which, log_);
    }
    return skies_[which].program.id() ? &skies_[which] : nullptr;
}

template <class P> P* RenderPrograms::ready(P& p, bool& tried, bool (RenderPrograms::*build)(P&)) {
    if (!tried) {
        // Set before building, so a failure also counts as the one attempt.
        tried = true;
        (this->*build)(p);
    }
    return p.program.id() ? &p : nullptr;
}

// renderShadowMap checks this and depthCopy() for null before any shadow drawing; drawCasters and
// copyDepth then dereference them unchecked.
const DepthProgram* RenderPrograms::depth() { return ready(depth_, depthTried_, &RenderPrograms::buildDepth); }
const DepthCopyProgram* RenderPrograms::depthCopy() {
    return ready(depthCopy_, depthCopyTried_, &RenderPrograms::buildDepthCopy);
}
const GroundShadowProgram* RenderPrograms::groundShadow() {
    return ready(groundShadow_, groundShadowTried_, &RenderPrograms::buildGroundShadow);
}
const SpriteProgram* RenderPrograms::sprite() { return ready(sprite_, spriteTried_, &RenderPrograms::buildSprite); }

bool RenderPrograms::buildDepth(DepthProgram& p) {
    if (!p.program.build("depth", shaders::kDepthVertex, shaders::kDepthFragment, log_)) return false;
    // The only uniform needed: model matrices arrive as vertex attributes, set in drawInstances.
    p.viewProj = p.program.uniform("uViewProj");
    return true;
}

bool RenderPrograms::buildDepthCopy(DepthCopyProgram& p) {
    if (!p.program.build("depth copy", shaders::kDepthCopyVertex, shaders::kDepthCopyFragment, log_)) return false;
    p.source = p.program.uniform("uDepth");
    p.shift = p.program.uniform("uShift");
    p.depthShift = p.program.uniform("uDepthShift");
    return true;
}

bool RenderPrograms::buildGroundShadow(GroundShadowProgram& p) {
    if (!p.program.build("ground shadow", shaders::kGroundShadowVertex, shaders::kGroundShadowFragment, log_))
        return false;
    const GlProgram& g = p.program;
    p.viewProj = g.uniform("uViewProj");
    p.shadowMatrix = g.uniform("uShadowMatrix");
    p.normalOffset = g.uniform("uShadowNormalOffset");
    // Packs the sun's direction in xyz and the ground height in w.
    p.ground = g.uniform("uGround");
    p.cameraPos = g.uniform("uCameraPos");
    // Four components here, with the fog mode in w; the lit and sprite programs take three.
    p.fogParams = g.uniform("uFogParams");
    p.shadowMap = g.uniform("uShadowMap");
    p.shadowParams = g.uniform("uShadowParams");
    p.shadowBox = g.uniform("uShadowBox");
    p.ambientUp = g.uniform("uAmbientUp");
    p.sunUp = g.uniform("uSunUp");
    return true;
}

bool RenderPrograms::buildSprite(SpriteProgram& p) {
    if (!p.program.build("sprite", shaders::kSpriteVertex, shaders::kSpriteFragment, log_)) return false;
    p.viewProj = p.program.uniform("uViewProj");
    p.cameraPos = p.program.uniform("uCameraPos");
    p.round = p.program.uniform("uRound");
    // The fog mode travels in w, beside the colour: 0 none, 1 linear, 2 exponential.
    p.fog = p.program.uniform("uFog");
    p.fogParams = p.program.uniform("uFogParams");
    return true;
}

}  // namespace ic::render_detail

#include "platform/render/Shaders.h"

#include "platform/core/Log.h"

#include <vector>

namespace ic {

namespace shaders {

// Lighting is evaluated per pixel on flat facet normals: one sun with a shadow map, a
// hemisphere ambient, up to eight point or spot lights, then glow, emissive and fog.

// Surfaces are flat-shaded facets, so the sun, the sky's ambient light, highlights and fog are
// worked out per vertex; a fragment only looks up its shadow (and, in the variant used when
// lamps are in view, adds the point and spot lights). Software GL pays for every instruction
// and runs both sides of a branch, so choices are compiled in as variants rather than tested:
// FOG (0 none, 1 linear, 2 exponential), SPECULAR, SHADOWS, POINT_LIGHTS, TEXTURED, and
// VERTEX_LAMPS (with POINT_LIGHTS: the lamps in the vertex shader).

// The point and spot lamps reaching a surface point: put in front of whichever lit stage works
// them out (the fragment shader, or the vertex shader with VERTEX_LAMPS).
const char* const kLamps = R"(
precision highp float;
uniform int uLightCount;
uniform vec4 uLightPos[8];    // xyz position, w 1 / range
uniform vec4 uLightColor[8];  // rgb colour × intensity, w the cone's offset
uniform vec4 uLightDir[8];    // xyz direction, w the cone's scale
vec3 lampLight(vec3 at, vec3 n) {
    vec3 lamps = vec3(0.0);
    for (int i = 0; i < uLightCount; ++i) {
        // Every lamp in the list is worked out everywhere (a software rasteriser runs both
        // sides of a branch), so the loop is kept free of tests and divisions: the fall-off
        // reaches zero at the lamp's range by itself.
        vec3 d = uLightPos[i].xyz - at;
        float d2 = dot(d, d);
        float inv = inversesqrt(max(d2, 1e-8));
        vec3 l = d * inv;
        float att = max(1.0 - d2 * inv * uLightPos[i].w, 0.0);
        // The cone as a smoothstep between its outer and inner edge, folded into a scale and
        // an offset (0 and 1 for a point light, which has none).
        float t = clamp(dot(-l, uLightDir[i].xyz) * uLightDir[i].w + uLightColor[i].w, 0.0, 1.0);
        float cone = t * t * (3.0 - 2.0 * t);
        // Half-wrapped so that lamps light the road they stand over, not only surfaces facing them.
        lamps += uLightColor[i].rgb * (clamp(dot(n, l) * 0.8 + 0.2, 0.0, 1.0) * att * att * cone);
    }
    return lamps;
}
)";

// With POINT_LIGHTS and VERTEX_LAMPS this stage also needs kLamps in front. Vertex alpha is a tint
// mask: 0 keeps the vertex colour, 1 multiplies it fully by uBaseColor. Dividing the normal by the
// squared column lengths before applying the basis leaves one over the scale: with x scaled by 2,
// a normal (1, 1, 0) becomes (0.5, 1, 0) before normalising. The step on ndl removes highlights
// from faces turned away from the sun. Linear fog from 50 to 150 gives 0.5 at distance 100.
// Textured surfaces must leave fog to the fragment stage, since it has to come after the texture
// multiply.
const char* const kLitVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
layout(location = 4) in vec4 aGlow;
layout(location = 5) in vec4 aModel0;
layout(location = 6) in vec4 aModel1;
layout(location = 7) in vec4 aModel2;
layout(location = 8) in vec4 aModel3;
uniform mat4 uViewProj;
uniform mat4 uShadowMatrix;
uniform float uShadowNormalOffset;
uniform vec3 uCameraPos;
uniform vec4 uBaseColor;
uniform vec3 uEmissive;
uniform vec4 uSurface;  // x unlit, y texture scale, z specular, w shininess
uniform vec2 uReceive;  // x receives shadows, y fogged
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform vec3 uAmbientSky;
uniform vec3 uAmbientGround;
uniform float uGlow;
uniform vec3 uFogParams;  // start, end, density
uniform vec4 uFog;        // rgb the fog's colour
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
out vec3 vAlbedo;
out vec3 vDirect;    // sunlight and its highlight: what a shadow takes away
out vec3 vIndirect;  // ambient, glow and emissive light
out float vFog;
#ifdef SHADOWS
out vec3 vShadow;  // the sun's map is an orthographic projection: nothing to divide by
#endif
void main() {
    mat4 model = mat4(aModel0, aModel1, aModel2, aModel3);
    vec4 world = model * vec4(aPosition, 1.0);
    mat3 basis = mat3(model);
    // Inverse-transpose of a rotation-and-scale matrix without computing an inverse.
    vec3 s2 = vec3(dot(basis[0], basis[0]), dot(basis[1], basis[1]), dot(basis[2], basis[2]));
    vec3 n = normalize(basis * (aNormal / max(s2, vec3(1e-8))));
    vec3 albedo = aColor.rgb * mix(vec3(1.0), uBaseColor.rgb, aColor.a);
    float ndl = max(dot(n, uSunDir), 0.0);
    vec3 direct = albedo * uSunColor * ndl;
#ifdef SPECULAR
    vec3 h = normalize(uSunDir + normalize(uCameraPos - world.xyz));
    direct += uSunColor * (pow(max(dot(n, h), 0.0), uSurface.w) * uSurface.z * step(0.0001, ndl));
#endif
    vec3 indirect = albedo * mix(uAmbientGround, uAmbientSky, n.y * 0.5 + 0.5) + uEmissive + aGlow.rgb * uGlow;
#if defined(POINT_LIGHTS) && defined(VERTEX_LAMPS)
    // The same lamps as the fragment shader's, at the corners (see lampsPerVertex).
    indirect += albedo * lampLight(world.xyz, n) * (1.0 - uSurface.x);
#endif
    // Unlit surfaces show their colour as it is.
    float unlit = uSurface.x;
    direct *= 1.0 - unlit;
    indirect = mix(indirect, albedo + uEmissive, unlit);
    float fog = 0.0;
#if FOG == 1
    fog = clamp((length(world.xyz - uCameraPos) - uFogParams.x) / max(uFogParams.y - uFogParams.x, 1e-3), 0.0, 1.0);
#elif FOG == 2
    fog = 1.0 - exp(-uFogParams.z * length(world.xyz - uCameraPos));
#endif
    vWorld = world.xyz;
    vNormal = n;
    vUv = aUv;
    vFog = fog * uReceive.y;
#ifdef TEXTURED
    vAlbedo = albedo;
    vDirect = direct;
    vIndirect = indirect;
#else
    // Without a texture to multiply in between, the fog folds into the light terms here and the
    // fragment shader has no blend to do.
    float keep = 1.0 - vFog;
    vAlbedo = albedo * keep;
    vDirect = direct * keep;
    vIndirect = indirect * keep + uFog.rgb * vFog;
#endif
#ifdef SHADOWS
    vShadow = (uShadowMatrix * vec4(world.xyz + n * uShadowNormalOffset, 1.0)).xyz * 0.5 + 0.5;
#endif
    gl_Position = uViewProj * world;
}
)";

// Must be built with the same switches as kLitVertex: vShadow exists in both stages or neither,
// and the fog is already folded into the varyings unless TEXTURED is set. A shadow scales vDirect
// alone: at strength 0.6 a fully shadowed receiver keeps 0.4 of its sunlight and all of vIndirect.
// The edge fade reaches full strength one twelfth of the way into the box, so q.x = 0.05 gives
// 0.6. The far-end test comes before the bias is subtracted, otherwise points just past the end
// would pass it. Lamps are added after the shade, so the sun's shadow does not dim them.
const char* const kLitFragment = R"(
precision highp float;
precision highp sampler2DShadow;
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
in vec3 vAlbedo;
in vec3 vDirect;
in vec3 vIndirect;
in float vFog;
#ifdef SHADOWS
in vec3 vShadow;
#endif
uniform vec4 uBaseColor;
uniform vec4 uSurface;
uniform vec2 uReceive;
uniform sampler2D uTexture;
uniform sampler2DShadow uShadowMap;
uniform vec4 uShadowParams;  // x strength, y texel size, z bias, w enabled
uniform vec4 uShadowBox;     // the shadowed area in the map: min xy, 1 / size xy
uniform vec4 uFog;
out vec4 fragColor;

#ifdef SHADOWS
float sunShadow() {
    vec3 p = vShadow;
    // Fade out toward the edge of the shadowed area instead of stopping at a line. The fade
    // is zero outside the area and beyond the map's far end, so no test is needed.
    vec2 q = (p.xy - uShadowBox.xy) * uShadowBox.zw;
    vec2 e = min(q, 1.0 - q);
    float fade = clamp(min(e.x, e.y) * 12.0, 0.0, 1.0) * (1.0 - step(1.0, p.z));
    p.z -= uShadowParams.z;
    // One bilinear comparison (2×2 PCF in the sampler).
    float s = texture(uShadowMap, p);
    return mix(1.0, s, fade);
}
#endif

void main() {
    float shade = 1.0;
#ifdef SHADOWS
    shade = 1.0 - uShadowParams.x * uReceive.x * (1.0 - sunShadow());
#endif
    vec3 color = vIndirect + vDirect * shade;
#if defined(POINT_LIGHTS) && !defined(VERTEX_LAMPS)
    if (uSurface.x < 0.5) {
        vec3 n = normalize(vNormal);
        if (!gl_FrontFacing) n = -n;
        vec3 lamps = lampLight(vWorld, n);
        color += vAlbedo * lamps;
    }
#endif
    float alpha = uBaseColor.a;
#ifdef TEXTURED
    vec4 tex = texture(uTexture, vUv * uSurface.y);
    color *= tex.rgb;
    alpha *= tex.a;
    fragColor = vec4(mix(color, uFog.rgb, vFog), alpha);
#else
    fragColor = vec4(color, alpha);
#endif
}
)";

// Reads the position and the four model matrix columns, at the lit shader's slots, so casters can
// be drawn from the same mesh and instance buffers. Placement has to follow the same model matrix
// as the lit pass, or shadows would come apart from their casters.
const char* const kDepthVertex = R"(#version 300 es
layout(location = 0) in vec3 aPosition;
layout(location = 5) in vec4 aModel0;
layout(location = 6) in vec4 aModel1;
layout(location = 7) in vec4 aModel2;
layout(location = 8) in vec4 aModel3;
uniform mat4 uViewProj;
void main() {
    gl_Position = uViewProj * (mat4(aModel0, aModel1, aModel2, aModel3) * vec4(aPosition, 1.0));
}
)";

// The body is empty because the rasteriser writes the depth from gl_Position by itself; there is
// no colour output.
const char* const kDepthFragment = R"(#version 300 es
precision mediump float;
void main() {}
)";

// The shadow of a caster that moves over flat ground, drawn flat on the ground from the sun's
// side, multiplies what is there by the change that the caster's shadow in the map would
// have made: the ground's own shadow from the map is read, so shadows do not double up, and
// the same edge fade and strength apply. An upward face lit by the sun and the sky is assumed.
const char* const kGroundShadowVertex = R"(#version 300 es
layout(location = 0) in vec3 aPosition;
layout(location = 5) in vec4 aModel0;
layout(location = 6) in vec4 aModel1;
layout(location = 7) in vec4 aModel2;
layout(location = 8) in vec4 aModel3;
uniform mat4 uViewProj;
uniform mat4 uShadowMatrix;
uniform float uShadowNormalOffset;
uniform vec4 uGround;     // xyz toward the sun, w the ground's height
uniform vec3 uCameraPos;
uniform vec4 uFogParams;  // start, end, density, mode (0 none, 1 linear, 2 exponential)
out vec3 vShadow;
out float vFog;
void main() {
    vec4 w = mat4(aModel0, aModel1, aModel2, aModel3) * vec4(aPosition, 1.0);
    float t = max(w.y - uGround.w, 0.0) / uGround.y;
    vec3 p = vec3(w.x - uGround.x * t, uGround.w, w.z - uGround.z * t);
    vShadow = (uShadowMatrix * vec4(p + vec3(0.0, uShadowNormalOffset, 0.0), 1.0)).xyz * 0.5 + 0.5;
    float d = length(p - uCameraPos);
    vFog = uFogParams.w < 0.5 ? 0.0
         : uFogParams.w < 1.5 ? clamp((d - uFogParams.x) / max(uFogParams.y - uFogParams.x, 1e-3), 0.0, 1.0)
                              : 1.0 - exp(-uFogParams.z * d);
    gl_Position = uViewProj * vec4(p, 1.0);
}
)";

// The output is a factor, not a colour, so it has to be blended by multiplying with what is
// already drawn. The map sample s is 1 where the ground is lit and 0 where it is already shadowed.
// With ambient 0.3, sun 0.7 and full strength and fade, lit ground gets 0.3 / 1.0 = 0.3, while
// shadowed ground gets 0.3 / 0.3 = 1 and stays as it is. Fog pulls the factor toward 1, as distant
// ground shows less of its own light. The fade and bias steps repeat those of kLitFragment and
// must stay equal to them, or the two kinds of shadow would differ at the edges.
const char* const kGroundShadowFragment = R"(#version 300 es
precision highp float;
precision highp sampler2DShadow;
in vec3 vShadow;
in float vFog;
uniform sampler2DShadow uShadowMap;
uniform vec4 uShadowParams;  // x strength, y texel size, z bias
uniform vec4 uShadowBox;
uniform vec3 uAmbientUp;     // the sky's light on an upward face
uniform vec3 uSunUp;         // the sun's light on an upward face
out vec4 fragColor;
void main() {
    vec3 p = vShadow;
    // Outside the shadowed area the fade is zero and the pixel is left as it is (a factor of
    // one) rather than discarded: without a discard the stencil test runs before the shader,
    // so the faces that land on an already darkened pixel are not shaded at all.
    vec2 q = (p.xy - uShadowBox.xy) * uShadowBox.zw;
    vec2 e = min(q, 1.0 - q);
    float fade = clamp(min(e.x, e.y) * 12.0, 0.0, 1.0) * (1.0 - step(1.0, p.z));
    p.z -= uShadowParams.z;
    float s = texture(uShadowMap, p);
    float before = 1.0 - uShadowParams.x * fade * (1.0 - s);
    float after = 1.0 - uShadowParams.x * fade;
    vec3 change = (uAmbientUp + uSunUp * after) / max(uAmbientUp + uSunUp * before, vec3(1e-4));
    fragColor = vec4(mix(change, vec3(1.0), vFog), 1.0);
}
)";

// Copies depth texel for texel from a depth texture into the bound depth buffer (where the
// scissor lets it): a draw, so the copy waits in the rasteriser's queue rather than stalling
// the thread that issues it, as a buffer copy would. Shifted by whole texels and by a depth,
// it moves a map under a box that has moved (uShift 0 and uDepthShift 0 copy it as it is).
const char* const kDepthCopyVertex = R"(#version 300 es
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
    gl_Position = vec4(p, 0.0, 1.0);
}
)";

const char* const kDepthCopyFragment = R"(#version 300 es
precision highp float;
uniform highp sampler2D uDepth;
uniform ivec2 uShift;
uniform float uDepthShift;
void main() {
    gl_FragDepth = clamp(texelFetch(uDepth, ivec2(gl_FragCoord.xy) + uShift, 0).r + uDepthShift, 0.0, 1.0);
}
)";

// Takes no attributes: drawing three vertices gives the corners (-1, -1), (3, -1) and (-1, 3),
// which cover the whole screen without a diagonal seam. With z equal to w the depth comes out as
// exactly 1, so the sky fills pixels still at the cleared depth and stays behind nearer geometry.
// That needs a less-or-equal depth test, since plain less would reject it everywhere. vRay is left
// unnormalised, because normalising at the corners would bend the interpolation; the fragment
// stage does it per pixel.
const char* const kSkyVertex = R"(#version 300 es
uniform mat4 uInvViewProj;
uniform vec3 uCameraPos;
out vec3 vRay;
void main() {
    // One triangle that covers the screen, at the far plane. The ray to the far plane is
    // linear across the screen for a perspective view, so it is interpolated, not rebuilt per pixel.
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
    vec4 far = uInvViewProj * vec4(p, 1.0, 1.0);
    vRay = far.xyz / far.w - uCameraPos;
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

// STARS: the night's star field; SUN: the sun's or moon's disc and halo, left out when they
// cannot be in view (the version line and switches are put in front).
const char* const kSkyFragment = R"(precision highp float;
in vec3 vRay;
uniform vec3 uZenith;
uniform vec3 uHorizon;
uniform vec3 uGround;
uniform vec3 uSunDir;
uniform vec4 uSunDisc;  // rgb colour, a: 1 sun, 2 moon, 0 none
uniform vec4 uFog;      // rgb fog colour, a haze amount
uniform float uStars;
out vec4 fragColor;

float hash(vec3 p) { return fract(sin(dot(p, vec3(12.9898, 78.233, 37.719))) * 43758.5453); }

void main() {
    vec3 dir = normalize(vRay);
    float y = dir.y;
    vec3 color = y > 0.0 ? mix(uHorizon, uZenith, sqrt(y)) : mix(uHorizon, uGround, min(-y * 4.0, 1.0));
    // Haze near the horizon meets the fog on distant buildings.
    color = mix(color, uFog.rgb, uFog.a * (1.0 - smoothstep(0.0, 0.22, abs(y))));
#ifdef SUN
    float sd = dot(dir, uSunDir);
    if (uSunDisc.a > 0.5 && sd > 0.9) {
        float halo = (sd - 0.9) * 10.0;
        halo *= halo;
        halo *= halo;
        if (uSunDisc.a < 1.5)
            color += uSunDisc.rgb * (smoothstep(0.99965, 0.99978, sd) + halo * halo * 0.35);
        else
            color = mix(color, uSunDisc.rgb, smoothstep(0.99955, 0.99975, sd)) + uSunDisc.rgb * (halo * halo * 0.12);
    }
#endif
#ifdef STARS
    if (y > 0.0) {
        vec3 q = dir * 160.0;
        vec3 cell = floor(q);
        float h = hash(cell);
        if (h > 1.0 - 0.012 * uStars) {
            vec3 at = cell + vec3(hash(cell + 1.3), hash(cell + 2.7), hash(cell + 4.1));
            float b = (1.0 - smoothstep(0.05, 0.16, length(q - at))) * fract(h * 97.0);
            color += vec3(b) * smoothstep(0.02, 0.25, y) * uStars;
        }
    }
#endif
    fragColor = vec4(color, 1.0);
}
)";

// Positions arrive in world space, so there is no model matrix, and particles and ribbons with
// different transforms can share one buffer. vWorld is passed on for the fog distance.
const char* const kSpriteVertex = R"(#version 300 es
layout(location = 0) in vec3 aPosition;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
uniform mat4 uViewProj;
out vec3 vWorld;
out vec2 vUv;
out vec4 vColor;
void main() {
    vWorld = aPosition;
    vUv = aUv;
    vColor = aColor;
    gl_Position = uViewProj * vec4(aPosition, 1.0);
}
)";

// For round sprites the UV square is mapped to -1..1 and alpha falls with the distance from its
// centre: full up to 0.35, half at 0.675 and zero from 1 on, so the quad's corners vanish. Ribbons
// skip this and keep their vertex alpha. Here uFog.a is the fog mode (0 none, 1 linear, 2
// exponential), not the haze amount it means in the sky shader. Fog changes the colour but not the
// alpha, so a distant sprite takes on the fog's colour without becoming more opaque.
const char* const kSpriteFragment = R"(#version 300 es
precision highp float;
in vec3 vWorld;
in vec2 vUv;
in vec4 vColor;
uniform vec3 uCameraPos;
uniform float uRound;  // 1: soft round particle, 0: solid ribbon
uniform vec4 uFog;
uniform vec3 uFogParams;
out vec4 fragColor;
void main() {
    vec4 c = vColor;
    if (uRound > 0.5) {
        float r = length(vUv * 2.0 - 1.0);
        c.a *= 1.0 - smoothstep(0.35, 1.0, r);
    }
    if (uFog.a > 0.5) {
        float dist = length(vWorld - uCameraPos);
        float f = uFog.a < 1.5 ? clamp((dist - uFogParams.x) / max(uFogParams.y - uFogParams.x, 1e-3), 0.0, 1.0)
                               : 1.0 - exp(-uFogParams.z * dist);
        c.rgb = mix(c.rgb, uFog.rgb, f);
    }
    fragColor = c;
}
)";

}  // namespace shaders

namespace {

// Returns the shader's name, or 0 after logging the driver's message; GL does not hand out 0 as a
// valid name, so callers can test for it. The source is one null-terminated string, so a variant's
// version line, switches and body must be joined beforehand.
GLuint compile(GLenum kind, const char* source, const char* name, Log& log) {
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint len = 0;
        glGetShaderiv(s, GL_INFO_LOG_LENGTH, &len);
        // The reported length includes the terminator and may be 0. At least one zeroed char is
        // kept, so the log call below gets a valid empty string even when the driver has nothing
        // to say.
        std::vector<char> text(static_cast<size_t>(len > 1 ? len : 1));
        glGetShaderInfoLog(s, static_cast<GLsizei>(text.size()), nullptr, text.data());
        log.error("Shader '{}' ({}) does not compile: {}", name, kind == GL_VERTEX_SHADER ? "vertex" : "fragment",
                  text.data());
        glDeleteShader(s);
        return 0;
    }
    return s;
}

}  // namespace

// An id of 0 means that no build succeeded. Otherwise the GL context that owns the program must
// still be current here.
GlProgram::~GlProgram() {
    if (id_) glDeleteProgram(id_);
}

// Needs a current GL context. Returns true once both stages compile and link; on failure the
// reason is logged, the GL objects made here are deleted and id_ keeps its value.
bool GlProgram::build(const char* name, const char* vertex, const char* fragment, Log& log) {
    GLuint vs = compile(GL_VERTEX_SHADER, vertex, name, log);
    GLuint fs = compile(GL_FRAGMENT_SHADER, fragment, name, log);
    // Both stages are compiled before either is checked, so errors in both reach the log in one
    // run. The stage that did compile has to be deleted here, as no program owns it yet.
    if (!vs || !fs) {
        if (vs) glDeleteShader(vs);
        if (fs) glDeleteShader(fs);
        return false;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glLinkProgram(p);
    // Attached shaders are only marked for deletion, and GL frees them together with the program.
    // Doing this before the link check covers the success and failure paths alike.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        GLint len = 0;
        glGetProgramiv(p, GL_INFO_LOG_LENGTH, &len);
        std::vector<char> text(static_cast<size_t>(len > 1 ? len : 1));
        glGetProgramInfoLog(p, static_cast<GLsizei>(text.size()), nullptr, text.data());
        log.error("Shader program '{}' does not link: {}", name, text.data());
        glDeleteProgram(p);
        return false;
    }
    // Stored last, so the destructor takes charge of a program only once it has linked.
    id_ = p;
    return true;
}

}  // namespace ic

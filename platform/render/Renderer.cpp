#include "platform/render/Renderer.h"

#include "platform/core/Engine.h"
#include "platform/render/Camera.h"
#include "platform/render/GpuCache.h"
#include "platform/render/Light.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/RenderPrograms.h"
#include "platform/render/SceneTarget.h"
#include "platform/render/Shaders.h"
#include "platform/render/TrailRenderer.h"
#include "platform/window/Window.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace ic {

namespace render_detail {

// The cached shadow box moves in steps of this many texels; each map has this much margin
// beyond a step, so that the shadowed area (which follows the camera texel by texel) always
// lies inside it. A step of the box costs the frame a wait for the rasteriser (the maps are
// read in the frame they are drawn): 256 texels keep those frames under one in twenty-five
// with the camera turning about in pursuit 1, where 128 made one in thirteen.
constexpr int kShadowSnapTexels = 256;
constexpr int kShadowMarginTexels = 2;

// Half-open in both directions: x1 and y1 lie just past the last texel, so the differences are the
// width and height that glScissor takes.
struct TexelRect {
    int x0, y0, x1, y1;
};

}  // namespace render_detail

using namespace render_detail;

namespace {

// initGl describes this layout to GL by byte offsets: position at 0, uv at 12, colour at 20.
// Reordering or resizing a field means changing those too.
struct SpriteVertex {
    Vec3 position;
    Vec2 uv;
    uint8_t color[4];
};

// A run of vertices in the shared sprite buffer that is drawn in one call. Each trail and each
// particle system gets its own, as blending, shape and depth offset may change between them.
struct SpriteRange {
    GLint first;
    GLsizei count;
    bool additive;
    bool round;
    bool offset;  // pulled toward the camera in depth: ribbons lying on the road
};

// Rounds to the nearest step after clamping: 0.55 becomes 140, and anything above 1 becomes 255.
uint8_t byteOf(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

// Walks up the parents and multiplies from the root down, so the cost grows with the depth of the
// hierarchy. gatherItems calls it once per renderer and frame, and the passes use the matrix
// stored in the item.
Mat4 worldMatrixOf(const GameObject& o) {
    const Transform& t = o.transform();
    Mat4 local = Mat4::trs(t.localPosition(), t.localRotation(), t.localScale());
    return o.parent() ? worldMatrixOf(*o.parent()) * local : local;
}

// Turned about the vertical only, with no flip: its faces that look up still look up.
bool upright(const Mat4& m) {
    Vec3 s = m.columnScale();
    return m.m[5] > 0 && std::fabs(m.m[1]) <= 1e-4f * s.x && std::fabs(m.m[9]) <= 1e-4f * s.z &&
           std::fabs(m.m[4]) <= 1e-4f * s.y && std::fabs(m.m[6]) <= 1e-4f * s.y;
}

Mat4 translation(Vec3 t) {
    Mat4 m;
    m.m[12] = t.x;
    m.m[13] = t.y;
    m.m[14] = t.z;
    return m;
}

// The constructor's scan and a component's own onEnable may both attach the same component; a
// second entry would draw it twice.
template <class T> void addOnce(std::vector<T*>& list, T* item) {
    if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}
template <class T> void removeFrom(std::vector<T*>& list, T* item) { std::erase(list, item); }

const Material& plainMaterial() {
    static const Material plain;  // immutable: nothing is shared between engines through it
    return plain;
}

}  // namespace

// ---- per-frame data -------------------------------------------------------------------

struct Renderer::Item {
    // The raw pointers serve for one frame: gatherItems rebuilds the list at the start of each
    // render(), and the renderer component holds the shared pointers behind mesh and material. A
    // null material stands for the plain one.
    MeshRenderer* renderer;
    Mesh* mesh;
    Material* material;
    Mat4 world;
    Vec3 centre;
    float radius;
    // Also true for a shadow caster that has merely stood still long enough (see gatherItems), so
    // it can differ from the component's own flag.
    bool isStatic;
};

struct Renderer::View {
    // Built afresh by renderCamera for each camera and passed to every pass of that view.
    Camera* camera = nullptr;
    Mat4 viewProj;
    Frustum frustum;
    Vec3 eye;
    Quat rotation;
    bool fog = true;
    float fogOpaqueAt = 0;  // distance beyond which fog hides everything; 0: never
    int lightCount = 0;
    // Four floats per lamp, in the form lightMaskOf tests against. The fourth of the position is
    // the range, of the direction the cosine of the outer cone angle (-2 for a lamp that is no
    // spot), of the colour the cosine of the inner one.
    float lightPos[4 * kMaxLights] = {};
    float lightColor[4 * kMaxLights] = {};
    float lightDir[4 * kMaxLights] = {};
    // The same lamps in the lit shaders' form: the range as its inverse, the cone's smoothstep
    // between the outer and inner cosine as a scale (in dir's w) and an offset (in colour's w).
    float shaderPos[4 * kMaxLights] = {};
    float shaderColor[4 * kMaxLights] = {};
    float shaderDir[4 * kMaxLights] = {};
    float aspect = 1;  // of the viewport
};

struct Renderer::Gpu {
    explicit Gpu(Log& log) : programs(log) {}
    GpuCache cache;
    SceneTarget sceneTarget;  // the view below full scale
    RenderPrograms programs;
    GLuint instanceVbo = 0, spriteVbo = 0, spriteVao = 0, emptyVao = 0, whiteTexture = 0;
    // The sun's depth: the static casters' map, redrawn only when its box moves, and the map
    // the lit shaders read: a copy of it with what moves drawn over.
    // Two of the static map: a moved one is copied from the other.
    GLuint staticShadowFbo[2] = {}, staticShadowTexture[2] = {};
    int staticCurrent = 0;
    GLuint shadowFbo = 0, shadowTexture = 0;
    int shadowSize = 0;      // texels per side of both maps
    int shadowFineSize = 0;  // texels across the shadowed area itself
    struct StaticShadow {
        bool valid = false;
        float x = 0, y = 0, z = 0;  // the cached box's centre in light space
        Vec3 toSun;
        float radius = 0;
        uint64_t casters = 0;  // hash of the static casters it holds
    } staticShadow;
    std::vector<TexelRect> dirty;  // where moving casters were drawn over the copy last frame
    // Meshes as a camera looking straight down sees them: only the faces that look up.
    struct TopFaces {
        std::weak_ptr<Mesh> source;
        uint32_t version = ~0u;
        std::shared_ptr<Mesh> mesh;
    };
    std::unordered_map<const Mesh*, TopFaces> topFaces;
    std::vector<float> instanceData;
    std::vector<uint32_t> visible;
    std::vector<const std::shared_ptr<Mesh>*> chosen;  // the level of detail picked for each visible item
    std::vector<SpriteVertex> sprites;
    std::vector<SpriteRange> spriteRanges;

    ~Gpu() {
        GLuint buffers[] = {instanceVbo, spriteVbo};
        glDeleteBuffers(2, buffers);
        GLuint vaos[] = {spriteVao, emptyVao};
        glDeleteVertexArrays(2, vaos);
        GLuint textures[] = {whiteTexture, shadowTexture, staticShadowTexture[0], staticShadowTexture[1]};
        glDeleteTextures(4, textures);
        GLuint fbos[] = {shadowFbo, staticShadowFbo[0], staticShadowFbo[1]};
        glDeleteFramebuffers(3, fbos);
    }
};

// ---- set-up ---------------------------------------------------------------------------

Renderer::Renderer(Engine& engine, RendererConfig config) : engine_(engine), config_(config) {
    setRenderScale(config.scaleMode, config.renderScale);
    // Components enabled before the renderer existed have not registered yet.
    engine_.forEachObject([this](GameObject& o) {
        for (auto& c : o.components()) {
            if (!c->isActiveAndEnabled()) continue;
            if (auto* m = dynamic_cast<MeshRenderer*>(c.get())) attach(m);
            if (auto* cam = dynamic_cast<Camera*>(c.get())) attach(cam);
            if (auto* l = dynamic_cast<Light*>(c.get())) attach(l);
            if (auto* p = dynamic_cast<ParticleSystem*>(c.get())) attach(p);
            if (auto* t = dynamic_cast<TrailRenderer*>(c.get())) attach(t);
        }
    });
}

// Defaulted here, below the definition of Gpu, because destroying gpu_ needs the complete type.
Renderer::~Renderer() = default;

// Both tests are needed: a shader error leaves gpu_ set and glFailed_ true. Before the first
// render() the answer is false, since set-up happens there.
bool Renderer::ready() const { return gpu_ != nullptr && !glFailed_; }

void Renderer::setRenderScale(RenderScaleMode mode, float fixedScale, RenderScaleSettings following) {
    scaleMode_ = mode;
    scale_ = RenderScale(following);
    if (mode == RenderScaleMode::Follow)
        scale_.follow();
    else
        scale_.fix(mode == RenderScaleMode::Fixed ? fixedScale : 1.0f);
}

void Renderer::attach(MeshRenderer* r) { addOnce(meshRenderers_, r); }
// The count of still frames is keyed by address, so it must go too; a later renderer at the same
// address would otherwise start with another one's history.
void Renderer::detach(MeshRenderer* r) {
    removeFrom(meshRenderers_, r);
    still_.erase(r);
}
void Renderer::attach(Camera* c) { addOnce(cameras_, c); }
void Renderer::detach(Camera* c) { removeFrom(cameras_, c); }
void Renderer::attach(Light* l) { addOnce(lights_, l); }
void Renderer::detach(Light* l) { removeFrom(lights_, l); }
void Renderer::attach(ParticleSystem* p) { addOnce(particleSystems_, p); }
void Renderer::detach(ParticleSystem* p) { removeFrom(particleSystems_, p); }
void Renderer::attach(TrailRenderer* t) { addOnce(trails_, t); }
void Renderer::detach(TrailRenderer* t) { removeFrom(trails_, t); }

// Picks the full-screen camera with the greatest depth, and a partial one when no full-screen
// camera is active. A small map view of depth 10 therefore does not displace the full-screen
// camera of depth 0. On equal depth the one attached later wins, the same one that render() draws
// last. Returns null when no camera is active.
Camera* Renderer::mainCamera() const {
    Camera* best = nullptr;
    Camera* bestAny = nullptr;
    for (Camera* c : cameras_) {
        if (!c->isActiveAndEnabled()) continue;
        if (!bestAny || c->depth >= bestAny->depth) bestAny = c;
        if (c->viewport.fullScreen() && (!best || c->depth >= best->depth)) best = c;
    }
    return best ? best : bestAny;
}

bool Renderer::initGl() {
    if (gpu_) return !glFailed_;
    if (glFailed_) return false;
    Window* window = engine_.service<Window>();
    if (!window || !window->hasGl()) {
        engine_.log().warning("Renderer: no GL window, nothing will be drawn");
        glFailed_ = true;
        return false;
    }
    auto gpu = std::make_unique<Gpu>(engine_.log());
    // The sun's depth maps hold a margin round the shadowed area, so that the cached box can
    // stay put while the camera moves inside a snapping step (made with the first shadow).
    gpu->shadowFineSize = std::clamp(config_.shadowMapSize, 256, 4096);
    gpu->shadowSize = gpu->shadowFineSize + kShadowSnapTexels + 2 * kShadowMarginTexels;

    glGenBuffers(1, &gpu->instanceVbo);
    glGenBuffers(1, &gpu->spriteVbo);
    glGenVertexArrays(1, &gpu->spriteVao);
    glGenVertexArrays(1, &gpu->emptyVao);
    glBindVertexArray(gpu->spriteVao);
    glBindBuffer(GL_ARRAY_BUFFER, gpu->spriteVbo);
    const auto stride = static_cast<GLsizei>(sizeof(SpriteVertex));
    glEnableVertexAttribArray(kAttrPosition);
    glVertexAttribPointer(kAttrPosition, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(0));
    glEnableVertexAttribArray(kAttrUv);
    glVertexAttribPointer(kAttrUv, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(12));
    glEnableVertexAttribArray(kAttrColor);
    glVertexAttribPointer(kAttrColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<const void*>(20));
    glBindVertexArray(0);

    const uint8_t white[4] = {255, 255, 255, 255};
    glGenTextures(1, &gpu->whiteTexture);
    glBindTexture(GL_TEXTURE_2D, gpu->whiteTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    glBindTexture(GL_TEXTURE_2D, 0);
    gpu_ = std::move(gpu);
    return true;
}

// The sun's depth maps, made when the first shadow falls: a night scene never pays for them.
// The one the shaders read is compared in hardware with bilinear filtering (2×2 PCF per tap);
// the cached ones of the static casters are only copied from.
bool Renderer::makeShadowMaps() {
    Gpu& g = *gpu_;
    if (g.shadowFbo) return true;
    auto makeDepthTarget = [&](GLuint& texture, GLuint& fbo, bool compared) {
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, g.shadowSize, g.shadowSize, 0, GL_DEPTH_COMPONENT,
                     GL_UNSIGNED_INT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, compared ? GL_LINEAR : GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, compared ? GL_LINEAR : GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        if (compared) {
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        }
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, texture, 0);
        GLenum none = GL_NONE;
        glDrawBuffers(1, &none);
        glReadBuffer(GL_NONE);
        return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    };
    const bool made = makeDepthTarget(g.shadowTexture, g.shadowFbo, true) &&
                      makeDepthTarget(g.staticShadowTexture[0], g.staticShadowFbo[0], false) &&
                      makeDepthTarget(g.staticShadowTexture[1], g.staticShadowFbo[1], false);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (!made) {
        engine_.log().warning("Renderer: shadow map framebuffer incomplete, shadows off");
        config_.shadows = false;
    }
    return made;
}

// ---- frame ----------------------------------------------------------------------------

void Renderer::sceneLoaded(Scene&) {
    // The unloaded scene's meshes and textures are gone with it. Left to the periodic sweep,
    // their GPU copies would pile up over a run of quick reloads (restart, next level), and
    // the next scene uploads its own copies anyway.
    if (gpu_) sweepUnused();
}

void Renderer::sweepUnused() {
    // The top faces first: they hold their own meshes, whose GPU copies the cache's sweep can
    // free only once nothing holds them.
    std::erase_if(gpu_->topFaces, [](const auto& entry) { return entry.second.source.expired(); });
    gpu_->cache.sweep();
}

size_t Renderer::gpuMeshCount() const { return gpu_ ? gpu_->cache.meshCount() : 0; }

void Renderer::render() {
    stats_ = {};
    if (!initGl()) return;
    Window* window = engine_.service<Window>();
    int winW = window->width(), winH = window->height();
    if (winW <= 0 || winH <= 0) return;
    ++frame_;
    if (frame_ % 300 == 0) sweepUnused();

    followFrameCost(*window);

    gatherItems();
    std::vector<Camera*> order;
    for (Camera* c : cameras_)
        if (c->isActiveAndEnabled()) order.push_back(c);
    std::stable_sort(order.begin(), order.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });

    glFrontFace(GL_CW);  // the scene is left-handed: outward faces wind clockwise on screen
    shadowValid_ = false;
    if (Camera* main = mainCamera(); main && config_.shadows) renderShadowMap(*main);
    int viewW = winW, viewH = winH;
    const bool scaled = bindSceneTarget(*window, viewW, viewH);
    for (Camera* c : order) renderCamera(*c, winW, winH, viewW, viewH);
    stats_.cameras = static_cast<int>(order.size());
    if (scaled) gpu_->sceneTarget.present(winW, winH);
    restoreState(winW, winH);
}

void Renderer::followFrameCost(const Window& window) {
    // Each drawn frame once; a screenshot's extra drawing is no frame of its own.
    if (window.drawnFrames() == measuredFrames_) return;
    measuredFrames_ = window.drawnFrames();
    scale_.frame(window.lastFrameSeconds());
}

bool Renderer::bindSceneTarget(const Window& window, int& viewW, int& viewH) {
    const float s = scale_.scale();
    if (s >= 1) return false;
    const int w = std::max(1, static_cast<int>(std::lround(static_cast<float>(viewW) * s)));
    const int h = std::max(1, static_cast<int>(std::lround(static_cast<float>(viewH) * s)));
    if (!gpu_->sceneTarget.bind(w, h, engine_.time().frameCount(), engine_.log())) {
        if (!sceneTargetRefused_)
            engine_.log().warning("Renderer: no offscreen target for the render scale; drawn at full size");
        sceneTargetRefused_ = true;
        return false;
    }
    viewW = w;
    viewH = h;
    // What the window's own clear would have left where no camera draws.
    const float* clear = window.clearColor();
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, w, h);
    glDepthMask(GL_TRUE);
    glClearColor(clear[0], clear[1], clear[2], 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    return true;
}

// Makes one item per renderer that has something to draw, once per frame, so that the shadow pass
// and all cameras share the matrices and bounds. On the way it hashes the static casters into
// staticCasters_, which renderShadowMap compares with the hash stored for its cached map.
void Renderer::gatherItems() {
    items_.clear();
    items_.reserve(meshRenderers_.size());
    // What the cached shadow map holds: every static caster, where it stands and what it draws.
    uint64_t casters = 1469598103934665603ull;
    // Xor, then multiply, so the order of the values counts as well as the values. The renderers
    // are visited in the order they attached, which makes the hash repeat exactly from frame to
    // frame while nothing changes.
    auto mix = [&casters](uint64_t v) { casters = (casters ^ v) * 1099511628211ull; };
    for (MeshRenderer* r : meshRenderers_) {
        Mesh* mesh = r->mesh.get();
        if (!mesh || mesh->indices().empty()) continue;
        Item it;
        it.renderer = r;
        it.mesh = mesh;
        it.material = r->material.get();
        it.world = worldMatrixOf(r->gameObject());
        it.centre = it.world.transformPoint(mesh->bounds().centre());
        Vec3 s = it.world.columnScale();
        // Scaled by the largest axis so that the sphere still holds the mesh when the scale is
        // uneven: radius 2 under a scale of (1, 3, 1) becomes 6. The culling tests rely on it
        // being no smaller than the object.
        it.radius = mesh->boundingRadius() * std::max({s.x, s.y, s.z});
        it.isStatic = r->isStatic;
        // Renderers with a ground shadow are left out on purpose: drawGroundShadows skips static
        // items, so a parked car would otherwise change from its flat shadow to one in the map.
        if (!it.isStatic && r->castShadows && !r->groundShadow) {
            // One that has stood still for a while (a cone, a sign) joins the cached map until it moves.
            Still& st = still_[r];
            // Compared bit for bit, so the slightest movement starts the count again. The count
            // stops at kSettleFrames and cannot overflow. Joining the static casters and leaving
            // them both change the hash, so each costs one redraw of the cached map; the waiting
            // time keeps objects that stop briefly from causing that again and again.
            if (std::memcmp(st.world.m, it.world.m, sizeof st.world.m) == 0) {
                if (st.frames < kSettleFrames) ++st.frames;
            } else {
                st = {it.world, 0};
            }
            it.isStatic = st.frames >= kSettleFrames;
        }
        // Mixes in what can change a caster's shape in the map. The mesh's version goes into the
        // top 16 bits, so that an edited mesh counts as different at the same address.
        // Transparency is included because drawCasters leaves transparent items out; it fits in
        // the pointer's lowest bit, which alignment keeps zero.
        if (it.isStatic && r->castShadows) {
            mix(reinterpret_cast<uintptr_t>(r));
            mix(reinterpret_cast<uintptr_t>(mesh) ^ (static_cast<uint64_t>(mesh->version()) << 48));
            mix(reinterpret_cast<uintptr_t>(r->farMesh.get()));
            mix(reinterpret_cast<uintptr_t>(it.material) ^ (it.material && it.material->transparent ? 1u : 0u));
            // The matrix goes in by bit pattern, two floats at a time, copied with memcpy because
            // reading floats through an integer pointer is undefined.
            uint32_t words[16];
            std::memcpy(words, it.world.m, sizeof words);
            for (int k = 0; k < 16; k += 2) mix(words[k] | static_cast<uint64_t>(words[k + 1]) << 32);
        }
        items_.push_back(it);
    }
    staticCasters_ = casters;
}

// The sun's box for this frame, in its light space.
struct Renderer::ShadowBox {
    Mat4 view0;     // light space, unshifted
    Mat4 viewProj;  // onto the maps
    Vec3 toSun;
    float ox = 0, oy = 0, oz = 0;  // the box's centre
    float half = 0, outerDepth = 0, texel = 0, radius = 0;
};

void Renderer::renderShadowMap(const Camera& main) {
    Vec3 toSun = sky_.sunDirection.normalized();
    if (sky_.sunIntensity <= 0 || sky_.shadowStrength <= 0 || toSun.y < 0.03f) return;
    Gpu& g = *gpu_;
    if (!g.programs.depthCopy() || !g.programs.depth() || !makeShadowMaps()) return;
    Vec3 along = -toSun;
    Quat rot = Quat::lookRotation(along, std::fabs(along.y) > 0.99f ? Vec3::forward() : Vec3::up());
    float radius = config_.shadowDistance * 0.5f;
    Vec3 eye = main.transform().position();
    Vec3 fwd = main.transform().forward();
    Vec3 centre = eye + fwd * (radius * 0.8f);
    Mat4 view0 = Mat4::view({}, rot);
    Vec3 c = view0.transformPoint(centre);
    const float depthRange = 250;

    // The shadowed area follows the camera: snapping it to whole texels keeps shadow edges from
    // crawling as the camera moves.
    float texel = 2 * radius / static_cast<float>(g.shadowFineSize);
    float fx = std::floor(c.x / texel) * texel, fy = std::floor(c.y / texel) * texel;
    Mat4 fineView = translation({-fx, -fy, -(c.z - depthRange)}) * view0;
    receiveFrustum_ = Frustum::fromMatrix(Mat4::orthographic(radius, radius, 0, 2 * depthRange) * fineView);

    // The maps' box moves in whole steps of the same texel grid and holds the shadowed area
    // wherever it lies inside a step, so the static casters are drawn again only after a step.
    float step = texel * static_cast<float>(kShadowSnapTexels);
    ShadowBox box;
    box.texel = texel;
    box.radius = radius;
    box.toSun = toSun;
    box.view0 = view0;
    box.ox = std::floor(c.x / step) * step + step * 0.5f;
    box.oy = std::floor(c.y / step) * step + step * 0.5f;
    box.oz = std::floor(c.z / step) * step + step * 0.5f;
    box.half = texel * static_cast<float>(g.shadowSize) * 0.5f;
    box.outerDepth = depthRange + step;
    const float ox = box.ox, oy = box.oy, oz = box.oz, half = box.half;
    box.viewProj = Mat4::orthographic(half, half, 0, 2 * box.outerDepth) *
                   translation({-ox, -oy, -(oz - box.outerDepth)}) * view0;
    const Mat4& viewProj = box.viewProj;
    Frustum frustum = Frustum::fromMatrix(viewProj);
    float size = 2 * half;
    shadowBox_[0] = (fx - radius - (ox - half)) / size;
    shadowBox_[1] = (fy - radius - (oy - half)) / size;
    shadowBox_[2] = shadowBox_[3] = size / (2 * radius);
    shadowDepthScale_ = depthRange / box.outerDepth;

    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    const Gpu::StaticShadow& cached = g.staticShadow;
    bool fresh = !cached.valid || cached.x != ox || cached.y != oy || cached.z != oz || cached.radius != radius ||
                 cached.toSun.x != toSun.x || cached.toSun.y != toSun.y || cached.toSun.z != toSun.z ||
                 cached.casters != staticCasters_;
    if (fresh) {
        drawStaticShadow(box, eye);
        g.dirty.assign(1, {0, 0, g.shadowSize, g.shadowSize});
    }
    shadowMatrix_ = viewProj;
    shadowValid_ = true;
    // Drawing into a map every frame costs a software rasteriser a wait for the frame before:
    // skipped when no moving caster is in the map, nor was last frame.
    bool moving = false;
    for (const Item& it : items_)
        if (it.renderer->castShadows && !it.isStatic && !it.renderer->groundShadow &&
            !(it.material && it.material->transparent) && frustum.intersectsSphere(it.centre, it.radius)) {
            moving = true;
            break;
        }
    if (!moving && g.dirty.empty()) return;
    // Put back the static depth where moving casters were drawn last frame, then draw them again.
    glBindFramebuffer(GL_FRAMEBUFFER, g.shadowFbo);
    glViewport(0, 0, g.shadowSize, g.shadowSize);
    if (!g.dirty.empty()) copyDepth(g.staticShadowTexture[g.staticCurrent], 0, 0, 0, g.dirty);
    g.dirty.clear();
    drawCasters(viewProj, frustum, eye, false, texel, &g.dirty);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// The static casters' map for this box, into the spare of the two maps. With the same casters
// and sun as the last one, what stays inside the box is moved over (shifted by whole texels and
// in depth) and only the strips it uncovers are drawn: the thread that issues the draws shades
// every caster's vertices, and a whole map of the town was a frame's work.
void Renderer::drawStaticShadow(const ShadowBox& b, Vec3 eye) {
    Gpu& g = *gpu_;
    Gpu::StaticShadow& cached = g.staticShadow;
    const int size = g.shadowSize;
    const int next = 1 - g.staticCurrent;
    const bool same = cached.valid && cached.radius == b.radius && cached.toSun.x == b.toSun.x &&
                      cached.toSun.y == b.toSun.y && cached.toSun.z == b.toSun.z && cached.casters == staticCasters_;
    const int shiftX = same ? static_cast<int>(std::lround((b.ox - cached.x) / b.texel)) : 0;
    const int shiftY = same ? static_cast<int>(std::lround((b.oy - cached.y) / b.texel)) : 0;
    const bool scroll = config_.scrollShadows && same && std::abs(shiftX) < size && std::abs(shiftY) < size;
    glBindFramebuffer(GL_FRAMEBUFFER, g.staticShadowFbo[next]);
    glViewport(0, 0, size, size);
    std::vector<TexelRect> uncovered;
    if (scroll) {
        const TexelRect kept{std::max(0, -shiftX), std::max(0, -shiftY), std::min(size, size - shiftX),
                             std::min(size, size - shiftY)};
        copyDepth(g.staticShadowTexture[g.staticCurrent], shiftX, shiftY, (cached.z - b.oz) / (2 * b.outerDepth),
                  {kept});
        if (kept.x0 > 0) uncovered.push_back({0, 0, kept.x0, size});
        if (kept.x1 < size) uncovered.push_back({kept.x1, 0, size, size});
        if (kept.y0 > 0) uncovered.push_back({kept.x0, 0, kept.x1, kept.y0});
        if (kept.y1 < size) uncovered.push_back({kept.x0, kept.y1, kept.x1, size});
        ++stats_.staticShadowScrolls;
    } else {
        uncovered.push_back({0, 0, size, size});
        ++stats_.staticShadowRedraws;
    }
    glEnable(GL_SCISSOR_TEST);
    for (const TexelRect& r : uncovered) {
        glScissor(r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
        glDepthMask(GL_TRUE);
        glClear(GL_DEPTH_BUFFER_BIT);
        // Only the casters over the strip: its own box in light space, for culling.
        const float x0 = b.ox - b.half + static_cast<float>(r.x0) * b.texel,
                    x1 = b.ox - b.half + static_cast<float>(r.x1) * b.texel;
        const float y0 = b.oy - b.half + static_cast<float>(r.y0) * b.texel,
                    y1 = b.oy - b.half + static_cast<float>(r.y1) * b.texel;
        const Mat4 strip = Mat4::orthographic((x1 - x0) * 0.5f, (y1 - y0) * 0.5f, 0, 2 * b.outerDepth) *
                           translation({-(x0 + x1) * 0.5f, -(y0 + y1) * 0.5f, -(b.oz - b.outerDepth)}) * b.view0;
        drawCasters(b.viewProj, Frustum::fromMatrix(strip), eye, true, b.texel, nullptr);
    }
    glDisable(GL_SCISSOR_TEST);
    g.staticCurrent = next;
    cached = {true, b.ox, b.oy, b.oz, b.toSun, b.radius, staticCasters_};
}

// Depth from a map into the bound depth buffer, inside the given rects: shifted by whole texels
// (the source texel of each is its own plus the shift) and by a depth.
void Renderer::copyDepth(unsigned source, int shiftX, int shiftY, float depthShift,
                         const std::vector<TexelRect>& where) {
    Gpu& g = *gpu_;
    const DepthCopyProgram& copy = *g.programs.depthCopy();
    glUseProgram(copy.program.id());
    glActiveTexture(GL_TEXTURE0 + kTextureUnit);
    glBindTexture(GL_TEXTURE_2D, source);
    glUniform1i(copy.source, kTextureUnit);
    glUniform2i(copy.shift, shiftX, shiftY);
    glUniform1f(copy.depthShift, depthShift);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    glDepthMask(GL_TRUE);
    glDisable(GL_CULL_FACE);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glBindVertexArray(g.emptyVao);
    glEnable(GL_SCISSOR_TEST);
    for (const TexelRect& r : where) {
        glScissor(r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
        glDrawArrays(GL_TRIANGLES, 0, 3);
    }
    glDisable(GL_SCISSOR_TEST);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void Renderer::setScrollShadows(bool on) {
    config_.scrollShadows = on;
    if (gpu_) gpu_->staticShadow.valid = false;
}

void Renderer::drawGroundShadows(const View& view) {
    if (!shadowValid_) return;
    Gpu& g = *gpu_;
    g.visible.clear();
    g.chosen.clear();
    uint32_t cullMask = view.camera->cullingMask;
    for (uint32_t i = 0; i < items_.size(); ++i) {
        const Item& it = items_[i];
        if (!it.renderer->groundShadow || !it.renderer->castShadows || it.isStatic ||
            !(it.renderer->layer & cullMask) || (it.material && it.material->transparent) ||
            !receiveFrustum_.intersectsSphere(it.centre, it.radius))
            continue;
        const std::shared_ptr<Mesh>* mesh = it.renderer->meshAt(distance(view.eye, it.centre));
        if (!mesh || !*mesh) continue;
        g.visible.push_back(i);
        g.chosen.push_back(mesh);
    }
    if (g.visible.empty()) return;
    std::unordered_map<const Mesh*, uint32_t> batchOf;
    std::vector<std::vector<uint32_t>> batches;
    std::vector<const std::shared_ptr<Mesh>*> batchMesh;
    for (size_t k = 0; k < g.visible.size(); ++k) {
        auto [pos, fresh] = batchOf.try_emplace(g.chosen[k]->get(), static_cast<uint32_t>(batches.size()));
        if (fresh) {
            batches.emplace_back();
            batchMesh.push_back(g.chosen[k]);
        }
        batches[pos->second].push_back(g.visible[k]);
    }
    g.instanceData.clear();
    for (auto& b : batches)
        for (uint32_t i : b) g.instanceData.insert(g.instanceData.end(), items_[i].world.m, items_[i].world.m + 16);

    const GroundShadowProgram* program = g.programs.groundShadow();
    if (!program) return;
    const GroundShadowProgram& u = *program;
    glUseProgram(u.program.id());
    currentProgram_ = -1;
    Vec3 sun = sky_.sunDirection.normalized();
    float si = sky_.sunIntensity;
    float fogMode = !view.fog ? 0.0f : (sky_.fog == FogMode::Linear ? 1.0f : 2.0f);
    glUniformMatrix4fv(u.viewProj, 1, GL_FALSE, view.viewProj.m);
    glUniformMatrix4fv(u.shadowMatrix, 1, GL_FALSE, shadowMatrix_.m);
    glUniform1f(u.normalOffset, config_.shadowDistance / static_cast<float>(g.shadowFineSize) * 1.5f);
    glUniform4f(u.ground, sun.x, sun.y, sun.z, groundHeight_);
    glUniform3f(u.cameraPos, view.eye.x, view.eye.y, view.eye.z);
    glUniform4f(u.fogParams, sky_.fogStart, sky_.fogEnd, sky_.fogDensity, fogMode);
    glUniform1i(u.shadowMap, kShadowUnit);
    glUniform4f(u.shadowParams, sky_.shadowStrength, 1.0f / static_cast<float>(g.shadowSize),
                0.0004f * shadowDepthScale_, 1.0f);
    glUniform4fv(u.shadowBox, 1, shadowBox_);
    glUniform3f(u.ambientUp, sky_.ambientSky.r, sky_.ambientSky.g, sky_.ambientSky.b);
    glUniform3f(u.sunUp, sky_.sunColor.r * si * sun.y, sky_.sunColor.g * si * sun.y, sky_.sunColor.b * si * sun.y);
    glActiveTexture(GL_TEXTURE0 + kShadowUnit);
    glBindTexture(GL_TEXTURE_2D, g.shadowTexture);
    glActiveTexture(GL_TEXTURE0 + kTextureUnit);

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    // Laid flat along the sun's rays, a closed caster's faces toward the sun cover its whole
    // shadow and come out facing up; the faces away from it cover the same ground again,
    // upside down. Culled, they cost nothing and darken nothing the stencil had not kept.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-2.0f, -8.0f);
    glEnable(GL_BLEND);
    glBlendFunc(GL_DST_COLOR, GL_ZERO);
    // Each pixel darkened once, however many faces and casters cover it.
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_EQUAL, 0, 0xff);
    glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
    uploadInstances();
    size_t first = 0;
    for (size_t bi = 0; bi < batches.size(); ++bi) {
        if (const GpuMesh* gm = g.cache.mesh(*batchMesh[bi])) drawInstances(*gm, first, batches[bi].size());
        first += batches[bi].size();
    }
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
}

void Renderer::drawCasters(const Mat4& viewProj, const Frustum& frustum, Vec3 eye, bool statics, float texelWorld,
                           std::vector<render_detail::TexelRect>* drawn) {
    Gpu& g = *gpu_;
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // Back faces into the map: the lit side is then never compared against its own depth.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_FRONT);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 3.0f);
    const DepthProgram& depth = *g.programs.depth();  // built before the first map
    glUseProgram(depth.program.id());
    glUniformMatrix4fv(depth.viewProj, 1, GL_FALSE, viewProj.m);

    // Casters grouped by mesh only: the depth pass ignores materials.
    g.visible.clear();
    g.chosen.clear();
    const float texels = static_cast<float>(g.shadowSize);
    for (uint32_t i = 0; i < items_.size(); ++i) {
        const Item& it = items_[i];
        if (!it.renderer->castShadows || it.isStatic != statics || (it.material && it.material->transparent)) continue;
        if (!statics && it.renderer->groundShadow) continue;
        if (!frustum.intersectsSphere(it.centre, it.radius)) continue;
        const std::shared_ptr<Mesh>* mesh = it.renderer->meshAt(distance(eye, it.centre));
        if (!mesh || !*mesh) continue;
        g.visible.push_back(i);
        g.chosen.push_back(mesh);
        if (drawn) {
            // The caster's square in the map, from its bounding sphere, with a texel to spare.
            Vec3 p = viewProj.transformPoint(it.centre);
            float r = it.radius / texelWorld + 2;
            float x = (p.x * 0.5f + 0.5f) * texels, y = (p.y * 0.5f + 0.5f) * texels;
            auto clampTo = [&](float v) { return static_cast<int>(std::clamp(v, 0.0f, texels)); };
            TexelRect rect{clampTo(std::floor(x - r)), clampTo(std::floor(y - r)), clampTo(std::ceil(x + r)),
                           clampTo(std::ceil(y + r))};
            if (rect.x1 > rect.x0 && rect.y1 > rect.y0) drawn->push_back(rect);
        }
    }
    if (drawn && drawn->size() > 48) {
        // Many small copies cost more than one large one.
        TexelRect all = drawn->front();
        for (const TexelRect& r : *drawn)
            all = {std::min(all.x0, r.x0), std::min(all.y0, r.y0), std::max(all.x1, r.x1), std::max(all.y1, r.y1)};
        drawn->assign(1, all);
    }
    std::unordered_map<const Mesh*, uint32_t> batchOf;
    std::vector<std::vector<uint32_t>> batches;
    std::vector<const std::shared_ptr<Mesh>*> batchMesh;
    for (size_t k = 0; k < g.visible.size(); ++k) {
        auto [pos, fresh] = batchOf.try_emplace(g.chosen[k]->get(), static_cast<uint32_t>(batches.size()));
        if (fresh) {
            batches.emplace_back();
            batchMesh.push_back(g.chosen[k]);
        }
        batches[pos->second].push_back(g.visible[k]);
    }
    g.instanceData.clear();
    for (auto& b : batches)
        for (uint32_t i : b) g.instanceData.insert(g.instanceData.end(), items_[i].world.m, items_[i].world.m + 16);
    uploadInstances();
    size_t first = 0;
    for (size_t bi = 0; bi < batches.size(); ++bi) {
        if (const GpuMesh* gm = g.cache.mesh(*batchMesh[bi])) drawInstances(*gm, first, batches[bi].size());
        first += batches[bi].size();
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
    glCullFace(GL_BACK);
}

void Renderer::renderCamera(Camera& cam, int winW, int winH, int viewW, int viewH) {
    ViewportRect v = cam.viewport;
    float x0f = std::clamp(v.x, 0.0f, 1.0f), y0f = std::clamp(v.y, 0.0f, 1.0f);
    float x1f = std::clamp(v.x + v.width, 0.0f, 1.0f), y1f = std::clamp(v.y + v.height, 0.0f, 1.0f);
    // The camera's rect in the pixels it is drawn into; its shape from the window's pixels, so
    // that a scaled view is the same picture, only coarser.
    auto pixels = [&](int width, int height) {
        int x0 = static_cast<int>(std::lround(x0f * width)), y0 = static_cast<int>(std::lround(y0f * height));
        int x1 = static_cast<int>(std::lround(x1f * width)), y1 = static_cast<int>(std::lround(y1f * height));
        return std::array<int, 4>{x0, y0, x1 - x0, y1 - y0};
    };
    const auto [x0, y0, w, h] = pixels(viewW, viewH);
    const auto shape = pixels(winW, winH);
    if (w <= 0 || h <= 0 || shape[2] <= 0 || shape[3] <= 0) return;

    glViewport(x0, y0, w, h);
    glEnable(GL_SCISSOR_TEST);
    glScissor(x0, y0, w, h);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    switch (cam.clear) {
        case CameraClear::Sky:
            glClearColor(sky_.horizon.r, sky_.horizon.g, sky_.horizon.b, 1);
            glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
            break;
        case CameraClear::SolidColor:
            glClearColor(cam.background.r, cam.background.g, cam.background.b, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
            break;
        case CameraClear::DepthOnly: glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT); break;
        case CameraClear::Nothing: break;
    }

    View view;
    view.camera = &cam;
    view.eye = cam.transform().position();
    view.rotation = cam.transform().rotation();
    view.aspect = static_cast<float>(shape[2]) / static_cast<float>(shape[3]);
    Mat4 proj = cam.projectionMatrix(view.aspect);
    view.viewProj = proj * Mat4::view(view.eye, view.rotation);
    view.frustum = Frustum::fromMatrix(view.viewProj);
    view.fog = cam.fog && sky_.fog != FogMode::None;
    if (sky_.fog == FogMode::Linear) view.fogOpaqueAt = sky_.fogEnd;
    if (sky_.fog == FogMode::Exponential && sky_.fogDensity > 0) view.fogOpaqueAt = 5.3f / sky_.fogDensity;  // 99.5 %

    // The lights nearest the camera that can reach something in view.
    std::vector<std::pair<float, Light*>> candidates;
    for (Light* l : lights_) {
        if (!l->isActiveAndEnabled() || l->intensity <= 0 || l->range <= 0) continue;
        Vec3 p = l->transform().position();
        if (!view.frustum.intersectsSphere(p, l->range)) continue;
        candidates.emplace_back(distance(p, view.eye) - l->range, l);
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](auto& a, auto& b) { return a.first < b.first; });
    view.lightCount = static_cast<int>(std::min<size_t>(candidates.size(), kMaxLights));
    for (int i = 0; i < view.lightCount; ++i) {
        Light* l = candidates[static_cast<size_t>(i)].second;
        Vec3 p = l->transform().position(), d = l->transform().forward();
        float* lp = &view.lightPos[i * 4];
        float* lc = &view.lightColor[i * 4];
        float* ld = &view.lightDir[i * 4];
        lp[0] = p.x, lp[1] = p.y, lp[2] = p.z, lp[3] = l->range;
        lc[0] = l->color.r * l->intensity, lc[1] = l->color.g * l->intensity, lc[2] = l->color.b * l->intensity;
        ld[0] = d.x, ld[1] = d.y, ld[2] = d.z;
        if (l->type == LightType::Spot) {
            float half = std::clamp(l->spotAngle, 1.0f, 179.0f) * 0.5f * kDegToRad;
            float inner = half * (1 - std::clamp(l->spotSoftness, 0.01f, 1.0f));
            ld[3] = std::cos(half);
            lc[3] = std::cos(inner);
        } else {
            ld[3] = -2;
            lc[3] = 1;
        }
        float* sp = &view.shaderPos[i * 4];
        float* sc = &view.shaderColor[i * 4];
        float* sd = &view.shaderDir[i * 4];
        std::copy(lp, lp + 3, sp);
        std::copy(lc, lc + 3, sc);
        std::copy(ld, ld + 3, sd);
        sp[3] = 1 / std::max(l->range, 1e-6f);
        const bool spot = l->type == LightType::Spot;
        sd[3] = spot ? 1 / std::max(lc[3] - ld[3], 1e-6f) : 0.0f;
        sc[3] = spot ? -ld[3] * sd[3] : 1.0f;
    }
    if (&cam == mainCamera()) stats_.lights = view.lightCount;

    drawOpaque(view);
    drawGroundShadows(view);
    if (cam.clear == CameraClear::Sky) drawSky(view);
    drawTransparent(view);
    drawSprites(view);
}

// Must come before the first useLitProgram of a pass. Other passes bind programs of their own, so
// the remembered program and lamp set are discarded. The new stamp makes each variant upload the
// view's uniforms again at its first use; since both the opaque and the transparent pass call
// this, that can happen twice per view.
void Renderer::beginLitPass() {
    // Programs pick up this view's uniforms when first used in it (see useLitProgram).
    ++viewStamp_;
    glActiveTexture(GL_TEXTURE0 + kShadowUnit);
    glBindTexture(GL_TEXTURE_2D, gpu_->shadowTexture);
    glActiveTexture(GL_TEXTURE0 + kTextureUnit);
    currentProgram_ = -1;
    currentLights_ = ~0u;
}

void Renderer::uploadFrameUniforms(const LitUniforms& u, const View& view) {
    Gpu& g = *gpu_;
    float texelWorld = config_.shadowDistance / static_cast<float>(g.shadowFineSize);
    Vec3 sun = sky_.sunDirection.normalized();
    float si = sun.y > 0 ? sky_.sunIntensity : 0;
    glUniformMatrix4fv(u.viewProj, 1, GL_FALSE, view.viewProj.m);
    glUniform3f(u.cameraPos, view.eye.x, view.eye.y, view.eye.z);
    glUniformMatrix4fv(u.shadowMatrix, 1, GL_FALSE, shadowMatrix_.m);
    glUniform1f(u.shadowNormalOffset, texelWorld * 1.5f);
    // The bias stays the same distance in the world although the cached box is deeper.
    glUniform4f(u.shadowParams, sky_.shadowStrength, 1.0f / static_cast<float>(g.shadowSize),
                0.0004f * shadowDepthScale_, shadowValid_ ? 1.0f : 0.0f);
    glUniform4fv(u.shadowBox, 1, shadowBox_);
    glUniform3f(u.sunDir, sun.x, sun.y, sun.z);
    glUniform3f(u.sunColor, sky_.sunColor.r * si, sky_.sunColor.g * si, sky_.sunColor.b * si);
    glUniform3f(u.ambientSky, sky_.ambientSky.r, sky_.ambientSky.g, sky_.ambientSky.b);
    glUniform3f(u.ambientGround, sky_.ambientGround.r, sky_.ambientGround.g, sky_.ambientGround.b);
    glUniform1f(u.glow, sky_.glow);
    glUniform4f(u.fog, sky_.fogColor.r, sky_.fogColor.g, sky_.fogColor.b, 1);
    glUniform3f(u.fogParams, sky_.fogStart, sky_.fogEnd, sky_.fogDensity);
}

const LitUniforms& Renderer::useLitProgram(const View& view, const Material* material, uint32_t lightMask,
                                           bool shadowed) {
    Gpu& g = *gpu_;
    int fog = !view.fog ? 0 : (sky_.fog == FogMode::Linear ? 1 : 2);
    bool specular = material && material->specular > 0 && !material->unlit;
    bool textured = material && material->texture;
    int which = LitProgram::key(fog, specular, shadowValid_ && shadowed, lightMask != 0, textured,
                                material && material->lampsPerVertex);
    LitProgram* lp = g.programs.lit(which);
    if (!lp) {
        // A variant that does not build (its error is in the log) falls back to the plainest.
        which = LitProgram::key(0, false, false, false, false);
        lp = g.programs.lit(which);
    }
    if (!lp) {
        static const LitUniforms none;
        glUseProgram(0);
        currentProgram_ = -1;
        return none;
    }
    if (which != currentProgram_) {
        glUseProgram(lp->program.id());
        currentProgram_ = which;
        currentLights_ = ~0u;
        if (lp->viewStamp != viewStamp_) {
            uploadFrameUniforms(lp->u, view);
            lp->viewStamp = viewStamp_;
        }
    }
    if (lightMask && lightMask != currentLights_) {
        // Only the lamps that can reach this batch: the loop in the shader is per pixel.
        float pos[4 * kMaxLights], color[4 * kMaxLights], dir[4 * kMaxLights];
        int n = 0;
        for (int i = 0; i < view.lightCount; ++i) {
            if (!(lightMask & (1u << i))) continue;
            std::copy(view.shaderPos + i * 4, view.shaderPos + i * 4 + 4, pos + n * 4);
            std::copy(view.shaderColor + i * 4, view.shaderColor + i * 4 + 4, color + n * 4);
            std::copy(view.shaderDir + i * 4, view.shaderDir + i * 4 + 4, dir + n * 4);
            ++n;
        }
        glUniform1i(lp->u.lightCount, n);
        glUniform4fv(lp->u.lightPos, n, pos);
        glUniform4fv(lp->u.lightColor, n, color);
        glUniform4fv(lp->u.lightDir, n, dir);
        currentLights_ = lightMask;
    }
    return lp->u;
}

bool Renderer::receivesShadow(const Item& it) const {
    // Outside the shadowed area the map reads as lit, and an unlit or unshadowed surface ignores
    // it: those pixels are shaded by the variant that reads no map at all, with the same result.
    if (!shadowValid_ || (it.material && (!it.material->receiveShadows || it.material->unlit))) return false;
    // Tested against the shadowed area and not the larger cached box, in whose margin the map
    // holds depth but no shadow is shown.
    return receiveFrustum_.intersectsSphere(it.centre, it.radius);
}

// Returns a copy of the mesh holding just the triangles that face up, made on first request and
// kept until the mesh changes or dies. The returned pointer refers to the map's own entry, so it
// stays good through the pass but should not be kept past the sweep in render().
const std::shared_ptr<Mesh>* Renderer::topFacesOf(const std::shared_ptr<Mesh>& mesh) {
    Gpu& g = *gpu_;
    Gpu::TopFaces& t = g.topFaces[mesh.get()];
    // All the conditions matter: the version catches edits, and comparing the locked source
    // catches another mesh that has since been created at the same address.
    if (t.mesh && t.version == mesh->version() && !t.source.expired() && t.source.lock() == mesh) return &t.mesh;
    auto top = std::make_shared<Mesh>(mesh->name() + "/top");
    const auto& v = mesh->vertices();
    const auto& idx = mesh->indices();
    // Maps an old vertex index to its new one, with ~0u for not copied yet, so that vertices
    // shared between kept triangles stay shared and unused ones are left out.
    std::vector<uint32_t> remap(v.size(), ~0u);
    for (size_t i = 0; i + 2 < idx.size(); i += 3) {
        // Flat facets: a face's corners carry its normal. Walls are edge-on from straight above
        // and faces that look down are back faces: neither covers a pixel.
        float up = v[idx[i]].normal.y + v[idx[i + 1]].normal.y + v[idx[i + 2]].normal.y;
        // The sum of three normals' heights, 3 for a flat roof and 0 for a wall; the small
        // threshold stops walls that rounding has tipped slightly upwards from being kept.
        if (up <= 3e-4f) continue;
        for (size_t k = 0; k < 3; ++k) {
            uint32_t& to = remap[idx[i + k]];
            if (to == ~0u) {
                to = static_cast<uint32_t>(top->vertices().size());
                top->vertices().push_back(v[idx[i + k]]);
            }
            top->indices().push_back(to);
        }
    }
    // The arrays were filled directly through references, so the mesh has to be told that its
    // contents are new.
    top->markChanged();
    t = {mesh, mesh->version(), std::move(top)};
    return &t.mesh;
}

bool Renderer::lostInFog(const View& view, const Item& it) const {
    // Wholly beyond the fog's end an object shows as fog colour against a sky hazed to nearly the
    // same colour: not worth its vertices.
    if (!view.fog || view.fogOpaqueAt <= 0 || (it.material && !it.material->fog)) return false;
    // Uses the near side of the sphere. With fog opaque at 530, an object 560 away is dropped with
    // radius 20 (540) but drawn with radius 40 (520).
    return distance(view.eye, it.centre) - it.radius > view.fogOpaqueAt;
}

// Returns the view's lamps that can reach the item, lamp i as bit i. The tests go from cheap to
// costly: sphere against range, box against range, then the cone of a spot. All of them err
// towards keeping a lamp, since a wrongly dropped one would show as a hard edge in the light.
uint32_t Renderer::lightMaskOf(const View& view, const Item& it) const {
    const Vec3 centre = it.centre;
    const float radius = it.radius;
    // The object's box in the world, tighter than its sphere for long, flat or tall things
    // (a building, a floor): a lamp whose reach misses the box adds nothing to it.
    Vec3 lo = centre - Vec3{radius, radius, radius}, hi = centre + Vec3{radius, radius, radius};
    if (it.mesh) {
        const Bounds& b = it.mesh->bounds();
        const Vec3 c = it.world.transformPoint(b.centre()), e = b.size() * 0.5f;
        const float* m = it.world.m;
        // The half size of the axis-aligned box round the turned mesh: each world axis adds up the
        // absolute share of all three local axes. Half sizes 5, 0.5 and 1 turned 45° about the
        // vertical give 0.707 * 5 + 0.707 * 1 = 4.24 along x.
        const Vec3 ext{std::fabs(m[0]) * e.x + std::fabs(m[4]) * e.y + std::fabs(m[8]) * e.z,
                       std::fabs(m[1]) * e.x + std::fabs(m[5]) * e.y + std::fabs(m[9]) * e.z,
                       std::fabs(m[2]) * e.x + std::fabs(m[6]) * e.y + std::fabs(m[10]) * e.z};
        lo = c - ext;
        hi = c + ext;
    }
    uint32_t mask = 0;
    for (int i = 0; i < view.lightCount; ++i) {
        const float* p = view.lightPos + i * 4;
        float reach = radius + p[3];
        Vec3 d{centre.x - p[0], centre.y - p[1], centre.z - p[2]};
        float d2 = d.lengthSquared();
        if (d2 >= reach * reach) continue;
        auto outside = [](float v, float a, float b) { return v < a ? a - v : v > b ? v - b : 0.0f; };
        // The distance from the lamp to the nearest point of the box, per axis, and 0 on an axis
        // where the lamp is within it. For a floor 100 by 100 the sphere's radius is about 71, so
        // a lamp 20 above with range 10 passes the sphere test, but is dropped here.
        const float bx = outside(p[0], lo.x, hi.x), by = outside(p[1], lo.y, hi.y), bz = outside(p[2], lo.z, hi.z);
        if (bx * bx + by * by + bz * bz >= p[3] * p[3]) continue;
        const float* dir = view.lightDir + i * 4;
        // The first test picks out spots by the -2 marker. The second leaves out lamps inside the
        // sphere, where an object can lie in every direction and has no angular size.
        if (dir[3] > -1.5f && d2 > radius * radius) {
            // A spot light adds nothing outside its outer cone: skip objects wholly outside it.
            float dist = std::sqrt(d2);
            float toward = std::acos(std::clamp((d.x * dir[0] + d.y * dir[1] + d.z * dir[2]) / dist, -1.0f, 1.0f));
            // The cone's half angle plus the angle the sphere fills as seen from the lamp. For a
            // 30° cone and radius 2 at distance 10 that is 30 + 11.5 = 41.5°, so an object 45° off
            // the axis is skipped. The extra 0.01 absorbs rounding in the inverse cosines.
            float spread = std::acos(std::clamp(dir[3], -1.0f, 1.0f)) + std::asin(std::min(radius / dist, 1.0f));
            if (toward > spread + 0.01f) continue;
        }
        mask |= 1u << i;
    }
    return mask;
}

// Sets the per-material uniforms, texture and face culling. The locations must come from the
// program now bound, and the texture unit for materials must be active, as beginLitPass leaves it.
void Renderer::bindMaterial(const LitUniforms& u, const Material* material, bool opaque) {
    Gpu& g = *gpu_;
    const Material& m = material ? *material : plainMaterial();
    // An opaque material may carry an alpha below 1; it is written as 1 here.
    glUniform4f(u.baseColor, m.baseColor.r, m.baseColor.g, m.baseColor.b, opaque ? 1.0f : m.baseColor.a);
    glUniform3f(u.emissive, m.emissive.r, m.emissive.g, m.emissive.b);
    glUniform4f(u.surface, m.unlit ? 1.0f : 0.0f, m.textureScale, m.specular, std::max(1.0f, m.shininess));
    GLuint tex = m.texture ? g.cache.texture(m.texture) : 0;
    glUniform2f(u.receive, m.receiveShadows ? 1.0f : 0.0f, m.fog ? 1.0f : 0.0f);
    glBindTexture(GL_TEXTURE_2D, tex ? tex : g.whiteTexture);
    // Set on both branches because the state carries over from the previous material.
    if (m.doubleSided)
        glDisable(GL_CULL_FACE);
    else
        glEnable(GL_CULL_FACE);
}

void Renderer::drawInstances(const GpuMesh& mesh, size_t first, size_t count) {
    Gpu& g = *gpu_;
    glBindVertexArray(mesh.vao);
    if (config_.instancing) {
        glBindBuffer(GL_ARRAY_BUFFER, g.instanceVbo);
        for (GLuint k = 0; k < 4; ++k) {
            glEnableVertexAttribArray(kAttrModel0 + k);
            glVertexAttribPointer(kAttrModel0 + k, 4, GL_FLOAT, GL_FALSE, 64,
                                  reinterpret_cast<const void*>(first * 64 + k * 16));
            glVertexAttribDivisor(kAttrModel0 + k, 1);
        }
        glDrawElementsInstanced(GL_TRIANGLES, mesh.indexCount, GL_UNSIGNED_INT, nullptr, static_cast<GLsizei>(count));
        ++stats_.drawCalls;
    } else {
        // One call per object, the matrix given as constant attributes: the same shaders serve both ways.
        for (GLuint k = 0; k < 4; ++k) glDisableVertexAttribArray(kAttrModel0 + k);
        for (size_t j = 0; j < count; ++j) {
            const float* m = &g.instanceData[(first + j) * 16];
            for (GLuint k = 0; k < 4; ++k) glVertexAttrib4fv(kAttrModel0 + k, m + k * 4);
            glDrawElements(GL_TRIANGLES, mesh.indexCount, GL_UNSIGNED_INT, nullptr);
            ++stats_.drawCalls;
        }
    }
    stats_.objectsDrawn += static_cast<int>(count);
    stats_.triangles += static_cast<int>(count) * mesh.indexCount / 3;
}

// Sends a pass's matrices in one go, before its first draw. Giving the buffer new storage each
// time lets the driver keep the old contents for draws still in progress and avoids a wait.
void Renderer::uploadInstances() {
    Gpu& g = *gpu_;
    if (!config_.instancing || g.instanceData.empty()) return;
    glBindBuffer(GL_ARRAY_BUFFER, g.instanceVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(g.instanceData.size() * sizeof(float)), g.instanceData.data(),
                 GL_STREAM_DRAW);
}

void Renderer::drawOpaque(const View& view) {
    Gpu& g = *gpu_;
    uint32_t cullMask = view.camera->cullingMask;
    // A map camera looking straight down sees only the tops of what stands upright.
    const bool topDown = view.camera->orthographic && (view.rotation * Vec3::forward()).y < -0.9999f;
    g.visible.clear();
    g.chosen.clear();
    for (uint32_t i = 0; i < items_.size(); ++i) {
        const Item& it = items_[i];
        if (!(it.renderer->layer & cullMask) || (it.material && it.material->transparent)) continue;
        const std::shared_ptr<Mesh>* mesh = it.renderer->meshAt(distance(view.eye, it.centre));
        if (!mesh || !*mesh || !view.frustum.intersectsSphere(it.centre, it.radius) || lostInFog(view, it)) {
            ++stats_.objectsCulled;
            continue;
        }
        if (topDown && it.isStatic && !(it.material && it.material->doubleSided) && upright(it.world))
            mesh = topFacesOf(*mesh);
        g.visible.push_back(i);
        g.chosen.push_back(mesh);
    }

    // Batches of one mesh, one material and one set of reaching lights, in the order they first
    // appear; then nearest first, so that the depth test rejects hidden pixels early.
    struct Batch {
        const std::shared_ptr<Mesh>* mesh;
        const Material* material;
        uint32_t lights;
        bool shadowed;
        float nearest;
        std::vector<uint32_t> items;
    };
    struct Key {
        const Mesh* mesh;
        const Material* material;
        uint32_t lights;
        bool shadowed;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const {
            return ((std::hash<const void*>()(k.mesh) * 31u ^ std::hash<const void*>()(k.material)) * 31u + k.lights) *
                       2u +
                   (k.shadowed ? 1u : 0u);
        }
    };
    std::unordered_map<Key, uint32_t, KeyHash> batchOf;
    std::vector<Batch> batches;
    for (size_t k = 0; k < g.visible.size(); ++k) {
        uint32_t i = g.visible[k];
        const Item& it = items_[i];
        const bool lit = !(it.material && it.material->unlit);
        uint32_t lights = view.lightCount > 0 && lit ? lightMaskOf(view, it) : 0;
        bool shadowed = receivesShadow(it);
        auto [pos, fresh] = batchOf.try_emplace(Key{g.chosen[k]->get(), it.material, lights, shadowed},
                                                static_cast<uint32_t>(batches.size()));
        if (fresh) batches.push_back({g.chosen[k], it.material, lights, shadowed, 1e30f, {}});
        Batch& b = batches[pos->second];
        b.items.push_back(i);
        // By centre distance, not the sphere's near side: a ground plane under everything would
        // otherwise come first and be shaded everywhere before the roads cover it.
        b.nearest = std::min(b.nearest, distance(view.eye, it.centre));
    }
    std::stable_sort(batches.begin(), batches.end(),
                     [](const Batch& a, const Batch& b) { return a.nearest < b.nearest; });

    g.instanceData.clear();
    for (const Batch& b : batches)
        for (uint32_t i : b.items)
            g.instanceData.insert(g.instanceData.end(), items_[i].world.m, items_[i].world.m + 16);

    beginLitPass();
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    uploadInstances();
    size_t first = 0;
    for (const Batch& b : batches) {
        if (const GpuMesh* gm = g.cache.mesh(*b.mesh)) {
            const LitUniforms& u = useLitProgram(view, b.material, b.lights, b.shadowed);
            bindMaterial(u, b.material, true);
            drawInstances(*gm, first, b.items.size());
            ++stats_.batches;
        }
        first += b.items.size();
    }
}

void Renderer::drawTransparent(const View& view) {
    Gpu& g = *gpu_;
    uint32_t cullMask = view.camera->cullingMask;
    std::vector<std::pair<float, uint32_t>> order;
    for (uint32_t i = 0; i < items_.size(); ++i) {
        const Item& it = items_[i];
        if (!(it.renderer->layer & cullMask) || !it.material || !it.material->transparent) continue;
        const std::shared_ptr<Mesh>* mesh = it.renderer->meshAt(distance(view.eye, it.centre));
        if (!mesh || !*mesh || !view.frustum.intersectsSphere(it.centre, it.radius) || lostInFog(view, it)) {
            ++stats_.objectsCulled;
            continue;
        }
        order.emplace_back(distance(view.eye, it.centre), i);
    }
    if (order.empty()) return;
    // Far to near, one object at a time, so that blending composes in the right order.
    std::stable_sort(order.begin(), order.end(), [](auto& a, auto& b) { return a.first > b.first; });
    g.instanceData.clear();
    for (auto& [dist, i] : order)
        g.instanceData.insert(g.instanceData.end(), items_[i].world.m, items_[i].world.m + 16);
    beginLitPass();
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    uploadInstances();
    for (size_t k = 0; k < order.size(); ++k) {
        const Item& it = items_[order[k].second];
        const GpuMesh* gm = g.cache.mesh(*it.renderer->meshAt(order[k].first));
        if (!gm) continue;
        uint32_t lights = view.lightCount > 0 && !it.material->unlit ? lightMaskOf(view, it) : 0;
        const LitUniforms& u = useLitProgram(view, it.material, lights, receivesShadow(it));
        bindMaterial(u, it.material, false);
        drawInstances(*gm, k, 1);
    }
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

// Whether the sun's (or moon's) disc or halo can reach into this view: the halo spreads to
// 25.8° round the sun (the shader's 0.9 cosine), the view to half its diagonal round its axis.
bool Renderer::sunMayShow(const View& view) const {
    if (!(sky_.moon || sky_.sunDisc)) return false;
    const Camera& cam = *view.camera;
    if (cam.orthographic) return true;
    const float halfDiagonal = std::atan(std::tan(cam.fieldOfView * 0.5f * kDegToRad) *
                                         std::sqrt(1 + view.aspect * view.aspect));
    const float apart = std::acos(
        std::clamp(dot(view.rotation * Vec3::forward(), sky_.sunDirection.normalized()), -1.0f, 1.0f));
    constexpr float kHalo = 0.451f;    // acos(0.9)
    constexpr float kMargin = 0.035f;  // 2°
    return apart < halfDiagonal + kHalo + kMargin;
}

void Renderer::drawSky(const View& view) {
    Gpu& g = *gpu_;
    const SkyProgram* sky = g.programs.sky((sky_.stars > 0 ? 2 : 0) + (sunMayShow(view) ? 1 : 0));
    if (!sky) return;
    const SkyProgram& p = *sky;
    glUseProgram(p.program.id());
    Mat4 inv = view.viewProj.inverse();
    glUniformMatrix4fv(p.invViewProj, 1, GL_FALSE, inv.m);
    glUniform3f(p.cameraPos, view.eye.x, view.eye.y, view.eye.z);
    glUniform3f(p.zenith, sky_.zenith.r, sky_.zenith.g, sky_.zenith.b);
    glUniform3f(p.horizon, sky_.horizon.r, sky_.horizon.g, sky_.horizon.b);
    glUniform3f(p.ground, sky_.ground.r, sky_.ground.g, sky_.ground.b);
    Vec3 sun = sky_.sunDirection.normalized();
    glUniform3f(p.sunDir, sun.x, sun.y, sun.z);
    float disc = sky_.moon ? 2.0f : (sky_.sunDisc ? 1.0f : 0.0f);
    glUniform4f(p.sunDisc, sky_.sunDiscColor.r, sky_.sunDiscColor.g, sky_.sunDiscColor.b, disc);
    glUniform4f(p.fog, sky_.fogColor.r, sky_.fogColor.g, sky_.fogColor.b, view.fog ? 0.85f : 0.0f);
    glUniform1f(p.stars, sky_.stars);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);  // only where nothing was drawn: the far plane is still clear
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glBindVertexArray(g.emptyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats_.drawCalls;
    glDepthMask(GL_TRUE);
}

// Turns each trail into a strip of quads lying on its surface and appends them to the sprite list.
// It takes no view, as the ribbons do not face the camera. A trail of fewer than two points has no
// length to draw.
void Renderer::buildTrailSprites() {
    Gpu& g = *gpu_;
    for (TrailRenderer* t : trails_) {
        const auto& pts = t->points();
        if (pts.size() < 2) continue;
        stats_.trailPoints += static_cast<int>(pts.size());
        auto first = static_cast<GLint>(g.sprites.size());
        float half = t->width * 0.5f;
        // Finds the two border points of the ribbon at point i, from the direction between its
        // neighbours within the same segment. Quads on both sides of a point call this with the
        // same index and get the same corners, so the ribbon has no gaps at bends.
        auto edge = [&](size_t i, Vec3& left, Vec3& right) {
            const TrailPoint& p = pts[i];
            size_t a = (i > 0 && !p.startsSegment) ? i - 1 : i;
            size_t b = (i + 1 < pts.size() && !pts[i + 1].startsSegment) ? i + 1 : i;
            Vec3 dir = pts[b].position - pts[a].position;
            Vec3 side = cross(p.normal, dir).normalized() * half;
            Vec3 base = p.position + p.normal * t->lift;
            left = base - side;
            right = base + side;
        };
        for (size_t i = 1; i < pts.size(); ++i) {
            // A point that starts a segment is not joined to the one before it, which leaves a gap
            // where the trail was interrupted.
            if (pts[i].startsSegment) continue;
            Vec3 l0, r0, l1, r1;
            edge(i - 1, l0, r0);
            edge(i, l1, r1);
            float a0 = t->alphaOf(pts[i - 1]) * t->color.a, a1 = t->alphaOf(pts[i]) * t->color.a;
            // A quad is dropped when both ends have faded out; with one end still visible it is
            // kept, and the vertex alpha fades along it.
            if (a0 <= 0 && a1 <= 0) continue;
            uint8_t cr = byteOf(t->color.r), cg = byteOf(t->color.g), cb = byteOf(t->color.b);
            SpriteVertex v0{l0, {0, 0}, {cr, cg, cb, byteOf(a0)}}, v1{r0, {1, 0}, {cr, cg, cb, byteOf(a0)}};
            SpriteVertex v2{r1, {1, 1}, {cr, cg, cb, byteOf(a1)}}, v3{l1, {0, 1}, {cr, cg, cb, byteOf(a1)}};
            g.sprites.insert(g.sprites.end(), {v0, v1, v2, v0, v2, v3});
        }
        auto count = static_cast<GLsizei>(g.sprites.size()) - first;
        // Zero when every quad has faded. The flags mean ordinary blending, no round shape, and
        // pulled forward in depth.
        if (count > 0) g.spriteRanges.push_back({first, count, false, false, true});
    }
}

void Renderer::buildParticleSprites(const View& view) {
    Gpu& g = *gpu_;
    // Systems far to near, and each system's particles far to near: good enough for smoke.
    std::vector<std::pair<float, ParticleSystem*>> systems;
    for (ParticleSystem* p : particleSystems_)
        if (p->aliveCount() > 0) systems.emplace_back(distance(view.eye, p->transform().position()), p);
    std::stable_sort(systems.begin(), systems.end(), [](auto& a, auto& b) { return a.first > b.first; });
    Vec3 right = view.rotation * Vec3::right(), up = view.rotation * Vec3::up();
    std::vector<std::pair<float, uint32_t>> order;
    for (auto& [d, ps] : systems) {
        const auto& parts = ps->particles();
        stats_.particles += static_cast<int>(parts.size());
        order.clear();
        for (uint32_t i = 0; i < parts.size(); ++i) order.emplace_back(distance(view.eye, parts[i].position), i);
        std::stable_sort(order.begin(), order.end(), [](auto& a, auto& b) { return a.first > b.first; });
        auto first = static_cast<GLint>(g.sprites.size());
        for (auto& [pd, i] : order) {
            const Particle& p = parts[i];
            float s = ps->sizeOf(p) * 0.5f;
            Color c = ps->colorOf(p);
            float ang = p.spin * 2 * kPi;
            Vec3 r = (right * std::cos(ang) + up * std::sin(ang)) * s;
            Vec3 u = (up * std::cos(ang) - right * std::sin(ang)) * s;
            uint8_t rgba[4] = {byteOf(c.r), byteOf(c.g), byteOf(c.b), byteOf(c.a)};
            SpriteVertex v0{p.position - r - u, {0, 0}, {rgba[0], rgba[1], rgba[2], rgba[3]}};
            SpriteVertex v1{p.position + r - u, {1, 0}, {rgba[0], rgba[1], rgba[2], rgba[3]}};
            SpriteVertex v2{p.position + r + u, {1, 1}, {rgba[0], rgba[1], rgba[2], rgba[3]}};
            SpriteVertex v3{p.position - r + u, {0, 1}, {rgba[0], rgba[1], rgba[2], rgba[3]}};
            g.sprites.insert(g.sprites.end(), {v0, v1, v2, v0, v2, v3});
        }
        auto count = static_cast<GLsizei>(g.sprites.size()) - first;
        if (count > 0)
            g.spriteRanges.push_back({first, count, ps->settings.blend == ParticleBlend::Additive, true, false});
    }
}

void Renderer::drawSprites(const View& view) {
    Gpu& g = *gpu_;
    g.sprites.clear();
    g.spriteRanges.clear();
    buildTrailSprites();
    buildParticleSprites(view);
    if (g.spriteRanges.empty()) return;
    // Trails first (they lie on the ground), then particles; one upload for both.
    const SpriteProgram* sprite = g.programs.sprite();
    if (!sprite) return;
    glUseProgram(sprite->program.id());
    glUniformMatrix4fv(sprite->viewProj, 1, GL_FALSE, view.viewProj.m);
    glUniform3f(sprite->cameraPos, view.eye.x, view.eye.y, view.eye.z);
    float mode = !view.fog ? 0.0f : (sky_.fog == FogMode::Linear ? 1.0f : 2.0f);
    glUniform4f(sprite->fog, sky_.fogColor.r, sky_.fogColor.g, sky_.fogColor.b, mode);
    glUniform3f(sprite->fogParams, sky_.fogStart, sky_.fogEnd, sky_.fogDensity);
    glBindVertexArray(g.spriteVao);
    glBindBuffer(GL_ARRAY_BUFFER, g.spriteVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(g.sprites.size() * sizeof(SpriteVertex)), g.sprites.data(),
                 GL_STREAM_DRAW);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    for (const SpriteRange& r : g.spriteRanges) {
        glBlendFunc(GL_SRC_ALPHA, r.additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
        glUniform1f(sprite->round, r.round ? 1.0f : 0.0f);
        if (r.offset) {
            glEnable(GL_POLYGON_OFFSET_FILL);
            glPolygonOffset(-1.0f, -4.0f);
        } else {
            glDisable(GL_POLYGON_OFFSET_FILL);
        }
        glDrawArrays(GL_TRIANGLES, r.first, r.count);
        ++stats_.drawCalls;
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

// Undoes what the passes and render() itself have set, down to the winding order and the depth
// function, which return to GL's defaults. New state changed in a pass needs its reset here or at
// the end of that pass.
void Renderer::restoreState(int winW, int winH) {
    // The UI draws next and expects plain state.
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    glFrontFace(GL_CCW);
    glViewport(0, 0, winW, winH);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glUseProgram(0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
}

}  // namespace ic

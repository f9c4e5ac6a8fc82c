#pragma once
// The renderer service: after the window clears the frame (order -100) and before the UI
// (order 200), it draws every active camera in depth order. Components (MeshRenderer, Camera,
// Light, ParticleSystem, TrailRenderer) register themselves while enabled; the renderer never
// walks the scene.

#include "platform/core/Service.h"
#include "platform/render/Mat4.h"
#include "platform/render/RenderScale.h"
#include "platform/render/Resources.h"
#include "platform/render/Sky.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace ic {

class Camera;
class Engine;
class Light;
class Mesh;
class MeshRenderer;
class ParticleSystem;
class TrailRenderer;
class Window;
struct GpuMesh;
struct Material;
namespace render_detail {
struct LitUniforms;
struct TexelRect;
}  // namespace render_detail

// How the 3D view's share of the window is chosen (see RenderScale).
enum class RenderScaleMode {
    Off,     // full size, not reported
    Fixed,   // held at RendererConfig::renderScale
    Follow,  // follows the drawn frames' cost
};

struct RendererConfig {
    bool instancing = true;  // draw identical mesh + material pairs in one call
    bool shadows = true;
    int shadowMapSize = 1024;
    float shadowDistance = 90;  // metres in front of the main camera that get sun shadows
    // When the cached map of the static casters moves with the camera, keep what stays in it
    // (shifted) and draw only the strips it uncovers, rather than every caster again.
    bool scrollShadows = true;
    RenderScaleMode scaleMode = RenderScaleMode::Off;
    float renderScale = 1;
};

// What the last frame cost, summed over its cameras and the shadow pass.
struct RenderStats {
    int cameras = 0;
    int drawCalls = 0;
    int objectsDrawn = 0;  // mesh renderers drawn (a shadow caster counts again)
    int objectsCulled = 0;
    int batches = 0;
    int triangles = 0;
    int lights = 0;  // point and spot lights used by the main camera
    int particles = 0;
    int trailPoints = 0;
    int staticShadowRedraws = 0;  // 1 when the cached shadow map of the static casters was drawn again
    int staticShadowScrolls = 0;  // 1 when it moved with its box, only the uncovered strips drawn
};

class Renderer : public Service {
public:
    static constexpr int kMaxLights = 8;

    explicit Renderer(Engine& engine, RendererConfig config = {});
    ~Renderer() override;
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    int order() const override { return 100; }
    void render() override;
    void sceneLoaded(Scene& scene) override;
    // Meshes with a copy on the GPU (freed copies not counted).
    size_t gpuMeshCount() const;

    // ---- settings ----------------------------------------------------------------------
    const Sky& sky() const { return sky_; }
    void setSky(const Sky& sky) { sky_ = sky; }
    bool instancing() const { return config_.instancing; }
    void setInstancing(bool on) { config_.instancing = on; }
    bool shadows() const { return config_.shadows; }
    void setShadows(bool on) { config_.shadows = on; }
    void setShadowDistance(float metres) { config_.shadowDistance = metres > 1 ? metres : 1; }
    // The next frame draws the cached map afresh either way.
    void setScrollShadows(bool on);
    // The height of the flat ground that ground shadows (MeshRenderer::groundShadow) fall on.
    void setGroundHeight(float y) { groundHeight_ = y; }
    // The 3D view is drawn at this share of the window's width and height and stretched over
    // it; the UI is drawn at full size. 1 draws straight into the window, as with the scale off.
    float renderScale() const { return scale_.scale(); }
    bool renderScaleOn() const { return scaleMode_ != RenderScaleMode::Off; }
    RenderScaleMode renderScaleMode() const { return scaleMode_; }
    void setRenderScale(RenderScaleMode mode, float fixedScale = 1, RenderScaleSettings following = {});
    // The frame time a following scale holds; it stays where it is until the frames say otherwise.
    void setFrameBudget(double seconds) { scale_.setBudget(seconds); }

    // ---- queries -----------------------------------------------------------------------
    // The highest-depth active camera that fills the window (the one the player looks
    // through; the audio listener belongs on it); else the highest-depth active camera.
    Camera* mainCamera() const;
    const RenderStats& stats() const { return stats_; }
    // False until the first frame found a working GL context (and after shader errors).
    bool ready() const;
    Resources& resources() { return resources_; }

    // ---- registration (called by the components) ----------------------------------------
    void attach(MeshRenderer* r);
    void detach(MeshRenderer* r);
    void attach(Camera* c);
    void detach(Camera* c);
    void attach(Light* l);
    void detach(Light* l);
    void attach(ParticleSystem* p);
    void detach(ParticleSystem* p);
    void attach(TrailRenderer* t);
    void detach(TrailRenderer* t);
    size_t meshRendererCount() const { return meshRenderers_.size(); }

private:
    struct Gpu;
    struct Item;
    struct View;

    bool initGl();
    // Frees what was kept for meshes and textures nobody holds any more, GPU copies included.
    void sweepUnused();
    void gatherItems();
    bool makeShadowMaps();
    void renderShadowMap(const Camera& main);
    struct ShadowBox;
    void drawStaticShadow(const ShadowBox& box, Vec3 eye);
    void copyDepth(unsigned source, int shiftX, int shiftY, float depthShift,
                   const std::vector<render_detail::TexelRect>& where);
    void drawCasters(const Mat4& viewProj, const Frustum& frustum, Vec3 eye, bool statics, float texelWorld,
                     std::vector<render_detail::TexelRect>* drawn);
    const std::shared_ptr<Mesh>* topFacesOf(const std::shared_ptr<Mesh>& mesh);
    void followFrameCost(const Window& window);
    bool bindSceneTarget(const Window& window, int& viewW, int& viewH);
    void renderCamera(Camera& cam, int winW, int winH, int viewW, int viewH);
    void drawOpaque(const View& view);
    void drawGroundShadows(const View& view);
    void drawTransparent(const View& view);
    void drawSky(const View& view);
    bool sunMayShow(const View& view) const;
    void drawSprites(const View& view);
    void buildTrailSprites();
    void buildParticleSprites(const View& view);
    void beginLitPass();
    const render_detail::LitUniforms& useLitProgram(const View& view, const Material* material, uint32_t lightMask,
                                                    bool shadowed);
    bool receivesShadow(const Item& it) const;
    void uploadFrameUniforms(const render_detail::LitUniforms& u, const View& view);
    uint32_t lightMaskOf(const View& view, const Item& item) const;
    bool lostInFog(const View& view, const Item& it) const;
    void bindMaterial(const render_detail::LitUniforms& u, const Material* material, bool opaque);
    void drawInstances(const GpuMesh& mesh, size_t first, size_t count);
    void uploadInstances();
    void restoreState(int winW, int winH);

    Engine& engine_;
    RendererConfig config_;
    RenderScaleMode scaleMode_ = RenderScaleMode::Off;
    RenderScale scale_;
    uint64_t measuredFrames_ = 0;  // the window's drawn frames already fed to the scale
    Sky sky_ = Sky::day();
    RenderStats stats_;
    Resources resources_;
    std::unique_ptr<Gpu> gpu_;
    bool glFailed_ = false;
    bool sceneTargetRefused_ = false;

    std::vector<MeshRenderer*> meshRenderers_;
    std::vector<Camera*> cameras_;
    std::vector<Light*> lights_;
    std::vector<ParticleSystem*> particleSystems_;
    std::vector<TrailRenderer*> trails_;
    std::vector<Item> items_;  // this frame's drawable mesh renderers
    Mat4 shadowMatrix_;
    bool shadowValid_ = false;
    Frustum receiveFrustum_{};           // the shadowed area: what lies wholly outside reads no shadow map
    float shadowBox_[4] = {0, 0, 1, 1};  // the shadowed area in the map's texture coordinates: min xy, 1 / size xy
    float shadowDepthScale_ = 1;         // the cached box's depth range is deeper than the shadowed area's
    struct Still {
        Mat4 world;
        int frames = 0;
    };
    static constexpr int kSettleFrames = 30;
    std::unordered_map<const MeshRenderer*, Still> still_;  // how long each moving caster has stood still
    uint64_t staticCasters_ = 0;
    float groundHeight_ = 0.03f;    // just over the road markings
    unsigned pingTex_ = 0;          // hash of this frame's static shadow casters
    uint64_t viewStamp_ = 0;        // counts views drawn, so programs know when their uniforms are stale
    int currentProgram_ = -1;       // lit program in use while drawing a view
    uint32_t currentLights_ = ~0u;  // light set uploaded to it
    uint64_t frame_ = 0;
};

}  // namespace ic

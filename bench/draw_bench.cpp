// What a drawn frame of the real game costs at 1280×720 under the offscreen GL driver: the
// gameplay scene's levels and the menu, built as the game builds them, side by side in one run:
//   - each scene with sun shadows on and off;
//   - pursuit 1 by day against the same view's triangles drawn as one static batch (every
//     visible opaque renderer baked into one mesh in world space): the floor that draw calls,
//     culling and batching sit on;
//   - the process's peak resident memory after each case.
//
// Run: LP_NUM_THREADS=4 build/rel/bench/draw_bench --benchmark_counters_tabular=true
// Counters: fps (wall clock, each frame waited for by the headless swap's fence), main_cpu_ms
// (the game thread, which also runs the GL driver's vertex stage), what was drawn, peak_rss_mib.

#include "app/Application.h"
#include "game/Session.h"
#include "platform/core/Engine.h"
#include "platform/render/Render.h"
#include "platform/window/Window.h"
#include "scenes/Scenes.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

using namespace ic;

namespace {

double cpuMs(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double peakRssMib() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

enum class Place { Menu, Pursuit1, Checkpoint2, Parking4 };

const char* nameOf(Place p) {
    switch (p) {
        case Place::Menu: return "menu";
        case Place::Pursuit1: return "pursuit 1";
        case Place::Checkpoint2: return "checkpoint 2";
        case Place::Parking4: return "parking 4";
    }
    return "?";
}

// One game at a time: a window's GL context is current only from its creation on.
struct Game {
    std::filesystem::path dir;
    std::unique_ptr<Application> app;
    Place place;

    explicit Game(Place p) : place(p) {
        dir = std::filesystem::temp_directory_path() / ("ic-draw-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        CommandLine cl;
        cl.headless = true;
        cl.dataDir = dir.string();
        app = std::make_unique<Application>(cl);
        Engine& e = app->engine();
        e.loadSceneNow(kMenuScene);
        if (p != Place::Menu) {
            Session::forcars = 1;
            Session::formode = p == Place::Pursuit1 ? 1 : p == Place::Checkpoint2 ? 2 : 3;
            Session::p_levelno = p == Place::Pursuit1 ? 1 : 0;
            Session::c_levelno = p == Place::Checkpoint2 ? 2 : 0;
            Session::pr_levelno = p == Place::Parking4 ? 4 : 0;
            e.loadSceneNow(kGameplayScene);
        }
        // Past the intro, with the getaways under way; then shaders and uploads out of the timing.
        for (int i = 0; i < (p == Place::Pursuit1 ? 8 : 3) * 60; ++i) e.frame(Application::kFixedFrameTime, false);
        for (int i = 0; i < 10; ++i) e.frame(Application::kFixedFrameTime);
    }
    ~Game() {
        app.reset();
        Session::reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    Engine& engine() { return app->engine(); }
    Renderer& renderer() { return *engine().service<Renderer>(); }
};

std::unique_ptr<Game> current;
bool currentBaked = false;

Game& game(Place p, bool baked = false) {
    if (!current || current->place != p || currentBaked != baked) {
        current.reset();
        current = std::make_unique<Game>(p);
        currentBaked = baked;
    }
    return *current;
}

Mat4 worldOf(const GameObject& o) {
    const Transform& t = o.transform();
    Mat4 local = Mat4::trs(t.localPosition(), t.localRotation(), t.localScale());
    return o.parent() ? worldOf(*o.parent()) * local : local;
}

// Every opaque renderer the main camera sees, at the detail it sees it, baked into one mesh in
// world space; those renderers are switched off. Returns the batch's object.
GameObject& bakeView(Game& g) {
    Engine& e = g.engine();
    Camera* cam = g.renderer().mainCamera();
    Window& w = *e.service<Window>();
    Vec3 eye = cam->transform().position();
    Mat4 vp = cam->projectionMatrix(static_cast<float>(w.width()) / static_cast<float>(w.height())) *
              Mat4::view(eye, cam->transform().rotation());
    Frustum frustum = Frustum::fromMatrix(vp);
    auto batch = std::make_shared<Mesh>("one_static_batch");
    std::vector<MeshRenderer*> baked;
    e.forEachObject([&](GameObject& o) {
        for (auto& c : o.components()) {
            auto* r = dynamic_cast<MeshRenderer*>(c.get());
            if (!r || !r->isActiveAndEnabled() || !r->mesh || (r->material && r->material->transparent)) continue;
            if (!(r->layer & cam->cullingMask)) continue;
            Mat4 world = worldOf(o);
            Vec3 centre = world.transformPoint(r->mesh->bounds().centre());
            Vec3 s = world.columnScale();
            float radius = r->mesh->boundingRadius() * std::max({s.x, s.y, s.z});
            baked.push_back(r);
            const std::shared_ptr<Mesh>* m = r->meshAt(distance(eye, centre));
            if (!m || !*m || !frustum.intersectsSphere(centre, radius)) continue;
            auto base = static_cast<uint32_t>(batch->vertices().size());
            for (Vertex v : (*m)->vertices()) {
                v.position = world.transformPoint(v.position);
                Vec4 n = world * Vec4{v.normal.x, v.normal.y, v.normal.z, 0};
                v.normal = Vec3{n.x, n.y, n.z}.normalized();
                batch->vertices().push_back(v);
            }
            for (uint32_t i : (*m)->indices()) batch->indices().push_back(base + i);
        }
    });
    batch->markChanged();
    for (MeshRenderer* r : baked) r->setEnabled(false);
    GameObject& o = e.createObject("one_static_batch");
    o.addComponent<MeshRenderer>(batch, nullptr);
    return o;
}

void run(benchmark::State& state, Game& g) {
    Engine& e = g.engine();
    e.frame(Application::kFixedFrameTime);
    double main0 = cpuMs(CLOCK_THREAD_CPUTIME_ID), all0 = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
    double redraws = 0, scrolls = 0;
    for (auto _ : state) {
        e.frame(Application::kFixedFrameTime);
        redraws += g.renderer().stats().staticShadowRedraws;
        scrolls += g.renderer().stats().staticShadowScrolls;
    }
    benchmark::DoNotOptimize(e.service<Window>()->readPixels());
    auto frames = static_cast<double>(state.iterations());
    const RenderStats& s = g.renderer().stats();
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["main_cpu_ms"] = (cpuMs(CLOCK_THREAD_CPUTIME_ID) - main0) / frames;
    state.counters["all_cpu_ms"] = (cpuMs(CLOCK_PROCESS_CPUTIME_ID) - all0) / frames;
    state.counters["draw_calls"] = s.drawCalls;
    state.counters["triangles"] = s.triangles;
    state.counters["cameras"] = s.cameras;
    state.counters["static_shadow_redraws"] = benchmark::Counter(redraws, benchmark::Counter::kAvgIterations);
    state.counters["static_shadow_scrolls"] = benchmark::Counter(scrolls, benchmark::Counter::kAvgIterations);
    state.counters["peak_rss_mib"] = peakRssMib();
}

void BM_DrawnFrame(benchmark::State& state) {
    auto place = static_cast<Place>(state.range(0));
    bool shadows = state.range(1) != 0;
    Game& g = game(place);
    g.renderer().setShadows(shadows);
    run(state, g);
    g.renderer().setShadows(true);
    state.SetLabel(std::string(nameOf(place)) + (shadows ? ", shadows" : ", no shadows"));
}

void BM_DayFrameAsOneStaticBatch(benchmark::State& state) {
    bool shadows = state.range(0) != 0;
    // A game of its own: baking cannot be undone.
    bool fresh = !current || !currentBaked;
    Game& g = game(Place::Pursuit1, true);
    if (fresh) {
        bakeView(g);
        for (int i = 0; i < 5; ++i) g.engine().frame(Application::kFixedFrameTime);
    }
    g.renderer().setShadows(shadows);
    run(state, g);
    state.SetLabel(std::string("pursuit 1 view as one batch") + (shadows ? ", shadows" : ", no shadows"));
}

}  // namespace

BENCHMARK(BM_DrawnFrame)
    ->ArgNames({"scene", "shadows"})
    ->ArgsProduct({{static_cast<int>(Place::Pursuit1), static_cast<int>(Place::Checkpoint2),
                    static_cast<int>(Place::Parking4), static_cast<int>(Place::Menu)},
                   {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK(BM_DayFrameAsOneStaticBatch)
    ->ArgNames({"shadows"})
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

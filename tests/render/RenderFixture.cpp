#include "RenderFixture.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <dlfcn.h>
#include <link.h>

#include <cmath>
#include <cstring>

// The GL driver keeps a few allocations for the life of the process (made once, inside EGL's
// start-up when SDL opens the window); the leak checker of a sanitizer build should not count
// them against these tests. The checker reads this hook from the test executable. The driver
// is unloaded before the checker runs, which would leave its frames without a module name to
// match, so the fixture pins the loaded driver libraries in memory (pinDriverLibraries).
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libEGL_mesa.so\n"
           "leak:swrast_dri.so\n"
           "leak:libLLVM\n"
           "leak:libgallium\n"
           "leak:libglapi.so\n";
}

namespace ic::test {

Rgb Image::mean(int x0, int y0, int x1, int y1) const {
    long r = 0, g = 0, b = 0, n = 0;
    for (int y = std::max(0, y0); y < std::min(h_, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(w_, x1); ++x) {
            Rgb c = at(x, y);
            r += c.r, g += c.g, b += c.b, ++n;
        }
    if (n == 0) return {};
    return {static_cast<int>(r / n), static_cast<int>(g / n), static_cast<int>(b / n)};
}

int Image::differingPixels(const Image& o, int tolerance) const {
    if (o.w_ != w_ || o.h_ != h_) return w_ * h_;
    int n = 0;
    for (size_t i = 0; i + 3 < px_.size(); i += 4)
        for (int c = 0; c < 3; ++c)
            if (std::abs(static_cast<int>(px_[i + c]) - static_cast<int>(o.px_[i + c])) > tolerance) {
                ++n;
                break;
            }
    return n;
}

bool Image::writePng(const std::filesystem::path& path) const {
    std::vector<uint8_t> opaque = px_;
    for (size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 255;
    return stbi_write_png(path.string().c_str(), w_, h_, 4, opaque.data(), w_ * 4) != 0;
}

Image Image::readPng(const std::filesystem::path& path) {
    int w = 0, h = 0, n = 0;
    stbi_uc* data = stbi_load(path.string().c_str(), &w, &h, &n, 4);
    if (!data) return {};
    std::vector<uint8_t> px(data, data + static_cast<size_t>(w) * h * 4);
    stbi_image_free(data);
    return {w, h, std::move(px)};
}

void pinDriverLibraries() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const char* name = info->dlpi_name;
            if (name &&
                (std::strstr(name, "_dri.so") || std::strstr(name, "libgallium") || std::strstr(name, "libLLVM")))
                dlopen(name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

RenderTest::RenderTest(int width, int height) {
    window = &engine.addService(
        std::make_unique<Window>(engine, WindowConfig{.headless = true, .width = width, .height = height}));
    renderer = &engine.addService(std::make_unique<Renderer>(engine));
    pinDriverLibraries();
}

Image RenderTest::capture() {
    engine.renderOnly();
    return {window->width(), window->height(), window->readPixels()};
}

void RenderTest::keep(const Image& image, const std::string& name) const {
    const char* dir = std::getenv("IC_RENDER_SHOTS");
    if (!dir || !*dir) return;
    std::filesystem::create_directories(dir);
    image.writePng(std::filesystem::path(dir) / (name + ".png"));
}

GameObject& RenderTest::addGround(float size, Color c) {
    auto& g = engine.createObject("ground");
    auto& r = g.addComponent<MeshRenderer>(MeshBuilder("ground").flatRect({0, 0, 0}, {size, size}).build(),
                                           Material::make("ground", c));
    r.castShadows = false;
    return g;
}

Camera& RenderTest::addCamera(Vec3 eye, Vec3 target, const std::string& name) {
    auto& o = engine.createObject(name);
    o.transform().setPosition(eye);
    o.transform().lookAt(target);
    return o.addComponent<Camera>();
}

GameObject& RenderTest::addBox(Vec3 centre, Vec3 size, Color c, const std::string& name) {
    auto& o = engine.createObject(name);
    o.transform().setPosition(centre);
    o.addComponent<MeshRenderer>(MeshBuilder(name).box({}, size).build(), Material::make(name, c));
    return o;
}

}  // namespace ic::test

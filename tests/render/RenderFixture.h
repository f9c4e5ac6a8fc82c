#pragma once
// An engine with a headless window and the renderer, plus pixel helpers for the render tests.

#include "platform/core/Engine.h"
#include "platform/render/Render.h"
#include "platform/window/Window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace ic::test {

struct Rgb {
    int r = 0, g = 0, b = 0;
    float luminance() const { return 0.2126f * r + 0.7152f * g + 0.0722f * b; }
};

class Image {
public:
    Image() = default;
    Image(int w, int h, std::vector<uint8_t> rgba) : w_(w), h_(h), px_(std::move(rgba)) {}
    int width() const { return w_; }
    int height() const { return h_; }
    // (x, y) from the top-left corner, like the PNG.
    Rgb at(int x, int y) const {
        const uint8_t* p = &px_[(static_cast<size_t>(y) * w_ + x) * 4];
        return {p[0], p[1], p[2]};
    }
    // Mean over a rectangle of pixels.
    Rgb mean(int x0, int y0, int x1, int y1) const;
    // How many pixels differ by more than `tolerance` in any channel.
    int differingPixels(const Image& other, int tolerance = 0) const;
    const std::vector<uint8_t>& rgba() const { return px_; }
    bool writePng(const std::filesystem::path& path) const;
    static Image readPng(const std::filesystem::path& path);

private:
    int w_ = 0, h_ = 0;
    std::vector<uint8_t> px_;
};

// Keeps the GL driver's libraries loaded until the process ends (see RenderFixture.cpp).
void pinDriverLibraries();

class RenderTest : public ::testing::Test {
protected:
    explicit RenderTest(int width = 320, int height = 180);

    Engine engine{EngineConfig{"render-test", false, 1}};
    Window* window = nullptr;
    Renderer* renderer = nullptr;

    void frame(double dt = 1.0 / 60) { engine.frame(dt); }
    // Draws the current state and reads it back.
    Image capture();
    // Saves a capture under $IC_RENDER_SHOTS when set, for a person to look at.
    void keep(const Image& image, const std::string& name) const;

    // A grass ground and a camera at `eye` looking at `target`.
    GameObject& addGround(float size = 200, Color c = Color::hex(0x7fb069));
    Camera& addCamera(Vec3 eye, Vec3 target, const std::string& name = "camera");
    GameObject& addBox(Vec3 centre, Vec3 size, Color c, const std::string& name = "box");
};

}  // namespace ic::test

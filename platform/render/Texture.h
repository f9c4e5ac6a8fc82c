#pragma once
// RGBA8 images for materials, made in code or read from a PNG. Like meshes, textures are
// plain data; the renderer uploads them when first used and again after markChanged().

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace ic {

class Log;

class Texture {
public:
    Texture(int width, int height, std::vector<uint8_t> rgba, std::string name = "texture");

    // Reads a PNG (or any format stb_image knows); nullptr with an error in the log on failure.
    static std::shared_ptr<Texture> load(const std::filesystem::path& path, Log& log);

    const std::string& name() const { return name_; }
    int width() const { return width_; }
    int height() const { return height_; }
    const std::vector<uint8_t>& pixels() const { return rgba_; }
    std::vector<uint8_t>& pixels() { return rgba_; }

    // Sampling: repeat or clamp at the edges, nearest or smooth (mipmapped) filtering.
    bool repeat = true;
    bool smooth = true;

    void markChanged() { ++version_; }
    uint32_t version() const { return version_; }

private:
    std::string name_;
    int width_, height_;
    std::vector<uint8_t> rgba_;
    uint32_t version_ = 0;
};

}  // namespace ic

/*
 * Holds RGBA8 pixels in memory, either handed in by code or decoded from an image file.
 */
#include "platform/render/Texture.h"

#include "platform/core/Log.h"

#include <stb/stb_image.h>

namespace ic {

// Missing bytes become 255 and extra ones are cut: a 2×2 image given 12 bytes gains one opaque
// white pixel.
Texture::Texture(int width, int height, std::vector<uint8_t> rgba, std::string name)
    : name_(std::move(name)), width_(width), height_(height), rgba_(std::move(rgba)) {
    // A wrong-sized buffer would make the upload read past its end.
    rgba_.resize(static_cast<size_t>(width_ > 0 ? width_ : 0) * (height_ > 0 ? height_ : 0) * 4, 255);
}

std::shared_ptr<Texture> Texture::load(const std::filesystem::path& path, Log& log) {
    int w = 0, h = 0, n = 0;
    // The final 4 forces four channels whatever the file has, which the size of the copy below
    // relies on.
    stbi_uc* data = stbi_load(path.string().c_str(), &w, &h, &n, 4);
    if (!data) {
        log.error("Texture '{}' could not be read: {}", path.string(),
                  stbi_failure_reason() ? stbi_failure_reason() : "?");
        return nullptr;
    }
    std::vector<uint8_t> px(data, data + static_cast<size_t>(w) * h * 4);
    stbi_image_free(data);
    return std::make_shared<Texture>(w, h, std::move(px), path.filename().string());
}

}  // namespace ic

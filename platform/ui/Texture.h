#pragma once
// Textures the UI draws from: images loaded or made by the game, the glyph atlases and
// textures that another service renders into (a minimap camera). Pixels wait on the CPU
// until the first draw, so the toolkit also works with no GL context at all.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ic {
class Log;
}

namespace ic::ui {

struct Texture {
    int width = 0, height = 0;
    bool singleChannel = false;   // glyph coverage in the red channel
    std::vector<uint8_t> pixels;  // until uploaded
    uint32_t glId = 0;
    bool external = false;  // owned by someone else: never deleted here
    // Rows whose pixels changed since the upload (a glyph atlas drawing glyphs as they are
    // first used keeps its pixels for this); sent again at the next bind.
    int changedFrom = 0, changedTo = 0;
    void changed(int fromRow, int toRow);
};

class TextureStore {
public:
    explicit TextureStore(Log& log) : log_(log) {}
    ~TextureStore();
    TextureStore(const TextureStore&) = delete;
    TextureStore& operator=(const TextureStore&) = delete;

    // RGBA rows from the top.
    Texture& create(std::string name, int width, int height, std::vector<uint8_t> rgba);
    // PNG, JPEG, ... through stb_image; nullptr (and an error in the log) when it cannot be read.
    Texture* load(std::string name, const std::string& path);
    // A GL texture made elsewhere, drawn as it is.
    Texture& addExternal(std::string name, uint32_t glId, int width, int height);
    // An anonymous coverage texture (a glyph atlas); the store keeps it alive.
    Texture& createCoverage(int width, int height, std::vector<uint8_t> coverage);
    Texture* find(std::string_view name) const;
    bool remove(std::string_view name);

    // Uploads a texture on first use; needs a current GL context.
    static uint32_t bind(Texture& t);
    // Frees the GL names of removed or replaced textures; on the GL thread, each frame.
    void freeOrphans();
    // Called with the GL context still current, before it goes.
    void releaseGl();

private:
    Log& log_;
    std::map<std::string, std::unique_ptr<Texture>, std::less<>> named_;
    std::vector<std::unique_ptr<Texture>> anonymous_;
    std::vector<uint32_t> orphans_;  // GL names of removed textures, freed on the GL thread
};

}  // namespace ic::ui

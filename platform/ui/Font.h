#pragma once
// Fonts: TrueType faces read with stb_truetype, baked into anti-aliased glyph atlases at the
// exact pixel size they are drawn at (so text is crisp at every canvas scale), and the text
// layout (line breaks, word wrap, kerning) shared by measuring and drawing.

#include "platform/ui/UiTypes.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ic {
class Log;
}

namespace ic::ui {

class TextureStore;
struct Texture;

// Reads one code point of UTF-8 at `i` and moves past it; broken bytes read as '?'.
uint32_t nextCodepoint(std::string_view text, size_t& i);
void appendUtf8(std::string& out, uint32_t codepoint);
// Drops the last code point (for backspace).
void popUtf8(std::string& text);
size_t utf8Length(std::string_view text);

struct GlyphQuad {
    float x0, y0, x1, y1;  // pixels
    float s0, t0, s1, t1;  // atlas coordinates
};

class Font;

// One face baked at one pixel size. Every glyph has its place in the atlas and its metrics from
// the start; its pixels are drawn the first time a quad asks for it, so a title in huge type
// costs its few letters, not the whole character set.
class FontAtlas {
public:
    int pixelSize() const { return pixelSize_; }
    Texture& texture() const { return *texture_; }
    bool has(uint32_t cp) const { return index_.count(cp) > 0; }
    // Advance of `cp` at the baked size, in pixels (0 for a glyph the font lacks).
    float advance(uint32_t cp) const;
    // The quad of `cp` with its pen at (penX, baseline), drawn `scale` times the baked size.
    bool quad(uint32_t cp, float penX, float baseline, float scale, GlyphQuad& out);

private:
    friend class Font;
    struct Packed {
        uint16_t x0, y0, x1, y1;
        float xoff, yoff, xadvance, xoff2, yoff2;
        int glyph;
        bool drawn;
    };
    void draw(Packed& p);
    const Font* font_ = nullptr;
    int pixelSize_ = 0;
    float fontScale_ = 1;  // font units to pixels
    Texture* texture_ = nullptr;
    std::map<uint32_t, Packed> index_;
};

class Font {
public:
    // nullptr (and an error in the log) when the file is missing or not a font.
    static std::unique_ptr<Font> load(const std::filesystem::path& path, Log& log);
    ~Font();

    const std::filesystem::path& path() const { return path_; }
    // The atlas for this em size in pixels, baked on first use; nullptr when it cannot be baked.
    FontAtlas* atlas(int pixelSize, TextureStore& textures, Log& log);
    // Vertical metrics per pixel of em size.
    float ascent() const { return ascent_; }
    float descent() const { return descent_; }  // negative
    float lineHeight() const { return ascent_ - descent_ + lineGap_; }
    float kerning(uint32_t a, uint32_t b, float pixelSize) const;

private:
    friend class FontAtlas;
    Font() = default;
    struct Info;
    std::filesystem::path path_;
    std::vector<unsigned char> data_;
    std::unique_ptr<Info> info_;
    float ascent_ = 0, descent_ = 0, lineGap_ = 0;
    std::map<int, std::unique_ptr<FontAtlas>> atlases_;
};

// The text of a label broken into lines, with the pixel metrics to place them.
struct TextLayout {
    struct Line {
        std::vector<uint32_t> codepoints;
        float width = 0;
    };
    std::vector<Line> lines;
    FontAtlas* atlas = nullptr;
    const Font* font = nullptr;
    float pixelSize = 0;
    float scale = 1;       // drawn size over baked size
    float lineHeight = 0;  // pixels
    float ascent = 0;      // pixels
    float width = 0;       // widest line
    float height() const { return lineHeight * static_cast<float>(lines.size()); }
};

class FontLibrary {
public:
    // `searchDirs` are tried first; then, unless told not to, the system's font folders.
    FontLibrary(Log& log, TextureStore& textures, std::vector<std::filesystem::path> searchDirs, bool systemFonts);
    ~FontLibrary();

    // The face, loaded on first use; nullptr when no font file was found (logged once).
    Font* face(FontStyle style);
    // Breaks `text` into lines no wider than `maxWidth` pixels (0: only at line breaks).
    TextLayout layout(std::string_view text, FontStyle style, float pixelSize, float maxWidth);

    // Where a font file of this name lies, or empty.
    std::filesystem::path locate(const std::string& fileName) const;

private:
    Log& log_;
    TextureStore& textures_;
    std::vector<std::filesystem::path> dirs_;
    bool systemFonts_;
    std::unique_ptr<Font> faces_[2];
    bool tried_[2] = {false, false};
};

}  // namespace ic::ui

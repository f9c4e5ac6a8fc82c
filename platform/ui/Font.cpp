/*
 * Turns UTF-8 text into measured lines and textured glyph quads. FontLibrary::layout picks a face,
 * asks it for the atlas of the rounded pixel size, and splits the text into paragraphs and wrapped
 * lines. Font::atlas only reserves a place for each glyph; FontAtlas::quad draws a glyph into the
 * shared texture the first time it is asked for. An atlas points back to its Font, whose parsed
 * info in turn reads the raw file bytes, so the Font and its data must stay in place while the
 * atlas is used.
 */
#include "platform/ui/Font.h"

#include "platform/core/Log.h"
#include "platform/ui/Texture.h"

#include <stb/stb_rect_pack.h>
#include <stb/stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <system_error>

namespace ic::ui {

namespace {

// The largest em size baked; bigger text is drawn from this atlas magnified a little.
constexpr int kMaxBakedSize = 128;
// Also keeps glyph places well within the uint16_t coordinates stored in the index.
constexpr int kMaxAtlasSide = 4096;

// What the game writes: ASCII, Latin-1 (names, accents) and a few symbols for buttons,
// ratings and prices.
constexpr int kSymbols[] = {0x2013, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2026, 0x20AC, 0x2190,
                            0x2191, 0x2192, 0x2193, 0x25B2, 0x25B6, 0x25BC, 0x25C0, 0x2605, 0x2606, 0x2713,
                            0x2715, 0x2716, 0x266A, 0x2764, 0x21BB, 0x2699, 0x23F8, 0x2080, 0x2081, 0x2082,
                            0x2083, 0x2084, 0x2085, 0x2086, 0x2087, 0x2088, 0x2089};

// Indexed by the same k as tried_ and faces_ in FontLibrary::face: 0 is regular, 1 is bold.
const char* kFontFiles[] = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"};

}  // namespace

// ---- UTF-8 ---------------------------------------------------------------------------------

uint32_t nextCodepoint(std::string_view s, size_t& i) {
    // Reads the code point at i and moves i past it; i must be below s.size(). Malformed input
    // gives '?' and moves i by one byte, so a caller's loop always advances.
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = byte(i);
    // The lead byte's high bits give the number of continuation bytes: 0xC3 >> 5 is 6, so one
    // follows. A stray continuation byte such as 0x80 matches no pattern and gives -1.
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (extra < 0) {
        ++i;
        return '?';
    }
    uint32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
    // Each continuation byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82, then 0x20AC.
    for (int k = 1; k <= extra; ++k) {
        // Skipping just the lead byte keeps what follows a cut-off sequence: C3 41 reads as '?'
        // and then 'A'.
        if (i + k >= s.size() || (byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return '?';
        }
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    i += 1 + extra;
    return cp;
}

// The reverse of nextCodepoint, choosing the shortest form for the value: 0xE9 is written as C3
// A9.
void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Removes the whole last character by stepping back over its continuation bytes to the lead byte,
// so no partial sequence is left behind from well-formed text.
void popUtf8(std::string& text) {
    if (text.empty()) return;
    size_t i = text.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
    text.erase(i);
}

// Counts with the same decoder as layout(), so a '?' produced from a malformed byte counts as one
// here too.
size_t utf8Length(std::string_view text) {
    size_t n = 0;
    for (size_t i = 0; i < text.size();) {
        nextCodepoint(text, i);
        ++n;
    }
    return n;
}

// ---- atlas ---------------------------------------------------------------------------------

float FontAtlas::advance(uint32_t cp) const {
    // A code point outside the atlas has no width; layout() replaces such code points before it
    // measures.
    auto it = index_.find(cp);
    return it == index_.end() ? 0 : it->second.xadvance;
}

// Returns false, with q untouched, for a code point outside the atlas or one with no pixels. The
// pen must still move by advance() in the second case.
bool FontAtlas::quad(uint32_t cp, float penX, float baseline, float scale, GlyphQuad& q) {
    auto it = index_.find(cp);
    if (it == index_.end()) return false;
    Packed& p = it->second;
    if (p.x1 == p.x0) return false;  // a space: nothing to draw
    // Drawing is put off until here, so a glyph that is never shown costs only its place in the
    // atlas.
    if (!p.drawn) draw(p);
    float iw = 1.0f / texture_->width, ih = 1.0f / texture_->height;
    if (scale == 1.0f) {
        // At the baked size every texel lands on one pixel: the sharpest text there is.
        penX = std::round(penX);
        baseline = std::round(baseline);
    }
    // The second offsets are the first plus the glyph's size in texels, so at scale 1 the quad
    // covers exactly as many pixels as its texture area has texels. A pen at 10.4 is rounded to 10
    // first.
    q.x0 = penX + p.xoff * scale;
    q.y0 = baseline + p.yoff * scale;
    q.x1 = penX + p.xoff2 * scale;
    q.y1 = baseline + p.yoff2 * scale;
    q.s0 = p.x0 * iw;
    q.t0 = p.y0 * ih;
    q.s1 = p.x1 * iw;
    q.t1 = p.y1 * ih;
    return true;
}

// ---- face ----------------------------------------------------------------------------------

struct Font::Info {
    stbtt_fontinfo font;
};

void FontAtlas::draw(Packed& p) {
    // As the packer would have drawn it into its place.
    Texture& t = *texture_;
    // The output starts at the glyph's own corner and uses the atlas width as its stride, so the
    // rows land in place within the shared image.
    stbtt_MakeGlyphBitmapSubpixel(&font_->info_->font, t.pixels.data() + p.x0 + static_cast<size_t>(p.y0) * t.width,
                                  p.x1 - p.x0, p.y1 - p.y0, t.width, fontScale_, fontScale_, 0, 0, p.glyph);
    p.drawn = true;
    t.changed(p.y0, p.y1);
}

// Defined here because Info is complete only in this source file.
Font::~Font() = default;

// Returns null after logging when the file cannot be opened or parsed.
std::unique_ptr<Font> Font::load(const std::filesystem::path& path, Log& log) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        log.error("UI font '{}' could not be opened", path.string());
        return nullptr;
    }
    std::unique_ptr<Font> f(new Font());
    f->path_ = path;
    // The bytes must be in place before stbtt_InitFont, which keeps a pointer to them instead of
    // copying; changing data_ later would leave that pointer dangling.
    f->data_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    f->info_ = std::make_unique<Info>();
    // An empty file gets -1 so that stb is not asked to read a header that is not there.
    int offset = f->data_.empty() ? -1 : stbtt_GetFontOffsetForIndex(f->data_.data(), 0);
    if (offset < 0 || !stbtt_InitFont(&f->info_->font, f->data_.data(), offset)) {
        log.error("UI font '{}' is not a TrueType font", path.string());
        return nullptr;
    }
    int asc = 0, desc = 0, gap = 0;
    stbtt_GetFontVMetrics(&f->info_->font, &asc, &desc, &gap);
    // Metrics are kept per pixel of em size and multiplied by the text size in layout(). In a
    // 2048-unit em, an ascent of 1536 is stored as 0.75.
    float perPixel = stbtt_ScaleForMappingEmToPixels(&f->info_->font, 1.0f);
    f->ascent_ = asc * perPixel;
    f->descent_ = desc * perPixel;
    f->lineGap_ = gap * perPixel;
    return f;
}

// The result is in pixels at the real text size, not the baked one, so it must not be multiplied
// by the layout's scale again.
float Font::kerning(uint32_t a, uint32_t b, float pixelSize) const {
    int k = stbtt_GetCodepointKernAdvance(&info_->font, static_cast<int>(a), static_cast<int>(b));
    return k == 0 ? 0 : k * stbtt_ScaleForMappingEmToPixels(&info_->font, pixelSize);
}

// Atlases are cached by the clamped size, so a request for 2 px and one for 4 px share one atlas.
FontAtlas* Font::atlas(int pixelSize, TextureStore& textures, Log& log) {
    pixelSize = std::clamp(pixelSize, 4, kMaxBakedSize);
    if (auto it = atlases_.find(pixelSize); it != atlases_.end()) return it->second.get();

    std::vector<int> codepoints;
    for (int c = 32; c < 127; ++c) codepoints.push_back(c);
    for (int c = 160; c < 256; ++c) codepoints.push_back(c);
    for (int c : kSymbols) codepoints.push_back(c);
    // Characters the font lacks are dropped, so has() can report them as absent. The space stays
    // regardless, because layout() falls back on it.
    std::erase_if(codepoints, [&](int c) { return stbtt_FindGlyphIndex(&info_->font, c) == 0 && c != ' '; });

    stbtt_pack_range range{};
    // STBTT_POINT_SIZE makes stb read the size as the em size, not as ascent to descent. It must
    // agree with the em mapping behind fontScale_, or the reserved places would not fit the drawn
    // glyphs.
    range.font_size = STBTT_POINT_SIZE(static_cast<float>(pixelSize));
    range.array_of_unicode_codepoints = codepoints.data();
    range.num_chars = static_cast<int>(codepoints.size());
    range.h_oversample = range.v_oversample = 1;

    // Start from an estimate of the glyphs' area and grow until they fit.
    float cell = pixelSize * 1.25f + 2;
    // At 16 px a cell is 22, so 200 glyphs need about 58080 texels, and the sides double in turn
    // from 64x64 to 256x256.
    float area = cell * cell * 0.6f * static_cast<float>(codepoints.size());
    int w = 64, h = 64;
    while (static_cast<float>(w) * h < area) (w <= h ? w : h) *= 2;
    // Places for every glyph, found from their boxes alone; the pixels come later (FontAtlas::draw).
    std::vector<stbrp_rect> rects(codepoints.size());
    for (;;) {
        stbtt_pack_context pc;
        // No pixel buffer is given, as only places are computed here. The padding of 1 keeps
        // neighbouring glyphs apart.
        if (!stbtt_PackBegin(&pc, nullptr, w, h, 0, 1, nullptr)) return nullptr;
        stbtt_PackSetOversampling(&pc, 1, 1);
        int n = stbtt_PackFontRangesGatherRects(&pc, &info_->font, &range, 1, rects.data());
        stbtt_PackFontRangesPackRects(&pc, rects.data(), n);
        stbtt_PackEnd(&pc);
        if (std::all_of(rects.begin(), rects.begin() + n, [](const stbrp_rect& r) { return r.was_packed != 0; })) break;
        // Gives up only when both sides have reached the limit; until then the shorter side is
        // doubled and packing starts over.
        if (w >= kMaxAtlasSide && h >= kMaxAtlasSide) {
            log.error("UI font '{}' at {} px does not fit in a {}x{} atlas", path_.string(), pixelSize, w, h);
            return nullptr;
        }
        (w <= h ? w : h) *= 2;
    }

    auto atlas = std::make_unique<FontAtlas>();
    atlas->font_ = this;
    atlas->pixelSize_ = pixelSize;
    atlas->fontScale_ = stbtt_ScaleForMappingEmToPixels(&info_->font, static_cast<float>(pixelSize));
    // Rectangles were gathered in the order of codepoints, so the same i names both.
    for (size_t i = 0; i < codepoints.size(); ++i) {
        // The packer's own arithmetic: a pixel of padding on the left and top of each place.
        const stbrp_rect& r = rects[i];
        int glyph = stbtt_FindGlyphIndex(&info_->font, codepoints[i]);
        int advance = 0, lsb = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        stbtt_GetGlyphHMetrics(&info_->font, glyph, &advance, &lsb);
        stbtt_GetGlyphBitmapBox(&info_->font, glyph, atlas->fontScale_, atlas->fontScale_, &x0, &y0, &x1, &y1);
        // A 12x18 place at (0, 0) holds an 11x17 glyph at (1, 1). A space ends up with gw 0, which
        // is what quad() tests for.
        const int x = r.x + 1, y = r.y + 1, gw = r.w - 1, gh = r.h - 1;
        atlas->index_[static_cast<uint32_t>(codepoints[i])] = {static_cast<uint16_t>(x),
                                                               static_cast<uint16_t>(y),
                                                               static_cast<uint16_t>(x + gw),
                                                               static_cast<uint16_t>(y + gh),
                                                               static_cast<float>(x0),
                                                               static_cast<float>(y0),
                                                               atlas->fontScale_ * static_cast<float>(advance),
                                                               static_cast<float>(x0 + gw),
                                                               static_cast<float>(y0 + gh),
                                                               glyph,
                                                               false};
    }
    // The texture starts all zero and is filled glyph by glyph. The atlas keeps its address, so
    // the store must not move or free it while the atlas lives.
    atlas->texture_ = &textures.createCoverage(w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h, 0));
    // Taken before the move, which leaves the local pointer empty.
    FontAtlas* ref = atlas.get();
    atlases_[pixelSize] = std::move(atlas);
    return ref;
}

// ---- library -------------------------------------------------------------------------------

FontLibrary::FontLibrary(Log& log, TextureStore& textures, std::vector<std::filesystem::path> searchDirs,
                         bool systemFonts)
    : log_(log), textures_(textures), dirs_(std::move(searchDirs)), systemFonts_(systemFonts) {}

FontLibrary::~FontLibrary() = default;

// Returns the first match, with the given directories searched in order before any system folder,
// or an empty path when there is none.
std::filesystem::path FontLibrary::locate(const std::string& fileName) const {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (auto& d : dirs_)
        if (fs::is_regular_file(d / fileName, ec)) return d / fileName;
    if (!systemFonts_) return {};
    // Debian's own place first; then anywhere under the usual font roots.
    fs::path debian = "/usr/share/fonts/truetype/dejavu";
    if (fs::is_regular_file(debian / fileName, ec)) return debian / fileName;
    for (const char* root : {"/usr/share/fonts", "/usr/local/share/fonts"}) {
        // With the error_code overload a missing root sets ec instead of throwing; the loop is
        // then skipped and the next root is tried.
        fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
        for (; !ec && it != end; it.increment(ec))
            if (it->path().filename() == fileName && it->is_regular_file(ec)) return it->path();
    }
    return {};
}

Font* FontLibrary::face(FontStyle style) {
    int k = style == FontStyle::Bold ? 1 : 0;
    if (!tried_[k]) {
        // Set before the attempt, so a missing or unreadable font is searched for and logged once,
        // not at each layout.
        tried_[k] = true;
        std::filesystem::path p = locate(kFontFiles[k]);
        if (p.empty()) {
            if (k == 1) {
                log_.warning("UI font '{}' not found; bold text uses the regular face", kFontFiles[k]);
            } else {
                std::string where;
                for (auto& d : dirs_) where += d.string() + ", ";
                where += systemFonts_ ? "the system font folders" : "(no system folders)";
                log_.error("UI font '{}' not found in {} (Debian package fonts-dejavu-core); text will not be drawn",
                           kFontFiles[k], where);
            }
        } else {
            faces_[k] = Font::load(p, log_);
        }
    }
    // Covers a bold file that was found but failed to load as well as a missing one. The call goes
    // one level deep, since regular has no fallback and may return null.
    if (!faces_[k] && k == 1) return face(FontStyle::Regular);
    return faces_[k].get();
}

// Sizes up to 0.5 px, or a missing face or atlas, return the layout as constructed, with no lines.
TextLayout FontLibrary::layout(std::string_view text, FontStyle style, float pixelSize, float maxWidth) {
    TextLayout out;
    Font* font = face(style);
    if (!font || pixelSize <= 0.5f) return out;
    int baked = std::min(static_cast<int>(std::lround(pixelSize)), kMaxBakedSize);
    FontAtlas* atlas = font->atlas(baked, textures_, log_);
    if (!atlas) return out;
    out.atlas = atlas;
    out.font = font;
    out.pixelSize = pixelSize;
    out.scale = pixelSize / static_cast<float>(atlas->pixelSize());
    // Text at 60.4 px uses the 60 px atlas at 1.007, which snaps to 1 and gets the pixel-aligned
    // path in quad(). At 17.4 px the ratio is 1.024 and stays; at 200 px it is 200 / 128 = 1.5625.
    if (std::fabs(out.scale - 1) < 0.02f) out.scale = 1;
    out.lineHeight = std::ceil(font->lineHeight() * pixelSize);
    out.ascent = std::round(font->ascent() * pixelSize);

    // Kerning is added only between pairs inside the range, so a line's width does not depend on
    // the character after its end.
    auto width = [&](const std::vector<uint32_t>& cps, size_t from, size_t to) {
        float w = 0;
        for (size_t i = from; i < to; ++i) {
            w += atlas->advance(cps[i]) * out.scale;
            if (i + 1 < to) w += font->kerning(cps[i], cps[i + 1], pixelSize);
        }
        return w;
    };
    auto push = [&](std::vector<uint32_t> cps) {
        // Trailing spaces of a wrapped line take no room.
        while (!cps.empty() && cps.back() == ' ') cps.pop_back();
        float w = width(cps, 0, cps.size());
        out.width = std::max(out.width, w);
        out.lines.push_back({std::move(cps), w});
    };

    std::vector<uint32_t> para;
    auto flushParagraph = [&]() {
        // Done before measuring, so the widths used for wrapping are those of the characters that
        // will be drawn.
        for (auto& cp : para)
            if (!atlas->has(cp)) cp = atlas->has('?') ? '?' : ' ';
        // A maxWidth of 0 or less turns wrapping off. An empty paragraph also passes here and
        // pushes an empty line, which keeps blank lines.
        if (maxWidth <= 0 || width(para, 0, para.size()) <= maxWidth) {
            push(std::move(para));
            para.clear();
            return;
        }
        // Greedy word wrap; a word wider than the line breaks between letters.
        size_t start = 0;
        while (start < para.size()) {
            size_t lastBreak = std::string::npos, end = start;
            while (end < para.size()) {
                // Noted before the width test, so a space that itself overflows can be the break:
                // with unit advances and room for 2, "ab cd" breaks at index 2 into "ab" and "cd".
                if (para[end] == ' ') lastBreak = end;
                // The end > start condition lets at least one character onto each line; without
                // it, a width narrower than a glyph would loop forever.
                if (width(para, start, end + 1) > maxWidth && end > start) break;
                ++end;
            }
            if (end >= para.size()) {
                push({para.begin() + start, para.end()});
                break;
            }
            // A space at start does not count as a break, as cutting there would push an empty
            // line and make no progress in the text. With room for 4 unit advances, "abcdef" is
            // cut at end into "abcd" and "ef".
            size_t cut = (lastBreak != std::string::npos && lastBreak > start) ? lastBreak : end;
            push({para.begin() + start, para.begin() + cut});
            start = cut;
            while (start < para.size() && para[start] == ' ') ++start;
        }
        para.clear();
    };
    for (size_t i = 0; i < text.size();) {
        uint32_t cp = nextCodepoint(text, i);
        // Dropped so that a CR LF pair makes one line break.
        if (cp == '\r') continue;
        if (cp == '\n') {
            flushParagraph();
            continue;
        }
        // A tab takes the width of one space and can be a wrap point.
        if (cp == '\t') cp = ' ';
        para.push_back(cp);
    }
    // The last paragraph has no newline to flush it. Empty text therefore gives one empty line,
    // and "a\n" gives two lines.
    flushParagraph();
    return out;
}

}  // namespace ic::ui

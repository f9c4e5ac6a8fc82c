/*
 * Keeps named and anonymous textures as CPU pixels and turns them into GL textures when bind first
 * sees them. Making, finding and removing textures makes no GL calls; remove and create only queue
 * an old GL name in orphans_, and freeOrphans deletes the queue later. After the upload, a
 * coverage texture keeps its pixels, so rows marked through changed can be sent again by the next
 * bind.
 */
#include "platform/ui/Texture.h"

#include "platform/core/Log.h"

#include <GLES3/gl3.h>
#include <stb/stb_image.h>

#include <algorithm>

namespace ic::ui {

TextureStore::~TextureStore() = default;

Texture& TextureStore::create(std::string name, int width, int height, std::vector<uint8_t> rgba) {
    auto t = std::make_unique<Texture>();
    t->width = width;
    t->height = height;
    // The upload reads width * height * 4 bytes, so a shorter buffer would be read past its end.
    // The cast comes first so that the product is worked out in size_t, not int.
    if (rgba.size() != static_cast<size_t>(width) * height * 4) {
        log_.error("UI texture '{}': {} bytes given for {}x{} RGBA; filled with white", name, rgba.size(), width,
                   height);
        rgba.assign(static_cast<size_t>(width) * height * 4, 255);
    }
    t->pixels = std::move(rgba);
    // Taken before the move below empties t. The texture itself stays put on the heap, so the
    // reference outlives changes to the map, until this name is replaced or removed.
    Texture& ref = *t;
    if (auto old = named_.find(name); old != named_.end() && old->second->glId && !old->second->external)
        orphans_.push_back(old->second->glId);
    named_[std::move(name)] = std::move(t);
    return ref;
}

Texture* TextureStore::load(std::string name, const std::string& path) {
    int w = 0, h = 0, n = 0;
    // The last argument asks for four channels whatever the file holds; n only receives the file's
    // own count.
    stbi_uc* data = stbi_load(path.c_str(), &w, &h, &n, 4);
    if (!data) {
        log_.error("UI texture '{}' could not be read from '{}': {}", name, path, stbi_failure_reason());
        return nullptr;
    }
    std::vector<uint8_t> rgba(data, data + static_cast<size_t>(w) * h * 4);
    stbi_image_free(data);
    return &create(std::move(name), w, h, std::move(rgba));
}

Texture& TextureStore::addExternal(std::string name, uint32_t glId, int width, int height) {
    auto t = std::make_unique<Texture>();
    t->width = width;
    t->height = height;
    t->glId = glId;
    t->external = true;
    Texture& ref = *t;
    named_[std::move(name)] = std::move(t);
    return ref;
}

Texture& TextureStore::createCoverage(int width, int height, std::vector<uint8_t> coverage) {
    auto t = std::make_unique<Texture>();
    t->width = width;
    t->height = height;
    t->singleChannel = true;
    t->pixels = std::move(coverage);
    anonymous_.push_back(std::move(t));
    return *anonymous_.back();
}

Texture* TextureStore::find(std::string_view name) const {
    auto it = named_.find(name);
    return it == named_.end() ? nullptr : it->second.get();
}

bool TextureStore::remove(std::string_view name) {
    auto it = named_.find(name);
    if (it == named_.end()) return false;
    if (it->second->glId && !it->second->external) orphans_.push_back(it->second->glId);
    named_.erase(it);
    return true;
}

uint32_t TextureStore::bind(Texture& t) {
    if (t.glId == 0 && !t.external) {
        GLuint id = 0;
        glGenTextures(1, &id);
        glBindTexture(GL_TEXTURE_2D, id);
        // Rows are tightly packed. With GL's default alignment of 4, a coverage row 5 pixels wide
        // would be read as 8 bytes.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        if (t.singleChannel)
            glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, t.width, t.height, 0, GL_RED, GL_UNSIGNED_BYTE, t.pixels.data());
        else
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t.width, t.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, t.pixels.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        t.glId = id;
        t.changedFrom = t.changedTo = 0;
        // Coverage (a glyph atlas) may still gain glyphs; images are done.
        if (!t.singleChannel) {
            t.pixels.clear();
            t.pixels.shrink_to_fit();
        }
        return id;
    }
    glBindTexture(GL_TEXTURE_2D, t.glId);
    if (t.changedTo > t.changedFrom && !t.pixels.empty()) {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // Sends whole rows, changedTo excluded: rows 10 to 14 of a 256 wide atlas are 4 rows
        // starting at byte 2560.
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, t.changedFrom, t.width, t.changedTo - t.changedFrom, GL_RED,
                        GL_UNSIGNED_BYTE, t.pixels.data() + static_cast<size_t>(t.changedFrom) * t.width);
        t.changedFrom = t.changedTo = 0;
    }
    return t.glId;
}

void Texture::changed(int fromRow, int toRow) {
    if (!glId) return;  // the first upload sends everything
    if (changedTo <= changedFrom) {
        changedFrom = fromRow;
        changedTo = toRow;
    } else {
        // One range covers all the changes: 10 to 14 joined with 30 to 32 gives 10 to 32,
        // untouched rows included.
        changedFrom = std::min(changedFrom, fromRow);
        changedTo = std::max(changedTo, toRow);
    }
}

void TextureStore::freeOrphans() {
    if (orphans_.empty()) return;
    glDeleteTextures(static_cast<GLsizei>(orphans_.size()), orphans_.data());
    orphans_.clear();
}

void TextureStore::releaseGl() {
    auto drop = [](Texture& t) {
        if (t.glId && !t.external) {
            GLuint id = t.glId;
            glDeleteTextures(1, &id);
        }
        // External names are forgotten here too, but not deleted.
        t.glId = 0;
    };
    for (auto& [name, t] : named_) drop(*t);
    for (auto& t : anonymous_) drop(*t);
    freeOrphans();
}

}  // namespace ic::ui

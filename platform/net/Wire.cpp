/*
 * Turns values into the bytes of a network message and back. NetWriter appends to a vector it
 * owns, while NetReader moves a position through bytes it only borrows, which must outlive it.
 * Strings, vectors and rotations are built from the packed integer and the float, so both sides
 * must keep the same field order. Once a read fails, later reads return false without consuming
 * anything, so a caller may chain reads and check once at the end.
 */
#include "platform/net/Wire.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace ic {

// Low seven bits go first, and a set high bit says that more follow: 300 becomes 0xAC 0x02. Zero
// still takes one byte, and 32 bits need at most five.
size_t NetWriter::pack(uint32_t v, uint8_t* out) {
    size_t n = 0;
    while (v >= 0x80) {
        out[n++] = static_cast<uint8_t>(v | 0x80);
        v >>= 7;
    }
    out[n++] = static_cast<uint8_t>(v);
    return n;
}

void NetWriter::writePacked(uint32_t v) {
    uint8_t packed[kMaxPacked];
    bytes_.insert(bytes_.end(), packed, packed + pack(v, packed));
}

// Shifting instead of copying memory keeps the order the same on any host: 0x12345678 goes out as
// 78 56 34 12.
void NetWriter::writeFixed32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void NetWriter::writeFloat(float v) { writeFixed32(std::bit_cast<uint32_t>(v)); }

void NetWriter::writeString(std::string_view s) {
    // The prefix counts bytes, not characters, as does the limit in readString.
    writePacked(static_cast<uint32_t>(s.size()));
    bytes_.insert(bytes_.end(), s.begin(), s.end());
}

void NetWriter::writeVec3(Vec3 v) {
    writeFloat(v.x);
    writeFloat(v.y);
    writeFloat(v.z);
}

void NetWriter::writeQuat(Quat q) {
    writeFloat(q.x);
    writeFloat(q.y);
    writeFloat(q.z);
    writeFloat(q.w);
}

// The reason must not be empty, since ok() judges failure by the stored text alone.
bool NetReader::fail(std::string reason) {
    if (error_.empty()) error_ = std::move(reason);
    return false;
}

bool NetReader::readU8(uint8_t& v) {
    if (!ok()) return false;
    if (remaining() < 1) return fail("truncated: a byte is missing");
    v = data_[pos_++];
    return true;
}

bool NetReader::readPacked(uint32_t& v) {
    if (!ok()) return false;
    uint32_t out = 0;
    for (int i = 0; i < 5; ++i) {
        if (pos_ >= data_.size()) return fail("truncated packed integer");
        uint8_t b = data_[pos_++];
        // Four groups of seven fill bits 0 to 27, so the fifth byte has room for four bits. A
        // continuation bit here is over 0x0F too and is refused as well.
        if (i == 4 && b > 0x0F) return fail("packed integer does not fit 32 bits");
        out |= static_cast<uint32_t>(b & 0x7F) << (7 * i);
        if ((b & 0x80) == 0) {
            // A last byte of zero adds nothing: 0x80 0x00 would be a second spelling of 0. The
            // single byte 0x00 passes because i is 0.
            if (i > 0 && b == 0) return fail("packed integer is not in its shortest form");
            v = out;
            return true;
        }
    }
    return fail("packed integer longer than 5 bytes");
}

bool NetReader::readFixed32(uint32_t& v) {
    if (!ok()) return false;
    if (remaining() < 4) return fail("truncated: a 4-byte value is cut short");
    v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(data_[pos_ + i]) << (8 * i);
    pos_ += 4;
    return true;
}

bool NetReader::readFloat(float& v) {
    uint32_t bits = 0;
    if (!readFixed32(bits)) return false;
    float f = std::bit_cast<float>(bits);
    // Keeps NaN and infinity out of the game's values; v is left as it was.
    if (!std::isfinite(f)) return fail("float value is not finite");
    v = f;
    return true;
}

bool NetReader::readBool(bool& v) {
    uint8_t b = 0;
    if (!readU8(b)) return false;
    if (b > 1) return fail("bool byte is " + std::to_string(b) + ", not 0 or 1");
    v = b == 1;
    return true;
}

namespace {
// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool validUtf8(std::span<const uint8_t> s) {
    size_t i = 0;
    while (i < s.size()) {
        uint8_t c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        // n is the number of continuation bytes and cp starts with the lead byte's payload bits.
        // E2 82 AC gives n = 2 and cp = 2, then 0x82, then 0x20AC.
        size_t n;
        uint32_t cp;
        if ((c & 0xE0) == 0xC0) {
            n = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            n = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            n = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // i + n is the index of the last continuation byte, so it must lie inside the span before
        // the loop reads it.
        if (i + n >= s.size()) return false;
        for (size_t k = 1; k <= n; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Each length has a smallest value that needs it. C0 80 decodes to 0, which fits one byte,
        // so it is refused.
        if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000)) return false;
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n + 1;
    }
    return true;
}
}  // namespace

bool NetReader::readString(std::string& s, size_t maxBytes) {
    uint32_t n = 0;
    if (!readPacked(n)) return false;
    // Both length checks come before any copying, so an announced size alone never causes an
    // allocation. A string of exactly maxBytes passes.
    if (n > maxBytes)
        return fail("string of " + std::to_string(n) + " bytes is over the limit of " + std::to_string(maxBytes));
    if (remaining() < n) return fail("truncated string");
    auto bytes = data_.subspan(pos_, n);
    if (!validUtf8(bytes)) return fail("string is not valid UTF-8");
    s.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    pos_ += n;
    return true;
}

bool NetReader::readVec3(Vec3& v) {
    // Read into a temporary so that a failure at y or z does not leave v half changed.
    Vec3 t;
    if (!readFloat(t.x) || !readFloat(t.y) || !readFloat(t.z)) return false;
    v = t;
    return true;
}

bool NetReader::readQuat(Quat& q) {
    Quat t;
    if (!readFloat(t.x) || !readFloat(t.y) || !readFloat(t.z) || !readFloat(t.w)) return false;
    q = t;
    return true;
}

bool NetReader::readBytes(size_t n, std::span<const uint8_t>& out) {
    if (!ok()) return false;
    if (remaining() < n)
        return fail("truncated: " + std::to_string(n) + " bytes announced, " + std::to_string(remaining()) + " left");
    // No copy is made: the view points into the reader's input and lasts only as long as those
    // bytes.
    out = data_.subspan(pos_, n);
    pos_ += n;
    return true;
}

bool NetReader::expectEnd() {
    // An earlier failure keeps its own reason instead of being reported as leftover bytes.
    if (!ok()) return false;
    if (!atEnd()) return fail(std::to_string(remaining()) + " unexpected bytes at the end");
    return true;
}

}  // namespace ic

#pragma once
// Wire forms of the network layer (docs/network.md has the whole message framing):
//   packed u32   unsigned LEB128, 1 to 5 bytes, shortest form only
//   fixed u32    4 bytes, little-endian (call hashes)
//   float        IEEE 754 binary32, 4 bytes little-endian, finite values only
//   bool         one byte, 0 or 1
//   string       packed u32 byte length, then that many bytes of valid UTF-8
//   Vec3         three floats (x, y, z); Quat four floats (x, y, z, w)
//   int32        its two's-complement bits as a packed u32
//   vector<T>    packed u32 count, then the elements
//
// A reader never throws and never reads past its end: the first failure sticks, with a
// reason that the layer writes to the log before it drops the message.

#include "platform/core/Math.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace ic {

// FNV-1a, 32 bits, over the UTF-8 bytes of a name: how a command or client call is known on the wire.
constexpr uint32_t fnv1a32(std::string_view utf8) {
    uint32_t h = 2166136261u;
    for (char c : utf8) {
        h ^= static_cast<uint8_t>(c);
        h *= 16777619u;
    }
    return h;
}

namespace wire {
inline constexpr size_t kMaxStringBytes = 4096;        // one string value
inline constexpr size_t kMaxArrayLength = 1024;        // one array value
inline constexpr size_t kMaxPacketFromClient = 16384;  // what a server takes in one packet
inline constexpr size_t kMaxPacketFromServer = 1 << 20;
inline constexpr size_t kMaxMessageBody = 1 << 20;
}  // namespace wire

class NetWriter {
public:
    void writeU8(uint8_t v) { bytes_.push_back(v); }
    void writePacked(uint32_t v);
    // v in the packed form, into `out` (room for kMaxPacked bytes); returns the bytes written.
    static constexpr size_t kMaxPacked = 5;
    static size_t pack(uint32_t v, uint8_t* out);
    void writeFixed32(uint32_t v);
    void writeFloat(float v);
    void writeBool(bool v) { writeU8(v ? 1 : 0); }
    void writeString(std::string_view s);
    void writeVec3(Vec3 v);
    void writeQuat(Quat q);
    void writeBytes(std::span<const uint8_t> b) { bytes_.insert(bytes_.end(), b.begin(), b.end()); }

    // Any type with a wire form (see NetCodec below), or a message with serialize().
    template <class T> void write(const T& v);

    const std::vector<uint8_t>& bytes() const { return bytes_; }
    std::vector<uint8_t>& bytes() { return bytes_; }
    size_t size() const { return bytes_.size(); }
    void clear() { bytes_.clear(); }

private:
    std::vector<uint8_t> bytes_;
};

class NetReader {
public:
    NetReader() = default;
    explicit NetReader(std::span<const uint8_t> data) : data_(data) {}

    bool readU8(uint8_t& v);
    bool readPacked(uint32_t& v);
    bool readFixed32(uint32_t& v);
    bool readFloat(float& v);
    bool readBool(bool& v);
    bool readString(std::string& s, size_t maxBytes = wire::kMaxStringBytes);
    bool readVec3(Vec3& v);
    bool readQuat(Quat& q);
    // A view of the next n bytes, consumed.
    bool readBytes(size_t n, std::span<const uint8_t>& out);

    template <class T> bool read(T& v);

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    // Marks the reader failed (first reason wins); returns false for a one-line `return fail(..)`.
    bool fail(std::string reason);
    size_t remaining() const { return data_.size() - pos_; }
    size_t position() const { return pos_; }
    bool atEnd() const { return pos_ == data_.size(); }
    // Fails unless every byte was read: trailing bytes are a malformed message.
    bool expectEnd();

private:
    std::span<const uint8_t> data_;
    size_t pos_ = 0;
    std::string error_;
};

// A message attached to an add-player request (or any other payload a game defines): a type
// with `void serialize(NetWriter&) const` and `bool deserialize(NetReader&)`.
template <class T>
concept NetMessage = requires(const T& c, T& m, NetWriter& w, NetReader& r) {
    c.serialize(w);
    { m.deserialize(r) } -> std::same_as<bool>;
};

// The wire form of each argument and replicated-variable type.
template <class T, class = void> struct NetCodec;

template <> struct NetCodec<bool> {
    static constexpr std::string_view form = "bool";
    static void write(NetWriter& w, bool v) { w.writeBool(v); }
    static bool read(NetReader& r, bool& v) { return r.readBool(v); }
};
template <> struct NetCodec<uint32_t> {
    static constexpr std::string_view form = "packed u32";
    static void write(NetWriter& w, uint32_t v) { w.writePacked(v); }
    static bool read(NetReader& r, uint32_t& v) { return r.readPacked(v); }
};
template <> struct NetCodec<int32_t> {
    static constexpr std::string_view form = "int32 as packed u32";
    static void write(NetWriter& w, int32_t v) { w.writePacked(static_cast<uint32_t>(v)); }
    static bool read(NetReader& r, int32_t& v) {
        uint32_t u = 0;
        if (!r.readPacked(u)) return false;
        v = static_cast<int32_t>(u);
        return true;
    }
};
template <> struct NetCodec<float> {
    static constexpr std::string_view form = "float";
    static void write(NetWriter& w, float v) { w.writeFloat(v); }
    static bool read(NetReader& r, float& v) { return r.readFloat(v); }
};
template <> struct NetCodec<std::string> {
    static constexpr std::string_view form = "string";
    static void write(NetWriter& w, const std::string& v) { w.writeString(v); }
    static bool read(NetReader& r, std::string& v) { return r.readString(v); }
};
template <> struct NetCodec<Vec3> {
    static constexpr std::string_view form = "vector";
    static void write(NetWriter& w, Vec3 v) { w.writeVec3(v); }
    static bool read(NetReader& r, Vec3& v) { return r.readVec3(v); }
};
template <> struct NetCodec<Quat> {
    static constexpr std::string_view form = "rotation";
    static void write(NetWriter& w, Quat q) { w.writeQuat(q); }
    static bool read(NetReader& r, Quat& q) { return r.readQuat(q); }
};
template <class E> struct NetCodec<std::vector<E>> {
    static constexpr std::string_view form = "array";
    static void write(NetWriter& w, const std::vector<E>& v) {
        w.writePacked(static_cast<uint32_t>(v.size()));
        for (const E& e : v) NetCodec<E>::write(w, e);
    }
    static bool read(NetReader& r, std::vector<E>& v) {
        uint32_t n = 0;
        if (!r.readPacked(n)) return false;
        if (n > wire::kMaxArrayLength) return r.fail("array of " + std::to_string(n) + " elements is over the limit");
        v.clear();
        for (uint32_t i = 0; i < n; ++i) {
            E e{};
            if (!NetCodec<E>::read(r, e)) return false;
            v.push_back(std::move(e));
        }
        return true;
    }
};
template <NetMessage M> struct NetCodec<M> {
    static constexpr std::string_view form = "message";
    static void write(NetWriter& w, const M& m) { m.serialize(w); }
    static bool read(NetReader& r, M& m) { return m.deserialize(r) && r.ok(); }
};

template <class T> void NetWriter::write(const T& v) { NetCodec<std::remove_cvref_t<T>>::write(*this, v); }
template <class T> bool NetReader::read(T& v) { return ok() && NetCodec<std::remove_cvref_t<T>>::read(*this, v); }

}  // namespace ic

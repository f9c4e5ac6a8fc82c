#include "platform/net/WireCompression.h"

#include "platform/net/WireDictionary.h"

#include <zstd.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace ic::wirecompression {

namespace {

// A frame's history on channel 0: a frame of the game sends each client well under 2 KiB there,
// so this reaches back over many frames while keeping each connection's state small.
constexpr int kStreamWindowLog = 15;
// Measured on the game's packets: the stream's own history does what a dictionary would (one
// changed the stream's size by under 1 %, and cost a second table to look up for every
// byte); level 1 is as good as 3 for the stream and costs less; a
// packet on its own gains a little from level 2. A server keeps a stream for each client and
// goes through all of them every frame, so small match tables (2^11 entries) matter more than
// the last percent: with zstd's own sizes a frame's compression for 16 clients took several
// times as long, mostly waiting on memory, for 1 % fewer bytes.
constexpr int kStreamLevel = 1;
constexpr int kAloneLevel = 2;
constexpr int kTableLog = 11;
constexpr std::array<uint8_t, 4> kFrameMagic = {0x28, 0xB5, 0x2F, 0xFD};  // ZSTD_MAGICNUMBER, little-endian

std::span<const uint8_t> aloneDictionary() { return {kWireDictionary, kWireDictionarySize}; }

// Built once and shared read-only by every connection of the process.
const ZSTD_DDict* aloneDecoding() {
    static ZSTD_DDict* d = ZSTD_createDDict(aloneDictionary().data(), aloneDictionary().size());
    return d;
}

struct CCtxFree {
    void operator()(ZSTD_CCtx* c) const { ZSTD_freeCCtx(c); }
};
struct DCtxFree {
    void operator()(ZSTD_DCtx* c) const { ZSTD_freeDCtx(c); }
};
using CCtxPtr = std::unique_ptr<ZSTD_CCtx, CCtxFree>;
using DCtxPtr = std::unique_ptr<ZSTD_DCtx, DCtxFree>;

}  // namespace

bool isCompressed(std::span<const uint8_t> packet) {
    if (packet.empty()) return false;
    uint8_t f = packet[0];
    return f == static_cast<uint8_t>(Form::Stream) || f == static_cast<uint8_t>(Form::Alone) ||
           f == static_cast<uint8_t>(Form::Stored);
}

// ---- sending -------------------------------------------------------------------------------

struct StreamPacker::Impl {
    CCtxPtr cctx{ZSTD_createCCtx()};
    bool ready = false;

    Impl() {
        auto ok = [](size_t r) { return !ZSTD_isError(r); };
        ready = cctx && ok(ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_compressionLevel, kStreamLevel)) &&
                ok(ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_windowLog, kStreamWindowLog)) &&
                ok(ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_hashLog, kTableLog)) &&
                ok(ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_contentSizeFlag, 0)) &&
                ok(ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_dictIDFlag, 0));
    }
};

StreamPacker::StreamPacker() : impl_(std::make_unique<Impl>()) {}
StreamPacker::~StreamPacker() = default;

bool StreamPacker::pack(std::span<const uint8_t> packet, std::vector<uint8_t>& out) {
    if (!impl_->ready) return false;
    out.assign(1, static_cast<uint8_t>(Form::Stream));
    ZSTD_inBuffer in{packet.data(), packet.size(), 0};
    const size_t step = ZSTD_compressBound(packet.size()) + 32;
    while (true) {
        size_t at = out.size();
        out.resize(at + step);
        ZSTD_outBuffer o{out.data() + at, step, 0};
        size_t left = ZSTD_compressStream2(impl_->cctx.get(), &o, &in, ZSTD_e_flush);
        out.resize(at + o.pos);
        if (ZSTD_isError(left)) return false;
        if (left == 0 && in.pos == in.size) return true;
    }
}

struct AlonePacker::Impl {
    // The last few packets and what they became: a frame sends each client one or two.
    static constexpr size_t kRemembered = 4;
    struct Memo {
        std::vector<uint8_t> packet, packed;
    };
    CCtxPtr cctx{ZSTD_createCCtx()};
    std::vector<uint8_t> scratch;
    std::array<Memo, kRemembered> memos;
    size_t nextMemo = 0;
    bool ready = false;

    Impl() {
        auto ok = [](size_t r) { return !ZSTD_isError(r); };
        // zstd builds the dictionary's tables once, with these sizes, at the first packet.
        ready = cctx && ok(ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_compressionLevel, kAloneLevel)) &&
                ok(ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_hashLog, kTableLog)) &&
                ok(ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_chainLog, kTableLog)) &&
                ok(ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_dictIDFlag, 0)) &&
                ok(ZSTD_CCtx_loadDictionary(cctx.get(), aloneDictionary().data(), aloneDictionary().size()));
    }

    bool compress(std::span<const uint8_t> packet, std::vector<uint8_t>& out) {
        scratch.resize(ZSTD_compressBound(packet.size()));
        size_t n = ZSTD_compress2(cctx.get(), scratch.data(), scratch.size(), packet.data(), packet.size());
        if (ZSTD_isError(n) || n < kFrameMagic.size()) return false;
        size_t body = n - kFrameMagic.size();
        if (body >= packet.size()) {
            out.assign(1, static_cast<uint8_t>(Form::Stored));
            out.insert(out.end(), packet.begin(), packet.end());
            return true;
        }
        out.assign(1, static_cast<uint8_t>(Form::Alone));
        out.insert(out.end(), scratch.begin() + kFrameMagic.size(), scratch.begin() + n);
        return true;
    }
};

AlonePacker::AlonePacker() : impl_(std::make_unique<Impl>()) {}
AlonePacker::~AlonePacker() = default;

bool AlonePacker::pack(std::span<const uint8_t> packet, std::vector<uint8_t>& out) {
    if (!impl_->ready) return false;
    for (const auto& m : impl_->memos)
        if (m.packet.size() == packet.size() && !m.packet.empty() &&
            std::memcmp(m.packet.data(), packet.data(), packet.size()) == 0) {
            out = m.packed;
            return true;
        }
    if (!impl_->compress(packet, out)) return false;
    auto& m = impl_->memos[impl_->nextMemo];
    impl_->nextMemo = (impl_->nextMemo + 1) % Impl::kRemembered;
    m.packet.assign(packet.begin(), packet.end());
    m.packed = out;
    return true;
}

// ---- receiving -----------------------------------------------------------------------------

struct Unpacker::Impl {
    DCtxPtr stream{ZSTD_createDCtx()};
    DCtxPtr alone{ZSTD_createDCtx()};
    std::vector<uint8_t> scratch;
    bool ready = false;

    bool setUp() {
        if (!stream || !alone) return false;
        // A peer's frame header cannot make us hold a longer history than the sender keeps.
        ready = !ZSTD_isError(ZSTD_DCtx_setParameter(stream.get(), ZSTD_d_windowLogMax, kStreamWindowLog));
        return ready;
    }

    bool unpackStream(std::span<const uint8_t> body, size_t limit, std::vector<uint8_t>& out, std::string& error) {
        ZSTD_inBuffer in{body.data(), body.size(), 0};
        size_t produced = 0;
        out.resize(std::min(limit + 1, std::max<size_t>(4096, 8 * body.size())));
        while (true) {
            ZSTD_outBuffer o{out.data(), out.size(), produced};
            size_t r = ZSTD_decompressStream(stream.get(), &o, &in);
            produced = o.pos;
            if (ZSTD_isError(r)) {
                error = std::string("the stream does not decode: ") + ZSTD_getErrorName(r);
                return false;
            }
            if (produced > limit) {
                error = "it decodes to more than " + std::to_string(limit) + " bytes";
                return false;
            }
            // Everything the sender flushed is out once the input is used up with room to spare.
            if (in.pos == in.size && o.pos < o.size) break;
            if (o.pos == o.size) out.resize(std::min(limit + 1, out.size() * 2));
        }
        out.resize(produced);
        return true;
    }

    bool unpackAlone(std::span<const uint8_t> body, size_t limit, std::vector<uint8_t>& out, std::string& error) {
        scratch.assign(kFrameMagic.begin(), kFrameMagic.end());
        scratch.insert(scratch.end(), body.begin(), body.end());
        unsigned long long size = ZSTD_getFrameContentSize(scratch.data(), scratch.size());
        if (size == ZSTD_CONTENTSIZE_ERROR || size == ZSTD_CONTENTSIZE_UNKNOWN) {
            error = "its frame header is broken";
            return false;
        }
        if (size > limit) {
            error = "it decodes to more than " + std::to_string(limit) + " bytes";
            return false;
        }
        out.resize(static_cast<size_t>(size));
        size_t n = ZSTD_decompress_usingDDict(alone.get(), out.data(), out.size(), scratch.data(), scratch.size(),
                                              aloneDecoding());
        if (ZSTD_isError(n) || n != size) {
            error = std::string("it does not decode: ") + (ZSTD_isError(n) ? ZSTD_getErrorName(n) : "short");
            return false;
        }
        return true;
    }
};

Unpacker::Unpacker() : impl_(std::make_unique<Impl>()) { impl_->setUp(); }
Unpacker::~Unpacker() = default;

bool Unpacker::unpack(uint8_t channel, std::span<const uint8_t> packet, size_t limit, std::vector<uint8_t>& out,
                      std::string& error) {
    if (!impl_->ready) {
        error = "the decoder could not be set up";
        return false;
    }
    if (!isCompressed(packet)) {
        error = "it is not compressed";
        return false;
    }
    auto form = static_cast<Form>(packet[0]);
    auto body = packet.subspan(1);
    if ((channel == 0) != (form == Form::Stream)) {
        error = "its form does not belong on channel " + std::to_string(channel);
        return false;
    }
    switch (form) {
        case Form::Stream: return impl_->unpackStream(body, limit, out, error);
        case Form::Alone: return impl_->unpackAlone(body, limit, out, error);
        case Form::Stored:
            if (body.size() > limit) {
                error = "it is more than " + std::to_string(limit) + " bytes";
                return false;
            }
            out.assign(body.begin(), body.end());
            return true;
    }
    return false;
}

}  // namespace ic::wirecompression

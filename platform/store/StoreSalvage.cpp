#include "platform/store/StoreSalvage.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <iterator>
#include <map>
#include <system_error>

namespace fs = std::filesystem;

namespace ic::store {

namespace {

// The layout of the file format (sqlite.org/fileformat.html): a 100-byte header at the start of
// page 1, and a write-ahead log of a 32-byte header and frames of a 24-byte header and a page.
constexpr size_t kHeaderBytes = 100;
constexpr uint32_t kOurPageSize = 4096;  // SQLite's default, which every store of ours has
constexpr size_t kWalHeaderBytes = 32;
constexpr size_t kFrameHeaderBytes = 24;
constexpr uint32_t kWalMagicLittle = 0x377f0682, kWalMagicBig = 0x377f0683;

// C's files rather than streams: a store opened with every file handle taken comes here too, and
// nothing of this may need more than the handle it asks for.
std::optional<std::string> readAll(const fs::path& p) {
    std::FILE* f = std::fopen(p.c_str(), "rb");
    if (!f) return std::nullopt;
    std::string bytes;
    char buf[65536];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    if (!ok) return std::nullopt;
    return bytes;
}

bool writeAll(const fs::path& p, const std::string& bytes) {
    std::FILE* f = std::fopen(p.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = std::fflush(f) == 0 && ok;
    return std::fclose(f) == 0 && ok;
}

uint32_t be32(const std::string& b, size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(b.data() + at);
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

void putBe16(std::string& b, size_t at, uint32_t v) {
    b[at] = static_cast<char>(v >> 8 & 0xff);
    b[at + 1] = static_cast<char>(v & 0xff);
}

void putBe32(std::string& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<char>(v >> (24 - 8 * i) & 0xff);
}

bool validPageSize(uint32_t size) { return size >= 512 && size <= 65536 && (size & (size - 1)) == 0; }

// The log's running checksum over `n` bytes (a multiple of 8), in the word order its magic names.
void walChecksum(bool bigEndian, const char* data, size_t n, uint32_t& s0, uint32_t& s1) {
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    auto word = [&](size_t at) {
        return bigEndian ? uint32_t(p[at]) << 24 | uint32_t(p[at + 1]) << 16 | uint32_t(p[at + 2]) << 8 | p[at + 3]
                         : uint32_t(p[at + 3]) << 24 | uint32_t(p[at + 2]) << 16 | uint32_t(p[at + 1]) << 8 | p[at];
    };
    for (size_t i = 0; i + 8 <= n; i += 8) {
        s0 += word(i) + s1;
        s1 += word(i + 4) + s0;
    }
}

// What the log's shared index says (in the machine's byte order): how many frames the log holds
// and how many of them were already copied into the main file; nothing when the index is absent
// or does not look whole.
struct IndexSays {
    uint32_t frames = 0, backfilled = 0;
};
std::optional<IndexSays> readIndex(const fs::path& shm) {
    std::FILE* f = std::fopen(shm.c_str(), "rb");
    if (!f) return std::nullopt;
    char b[136] = {};
    const size_t got = std::fread(b, 1, sizeof b, f);
    std::fclose(f);
    if (got != sizeof b) return std::nullopt;
    auto native32 = [&](size_t at) {
        uint32_t v = 0;
        std::memcpy(&v, b + at, 4);
        return v;
    };
    // Two copies of the index header, which agree when it was written whole, then the checkpoint's.
    constexpr size_t kIndexHeader = 48;
    if (native32(0) != 3007000 || b[12] != 1 || std::memcmp(b, b + kIndexHeader, kIndexHeader) != 0)
        return std::nullopt;
    const uint32_t frames = native32(16);
    return IndexSays{frames, std::min(native32(2 * kIndexHeader), frames)};
}

}  // namespace

std::vector<uint32_t> candidatePageSizes(uint64_t fileBytes) {
    std::vector<uint32_t> out;
    if (fileBytes % kOurPageSize == 0 && fileBytes >= kOurPageSize) out.push_back(kOurPageSize);
    for (uint32_t size = 512; size <= 65536; size *= 2)
        if (size != kOurPageSize && fileBytes % size == 0 && fileBytes >= size) out.push_back(size);
    return out;
}

bool copyWithFreshHeader(const fs::path& from, const fs::path& to, uint32_t pageSize, std::string& error) {
    auto bytes = readAll(from);
    if (!bytes) {
        error = "cannot read " + from.string();
        return false;
    }
    if (!validPageSize(pageSize) || bytes->size() < pageSize || bytes->size() % pageSize != 0) {
        error = "not whole pages of " + std::to_string(pageSize) + " bytes";
        return false;
    }
    const fs::path wal = from.string() + "-wal";
    std::error_code ec;
    const bool withLog = fs::is_regular_file(wal, ec) && fs::file_size(wal, ec) > 0;

    std::string& b = *bytes;
    std::fill(b.begin(), b.begin() + kHeaderBytes, '\0');
    std::memcpy(b.data(), "SQLite format 3", 16);  // with its terminating NUL
    putBe16(b, 16, pageSize == 65536 ? 1 : pageSize);
    b[18] = b[19] = withLog ? 2 : 1;  // the write and read versions: WAL, or a rollback journal
    b[21] = 64;                       // the fixed payload fractions
    b[22] = 32;
    b[23] = 32;
    const uint32_t pages = static_cast<uint32_t>(b.size() / pageSize);
    putBe32(b, 24, 1);      // change counter, equal to the version-valid-for number below ...
    putBe32(b, 28, pages);  // ... so that this page count is believed
    putBe32(b, 40, 1);      // schema cookie
    putBe32(b, 44, 4);      // schema format
    putBe32(b, 56, 1);      // UTF-8
    putBe32(b, 92, 1);
    putBe32(b, 96, SQLITE_VERSION_NUMBER);
    // The free list is left empty: what it held is no setting of ours.

    if (!writeAll(to, b)) {
        error = "cannot write " + to.string();
        return false;
    }
    const fs::path toWal = to.string() + "-wal";
    fs::remove(toWal, ec);
    if (withLog && !fs::copy_file(wal, toWal, ec)) {
        error = "cannot copy " + wal.string() + ": " + ec.message();
        fs::remove(to, ec);
        return false;
    }
    return true;
}

std::optional<WalDamage> checkWal(const fs::path& db, const fs::path& wal) {
    std::error_code ec;
    if (!fs::is_regular_file(wal, ec)) return std::nullopt;
    auto log = readAll(wal);
    if (!log || log->size() < kWalHeaderBytes + kFrameHeaderBytes) return std::nullopt;
    const std::string main = readAll(db).value_or(std::string());

    const uint32_t magic = be32(*log, 0);
    const bool bigEndian = (magic & 1) != 0;
    uint32_t s0 = 0, s1 = 0;
    walChecksum(bigEndian, log->data(), 24, s0, s1);
    const bool headerWhole = (magic == kWalMagicLittle || magic == kWalMagicBig) && validPageSize(be32(*log, 8)) &&
                             s0 == be32(*log, 24) && s1 == be32(*log, 28);
    // With the log's header gone its page size comes from the main file's (1 stands for 65536).
    uint32_t pageSize = headerWhole ? be32(*log, 8) : 0;
    if (!pageSize && main.size() >= kHeaderBytes) {
        const uint32_t field = be32(main, 16) >> 16;
        pageSize = field == 1 ? 65536 : field;
    }
    if (!validPageSize(pageSize)) pageSize = kOurPageSize;
    const size_t frameBytes = kFrameHeaderBytes + pageSize;

    struct Frame {
        uint32_t page = 0;
        bool commit = false;
        bool ours = false;   // carries this log's salts
        bool whole = false;  // and its checksum holds, like every frame before it
        size_t at = 0;
    };
    std::vector<Frame> frames;
    bool chainHolds = headerWhole;
    for (size_t at = kWalHeaderBytes; at + frameBytes <= log->size(); at += frameBytes) {
        Frame f;
        f.at = at;
        f.page = be32(*log, at);
        f.commit = be32(*log, at + 4) != 0;
        f.ours = headerWhole && std::memcmp(log->data() + at + 8, log->data() + 16, 8) == 0;
        if (chainHolds && f.ours) {
            uint32_t c0 = s0, c1 = s1;
            walChecksum(bigEndian, log->data() + at, 8, c0, c1);
            walChecksum(bigEndian, log->data() + at + kFrameHeaderBytes, pageSize, c0, c1);
            f.whole = c0 == be32(*log, at + 16) && c1 == be32(*log, at + 20);
            if (f.whole) s0 = c0, s1 = c1;
        }
        chainHolds = chainHolds && f.whole;
        frames.push_back(f);
    }

    // The log ends where SQLite stops reading; it is damaged only if a frame of its own (or, with
    // its header gone, any frame at all) lies past that point.
    size_t stop = 0;
    while (stop < frames.size() && frames[stop].whole) ++stop;
    const bool pastStop = std::any_of(frames.begin() + static_cast<std::ptrdiff_t>(stop), frames.end(),
                                      [&](const Frame& f) { return f.ours || !headerWhole; });
    if (!pastStop) return std::nullopt;

    WalDamage out;
    // SQLite replays up to the last commit before the damage.
    for (size_t i = 0; i < stop; ++i)
        if (frames[i].commit) out.framesReplayed = i + 1;
    // A save is lost when a page it wrote is not in the main file: frames a checkpoint copied
    // back (as the log's index says) cost nothing, nor do pages the main file holds as the log has them.
    // Past the index's last frame lie only frames of an earlier round of the log.
    const auto index = readIndex(db.string() + "-shm");
    const size_t inLog = index ? std::min<size_t>(index->frames, frames.size()) : frames.size();
    const uint64_t backfilled = index ? index->backfilled : 0;
    std::map<uint32_t, bool> differs;  // of the save being read
    for (size_t i = out.framesReplayed; i < inLog; ++i) {
        const Frame& f = frames[i];
        if (headerWhole && !f.ours) continue;
        const size_t offset = (static_cast<size_t>(f.page) - 1) * pageSize;
        const bool inMain = i < backfilled ||
                            (f.page > 0 && offset + pageSize <= main.size() &&
                             std::memcmp(main.data() + offset, log->data() + f.at + kFrameHeaderBytes, pageSize) == 0);
        differs[f.page] = !inMain;
        if (!f.commit) continue;
        const auto lost = static_cast<uint64_t>(
            std::count_if(differs.begin(), differs.end(), [](auto& d) { return d.second; }));
        if (lost) {
            ++out.savesLost;
            out.pagesLost += lost;
        }
        differs.clear();
    }
    return out;
}

}  // namespace ic::store

#pragma once
// What a damaged store file still holds, read below SQLite's own checks: a copy of the file
// whose 100-byte header is written anew from the layout every store of ours has (SQLite
// refuses a whole file over a damaged header although its pages are fine), and a look at the
// write-ahead log that says which saves a damaged frame cuts off (SQLite stops replaying the
// log at the first bad frame, silently).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ic::store {

// The page sizes a file of `fileBytes` bytes can have, the one our stores use first.
std::vector<uint32_t> candidatePageSizes(uint64_t fileBytes);

// Writes `to` as `from` with a fresh header for pages of `pageSize` bytes (and `from`'s
// write-ahead log, if it has one, beside it); false, with `error` set, when that cannot be done.
bool copyWithFreshHeader(const std::filesystem::path& from, const std::filesystem::path& to, uint32_t pageSize,
                         std::string& error);

struct WalDamage {
    uint64_t framesReplayed = 0;  // frames before the damage: SQLite applies these
    uint64_t savesLost = 0;       // committed saves past the damage that the main file lacks
    uint64_t pagesLost = 0;       // their pages
};

// Looks at the write-ahead log `wal` of the main file `db`: nothing when it is absent, empty
// or whole; otherwise where it is damaged and what that costs.
std::optional<WalDamage> checkWal(const std::filesystem::path& db, const std::filesystem::path& wal);

}  // namespace ic::store

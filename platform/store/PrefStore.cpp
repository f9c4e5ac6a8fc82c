#include "platform/store/PrefStore.h"

#include "platform/core/Log.h"
#include "platform/store/StoreSalvage.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <set>
#include <string_view>
#include <system_error>
#include <vector>

#if defined(__linux__)
#include <fcntl.h>
#endif

namespace fs = std::filesystem;

namespace ic {

namespace {

constexpr const char* kFileName = "prefs.db";
constexpr const char* kTypeInt = "int";
constexpr const char* kTypeString = "string";
// Long enough to ride out a second game instance checkpointing, short enough not to stall a frame
// for noticeably long if something holds the file for good.
constexpr int kBusyTimeoutMs = 250;
// At start and at exit nothing is waiting on a frame: wait longer for another process's lock
// before taking the store for unavailable or giving up on a held-back save.
constexpr int kOpenBusyTimeoutMs = 2000;
constexpr int kExitBusyTimeoutMs = 5000;

constexpr const char* kCreateTable = "CREATE TABLE IF NOT EXISTS prefs("
                                     "key TEXT PRIMARY KEY NOT NULL, "
                                     "type TEXT NOT NULL, "
                                     "int_value INTEGER, "
                                     "text_value TEXT"
                                     ") WITHOUT ROWID";

struct Column {
    const char* name;
    const char* type;
    int pk;
};
constexpr Column kColumns[] = {
    {"key", "TEXT", 1},
    {"type", "TEXT", 0},
    {"int_value", "INTEGER", 0},
    {"text_value", "TEXT", 0},
};

struct StmtDeleter {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtDeleter>;

// Resets a cached statement on every way out, so that a failed step never leaves it holding a
// read transaction open (which would stop checkpoints and keep the WAL growing).
struct StmtUse {
    sqlite3_stmt* s;
    explicit StmtUse(sqlite3_stmt* stmt) : s(stmt) {}
    ~StmtUse() {
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
    }
    StmtUse(const StmtUse&) = delete;
    StmtUse& operator=(const StmtUse&) = delete;
};

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

std::string columnText(sqlite3_stmt* s, int col) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
    if (!p) return {};
    return std::string(p, static_cast<size_t>(sqlite3_column_bytes(s, col)));
}

int bindText(sqlite3_stmt* s, int index, const std::string& text) {
    // Explicit length: keys and values may hold NUL bytes and must round-trip whole.
    return sqlite3_bind_text(s, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// Only SQLite saying the file is damaged or not a database blames the file. Anything else (a
// permission, a read-only folder, a lock, no memory or file handles left, a full disk) says
// nothing about the save, and moving it aside for that would lose the player's progress.
bool fileIsToBlame(int rc) {
    switch (rc & 0xff) {
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB: return true;
        default: return false;
    }
}

// A file name as an SQLite URI path: the characters URIs give a meaning to are escaped.
std::string uriPath(const fs::path& p) {
    std::string out = "file:";
    std::error_code ec;
    const fs::path whole = fs::absolute(p, ec);
    for (unsigned char c : (ec ? p : whole).string()) {
        if (c == '%' || c == '?' || c == '#' || c < 0x20 || c >= 0x7f) {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string keyList(const std::vector<std::string>& keys) {
    std::string out;
    for (const auto& k : keys) out += (out.empty() ? "'" : ", '") + k + "'";
    return out.empty() ? "none" : out;
}

bool pathExists(const fs::path& p) {
    std::error_code ec;
    // symlink_status: a dangling link is still something in the way of a fresh store.
    return fs::exists(fs::symlink_status(p, ec));
}

std::string utcStamp() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

// Renames without ever replacing what is already at `to`; false with `err` set otherwise.
bool renameNoReplace(const fs::path& from, const fs::path& to, std::error_code& err) {
#if defined(__linux__) && defined(RENAME_NOREPLACE)
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) {
        err = std::error_code(errno, std::generic_category());
        return false;
    }
    // The filesystem cannot do it atomically; the check below leaves only a tiny window.
#endif
    if (pathExists(to)) {
        err = std::make_error_code(std::errc::file_exists);
        return false;
    }
    fs::rename(from, to, err);
    return !err;
}

}  // namespace

struct PrefStore::Impl {
    struct Value {
        Type type;
        int32_t i = 0;
        std::string s;
    };

    enum class Outcome { Ok, BadFile, Unavailable };
    using Values = std::map<std::string, Value>;

    Log& log;
    fs::path dir;
    fs::path file;
    std::vector<std::string> knownKeys;
    bool onFile = false;  // false while the session plays from memory

    // Recursive: a batch holds it while its body makes its sets.
    mutable std::recursive_mutex mutex;
    sqlite3* db = nullptr;
    Stmt get, putInt, putString;

    // Values whose save failed: reads still see them this session and each later successful
    // save retries them (in the same transaction), so a disk that fills up and frees again, or a
    // lock that another process lets go, loses nothing.
    Values unsaved;
    // The sets of the open batch, saved together when it ends.
    Values batched;
    int batchDepth = 0;
    // Each odd row or type mismatch is reported once, not on every frame that reads it.
    mutable std::set<std::string> reported;

    Impl(const fs::path& dataDir, Log& l, std::vector<std::string> keys)
        : log(l), dir(dataDir), file(dataDir / kFileName), knownKeys(std::move(keys)) {}

    ~Impl() {
        if (!unsaved.empty() && db) {
            // Nothing waits on a frame any more: give another process's lock time to go.
            sqlite3_busy_timeout(db, kExitBusyTimeoutMs);
            std::string err;
            if (writeAll(unsaved, err)) {
                log.info("prefs: saved {} setting(s) that failed to save earlier", unsaved.size());
                unsaved.clear();
            }
        }
        if (!unsaved.empty()) {
            std::string keys;
            for (const auto& [k, v] : unsaved) keys += (keys.empty() ? "'" : ", '") + k + "'";
            log.error("prefs: {} setting(s) could not be saved to {} and are lost: {}", unsaved.size(), file.string(),
                      keys);
        }
        closeDb(true);
    }

    std::string dbError() const { return db ? sqlite3_errmsg(db) : "no database"; }

    void closeDb(bool checkpoint) {
        get.reset();
        putInt.reset();
        putString.reset();
        if (!db) return;
        // A file that failed its checks must not be touched, and closing the last connection
        // would otherwise fold the WAL into it.
        if (!checkpoint) sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        sqlite3_close_v2(db);
        db = nullptr;
    }

    // Runs a statement that yields at most one text cell; the cell, or nothing on error.
    std::optional<std::string> single(const char* sql, int& rc) {
        sqlite3_stmt* raw = nullptr;
        rc = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
        Stmt s(raw);
        if (rc != SQLITE_OK) return std::nullopt;
        rc = sqlite3_step(s.get());
        if (rc == SQLITE_ROW) {
            rc = SQLITE_OK;
            return columnText(s.get(), 0);
        }
        if (rc == SQLITE_DONE) {
            rc = SQLITE_OK;
            return std::string();
        }
        return std::nullopt;
    }

    bool exec(const char* sql, int& rc) {
        rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        return rc == SQLITE_OK;
    }

    Outcome fail(int rc, std::string& why, std::string what) {
        why = std::move(what);
        if (db) why += std::string(": ") + sqlite3_errmsg(db);
        return fileIsToBlame(rc) ? Outcome::BadFile : Outcome::Unavailable;
    }

    // Looks, without writing anything, at whether this is a store this code can use; `create` is
    // set when the database is empty and still needs its table.
    Outcome inspectSchema(std::string& why, bool& create) {
        create = false;
        int rc = SQLITE_OK;
        auto kind = single("SELECT type FROM sqlite_master WHERE name = 'prefs'", rc);
        if (!kind) return fail(rc, why, "cannot read the schema");
        if (kind->empty()) {
            auto others = single("SELECT count(*) FROM sqlite_master", rc);
            if (!others) return fail(rc, why, "cannot read the schema");
            if (*others != "0") {
                why = "it is a database of something else (it has no prefs table)";
                return Outcome::BadFile;
            }
            create = true;
            return Outcome::Ok;
        }
        if (*kind != "table") {
            why = "prefs is a " + *kind + ", not a table";
            return Outcome::BadFile;
        }

        sqlite3_stmt* raw = nullptr;
        rc = sqlite3_prepare_v2(db, "SELECT name, type, pk FROM pragma_table_info('prefs') ORDER BY cid", -1, &raw,
                                nullptr);
        Stmt info(raw);
        if (rc != SQLITE_OK) return fail(rc, why, "cannot read the prefs table's columns");
        size_t n = 0;
        bool shapeOk = true;
        while ((rc = sqlite3_step(info.get())) == SQLITE_ROW) {
            if (n >= std::size(kColumns)) {
                shapeOk = false;
                ++n;
                continue;
            }
            const Column& want = kColumns[n++];
            if (columnText(info.get(), 0) != want.name || !equalsNoCase(columnText(info.get(), 1), want.type) ||
                sqlite3_column_int(info.get(), 2) != want.pk)
                shapeOk = false;
        }
        if (rc != SQLITE_DONE) return fail(rc, why, "cannot read the prefs table's columns");
        if (!shapeOk || n != std::size(kColumns)) {
            why = "its prefs table has the wrong columns";
            return Outcome::BadFile;
        }
        return Outcome::Ok;
    }

    Outcome prepareStatements(std::string& why) {
        struct Want {
            Stmt* into;
            const char* sql;
        };
        const Want wants[] = {
            {&get, "SELECT type, int_value, text_value FROM prefs WHERE key = ?1"},
            {&putInt, "INSERT INTO prefs(key, type, int_value, text_value) VALUES(?1, 'int', ?2, NULL) "
                      "ON CONFLICT(key) DO UPDATE SET type = excluded.type, int_value = excluded.int_value, "
                      "text_value = excluded.text_value"},
            {&putString, "INSERT INTO prefs(key, type, int_value, text_value) VALUES(?1, 'string', NULL, ?2) "
                         "ON CONFLICT(key) DO UPDATE SET type = excluded.type, int_value = excluded.int_value, "
                         "text_value = excluded.text_value"},
        };
        for (const auto& w : wants) {
            sqlite3_stmt* raw = nullptr;
            int rc = sqlite3_prepare_v3(db, w.sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
            w.into->reset(raw);
            if (rc != SQLITE_OK) return fail(rc, why, "cannot prepare statements");
        }
        return Outcome::Ok;
    }

    Outcome openFile(std::string& why) {
        if (pathExists(file)) {
            std::error_code ec;
            if (!fs::is_regular_file(fs::status(file, ec))) {
                why = "it is not a regular file";
                return Outcome::BadFile;
            }
        }
        int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
        Outcome out = Outcome::Ok;
        if (rc != SQLITE_OK) {
            why = std::string("cannot open it: ") + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
            // An open that fails on a file that is not there yet is about the folder, not the file.
            out = pathExists(file) && fileIsToBlame(rc) ? Outcome::BadFile : Outcome::Unavailable;
            closeDb(false);
            return out;
        }
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, kOpenBusyTimeoutMs);
        // SQLite falls back to reading a file it may not write without saying so; every save
        // would then fail at the commit.
        if (sqlite3_db_readonly(db, "main") == 1) {
            why = "it can be read but not written here";
            closeDb(false);
            return Outcome::Unavailable;
        }

        // Every check comes before the first write (even the switch to WAL rewrites the header):
        // a file we reject must reach its backup exactly as it was.
        bool create = false;
        auto check = single("PRAGMA quick_check", rc);
        if (!check) {
            out = fail(rc, why, "it failed to read");
        } else if (*check != "ok") {
            why = "its integrity check failed: " + *check;
            out = Outcome::BadFile;
        }
        if (out == Outcome::Ok) out = inspectSchema(why, create);
        // From here the file has proved readable and ours: a failure now is about the disk (full,
        // gone read-only), and moving a good save aside for it would lose the player's settings.
        auto unavailable = [&](int code, const char* what) {
            fail(code, why, what);
            out = Outcome::Unavailable;
        };
        if (out == Outcome::Ok) {
            auto mode = single("PRAGMA journal_mode = WAL", rc);
            if (!mode) {
                unavailable(rc, "cannot switch it to WAL");
            } else if (*mode != "wal") {
                log.warning("prefs: {} stays in journal mode '{}' (WAL not available here)", file.string(), *mode);
            }
        }
        // The game saves a few times per level, never inside a frame: each commit may as well
        // survive a power cut too.
        if (out == Outcome::Ok && !exec("PRAGMA synchronous = FULL", rc)) unavailable(rc, "cannot set synchronous");
        if (out == Outcome::Ok && create && !exec(kCreateTable, rc)) unavailable(rc, "cannot create the prefs table");
        if (out == Outcome::Ok && prepareStatements(why) != Outcome::Ok) out = Outcome::Unavailable;
        if (out != Outcome::Ok) {
            closeDb(false);
            return out;
        }
        sqlite3_busy_timeout(db, kBusyTimeoutMs);
        return out;
    }

    // Opens `source` for reading only, touching nothing of it; falls back to reading the main
    // file alone when SQLite cannot set up its shared-memory index (a read-only folder).
    sqlite3* openForReading(const fs::path& source, std::string& err) {
        for (bool immutable : {false, true}) {
            sqlite3* src = nullptr;
            const std::string name = immutable ? uriPath(source) + "?immutable=1" : source.string();
            int rc = sqlite3_open_v2(name.c_str(), &src,
                                     SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | (immutable ? SQLITE_OPEN_URI : 0),
                                     nullptr);
            if (rc == SQLITE_OK) {
                sqlite3_extended_result_codes(src, 1);
                sqlite3_busy_timeout(src, kOpenBusyTimeoutMs);
                // The open is lazy: only a first read says whether the file can be read at all.
                rc = sqlite3_exec(src, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
                if (rc == SQLITE_OK) return src;
            }
            err = src ? sqlite3_errmsg(src) : sqlite3_errstr(rc);
            sqlite3_close_v2(src);
            // Only a failure to set up the WAL index is worth the second way in.
            if ((rc & 0xff) != SQLITE_CANTOPEN && (rc & 0xff) != SQLITE_READONLY && (rc & 0xff) != SQLITE_PERM &&
                rc != SQLITE_IOERR_SHMOPEN && rc != SQLITE_IOERR_SHMSIZE && rc != SQLITE_IOERR_SHMMAP)
                break;
        }
        return nullptr;
    }

    // A row as the store reads it, or nothing for a row no store of ours would have written.
    static std::optional<Value> rowValue(sqlite3_stmt* s, int first) {
        const std::string type = columnText(s, first);
        if (type == kTypeInt && sqlite3_column_type(s, first + 1) == SQLITE_INTEGER) {
            const sqlite3_int64 v = sqlite3_column_int64(s, first + 1);
            if (v >= INT32_MIN && v <= INT32_MAX) return Value{Type::Int, static_cast<int32_t>(v), {}};
        } else if (type == kTypeString && sqlite3_column_type(s, first + 2) != SQLITE_NULL) {
            return Value{Type::String, 0, columnText(s, first + 2)};
        }
        return std::nullopt;
    }

    struct Salvage {
        Values rows;
        std::vector<std::string> lost;  // known keys that no longer read
        bool complete = true;           // every row was reached
        bool reached = false;           // the file held a table of ours to read from
        bool headerRewritten = false;   // read under a header written anew
        std::string error;              // why not, or why nothing could be read
    };

    // Reads every row of `source` that still reads: a scan from each end (so that one bad page
    // only costs the rows on it) and then each known key on its own. A damaged header hides
    // every page behind it, though they may all be fine: then the pages are read again under a
    // header written anew, for each page size the file can have, and the better reading is kept.
    Salvage readRows(const fs::path& source) {
        Salvage out = readRowsAsStored(source);
        if (out.complete) return out;
        std::error_code ec;
        const uint64_t size = fs::file_size(source, ec);
        if (ec) return out;
        const fs::path copy = source.string() + ".salvage";
        for (uint32_t pageSize : store::candidatePageSizes(size)) {
            std::string err;
            if (!store::copyWithFreshHeader(source, copy, pageSize, err)) break;
            Salvage again = readRowsAsStored(copy);
            const bool better = again.rows.size() > out.rows.size() ||
                                (again.complete && again.rows.size() >= out.rows.size());
            if (better) {
                again.headerRewritten = true;
                if (!again.complete && again.error.empty()) again.error = out.error;
                out = std::move(again);
            }
            if (out.complete) break;
        }
        for (const char* side : {"", "-wal", "-shm"}) fs::remove(copy.string() + side, ec);
        return out;
    }

    Salvage readRowsAsStored(const fs::path& source) {
        Salvage out;
        sqlite3* src = openForReading(source, out.error);
        if (!src) {
            out.complete = false;
            return out;
        }
        auto scan = [&](const char* sql) {
            sqlite3_stmt* raw = nullptr;
            int rc = sqlite3_prepare_v2(src, sql, -1, &raw, nullptr);
            Stmt st(raw);
            if (rc == SQLITE_OK) {
                out.reached = true;
                while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
                    auto v = rowValue(st.get(), 1);
                    if (v) out.rows.emplace(columnText(st.get(), 0), std::move(*v));
                }
            }
            if (rc == SQLITE_DONE) return true;
            if (out.error.empty()) out.error = sqlite3_errmsg(src);
            return false;
        };
        if (!scan("SELECT key, type, int_value, text_value FROM prefs ORDER BY key ASC")) {
            out.complete = false;
            scan("SELECT key, type, int_value, text_value FROM prefs ORDER BY key DESC");
            sqlite3_stmt* raw = nullptr;
            sqlite3_prepare_v2(src, "SELECT type, int_value, text_value FROM prefs WHERE key = ?1", -1, &raw, nullptr);
            Stmt one(raw);
            for (const auto& key : knownKeys) {
                if (!one || out.rows.count(key)) continue;
                sqlite3_reset(one.get());
                bindText(one.get(), 1, key);
                const int rc = sqlite3_step(one.get());
                if (rc == SQLITE_ROW) {
                    if (auto v = rowValue(one.get(), 0)) out.rows.emplace(key, std::move(*v));
                } else if (rc != SQLITE_DONE) {
                    out.lost.push_back(key);
                }
            }
        }
        sqlite3_close_v2(src);
        return out;
    }

    // Copies the rows of a file that cannot be used as the store into the open one: a damaged
    // file already moved aside (`damaged`), or a healthy one this process cannot write to.
    void copyRowsFrom(const fs::path& source, bool damaged) {
        Salvage got = readRows(source);
        std::vector<std::string> kept;
        for (const auto& [k, v] : got.rows) kept.push_back(k);
        std::string err;
        if (!got.rows.empty() && !writeAll(got.rows, err)) {
            log.error("prefs: cannot write the {} setting(s) read from {} ({}); they are lost", got.rows.size(),
                      source.string(), err);
            return;
        }
        if (!damaged) {
            if (!got.complete)
                log.warning("prefs: cannot read the saved settings from {} ({}); {}", source.string(), got.error,
                            kept.empty() ? "starting from defaults" : "read only " + keyList(kept));
            else
                log.info("prefs: read {} setting(s) from {}", kept.size(), source.string());
            return;
        }
        if (!got.reached) {
            log.warning("prefs: nothing could be salvaged from {} ({})", source.string(), got.error);
        } else if (got.complete) {
            log.warning("prefs: salvaged every row of the damaged store {}{}: kept {}; lost nothing", source.string(),
                        got.headerRewritten ? " (its header was damaged and was written anew)" : "", keyList(kept));
        } else {
            std::string lost = got.lost.empty() ? "the rows on its damaged pages"
                                                : keyList(got.lost) + " and any other rows on its damaged pages";
            log.warning("prefs: salvaged what still reads from the damaged store {} ({}{}): kept {}; lost {}",
                        source.string(), got.error, got.headerRewritten ? "; its header was written anew" : "",
                        keyList(kept), lost);
        }
    }

    bool openMemory() {
        int rc = sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
        std::string why;
        if (rc == SQLITE_OK && exec(kCreateTable, rc) && prepareStatements(why) == Outcome::Ok) return true;
        log.error("prefs: even an in-memory store failed ({}); settings read as defaults and are not kept",
                  db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        closeDb(false);
        return false;
    }

    // Moves the file and its WAL companions to a name nobody has used yet; the base name of the
    // backup, or nothing (with everything that could not be moved left where it was).
    std::optional<fs::path> moveAside(std::string& why) {
        const std::string stamp = utcStamp();
        const fs::path sidecars[] = {file.string() + "-wal", file.string() + "-shm"};
        for (int attempt = 1; attempt <= 1000; ++attempt) {
            std::string base = file.string() + ".corrupt-" + stamp;
            if (attempt > 1) base += "-" + std::to_string(attempt);
            const fs::path target = base;
            if (pathExists(target) || pathExists(base + "-wal") || pathExists(base + "-shm")) continue;

            std::error_code ec;
            if (pathExists(file) && !renameNoReplace(file, target, ec)) {
                if (ec == std::errc::file_exists) continue;  // someone took the name meanwhile
                why = "cannot rename " + file.string() + ": " + ec.message();
                return std::nullopt;
            }
            // The WAL must follow the file: left behind, it would be replayed into the fresh store.
            for (const auto& side : sidecars) {
                if (!pathExists(side)) continue;
                const fs::path sideTarget = base + side.string().substr(file.string().size());
                if (!renameNoReplace(side, sideTarget, ec)) {
                    why = "moved " + file.string() + " to " + target.string() + " but cannot move " + side.string() +
                          ": " + ec.message();
                    return std::nullopt;
                }
            }
            return target;
        }
        why = "no free backup name next to " + file.string();
        return std::nullopt;
    }

    // SQLite replays the log up to its first damaged frame and silently drops the rest, which
    // the next save then overwrites: say what that costs, and keep a copy of the damaged log.
    void reportWalDamage() {
        const fs::path wal = file.string() + "-wal";
        const auto damage = store::checkWal(file, wal);
        if (!damage) return;
        if (!damage->savesLost) {
            log.info("prefs: the write-ahead log {} is damaged after {} frame(s), but the main file holds all it held",
                     wal.string(), damage->framesReplayed);
            return;
        }
        std::error_code ec;
        const fs::path copy = wal.string() + ".corrupt-" + utcStamp();
        const bool kept = !pathExists(copy) && fs::copy_file(wal, copy, ec);
        log.error("prefs: the write-ahead log {} is damaged after {} frame(s): the last {} save(s) ({} page(s)) are "
                  "lost{}",
                  wal.string(), damage->framesReplayed, damage->savesLost, damage->pagesLost,
                  kept ? "; the damaged log is kept as " + copy.string() : "");
    }

    void open() {
        std::error_code ec;
        fs::create_directories(dir, ec);
        if (ec) {
            log.error("prefs: cannot create the data folder {} ({}); settings are kept in memory for this session "
                      "only",
                      dir.string(), ec.message());
            openMemory();
            return;
        }
        // SQLite takes an empty file for a new database; an empty save is still worth a word,
        // since something emptied it.
        if (fs::is_regular_file(fs::status(file, ec)) && fs::file_size(file, ec) == 0 && !ec)
            log.warning("prefs: store file {} is empty (0 bytes); starting a fresh store in it", file.string());

        reportWalDamage();
        std::string why;
        Outcome out = openFile(why);
        if (out == Outcome::Ok) {
            onFile = true;
            return;
        }
        if (out == Outcome::BadFile) {
            std::string moveWhy;
            if (auto moved = moveAside(moveWhy)) {
                log.error("prefs: store file {} is unusable ({}); moved it aside to {} and started a fresh store",
                          file.string(), why, moved->string());
                out = openFile(why);
                if (out == Outcome::Ok) {
                    onFile = true;
                    copyRowsFrom(*moved, true);
                    return;
                }
                log.error("prefs: cannot use {} ({}); settings are kept in memory for this session only", file.string(),
                          why);
                if (openMemory()) copyRowsFrom(*moved, true);
                return;
            }
            log.error("prefs: store file {} is unusable ({}) and could not be moved aside ({}); not writing to it",
                      file.string(), why, moveWhy);
            if (openMemory()) copyRowsFrom(file, true);
            return;
        }
        log.error("prefs: cannot use {} ({}); settings are kept in memory for this session only, and the file is "
                  "left as it is",
                  file.string(), why);
        if (openMemory() && pathExists(file)) copyRowsFrom(file, false);
    }

    // --- reads and writes; the caller holds the mutex ---

    void reportOnce(const std::string& key, std::string_view what) const {
        std::string tag = std::string(what) + '\n' + key;
        if (!reported.insert(std::move(tag)).second) return;
        log.warning("prefs: '{}' {}", key, what);
    }

    std::optional<Value> read(const std::string& key) const {
        if (auto it = batched.find(key); it != batched.end()) return it->second;
        if (auto it = unsaved.find(key); it != unsaved.end()) return it->second;
        if (!get) return std::nullopt;
        StmtUse use(get.get());
        int rc = bindText(get.get(), 1, key);
        if (rc == SQLITE_OK) rc = sqlite3_step(get.get());
        if (rc == SQLITE_DONE) return std::nullopt;
        if (rc != SQLITE_ROW) {
            log.error("prefs: cannot read '{}' from {}: {}", key, file.string(), dbError());
            return std::nullopt;
        }
        if (auto v = rowValue(get.get(), 0)) return v;
        // Only an outside edit gets here; the next set of this key repairs the row.
        reportOnce(key, "has a malformed row in the store; reading it as absent");
        return std::nullopt;
    }

    // One autocommit statement: committed (to the WAL) by the time it returns.
    bool writeDb(const std::string& key, const Value& v, std::string& err) {
        sqlite3_stmt* s = v.type == Type::Int ? putInt.get() : putString.get();
        if (!s) {
            err = "no store is open";
            return false;
        }
        StmtUse use(s);
        int rc = bindText(s, 1, key);
        if (rc == SQLITE_OK) rc = v.type == Type::Int ? sqlite3_bind_int(s, 2, v.i) : bindText(s, 2, v.s);
        if (rc == SQLITE_OK) rc = sqlite3_step(s);
        if (rc == SQLITE_DONE) return true;
        err = dbError();
        return false;
    }

    // All of `values` in one transaction, or none of them.
    bool writeAll(const Values& values, std::string& err) {
        if (!db) {
            err = "no store is open";
            return false;
        }
        int rc = SQLITE_OK;
        if (!exec("BEGIN IMMEDIATE", rc)) {
            err = dbError();
            return false;
        }
        for (const auto& [k, v] : values) {
            if (!writeDb(k, v, err)) {
                exec("ROLLBACK", rc);
                return false;
            }
        }
        if (!exec("COMMIT", rc)) {
            err = dbError();
            exec("ROLLBACK", rc);
            return false;
        }
        // Into the main file at once: a damaged frame ends the log there and SQLite silently
        // drops every later one, so a long log could lose many acknowledged saves together. A
        // reader elsewhere may hold the checkpoint back; the next save catches up.
        sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        return true;
    }

    // Saves `values` together with whatever failed to save earlier, in one transaction.
    void save(Values values) {
        const size_t earlier = unsaved.size();
        std::vector<std::string> keys;
        for (const auto& [k, v] : values) keys.push_back(k);
        Values all = unsaved;
        for (auto& [k, v] : values) all[k] = std::move(v);
        std::string err;
        if (writeAll(all, err)) {
            unsaved.clear();
            if (earlier) log.info("prefs: saved {} setting(s) that failed to save earlier", earlier);
            return;
        }
        std::string names;
        for (const auto& k : keys) names += (names.empty() ? "'" : ", '") + k + "'";
        log.error("prefs: cannot save {} to {} ({}); keeping it for this session and retrying on the next save", names,
                  file.string(), err);
        unsaved = std::move(all);
    }

    void write(const std::string& key, Value v) {
        if (batchDepth > 0) {
            batched[key] = std::move(v);
            return;
        }
        Values one;
        one.emplace(key, std::move(v));
        save(std::move(one));
    }
};

PrefStore::PrefStore(const fs::path& dataDir, Log& log, std::vector<std::string> knownKeys)
    : impl_(std::make_unique<Impl>(dataDir, log, std::move(knownKeys))) {
    impl_->open();
}

PrefStore::~PrefStore() = default;

int32_t PrefStore::getInt(const std::string& key, int32_t absent) const {
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
    auto v = impl_->read(key);
    if (!v) return absent;
    if (v->type != Type::Int) {
        impl_->reportOnce(key, "holds a string; reading it as an int gives the default");
        return absent;
    }
    return v->i;
}

void PrefStore::setInt(const std::string& key, int32_t value) {
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
    impl_->write(key, Impl::Value{Type::Int, value, {}});
}

std::string PrefStore::getString(const std::string& key, const std::string& absent) const {
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
    auto v = impl_->read(key);
    if (!v) return absent;
    if (v->type != Type::String) {
        impl_->reportOnce(key, "holds an int; reading it as a string gives the default");
        return absent;
    }
    return std::move(v->s);
}

void PrefStore::setString(const std::string& key, const std::string& value) {
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
    impl_->write(key, Impl::Value{Type::String, 0, value});
}

bool PrefStore::hasKey(const std::string& key) const {
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
    return impl_->read(key).has_value();
}

std::optional<PrefStore::Type> PrefStore::typeOf(const std::string& key) const {
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
    auto v = impl_->read(key);
    if (!v) return std::nullopt;
    return v->type;
}

void PrefStore::batch(const std::function<void()>& writes) {
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
    Impl& m = *impl_;
    ++m.batchDepth;
    try {
        writes();
    } catch (...) {
        // Half a batch is what a batch exists to prevent: drop it whole.
        if (--m.batchDepth == 0) m.batched.clear();
        throw;
    }
    if (--m.batchDepth > 0) return;
    Impl::Values values = std::move(m.batched);
    m.batched.clear();
    if (!values.empty()) m.save(std::move(values));
}

int PrefStore::synchronousLevel() const {
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
    if (!impl_->onFile || !impl_->db) return -1;
    int rc = SQLITE_OK;
    auto level = impl_->single("PRAGMA synchronous", rc);
    return level && !level->empty() ? std::stoi(*level) : -1;
}

const fs::path& PrefStore::file() const { return impl_->file; }

}  // namespace ic

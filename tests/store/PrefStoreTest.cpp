/*
 * Exercises PrefStore against real SQLite files: typed values, damage and salvage, refused writes,
 * locks, batches and killed writers. The fixture gives a test its own temporary root, with a data
 * folder that does not exist yet. A typical test closes one store by leaving a block, edits or
 * inspects the file behind its back with plain SQLite or raw bytes, then opens a second store on
 * the same folder and checks values, log lines and moved-aside backups. Closing first matters,
 * because the second store then has to read what reached the disk. Crash and permission tests run
 * helper programs in another process.
 */
#include "platform/core/Log.h"
#include "platform/store/PrefStore.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>
#include <chrono>
#include <string_view>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Handed to posix_spawn below, so that the helper programs inherit this process's environment.
extern char** environ;

namespace fs = std::filesystem;
using ic::Log;
using ic::LogLevel;
using ic::PrefStore;

namespace {

// Returns an empty string when the file is missing or cannot be opened, so a comparison with known
// non-empty content also proves that the file is there.
std::string readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed ASSERT leaves only this helper, not the test that called it. Callers that must not
    // go on after a failed write have to check HasFatalFailure() themselves, as the damage test
    // does.
    ASSERT_TRUE(out.good()) << "cannot write " << p;
}

// Binary files make unreadable failure messages; say where they part instead.
::testing::AssertionResult sameBytes(const std::string& got, const std::string& want) {
    if (got == want) return ::testing::AssertionSuccess();
    // Walks the common prefix. For "abcd" against "abXd" it stops at offset 2; when one string is
    // a prefix of the other it stops at the shorter length.
    size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
    return ::testing::AssertionFailure() << "files differ: " << got.size() << " vs " << want.size()
                                         << " bytes, first difference at offset " << at;
}

// Meant to be streamed into failing assertions, so the placeholder for an empty log shows that
// nothing was logged, not that the output got lost.
std::string dump(const Log& log) {
    std::string out;
    for (const auto& l : log.lines()) out += std::string(ic::logLevelName(l.level)) + ": " + l.text + "\n";
    return out.empty() ? "(log is empty)\n" : out;
}

size_t errorCount(const Log& log) {
    size_t n = 0;
    // The comparison yields 0 or 1, so the sum counts the Error lines and ignores other levels.
    for (const auto& l : log.lines()) n += l.level == LogLevel::Error;
    return n;
}

// Runs SQL on a file with a plain connection, to build files the store did not write itself.
void rawSql(const fs::path& file, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* err = nullptr;
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
    // The message is copied, and both the SQLite string and the connection are released, before
    // the final assertion; a failing statement therefore leaks nothing and leaves no lock on the
    // file for later steps.
    std::string msg = err ? err : "";
    sqlite3_free(err);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << msg;
}

// Gives the first column of the first row as text, so integers compare as strings: a count of 2
// comes back as "2". A file that does not open, a bad statement or an empty result gives "". Every
// call opens a connection of its own and so sees only what other connections have committed.
std::string rawSingle(const fs::path& file, const char* sql) {
    sqlite3* db = nullptr;
    std::string out;
    if (sqlite3_open(file.c_str(), &db) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
            out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        // The text pointer belongs to the statement and dies here, which is why the value has
        // already been copied into the string. Finalizing a null statement, left by a failed
        // prepare, does nothing.
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return out;
}

// The bytes of a healthy store holding enough rows to span many pages, built under `scratch`.
std::string healthyStoreBytes(const fs::path& scratch) {
    // Built in a folder beside the data folder, so the extra store adds nothing to what backups()
    // later counts.
    const fs::path other = scratch / "healthy";
    {
        // The block closes the store before its file is read. The store runs in WAL mode, where
        // recent rows may sit in the -wal file until the last connection closes and they are moved
        // into the main file.
        Log log("healthy", false);
        PrefStore s(other, log);
        // 400 values of 120 characters make 48000 bytes, more than eleven pages of 4096. The
        // letter follows the index, so key.1 holds 120 times 'b'; the damage test relies on that
        // when it checks a salvaged row.
        for (int i = 0; i < 400; ++i) s.setString("key." + std::to_string(i), std::string(120, char('a' + i % 26)));
    }
    return readBytes(other / "prefs.db");
}

// Owns a fresh directory tree per test. Nothing is shared between tests, so they may leave damaged
// files, backups and logs behind for TearDown to remove.
class PrefStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so it needs this writable string and not
        // a literal; afterwards the same string holds the real path.
        std::string tmpl = (fs::temp_directory_path() / "ic_store_test-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr) << std::strerror(errno);
        root_ = tmpl;
        // Only the path is set. Creating the folder is left to the store, so a test that plants a
        // file first has to call create_directories itself.
        dir_ = root_ / "data";
    }
    void TearDown() override {
        // The error-code overload keeps a failed cleanup from throwing out of TearDown.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    fs::path storeFile() const { return dir_ / "prefs.db"; }

    // Every moved-aside main file in the data folder (their -wal/-shm companions left out).
    std::vector<fs::path> backups() const {
        std::vector<fs::path> out;
        std::error_code ec;
        // With the error code given, a folder that does not exist yields no entries instead of an
        // exception, so the result is simply empty.
        for (const auto& e : fs::directory_iterator(dir_, ec)) {
            const std::string name = e.path().filename().string();
            // Searching backwards from position 0 can only match at the start, which makes this a
            // prefix test. A copy named prefs.db-wal.corrupt-... does not match and is looked for
            // separately in the damaged log test.
            if (name.rfind("prefs.db.corrupt-", 0) != 0) continue;
            if (name.ends_with("-wal") || name.ends_with("-shm")) continue;
            out.push_back(e.path());
        }
        // Directory order is unspecified; sorting makes the result repeatable between calls.
        std::sort(out.begin(), out.end());
        return out;
    }

    fs::path root_;
    fs::path dir_;
};

// --- values ---

TEST_F(PrefStoreTest, ValuesSurviveARestartAndTheFolderIsCreated) {
    {
        // The inner block ends the first store's life, so the reads further down come from a new
        // store and cannot be answered by values still held in memory.
        Log log("test", false);
        PrefStore s(dir_, log);
        EXPECT_EQ(s.file(), storeFile());
        s.setInt("graphics.quality", 2);
        s.setString("player.name", "Officer Reyes");
        s.setInt("audio.volume", 80);
        s.setInt("audio.volume", 65);  // the last write wins
        EXPECT_EQ(errorCount(log), 0u) << dump(log);
    }
    ASSERT_TRUE(fs::is_regular_file(storeFile()));
    Log log("test", false);
    PrefStore s(dir_, log);
    EXPECT_EQ(s.getInt("graphics.quality"), 2);
    EXPECT_EQ(s.getString("player.name"), "Officer Reyes");
    EXPECT_EQ(s.getInt("audio.volume"), 65);
    EXPECT_EQ(errorCount(log), 0u) << dump(log);
    EXPECT_TRUE(backups().empty());
}

TEST_F(PrefStoreTest, AbsentKeysReadAsTheDefault) {
    Log log("test", false);
    PrefStore s(dir_, log);
    s.setInt("present", 1);
    EXPECT_EQ(s.getInt("missing"), 0);
    EXPECT_EQ(s.getInt("missing", 42), 42);
    // The smallest integer must come back unchanged as a default, so it cannot double as an
    // internal mark for a missing key.
    EXPECT_EQ(s.getInt("missing", INT32_MIN), INT32_MIN);
    EXPECT_EQ(s.getString("missing"), "");
    EXPECT_EQ(s.getString("missing", "fallback"), "fallback");
    EXPECT_FALSE(s.hasKey("missing"));
    EXPECT_EQ(s.typeOf("missing"), std::nullopt);
    EXPECT_FALSE(s.hasKey("Present")) << "keys are case-sensitive";
    EXPECT_FALSE(s.hasKey(""));
}

TEST_F(PrefStoreTest, SettingTheOtherTypeReplacesTheValue) {
    {
        Log log("test", false);
        PrefStore s(dir_, log);
        // Both directions are covered: "a" goes from text to integer and "b" from integer to text.
        s.setString("a", "text");
        s.setInt("a", 7);
        s.setInt("b", 7);
        s.setString("b", "text");

        EXPECT_TRUE(s.hasKey("a"));
        EXPECT_EQ(s.typeOf("a"), PrefStore::Type::Int);
        EXPECT_EQ(s.getInt("a"), 7);
        // A read of the wrong type gives the caller's default and does not convert the 7 to text.
        EXPECT_EQ(s.getString("a", "dflt"), "dflt");
        EXPECT_TRUE(s.hasKey("b"));
        EXPECT_EQ(s.typeOf("b"), PrefStore::Type::String);
        EXPECT_EQ(s.getString("b"), "text");
        EXPECT_EQ(s.getInt("b", -5), -5);
        // The mismatched reads above are a caller's mistake worth one line each, not one per frame.
        for (int i = 0; i < 10; ++i) s.getInt("b", -5);
        // By now "b" has been read as an integer eleven times, once in the check above and ten
        // times in the loop, and a single warning is expected. The filter on 'b' leaves out the
        // warning that the mismatched read of "a" may cause.
        size_t warnings = 0;
        for (const auto& l : log.lines())
            warnings += l.level == LogLevel::Warning && l.text.find("'b'") != std::string::npos;
        EXPECT_EQ(warnings, 1u) << dump(log);
    }
    Log log("test", false);
    PrefStore s(dir_, log);
    EXPECT_EQ(s.typeOf("a"), PrefStore::Type::Int);
    EXPECT_EQ(s.getInt("a"), 7);
    EXPECT_EQ(s.typeOf("b"), PrefStore::Type::String);
    EXPECT_EQ(s.getString("b"), "text");
    // Two rows for two keys: the change of type replaced the row and did not add a second one
    // beside it.
    EXPECT_EQ(rawSingle(storeFile(), "SELECT count(*) FROM prefs"), "2");
}

TEST_F(PrefStoreTest, Int32ExtremesRoundTrip) {
    // The limits and their neighbours catch narrowing or a sign error on the way through SQLite's
    // 64-bit integers. The default used in the reads, 12345, is not among them, so a missing key
    // cannot pass as a match.
    const int32_t values[] = {INT32_MIN, INT32_MIN + 1, -1, 0, 1, INT32_MAX - 1, INT32_MAX};
    {
        Log log("test", false);
        PrefStore s(dir_, log);
        for (size_t i = 0; i < std::size(values); ++i) s.setInt("v" + std::to_string(i), values[i]);
        for (size_t i = 0; i < std::size(values); ++i) EXPECT_EQ(s.getInt("v" + std::to_string(i), 12345), values[i]);
    }
    Log log("test", false);
    PrefStore s(dir_, log);
    for (size_t i = 0; i < std::size(values); ++i)
        EXPECT_EQ(s.getInt("v" + std::to_string(i), 12345), values[i]) << "index " << i;
}

TEST_F(PrefStoreTest, HostileKeysAndValuesAreStoredLiterally) {
    // The texts serve as keys and as values. The two with an embedded nul pass their length, since
    // a plain literal would end at the nul: 3 + 1 + 6 = 10 and 3 + 1 + 5 = 9. Together with the
    // bare "nul" they would fall onto one key if the store cut strings at the nul.
    const std::vector<std::string> texts = {
        "x'); DROP TABLE prefs;--",
        "'; DELETE FROM prefs; --",
        "\" OR 1=1 --",
        "it's",
        "''",
        "?1",
        ":key",
        "%s%n%d",
        "{} {0} {:>10}",
        "back\\slash",
        std::string("nul\0inside", 10),
        std::string("nul\0other", 9),
        "nul",
        "line\nbreak\ttab\r",
        "",
        " leading and trailing ",
    };
    {
        Log log("test", false);
        PrefStore s(dir_, log);
        s.setInt("canary", 99);
        for (size_t i = 0; i < texts.size(); ++i) {
            s.setString(texts[i], texts[i]);
            // The prefix keeps this integer row apart from the string row of the same text, which
            // would otherwise be replaced by it.
            s.setInt("int:" + texts[i], static_cast<int32_t>(i));
            s.setString("value" + std::to_string(i), texts[i]);
        }
        EXPECT_EQ(errorCount(log), 0u) << dump(log);
    }
    Log log("test", false);
    PrefStore s(dir_, log);
    EXPECT_EQ(s.getInt("canary"), 99) << "the table must still be there with its rows";
    for (size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        EXPECT_TRUE(s.hasKey(texts[i]));
        // The default "<absent>" equals none of the texts, so a lost row cannot look like a
        // correct answer.
        EXPECT_EQ(s.getString(texts[i], "<absent>"), texts[i]);
        EXPECT_EQ(s.getInt("int:" + texts[i], -1), static_cast<int32_t>(i));
        EXPECT_EQ(s.getString("value" + std::to_string(i), "<absent>"), texts[i]);
    }
    // One canary plus three rows for each of the 16 texts makes 49. A smaller number would mean
    // that two keys were merged, a larger one that a text had been split or run as SQL.
    EXPECT_EQ(rawSingle(storeFile(), "SELECT count(*) FROM prefs"), std::to_string(1 + 3 * texts.size()));
}

TEST_F(PrefStoreTest, UnicodeAndLongStringsRoundTrip) {
    // The long case is 200003 bytes, far beyond one page, so it also goes through SQLite's
    // overflow pages.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"name.de", "Bußgeldbescheid für Jürgen"},
        {"name.ja", "速度違反の取り締まり"},
        {"name.ar", "شرطة المرور"},
        {"emoji", "🚓💨🚨"},
        {"combining", "e\xCC\x81 vs \xC3\xA9"},  // decomposed and precomposed é must stay distinct
        {"ключ.юникод", "значение"},
        {"long", std::string(200000, 'z') + "end"},
    };
    {
        Log log("test", false);
        PrefStore s(dir_, log);
        for (const auto& [k, v] : cases) s.setString(k, v);
    }
    Log log("test", false);
    PrefStore s(dir_, log);
    for (const auto& [k, v] : cases) EXPECT_EQ(s.getString(k), v) << k;
    // Only the case of the last two letters differs from a stored key, and that must be enough to
    // miss it.
    EXPECT_FALSE(s.hasKey("name.DE"));
    EXPECT_EQ(errorCount(log), 0u) << dump(log);
}

TEST_F(PrefStoreTest, StoreRunsInWalModeAndEachSetIsVisibleToAnotherConnection) {
    // This store stays open to the end, so what the raw queries see cannot be explained by a write
    // made at closing.
    Log log("test", false);
    PrefStore s(dir_, log);
    s.setInt("laps", 3);
    // A second connection sees only committed data, so this shows the set did not wait in a transaction.
    EXPECT_EQ(rawSingle(storeFile(), "PRAGMA journal_mode"), "wal");
    // An integer is kept in int_value and a string in text_value; the second query below follows
    // the same key into the other column.
    EXPECT_EQ(rawSingle(storeFile(), "SELECT int_value FROM prefs WHERE key = 'laps'"), "3");
    s.setString("laps", "three");
    EXPECT_EQ(rawSingle(storeFile(), "SELECT text_value FROM prefs WHERE key = 'laps'"), "three");
}

TEST_F(PrefStoreTest, ConcurrentWritersFromSeveralThreadsAllLand) {
    // Both are constant expressions, which lets the lambda use kEach without capturing it.
    constexpr int kThreads = 4, kEach = 100;
    {
        Log log("test", false);
        PrefStore s(dir_, log);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&s, t] {
                for (int i = 0; i < kEach; ++i) {
                    // The value encodes its writer and step: thread 2 at step 37 writes 2037.
                    // Steps stay below 100, so no two writes share a value and a mix-up between
                    // threads would show.
                    s.setInt("t" + std::to_string(t) + "." + std::to_string(i), t * 1000 + i);
                    // Reads a key this same thread has already written, since i / 2 is at most i.
                    // The read is there to overlap with the other threads' writes; its result is
                    // checked later, after the restart.
                    s.getInt("t" + std::to_string(t) + "." + std::to_string(i / 2));
                }
            });
        // The threads hold a reference to the store, so they must have ended before the block
        // destroys it.
        for (auto& th : threads) th.join();
        EXPECT_EQ(errorCount(log), 0u) << dump(log);
    }
    Log log("test", false);
    PrefStore s(dir_, log);
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kEach; ++i)
            ASSERT_EQ(s.getInt("t" + std::to_string(t) + "." + std::to_string(i), -1), t * 1000 + i);
}

TEST_F(PrefStoreTest, MalformedRowsReadAsAbsentAndAreRepairedByTheNextSet) {
    {
        Log log("test", false);
        PrefStore s(dir_, log);
        s.setInt("good", 1);
    }
    // Written after the store has closed, as rows a store would not write itself. The integer
    // column keeps 'abc' as text because it does not look like a number, and 1099511627776 is 2 to
    // the 40th, too wide for 32 bits. The other two have no text at all and an unknown type.
    rawSql(storeFile(), "INSERT INTO prefs VALUES('text-in-int', 'int', 'abc', NULL);"
                        "INSERT INTO prefs VALUES('too-wide', 'int', 1099511627776, NULL);"
                        "INSERT INTO prefs VALUES('null-string', 'string', NULL, NULL);"
                        "INSERT INTO prefs VALUES('odd-type', 'float', 1, NULL);");
    Log log("test", false);
    PrefStore s(dir_, log);
    EXPECT_EQ(s.getInt("good"), 1);
    for (const char* key : {"text-in-int", "too-wide", "null-string", "odd-type"}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(s.hasKey(key));
        EXPECT_EQ(s.getInt(key, 5), 5);
        EXPECT_TRUE(log.contains(LogLevel::Warning, std::string("'") + key + "'")) << dump(log);
        // The set has to replace the malformed row under the same key, and the read after it
        // proves that the bad row no longer hides the key.
        s.setInt(key, 9);
        EXPECT_EQ(s.getInt(key), 9);
    }
    EXPECT_TRUE(backups().empty()) << "a few odd rows are no reason to throw the whole file away";
}

TEST_F(PrefStoreTest, EmptyFileIsTakenAsANewStoreWithAWarning) {
    // The store creates its own folder, but here a file must be in place before the store starts.
    fs::create_directories(dir_);
    // SQLite itself takes a file of zero bytes for a new database and reports no error, so the
    // warning checked below has to come from the store's own look at the file.
    writeBytes(storeFile(), "");
    Log log("test", false);
    PrefStore s(dir_, log);
    s.setInt("x", 1);
    EXPECT_EQ(s.getInt("x"), 1);
    EXPECT_EQ(errorCount(log), 0u) << dump(log);
    EXPECT_TRUE(log.contains(LogLevel::Warning, "empty (0 bytes)")) << "an emptied save deserves a word\n" << dump(log);
    EXPECT_TRUE(backups().empty());
}

TEST_F(PrefStoreTest, EverySaveIsDurableThroughAPowerCut) {
    Log log("test", false);
    PrefStore s(dir_, log);
    // SQLite reports 2 for FULL, the level at which it syncs the write-ahead log at each commit.
    // The test checks that setting; it does not imitate a power cut.
    EXPECT_EQ(s.synchronousLevel(), 2) << "synchronous=FULL";
}

// --- damaged files ---

struct DamageCase {
    // Becomes the last part of the test's name, so it has to be made of letters, digits and
    // underscores and be unique in the table.
    const char* name;
    // Puts the damaged thing at `file`; returns the bytes that must survive in the backup
    // (for a directory: the bytes of the file inside it).
    std::function<std::string(const fs::path& scratch, const fs::path& file)> make;
    // Tells the test to compare the file inside the moved folder, since a folder has no bytes of
    // its own to compare.
    bool isDirectory = false;
};

// GoogleTest finds this through the parameter's namespace and prints the case name; without it,
// the report would show the object's raw bytes.
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class PrefStoreDamageTest : public PrefStoreTest, public ::testing::WithParamInterface<DamageCase> {};

// The generator's sequence is fixed by the C++ standard, so one seed gives the same bytes in every
// run and a failure can be repeated. Callers pass different seeds so that no two pieces of noise
// are alike.
std::string garbage(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string out(n, '\0');
    for (auto& c : out) c = static_cast<char>(rng());
    return out;
}

const DamageCase kDamageCases[] = {
    {"RandomBytes",
     [](const fs::path&, const fs::path& f) {
         auto b = garbage(8192, 1);
         writeBytes(f, b);
         return b;
     }},
    {"PlainText",
     [](const fs::path&, const fs::path& f) {
         std::string b = "volume=80\nquality=high\n";
         writeBytes(f, b);
         return b;
     }},
    {"TruncatedToHalf",
     [](const fs::path& scratch, const fs::path& f) {
         auto b = healthyStoreBytes(scratch);
         // The header survives and still describes the full size, while the pages in the second
         // half are gone.
         b.resize(b.size() / 2);
         writeBytes(f, b);
         return b;
     }},
    {"TruncatedInsideTheHeader",
     [](const fs::path& scratch, const fs::path& f) {
         auto b = healthyStoreBytes(scratch);
         // SQLite's file header is 100 bytes long, so 60 bytes end in the middle of it.
         b.resize(60);
         writeBytes(f, b);
         return b;
     }},
    {"PagesOverwritten",
     [](const fs::path& scratch, const fs::path& f) {
         // Everything from offset 4096 on becomes noise of the same length, so the file size still
         // agrees with the header and the damage shows only when the later pages are read.
         auto b = healthyStoreBytes(scratch);
         // Keep the header intact so the file still looks like a database at first sight.
         auto noise = garbage(b.size() - 4096, 2);
         b.replace(4096, noise.size(), noise);
         writeBytes(f, b);
         return b;
     }},
    {"WrongTableShape",
     [](const fs::path&, const fs::path& f) {
         // A sound database whose prefs table has other columns. The test later checks that its
         // row 'a' has not found its way into the fresh store.
         rawSql(f, "CREATE TABLE prefs(name TEXT PRIMARY KEY, value BLOB); INSERT INTO prefs VALUES('a', x'00');");
         return readBytes(f);
     }},
    {"ForeignDatabase",
     [](const fs::path&, const fs::path& f) {
         rawSql(f, "CREATE TABLE lap_times(track TEXT, ms INTEGER); INSERT INTO lap_times VALUES('docks', 61234);");
         return readBytes(f);
     }},
    {"PrefsIsAView",
     [](const fs::path&, const fs::path& f) {
         // The view offers the very columns the store uses, so a check of column names alone would
         // accept it although it cannot be written like a table.
         rawSql(f, "CREATE VIEW prefs AS SELECT 'k' AS key, 'int' AS type, 1 AS int_value, NULL AS text_value;");
         return readBytes(f);
     }},
    {"Directory",
     [](const fs::path&, const fs::path& f) {
         // Makes a folder at the path where the file belongs.
         fs::create_directories(f);
         std::string b = "keep me";
         writeBytes(f / "inside.txt", b);
         return b;
     },
     true},
};

TEST_P(PrefStoreDamageTest, DamagedFileIsMovedAsideIntactAndAFreshStoreWorks) {
    const DamageCase& c = GetParam();
    fs::create_directories(dir_);
    // The folder has to exist before the case plants its file. The scratch root is passed as well,
    // for the cases that first build a healthy store to damage.
    const std::string original = c.make(root_, storeFile());
    // An assertion inside the case's helpers ends only that helper. Without this check the test
    // would go on with a file that was not set up.
    ASSERT_FALSE(HasFatalFailure());

    {
        Log log("test", false);
        PrefStore s(dir_, log);

        // Nothing has been read or set yet, so the backup must already have been made while the
        // store was being constructed.
        auto moved = backups();
        ASSERT_EQ(moved.size(), 1u) << dump(log);
        const fs::path backup = moved[0];
        // The log must name both the original path and the backup's path, so that a user can find
        // the file that was moved.
        EXPECT_TRUE(log.contains(LogLevel::Error, storeFile().string())) << dump(log);
        EXPECT_TRUE(log.contains(LogLevel::Error, backup.string())) << dump(log);
        if (c.isDirectory) {
            ASSERT_TRUE(fs::is_directory(backup));
            EXPECT_TRUE(sameBytes(readBytes(backup / "inside.txt"), original));
        } else {
            EXPECT_TRUE(sameBytes(readBytes(backup), original));
        }

        // What a damaged store of ours still holds is salvaged (see the salvage test); a foreign
        // or unreadable file gives nothing.
        if (s.hasKey("key.1")) {
            EXPECT_EQ(s.getString("key.1"), std::string(120, 'b'));
        }
        EXPECT_FALSE(s.hasKey("a"));
        s.setInt("after", 5);
        s.setString("name", "fresh");
        EXPECT_EQ(s.getInt("after"), 5);
        EXPECT_TRUE(fs::is_regular_file(storeFile())) << "the fresh store must be a file on disk, not memory";
    }

    // The fresh store is a proper one: it persists and the next start is clean.
    Log log("test", false);
    PrefStore s(dir_, log);
    EXPECT_EQ(s.getInt("after"), 5);
    EXPECT_EQ(s.getString("name"), "fresh");
    EXPECT_EQ(errorCount(log), 0u) << dump(log);
    // Still one backup after the second start: the fresh store was accepted as it is and not moved
    // aside in its turn.
    EXPECT_EQ(backups().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, PrefStoreDamageTest, ::testing::ValuesIn(kDamageCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrefStoreTest, WalCompanionsTravelWithTheDamagedFile) {
    fs::create_directories(dir_);
    // Three sizes and three seeds, so a companion file that ended up under the wrong name would
    // not compare equal.
    const std::string mainBytes = garbage(4096, 3), walBytes = garbage(5000, 4), shmBytes = garbage(32768, 5);
    writeBytes(storeFile(), mainBytes);
    writeBytes(dir_ / "prefs.db-wal", walBytes);
    writeBytes(dir_ / "prefs.db-shm", shmBytes);

    Log log("test", false);
    PrefStore s(dir_, log);
    auto moved = backups();
    ASSERT_EQ(moved.size(), 1u) << dump(log);
    EXPECT_TRUE(sameBytes(readBytes(moved[0]), mainBytes));
    EXPECT_TRUE(sameBytes(readBytes(moved[0].string() + "-wal"), walBytes));
    // The -shm is only an index SQLite rebuilds from the WAL on any open, so it travels but
    // need not stay byte-identical.
    EXPECT_TRUE(fs::exists(moved[0].string() + "-shm"));
    // Passes when there is no -shm beside the fresh store, or when it holds other bytes. What must
    // not happen is that the damaged index stays next to the new file.
    EXPECT_FALSE(fs::exists(dir_ / "prefs.db-shm") && readBytes(dir_ / "prefs.db-shm") == shmBytes);
    s.setInt("x", 1);
    EXPECT_EQ(s.getInt("x"), 1);
}

TEST_F(PrefStoreTest, RepeatedDamageNeverOverwritesAnEarlierBackup) {
    fs::create_directories(dir_);
    std::vector<std::string> originals;
    // In every round new damage lands on the path of the fresh store left by the round before. The
    // rounds follow each other within moments, so backup names have to differ even when they are
    // made almost at once.
    for (unsigned round = 0; round < 3; ++round) {
        originals.push_back(garbage(3000 + round, 10 + round));
        writeBytes(storeFile(), originals.back());
        Log log("test", false);
        PrefStore s(dir_, log);
        s.setInt("round", static_cast<int32_t>(round));
        ASSERT_EQ(backups().size(), round + 1) << dump(log);
    }
    // Every original is still somewhere, each in a file of its own.
    auto moved = backups();
    std::vector<std::string> contents;
    // Content is compared and not names, so the check does not depend on how backups are named or
    // in which order they sort.
    for (const auto& b : moved) contents.push_back(readBytes(b));
    for (size_t i = 0; i < originals.size(); ++i)
        EXPECT_EQ(std::count(contents.begin(), contents.end(), originals[i]), 1) << "original " << i;
}

TEST_F(PrefStoreTest, UnwritableDataFolderFallsBackToMemoryForTheSession) {
    // A regular file where a folder should be stops even root from creating the store.
    writeBytes(root_ / "blocker", "not a folder");
    // No folder can be created below a regular file, so the path fails for every user.
    const fs::path dir = root_ / "blocker" / "data";
    Log log("test", false);
    PrefStore s(dir, log);
    EXPECT_TRUE(log.contains(LogLevel::Error, dir.string())) << dump(log);
    EXPECT_TRUE(log.contains(LogLevel::Error, "in memory")) << dump(log);
    s.setInt("volume", 70);
    s.setString("name", "Reyes");
    EXPECT_EQ(s.getInt("volume"), 70);
    EXPECT_EQ(s.getString("name"), "Reyes");
    EXPECT_TRUE(s.hasKey("volume"));
    // The fallback must not clear its way by removing or overwriting the file that stands there.
    EXPECT_EQ(readBytes(root_ / "blocker"), "not a folder");
}

// Refuses every file growth while alive, the way a full disk does (root ignores permissions,
// but not this limit).
class NoFileGrowth {
public:
    NoFileGrowth() {
        // A process that goes over the file size limit gets SIGXFSZ, whose default action ends it.
        // With the signal ignored the write fails with an error instead, which is what the store
        // is to be tested with.
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &oldAction_);
        getrlimit(RLIMIT_FSIZE, &oldLimit_);
        rlimit tight = oldLimit_;
        // Only the soft limit is lowered. The hard limit stays as it was, since an unprivileged
        // process could not raise it again in the destructor.
        tight.rlim_cur = 0;
        active_ = setrlimit(RLIMIT_FSIZE, &tight) == 0;
    }
    // The limit is lifted before the old signal action returns; in the other order, a write
    // between the two calls could end the process.
    ~NoFileGrowth() {
        setrlimit(RLIMIT_FSIZE, &oldLimit_);
        sigaction(SIGXFSZ, &oldAction_, nullptr);
    }
    // A copy would restore the process-wide limit and signal action a second time, perhaps while
    // another guard still needs them.
    NoFileGrowth(const NoFileGrowth&) = delete;
    NoFileGrowth& operator=(const NoFileGrowth&) = delete;
    // Lets a test stop when the limit could not be set, so that it does not pass with writes that
    // were never refused.
    bool active() const { return active_; }

private:
    struct sigaction oldAction_ {};
    rlimit oldLimit_{};
    bool active_ = false;
};

TEST_F(PrefStoreTest, FailedWriteIsLoggedKeptForTheSessionAndSavedLater) {
    // Declared outside the block so that it outlives the store and also holds what the store logs
    // while closing.
    Log log("test", false);
    {
        PrefStore s(dir_, log);
        s.setInt("before", 1);
        {
            // Guards just the two sets. The store was opened and "before" was written while the
            // disk still had room.
            NoFileGrowth full;
            ASSERT_TRUE(full.active());
            EXPECT_NO_THROW(s.setString("replay.name", std::string(20000, 'r')));
            EXPECT_NO_THROW(s.setInt("volume", 40));
        }
        EXPECT_TRUE(log.contains(LogLevel::Error, "'replay.name'")) << dump(log);
        EXPECT_TRUE(log.contains(LogLevel::Error, "'volume'")) << dump(log);
        // Read with the limit lifted but before any further set, so these values come from what
        // the store kept after the failed writes.
        EXPECT_EQ(s.getString("replay.name"), std::string(20000, 'r'));
        EXPECT_EQ(s.getInt("volume"), 40);

        s.setInt("after", 2);  // the disk has room again: the held values go with this one
    }
    EXPECT_FALSE(log.contains(LogLevel::Error, "lost")) << dump(log);
    Log log2("test", false);
    PrefStore s(dir_, log2);
    EXPECT_EQ(s.getInt("before"), 1);
    EXPECT_EQ(s.getString("replay.name"), std::string(20000, 'r'));
    EXPECT_EQ(s.getInt("volume"), 40);
    EXPECT_EQ(s.getInt("after"), 2);
    EXPECT_EQ(errorCount(log2), 0u) << dump(log2);
}

TEST_F(PrefStoreTest, HealthyFileThatCannotBeWrittenIsLeftAloneAndStillRead) {
    // A store in the old rollback-journal mode: taking it over needs writes the disk refuses.
    fs::create_directories(dir_);
    rawSql(storeFile(), "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL, int_value INTEGER, "
                        "text_value TEXT) WITHOUT ROWID;"
                        "INSERT INTO prefs VALUES('volume', 'int', 55, NULL), ('name', 'string', NULL, 'Reyes');");
    // Taken before the store opens the file, to show at the end that not one byte of it changed.
    const std::string original = readBytes(storeFile());
    Log log("test", false);
    {
        // Declared before the store and so destroyed after it: closing the store happens under the
        // limit too, and the value 10 has no chance to reach the file at the last moment.
        NoFileGrowth full;
        ASSERT_TRUE(full.active());
        PrefStore s(dir_, log);
        EXPECT_EQ(s.getInt("volume"), 55);
        EXPECT_EQ(s.getString("name"), "Reyes");
        s.setInt("volume", 10);
        EXPECT_EQ(s.getInt("volume"), 10);
    }
    EXPECT_TRUE(log.contains(LogLevel::Error, "in memory")) << dump(log);
    EXPECT_TRUE(backups().empty()) << "a good file must not be moved aside for a full disk\n" << dump(log);
    EXPECT_TRUE(sameBytes(readBytes(storeFile()), original));

    Log log2("test", false);
    PrefStore s(dir_, log2);
    // The file still says 55. The 10 lived only in the session that could not write.
    EXPECT_EQ(s.getInt("volume"), 55);
    EXPECT_EQ(errorCount(log2), 0u) << dump(log2);
}

// --- salvage ---

// Byte offset of the page that holds `marker`, which must be on one page only.
std::optional<size_t> pageHolding(const std::string& bytes, const std::string& marker, size_t pageSize) {
    const size_t at = bytes.find(marker);
    // SQLite can leave old copies of a row in the unused space of other pages. With two hits it is
    // unclear which page is live, so the function gives up and the caller's assertion stops the
    // test.
    if (at == std::string::npos || bytes.find(marker, at + 1) != std::string::npos) return std::nullopt;
    // Integer division rounds down to the page start: with pages of 4096 bytes, a hit at 10000
    // gives 2 * 4096 = 8192.
    return at / pageSize * pageSize;
}

TEST_F(PrefStoreTest, ADamagedPageCostsOnlyTheRowsOnItAndTheLogSaysWhat) {
    {
        Log log("test", false);
        PrefStore s(dir_, log);
        s.setInt("coins", 4200);
        s.setInt("levels", 4);
        s.setString("PlayerName", "Reyes");
        // Enough rows between them, in key order, to fill many pages.
        for (int i = 0; i < 400; ++i) {
            char key[16];
            // Zero padding makes text order equal number order. By byte value the keys sort as
            // PlayerName, coins, key.000 to key.399, levels, so the named keys lie at both ends
            // and the damaged row in the middle.
            std::snprintf(key, sizeof key, "key.%03d", i);
            s.setString(key, "value of " + std::string(key) + std::string(100, '.'));
        }
    }
    // Asked of the file itself, since the page to overwrite must start and end exactly on a page
    // boundary.
    const size_t pageSize = std::stoul(rawSingle(storeFile(), "PRAGMA page_size"));
    std::string bytes = readBytes(storeFile());
    auto page = pageHolding(bytes, "value of key.200", pageSize);
    ASSERT_TRUE(page);
    // A view into the bytes, not a copy, so it has to be searched before the page is overwritten.
    // The check makes sure that the rows expected to survive are not on the page about to be lost.
    const std::string_view victim(bytes.data() + *page, pageSize);
    for (const char* kept : {"coins", "levels", "PlayerName"}) ASSERT_EQ(victim.find(kept), std::string::npos) << kept;
    bytes.replace(*page, pageSize, garbage(pageSize, 7));
    writeBytes(storeFile(), bytes);

    Log log("test", false);
    // The list names the keys the log is to report on. It mixes keys that survive, key.200 on the
    // damaged page, and "cars", which was never stored.
    PrefStore s(dir_, log, {"coins", "levels", "cars", "PlayerName", "key.200"});
    ASSERT_EQ(backups().size(), 1u) << "the damaged file is still moved aside whole\n" << dump(log);
    EXPECT_EQ(s.getInt("coins"), 4200) << dump(log);
    EXPECT_EQ(s.getInt("levels"), 4);
    EXPECT_EQ(s.getString("PlayerName"), "Reyes");
    EXPECT_FALSE(s.hasKey("key.200"));
    EXPECT_EQ(s.getString("key.000"), "value of key.000" + std::string(100, '.'));
    EXPECT_EQ(s.getString("key.399"), "value of key.399" + std::string(100, '.'));
    bool named = false;
    // All the conditions must hold for one and the same line; the words spread over several lines
    // would not count.
    for (const auto& l : log.lines())
        named = named || (l.text.find("salvaged") != std::string::npos && l.text.find("kept") != std::string::npos &&
                          l.text.find("'coins'") != std::string::npos && l.text.find("'levels'") != std::string::npos &&
                          l.text.find("lost 'key.200'") != std::string::npos);
    EXPECT_TRUE(named) << "one line names what was kept and what was lost\n" << dump(log);

    // The salvage is in the fresh file, not only in this session's memory.
    Log log2("test", false);
    // A second store opened without the key list reads the salvaged values back from the file.
    PrefStore again(dir_, log2);
    EXPECT_EQ(again.getInt("coins"), 4200);
    EXPECT_EQ(errorCount(log2), 0u) << dump(log2);
}

struct HeaderDamage {
    const char* name;
    int pageSize;    // of the store as it was made
    bool alsoAPage;  // one page of rows is overwritten too
};

// A damaged header hides every page from SQLite although they are fine: written anew, they read.
TEST_F(PrefStoreTest, ADamagedHeaderCostsOnlyWhatThePagesLost) {
    const HeaderDamage cases[] = {
        {"the header alone", 4096, false},
        {"the header of a store of 8 KiB pages", 8192, false},
        {"the header and a page of rows", 4096, true},
    };
    for (const HeaderDamage& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        // Every case starts from an empty folder; the store and the backup of the case before
        // would otherwise upset the count of backups.
        fs::remove_all(dir_, ec);
        fs::create_directories(dir_);
        // SQLite takes a page size only for a database without content, or through VACUUM while it
        // is not in WAL mode. It therefore has to be set before the store opens the file and turns
        // WAL on.
        if (c.pageSize != 4096)
            rawSql(storeFile(), ("PRAGMA page_size = " + std::to_string(c.pageSize) + "; VACUUM;").c_str());
        {
            Log log("test", false);
            PrefStore s(dir_, log);
            s.setInt("coins", 4200);
            s.setInt("levels", 4);
            for (int i = 0; i < 307; ++i) {
                char key[16];
                std::snprintf(key, sizeof key, "row.%03d", i);
                s.setString(key, "value of " + std::string(key) + std::string(60, '.'));
            }
        }
        // Makes sure that the store kept the page size it was given; otherwise the 8 KiB case
        // would quietly repeat the first one.
        ASSERT_EQ(rawSingle(storeFile(), "PRAGMA page_size"), std::to_string(c.pageSize));
        std::string bytes = readBytes(storeFile());
        // Replaces exactly the 100 bytes of SQLite's file header. The rest of the first page,
        // which follows directly, stays as it was.
        bytes.replace(0, 100, garbage(100, 11));
        if (c.alsoAPage) {
            auto page = pageHolding(bytes, "value of row.150", static_cast<size_t>(c.pageSize));
            ASSERT_TRUE(page);
            bytes.replace(*page, static_cast<size_t>(c.pageSize), garbage(static_cast<size_t>(c.pageSize), 12));
        }
        writeBytes(storeFile(), bytes);

        Log log("test", false);
        PrefStore s(dir_, log, {"coins", "levels", "row.150"});
        ASSERT_EQ(backups().size(), 1u) << dump(log);
        EXPECT_EQ(s.getInt("coins"), 4200) << dump(log);
        EXPECT_EQ(s.getInt("levels"), 4);
        int rows = 0;
        for (int i = 0; i < 307; ++i) {
            char key[16];
            std::snprintf(key, sizeof key, "row.%03d", i);
            rows += s.hasKey(key);
        }
        EXPECT_TRUE(log.contains(LogLevel::Warning, "header was")) << dump(log);
        if (c.alsoAPage) {
            EXPECT_FALSE(s.hasKey("row.150"));
            // A row takes at least 7 bytes of key and 76 of value, so a page of 4096 bytes holds
            // no more than 49 rows. Losing one page leaves at least 307 - 49 = 258.
            EXPECT_GT(rows, 250);
            EXPECT_TRUE(log.contains(LogLevel::Warning, "lost 'row.150'")) << dump(log);
        } else {
            EXPECT_EQ(rows, 307);
            EXPECT_TRUE(log.contains(LogLevel::Warning, "lost nothing")) << dump(log);
        }
        // What was salvaged is in the fresh file, which opens cleanly.
        Log again("test", false);
        // Opened while the first store is still open, so it can find only what has already been
        // written to the file.
        PrefStore t(dir_, again);
        EXPECT_EQ(t.getInt("levels"), 4);
        EXPECT_EQ(errorCount(again), 0u) << dump(again);
    }
}

// --- files that cannot be opened are not damaged ---

// Runs the store tool, as the unprivileged user when this test runs as root (root reads any
// file whatever its permissions); returns its standard output.
std::string runTool(const std::vector<std::string>& args, std::string& errors) {
    std::string cmd;
    // The numeric ids match those in chownToTool, so files handed over there belong to the user
    // the tool runs as.
    if (geteuid() == 0) cmd = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    cmd += IC_STORE_TOOL;
    // Single quotes keep spaces and shell characters in a path literal. An argument must not
    // contain a single quote itself.
    for (const auto& a : args) cmd += " '" + a + "'";
    // The process id keeps test processes that run at the same time from sharing one error file.
    const fs::path err = fs::temp_directory_path() / ("ic_store_tool_err-" + std::to_string(getpid()));
    cmd += " 2>" + err.string();
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    // Read after pclose, which waits for the tool to end, so its error output is complete by then.
    errors = readBytes(err);
    fs::remove(err);
    return out;
}

// Starts a test with a healthy store holding coins = 4200 and remembers its bytes, so a test can
// show that a file which could not be opened or written was left untouched.
class PrefStoreAccessTest : public PrefStoreTest {
protected:
    void SetUp() override {
        PrefStoreTest::SetUp();
        // mkdtemp creates a folder that only its owner may enter. The tool may run as another user
        // and needs to read and pass through it.
        fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
        {
            Log log("test", false);
            PrefStore s(dir_, log);
            s.setInt("coins", 4200);
        }
        // Taken after the store has closed, when its rows are in the main file.
        original_ = readBytes(storeFile());
    }
    void chownToTool(const fs::path& p) {
        // Only root can give files away. Without root the tool runs as the same user and owns them
        // already.
        if (geteuid() == 0) {
            ASSERT_EQ(chown(p.c_str(), 65534, 65534), 0) << std::strerror(errno);
        }
    }
    std::string original_;
};

TEST_F(PrefStoreAccessTest, AStoreWithoutPermissionsStaysWhereItIsAndReadsAgainOnceAllowed) {
    // The tool owns the folder and could rename the file in it, so a file still in place shows
    // that the store chose to leave it.
    chownToTool(dir_);
    fs::permissions(storeFile(), fs::perms::none);
    std::string log;
    // The value printed is the default and one error is counted. The second argument receives the
    // tool's error output, which the next check searches.
    EXPECT_EQ(runTool({dir_.string(), "get", "coins"}, log), "value=0\nerrors=1\n") << log;
    EXPECT_NE(log.find("left as it is"), std::string::npos) << log;
    EXPECT_TRUE(backups().empty()) << "a file that cannot be opened is not a damaged one\n" << log;
    EXPECT_TRUE(sameBytes(readBytes(storeFile()), original_));

    chownToTool(storeFile());
    fs::permissions(storeFile(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(runTool({dir_.string(), "get", "coins"}, log), "value=4200\nerrors=0\n") << log;
}

TEST_F(PrefStoreAccessTest, AReadableStoreInAReadOnlyFolderShowsItsValues) {
    // The tool may read the folder and the file and write neither.
    const auto readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    const auto x = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    fs::permissions(storeFile(), readOnly);
    // Without write permission on the folder, the tool cannot create the -wal and -shm files that
    // a store in WAL mode normally needs beside it.
    fs::permissions(dir_, readOnly | x);
    std::string log;
    // The stored value is shown although one error is reported, so reading goes on where saving is
    // not possible.
    EXPECT_EQ(runTool({dir_.string(), "get", "coins"}, log), "value=4200\nerrors=1\n") << log;
    // Given back before the checks, so that TearDown can delete the folder's content even when the
    // test does not run as root.
    fs::permissions(dir_, fs::perms::owner_all | readOnly | x);
    EXPECT_TRUE(backups().empty()) << log;
    EXPECT_TRUE(sameBytes(readBytes(storeFile()), original_));
}

TEST_F(PrefStoreAccessTest, RunningOutOfFileHandlesLeavesTheStoreAlone) {
    // Every handle below the lowest free one is taken: a limit there leaves no room for a new one.
    const int lowestFree = dup(0);
    ASSERT_GE(lowestFree, 0);
    close(lowestFree);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    {
        Log log("test", false);
        rlimit tight = old;
        tight.rlim_cur = static_cast<rlim_t>(lowestFree);
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
        {
            // The store is also destroyed under the limit, so it cannot save the 10 while closing.
            // The checks in this block do not end the test on failure, so the old limit is
            // restored in any case.
            PrefStore s(dir_, log);
            s.setInt("coins", 10);  // this session plays from memory
            EXPECT_EQ(s.getInt("coins"), 10);
        }
        setrlimit(RLIMIT_NOFILE, &old);
        EXPECT_TRUE(log.contains(LogLevel::Error, "in memory")) << dump(log);
    }
    EXPECT_TRUE(backups().empty());
    EXPECT_TRUE(sameBytes(readBytes(storeFile()), original_));
    Log log("test", false);
    PrefStore s(dir_, log);
    // With handles available again, the value from before the failed session is back.
    EXPECT_EQ(s.getInt("coins"), 4200);
}

// --- locks and batches ---

TEST_F(PrefStoreTest, ASaveHeldBackByAnotherProcesssLockIsMadeAtExit) {
    Log log("test", false);
    {
        PrefStore s(dir_, log);
        s.setInt("coins", 1);
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(storeFile().c_str(), &other), SQLITE_OK);
        // BEGIN IMMEDIATE takes the write lock at once. In WAL mode others can still read, but a
        // write by the store has to wait or fail.
        ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        s.setInt("coins", 4700);
        EXPECT_TRUE(log.contains(LogLevel::Error, "'coins'")) << dump(log);
        EXPECT_EQ(s.getInt("coins"), 4700);
        // The other writer lets go a moment after the game starts to close.
        std::thread release([other] {
            std::this_thread::sleep_for(std::chrono::milliseconds(800));
            sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_close(other);
        });
        // Joining here would release the lock before the store closes, and the case under test
        // would not occur. The thread holds its own copy of the connection pointer, so it can
        // outlive this block.
        release.detach();
    }
    EXPECT_FALSE(log.contains(LogLevel::Error, "lost")) << dump(log);
    Log log2("test", false);
    PrefStore s(dir_, log2);
    EXPECT_EQ(s.getInt("coins"), 4700);
}

TEST_F(PrefStoreTest, ABatchIsSavedWholeOrNotAtAll) {
    {
        Log log("test", false);
        PrefStore s(dir_, log);
        s.setInt("coins", 9000);
        s.batch([&] {
            // Not the "cars" that the helper sets further down, so the absence check at the end
            // speaks only about the killed batch.
            s.setInt("carss", 1);
            // The inner batch ends here, but it must not write on its own: the raw query below
            // still finds 9000. Only the end of the outer batch stores 9000 - 7000 = 2000.
            s.batch([&] { s.setInt("coins", s.getInt("coins") - 7000); });
            EXPECT_EQ(s.getInt("coins"), 2000) << "reads inside a batch see its sets";
            EXPECT_EQ(rawSingle(storeFile(), "SELECT int_value FROM prefs WHERE key = 'coins'"), "9000")
                << "nothing reaches the file before the batch ends";
        });
        EXPECT_EQ(rawSingle(storeFile(), "SELECT int_value FROM prefs WHERE key = 'coins'"), "2000");
        EXPECT_EQ(errorCount(log), 0u) << dump(log);
    }

    // Killed in the middle of a batch: none of it is on disk.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the pipe. Its two original pipe ends are then closed,
    // since only the copy is needed.
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::string exe = IC_STORE_TOOL, dirArg = dir_.string(), mode = "hang-in-batch", k1 = "cars", v1 = "1",
                k2 = "coins", v2 = "0";
    char* argv[] = {exe.data(), dirArg.data(), mode.data(), k1.data(), v1.data(), k2.data(), v2.data(), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // As long as this process held a write end, the read below would never see the end of the
    // stream if the child died early.
    close(fds[1]);
    char line[32] = {};
    FILE* in = fdopen(fds[0], "r");
    // Blocks until the child reports that it is inside the batch, so the kill cannot come too
    // soon.
    ASSERT_NE(std::fgets(line, sizeof line, in), nullptr);
    EXPECT_STREQ(line, "inside\n");
    kill(pid, SIGKILL);
    // Waits until the child is really gone, and its file locks with it, before the store is opened
    // again.
    waitpid(pid, nullptr, 0);
    std::fclose(in);
    Log log("test", false);
    PrefStore s(dir_, log);
    EXPECT_FALSE(s.hasKey("cars"));
    // The value of the finished batch stands; the 0 from the killed one is not there.
    EXPECT_EQ(s.getInt("coins"), 2000);
}

// --- crash durability ---

// Starts `exe` with `args`, reads its confirmations (a number a line) until `killAfter`, kills it
// hard, and returns the last number it confirmed.
std::optional<long> runAndKill(std::string exe, std::vector<std::string> args, long killAfter, std::string& problem) {
    // A child that cannot be started, stops early or ends in another way than by the kill gives no
    // number; the reason then goes into the problem text.
    int fds[2];
    if (pipe(fds) != 0) {
        problem = "pipe failed";
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    // The pointers refer to the strings in exe and args, which are passed by value and live until
    // the function returns. The list has to end with a null pointer.
    std::vector<char*> argv{exe.data()};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        // posix_spawn returns the error number instead of setting errno, so the message is made
        // from rc.
        problem = "cannot start " + exe + ": " + std::strerror(rc);
        return std::nullopt;
    }

    FILE* in = fdopen(fds[0], "r");
    long last = 0;
    char line[64];
    // The limit is tested first, so no further line is read once the wanted number is reached. The
    // loop also ends when the child closes its output.
    while (last < killAfter && std::fgets(line, sizeof line, in)) {
        if (std::strchr(line, '\n')) last = std::strtol(line, nullptr, 10);  // only whole lines are promises
    }
    // Also correct when the child has already ended: it has not been waited for yet, so its
    // process id still belongs to it.
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    std::fclose(in);
    if (last < killAfter) {
        problem = exe + " stopped early after " + std::to_string(last) + " (status " + std::to_string(status) + ")";
        return std::nullopt;
    }
    // A child that finished by itself at the last moment would have closed its store in order, and
    // the test would then prove nothing about a crash.
    if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL) {
        problem = exe + " was not killed by the signal";
        return std::nullopt;
    }
    return last;
}

TEST_F(PrefStoreTest, ConfirmedSetsSurviveAKill9) {
    // The folder is kept from round to round, so each later writer starts on a store left behind
    // by a killed one.
    for (long killAfter : {1L, 37L, 400L, 3000L}) {
        SCOPED_TRACE("kill after " + std::to_string(killAfter));
        std::string problem;
        auto last = runAndKill(IC_STORE_WRITER, {dir_.string(), "100000000"}, killAfter, problem);
        ASSERT_TRUE(last) << problem;

        Log log("test", false);
        PrefStore s(dir_, log);
        const int32_t k = s.getInt("k", -1);
        // Not an exact match: between the last line read here and the kill, the writer may have
        // stored further numbers.
        EXPECT_GE(k, *last);
        EXPECT_EQ(errorCount(log), 0u) << "a killed writer must not leave a damaged store\n" << dump(log);
        EXPECT_TRUE(backups().empty());
    }
}

// Every save is checkpointed into the main file before it returns, so the log holds at most the
// save in flight, and a damaged log costs no save the game was told was made.
TEST_F(PrefStoreTest, ADamagedWriteAheadLogLosesNoAcknowledgedSave) {
    for (const char* where : {"its first frame", "all of it"}) {
        SCOPED_TRACE(where);
        std::error_code ec;
        fs::remove_all(dir_, ec);
        std::string problem;
        auto last = runAndKill(IC_STORE_TOOL, {dir_.string(), "fill", "300"}, 300, problem);
        ASSERT_TRUE(last) << problem;
        const fs::path wal = dir_ / "prefs.db-wal";
        std::string log = readBytes(wal);
        // A log starts with a 32-byte header, and each frame is a 24-byte header followed by one
        // page. This asks for more than one whole frame, 4152 bytes, so the edit below falls
        // inside existing data.
        ASSERT_GT(log.size(), 32u + 24u + 4096u) << "the killed writer leaves its log behind";
        // Either the whole log becomes noise, or 200 bytes from offset 1056 do, which lie within
        // the page of the first frame and break its checksum.
        if (std::string_view(where) == "all of it")
            log = garbage(log.size(), 13);
        else
            log.replace(32 + 24 + 1000, 200, garbage(200, 14));
        writeBytes(wal, log);

        Log l("test", false);
        PrefStore s(dir_, l);
        int rows = 0;
        // A row counts only when it holds its own number, so a mixed-up value is as bad as a
        // missing row.
        for (int i = 1; i <= 300; ++i) rows += s.getInt("row." + std::to_string(i), -1) == i;
        EXPECT_EQ(rows, 300) << dump(l);
        EXPECT_EQ(errorCount(l), 0u) << dump(l);
        EXPECT_TRUE(backups().empty());
    }
}

// A log that holds saves the main file lacks (one written where checkpoints were held back) and
// is damaged part of the way: what it cut off is named, and the damaged log is kept.
TEST_F(PrefStoreTest, ADamagedLogThatHeldUnsavedWorkSaysHowMuchWasLost) {
    fs::create_directories(dir_);
    const fs::path scratch = root_ / "writer";
    fs::create_directories(scratch);
    const fs::path db = scratch / "prefs.db";
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &raw), SQLITE_OK);
    // Automatic checkpoints are switched off, so every row stays in the log. The inserts run
    // outside a transaction and each commits by itself, giving at least one frame per row in row
    // order.
    std::string sql =
        "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0; CREATE TABLE prefs(key TEXT PRIMARY KEY "
        "NOT NULL, type TEXT NOT NULL, int_value INTEGER, text_value TEXT) WITHOUT ROWID;";
    for (int i = 1; i <= 40; ++i)
        sql += "INSERT INTO prefs VALUES('row." + std::to_string(i) + "', 'int', " + std::to_string(i) + ", NULL);";
    ASSERT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    // A copy of the file and its log as a crash would leave them, the connection still open.
    fs::copy_file(db, storeFile());
    std::string log = readBytes(scratch / "prefs.db-wal");
    // Closed only after both files have been copied, since closing the last connection would move
    // the log into the main file and delete it.
    sqlite3_close(raw);
    const size_t frame = 24 + 4096, damagedFrame = 20;
    // Frames are 4120 bytes here, so 25 of them and the header make 103032. The damage goes into
    // the frame with index 20 at offset 32 + 82400 + 524 = 82956, with intact frames before and
    // after it.
    ASSERT_GT(log.size(), 32 + frame * (damagedFrame + 5));
    log.replace(32 + frame * damagedFrame + 24 + 500, 100, garbage(100, 15));
    writeBytes(dir_ / "prefs.db-wal", log);
    const std::string damagedLog = log;

    Log l("test", false);
    PrefStore s(dir_, l);
    int kept = 0;
    for (int i = 1; i <= 40; ++i) kept += s.getInt("row." + std::to_string(i), -1) == i;
    // SQLite replays a log up to the first frame whose checksum fails and ignores what follows, so
    // the early rows survive and the later ones do not. The exact number depends on how many
    // frames an insert needs, hence a range.
    EXPECT_GT(kept, 10);
    EXPECT_LT(kept, 40);
    EXPECT_FALSE(s.hasKey("row.40"));
    // Derived from the rows that survived: if 16 were kept, the log has to speak of the last 24.
    const std::string said = "the last " + std::to_string(40 - kept) + " save(s)";
    EXPECT_TRUE(log.empty() || l.contains(LogLevel::Error, said)) << said << "\n" << dump(l);
    std::vector<fs::path> copies;
    for (const auto& e : fs::directory_iterator(dir_))
        if (e.path().filename().string().rfind("prefs.db-wal.corrupt-", 0) == 0) copies.push_back(e.path());
    ASSERT_EQ(copies.size(), 1u) << dump(l);
    // The copy is compared with the damaged bytes as they were planted, so it must have been made
    // before SQLite could change or delete the log.
    EXPECT_TRUE(sameBytes(readBytes(copies[0]), damagedLog));
}

}  // namespace

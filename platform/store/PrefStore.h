#pragma once
// PrefStore: the persistent key-value store of 32-bit integers and strings.
// Every set is committed to disk (durably, through a power cut) and copied from the write-ahead
// log into the main file before it returns; sets made inside batch() are committed together. A
// file SQLite reports damaged is moved aside (never overwritten), every row that still reads is
// salvaged into a fresh store (under a header written anew when the header is what is damaged),
// and the log says what was kept and what was lost; so does it for the saves a damaged
// write-ahead log cut off, whose copy is kept. A file that merely cannot be opened or written (permissions,
// a read-only folder, a lock, no file handles left) is left where it is: its values are read
// if they can be and the session plays from memory.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ic {

class Log;

class PrefStore {
public:
    enum class Type { Int, String };

    // Opens (or creates) the store file `prefs.db` inside `dataDir`, creating the folder if needed.
    // `knownKeys` are looked up one by one when a damaged file is salvaged, so that the log can
    // name those that were lost and a key past a damaged page is still found.
    PrefStore(const std::filesystem::path& dataDir, Log& log, std::vector<std::string> knownKeys = {});
    ~PrefStore();
    PrefStore(const PrefStore&) = delete;
    PrefStore& operator=(const PrefStore&) = delete;

    int32_t getInt(const std::string& key, int32_t absent = 0) const;
    void setInt(const std::string& key, int32_t value);
    std::string getString(const std::string& key, const std::string& absent = "") const;
    void setString(const std::string& key, const std::string& value);
    bool hasKey(const std::string& key) const;
    // Runs `writes`; the sets it makes (on any thread holding the call) reach the disk in one
    // transaction when it returns: after a crash either all of them are there or none. Reads
    // inside see the new values. Batches nest; only the outermost commits.
    void batch(const std::function<void()>& writes);
    // PRAGMA synchronous of the open file (2 is FULL), -1 when the session plays from memory.
    int synchronousLevel() const;
    // The type of the stored value, or nothing when the key is absent.
    std::optional<Type> typeOf(const std::string& key) const;

    const std::filesystem::path& file() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ic

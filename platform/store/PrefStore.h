#pragma once
// PrefStore: the persistent key-value store of 32-bit integers and strings.
// Every set is committed to disk before it returns. A corrupt or unreadable file is moved
// aside (never overwritten) and the game carries on with a fresh store.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace ic {

class Log;

class PrefStore {
public:
    enum class Type { Int, String };

    // Opens (or creates) the store file `prefs.db` inside `dataDir`, creating the folder if needed.
    PrefStore(const std::filesystem::path& dataDir, Log& log);
    ~PrefStore();
    PrefStore(const PrefStore&) = delete;
    PrefStore& operator=(const PrefStore&) = delete;

    int32_t getInt(const std::string& key, int32_t absent = 0) const;
    void setInt(const std::string& key, int32_t value);
    std::string getString(const std::string& key, const std::string& absent = "") const;
    void setString(const std::string& key, const std::string& value);
    bool hasKey(const std::string& key) const;
    // The type of the stored value, or nothing when the key is absent.
    std::optional<Type> typeOf(const std::string& key) const;

    const std::filesystem::path& file() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ic

#pragma once
// The persisted key-value settings store: a flat map from text keys to 32-bit integers and
// single-precision floats, kept in one SQLite database per player profile (WAL journal).
//
// Contract the game relies on:
// - A read names a key and optionally a default; a missing key gives the default (0 / 0.0f).
// - Writes replace the value and are durable when the call returns: with Durability::Full each
//   write is one committed statement whose log is synced to disk, so neither a killed process
//   nor a power cut loses a write that returned. Nothing is ever deleted.
// - Int/float mix: a key holds one value of one kind, the kind of its last write. Reading it as
//   the other kind gives the caller's default (as a typical platform settings store does); the
//   value is not converted. HasKey is true for either kind, and writing the other kind replaces
//   the value and its kind.
// - Values are returned exactly as stored, with no range checks (readers decide what an out-of-
//   range value means for them).
// - Faults never throw: a damaged file is moved aside and a fresh profile starts; a location that
//   cannot be written (or a file another program holds, or that belongs to another program) gives
//   an in-memory profile for the session, starting from the values it holds; each is logged.
// - A write that fails after a sound open (the disk filled, another program took the lock) keeps
//   its value for the rest of the run, so the game never reads back an older value than it set;
//   the log says it was not saved, and the next write saves it first.
// One store belongs to one thread (the main thread); it is not synchronised.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

enum class StoreDurability {
    /// Sync the log on every commit: survives a killed process and a power cut (the default).
    Full,
    /// Sync only at checkpoints: survives a killed process; a power cut may lose the last writes.
    Process,
};

class SettingsStore {
public:
    enum class Backing { File, Memory };

    /// Opens (creating when missing, with its folders) the profile database at `path`, a plain
    /// file path (never read as a URI). A file that is not a database or fails its integrity
    /// check is renamed to "<path>.corrupt-<UTC time>" (a free name; never overwriting) and a
    /// fresh profile starts. A location that cannot be created or written (proved by a real write
    /// at open), a path that is not a regular file, or a database of another shape gives an
    /// in-memory store (keeping what could still be read). Never returns null.
    static std::unique_ptr<SettingsStore> Open(const std::string& path,
                                               StoreDurability durability = StoreDurability::Full);
    /// An empty store that lives only as long as the object (tests, fallbacks).
    static std::unique_ptr<SettingsStore> OpenInMemory();
    /// $XDG_DATA_HOME/korvath/profile.db when XDG_DATA_HOME is an absolute path, otherwise
    /// ~/.local/share/korvath/profile.db; empty when no home folder is known.
    static std::string DefaultPath();

    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    /// The integer under `key`; `defaultValue` when missing or stored as a float.
    int GetInt(std::string_view key, int defaultValue = 0);
    /// The float under `key`; `defaultValue` when missing or stored as an integer.
    float GetFloat(std::string_view key, float defaultValue = 0.0f);
    /// Stores `value` under `key`. Returns false (and logs why) when the write could not be made
    /// durable; the value is then kept in memory for this run (reads return it) and saved by the
    /// next write that succeeds. Callers may ignore the result: the game carries on, and the log
    /// says what was not saved.
    bool SetInt(std::string_view key, int value);
    /// As SetInt. A NaN is refused outright (the file cannot hold one): the key keeps its value.
    bool SetFloat(std::string_view key, float value);
    /// Whether `key` holds a value of either kind.
    bool HasKey(std::string_view key);

    Backing backing() const { return backing_; }
    /// The database file; empty for an in-memory store.
    const std::string& path() const { return path_; }
    /// Where a damaged file was moved to when this store was opened; empty otherwise.
    const std::string& quarantinedPath() const { return quarantined_; }
    /// How many values failed to save and are held in memory until a write succeeds.
    size_t unsavedCount() const { return unsaved_.size(); }

    /// Called after every completed write with the key written (observers, tests).
    void SetWriteObserver(std::function<void(std::string_view key)> observer) { observer_ = std::move(observer); }

private:
    SettingsStore() = default;
    struct Value {
        bool isFloat;
        int i;
        float f;
    };
    bool Prepare();
    void Close();
    void ReportFailure(const char* action, std::string_view key, int rc);
    bool Set(std::string_view key, Value value);
    int Write(std::string_view key, Value value);
    bool SaveUnsaved();
    const Value* Unsaved(std::string_view key) const;

    sqlite3* db_ = nullptr;
    sqlite3_stmt* select_ = nullptr;
    sqlite3_stmt* upsertInt_ = nullptr;
    sqlite3_stmt* upsertFloat_ = nullptr;
    Backing backing_ = Backing::Memory;
    std::string path_;
    std::string quarantined_;
    std::map<std::string, Value, std::less<>> unsaved_;  // failed writes, newest value per key
    std::function<void(std::string_view)> observer_;

    friend struct StoreOpener;
};

/// The process-wide current store, read and written anywhere in the game through static calls.
/// Until a store is installed the calls use an in-memory store (so tests and tools never touch
/// a player's profile).
class Prefs {
public:
    static int GetInt(std::string_view key, int defaultValue = 0) { return Current().GetInt(key, defaultValue); }
    static float GetFloat(std::string_view key, float defaultValue = 0.0f) {
        return Current().GetFloat(key, defaultValue);
    }
    static bool SetInt(std::string_view key, int value) { return Current().SetInt(key, value); }
    static bool SetFloat(std::string_view key, float value) { return Current().SetFloat(key, value); }
    static bool HasKey(std::string_view key) { return Current().HasKey(key); }

    /// The installed store (an in-memory one is installed on first use when none is).
    static SettingsStore& Current();
    /// Installs `store` as the current one and returns the previous (null when there was none).
    static std::unique_ptr<SettingsStore> Install(std::unique_ptr<SettingsStore> store);
    /// Opens `path` (or DefaultPath() when empty) and installs it; an unknown home folder gives an
    /// in-memory store with a warning.
    static SettingsStore& OpenProfile(const std::string& path);
    /// Installs a fresh in-memory store (tests).
    static SettingsStore& UseInMemory();
    /// Closes the current store; the next call installs an in-memory one.
    static void Close();
};

}  // namespace engine

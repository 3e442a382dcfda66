#include "engine/store/SettingsStore.h"

#include <pwd.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <system_error>
#include <utility>

#include "engine/core/Debug.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

// No declared type on `value`: a column without affinity keeps each value's own kind, so a
// float of 5.0 stays a float instead of being folded into the integer 5.
#define KORVATH_PREFS_TABLE "prefs(key TEXT PRIMARY KEY NOT NULL, value NOT NULL) WITHOUT ROWID"
constexpr const char* kSchema = "CREATE TABLE IF NOT EXISTS " KORVATH_PREFS_TABLE;
// The text SQLite keeps for the table: a file whose schema is anything but this one table is not
// a profile (other columns or column types, triggers, indexes, views, other tables).
constexpr const char* kStoredSchema = "CREATE TABLE " KORVATH_PREFS_TABLE;
#undef KORVATH_PREFS_TABLE
// Waiting for another program's lock: short at open (the write that proves the file writable),
// and short for each later write, which runs on the main thread.
constexpr int kOpenBusyMs = 200;
constexpr int kWriteBusyMs = 250;
constexpr const char* kSelect = "SELECT value FROM prefs WHERE key = ?1";
constexpr const char* kUpsert = "INSERT OR REPLACE INTO prefs(key, value) VALUES(?1, ?2)";

enum class OpenResult { Ok, Damaged, Unwritable, Foreign };

struct Attempt {
    OpenResult result = OpenResult::Ok;
    std::string reason;
};

bool IsDamage(int rc) {
    int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// Anything that is not damage (no access, disk full, locked by another running copy, out of
// memory) leaves the file alone: the session runs in memory and the file is tried again next time.
Attempt Classify(sqlite3* db, int rc) {
    std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    if (IsDamage(rc)) return {OpenResult::Damaged, msg};
    return {OpenResult::Unwritable, msg};
}

// Runs `sql` and returns the first column of its first row (empty when there is none).
int QueryText(sqlite3* db, const char* sql, std::string& out) {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    if (rc != SQLITE_OK) return rc;
    rc = sqlite3_step(st);
    out.clear();
    if (rc == SQLITE_ROW) {
        if (const unsigned char* t = sqlite3_column_text(st, 0)) out = reinterpret_cast<const char*>(t);
        rc = SQLITE_OK;
    } else if (rc == SQLITE_DONE) {
        rc = SQLITE_OK;
    }
    sqlite3_finalize(st);
    return rc;
}

std::string UtcStamp() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
    return buf;
}

// SQLite reads a name that starts with "file:" as a URI (when URIs are enabled in the library):
// a relative path spelled that way is given a "./" so it stays the literal file we create
// folders for and move aside.
std::string PlainPath(const std::string& path) { return path.rfind("file:", 0) == 0 ? "./" + path : path; }

// What a path is when it exists and is not a regular file (a folder, a named pipe...); empty for
// a regular file or a missing one. SQLite would block for ever reading a pipe.
std::string NotARegularFile(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return {};
    if (S_ISDIR(st.st_mode)) return "a folder";
    if (S_ISFIFO(st.st_mode)) return "a named pipe";
    if (S_ISSOCK(st.st_mode)) return "a socket";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
    return "not a regular file";
}

// Moves `from` to `to` only when `to` is free: a damaged profile is evidence and must never be
// overwritten, not even by an older damaged copy.
bool MoveToFreeName(const std::string& from, const std::string& to, std::string& error) {
    if (::link(from.c_str(), to.c_str()) == 0) {
        if (::unlink(from.c_str()) == 0) return true;
        error = std::strerror(errno);
        ::unlink(to.c_str());
        return false;
    }
    int err = errno;
    if (err == EEXIST) {
        error = "name taken";
        return false;
    }
    // File systems without hard links: check, then rename (the profile folder is ours alone).
    std::error_code ec;
    if (fs::exists(to, ec)) {
        error = "name taken";
        return false;
    }
    fs::rename(from, to, ec);
    if (ec) {
        error = ec.message();
        return false;
    }
    return true;
}

}  // namespace

// The steps of opening a file store, kept together so Open() reads as the fault policy.
struct StoreOpener {
    static Attempt OpenFile(SettingsStore& s, const std::string& path, StoreDurability durability) {
        int rc = sqlite3_open_v2(PlainPath(path).c_str(), &s.db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (rc != SQLITE_OK) return Classify(s.db_, rc);
        sqlite3_extended_result_codes(s.db_, 1);
        // Until the file is known to be sound, closing must not fold the log into it or delete
        // the log: both are evidence when the file turns out to be damaged.
        sqlite3_db_config(s.db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        if (sqlite3_db_readonly(s.db_, "main") == 1) return {OpenResult::Unwritable, "the file is read-only"};
        sqlite3_busy_timeout(s.db_, kOpenBusyMs);

        // Before changing anything in the file, make sure it is ours: only an empty database or
        // one holding exactly our table is a profile.
        sqlite3_stmt* st = nullptr;
        rc = sqlite3_prepare_v2(s.db_, "SELECT type, name, sql FROM sqlite_master", -1, &st, nullptr);
        if (rc != SQLITE_OK) return Classify(s.db_, rc);
        // The game keeps its reminders in the same file (with the counter table SQLite adds for
        // their ids); those exact tables belong to a profile too.
        static const std::pair<const char*, const char*> kCompanions[] = {
            {"reminders",
             "CREATE TABLE reminders (id INTEGER PRIMARY KEY AUTOINCREMENT, channel TEXT NOT NULL, title TEXT NOT "
             "NULL, body TEXT NOT NULL, due INTEGER NOT NULL, status INTEGER NOT NULL)"},
            {"sqlite_sequence", "CREATE TABLE sqlite_sequence(name,seq)"},
        };
        bool ours = true, otherObjects = false;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            auto text = [&](int col) {
                const unsigned char* t = sqlite3_column_text(st, col);
                return std::string(t ? reinterpret_cast<const char*>(t) : "");
            };
            const std::string type = text(0), name = text(1), sql = text(2);
            if (type == "table" && name == "prefs") {
                ours = ours && sql == kStoredSchema;
                continue;
            }
            bool companion = false;
            for (const auto& [n, q] : kCompanions) companion = companion || (type == "table" && name == n && sql == q);
            otherObjects = otherObjects || !companion;
        }
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE) return Classify(s.db_, rc);
        if (otherObjects || !ours)
            return {OpenResult::Foreign,
                    otherObjects ? "it holds other tables or objects" : "its prefs table has another shape"};

        // Damage shows before the journal mode of a file not yet known to be sound is changed.
        std::string check;
        rc = QueryText(s.db_, "PRAGMA quick_check", check);
        if (rc != SQLITE_OK) return Classify(s.db_, rc);
        if (check != "ok") {
            for (auto& c : check)
                if (c == '\n') c = ';';
            if (check.size() > 200) check = check.substr(0, 200) + "...";
            return {OpenResult::Damaged, "integrity check failed: " + check};
        }

        std::string mode;
        rc = QueryText(s.db_, "PRAGMA journal_mode=WAL", mode);
        if (rc != SQLITE_OK) return Classify(s.db_, rc);
        if (mode != "wal") return {OpenResult::Unwritable, "the write-ahead log cannot be created"};
        const char* sync =
            durability == StoreDurability::Full ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL";
        rc = sqlite3_exec(s.db_, sync, nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_exec(s.db_, kSchema, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return Classify(s.db_, rc);
        if (!s.Prepare()) return Classify(s.db_, sqlite3_errcode(s.db_));

        // Prove the file writable with a real committed write (the header's user version,
        // rewritten as it is): a lock held by another program, a shared-memory index we may not
        // write, or a full disk would otherwise fail every later write of the session.
        std::string version;
        rc = QueryText(s.db_, "PRAGMA user_version", version);
        if (rc == SQLITE_OK) rc = sqlite3_exec(s.db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) {
            std::string sql = "PRAGMA user_version=" + (version.empty() ? std::string("0") : version);
            rc = sqlite3_exec(s.db_, sql.c_str(), nullptr, nullptr, nullptr);
            if (rc == SQLITE_OK) rc = sqlite3_exec(s.db_, "COMMIT", nullptr, nullptr, nullptr);
            if (rc != SQLITE_OK) {
                std::string why = sqlite3_errmsg(s.db_);
                sqlite3_exec(s.db_, "ROLLBACK", nullptr, nullptr, nullptr);
                return {OpenResult::Unwritable, "a test write failed: " + why};
            }
        }
        if (rc != SQLITE_OK) {
            int primary = rc & 0xff;
            if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
                return {OpenResult::Unwritable, "another program is writing to it"};
            return {OpenResult::Unwritable, std::string("a test write failed: ") + sqlite3_errmsg(s.db_)};
        }

        sqlite3_db_config(s.db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
        sqlite3_busy_timeout(s.db_, kWriteBusyMs);
        s.backing_ = SettingsStore::Backing::File;
        s.path_ = path;
        return {};
    }
};

SettingsStore::~SettingsStore() { Close(); }

void SettingsStore::Close() {
    sqlite3_finalize(select_);
    sqlite3_finalize(upsertInt_);
    sqlite3_finalize(upsertFloat_);
    select_ = upsertInt_ = upsertFloat_ = nullptr;
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
}

bool SettingsStore::Prepare() {
    return sqlite3_prepare_v3(db_, kSelect, -1, SQLITE_PREPARE_PERSISTENT, &select_, nullptr) == SQLITE_OK &&
           sqlite3_prepare_v3(db_, kUpsert, -1, SQLITE_PREPARE_PERSISTENT, &upsertInt_, nullptr) == SQLITE_OK &&
           sqlite3_prepare_v3(db_, kUpsert, -1, SQLITE_PREPARE_PERSISTENT, &upsertFloat_, nullptr) == SQLITE_OK;
}

std::unique_ptr<SettingsStore> SettingsStore::OpenInMemory() {
    std::unique_ptr<SettingsStore> s(new SettingsStore());
    int rc = sqlite3_open_v2(":memory:", &s->db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_exec(s->db_, kSchema, nullptr, nullptr, nullptr);
    // Failing here means SQLite itself cannot allocate; nothing sensible is left to fall back to.
    assert(rc == SQLITE_OK);
    bool prepared = s->Prepare();
    assert(prepared);
    (void)rc;
    (void)prepared;
    return s;
}

std::string SettingsStore::DefaultPath() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    fs::path base;
    // Relative XDG paths are invalid by definition and must be ignored.
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) {
            if (passwd* pw = getpwuid(getuid())) home = pw->pw_dir;
        }
        if (!home || !*home) return {};
        base = fs::path(home) / ".local" / "share";
    }
    return (base / "korvath" / "profile.db").string();
}

namespace {

std::unique_ptr<SettingsStore> MemoryFallback(const std::string& path, bool copyReadable);

}  // namespace

std::unique_ptr<SettingsStore> SettingsStore::Open(const std::string& path, StoreDurability durability) {
    if (path.empty()) {
        Debug::LogWarning("No profile location is known; progress this session is kept in memory only");
        return OpenInMemory();
    }
    if (std::string what = NotARegularFile(path); !what.empty()) {
        Debug::LogWarning(
            fmt::format("Profile '{}' cannot be written (it is {}, not a regular file); progress this session is kept "
                        "in memory only",
                        path, what));
        return OpenInMemory();
    }
    std::error_code ec;
    fs::path parent = fs::path(path).parent_path();
    if (!parent.empty() && !fs::is_directory(parent, ec)) {
        fs::create_directories(parent, ec);
        if (ec || !fs::is_directory(parent)) {
            Debug::LogWarning(
                fmt::format("Profile folder '{}' cannot be created ({}); progress this session is kept in memory only",
                            parent.string(), ec ? ec.message() : "not a folder"));
            return OpenInMemory();
        }
    }

    std::string quarantined;
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::unique_ptr<SettingsStore> s(new SettingsStore());
        Attempt a = StoreOpener::OpenFile(*s, path, durability);
        if (a.result == OpenResult::Ok) {
            s->quarantined_ = quarantined;
            return s;
        }
        s->Close();
        if (a.result == OpenResult::Unwritable) {
            Debug::LogWarning(fmt::format(
                "Profile '{}' cannot be written ({}); progress this session is kept in memory only", path, a.reason));
            return MemoryFallback(path, true);
        }
        if (a.result == OpenResult::Foreign) {
            Debug::LogWarning(fmt::format(
                "'{}' is not a profile database ({}); it was left untouched and progress this session is kept in "
                "memory only",
                path, a.reason));
            return OpenInMemory();
        }
        if (attempt == 1) break;  // a fresh file that is damaged at once: the disk is failing

        // Damaged: keep the file as evidence under a free name, then start afresh.
        std::string stamp = path + ".corrupt-" + UtcStamp();
        std::string target, error;
        for (int n = 1; n < 1000; ++n) {
            target = n == 1 ? stamp : stamp + "-" + std::to_string(n);
            if (MoveToFreeName(path, target, error)) break;
            if (error != "name taken") break;
            target.clear();
        }
        if (target.empty() || !fs::exists(target, ec)) {
            Debug::LogError(fmt::format(
                "Profile '{}' is damaged ({}) and could not be moved aside ({}); progress this session is kept in "
                "memory only",
                path, a.reason, error));
            return OpenInMemory();
        }
        // The log belongs to the damaged file: it goes with it, or it would be replayed into the
        // fresh profile. The shared-memory index is derived data and is rebuilt.
        std::string wal = path + "-wal";
        if (fs::exists(wal, ec) && !MoveToFreeName(wal, target + "-wal", error)) {
            Debug::LogError(
                fmt::format("Profile '{}' is damaged and its log could not be moved aside ({}); "
                            "progress this session is kept in memory only",
                            path, error));
            return OpenInMemory();
        }
        bool movedLog = fs::exists(target + "-wal", ec);
        fs::remove(path + "-shm", ec);
        Debug::LogError(fmt::format(
            "Profile '{}' is damaged ({}); the file was kept as '{}'{} and a fresh profile was "
            "started in its place",
            path, a.reason, target, movedLog ? fmt::format(" (its log as '{}-wal')", target) : std::string()));
        quarantined = target;
    }
    Debug::LogError(
        fmt::format("Profile '{}' could not be created; progress this session is kept in memory only", path));
    return OpenInMemory();
}

namespace {

// Opens `name` for reading only and prepares `query` on it.
bool OpenForReading(const std::string& name, int flags, const char* query, sqlite3*& db, sqlite3_stmt*& st) {
    if (sqlite3_open_v2(name.c_str(), &db, flags, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, query, -1, &st, nullptr) == SQLITE_OK)
        return true;
    sqlite3_finalize(st);
    st = nullptr;
    sqlite3_close(db);
    db = nullptr;
    return false;
}

// A private copy of the file and its log in a fresh temporary folder: opened there, the log is
// replayed as usual. Removed with the object.
class PrivateCopy {
public:
    explicit PrivateCopy(const std::string& path) {
        std::string pattern = (fs::temp_directory_path(ec_) / "korvath-profile-XXXXXX").string();
        if (ec_ || !::mkdtemp(pattern.data())) return;
        dir_ = pattern;
        std::string copy = (fs::path(dir_) / "profile.db").string();
        if (!fs::copy_file(path, copy, ec_) || ec_) return;
        if (fs::exists(path + "-wal", ec_) && (!fs::copy_file(path + "-wal", copy + "-wal", ec_) || ec_)) return;
        file_ = copy;
    }
    ~PrivateCopy() {
        if (!dir_.empty()) fs::remove_all(dir_, ec_);
    }
    const std::string& file() const { return file_; }

private:
    std::error_code ec_;
    std::string dir_, file_;
};

std::unique_ptr<SettingsStore> MemoryFallback(const std::string& path, bool copyReadable) {
    auto mem = SettingsStore::OpenInMemory();
    if (!copyReadable) return mem;
    // Start the session from what the player already has. A folder we cannot write also refuses
    // the log's shared index, so a plain read-only open can fail; a private copy of the file and
    // its log reads the current values, and the file as an unchanging snapshot (which ignores the
    // log) is the last resort.
    const char* query = "SELECT key, value FROM prefs";
    sqlite3* src = nullptr;
    sqlite3_stmt* st = nullptr;
    std::unique_ptr<PrivateCopy> copy;
    bool open = OpenForReading(PlainPath(path), SQLITE_OPEN_READONLY, query, src, st);
    if (!open) {
        copy = std::make_unique<PrivateCopy>(path);
        open = !copy->file().empty() && OpenForReading(copy->file(), SQLITE_OPEN_READWRITE, query, src, st);
    }
    if (!open) {
        std::error_code ec;
        std::string uri = "file:";
        for (char c : fs::absolute(path, ec).string()) {
            if (c == '%')
                uri += "%25";
            else if (c == '?')
                uri += "%3f";
            else if (c == '#')
                uri += "%23";
            else
                uri += c;
        }
        uri += "?immutable=1";
        open = OpenForReading(uri, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, query, src, st);
    }
    if (!open) return mem;
    while (sqlite3_step(st) == SQLITE_ROW) {
        std::string_view key(reinterpret_cast<const char*>(sqlite3_column_blob(st, 0)),
                             static_cast<size_t>(sqlite3_column_bytes(st, 0)));
        if (sqlite3_column_type(st, 1) == SQLITE_INTEGER) {
            sqlite3_int64 v = sqlite3_column_int64(st, 1);
            if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
                mem->SetInt(key, static_cast<int>(v));
        } else if (sqlite3_column_type(st, 1) == SQLITE_FLOAT) {
            mem->SetFloat(key, static_cast<float>(sqlite3_column_double(st, 1)));
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(src);
    return mem;
}

}  // namespace

void SettingsStore::ReportFailure(const char* action, std::string_view key, int rc) {
    const bool save = std::strcmp(action, "save") == 0;
    Debug::LogError(fmt::format("Could not {} profile key '{}' in '{}' ({}){}", action, key,
                                path_.empty() ? std::string("memory") : path_,
                                db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc),
                                save ? "; it was not saved: the value is kept for this session and saved with the "
                                       "next write that succeeds"
                                     : ""));
}

const SettingsStore::Value* SettingsStore::Unsaved(std::string_view key) const {
    if (unsaved_.empty()) return nullptr;
    auto it = unsaved_.find(key);
    return it == unsaved_.end() ? nullptr : &it->second;
}

int SettingsStore::GetInt(std::string_view key, int defaultValue) {
    if (const Value* v = Unsaved(key)) return v->isFloat ? defaultValue : v->i;
    sqlite3_bind_text(select_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    int rc = sqlite3_step(select_);
    int result = defaultValue;
    if (rc == SQLITE_ROW) {
        if (sqlite3_column_type(select_, 0) == SQLITE_INTEGER) {
            // Only this store writes the file, and it writes 32-bit values; saturate anything wider
            // rather than wrap it.
            sqlite3_int64 v = sqlite3_column_int64(select_, 0);
            if (v > std::numeric_limits<int>::max()) v = std::numeric_limits<int>::max();
            if (v < std::numeric_limits<int>::min()) v = std::numeric_limits<int>::min();
            result = static_cast<int>(v);
        }
    } else if (rc != SQLITE_DONE) {
        ReportFailure("read", key, rc);
    }
    sqlite3_reset(select_);
    return result;
}

float SettingsStore::GetFloat(std::string_view key, float defaultValue) {
    if (const Value* v = Unsaved(key)) return v->isFloat ? v->f : defaultValue;
    sqlite3_bind_text(select_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    int rc = sqlite3_step(select_);
    float result = defaultValue;
    if (rc == SQLITE_ROW) {
        if (sqlite3_column_type(select_, 0) == SQLITE_FLOAT)
            result = static_cast<float>(sqlite3_column_double(select_, 0));
    } else if (rc != SQLITE_DONE) {
        ReportFailure("read", key, rc);
    }
    sqlite3_reset(select_);
    return result;
}

bool SettingsStore::HasKey(std::string_view key) {
    if (Unsaved(key)) return true;
    sqlite3_bind_text(select_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    int rc = sqlite3_step(select_);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) ReportFailure("read", key, rc);
    sqlite3_reset(select_);
    return rc == SQLITE_ROW;
}

int SettingsStore::Write(std::string_view key, Value value) {
    sqlite3_stmt* st = value.isFloat ? upsertFloat_ : upsertInt_;
    sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    if (value.isFloat)
        sqlite3_bind_double(st, 2, static_cast<double>(value.f));
    else
        sqlite3_bind_int64(st, 2, value.i);
    int rc = sqlite3_step(st);
    sqlite3_reset(st);
    return rc;
}

bool SettingsStore::SaveUnsaved() {
    size_t count = unsaved_.size();
    for (auto it = unsaved_.begin(); it != unsaved_.end();) {
        if (Write(it->first, it->second) != SQLITE_DONE) return false;
        if (observer_) observer_(it->first);
        it = unsaved_.erase(it);
    }
    Debug::Log(fmt::format("Saved {} profile value{} that could not be saved earlier in '{}'", count,
                           count == 1 ? "" : "s", path_));
    return true;
}

bool SettingsStore::Set(std::string_view key, Value value) {
    // Earlier failed writes go first, so the file never holds a newer value under an older one.
    int rc = SQLITE_DONE;
    if (!unsaved_.empty() && !SaveUnsaved()) rc = sqlite3_errcode(db_);
    if (rc == SQLITE_DONE) rc = Write(key, value);
    if (rc != SQLITE_DONE) {
        // Kept for the rest of the run: the game must not read back an older value than it set.
        auto it = unsaved_.find(key);
        if (it == unsaved_.end())
            unsaved_.emplace(std::string(key), value);
        else
            it->second = value;
        ReportFailure("save", key, rc);
        return false;
    }
    if (observer_) observer_(key);
    return true;
}

bool SettingsStore::SetInt(std::string_view key, int value) { return Set(key, Value{false, value, 0.0f}); }

bool SettingsStore::SetFloat(std::string_view key, float value) {
    if (std::isnan(value)) {
        Debug::LogError(fmt::format("Could not save profile key '{}' in '{}' (not a number); it keeps its value", key,
                                    path_.empty() ? std::string("memory") : path_));
        return false;
    }
    return Set(key, Value{true, 0, value});
}

// ---- the process-wide store ----

namespace {
std::unique_ptr<SettingsStore>& CurrentSlot() {
    static std::unique_ptr<SettingsStore> current;
    return current;
}
}  // namespace

SettingsStore& Prefs::Current() {
    auto& slot = CurrentSlot();
    if (!slot) slot = SettingsStore::OpenInMemory();
    return *slot;
}

std::unique_ptr<SettingsStore> Prefs::Install(std::unique_ptr<SettingsStore> store) {
    auto previous = std::move(CurrentSlot());
    CurrentSlot() = std::move(store);
    return previous;
}

SettingsStore& Prefs::OpenProfile(const std::string& path) {
    std::string where = path.empty() ? SettingsStore::DefaultPath() : path;
    CurrentSlot().reset();  // close the old file before a new one (maybe the same) is opened
    CurrentSlot() = SettingsStore::Open(where);
    if (CurrentSlot()->backing() == SettingsStore::Backing::File)
        Debug::Log(fmt::format("Profile: {}", CurrentSlot()->path()));
    return *CurrentSlot();
}

SettingsStore& Prefs::UseInMemory() {
    CurrentSlot() = SettingsStore::OpenInMemory();
    return *CurrentSlot();
}

void Prefs::Close() { CurrentSlot().reset(); }

}  // namespace engine

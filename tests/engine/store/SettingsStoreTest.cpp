/*
 * Checks how a profile store behaves with sound, damaged, foreign, locked and unwritable files: a
 * test prepares the file, opens it, then looks at the backing, the quarantine path, the captured
 * log and the bytes on disk. Damaged files must be moved aside and replaced by a fresh file store;
 * foreign, locked or unwritable ones must stay as they are while the session runs in memory. A
 * LogCapture has to exist before the call whose messages it counts. The last tests touch
 * process-wide state, the environment and the Prefs store, and restore or close it before they
 * end.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <limits>
#include <vector>

#include "TempDir.h"
#include "engine/core/Debug.h"
#include "engine/store/SettingsStore.h"

namespace {

using engine::LogCapture;
using engine::LogLevel;
using engine::SettingsStore;
using korvath::test::ReadFile;
using korvath::test::TempDir;
using korvath::test::WriteFile;
namespace fs = std::filesystem;

// "profile.db.corrupt-YYYYMMDDTHHMMSSZ", optionally followed by "-N".
bool IsQuarantineName(const std::string& name) {
    const std::string head = "profile.db.corrupt-";
    if (name.rfind(head, 0) != 0) return false;
    std::string rest = name.substr(head.size());
    // The stamp is 16 characters long; a shorter rest would put rest[i] below out of range.
    if (rest.size() < 16) return false;
    // Index 8 must be the 'T' and index 15 the 'Z'; the other 14 must be digits. Only the shape is
    // checked, so "99999999T999999Z" passes as well.
    for (int i = 0; i < 16; ++i) {
        char c = rest[i];
        bool ok = i == 8 ? c == 'T' : i == 15 ? c == 'Z' : std::isdigit(static_cast<unsigned char>(c)) != 0;
        if (!ok) return false;
    }
    rest = rest.substr(16);
    if (rest.empty()) return true;
    // "-1" and "-12" pass; a lone "-" fails on the size and "1" fails on the missing dash.
    return rest.size() > 1 && rest[0] == '-' && std::all_of(rest.begin() + 1, rest.end(), [](char c) {
               return std::isdigit(static_cast<unsigned char>(c));
           });
}

// Finds the damaged files that were moved aside. Their "-wal" companions are skipped, so one
// damaged profile counts as one entry even when its log moved too. Directory order is unspecified,
// so a caller that expects several entries must not rely on their positions.
std::vector<fs::path> Quarantined(const TempDir& dir) {
    std::vector<fs::path> out;
    for (auto& e : fs::directory_iterator(dir.path()))
        if (e.path().filename().string().find(".corrupt-") != std::string::npos &&
            e.path().filename().string().find("-wal") == std::string::npos)
            out.push_back(e.path());
    return out;
}

// The same contract must hold for the file store and the in-memory one the game falls back to.
class StoreContract : public ::testing::TestWithParam<bool> {
protected:
    // The parameter picks the backing: true opens a file in the test's own folder, false stays in
    // memory. googletest builds a new fixture for each test, so the tests begin without each
    // other's keys.
    void SetUp() override {
        store = GetParam() ? SettingsStore::Open(dir / "profile.db") : SettingsStore::OpenInMemory();
    }
    // Declared before the store on purpose: members are destroyed in reverse order, so the store
    // closes its file while the folder object still exists.
    TempDir dir;
    std::unique_ptr<SettingsStore> store;
};

TEST_P(StoreContract, MissingKeysGiveTheDefaultAndWritesReplace) {
    // Without a second argument the default is zero; with one, the caller's value comes back.
    // Reading must not create the key, which the HasKey check confirms.
    EXPECT_EQ(store->GetInt("Level"), 0);
    EXPECT_EQ(store->GetFloat("Rate"), 0.0f);
    EXPECT_EQ(store->GetInt("Control", 1), 1);
    EXPECT_EQ(store->GetFloat("Sensitivity", 5.0f), 5.0f);
    EXPECT_FALSE(store->HasKey("Level"));

    store->SetInt("Level", 3);
    store->SetInt("Level", 4);
    store->SetFloat("Rate", 4.5f);
    // The defaults 99 and 9.0 differ from the stored values, so a lookup that fell through to its
    // default would be caught.
    EXPECT_EQ(store->GetInt("Level", 99), 4);
    EXPECT_EQ(store->GetFloat("Rate", 9.0f), 4.5f);
    EXPECT_TRUE(store->HasKey("Level"));
    // Keys are exact text: case matters, and a prefix is a different key.
    EXPECT_FALSE(store->HasKey("level"));
    EXPECT_FALSE(store->HasKey("Leve"));
}

TEST_P(StoreContract, AKeyReadAsTheOtherKindGivesTheDefault) {
    store->SetInt("i", 7);
    store->SetFloat("f", 5.0f);  // a whole number must stay a float, not turn into the int 5
    // Each wrong-kind read is tried with an explicit default and with the implicit zero: int 7
    // read as a float gives -1.0 and then 0.0, never 7.0.
    EXPECT_EQ(store->GetFloat("i", -1.0f), -1.0f);
    EXPECT_EQ(store->GetFloat("i"), 0.0f);
    EXPECT_EQ(store->GetInt("f", -1), -1);
    EXPECT_EQ(store->GetInt("f"), 0);
    // HasKey ignores the kind, and the failed reads above must have left both entries as they
    // were.
    EXPECT_TRUE(store->HasKey("i"));
    EXPECT_TRUE(store->HasKey("f"));
    EXPECT_EQ(store->GetInt("i"), 7);
    EXPECT_EQ(store->GetFloat("f"), 5.0f);

    // Writing the other kind replaces value and kind.
    store->SetFloat("i", 2.5f);
    // The int 7 must be gone altogether: a store that kept one entry per kind would still answer 7
    // here.
    EXPECT_EQ(store->GetInt("i", -1), -1);
    EXPECT_EQ(store->GetFloat("i"), 2.5f);
}

TEST_P(StoreContract, ValuesRoundTripExactly) {
    const std::vector<int> ints{0, -1, 1, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()};
    // Values that a detour through short decimal text or a flush to zero would change: 0.1f has no
    // exact binary form and denorm_min is the smallest positive float. Widening a float to double
    // and back loses nothing, so exact equality is a fair demand.
    const std::vector<float> floats{0.1f,
                                    -0.0f,
                                    1e-38f,
                                    std::numeric_limits<float>::denorm_min(),
                                    std::numeric_limits<float>::max(),
                                    -123.456f,
                                    std::numeric_limits<float>::infinity()};
    for (size_t i = 0; i < ints.size(); ++i) store->SetInt("i" + std::to_string(i), ints[i]);
    for (size_t i = 0; i < floats.size(); ++i) store->SetFloat("f" + std::to_string(i), floats[i]);
    // 42 is not in either list, so a key that was lost cannot look like a match.
    for (size_t i = 0; i < ints.size(); ++i) EXPECT_EQ(store->GetInt("i" + std::to_string(i), 42), ints[i]);
    for (size_t i = 0; i < floats.size(); ++i) {
        float got = store->GetFloat("f" + std::to_string(i), 42.0f);
        EXPECT_EQ(got, floats[i]) << i;
        // -0.0f == 0.0f is true, so only the sign bit tells whether negative zero survived.
        EXPECT_EQ(std::signbit(got), std::signbit(floats[i])) << i;
    }
}

TEST_P(StoreContract, KeysAreDataNotSql) {
    const std::string nasty = "x'); DROP TABLE prefs; --";
    // The explicit length 3 keeps the NUL and the 'b'. Built from the bare literal, the string
    // would end at the NUL and become "a", the same key that is written with 3 below.
    const std::string withNul("a\0b", 3);
    // Written first, so that if the text ever ran as SQL, the writes and reads after it would fail
    // too.
    store->SetInt(nasty, 1);
    store->SetInt(withNul, 2);
    store->SetInt("a", 3);
    // The empty string is an ordinary key, not a missing one.
    store->SetInt("", 4);
    store->SetInt("Gun\xc3\xa9", 5);
    EXPECT_EQ(store->GetInt(nasty), 1);
    EXPECT_EQ(store->GetInt(withNul), 2);
    EXPECT_EQ(store->GetInt("a"), 3);
    EXPECT_EQ(store->GetInt(""), 4);
    EXPECT_EQ(store->GetInt("Gun\xc3\xa9"), 5);
}

TEST_P(StoreContract, ANanWriteIsRefusedAndKeepsTheOldValue) {
    LogCapture log;
    std::vector<std::string> written;
    // The observer gets a string_view, so the key is copied into a string before the call returns.
    // It should hear only of writes that were saved.
    store->SetWriteObserver([&](std::string_view k) { written.emplace_back(k); });
    EXPECT_TRUE(store->SetFloat("Sensitivity", 3.0f));
    // SQLite turns a bound NaN into NULL, so it could not be read back as a number. The call must
    // report failure and leave 3.0 in place.
    EXPECT_FALSE(store->SetFloat("Sensitivity", std::numeric_limits<float>::quiet_NaN()));
    EXPECT_EQ(store->GetFloat("Sensitivity"), 3.0f);
    EXPECT_EQ(log.Count("Could not save profile key 'Sensitivity'"), 1);
    // One entry for two calls: the refused write must not reach the observer.
    EXPECT_EQ(written, std::vector<std::string>{"Sensitivity"});
}

// The generator makes the test names end in "/File" or "/Memory" instead of an index.
INSTANTIATE_TEST_SUITE_P(Backing, StoreContract, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "File" : "Memory"; });

TEST(SettingsStoreFile, KeepsValuesAndKindsAcrossReopenInWalMode) {
    TempDir dir;
    // The folder "sub" does not exist yet, so Open has to create it.
    const std::string path = dir / "sub/profile.db";
    {
        // The inner scope closes the store before the header is read. When the last connection
        // closes, SQLite folds the log into the main file.
        auto s = SettingsStore::Open(path);
        ASSERT_EQ(s->backing(), SettingsStore::Backing::File);
        s->SetInt("Account", 1200);
        s->SetFloat("Sensitivity", 5.0f);
        s->SetInt("Account", 900);
    }
    // Byte 18 and 19 of the header are the write and read versions: 2 means write-ahead log.
    std::string header = ReadFile(path).substr(0, 20);
    // Must be an ASSERT: the lines below index up to byte 19.
    ASSERT_EQ(header.size(), 20u);
    EXPECT_EQ(header[18], 2);
    EXPECT_EQ(header[19], 2);

    auto s = SettingsStore::Open(path);
    EXPECT_EQ(s->backing(), SettingsStore::Backing::File);
    EXPECT_EQ(s->GetInt("Account"), 900);
    EXPECT_EQ(s->GetFloat("Sensitivity"), 5.0f);
    // The kind has to survive in the file as well: 5.0 is a whole number, yet after the reopen it
    // must still not read as an int.
    EXPECT_EQ(s->GetInt("Sensitivity", -1), -1);
    EXPECT_TRUE(s->quarantinedPath().empty());
}

TEST(SettingsStoreFile, AWriteIsVisibleToAnotherConnectionAtOnce) {
    // "Durable when the call returns": no buffering in the store, a second reader sees each write.
    TempDir dir;
    auto writer = SettingsStore::Open(dir / "profile.db");
    auto reader = SettingsStore::Open(dir / "profile.db");
    // The reader stays open across all the writes, so each GetInt has to see a new snapshot. A
    // read transaction left open after the first read would keep returning 1.
    for (int i = 1; i <= 5; ++i) {
        writer->SetInt("Level", i);
        EXPECT_EQ(reader->GetInt("Level"), i);
    }
}

// ---- damaged files ----

using Damage = void (*)(const std::string& path);

// 600 keys make the file several 4096-byte pages long, as the damage cases need. The store closes
// on return, so callers can read the finished file straight away.
void MakeProfileWithManyKeys(const std::string& path) {
    auto s = SettingsStore::Open(path);
    for (int i = 0; i < 600; ++i) s->SetInt("GunLevel" + std::to_string(i), i);
}

struct DamageCase {
    // Becomes the suffix of the test name, so it must be unique and hold only letters, digits or
    // underscores.
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything; the path is
    // all they get.
    Damage damage;
};

const DamageCase kDamages[] = {
    {"TextFile", [](const std::string& p) { WriteFile(p, "money=1000\nlevel=7\n"); }},
    {"GarbledHeader",
     [](const std::string& p) {
         MakeProfileWithManyKeys(p);
         std::string b = ReadFile(p);
         // Overwrites the 16 bytes by which SQLite recognises its files and leaves everything
         // after them intact.
         for (int i = 0; i < 16; ++i) b[i] = static_cast<char>(0xA5);
         WriteFile(p, b);
     }},
    {"GarbledPages",
     [](const std::string& p) {
         MakeProfileWithManyKeys(p);
         std::string b = ReadFile(p);
         ASSERT_GT(b.size(), 3 * 4096u);
         // Starts at 4096, so the first 4096 bytes, file header included, stay valid and the
         // damage lies in later content. XOR with 0xFF flips every bit, so each byte touched is
         // certain to change.
         for (size_t i = 4096; i < b.size(); i += 7) b[i] = static_cast<char>(0xFF ^ b[i]);
         WriteFile(p, b);
     }},
    {"Truncated",
     [](const std::string& p) {
         MakeProfileWithManyKeys(p);
         std::string b = ReadFile(p);
         ASSERT_GT(b.size(), 3 * 4096u);
         // The extra 100 bytes put the cut inside a page: a file of 16384 bytes keeps 8292, two
         // full pages of 4096 and 100 bytes of the third, while its header still describes the
         // longer file.
         WriteFile(p, b.substr(0, b.size() / 2 + 100));
     }},
};

class DamagedProfile : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedProfile, IsMovedAsideLoggedAndAFreshProfileStarts) {
    TempDir dir;
    const std::string path = dir / "profile.db";
    GetParam().damage(path);
    // Read before Open, because afterwards this path holds the fresh profile and the damaged bytes
    // are found only under the quarantine name.
    const std::string damaged = ReadFile(path);

    // Created after the damage step, which may itself open a store, so that the counts below cover
    // just the Open under test.
    LogCapture log;
    auto s = SettingsStore::Open(path);

    ASSERT_EQ(s->backing(), SettingsStore::Backing::File);
    auto moved = Quarantined(dir);
    // An ASSERT because moved[0] is used from here on.
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_TRUE(IsQuarantineName(moved[0].filename().string())) << moved[0];
    EXPECT_EQ(s->quarantinedPath(), moved[0].string());
    // Compared inside EXPECT_TRUE so that a failure prints the short message and not two binary
    // files.
    EXPECT_TRUE(ReadFile(moved[0].string()) == damaged) << "the moved file differs from the damaged one";
    EXPECT_EQ(log.Count("is damaged"), 1);
    EXPECT_EQ(log.Count(moved[0].string()), 1);
    // The log says which file was kept where, and what took its place.
    EXPECT_EQ(log.Count("Profile '" + path + "' is damaged"), 1);
    EXPECT_EQ(log.Count("the file was kept as '" + moved[0].string() + "'"), 1);
    EXPECT_EQ(log.Count("a fresh profile was started in its place"), 1);

    // The fresh profile starts empty: nothing is carried over from the damaged file, even where
    // some of its pages were still readable.
    EXPECT_FALSE(s->HasKey("GunLevel5"));
    s->SetInt("Level", 2);
    // Closes the store first, so the value read next must come from the new file on disk.
    s.reset();
    EXPECT_EQ(SettingsStore::Open(path)->GetInt("Level"), 2);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DamagedProfile, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsStoreFile, AnEarlierDamagedCopyIsNeverOverwritten) {
    // Two damaged files within the same second would get the same time stamp.
    TempDir dir;
    const std::string path = dir / "profile.db";
    WriteFile(path, "first damaged file");
    SettingsStore::Open(path).reset();
    // At this point the path holds the fresh profile from the first Open; writing over it produces
    // the second damaged file.
    WriteFile(path, "second damaged file");
    SettingsStore::Open(path).reset();

    auto moved = Quarantined(dir);
    ASSERT_EQ(moved.size(), 2u);
    // Two files in the same second need the "-N" ending, which the name check accepts.
    for (auto& m : moved) EXPECT_TRUE(IsQuarantineName(m.filename().string())) << m;
    std::vector<std::string> contents{ReadFile(moved[0].string()), ReadFile(moved[1].string())};
    // The directory listing has no fixed order, so the contents are sorted before they are
    // compared.
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::string>{"first damaged file", "second damaged file"}));
}

TEST(SettingsStoreFile, TheDamagedFilesLogGoesWithIt) {
    // A log left behind would be replayed into the fresh profile.
    TempDir dir;
    const std::string path = dir / "profile.db";
    WriteFile(path, "not a database at all, and long enough to have a header........");
    // SQLite finds a database's log by adding "-wal" to its path, so this file would belong to
    // whatever database next takes the name.
    WriteFile(path + "-wal", "log of the damaged file");
    LogCapture log;
    auto s = SettingsStore::Open(path);
    ASSERT_EQ(s->backing(), SettingsStore::Backing::File);
    ASSERT_FALSE(s->quarantinedPath().empty());
    // The log gets the quarantine name plus "-wal", so the moved pair still fits together by
    // SQLite's naming rule.
    EXPECT_EQ(ReadFile(s->quarantinedPath() + "-wal"), "log of the damaged file");
    EXPECT_EQ(log.Count("(its log as '" + s->quarantinedPath() + "-wal')"), 1);
    // The fresh profile must be usable once the stale log is out of the way.
    s->SetInt("Level", 1);
    EXPECT_EQ(s->GetInt("Level"), 1);
}

TEST(SettingsStoreFile, AnEmptyFileIsANewProfileNotDamage) {
    TempDir dir;
    const std::string path = dir / "profile.db";
    // To SQLite a file of zero bytes is a valid empty database, so there is nothing to keep and
    // the store can use it in place.
    WriteFile(path, "");
    LogCapture log;
    auto s = SettingsStore::Open(path);
    EXPECT_EQ(s->backing(), SettingsStore::Backing::File);
    EXPECT_TRUE(Quarantined(dir).empty());
    EXPECT_EQ(log.Count("damaged"), 0);
}

TEST(SettingsStoreFile, AnotherProgramsDatabaseIsLeftUntouched) {
    TempDir dir;
    const std::string path = dir / "other.db";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // The table has the profile's table name but other columns, so a check of the name alone would
    // take it for a profile.
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE prefs(id INTEGER PRIMARY KEY, name TEXT); INSERT INTO prefs VALUES(1,'x')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    // Taken after the close, when the other connection can no longer change the file.
    const std::string before = ReadFile(path);

    LogCapture log;
    auto s = SettingsStore::Open(path);
    EXPECT_EQ(s->backing(), SettingsStore::Backing::Memory);
    EXPECT_EQ(log.Count("is not a profile database"), 1);
    // A write and a close come before the comparison, so it covers the whole session and not only
    // the Open.
    s->SetInt("Level", 1);
    s.reset();
    EXPECT_TRUE(ReadFile(path) == before) << "the foreign database was changed";
    EXPECT_TRUE(Quarantined(dir).empty());
}

TEST(SettingsStoreFile, ADamagedFileInAnotherJournalModeIsMovedAsideUnchanged) {
    // The integrity check comes before the switch to the write-ahead log, which rewrites the
    // header: the evidence must be the damaged file exactly as it was.
    TempDir dir;
    const std::string path = dir / "profile.db";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // The schema is that of a real profile; only the journal mode differs. One transaction around
    // the 600 inserts spares a disk sync for each of them.
    std::string sql =
        "PRAGMA journal_mode=DELETE; CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, value NOT NULL) "
        "WITHOUT ROWID; BEGIN;";
    for (int i = 0; i < 600; ++i)
        sql += "INSERT INTO prefs VALUES('GunLevel" + std::to_string(i) + "', " + std::to_string(i) + ");";
    sql += "COMMIT;";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    std::string b = ReadFile(path);
    ASSERT_GT(b.size(), 3 * 4096u);
    // Header byte 18 is 1 for the rollback journal and 2 for the write-ahead log. A switch made
    // before the check would turn this 1 into 2, and the comparison at the end would show it.
    ASSERT_EQ(b[18], 1) << "the fixture should use the rollback journal";
    for (size_t i = 4096; i < b.size(); i += 7) b[i] = static_cast<char>(0xFF ^ b[i]);
    WriteFile(path, b);

    auto s = SettingsStore::Open(path);
    ASSERT_FALSE(s->quarantinedPath().empty());
    EXPECT_TRUE(ReadFile(s->quarantinedPath()) == b) << "the moved file differs from the damaged one";
}

// Databases that are not profiles: each must open as an in-memory profile and stay untouched.
struct ForeignCase {
    const char* name;
    const char* sql;
};

// The profile schema is prefs(key TEXT PRIMARY KEY NOT NULL, value NOT NULL) WITHOUT ROWID. The
// table entries depart from it by a column, a type, the rowid form or an extra object; the last
// has no table at all. Such differences matter: an INTEGER value column would turn 5.0 into 5 and
// lose the kind, and the trigger would wipe the table after each insert.
const ForeignCase kForeign[] = {
    {"ExtraNotNullColumn",
     "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, value NOT NULL, owner NOT NULL) WITHOUT ROWID"},
    {"ValueColumnOfAnotherType",
     "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL) WITHOUT ROWID"},
    {"RowidTable", "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, value NOT NULL)"},
    {"Trigger",
     "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, value NOT NULL) WITHOUT ROWID;"
     "CREATE TRIGGER wipe AFTER INSERT ON prefs BEGIN DELETE FROM prefs; END"},
    {"OtherTableBesidePrefs",
     "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, value NOT NULL) WITHOUT ROWID; CREATE TABLE notes(x)"},
    {"Index",
     "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, value NOT NULL) WITHOUT ROWID; CREATE INDEX v ON prefs(value)"},
    {"OnlyAView", "CREATE VIEW prefs AS SELECT 'Level' AS key, 3 AS value"},
};

class ForeignDatabase : public ::testing::TestWithParam<ForeignCase> {};

TEST_P(ForeignDatabase, OpensInMemoryAndIsLeftUntouched) {
    TempDir dir;
    const std::string path = dir / "profile.db";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, GetParam().sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
    const std::string before = ReadFile(path);

    LogCapture log;
    auto s = SettingsStore::Open(path);
    EXPECT_EQ(s->backing(), SettingsStore::Backing::Memory);
    EXPECT_EQ(log.Count("is not a profile database"), 1);
    // 5.0 reads back as a float because the session uses its own memory and not the foreign table.
    EXPECT_TRUE(s->SetFloat("Sensitivity", 5.0f));
    EXPECT_EQ(s->GetFloat("Sensitivity"), 5.0f);
    // Closes the store before the comparison, so anything written on close would show as well.
    s.reset();
    EXPECT_TRUE(ReadFile(path) == before) << "the foreign database was changed";
    EXPECT_TRUE(Quarantined(dir).empty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, ForeignDatabase, ::testing::ValuesIn(kForeign),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- another program holding the file ----

// A second connection that holds the write lock until it is destroyed.
class WriteLock {
public:
    // BEGIN IMMEDIATE takes the write lock at once, where a plain BEGIN would wait for the first
    // write. In write-ahead log mode readers are not blocked, which is why a store can still load
    // the values while this lock is held.
    explicit WriteLock(const std::string& path) {
        if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK ||
            sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            ADD_FAILURE() << "could not take the write lock: " << sqlite3_errmsg(db_);
    }
    // Rolls back, so holding the lock leaves no change in the file, then releases the connection
    // this object owns.
    ~WriteLock() {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db_);
    }

private:
    sqlite3* db_ = nullptr;
};

TEST(SettingsStoreFile, AFileAnotherProgramIsWritingOpensInMemoryWithItsValues) {
    TempDir dir;
    const std::string path = dir / "profile.db";
    {
        auto s = SettingsStore::Open(path);
        s->SetInt("Level", 4);
        s->SetFloat("Sensitivity", 2.5f);
    }
    LogCapture log;
    std::unique_ptr<SettingsStore> s;
    {
        // The lock covers only the Open. It is gone by the time of the checks below, yet the store
        // stays in memory: the backing was settled when it opened.
        WriteLock lock(path);
        s = SettingsStore::Open(path);
    }
    EXPECT_EQ(s->backing(), SettingsStore::Backing::Memory);
    EXPECT_EQ(log.Count("another program is writing to it"), 1);
    EXPECT_EQ(log.Count("kept in memory only"), 1);
    EXPECT_EQ(s->GetInt("Level"), 4);
    EXPECT_EQ(s->GetFloat("Sensitivity"), 2.5f);
    // In the in-memory session a write succeeds, though it never reaches the file; the reopen
    // below still finds 4.
    EXPECT_TRUE(s->SetInt("Level", 5));
    EXPECT_EQ(s->GetInt("Level"), 5);
    EXPECT_EQ(SettingsStore::Open(path)->GetInt("Level"), 4) << "the file was written by the in-memory session";
}

TEST(SettingsStoreFile, AWriteThatFailsLaterIsKeptAndSavedByTheNextWrite) {
    TempDir dir;
    const std::string path = dir / "profile.db";
    auto s = SettingsStore::Open(path);
    ASSERT_EQ(s->backing(), SettingsStore::Backing::File);
    s->SetInt("Level", 1);
    // Saved as an int first, so the later float has to replace both the kind and the value already
    // in the file.
    s->SetInt("Gun3", 0);
    std::vector<std::string> saved;
    // Installed after the first two writes, so the list holds only what is saved from here on.
    s->SetWriteObserver([&](std::string_view k) { saved.emplace_back(k); });

    LogCapture log;
    {
        WriteLock lock(path);
        // False means "not saved", not "dropped": the value is held in memory and served to the
        // reads below.
        EXPECT_FALSE(s->SetInt("Level", 2));
        EXPECT_FALSE(s->SetFloat("Sensitivity", 3.5f));
        EXPECT_FALSE(s->SetInt("Gun3", 1));
        EXPECT_FALSE(s->SetFloat("Gun3", 0.5f));                                     // the newest kind and value win
        EXPECT_FALSE(s->SetFloat("Rate", std::numeric_limits<float>::quiet_NaN()));  // refused, not kept
        // The game reads back what it set, never the older value in the file.
        EXPECT_EQ(s->GetInt("Level"), 2);
        EXPECT_EQ(s->GetFloat("Sensitivity"), 3.5f);
        EXPECT_EQ(s->GetInt("Sensitivity", -1), -1);
        EXPECT_EQ(s->GetFloat("Gun3"), 0.5f);
        EXPECT_EQ(s->GetInt("Gun3", -1), -1);
        EXPECT_TRUE(s->HasKey("Sensitivity"));
        EXPECT_FALSE(s->HasKey("Rate"));
        // Three keys are held: Level, Sensitivity and Gun3. The two writes to Gun3 count once and
        // the refused NaN is not held.
        EXPECT_EQ(s->unsavedCount(), 3u);
        // Four messages for the four writes that met the lock, both Gun3 writes included; the NaN
        // is turned down for another reason and does not add to this count.
        EXPECT_EQ(log.Count("it was not saved"), 4);
        EXPECT_TRUE(saved.empty());
    }
    // The lock is gone: the next write saves the held values first, then its own.
    EXPECT_TRUE(s->SetInt("Account", 70));
    EXPECT_EQ(s->unsavedCount(), 0u);
    EXPECT_EQ(log.Count("Saved 3 profile values that could not be saved earlier"), 1);
    // Three held keys plus Account: the observer hears of a held value when it is finally saved.
    EXPECT_EQ(saved.size(), 4u);
    s.reset();
    auto again = SettingsStore::Open(path);
    EXPECT_EQ(again->GetInt("Level"), 2);
    EXPECT_EQ(again->GetFloat("Sensitivity"), 3.5f);
    EXPECT_EQ(again->GetFloat("Gun3"), 0.5f);
    EXPECT_EQ(again->GetInt("Account"), 70);
}

// ---- paths that are not plain files ----

TEST(SettingsStoreFile, ANonRegularFileIsRefusedWithoutReadingIt) {
    TempDir dir;
    const std::string fifo = dir / "pipe.db";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path, what;
    };
    // The text is the store's own wording for each type of path and is matched in full inside the
    // log message.
    const Case cases[] = {{fifo, "a named pipe"}, {dir / ".", "a folder"}, {"/dev/null", "a device"}};
    for (const Case& c : cases) {
        LogCapture log;
        // Reading a pipe blocks until a writer comes: should the store try, the watchdog opens
        // the pipe for writing and closes it, so the test fails instead of hanging.
        auto opened = std::async(std::launch::async, [&] { return SettingsStore::Open(c.path); });
        if (opened.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << "opening " << c.path << " blocked";
            // With O_NONBLOCK this open fails at once when nobody is reading the pipe, so the
            // watchdog cannot hang itself. If the store is blocked on the pipe, the open and close
            // let it go on with an end of file.
            int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        }
        auto s = opened.get();
        EXPECT_EQ(s->backing(), SettingsStore::Backing::Memory) << c.path;
        EXPECT_EQ(log.Count("(it is " + c.what + ", not a regular file)"), 1) << c.path;
        EXPECT_EQ(log.Count("kept in memory only"), 1) << c.path;
    }
    // The pipe must still be there, neither moved aside nor replaced by a profile.
    EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST(SettingsStoreFile, APathStartingWithFileColonIsAPlainPath) {
    // Read as a URI, "file:profile.db?mode=memory" would open a database that vanishes, and
    // "file:sub/..." would miss the folder created for it.
    TempDir dir;
    // The paths under test must begin with "file:", so they have to be relative and need a working
    // folder. That folder belongs to the whole process, so it is saved here and restored at the
    // end.
    const fs::path cwd = fs::current_path();
    fs::current_path(dir.path());
    for (const std::string path : {"file:profile.db?mode=memory", "file:sub/profile.db"}) {
        {
            auto s = SettingsStore::Open(path);
            EXPECT_EQ(s->backing(), SettingsStore::Backing::File) << path;
            EXPECT_TRUE(s->SetInt("Level", 9)) << path;
        }
        // The whole text, "?mode=memory" included, must be the name of a real file on disk.
        EXPECT_TRUE(fs::is_regular_file(dir.path() / path)) << path;
        EXPECT_EQ(SettingsStore::Open(path)->GetInt("Level"), 9) << path;
    }
    fs::current_path(cwd);
}

// ---- locations that cannot be written ----

TEST(SettingsStoreFile, AFolderThatCannotBeCreatedGivesAnInMemoryProfile) {
    TempDir dir;
    // A regular file where a folder is needed makes the creation fail for any user, root included,
    // so this test needs no permissions.
    WriteFile(dir / "blocker", "a file where the folder should be");
    LogCapture log;
    auto s = SettingsStore::Open(dir / "blocker/korvath/profile.db");
    EXPECT_EQ(s->backing(), SettingsStore::Backing::Memory);
    EXPECT_EQ(log.Count("cannot be created"), 1);
    EXPECT_EQ(log.Count("kept in memory only"), 1);
    s->SetInt("Level", 3);
    EXPECT_EQ(s->GetInt("Level"), 3);
}

TEST(SettingsStoreFile, APathThatIsAFolderGivesAnInMemoryProfile) {
    TempDir dir;
    fs::create_directory(dir / "profile.db");
    LogCapture log;
    auto s = SettingsStore::Open(dir / "profile.db");
    EXPECT_EQ(s->backing(), SettingsStore::Backing::Memory);
    EXPECT_EQ(log.Count("cannot be written"), 1);
    EXPECT_TRUE(fs::is_directory(dir / "profile.db"));
    // A folder in the profile's place is not a damaged profile and must not be moved aside.
    EXPECT_TRUE(Quarantined(dir).empty());
}

// File permissions do not bind the superuser: when the tests run as root these skip here, and
// the test "store.PermissionsAsAnOrdinaryUser" runs this group again as an ordinary user.
TEST(SettingsStorePermissions, AReadOnlyFolderGivesAnInMemoryProfileWithTheSavedValues) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    TempDir dir;
    const std::string folder = dir / "ro";
    fs::create_directory(folder);
    const std::string path = folder + "/profile.db";
    // The temporary store is closed at the end of this statement, so the value is on disk before
    // write access is taken away.
    SettingsStore::Open(path)->SetInt("Level", 8);
    // Read and execute without write: files inside can be opened, but none can be created, renamed
    // or deleted.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    fs::permissions(path, fs::perms::owner_read);

    LogCapture log;
    auto s = SettingsStore::Open(path);
    EXPECT_EQ(s->backing(), SettingsStore::Backing::Memory);
    EXPECT_EQ(log.Count("cannot be written"), 1);
    // The in-memory session begins with the saved values, and the 9 written below is kept on top
    // of them.
    EXPECT_EQ(s->GetInt("Level"), 8);
    s->SetInt("Level", 9);
    EXPECT_EQ(s->GetInt("Level"), 9);
    // Gives write access back so that the folder's contents can be deleted again.
    fs::permissions(folder, fs::perms::owner_all);
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
}

TEST(SettingsStorePermissions, AReadOnlyFolderWithAnUnfoldedLogReadsTheCurrentValues) {
    // The newest values are in the log; without its shared-memory index (which a read-only
    // folder cannot get) a snapshot read of the file alone would show older ones.
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    TempDir dir;
    const std::string live = dir / "live.db", folder = dir / "ro", path = folder + "/profile.db";
    fs::create_directory(folder);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(live.c_str(), &db), SQLITE_OK);
    // With automatic checkpoints off, the explicit one folds Level 3 into the main file and the
    // later writes stay in the log. The file alone would therefore give Level 3 and no Rate; file
    // and log together give 8 and 4.5.
    ASSERT_EQ(sqlite3_exec(db,
                           "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
                           "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, value NOT NULL) WITHOUT ROWID;"
                           "INSERT INTO prefs VALUES('Level', 3); PRAGMA wal_checkpoint;"
                           "INSERT OR REPLACE INTO prefs VALUES('Level', 8); INSERT INTO prefs VALUES('Rate', 4.5)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // Both files are copied while the connection is still open: closing the last connection would
    // fold the log into the file and delete it.
    fs::copy_file(live, path);
    fs::copy_file(live + "-wal", path + "-wal");
    sqlite3_close(db);
    // Confirms the starting point: the index file is absent, and the read-only folder set up next
    // keeps SQLite from creating it.
    ASSERT_FALSE(fs::exists(path + "-shm"));
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);

    LogCapture log;
    auto s = SettingsStore::Open(path);
    EXPECT_EQ(s->backing(), SettingsStore::Backing::Memory);
    EXPECT_EQ(log.Count("cannot be written"), 1);
    EXPECT_EQ(s->GetInt("Level"), 8);
    EXPECT_EQ(s->GetFloat("Rate"), 4.5f);
    s.reset();
    fs::permissions(folder, fs::perms::owner_all);
}

TEST(SettingsStorePermissions, AReadOnlySharedMemoryFileGivesAnInMemoryProfile) {
    // Left by an earlier run that could only read: the file opens, every write would fail.
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    TempDir dir;
    const std::string path = dir / "profile.db";
    std::string shm;
    {
        auto s = SettingsStore::Open(path);
        s->SetInt("Level", 6);
        // Read while the store is open, because SQLite deletes the "-shm" file when the last
        // connection closes.
        shm = ReadFile(path + "-shm");
    }
    ASSERT_FALSE(shm.empty());
    // Puts the index file back after the close and then makes it read-only. The folder and the
    // database stay writable, so this file is the only obstacle.
    WriteFile(path + "-shm", shm);
    fs::permissions(path + "-shm", fs::perms::owner_read);

    LogCapture log;
    auto s = SettingsStore::Open(path);
    EXPECT_EQ(s->backing(), SettingsStore::Backing::Memory);
    EXPECT_EQ(log.Count("cannot be written"), 1);
    EXPECT_EQ(s->GetInt("Level"), 6);
    EXPECT_TRUE(s->SetInt("Level", 7));
    EXPECT_EQ(s->GetInt("Level"), 7);
    // The problem has to be noticed during Open, so that writes go to memory from the start and
    // none is reported as failed.
    EXPECT_EQ(log.Count("Could not save"), 0);
    fs::permissions(path + "-shm", fs::perms::owner_read | fs::perms::owner_write);
}

// ---- locations and the process-wide store ----

class EnvVar {
public:
    explicit EnvVar(const char* name) : name_(name) {
        // The value is copied because a later setenv may invalidate the pointer from getenv. had_
        // tells a variable that was unset from one that was set to an empty string.
        if (const char* v = std::getenv(name)) saved_ = v, had_ = true;
    }
    ~EnvVar() { had_ ? setenv(name_, saved_.c_str(), 1) : unsetenv(name_); }
    // A null pointer removes the variable, which is not the same as setting it to "".
    void Set(const char* v) { v ? setenv(name_, v, 1) : unsetenv(name_); }

private:
    // Only the pointer is kept, so the name must outlive this object; the callers pass string
    // literals.
    const char* name_;
    std::string saved_;
    bool had_ = false;
};

TEST(SettingsStorePath, FollowsTheXdgDataFolder) {
    EnvVar xdg("XDG_DATA_HOME"), home("HOME");
    home.Set("/home/player");
    // Both variables are set here, and the absolute XDG folder must win over HOME.
    xdg.Set("/data/xdg");
    EXPECT_EQ(SettingsStore::DefaultPath(), "/data/xdg/korvath/profile.db");
    xdg.Set("relative/xdg");  // relative values are invalid and ignored
    EXPECT_EQ(SettingsStore::DefaultPath(), "/home/player/.local/share/korvath/profile.db");
    // Empty and unset both lead to the fallback under HOME.
    xdg.Set("");
    EXPECT_EQ(SettingsStore::DefaultPath(), "/home/player/.local/share/korvath/profile.db");
    xdg.Set(nullptr);
    EXPECT_EQ(SettingsStore::DefaultPath(), "/home/player/.local/share/korvath/profile.db");
}

TEST(Prefs, StartsInMemoryAndSwitchesToTheInstalledStore) {
    using engine::Prefs;
    // Starts from a known state, whatever store earlier code in this process left installed.
    Prefs::Close();
    Prefs::SetInt("Level", 4);
    EXPECT_EQ(Prefs::Current().backing(), SettingsStore::Backing::Memory);
    EXPECT_EQ(Prefs::GetInt("Level"), 4);

    TempDir dir;
    const std::string path = dir / "profile.db";
    Prefs::OpenProfile(path);
    EXPECT_EQ(Prefs::Current().path(), path);
    // Switching to the profile does not carry over the 4 that was set in memory.
    EXPECT_FALSE(Prefs::HasKey("Level"));
    Prefs::SetInt("Level", 6);
    Prefs::SetFloat("Sensitivity", 2.5f);
    // Closes the profile so that the store opened next reads what was really saved.
    Prefs::Close();
    auto s = SettingsStore::Open(path);
    EXPECT_EQ(s->GetInt("Level"), 6);
    EXPECT_EQ(s->GetFloat("Sensitivity"), 2.5f);

    auto mem = SettingsStore::OpenInMemory();
    mem->SetInt("Level", 11);
    // Install hands back the store it replaces; after the Close above there was none, hence null.
    EXPECT_EQ(Prefs::Install(std::move(mem)), nullptr);
    EXPECT_EQ(Prefs::GetInt("Level"), 11);
    // Installing null removes the current store and returns its ownership to the caller, with its
    // values still readable.
    auto previous = Prefs::Install(nullptr);
    ASSERT_NE(previous, nullptr);
    EXPECT_EQ(previous->GetInt("Level"), 11);
    EXPECT_EQ(Prefs::GetInt("Level"), 0);  // a fresh in-memory store
    Prefs::Close();
}

}  // namespace

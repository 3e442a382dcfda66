/*
 * Pins down the stored player profile: the exact key texts, what an empty store reads, what the
 * first run writes, and the numbers computed from the level. The ProfileStore tests share an
 * in-memory preference store, opened before the test body and closed after it, and count on it
 * starting empty. The rule and catalogue tests call plain functions and need no store. The last
 * test runs on the engine fixture and opens and closes the store itself, because it loads scenes.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "engine/app/Application.h"
#include "engine/app/SceneManager.h"
#include "engine/core/Debug.h"
#include "engine/store/SettingsStore.h"
#include "profile/GameManager.h"
#include "profile/GunScriptable.h"
#include "profile/Profile.h"
#include "profile/ProfileKeys.h"
#include "support/EngineFixture.h"

namespace {

using engine::Prefs;
using korvath::IndexedKey;
using korvath::PrefixedKey;
using korvath::ProfileKeys;
namespace profile = korvath::profile;

class ProfileStore : public ::testing::Test {
protected:
    void SetUp() override { Prefs::UseInMemory(); }
    void TearDown() override { Prefs::Close(); }
    const std::string id = engine::Application::identifier();
};

TEST_F(ProfileStore, KeysAreFormedAsStored) {
    // With an empty identifier, prefixed and plain keys would be the same text, and the table
    // below could not tell them apart.
    ASSERT_FALSE(id.empty());
    struct Case {
        std::string key, expected;
    };
    // The expected texts are spelled out here instead of being built by the key helpers, so a
    // changed key shows up as a mismatch. Existing profiles are found by these exact texts.
    // Numbers are not padded, and map keys carry no identifier: Gun(10) gives the identifier plus
    // "Gun10", while Map(10) gives just "Map10".
    const std::vector<Case> cases{
        {ProfileKeys::Account(), id + "Account"},
        {ProfileKeys::EverUsed(), id + "EverUsed"},
        {ProfileKeys::Level(), id + "Level"},
        {ProfileKeys::Control(), id + "Control"},
        {ProfileKeys::Quality(), id + "Quality"},
        {ProfileKeys::Sensitivity(), id + "Sensitivity"},
        {ProfileKeys::UseCount(), id + "UseCount"},
        {ProfileKeys::Rate(), id + "Rate"},
        {ProfileKeys::Rated(), id + "Rated"},
        {ProfileKeys::Gun(0), id + "Gun0"},
        {ProfileKeys::Gun(10), id + "Gun10"},
        {ProfileKeys::GunLevel(3), id + "GunLevel3"},
        {ProfileKeys::GunLevel(12), id + "GunLevel12"},
        {ProfileKeys::GunLevel(105), id + "GunLevel105"},
        {ProfileKeys::Map(2), "Map2"},
        {ProfileKeys::Map(10), "Map10"},
        {PrefixedKey(""), id},
        {IndexedKey("Gun", 0), "Gun0"},
        {IndexedKey("X", INT_MAX), "X2147483647"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.key, c.expected);
}

TEST_F(ProfileStore, AMapKeyIsFoundWithoutThePrefix) {
    // Written by a store that holds plain "Map2": map 2 is unlocked though level 0 does not reach it.
    Prefs::SetInt("Map2", 1);
    EXPECT_EQ(Prefs::GetInt(ProfileKeys::Map(2)), 1);
    // The level rule alone keeps map 2 closed, since it opens at level 10, so the stored flag is a
    // separate way to unlock it.
    EXPECT_FALSE(profile::MapReached(Prefs::GetInt(ProfileKeys::Level()), 2));
    EXPECT_EQ(Prefs::GetInt(ProfileKeys::Map(1)), 0);
    EXPECT_FALSE(Prefs::HasKey(id + "Map2"));
}

TEST_F(ProfileStore, AnEmptyStoreReadsTheTableDefaults) {
    // The level scene started before any lobby run plays level 0, quality 2, control 1, sensitivity 5.
    EXPECT_EQ(Prefs::GetInt(ProfileKeys::Level()), 0);
    // Nothing is stored, so the reader's own fallback comes back. Reads without a fallback, as for
    // the level and account, give 0.
    EXPECT_EQ(Prefs::GetInt(ProfileKeys::Quality(), ProfileKeys::kDefaultQuality), 2);
    EXPECT_EQ(Prefs::GetInt(ProfileKeys::Control(), ProfileKeys::kDefaultControl), 1);
    EXPECT_EQ(Prefs::GetFloat(ProfileKeys::Sensitivity(), ProfileKeys::kDefaultSensitivity), 5.0f);
    EXPECT_EQ(Prefs::GetInt(ProfileKeys::Account()), 0);
    EXPECT_EQ(Prefs::GetInt(ProfileKeys::Gun(0)), 0);
    EXPECT_EQ(Prefs::GetFloat(ProfileKeys::Rate()), 0.0f);
    EXPECT_EQ(profile::KillQuota(0), 3);
    EXPECT_EQ(profile::MotorSpeed(0), 50.0f);
}

TEST_F(ProfileStore, FirstRunWritesTheSixKeysInOrderOnce) {
    std::vector<std::string> written;
    // The observer records the key of each write, so the comparison below checks the order and the
    // number of writes as well as the keys.
    Prefs::Current().SetWriteObserver([&](std::string_view k) { written.emplace_back(k); });

    EXPECT_TRUE(profile::InitialiseIfNew());
    EXPECT_EQ(written,
              (std::vector<std::string>{ProfileKeys::Account(), ProfileKeys::EverUsed(), ProfileKeys::Gun(0),
                                        ProfileKeys::Control(), ProfileKeys::Quality(), ProfileKeys::Sensitivity()}));
    // The fallback of -1 tells a stored 0 from a key that was never written.
    EXPECT_EQ(Prefs::GetInt(ProfileKeys::Account(), -1), 0);
    EXPECT_EQ(Prefs::GetInt(ProfileKeys::EverUsed()), 1);
    EXPECT_EQ(Prefs::GetInt(ProfileKeys::Gun(0)), 1);
    EXPECT_EQ(Prefs::GetInt(ProfileKeys::Control()), 1);
    EXPECT_EQ(Prefs::GetInt(ProfileKeys::Quality()), 2);
    EXPECT_EQ(Prefs::GetFloat(ProfileKeys::Sensitivity()), 5.0f);
    EXPECT_EQ(Prefs::GetInt(ProfileKeys::Sensitivity(), -1), -1);  // stored as a float

    // A used profile keeps its progress.
    Prefs::SetInt(ProfileKeys::Account(), 750);
    // The test's own write of 750 goes through the observed store too, so the list is emptied
    // before the second call.
    written.clear();
    EXPECT_FALSE(profile::InitialiseIfNew());
    EXPECT_TRUE(written.empty());
    EXPECT_EQ(Prefs::GetInt(ProfileKeys::Account()), 750);
}

// The marker's value decides, not its presence: a stored 0 counts as a new profile, and the
// balance of 40 is reset to 0.
TEST_F(ProfileStore, AnEverUsedMarkerOfZeroStillInitialises) {
    Prefs::SetInt(ProfileKeys::EverUsed(), 0);
    Prefs::SetInt(ProfileKeys::Account(), 40);
    EXPECT_TRUE(profile::InitialiseIfNew());
    EXPECT_EQ(Prefs::GetInt(ProfileKeys::Account(), -1), 0);
}

TEST(ProfileRules, DerivedFromLevel) {
    struct Case {
        int level, quota, rank4, motor;
        bool map1, map2;
    };
    // The quota is level / 3 + 3, the rank is level / 2 modulo the rank count, and the speed is 50
    // + level. Level 7 gives 2 + 3 = 5, 3 mod 4 = 3 and 57; at level 8 the rank wraps, as 4 mod 4
    // = 0. Map 1 opens at level 5 and map 2 at level 10.
    const std::vector<Case> cases{
        {0, 3, 0, 50, false, false}, {1, 3, 0, 51, false, false}, {2, 3, 1, 52, false, false},
        {3, 4, 1, 53, false, false}, {4, 4, 2, 54, false, false}, {5, 4, 2, 55, true, false},
        {7, 5, 3, 57, true, false},  {8, 5, 0, 58, true, false},  {9, 6, 0, 59, true, false},
        {10, 6, 1, 60, true, true},  {14, 7, 3, 64, true, true},  {17, 8, 0, 67, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(profile::KillQuota(c.level), c.quota);
        EXPECT_EQ(profile::RankIndex(c.level, 4), c.rank4);
        EXPECT_EQ(profile::MotorSpeed(c.level), static_cast<float>(c.motor));
        EXPECT_TRUE(profile::MapReached(c.level, 0));
        EXPECT_EQ(profile::MapReached(c.level, 1), c.map1);
        EXPECT_EQ(profile::MapReached(c.level, 2), c.map2);
    }
    // Values a writer never produces still give defined results.
    EXPECT_EQ(profile::MotorSpeed(INT_MAX), 2147483697.0f);
    EXPECT_EQ(profile::KillQuota(INT_MAX), INT_MAX / 3 + 3);
    EXPECT_EQ(profile::RankIndex(-6, 4), 1);  // -3 mod 4, kept a usable index
    // A rank count of zero yields 0 instead of dividing by zero.
    EXPECT_EQ(profile::RankIndex(5, 0), 0);
}

TEST(ProfileRules, IndexInRangeStopsStoredValuesOutsideTheTable) {
    engine::LogCapture log;
    EXPECT_EQ(profile::IndexInRange(1, 3, 2, "quality"), 1);
    EXPECT_EQ(log.Entries().size(), 0u);
    // The arguments are the value, the table size, the fallback and the name used in the warning.
    // With size 3 the valid indices are 0 to 2, so 7 is replaced by the fallback 2.
    EXPECT_EQ(profile::IndexInRange(7, 3, 2, "quality"), 2);
    EXPECT_TRUE(log.Contains("Stored quality 7 is outside 0..2; using 2", engine::LogLevel::Warning));
    EXPECT_EQ(profile::IndexInRange(-1, 3, 0, "launcher"), 0);
    EXPECT_EQ(profile::IndexInRange(4, 3, 9, "map"), 2);  // a bad fallback is clamped too
    // An empty table has no valid index, yet the result is still 0, so a caller must check for
    // emptiness before indexing.
    EXPECT_EQ(profile::IndexInRange(0, 0, 0, "map"), 0);
}

TEST(GunCatalogue, RatingsGrowWithTheUpgradeLevel) {
    const korvath::GunScriptable gun{"Lancer", 30, 1500, 4, 40, 250};
    struct Case {
        int level, accuracy, reload, scope;
    };
    // Each upgrade adds 10 to accuracy, 10 to reload and 2 to scope. Level 3 gives 40 + 30 = 70,
    // 30 + 30 = 60 and 4 + 6 = 10.
    for (const Case& c : std::vector<Case>{{0, 40, 30, 4}, {1, 50, 40, 6}, {3, 70, 60, 10}}) {
        auto r = gun.RatingsAt(c.level);
        EXPECT_EQ(r.accuracy, c.accuracy) << c.level;
        EXPECT_EQ(r.reload, c.reload) << c.level;
        EXPECT_EQ(r.scope, c.scope) << c.level;
    }
    // The lobby asks for the ratings after the next upgrade at the top of the range too.
    auto top = gun.RatingsAt(INT_MAX);
    // The ratings stop at INT_MAX, where plain int arithmetic would overflow.
    EXPECT_EQ(top.accuracy, INT_MAX);
    EXPECT_EQ(top.scope, INT_MAX);
}

// The speed rule the game installs in the flight library: MotorSpeed of the stored level,
// level 0 when none is stored, without overflow at the largest level.
TEST_F(ProfileStore, CurrentMotorSpeedReadsTheStoredLevel) {
    EXPECT_EQ(profile::CurrentMotorSpeed(), 50.0f);
    // A stored 0 follows 7 to show that the level is read again on each call, and -3 shows that
    // negative levels are not raised to 0. For INT_MAX the sum does not fit an int; as a float,
    // 2147483697 rounds to 2147483648 on both sides of the comparison.
    struct Case {
        int level;
        float speed;
    } cases[] = {{7, 57.0f}, {0, 50.0f}, {-3, 47.0f}, {INT_MAX, 2147483697.0f}};
    for (const Case& c : cases) {
        Prefs::SetInt(ProfileKeys::Level(), c.level);
        EXPECT_EQ(profile::CurrentMotorSpeed(), c.speed) << c.level;
    }
}

// The lobby's choice is process-wide: it survives scene loads and is not stored in the profile.
class GameManagerChoice : public korvath::test::EngineTest {};

TEST_F(GameManagerChoice, SurvivesSceneLoadsAndIsNotPersisted) {
    Prefs::UseInMemory();
    EXPECT_EQ(korvath::GameManager::GetCurrentGun(), 0) << "a fresh process starts with launcher 0";
    EXPECT_EQ(korvath::GameManager::GetCurrentMap(), 0);
    int built = 0;
    engine::SceneManager::Register("ChoiceA", [&] { ++built; });
    engine::SceneManager::Register("ChoiceB", [&] { ++built; });
    ASSERT_TRUE(engine::SceneManager::LoadSceneNow("ChoiceA"));
    korvath::GameManager::SetCurrentGun(3);
    // The map is set through the public field and the launcher through its setter, so the getters
    // are checked against both ways of writing.
    korvath::GameManager::currentMap = 2;
    ASSERT_TRUE(engine::SceneManager::LoadSceneNow("ChoiceB"));
    EXPECT_EQ(built, 2);
    EXPECT_EQ(korvath::GameManager::GetCurrentGun(), 3);
    EXPECT_EQ(korvath::GameManager::GetCurrentMap(), 2);
    EXPECT_EQ(korvath::GameManager::currentGun, 3);
    for (const char* k : {"currentGun", "currentMap", "GameManager.currentGun"}) EXPECT_FALSE(Prefs::HasKey(k)) << k;
    // The choice outlives this test within the process, so it is put back to the 0 that a fresh
    // start is expected to show.
    korvath::GameManager::SetCurrentGun(0);
    korvath::GameManager::SetCurrentMap(0);
    Prefs::Close();
}

}  // namespace

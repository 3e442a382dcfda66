// The lobby as a player meets it: the real "Lobby" scene loaded headless on an in-memory
// profile, its buttons and toggles tapped through the input system, its labels, bars, locks
// and the profile keys read back.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/app/Application.h"
#include "engine/app/SceneManager.h"
#include "engine/core/Core.h"
#include "engine/input/InputSystem.h"
#include "engine/render/QualitySettings.h"
#include "engine/store/SettingsStore.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/PauseMenu.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "korvath/DeploymentConfig.h"
#include "level/InGameControls.h"
#include "level/LevelRuns.h"
#include "lobby/LobbyBot.h"
#include "lobby/LobyMenuManager.h"
#include "profile/GameManager.h"
#include "profile/ProfileKeys.h"
#include "scenes/Scenes.h"
#include "services/AdvertisingProvider.h"
#include "services/DesktopAdProvider.h"
#include "services/DeviceServices.h"
#include "support/EngineFixture.h"

namespace korvath {
namespace {

using namespace engine;

// Runs the real lobby on the engine and log inherited from the base fixture. A test prepares the
// profile, calls Load, then taps widgets found by path and reads the labels and stored keys back.
// SetUp gives it an empty in-memory profile and an advertising provider with short, known delays.
// Tests that start from an existing player write their keys before Load, because the lobby reads
// them as it starts.
class LobbyTest : public test::EngineTest {
protected:
    void SetUp() override {
        // Taps are aimed at positions computed from screen rectangles, so the size is fixed for
        // the tests that do not set their own.
        Screen::SetSize(1280, 720);
        Prefs::UseInMemory();
        GameManager::SetCurrentGun(0);
        GameManager::SetCurrentMap(0);
        Application::SetAutoplay(false);
        DesktopAdSettings s;
        // The waits in the advertisement test are chosen to be just longer than these two times.
        s.loadDelay = 0.5f;
        s.rewardedCountdown = 1.0f;
        auto p = std::make_unique<DesktopAdProvider>(s);
        // The raw pointer is taken before ownership moves to AdvertisingProvider. It is good only
        // until TearDown installs nothing in its place.
        provider = p.get();
        AdvertisingProvider::Install(std::move(p));
        RegisterAllScenes();
    }
    void TearDown() override {
        Application::SetAutoplay(false);
        // A test's opener may capture that test's local variables by reference, so it must not
        // stay installed once the test has ended.
        Application::SetUrlOpener({});
        AdvertisingProvider::Install(nullptr);
    }

    // Loads the lobby, lets `author` change its authored data before it starts, runs a frame.
    LobyMenuManager& Load(const std::function<void(LobyMenuManager&)>& author = {}) {
        SceneManager::LoadSceneNow("Lobby");
        // Relies on the load itself setting Instance, before any frame has run. Changes made after
        // the step below would come too late for what the lobby reads at its start.
        if (author) author(*LobyMenuManager::Instance);
        engine.Step();
        return *LobyMenuManager::Instance;
    }
    static GameObject* Obj(const char* path) { return GameObject::Find(path); }
    // Takes "found by path" to mean visible. A misspelt path therefore also reads as hidden, so a
    // check for false is worth pairing with one that expects true.
    static bool Shown(const char* path) { return Obj(path) != nullptr; }
    template <class W>
    static W* Get(const char* path) {
        GameObject* o = Obj(path);
        return o ? o->GetComponent<W>() : nullptr;
    }
    // A finger tap on the widget's centre, over two frames, as a player's.
    void Tap(const UIElement* w) {
        ASSERT_NE(w, nullptr);
        Rect r = w->ScreenRect();
        Vector2 p{r.x + r.width / 2, r.y + r.height / 2};
        auto& in = engine.GetSubsystem<InputSystem>();
        in.TouchDown(5, p);
        // The step between press and release puts them in different frames. With the one after the
        // release, a tap costs two frames of lobby time.
        engine.Step();
        in.TouchUp(5, p);
        engine.Step();
    }
    template <class W>
    void Tap(const char* path) {
        W* w = Get<W>(path);
        // A fatal failure in a helper returns from the helper only, so the test body carries on
        // after a tap that found no widget.
        ASSERT_NE(w, nullptr) << path << " is not shown";
        Tap(w);
    }
    // The -1 default tells a key that was never written from one stored as 0.
    static int Stored(const std::string& key) { return Prefs::GetInt(key, -1); }
    static std::string TextOf(const char* path) {
        auto* t = Get<Text>(path);
        return t ? t->text : "(not shown)";
    }
    // False for a hidden button as well as for a disabled one. Where the difference matters, a
    // test checks Shown on the same path too.
    static bool Pressable(const char* path) {
        auto* b = Get<Button>(path);
        return b && b->IsInteractable();
    }

    DesktopAdProvider* provider = nullptr;
};

constexpr const char* kUpgrade = "Lobby Canvas/Stats Panel/Upgrade";
constexpr const char* kUpgradePrice = "Lobby Canvas/Stats Panel/Upgrade/Upgrade Price";
constexpr const char* kLock = "Lobby Canvas/Gun Lock";
constexpr const char* kBuy = "Lobby Canvas/Gun Lock/Lock Panel/Buy";
constexpr const char* kPrice = "Lobby Canvas/Gun Lock/Lock Panel/Gun Price";
constexpr const char* kPlay = "Lobby Canvas/Play";
constexpr const char* kAccount = "Lobby Canvas/Account";
constexpr const char* kRight = "Lobby Canvas/Next Launcher";
constexpr const char* kLeft = "Lobby Canvas/Previous Launcher";
constexpr const char* kReward = "Lobby Canvas/Watch Ad";

TEST_F(LobbyTest, FirstRunInitialisesTheProfileInOrderAndOpensOnLauncherZeroPlayable) {
    std::vector<std::string> writes;
    // Records the keys in the order they are written, which is what the comparison with firstRun
    // tests. Reading the values back afterwards could not show the order.
    Prefs::Current().SetWriteObserver([&](std::string_view k) { writes.emplace_back(k); });
    LobyMenuManager& m = Load();
    std::vector<std::string> firstRun{ProfileKeys::Account(), ProfileKeys::EverUsed(), ProfileKeys::Gun(0),
                                      ProfileKeys::Control(), ProfileKeys::Quality(),  ProfileKeys::Sensitivity()};
    // Makes sure that begin() + 6 below stays inside the vector. Writes after the first six are
    // allowed and not compared.
    ASSERT_GE(writes.size(), firstRun.size());
    EXPECT_EQ(std::vector<std::string>(writes.begin(), writes.begin() + 6), firstRun);
    EXPECT_EQ(Stored(ProfileKeys::Account()), 0);
    EXPECT_EQ(Stored(ProfileKeys::Control()), 1);
    EXPECT_EQ(Stored(ProfileKeys::Quality()), 2);
    EXPECT_FLOAT_EQ(Prefs::GetFloat(ProfileKeys::Sensitivity(), -1), 5.0f);
    EXPECT_EQ(m.currentIndex, 0);
    EXPECT_EQ(TextOf("Lobby Canvas/Gun Name"), m.gunParameters[0].name);
    EXPECT_FALSE(Shown(kLock));
    EXPECT_TRUE(Pressable(kPlay));
    EXPECT_EQ(TextOf(kAccount), "$0");
    EXPECT_EQ(TextOf("Lobby Canvas/Level"), "Lvl.0");
    // A second start changes none of it.
    writes.clear();
    // The first run stores 0 in the account, so 700 would be lost if the second start initialised
    // the profile again.
    Prefs::SetInt(ProfileKeys::Account(), 700);
    Load();
    EXPECT_EQ(Stored(ProfileKeys::Account()), 700);
    EXPECT_EQ(TextOf(kAccount), "$700");
}

TEST_F(LobbyTest, CarouselEndsDoNothingAndAMoveScrollsVibratesAndSelects) {
    LobyMenuManager& m = Load();
    Transform* container = m.gunsContainer.Get();
    int last = container->childCount() - 1;
    struct Case {
        const char* name;
        int from;
        const char* button;
    } ends[] = {{"left at the first", 0, kLeft}, {"right at the last", last, kRight}};
    // The ends are reached by setting the index and the position by hand, which must agree: a
    // launcher sits at -10 times its index, so index 2 belongs at x = -20.
    for (const Case& k : ends) {
        SCOPED_TRACE(k.name);
        m.currentIndex = k.from;
        container->SetLocalPosition({-10.0f * k.from, container->localPosition().y, 0});
        // No launcher has the index -1. A refresh would store a real one over it, so finding -1
        // afterwards shows that none took place.
        GameManager::SetCurrentGun(-1);
        int vibrations = Vibration::requests();
        Tap<Button>(k.button);
        // Longer than the 1.1 seconds that the real move below is given, so a scroll started by
        // mistake would have shown up in the position.
        engine.RunSeconds(1.2f);
        EXPECT_EQ(m.currentIndex, k.from);
        EXPECT_EQ(Vibration::requests(), vibrations);
        EXPECT_FLOAT_EQ(container->localPosition().x, -10.0f * k.from);
        EXPECT_EQ(GameManager::GetCurrentGun(), -1) << "no refresh either";
    }
    // The loop leaves the carousel at its last launcher, so both values are put back before the
    // real move is tried.
    m.currentIndex = 0;
    container->SetLocalPosition({0, container->localPosition().y, 0});
    int vibrations = Vibration::requests();
    Tap<Button>(kRight);
    engine.RunSeconds(1.1f);
    EXPECT_EQ(m.currentIndex, 1);
    EXPECT_EQ(GameManager::GetCurrentGun(), 1);
    EXPECT_EQ(Vibration::requests(), vibrations + 1);
    EXPECT_EQ(Vibration::lastMilliseconds(), 50);
    EXPECT_EQ(engine.GetSubsystem<InputSystem>().lastRumble(), (Vector2{Vibration::kDefaultAmplitude, 0.05f}))
        << "the gamepad rumbles for 50 ms";
    EXPECT_NEAR(container->localPosition().x, -10.0f, 1e-4f);
    // The chosen launcher ends at scale 0.8 and the one left behind at 0.4.
    EXPECT_NEAR(container->GetChild(1)->localScale().x, 0.8f, 1e-4f);
    EXPECT_NEAR(container->GetChild(0)->localScale().x, 0.4f, 1e-4f);
    EXPECT_EQ(TextOf("Lobby Canvas/Gun Name"), m.gunParameters[1].name);
}

TEST_F(LobbyTest, AnUnownedLauncherIsLockedAndBuyableOnlyWithEnoughMoney) {
    // The two sides of the price limit: one short of it must not buy, the exact price must.
    for (int extra : {-1, 0}) {
        SCOPED_TRACE(extra);
        LobyMenuManager& m = Load();
        int price = m.gunParameters[1].price;
        // Written after the lobby has started. The buy button can follow it only because moving to
        // launcher 1 reads the account again.
        Prefs::SetInt(ProfileKeys::Account(), price + extra);
        Tap<Button>(kRight);
        EXPECT_TRUE(Shown(kLock));
        EXPECT_FALSE(Pressable(kPlay));
        EXPECT_EQ(TextOf(kPrice), "$" + std::to_string(price));
        EXPECT_EQ(Pressable(kBuy), extra >= 0);
        EXPECT_TRUE(Shown(kUpgrade)) << "shown, as the launcher is not fully upgraded";
        EXPECT_FALSE(Pressable(kUpgrade)) << "but not for a launcher not owned";
    }
}

TEST_F(LobbyTest, BuyingChargesThePriceUnlocksAndCelebrates) {
    LobyMenuManager& m = Load();
    int price = m.gunParameters[1].price;
    // The 250 on top makes the remainder show that exactly the price was taken.
    Prefs::SetInt(ProfileKeys::Account(), price + 250);
    Tap<Button>(kRight);
    Tap<Button>(kBuy);
    EXPECT_EQ(Stored(ProfileKeys::Account()), 250);
    EXPECT_EQ(Stored(ProfileKeys::Gun(1)), 1);
    EXPECT_EQ(TextOf(kAccount), "$250");
    EXPECT_FALSE(Shown(kLock));
    EXPECT_TRUE(Pressable(kPlay));
    // The effect may be found under its template's name or with the clone suffix, so both are
    // accepted here and both must be gone later.
    EXPECT_TRUE(Shown("Unlock Burst(Clone)") || Shown("Unlock Burst"));
    engine.RunSeconds(2.1f);
    EXPECT_FALSE(Shown("Unlock Burst(Clone)") || Shown("Unlock Burst"));
    EXPECT_NEAR(m.gunsContainer->GetChild(1)->localScale().x, 0.8f, 1e-3f) << "back to normal after the pop";
    // A second purchase of the same launcher (from anywhere) charges nothing.
    m.BuyGun();
    EXPECT_EQ(Stored(ProfileKeys::Account()), 250);
}

TEST_F(LobbyTest, TheUpgradeLabelCountsTwoHundredPerLevelButTheChargeDoesNot) {
    // Marks the profile as already used. A first run would set the account to 0 and wipe the money
    // written below.
    Prefs::SetInt(ProfileKeys::EverUsed(), 1);
    Prefs::SetInt(ProfileKeys::Gun(0), 1);
    Prefs::SetInt(ProfileKeys::GunLevel(0), 2);
    Prefs::SetInt(ProfileKeys::Account(), 1000);
    // At level 2 the label reads 1000 + 2 * 200 = 1400, yet the button can be pressed with 1000 in
    // the account. The charge and the test for enough money both go by the base price.
    LobyMenuManager& m = Load([](LobyMenuManager& l) { l.gunParameters[0].upgradePrice = 1000; });
    EXPECT_EQ(TextOf(kUpgradePrice), "$1400");
    ASSERT_TRUE(Pressable(kUpgrade));
    auto bars = [&] { return std::vector<float>{m.accuracy->value(), m.reload->value(), m.scope->value()}; };
    const GunScriptable& g = m.gunParameters[0];
    // A level adds 10 to accuracy and reload and 2 to scope, so level 2 gives 20, 20 and 4. The
    // update bar shows the next level, hence 30 for accuracy.
    EXPECT_EQ(bars(), (std::vector<float>{g.accuracy + 20.0f, g.reload + 20.0f, g.scope + 4.0f}));
    EXPECT_FLOAT_EQ(m.accuracyUpdate->value(), g.accuracy + 30.0f);
    Tap<Button>(kUpgrade);
    // 1000 minus the base price of 1000 leaves 0. Charging the 1400 on the label would not.
    EXPECT_EQ(Stored(ProfileKeys::Account()), 0);
    EXPECT_EQ(Stored(ProfileKeys::GunLevel(0)), 3);
    EXPECT_EQ(TextOf(kAccount), "$0");
    EXPECT_EQ(TextOf(kUpgradePrice), "$1600");
    EXPECT_EQ(bars(), (std::vector<float>{g.accuracy + 30.0f, g.reload + 30.0f, g.scope + 6.0f}));
    EXPECT_FALSE(Pressable(kUpgrade));
    // Short of money, an upgrade asked for anyway does nothing.
    Prefs::SetInt(ProfileKeys::Account(), 999);
    m.UpgradeGun();
    EXPECT_EQ(Stored(ProfileKeys::GunLevel(0)), 3);
    EXPECT_EQ(Stored(ProfileKeys::Account()), 999);
}

TEST_F(LobbyTest, FullyUpgradedNeedsAllThreeBarsAtTheirMaximum) {
    // Launcher 0's bars end at 100, 100 and 20: six upgrades fill two of them, eight all three.
    struct Case {
        int level;
        bool full;
    } cases[] = {{6, false}, {8, true}, {12, true}};
    // At 10 per level, level 12 would add 120 to an accuracy bar that ends at 100. Its value must
    // still equal the maximum, so the surplus has to be cut off rather than make the bar look
    // unfinished.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.level);
        // A new store for each case, so that nothing the previous start wrote carries over.
        Prefs::UseInMemory();
        Prefs::SetInt(ProfileKeys::EverUsed(), 1);
        Prefs::SetInt(ProfileKeys::Gun(0), 1);
        Prefs::SetInt(ProfileKeys::GunLevel(0), k.level);
        // Plenty of money, so price plays no part in whether the upgrade button is there.
        Prefs::SetInt(ProfileKeys::Account(), 100000);
        LobyMenuManager& m = Load();
        EXPECT_EQ(Shown(kUpgrade), !k.full);
        if (k.full) {
            EXPECT_FLOAT_EQ(m.accuracy->value(), m.accuracy->maxValue());
            EXPECT_FLOAT_EQ(m.reload->value(), m.reload->maxValue());
            EXPECT_FLOAT_EQ(m.scope->value(), m.scope->maxValue());
        }
    }
}

TEST_F(LobbyTest, LevelsOpenMapsMarkRanksAndPickTheBadge) {
    // One rank row is marked per two levels, and the badge index is that number modulo the number
    // of badges. Level 10 marks 5 rows: with 8 badges it picks 5, with 5 badges it wraps to 0.
    // Level 16 marks 8 rows and wraps to 0 of 8.
    struct Case {
        int level, badges;
        std::vector<bool> maps;
        int rowsMarked, badge;
    } cases[] = {
        // clang-format off
        {0, 8, {true, false}, 0, 0},
        {4, 8, {true, false}, 2, 2},
        {9, 8, {true, true}, 4, 4},
        {10, 8, {true, true}, 5, 5},
        {10, 5, {true, true}, 5, 0},  // five badges: the badge wraps while every row is marked
        {16, 8, {true, true}, 8, 0},
        // clang-format on
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "level " << k.level << ", " << k.badges << " badges");
        Prefs::UseInMemory();
        Prefs::SetInt(ProfileKeys::Level(), k.level);
        std::vector<std::shared_ptr<Texture>> badges;
        LobyMenuManager& m = Load([&](LobyMenuManager& l) {
            // The list is resized before the lobby starts and then copied, so the check at the end
            // compares the sprite with the very entries the lobby was given.
            l.armyRanks.resize(k.badges);
            badges = l.armyRanks;
        });
        for (int i = 0; i < static_cast<int>(k.maps.size()); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(m.mapButton[i]->interactable, k.maps[i]);
            EXPECT_EQ(m.mapLock[i]->activeSelf(), !k.maps[i]);
            // A map still locked has no key at all, so -1 is expected and not 0.
            EXPECT_EQ(Stored(ProfileKeys::Map(i)), k.maps[i] ? 1 : -1);
        }
        Transform* rows = m.ranksContainer.Get();
        for (int r = 0; r < rows->childCount(); ++r) {
            SCOPED_TRACE(r);
            // The layout is fixed by position: a row's first child is its badge, and the badge's
            // first child is the mark.
            Transform* badge = rows->GetChild(r)->GetChild(0);
            bool marked = r < k.rowsMarked;
            EXPECT_EQ(badge->GetChild(0)->gameObject()->activeSelf(), marked);
            EXPECT_EQ(badge->gameObject()->GetComponent<Image>()->color == Color(1, 1, 1, 1), marked);
        }
        EXPECT_EQ(m.armyRank->sprite, badges[k.badge]);
        EXPECT_EQ(TextOf("Lobby Canvas/Level"), "Lvl." + std::to_string(k.level));
    }
}

TEST_F(LobbyTest, AMapUnlockedOnceStaysUnlockedAndItsButtonChoosesIt) {
    LobyMenuManager& m = Load();
    ASSERT_FALSE(m.mapButton[1]->interactable);
    // A locked map's button is still on screen, otherwise the tap itself would fail. The press
    // must leave the map chosen in SetUp.
    Tap<Button>("Lobby Canvas/Maps Panel/Map 1");
    EXPECT_EQ(GameManager::GetCurrentMap(), 0) << "a locked map cannot be chosen";
    m.UnlockMap(1);
    EXPECT_EQ(Stored(ProfileKeys::Map(1)), 1);
    EXPECT_FALSE(m.mapButton[1]->interactable) << "it opens from the next start on";
    // The stored key opens it although the level (0) has not reached it.
    Load();
    // The second load brought a new manager, so the reference taken from the first one must not be
    // used from here on.
    LobyMenuManager& again = *LobyMenuManager::Instance;
    EXPECT_TRUE(again.mapButton[1]->interactable);
    EXPECT_FALSE(again.mapLock[1]->activeSelf());
    Tap<Button>("Lobby Canvas/Maps Panel/Map 1");
    EXPECT_EQ(GameManager::GetCurrentMap(), 1);
    Load();
    EXPECT_EQ(GameManager::GetCurrentMap(), 1) << "the choice survives the scene";
    EXPECT_TRUE(LobyMenuManager::Instance->mapButton[1]->interactable);
}

TEST_F(LobbyTest, AWatchedAdvertisementPaysThreeHundred) {
    Prefs::SetInt(ProfileKeys::EverUsed(), 1);
    Prefs::SetInt(ProfileKeys::Gun(0), 1);
    Prefs::SetInt(ProfileKeys::Account(), 50);
    Load();
    EXPECT_FALSE(Pressable(kReward)) << "nothing to watch until an advertisement has loaded";
    // Twice the provider's load delay of 0.5 seconds.
    engine.RunSeconds(1.0f);
    ASSERT_TRUE(Pressable(kReward));
    Tap<Button>(kReward);
    EXPECT_FALSE(Pressable(kReward));
    ASSERT_NE(provider->panelObject(), nullptr);
    // Just past the 1 second countdown, after which 50 + 300 gives 350.
    engine.RunSeconds(1.1f);
    EXPECT_EQ(Stored(ProfileKeys::Account()), 350);
    EXPECT_EQ(TextOf(kAccount), "$350");
    EXPECT_TRUE(Pressable(kUpgrade)) << "the money now affords the first upgrade";
    // This tap closes the advertisement's panel. Closing must not pay a second time, so the
    // account is still 350 at the end.
    Tap(provider->panelObject()->GetComponentInChildren<Button>());
    engine.RunSeconds(1.0f);
    EXPECT_TRUE(Pressable(kReward)) << "the next advertisement is ready";
    EXPECT_EQ(Stored(ProfileKeys::Account()), 350);
}

TEST_F(LobbyTest, SettingsTogglesKeepOneOnAndStoreTheChoice) {
    LobyMenuManager& m = Load();
    auto onStates = [](const std::vector<Ref<Toggle>>& ts) {
        std::vector<bool> r;
        for (auto& t : ts) r.push_back(t->isOn());
        return r;
    };
    // The position in the list is the stored value: quality 2 is the third toggle and control 1
    // the second, the defaults of a first run.
    EXPECT_EQ(onStates(m.qualityToggles), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(onStates(m.controlToggles), (std::vector<bool>{false, true}));
    Tap<Toggle>("Lobby Canvas/Settings Panel/Low");
    EXPECT_EQ(onStates(m.qualityToggles), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(Stored(ProfileKeys::Quality()), 0);
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 0);
    Tap<Toggle>("Lobby Canvas/Settings Panel/Low");
    EXPECT_EQ(onStates(m.qualityToggles), (std::vector<bool>{true, false, false})) << "pressing the one on keeps it";
    Tap<Toggle>("Lobby Canvas/Settings Panel/Swipe");
    EXPECT_EQ(onStates(m.controlToggles), (std::vector<bool>{true, false}));
    EXPECT_EQ(Stored(ProfileKeys::Control()), 0);
    // A stored quality past the presets falls back to the default instead of indexing past them.
    Prefs::SetInt(ProfileKeys::Quality(), 9);
    LobyMenuManager& again = Load();
    EXPECT_EQ(onStates(again.qualityToggles), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 2);
    // The stored value is corrected as well, so the 9 does not come back at the next start.
    EXPECT_EQ(Stored(ProfileKeys::Quality()), 2);
}

TEST_F(LobbyTest, ShareRateAndPrivacyUseTheDeploymentAddresses) {
    std::vector<std::string> opened;
    // Collects the addresses instead of opening them, and returns true to report success.
    Application::SetUrlOpener([&](const std::string& u) {
        opened.push_back(u);
        return true;
    });
    Load();
    std::string page = std::string(deployment::kStoreUrl) + Application::identifier();
    Tap<Button>("Lobby Canvas/Share");
    EXPECT_EQ(ShareSheet::lastSubject(), "Amazing Korvath simulator");
    EXPECT_EQ(ShareSheet::lastText(), "Check out this game  " + page);
    EXPECT_NE(ToastQueue::text().find(page), std::string::npos) << "the player is told where the text went";
    // The log may already hold share entries, so the checks compare counts before and after a tap
    // rather than expect fixed ones.
    int shares = static_cast<int>(log.Count("Share"));
    Tap<Button>("Lobby Canvas/Share");
    EXPECT_EQ(static_cast<int>(log.Count("Share")), shares) << "the share button cools down";
    // Waits out the cool-down, after which the same button must share again.
    engine.RunSeconds(2.1f);
    Tap<Button>("Lobby Canvas/Share");
    EXPECT_GT(static_cast<int>(log.Count("Share")), shares);
    Tap<Button>("Lobby Canvas/Rate");
    Tap<Button>("Lobby Canvas/Privacy");
    // Exactly two entries, so sharing itself must not have opened any address.
    EXPECT_EQ(opened, (std::vector<std::string>{page, deployment::kPrivacyUrl}));
}

TEST_F(LobbyTest, RoundTripToTheLevelAndBackBanksTheMoneyAndResetsTheCarousel) {
    Prefs::SetInt(ProfileKeys::EverUsed(), 1);
    Prefs::SetInt(ProfileKeys::Gun(0), 1);
    // Launcher 1 must be owned, because Play cannot be pressed on a locked one.
    Prefs::SetInt(ProfileKeys::Gun(1), 1);
    LobyMenuManager& m = Load();
    Tap<Button>(kRight);
    EXPECT_EQ(GameManager::GetCurrentGun(), 1);
    (void)m;
    Tap<Button>(kPlay);
    ASSERT_EQ(SceneManager::GetActiveSceneName(), "GameScene");
    ASSERT_TRUE(InGameControls::Instance);
    InGameControls& c = *InGameControls::Instance;
    // An empty profile starts at level 0, whose quota is 3 kills, so this wins the level and
    // brings up the win panel.
    for (int i = 0; i < 3; ++i) c.IncreaseScore();
    // Copied now, because the controller belongs to the level scene that the next tap leaves.
    int earned = c.earned;
    ASSERT_GT(earned, 0);
    Tap<Button>("Canvas/Win Panel/Home");
    ASSERT_EQ(SceneManager::GetActiveSceneName(), "Lobby");
    engine.Step();
    EXPECT_EQ(Stored(ProfileKeys::Account()), earned);
    EXPECT_EQ(TextOf(kAccount), "$" + std::to_string(earned));
    EXPECT_EQ(TextOf("Lobby Canvas/Level"), "Lvl.1");
    // The player left with launcher 1 chosen, so index 0 here shows a real reset and not an
    // untouched value.
    EXPECT_EQ(LobyMenuManager::Instance->currentIndex, 0);
    EXPECT_EQ(GameManager::GetCurrentGun(), 0) << "the carousel starts over on launcher 0";
}

TEST_F(LobbyTest, TheBotWatchesShopsPicksTheHighestMapAndPlays) {
    // Switched on before the load, since the bot must already be on the manager after the first
    // frame.
    Application::SetAutoplay(true);
    Prefs::SetInt(ProfileKeys::Level(), 5);
    Load();
    ASSERT_NE(LobyMenuManager::Instance->GetComponent<LobbyBot>(), nullptr);
    // At most 1200 steps, so a bot that gets stuck fails the scene check instead of hanging the
    // test.
    for (int i = 0; i < 60 * 20 && SceneManager::GetActiveSceneName() == "Lobby"; ++i) engine.Step();
    EXPECT_EQ(SceneManager::GetActiveSceneName(), "GameScene");
    EXPECT_EQ(Stored(ProfileKeys::GunLevel(0)), 1) << "the 300 of the advertisement bought the first upgrade";
    // A first run starts at 0, the advertisement adds 300 and the upgrade takes the same 300.
    EXPECT_EQ(Stored(ProfileKeys::Account()), 0);
    EXPECT_EQ(GameManager::GetCurrentMap(), 1) << "level 5 opens map 1, the highest";
    EXPECT_TRUE(log.Contains("Lobby bot: plays Hornet on map 1"));
}

}  // namespace
}  // namespace korvath

namespace korvath {
namespace {

TEST_F(LobbyTest, TheAutoplayRunShopsInTheLobbyAfterEveryThirdLevel) {
    Application::SetAutoplay(true);
    LevelRuns::Reset();
    Load();
    std::vector<std::string> scenes{SceneManager::GetActiveSceneName()};
    std::vector<int> levelsAtLobby;
    // Ends at the second return to the lobby, or after 24000 steps if the run stalls. The
    // comparison with 3 and 6 then fails for want of entries.
    for (int frame = 0; frame < 60 * 400 && levelsAtLobby.size() < 2; ++frame) {
        engine.Step();
        // Only a change of name is recorded, so going from one level straight to the next adds
        // nothing to the list.
        if (SceneManager::GetActiveSceneName() != scenes.back()) {
            scenes.push_back(SceneManager::GetActiveSceneName());
            // Read in the frame the lobby comes back, which ties the number to this visit.
            if (scenes.back() == "Lobby") levelsAtLobby.push_back(LevelRuns::finished());
        }
    }
    // The counts have been copied by now. Resetting before the first assert leaves no run state
    // behind if that assert ends the test.
    LevelRuns::Reset();
    ASSERT_EQ(levelsAtLobby, (std::vector<int>{3, 6}));
    // Each visit banked the levels before it and spent some of it on the launchers.
    int bought = Prefs::GetInt(ProfileKeys::GunLevel(0)) + Prefs::GetInt(ProfileKeys::Gun(1)) +
                 Prefs::GetInt(ProfileKeys::Gun(2));
    EXPECT_GE(bought, 2) << "one upgrade from the first advertisement, more from the banked levels";
    // Six levels finished and a stored level of 6 means that none of them was lost.
    EXPECT_EQ(Stored(ProfileKeys::Level()), 6);
}

}  // namespace
}  // namespace korvath

namespace korvath {
namespace {

TEST_F(LobbyTest, EveryControlStaysOnScreenClearOfTheBannerAndOfEachOther) {
    for (Vector2 size : {Vector2{1280, 720}, Vector2{1920, 1080}, Vector2{3840, 2160}, Vector2{1024, 768}}) {
        SCOPED_TRACE(testing::Message() << size.x << "x" << size.y);
        Screen::SetSize(static_cast<int>(size.x), static_cast<int>(size.y));
        // Loaded again for each size, so the layout is checked as a start at that size would
        // produce it.
        Load();
        engine.RunSeconds(2.0f);  // the banner is up
        ASSERT_NE(provider->bannerObject(), nullptr);
        Rect banner = provider->bannerObject()->GetComponentInChildren<Image>()->ScreenRect();
        std::vector<const Selectable*> controls;
        for (auto* b : Obj("Lobby Canvas")->GetComponentsInChildren<Button>()) controls.push_back(b);
        for (auto* t : Obj("Lobby Canvas")->GetComponentsInChildren<Toggle>()) controls.push_back(t);
        // With an empty list the loops below would check nothing and pass.
        ASSERT_GT(controls.size(), 10u);
        auto overlap = [](Rect a, Rect b) {
            // Half a pixel of slack for rounding. If one control ends at 100, a neighbour starting
            // at 99.6 is accepted and one starting at 99.4 counts as overlapping.
            return a.x < b.x + b.width - 0.5f && b.x < a.x + a.width - 0.5f && a.y < b.y + b.height - 0.5f &&
                   b.y < a.y + a.height - 0.5f;
        };
        for (size_t i = 0; i < controls.size(); ++i) {
            Rect r = controls[i]->ScreenRect();
            const std::string& name = controls[i]->gameObject()->name;
            EXPECT_GE(r.x, 0) << name;
            EXPECT_LE(r.x + r.width, size.x) << name;
            EXPECT_LE(r.y + r.height, size.y) << name;
            // The banner takes the low end of the y axis here, so a control must begin at or
            // beyond its far edge, with the same half pixel allowed.
            EXPECT_GE(r.y, banner.y + banner.height - 0.5f) << name << " is under the banner";
            // Starting after i compares a pair once and never a control with itself.
            for (size_t j = i + 1; j < controls.size(); ++j)
                EXPECT_FALSE(overlap(r, controls[j]->ScreenRect()))
                    << name << " overlaps " << controls[j]->gameObject()->name;
        }
    }
    // The screen size is static and outlives this test's engine.
    Screen::SetSize(1280, 720);
}

}  // namespace
}  // namespace korvath

namespace korvath {
namespace {

TEST_F(LobbyTest, TheBackKeyLeavesTheGameOnTheDesktopAndAsksForARatingOnAndroid) {
    auto& pause = engine.GetSubsystem<PauseMenu>();
    {
        SCOPED_TRACE("desktop");
        Load();
        // The key goes in as input and takes effect in the step that follows, so the step has to
        // come before the checks.
        engine.GetSubsystem<InputSystem>().TapKey(KeyCode::Escape);
        engine.Step();
        EXPECT_TRUE(engine.quitRequested());
        EXPECT_FALSE(pause.isOpen()) << "the lobby has its own back-key rule";
    }
    {
        SCOPED_TRACE("android, a prompting start");
        Application::SetPlatform(RuntimePlatform::Android);
        // The first engine has already been asked to quit, so it could not show that Back leaves
        // the game running on Android. The new one is built after the platform is set and has its
        // own pause menu, input and quit flag.
        Engine fresh{EngineOptions{}};
        auto& freshPause = fresh.GetSubsystem<PauseMenu>();
        // Set before the lobby loads, because the start decides from this count whether to prompt.
        Prefs::SetInt(ProfileKeys::UseCount(), 1);
        SceneManager::LoadSceneNow("Lobby");
        fresh.Step();
        fresh.GetSubsystem<InputSystem>().TapKey(KeyCode::Escape);
        fresh.Step();
        // Restored as soon as the key has been handled, so the platform override does not reach
        // the tests that follow.
        Application::ResetPlatform();
        EXPECT_FALSE(fresh.quitRequested());
        EXPECT_FALSE(freshPause.isOpen());
        EXPECT_NE(GameObject::Find("Lobby Canvas/Rate Prompt/Rate Panel"), nullptr);
    }
}

}  // namespace
}  // namespace korvath

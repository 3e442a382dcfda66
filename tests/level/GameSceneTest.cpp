// The level scene as a player meets it: the real "GameScene" loaded headless, kills, damage and
// passing tanks fed through the controller's public operations (as the enemies and launchers
// call them), and every button, toggle and the back key pressed through the input system.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/app/Application.h"
#include "engine/app/SceneManager.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Core.h"
#include "engine/input/InputSystem.h"
#include "engine/render/Camera.h"
#include "engine/render/CameraPath.h"
#include "engine/render/QualitySettings.h"
#include "engine/store/SettingsStore.h"
#include "engine/ui/Animator.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Toggle.h"
#include "korvath/DeploymentConfig.h"
#include "level/InGameControls.h"
#include "profile/GameManager.h"
#include "profile/ProfileKeys.h"
#include "scenes/Scenes.h"
#include "services/AdvertisingProvider.h"
#include "services/DesktopAdProvider.h"
#include "support/EngineFixture.h"

namespace {

using namespace engine;
using korvath::ProfileKeys;

// Stands for the device-orientation aim on the main camera, which the death sequence switches off.
class MoveWithGyro final : public Component {
    KORVATH_COMPONENT(MoveWithGyro)
public:
    // Updates are declined because the tests only read whether the component is enabled; it has
    // nothing to do from frame to frame.
    bool ReceivesUpdates() const override { return false; }
};

// Loads the level through the engine's own scene manager and reaches it in two ways: controller
// calls such as IncreaseScore take effect at once, while taps and keys need frames to run. Labels,
// panels, stored profile values and live objects are then read back to see the result.
class GameSceneTest : public korvath::test::EngineTest {
protected:
    void SetUp() override {
        Screen::SetSize(1280, 720);
        // The tests write level, money and settings, so the store is moved into memory before
        // anything touches a key.
        Prefs::UseInMemory();
        // Gun, map and volume are set through static calls. Resetting them keeps a value such as
        // the launcher 5 or map -1 of the stored-index test from deciding what a later test loads.
        korvath::GameManager::SetCurrentGun(0);
        korvath::GameManager::SetCurrentMap(0);
        AudioListener::SetVolume(1.0f);
        korvath::RegisterAllScenes();
        // The lobby may not be built in this binary; a marker scene stands in for it.
        if (!SceneManager::Exists("Lobby")) SceneManager::Register("Lobby", [] { GameObject::Create("Lobby Marker"); });
    }
    void TearDown() override { AudioListener::SetVolume(1.0f); }

    // Loads the level at `level` and runs its first frame.
    InGameControls& Load(int level = 0) {
        // The level has to be stored before the scene loads, because the controller takes its
        // level, and with it the quota on the label, from the profile as it starts.
        Prefs::SetInt(ProfileKeys::Level(), level);
        SceneManager::LoadSceneNow("GameScene");
        engine.Step();
        // The reference belongs to the scene just loaded. Another Load, or a button that changes
        // the scene, replaces that controller, so callers must take a new reference and copy out
        // beforehand any value they still need.
        return *InGameControls::Instance;
    }
    static GameObject* Obj(const char* path) { return GameObject::Find(path); }
    // Works because Find passes over inactive objects. The panels are in the scene from the start
    // and merely switched off, so a null result means "not shown" rather than "not built".
    static bool Active(const char* path) { return Obj(path) != nullptr; }
    // A finger tap on the widget's centre, over two frames, as a player's.
    void Tap(const UIElement* w) {
        // A failed assertion leaves only this helper, not the test that called it; the test goes
        // on with the tap not made.
        ASSERT_NE(w, nullptr);
        Rect r = w->ScreenRect();
        Vector2 p{r.x + r.width / 2, r.y + r.height / 2};
        auto& in = engine.GetSubsystem<InputSystem>();
        // Press and release fall in separate frames, so the input system sees the finger down for
        // one frame before it lifts. Both calls must carry the same finger number, here 3, to
        // count as one touch.
        in.TouchDown(3, p);
        engine.Step();
        in.TouchUp(3, p);
        engine.Step();
    }
    template <class W>
    void Tap(const char* path) {
        GameObject* o = Obj(path);
        // A widget on a closed panel is not found, so a test has to open the settings panel before
        // it taps anything inside it. An object without the wanted widget type is caught by the
        // null check in the other overload.
        ASSERT_NE(o, nullptr) << path << " is not shown";
        Tap(o->GetComponent<W>());
    }
    // All n kills land within one frame, with no step between them, so the checks that follow see
    // what IncreaseScore does by itself.
    void Kill(InGameControls& c, int n) {
        for (int i = 0; i < n; ++i) c.IncreaseScore();
    }
    // The fallback of -1 tells a key that was never written from one that holds 0, which is a real
    // level, preset and control index.
    static int Stored(const std::string& key) { return Prefs::GetInt(key, -1); }
    // Find yields a single object, so it cannot show that something was spawned twice; this goes
    // through the live objects and compares exact names.
    static int Count(const char* name) {
        int n = 0;
        for (GameObject* o : Engine::Get().LiveObjects())
            if (o->name == name) ++n;
        return n;
    }
};

TEST_F(GameSceneTest, KillsAgainstTheQuotaOpenTheRightPanelAndAdvanceTheLevelOnlyOnAWin) {
    struct Case {
        // The level is the stored, zero-based one. The quota is level / 3 + 3 in whole numbers:
        // levels 0 to 2 need 3 kills, level 3 needs 4, and level 7 gives 2 + 3 = 5.
        int level, kills;
        // At most one of the two is true. Odd levels and level 0 go straight to the win panel,
        // other even levels to the rank panel, and with the quota unmet both stay false.
        bool win, rank;
        // A win moves the stored level up by one at once. With a rank it stays put until the claim
        // button is pressed, so level 2 still reads 2 here.
        int storedLevelAfter;
        const char* label;
    } cases[] = {
        {0, 2, false, false, 0, "Enemy Destroyed : 2/3"},
        {0, 3, true, false, 1, "Enemy Destroyed : 3/3"},  // level 0 is even but gets no rank
        {1, 3, true, false, 2, "Enemy Destroyed : 3/3"},
        {2, 3, false, true, 2, "Enemy Destroyed : 3/3"},  // the rank comes first, the win on claim
        {3, 3, false, false, 3, "Enemy Destroyed : 3/4"},
        {3, 4, true, false, 4, "Enemy Destroyed : 4/4"},
        {4, 4, false, true, 4, "Enemy Destroyed : 4/4"},
        {7, 5, true, false, 8, "Enemy Destroyed : 5/5"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "level " << k.level << ", " << k.kills << " kills");
        // Each case loads the scene again, which brings the kill count back to 0 and clears the
        // finished flag of the case before.
        InGameControls& c = Load(k.level);
        EXPECT_EQ(c.scoreText->text, std::string("Enemy Destroyed : 0/") + std::to_string(k.level / 3 + 3));
        Kill(c, k.kills);
        EXPECT_EQ(c.scoreText->text, k.label);
        EXPECT_EQ(Active("Win Panel"), k.win);
        EXPECT_EQ(Active("Rank Panel"), k.rank);
        EXPECT_FALSE(Active("Lose Panel"));
        // The level counts as finished as soon as the rank panel opens, before the win has been
        // recorded.
        EXPECT_EQ(c.finished, k.win || k.rank);
        EXPECT_EQ(Stored(ProfileKeys::Level()), k.storedLevelAfter);
    }
}

TEST_F(GameSceneTest, TheRankAwardShowsItsPictureAndTheClaimButtonRecordsTheWin) {
    InGameControls& c = Load(2);
    // Four shots against the three kills below give 3 / 4, the 75.00% expected on the win panel.
    for (int i = 0; i < 4; ++i) c.IncreaseFiredCounter();
    // 125 seconds are 2 * 60 + 5, shown as 02:05. The label shows whole seconds, so the few frames
    // of the taps do not change it as long as they add up to less than one second.
    c.operationDuration = 125.0f;
    Kill(c, 3);
    ASSERT_TRUE(Active("Rank Panel"));
    EXPECT_EQ(c.rankImage->sprite, c.armyRanks[1]);  // (2 / 2) mod 4
    // The earnings stay blank while only the rank is shown; they are filled in when the claim
    // records the win.
    EXPECT_EQ(c.finalEarning->text, "");
    Tap<Button>("Canvas/Rank Panel/Claim");
    EXPECT_TRUE(Active("Win Panel"));
    EXPECT_TRUE(Active("Rank Panel"));  // claiming leaves it open
    EXPECT_EQ(Stored(ProfileKeys::Level()), 3);
    EXPECT_EQ(c.finalEnemyDestroyed->text, "Kill Count: 3");
    EXPECT_EQ(c.finalHitRate->text, "Hit Rate: 75.00%");
    // 125 s plus the frames the two taps took.
    EXPECT_EQ(c.finalOperationDuration->text, "Operation Duration: 02:05");
    // The payout is held to a range and a step rather than to one figure: anything from 160 to 240
    // that divides by ten is accepted, and the label must repeat the same amount.
    EXPECT_GE(c.earned, 160);
    EXPECT_LE(c.earned, 240);
    EXPECT_EQ(c.earned % 10, 0);
    EXPECT_EQ(c.finalEarning->text, "Earned: $" + std::to_string(c.earned));
}

// The quota is met without a single shot counted, so the rate would be 3 / 0; the label must read
// zero instead of an infinite or undefined number.
TEST_F(GameSceneTest, NoMissileFiredReadsAZeroHitRate) {
    InGameControls& c = Load(0);
    Kill(c, 3);
    EXPECT_EQ(c.finalHitRate->text, "Hit Rate: 0.00%");
}

TEST_F(GameSceneTest, AKillAfterTheWinAdvancesTheLabelAndOpensNothing) {
    InGameControls& c = Load(0);
    Kill(c, 3);
    // Copied before the extra kill, so that a second payout would show up as a difference.
    int earned = c.earned;
    c.IncreaseScore();
    EXPECT_EQ(c.scoreText->text, "Enemy Destroyed : 4/3");
    EXPECT_FALSE(Active("Rank Panel"));
    EXPECT_EQ(c.earned, earned);
    EXPECT_EQ(Stored(ProfileKeys::Level()), 1);
}

// Follows the health down in three stages: at 10 nothing happens, at 7 the bar blinks and the
// player counts as dying, at 0 the level is lost. The component added to the camera shows that
// aiming stays on through the second stage and goes off only in the third.
TEST_F(GameSceneTest, HealthBlinksBelowTenAndItsEndLosesOnceWithTheDeathSequence) {
    InGameControls& c = Load(0);
    auto* gyro = Obj("Main Camera")->AddComponent<MoveWithGyro>();
    Animator* blink = c.healthBar->GetComponent<Animator>();
    ASSERT_NE(blink, nullptr);
    // Ten is the edge of the range and still counts as healthy. One hit takes 3, so the next
    // value, 7, is the first one below it.
    c.healthBar->SetValue(10);
    engine.RunFrames(3);
    EXPECT_FALSE(blink->enabled());
    c.GetDamage();
    EXPECT_FLOAT_EQ(c.healthBar->value(), 7);
    engine.RunFrames(2);
    EXPECT_TRUE(c.dying);
    EXPECT_TRUE(blink->enabled());
    EXPECT_FALSE(Active("Lose Panel"));
    EXPECT_TRUE(gyro->enabled());

    c.healthBar->SetValue(3);
    c.GetDamage();  // 3 - 3 = 0
    c.GetDamage();  // clamped at 0
    EXPECT_FLOAT_EQ(c.healthBar->value(), 0);
    // The loss is looked for after frames have run, not straight after the hit. Two hits were
    // taken at the bottom of the bar, yet one wreck and one fire are expected.
    engine.RunFrames(2);
    EXPECT_TRUE(Active("Lose Panel"));
    EXPECT_TRUE(c.finished);
    EXPECT_EQ(Count("Launcher Wreck"), 1);
    EXPECT_EQ(Count("Launcher Fire"), 1);
    EXPECT_FALSE(gyro->enabled());
    EXPECT_EQ(Obj("Launcher Wreck")->transform()->position(), c.checkpoint->transform()->position());
    auto* path = Obj("Main Camera")->GetComponent<CameraPathFollower>();
    // The two waits stand on either side of the 1.5 s delay: after about 1.2 s the camera path
    // must still be off, and after about 1.7 s it must be running.
    engine.RunSeconds(1.2f);
    EXPECT_FALSE(path->enabled());  // CameraDieMove waits 1.5 s
    engine.RunSeconds(0.5f);
    EXPECT_TRUE(path->enabled());
    EXPECT_TRUE(path->flying());
    // The health stays at 0 all this time, so a loss that was handled again in a later frame would
    // leave a second wreck.
    engine.RunSeconds(2);
    EXPECT_EQ(Count("Launcher Wreck"), 1);  // once
}

// Tries both orders, a loss followed by the quota and a win followed by each way of losing. The
// first result must stand, with no other panel, payout, stored level or wreck added to it.
TEST_F(GameSceneTest, NoSecondEndAfterTheFirst) {
    {
        SCOPED_TRACE("lost by two passing tanks, then the quota");
        InGameControls& c = Load(0);
        c.EnemyPassed();
        EXPECT_FALSE(Active("Lose Panel"));  // the first one costs nothing
        EXPECT_FALSE(c.finished);
        c.EnemyPassed();
        EXPECT_TRUE(Active("Lose Panel"));
        Kill(c, 3);
        EXPECT_FALSE(Active("Win Panel"));
        EXPECT_EQ(Stored(ProfileKeys::Level()), 0);
        EXPECT_EQ(c.earned, 0);
    }
    {
        SCOPED_TRACE("won, then the health runs out");
        InGameControls& c = Load(0);
        Kill(c, 3);
        // Emptying the bar directly skips GetDamage, so this covers the check made while frames
        // run; the two passing tanks below cover the other way to lose.
        c.healthBar->SetValue(0);
        engine.RunFrames(3);
        EXPECT_FALSE(Active("Lose Panel"));
        EXPECT_EQ(Count("Launcher Wreck"), 0);
        c.EnemyPassed();
        c.EnemyPassed();
        EXPECT_FALSE(Active("Lose Panel"));
    }
}

TEST_F(GameSceneTest, TheRewardTriplesTheShownAndTheBankedEarningsOnce) {
    korvath::DesktopAdSettings fast;
    // Both times are chosen to fit the waits below: 0.3 s of loading ends well inside the first
    // second of play, and the 1 s countdown ends inside the 1.2 s run after the tap.
    fast.loadDelay = 0.3f;
    fast.rewardedCountdown = 1.0f;
    auto owned = std::make_unique<korvath::DesktopAdProvider>(fast);
    // Install takes over ownership, so this plain pointer is kept for looking at the panel and
    // closing it. It must not be used once the provider is replaced at the end of the test.
    korvath::DesktopAdProvider* provider = owned.get();
    korvath::AdvertisingProvider::Install(std::move(owned));
    Prefs::SetInt(ProfileKeys::Account(), 1000);
    InGameControls& c = Load(0);
    engine.RunSeconds(1);  // the rewarded advertisement loads while the level runs
    Kill(c, 3);
    // The amount before tripling, kept because the label, the banked sum and the check during the
    // advertisement are all measured against it.
    int earned = c.earned;
    ASSERT_TRUE(Active("Canvas/Win Panel/Reward Button")) << "offered once an advertisement is ready";
    Tap<Button>("Canvas/Win Panel/Reward Button");
    EXPECT_FALSE(Active("Canvas/Win Panel/Reward Button"));
    ASSERT_NE(provider->panelObject(), nullptr);
    EXPECT_EQ(c.earned, earned);  // nothing before the advertisement has been watched
    engine.RunSeconds(1.2f);
    EXPECT_TRUE(c.gotReward);
    EXPECT_EQ(c.finalEarning->text, "Earned: $" + std::to_string(3 * earned));
    provider->ClosePanel();
    // With a load time of 0.3 s another advertisement has had time to get ready, so the button
    // stays hidden because the reward was already given, not for want of one.
    engine.RunSeconds(1);  // the next advertisement loads: no second offer
    EXPECT_FALSE(Active("Canvas/Win Panel/Reward Button"));
    Tap<Button>("Canvas/Win Panel/Home");
    // Money is banked on leaving, not on winning. If the win paid 200, the account goes from 1000
    // to 1000 + 3 * 200 = 1600.
    EXPECT_EQ(Stored(ProfileKeys::Account()), 1000 + 3 * earned);
    EXPECT_EQ(SceneManager::GetActiveSceneName(), "Lobby");
    // The provider is installed through a static call and would otherwise stay in place for the
    // tests that follow.
    korvath::AdvertisingProvider::Install(nullptr);
}

TEST_F(GameSceneTest, LeavingBanksThroughTheButtonsAndNothingThroughTheBackKey) {
    {
        SCOPED_TRACE("next level after a win");
        InGameControls& c = Load(0);
        Kill(c, 3);
        // The tap below loads a new scene and takes this controller with it, so the amount has to
        // be copied out first.
        int earned = c.earned;
        Tap<Button>("Canvas/Win Panel/Next Level");
        EXPECT_EQ(Stored(ProfileKeys::Account()), earned);
        EXPECT_EQ(SceneManager::GetActiveSceneName(), "GameScene");
        // From here the checks go through Instance, which now names the controller of the newly
        // loaded level; c belongs to the scene that was left.
        ASSERT_TRUE(InGameControls::Instance);
        EXPECT_EQ(InGameControls::Instance->currentLevel, 1);
        EXPECT_EQ(InGameControls::Instance->scoreText->text, "Enemy Destroyed : 0/3");
    }
    {
        SCOPED_TRACE("restart after a loss replays the level with nothing banked");
        Prefs::SetInt(ProfileKeys::Account(), 50);
        InGameControls& c = Load(1);
        c.EnemyPassed();
        c.EnemyPassed();
        Tap<Button>("Canvas/Lose Panel/Restart");
        EXPECT_EQ(Stored(ProfileKeys::Account()), 50);
        EXPECT_EQ(InGameControls::Instance->currentLevel, 1);
    }
    {
        SCOPED_TRACE("the back key after a win");
        // An initialised profile: the lobby the back key opens initialises a new one, money 0.
        Prefs::SetInt(ProfileKeys::EverUsed(), 1);
        Prefs::SetInt(ProfileKeys::Account(), 50);
        InGameControls& c = Load(0);
        Kill(c, 3);
        ASSERT_GT(c.earned, 0);
        engine.GetSubsystem<InputSystem>().TapKey(KeyCode::Escape);
        // The key is handled and the scene changed while frames run, so the active scene is read
        // only after them.
        engine.RunFrames(2);
        EXPECT_EQ(SceneManager::GetActiveSceneName(), "Lobby");
        EXPECT_EQ(Stored(ProfileKeys::Account()), 50);
        EXPECT_EQ(Stored(ProfileKeys::Level()), 1);  // the win itself was recorded
    }
}

TEST_F(GameSceneTest, QualityPresetsFromAFreshProfileAndThroughTheToggles) {
    InGameControls& c = Load(0);
    Camera* cam = c.mainCamera->GetComponent<Camera>();
    // True only if toggle k is on and the other two are off, so two lit presets fail as well as
    // none. The lambda reads the controller loaded above and cannot be used for the one loaded at
    // the end.
    auto presetShown = [&](int k) {
        for (int i = 0; i < 3; ++i)
            if (c.qualityToggles[i]->isOn() != (i == k)) return false;
        return true;
    };
    // With nothing stored the level picks preset 2, the highest, and writes it to the profile. The
    // presets run from 0 for low to 2 for high.
    EXPECT_TRUE(presetShown(2));
    EXPECT_TRUE(c.bloom->active);
    EXPECT_TRUE(c.postProcessVolume->gameObject()->activeSelf());
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 2);
    EXPECT_EQ(Stored(ProfileKeys::Quality()), 2);

    Tap<Button>("Settings Button");
    ASSERT_TRUE(Active("Settings Panel"));
    EXPECT_TRUE(Active("Canvas/Settings Panel/Night Vision"));
    Tap<Toggle>("Canvas/Settings Panel/Low");
    EXPECT_TRUE(presetShown(0));
    EXPECT_EQ(Stored(ProfileKeys::Quality()), 0);
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 0);
    EXPECT_FALSE(c.postProcessVolume->gameObject()->activeSelf());
    // Night vision is made of post-processing effects, so the low preset, which turns the volume
    // off, also takes its switch away; medium brings both back.
    EXPECT_FALSE(Active("Canvas/Settings Panel/Night Vision"));
    EXPECT_FALSE(cam->usePostProcessing);

    Tap<Toggle>("Canvas/Settings Panel/Medium");
    EXPECT_TRUE(presetShown(1));
    EXPECT_EQ(Stored(ProfileKeys::Quality()), 1);
    EXPECT_TRUE(c.postProcessVolume->gameObject()->activeSelf());
    EXPECT_TRUE(Active("Canvas/Settings Panel/Night Vision"));
    // Bloom is what separates the two upper presets: medium keeps the volume on but leaves bloom
    // off.
    EXPECT_FALSE(c.bloom->active);
    EXPECT_TRUE(cam->usePostProcessing);

    // Pressing the preset already shown keeps it shown.
    Tap<Toggle>("Canvas/Settings Panel/Medium");
    EXPECT_TRUE(presetShown(1));

    // The next level starts on the stored preset.
    InGameControls& next = Load(0);
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 1);
    EXPECT_TRUE(next.qualityToggles[1]->isOn());
}

TEST_F(GameSceneTest, NightVisionSwitchesToTheGunCameraWithItsEffects) {
    InGameControls& c = Load(0);
    EXPECT_FALSE(c.filmGrain->active);
    Tap<Button>("Settings Button");
    Tap<Toggle>("Canvas/Settings Panel/Night Vision/Night Vision Toggle");
    EXPECT_TRUE(c.filmGrain->active && c.vignette->active && c.colorGrading->active);
    // Exactly one of the two cameras is active at a time. They are read through the controller
    // because Find would not return the one that is switched off.
    EXPECT_FALSE(c.mainCamera->activeSelf());
    EXPECT_TRUE(c.gunCamera->activeSelf());
    Tap<Toggle>("Canvas/Settings Panel/Night Vision/Night Vision Toggle");
    EXPECT_FALSE(c.filmGrain->active || c.vignette->active || c.colorGrading->active);
    EXPECT_TRUE(c.mainCamera->activeSelf());
    EXPECT_FALSE(c.gunCamera->activeSelf());
}

TEST_F(GameSceneTest, AimSoundMusicAndControlButtons) {
    InGameControls& c = Load(0);
    Camera* cam = c.mainCamera->GetComponent<Camera>();
    // The launcher's camera is the view the player sees while it is on: it zooms as well, and
    // comes back to its own field of view.
    Camera* gun = c.gunCamera->GetComponent<Camera>();
    // Read before the first zoom, since this is the value the second press has to restore. If it
    // were already 20, the checks could not tell a zoom from no change, hence the assertion.
    const float gunFov = gun->fieldOfView;
    ASSERT_NE(gunFov, 20.0f);
    Tap<Button>("Aim Button");
    engine.RunSeconds(0.6f);
    EXPECT_NEAR(cam->fieldOfView, 20, 1e-3);
    EXPECT_NEAR(gun->fieldOfView, 20, 1e-3);
    Tap<Button>("Aim Button");
    engine.RunSeconds(0.6f);
    EXPECT_NEAR(cam->fieldOfView, 60, 1e-3);
    EXPECT_NEAR(gun->fieldOfView, gunFov, 1e-3);

    // Half volume is neither of the button's two states. The first press must go to full volume
    // rather than to silence, and only the second one mutes.
    AudioListener::SetVolume(0.5f);  // set elsewhere
    Tap<Button>("Sound Button");
    EXPECT_EQ(AudioListener::volume(), 1.0f);
    EXPECT_EQ(c.soundButton->sprite, c.soundOn);
    Tap<Button>("Sound Button");
    EXPECT_EQ(AudioListener::volume(), 0.0f);
    EXPECT_EQ(c.soundButton->sprite, c.soundOff);

    // Music is muted on the controller's own audio source, apart from the listener volume that the
    // sound button changes.
    auto* music = c.GetComponent<AudioSource>();
    EXPECT_FALSE(music->mute);
    Tap<Button>("Music Button");
    EXPECT_TRUE(music->mute);
    EXPECT_EQ(c.musicButton->sprite, c.musicOff);
    Tap<Button>("Music Button");
    EXPECT_FALSE(music->mute);
    EXPECT_EQ(c.musicButton->sprite, c.musicOn);

    EXPECT_TRUE(c.controlToggles[1]->isOn());  // a fresh profile's joystick
    Tap<Button>("Settings Button");
    Tap<Toggle>("Canvas/Settings Panel/Swipe");
    EXPECT_EQ(Stored(ProfileKeys::Control()), 0);
    EXPECT_TRUE(c.controlToggles[0]->isOn());
    EXPECT_FALSE(c.controlToggles[1]->isOn());
}

// Covers values past the end and, with map -1, one below the start. Quality falls back to 2,
// control to 1, and launcher and map to 0.
TEST_F(GameSceneTest, StoredIndicesOutsideTheirArraysFallBackToTheDefaultsWithAWarning) {
    Prefs::SetInt(ProfileKeys::Quality(), 7);
    Prefs::SetInt(ProfileKeys::Control(), 9);
    korvath::GameManager::SetCurrentGun(5);
    korvath::GameManager::SetCurrentMap(-1);
    InGameControls& c = Load(0);
    EXPECT_TRUE(c.qualityToggles[2]->isOn());
    EXPECT_TRUE(c.bloom->active);  // any preset beyond medium is high
    EXPECT_TRUE(c.controlToggles[1]->isOn());
    EXPECT_TRUE(c.guns[0]->activeSelf());
    EXPECT_TRUE(c.gunButtons[0]->activeSelf());
    EXPECT_EQ(c.gunCamera, c.gunCameras[0]);
    EXPECT_TRUE(c.maps[0]->activeSelf());
    // Each warning has to name the rejected value and appear once, so a message repeated every
    // frame would fail.
    for (const char* what : {"Stored Quality 7", "Stored Control 9", "Stored launcher 5", "Stored map -1"})
        EXPECT_EQ(log.Count(what), 1) << what;
}

TEST_F(GameSceneTest, TheHudAndEveryPanelFitTheWindowWithoutOverlapFrom720pTo4K) {
    InGameControls& c = Load(0);
    engine.RunSeconds(2);  // the advertising banner comes up along the bottom edge
    GameObject* banner = korvath::deployment::kShowBanner ? Obj("AdBanner") : nullptr;
    if (korvath::deployment::kShowBanner) {
        ASSERT_NE(banner, nullptr);
    }
    Transform* canvas = Obj("Canvas")->transform();
    // The comparisons are strict, so widgets that merely share an edge do not overlap: spans 0 to
    // 10 and 10 to 20 fail on 10 < 10.
    auto overlap = [](const Rect& a, const Rect& b) {
        return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
    };
    auto inside = [](const Rect& inner, const Rect& outer) {
        // Half a pixel of slack keeps rounding in the scaled layout from counting as leaving the
        // area.
        const float e = 0.5f;
        return inner.x >= outer.x - e && inner.y >= outer.y - e && inner.x + inner.width <= outer.x + outer.width + e &&
               inner.y + inner.height <= outer.y + outer.height + e;
    };
    // The widgets directly under `parent` that are shown, apart from full-area layers.
    auto shown = [](Transform* parent) {
        std::vector<const UIElement*> r;
        for (Transform* t : parent->children()) {
            if (!t->gameObject()->activeInHierarchy()) continue;
            // Equal anchors mean a widget pinned to one point. One that stretches with its parent
            // has two different anchors and is left out, since it would overlap everything in
            // front of it.
            if (auto* w = t->gameObject()->GetComponent<UIElement>(); w && w->anchorMin == w->anchorMax) r.push_back(w);
        }
        return r;
    };
    auto check = [&](Transform* parent, const Rect& area, int height) {
        auto widgets = shown(parent);
        for (size_t i = 0; i < widgets.size(); ++i) {
            const std::string& name = widgets[i]->gameObject()->name;
            EXPECT_TRUE(inside(widgets[i]->ScreenRect(), area)) << name << " leaves its area at height " << height;
            for (size_t j = i + 1; j < widgets.size(); ++j)
                EXPECT_FALSE(overlap(widgets[i]->ScreenRect(), widgets[j]->ScreenRect()))
                    << name << " overlaps " << widgets[j]->gameObject()->name << " at height " << height;
            if (auto* t = widgets[i]->gameObject()->GetComponent<Text>()) {
                // Text must be at least a fortieth of the window height after scaling, which is 18
                // pixels at 720 and 54 at 2160.
                EXPECT_GE(t->fontSize * t->ScaleFactor(), height / 40.0f) << name << " is too small to read";
            }
        }
    };
    for (auto [w, h] : {std::pair{1280, 720}, std::pair{1920, 1080}, std::pair{2560, 1440}, std::pair{3840, 2160}}) {
        Screen::SetSize(w, h);
        Rect screen{0, 0, static_cast<float>(w), static_cast<float>(h)};
        // The interface scales with the height alone, against a base of 720: 1.5 at 1080 and 3 at
        // 2160.
        EXPECT_NEAR(c.scoreText->ScaleFactor(), h / 720.0f, 1e-4f);
        // The HUD alone, with the fire button the level shows, clear of the banner.
        check(canvas, screen, h);
        if (banner) {
            Rect strip = banner->GetComponentInChildren<UIElement>()->ScreenRect();
            for (const UIElement* e : shown(canvas))
                EXPECT_FALSE(overlap(e->ScreenRect(), strip))
                    << e->gameObject()->name << " is under the banner at " << h;
        }
        // Each panel over the HUD: inside the screen, its own widgets inside it and apart.
        for (const char* panel : {"Settings Panel", "Win Panel", "Lose Panel", "Rank Panel"}) {
            SCOPED_TRACE(panel);
            // Looked up through the canvas because the panel is still switched off, where
            // GameObject::Find would not see it.
            GameObject* p = canvas->Find(panel)->gameObject();
            p->SetActive(true);
            // The reward button is normally hidden until an advertisement is ready; it is shown
            // here so the panel is measured at its fullest.
            if (std::string(panel) == "Win Panel") c.rewardButton->SetActive(true);
            Rect box = p->GetComponent<UIElement>()->ScreenRect();
            EXPECT_TRUE(inside(box, screen));
            check(p->transform(), box, h);
            // Closed again so that the next window size starts with the HUD alone.
            p->SetActive(false);
        }
    }
    Screen::SetSize(1280, 720);
}

TEST_F(GameSceneTest, EnemiesKeepComingAfterTheEnd) {
    InGameControls& c = Load(0);
    Kill(c, 3);
    // The tank and soldier waves each pick one of two templates, the helicopter wave a
    // helicopter or a jet.
    auto ground = [&] { return Count("Tank") + Count("Armoured Vehicle") + Count("Soldier") + Count("Vehicle"); };
    // Counted after the win, so enemies already in the field do not pass for new ones.
    int before = ground();
    engine.RunSeconds(13);
    EXPECT_GT(ground(), before);
    EXPECT_GE(Count("Helicopter") + Count("Jet"), 1);
}

}  // namespace

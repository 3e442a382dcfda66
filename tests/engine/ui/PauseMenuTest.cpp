// The pause panel as a player meets it: Escape opens it where the scene has no back-key rule of
// its own, game time stops while it is open, Resume and Escape close it, Quit quits; a scene
// that handles the back key keeps it.
#include <gtest/gtest.h>

#include "engine/app/SceneManager.h"
#include "engine/core/Core.h"
#include "engine/input/InputSystem.h"
#include "engine/ui/Button.h"
#include "engine/ui/PauseMenu.h"
#include "support/EngineFixture.h"

namespace {

using namespace engine;

// These tests drive the pause menu by feeding key taps and touches to the input system and
// stepping the engine, then reading the menu's state, the scene's objects, the time scale and the
// quit flag. SetUp only registers two scenes, so a test has to load one before it presses
// anything. The scenes differ in whether their builder claims the back key. Input takes effect on
// a step, which is why both input helpers step the engine themselves.
class PauseMenuTest : public korvath::test::EngineTest {
protected:
    void SetUp() override {
        SceneManager::Register("Plain Scene", [] { GameObject::Create("Thing"); });
        SceneManager::Register("Own Back Key", [] {
            GameObject::Create("Level");
            SceneManager::SetHandlesBackKey(true);
        });
    }
    void Escape() {
        in.TapKey(BackKey);
        engine.Step();
    }
    // A finger tap on a button, as a player's press and release.
    void Tap(Button* b) {
        Rect r = b->ScreenRect();
        Vector2 p{r.x + r.width / 2, r.y + r.height / 2};
        in.TouchDown(9, p);
        engine.Step();
        in.TouchUp(9, p);
        engine.Step();
    }
    InputSystem& in = engine.GetSubsystem<InputSystem>();
    PauseMenu& menu = engine.GetSubsystem<PauseMenu>();
};

TEST_F(PauseMenuTest, EscapeOpensThePanelStopsTimeAndResumeOrEscapeClosesIt) {
    SceneManager::LoadSceneNow("Plain Scene");
    // Half speed rather than 1, so that closing the panel must bring back the earlier scale and a
    // plain reset to 1 would fail.
    Time::SetTimeScale(0.5f);
    Escape();
    ASSERT_TRUE(menu.isOpen());
    ASSERT_NE(menu.resumeButton(), nullptr);
    EXPECT_EQ(menu.resumeButton()->label, "Resume");
    EXPECT_EQ(menu.quitButton()->label, "Quit");
    EXPECT_NE(GameObject::Find("Pause Panel"), nullptr);
    const float paused = Time::time();
    engine.RunFrames(60);
    EXPECT_FLOAT_EQ(Time::time(), paused) << "game time stands still";

    Tap(menu.resumeButton());
    EXPECT_FALSE(menu.isOpen());
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.5f) << "the scale from before comes back";
    // The menu reports closed at once, but the panel object is looked up only after one more
    // frame.
    engine.Step();
    EXPECT_EQ(GameObject::Find("Pause Panel"), nullptr);

    Escape();
    EXPECT_TRUE(menu.isOpen());
    Escape();
    EXPECT_FALSE(menu.isOpen());
    EXPECT_FALSE(engine.quitRequested());
}

TEST_F(PauseMenuTest, QuitFromThePanelQuitsTheGame) {
    SceneManager::LoadSceneNow("Plain Scene");
    Escape();
    ASSERT_TRUE(menu.isOpen());
    Tap(menu.quitButton());
    EXPECT_TRUE(engine.quitRequested());
}

TEST_F(PauseMenuTest, ASceneWithItsOwnBackKeyRuleKeepsItUntilAnotherSceneLoads) {
    SceneManager::LoadSceneNow("Own Back Key");
    Escape();
    EXPECT_FALSE(menu.isOpen());
    EXPECT_EQ(GameObject::Find("Pause Panel"), nullptr);

    // The claim on the back key belongs to the scene that made it, so loading a scene that makes
    // none must let Escape open the panel again.
    SceneManager::LoadScene("Plain Scene");
    engine.Step();
    ASSERT_NE(GameObject::Find("Thing"), nullptr);
    Escape();
    EXPECT_TRUE(menu.isOpen());
}

TEST_F(PauseMenuTest, LeavingTheSceneWithThePanelOpenGivesTimeBack) {
    SceneManager::LoadSceneNow("Plain Scene");
    Escape();
    ASSERT_TRUE(menu.isOpen());
    // Neither Resume nor Escape is used here: the load itself has to close the panel and restore
    // the scale, or the new scene would start frozen.
    SceneManager::LoadScene("Plain Scene");
    engine.Step();
    EXPECT_FALSE(menu.isOpen());
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
    const float before = Time::time();
    engine.Step();
    EXPECT_GT(Time::time(), before);
}

}  // namespace

// Synthetic SDL events (keys, mouse motion, a gamepad axis, a touch) reach the engine's input
// through the window's event handling, as components read it.
#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/input/Input.h"
#include "engine/window/Window.h"
#include "engine/window/WindowFixture.h"

namespace {

using namespace engine;

// Tests queue events with Push, run one Frame so that the window hands them to the input, and only
// then read Input.
class SdlEventsTest : public korvath::test::WindowTest {
protected:
    // SDL copies the event into its queue, so the by-value parameter may die on return.
    // SDL_PushEvent gives 1 only when the event was queued, so one dropped by a filter (0) fails
    // here too.
    void Push(SDL_Event e) {
        e.common.timestamp = SDL_GetTicks();
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
};

TEST_F(SdlEventsTest, KeysMouseGamepadAndTouchArriveAsInput) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_ESCAPE;
    Push(e);
    // SDL_Event is a union: without clearing it, fields of the key event would show up as motion
    // data.
    e = {};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = 100;
    e.motion.y = 70;  // window y grows downwards; the engine's grows upwards
    Push(e);
    e = {};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.axis = SDL_CONTROLLER_AXIS_LEFTX;
    e.caxis.value = 32767;
    Push(e);
    e = {};
    e.type = SDL_FINGERDOWN;
    e.tfinger.fingerId = 77;
    e.tfinger.x = 0.25f;
    e.tfinger.y = 0.5f;
    Push(e);
    Frame();
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Escape));
    EXPECT_EQ(Input::mousePosition(), (Vector2{100, static_cast<float>(kHeight - 70)}));
    // 32767 is the largest value of SDL's signed 16-bit axis, hence exactly 1.
    EXPECT_FLOAT_EQ(Input::gamepad().leftStick.x, 1.0f);
    EXPECT_FLOAT_EQ(Input::GetAxisRaw("Horizontal"), 1.0f);
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    // SDL gives finger positions as fractions of the window, so 0.25 becomes a quarter of kWidth.
    EXPECT_NEAR(Input::GetTouch(0).position.x, kWidth * 0.25f, 1e-3);
    EXPECT_NEAR(Input::GetTouch(0).position.y, kHeight * 0.5f, 1e-3);

    e = {};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = 120;
    e.motion.y = 60;
    Push(e);
    e = {};
    e.type = SDL_KEYUP;
    e.key.keysym.sym = SDLK_ESCAPE;
    Push(e);
    e = {};
    e.type = SDL_FINGERUP;
    // The same finger id as in the press ties this release to the touch that began.
    e.tfinger.fingerId = 77;
    e.tfinger.x = 0.25f;
    e.tfinger.y = 0.5f;
    Push(e);
    Frame();
    // The pointer went from (100, 70) to (120, 60): 20 right and 10 up, at 0.1 per pixel.
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse X"), 2.0f);
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse Y"), 1.0f);
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::Escape));
    // A lifted finger is still listed in the frame that reports its end.
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
}

TEST_F(SdlEventsTest, MouseButtonsAndGamepadButtonsMapToFireAndBack) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 10;
    e.button.y = 10;
    Push(e);
    e = {};
    e.type = SDL_CONTROLLERBUTTONDOWN;
    e.cbutton.button = SDL_CONTROLLER_BUTTON_B;
    Push(e);
    Frame();
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    EXPECT_TRUE(Input::GetButtonDown("Fire1"));
    EXPECT_TRUE(Input::GetKeyDown(BackKey));
    ASSERT_EQ(Input::touchCount(), 1) << "the left button also acts as a touch";
}

}  // namespace

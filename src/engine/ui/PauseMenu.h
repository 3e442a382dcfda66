#pragma once
// The pause panel of scenes that have no back-key rule of their own: Escape (the back key)
// opens a small panel over the scene with "Resume" and "Quit" and stops game time; Escape
// again or "Resume" closes it. A scene that handles the back key itself says so with
// SceneManager::SetHandlesBackKey, and the panel stays away.
#include "engine/core/Engine.h"
#include "engine/core/Object.h"

namespace engine {

class GameObject;
class Button;

class PauseMenu final : public Subsystem {
public:
    // After the input is read, before the UI routes this frame's presses.
    FrameOrder Order() const override { return FrameOrder::Services; }
    void BeginFrame() override;
    void SceneUnloaded() override;

    bool isOpen() const { return open_; }
    /// Opens the panel (game time stops); does nothing when it is open.
    void Open();
    /// Closes the panel and gives game time back its scale from before.
    void Close();
    /// The panel's buttons while it is open (null otherwise).
    Button* resumeButton() const;
    Button* quitButton() const;

    static PauseMenu* Current();

private:
    Ref<GameObject> panel_;
    Ref<Button> resume_, quit_;
    float savedTimeScale_ = 1.0f;
    bool open_ = false;
};

}  // namespace engine

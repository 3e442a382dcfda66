/*
 * Builds a pause panel out of ordinary UI objects and freezes game time while it shows. BeginFrame
 * turns the back key into Open or Close, and the Resume button's listener ends in the same Close.
 * The open flag, not the panel reference, decides which way the key toggles. The saved time scale
 * ties Open to whichever ends the pause, Close or SceneUnloaded.
 */
#include "engine/ui/PauseMenu.h"

#include "engine/app/Application.h"
#include "engine/app/SceneManager.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

namespace engine {

namespace {
template <class W>
W* Child(const char* name, Transform* parent, Vector2 pos, Vector2 size) {
    GameObject* o = GameObject::Create(name, parent);
    return o->AddComponent<W>([&](W& w) {
        // SetAnchor moves the pivot too, so `pos` runs from the parent's centre to the widget's
        // centre, y upwards: Resume at 10 with height 72 spans -26 to 46.
        w.SetAnchor({0.5f, 0.5f});
        w.anchoredPosition = pos;
        w.sizeDelta = size;
    });
}
}  // namespace

PauseMenu* PauseMenu::Current() {
    Engine* e = Engine::TryGet();
    return e ? e->FindSubsystem<PauseMenu>() : nullptr;
}

void PauseMenu::BeginFrame() {
    if (!Input::GetKeyDown(BackKey) || SceneManager::handlesBackKey()) return;
    if (isOpen())
        Close();
    else
        Open();
}

void PauseMenu::SceneUnloaded() {
    // The panel went with the scene's objects; the time scale must not stay at zero.
    if (open_) Time::SetTimeScale(savedTimeScale_);
    open_ = false;
    panel_ = {};
    resume_ = {};
    quit_ = {};
}

void PauseMenu::Open() {
    // A second Open would save the zero scale set by the first, and Close would then leave the
    // game frozen.
    if (isOpen()) return;
    GameObject* root = GameObject::Create("Pause Panel");
    // UiSystem sorts by this first, so the panel is drawn over, and hit before, canvases of lower
    // order.
    root->AddComponent<Canvas>([](Canvas& c) { c.sortingOrder = 1000; });
    Transform* t = root->transform();
    // A dimmed screen that also takes the presses meant for the scene's widgets below.
    GameObject* dimObj = GameObject::Create("Dim", t);
    dimObj->AddComponent<Image>([](Image& i) {
        i.Stretch();
        i.color = {0, 0, 0, 0.55f};
    });
    Child<Image>("Panel", t, {0, 0}, {420, 320})->color = {0.10f, 0.11f, 0.13f, 0.94f};
    auto* title = Child<Text>("Title", t, {0, 105}, {380, 56});
    title->text = "Paused";
    title->fontSize = 44;
    resume_ = Ref<Button>(Child<Button>("Resume", t, {0, 10}, {300, 72}));
    resume_->label = "Resume";
    resume_->fontSize = 32;
    quit_ = Ref<Button>(Child<Button>("Quit", t, {0, -90}, {300, 72}));
    quit_->label = "Quit";
    quit_->fontSize = 32;
    quit_->normalColor = {0.55f, 0.14f, 0.12f, 0.92f};
    resume_->onClick.AddListener([this] { Close(); });
    quit_->onClick.AddListener([] { Application::Quit(); });
    panel_ = Ref<GameObject>(root);
    open_ = true;
    savedTimeScale_ = Time::timeScale();
    Time::SetTimeScale(0);
}

void PauseMenu::Close() {
    if (!isOpen()) return;
    open_ = false;
    if (panel_) Destroy(panel_.Get());
    panel_ = {};
    resume_ = {};
    quit_ = {};
    Time::SetTimeScale(savedTimeScale_);
}

Button* PauseMenu::resumeButton() const { return resume_.Get(); }
Button* PauseMenu::quitButton() const { return quit_.Get(); }

}  // namespace engine

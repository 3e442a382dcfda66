/*
 * Runs one level from loading to the way out. Awake reads the level number and picks the launcher,
 * whose camera and field of view it remembers; Start then dresses the scene and applies the stored
 * quality and control type. During play the other components report kills, shots, damage and
 * passed enemies through Instance, and `finished` is the shared latch: the first ending, win or
 * loss, shuts out the rest. A win fills the result texts and `earned`, which a reward can triple
 * and which Restart, NextLevel or Home adds to the account.
 */
#include "level/InGameControls.h"

#include <string>

#include "engine/app/SceneManager.h"
#include "engine/core/Core.h"
#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "engine/render/CameraPath.h"
#include "engine/render/QualitySettings.h"
#include "engine/render/RenderSettings.h"
#include "engine/store/SettingsStore.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Animator.h"
#include "level/LevelTexts.h"
#include "profile/GameManager.h"
#include "profile/Profile.h"
#include "profile/ProfileKeys.h"
#include "services/AdsController.h"

using namespace engine;
using korvath::GameManager;
using korvath::ProfileKeys;
namespace profile = korvath::profile;

namespace {
void SetActive(const Ref<GameObject>& o, bool on) {
    if (o) o->SetActive(on);
}
bool IsActive(const Ref<GameObject>& o) { return o && o->activeSelf(); }
}  // namespace

int InGameControls::Quota() const { return profile::KillQuota(currentLevel); }

int InGameControls::SelectedGun() const {
    // With no launchers the index is still 0, so callers must compare it with the list size before
    // using it.
    if (guns.empty()) return 0;
    return profile::IndexInRange(GameManager::GetCurrentGun(), static_cast<int>(guns.size()), 0, "launcher");
}

void InGameControls::Awake() {
    Instance = this;
    // Escape leaves for the lobby (Update): the engine's pause panel stays away from this scene.
    SceneManager::SetHandlesBackKey(true);
    currentLevel = Prefs::GetInt(ProfileKeys::Level(), 0);
    DrawKillLabel();
    int gun = SelectedGun();
    if (gun < static_cast<int>(guns.size())) SetActive(guns[gun], true);
    if (gun < static_cast<int>(gunButtons.size())) SetActive(gunButtons[gun], true);
    if (gun < static_cast<int>(gunCameras.size())) gunCamera = gunCameras[gun];
    // Read before any zoom, so ControlAim can later return this camera to its own angle.
    if (Camera* cam = gunCamera ? gunCamera->GetComponent<Camera>() : nullptr) gunCameraFieldOfView = cam->fieldOfView;
    // The launcher's idle sway.
    if (gunCamera) Tween::ShakePosition(gunCamera->transform(), 1000.0f, Vector3{0, 0.5f, 0.5f}, 10, 90, false, true);
}

void InGameControls::Start() {
    Tween::Init();
    if (!maps.empty())
        SetActive(maps[profile::IndexInRange(GameManager::GetCurrentMap(), static_cast<int>(maps.size()), 0, "map")],
                  true);
    if (!skyboxes.empty()) RenderSettings::skybox = skyboxes[Random::Range(0, static_cast<int>(skyboxes.size()))];
    audioSource = GetComponent<AudioSource>();
    if (postProcessVolume) {
        effects_ = postProcessVolume->profile;
        // Writes through these pointers change the volume's profile directly; they stay unset
        // without a volume, hence the null checks at each use.
        auto& p = *effects_;
        bloom = &p.bloom;
        vignette = &p.vignette;
        filmGrain = &p.grain;
        colorGrading = &p.colorGrading;
    }
    // Must follow the block above, since SetQuality switches bloom through the pointer taken
    // there.
    SetupQuality();
    // The control selector shows the stored type.
    if (!controlToggles.empty()) {
        int control =
            profile::IndexInRange(Prefs::GetInt(ProfileKeys::Control(), ProfileKeys::kDefaultControl),
                                  static_cast<int>(controlToggles.size()), ProfileKeys::kDefaultControl, "Control");
        for (size_t i = 0; i < controlToggles.size(); ++i)
            if (controlToggles[i]) controlToggles[i]->SetIsOnWithoutNotify(static_cast<int>(i) == control);
    }
}

void InGameControls::Update() {
    if (Input::GetKeyDown(KeyCode::Escape)) SceneManager::LoadScene("Lobby");
    operationDuration += Time::deltaTime();
}

void InGameControls::FixedUpdate() {
    if (!healthBar) return;
    // The latch is checked as well as the panel, so a level already won, or lost through passed
    // enemies, does not turn into a death.
    if (healthBar->value() == 0.0f && !finished && !IsActive(losePanel)) {
        finished = true;
        SetActive(losePanel, true);
        DeathSequence();
        healthBar->SetValue(0);
    }
    // `dying` lets the blinking start once. It is separate from `finished`, so the warning begins
    // below 10 health while play goes on.
    if (healthBar->value() < 10.0f && !dying) {
        dying = true;
        StartBlinking();
    }
}

void InGameControls::OnDestroy() {
    if (Instance.Get() == this) Instance.Reset();
}

void InGameControls::DrawKillLabel() {
    if (scoreText) scoreText->text = level_texts::KillLabel(score, Quota());
}

void InGameControls::IncreaseScore() {
    ++score;
    ++killedEnemyCount;
    DrawKillLabel();
    // Kills after the ending still raise the counters and the label but cannot open a second
    // result.
    if (killedEnemyCount < Quota() || finished) return;
    finished = true;
    if (IsActive(winPanel)) return;
    // Levels 2, 4, 6 and so on show the rank first, and the win is recorded only when RankClaim is
    // called; level 0 and odd levels record it at once.
    if (currentLevel % 2 == 0 && currentLevel != 0) {
        SetActive(rankPanel, true);
        if (rankImage && !armyRanks.empty())
            rankImage->sprite = armyRanks[profile::RankIndex(currentLevel, static_cast<int>(armyRanks.size()))];
        return;
    }
    RecordWin();
}

void InGameControls::RankClaim() { RecordWin(); }

void InGameControls::RecordWin() {
    SetActive(winPanel, true);
    // The random factor is 1..9, so 12 kills earn 600 plus 10 to 90, that is 610..690.
    earned = score * 50 + 10 * Random::Range(1, 10);
    // Only the stored level advances; `currentLevel` keeps its value, so the quota shown in this
    // scene does not change.
    Prefs::SetInt(ProfileKeys::Level(), Prefs::GetInt(ProfileKeys::Level(), 0) + 1);
    if (finalOperationDuration) finalOperationDuration->text = level_texts::Duration(operationDuration);
    if (finalHitRate) finalHitRate->text = level_texts::HitRate(killedEnemyCount, firedMissileCount);
    if (finalEarning) finalEarning->text = level_texts::Earned(earned);
    if (finalEnemyDestroyed) finalEnemyDestroyed->text = level_texts::KillCount(score);
}

void InGameControls::IncreaseFiredCounter() { ++firedMissileCount; }

void InGameControls::EnemyPassed() {
    ++passedEnemyCount;
    // The first enemy through is tolerated and the second loses the level, without the death
    // effects that follow from lost health.
    if (passedEnemyCount >= 2 && !finished) {
        finished = true;
        if (!IsActive(losePanel)) SetActive(losePanel, true);
    }
}

void InGameControls::GetDamage() {
    // Steps of 3 need not land on zero (7, 4, 1, -2), while the loss test wants exactly 0, so the
    // bar's own lower limit has to hold the value there.
    if (healthBar) healthBar->SetValue(healthBar->value() - 3.0f);
}

void InGameControls::StartBlinking() {
    if (!healthBar) return;
    if (auto* a = healthBar->GetComponent<Animator>()) a->SetEnabled(true);
}

void InGameControls::DeathSequence() {
    // Without a checkpoint the effects appear at the world origin.
    Vector3 at = checkpoint ? checkpoint->transform()->position() : Vector3{};
    if (loseObject) Instantiate(loseObject.Get(), at, Quaternion::Identity());
    if (looseEffect) Instantiate(looseEffect.Get(), at, Quaternion::Identity());
    if (mainCamera) Tween::ShakePosition(mainCamera->transform(), 0.5f, Vector3{1, 1, 1}, 1, 90, false, true);
    // The 1.5 s wait outlasts the 0.5 s shake, so the shake and the camera path do not move the
    // camera together.
    StartCoroutine(CameraDieMove(1.5f));
    // The device-orientation aim stops at once, so the camera path owns the view.
    if (mainCamera)
        for (auto& c : mainCamera->Components())
            if (std::string_view(c->TypeName()) == "MoveWithGyro") c->SetEnabled(false);
}

Routine InGameControls::CameraDieMove(float delay) {
    co_await WaitForSeconds{delay};
    if (mainCamera)
        if (auto* path = mainCamera->GetComponent<CameraPathFollower>()) path->SetEnabled(true);
}

void InGameControls::EnableRewarded() {
    if (!gotReward) SetActive(rewardButton, true);
}

void InGameControls::StartRewarded() {
    SetActive(rewardButton, false);
    if (korvath::AdsController::Instance)
        korvath::AdsController::Instance->UserChoseToWatchAd();
    else
        Debug::LogWarning("No advertising controller in this scene; the rewarded advertisement cannot be shown");
}

void InGameControls::GetReward() {
    // Keeps EnableRewarded from offering the button again in this scene.
    gotReward = true;
    if (finalEarning) finalEarning->text = level_texts::Earned(3 * earned);
    // Tripling changes the amount waiting to be banked, for example 650 to 1950, so it has to
    // happen before Bank runs.
    earned = 3 * earned;
}

void InGameControls::Bank() {
    // Adds to the stored balance and leaves `earned` as it is, so each call pays again; the
    // callers load another scene straight after.
    Prefs::SetInt(ProfileKeys::Account(), Prefs::GetInt(ProfileKeys::Account(), 0) + earned);
}

void InGameControls::Restart() {
    Bank();
    SceneManager::LoadScene("GameScene");
}

void InGameControls::NextLevel() { Restart(); }

void InGameControls::Home() {
    Bank();
    SceneManager::LoadScene("Lobby");
}

// ---- display settings ----

void InGameControls::SetupQuality() { SetQuality(Prefs::GetInt(ProfileKeys::Quality(), ProfileKeys::kDefaultQuality)); }

void InGameControls::SetQuality(int quality) {
    if (!qualityToggles.empty()) {
        // Toggles are changed without notification, so showing the level does not act as a fresh
        // choice by the player.
        for (auto& t : qualityToggles)
            if (t) t->SetIsOnWithoutNotify(false);
        int shown = profile::IndexInRange(quality, static_cast<int>(qualityToggles.size()),
                                          ProfileKeys::kDefaultQuality, "Quality");
        if (qualityToggles[shown]) qualityToggles[shown]->SetIsOnWithoutNotify(true);
    }
    // The value is stored and applied as given; only the toggle index is fitted to the list.
    Prefs::SetInt(ProfileKeys::Quality(), quality);
    QualitySettings::SetQualityLevel(quality, true);
    Camera* cam = mainCamera ? mainCamera->GetComponent<Camera>() : nullptr;
    bool low = quality == 0;
    if (postProcessVolume) postProcessVolume->gameObject()->SetActive(!low);
    // Level 0 leaves bloom untouched because the whole volume is switched off; level 1 keeps the
    // other effects without bloom, and other levels have it on.
    if (quality == 1 && bloom) bloom->active = false;
    if (quality != 0 && quality != 1 && bloom) bloom->active = true;
    SetActive(nightVisionButton, !low);
    if (cam) cam->usePostProcessing = !low;
}

void InGameControls::NightVisionControl() {
    if (!nightVisionToggle) return;
    bool v = nightVisionToggle->isOn();
    if (filmGrain) filmGrain->active = v;
    if (vignette) vignette->active = v;
    if (colorGrading) colorGrading->active = v;
    // The two cameras swap: the launcher's view is on with night vision and the main one without
    // it.
    SetActive(mainCamera, !v);
    SetActive(gunCamera, v);
}

void InGameControls::ControlMusic() {
    if (!audioSource) return;
    audioSource->mute = !audioSource->mute;
    if (musicButton) musicButton->sprite = audioSource->mute ? musicOff : musicOn;
}

void InGameControls::ControlSound() {
    // Anything other than full volume counts as off, so at 0.5 the first press goes to 1 and the
    // next one mutes.
    if (AudioListener::volume() != 1.0f) {
        AudioListener::SetVolume(1.0f);
        if (soundButton) soundButton->sprite = soundOn;
    } else {
        AudioListener::SetVolume(0.0f);
        if (soundButton) soundButton->sprite = soundOff;
    }
}

void InGameControls::ControlAim() {
    // The state flips even when a camera is absent, so the cameras that exist stay in step with
    // it.
    fovFocus = !fovFocus;
    Camera* cam = mainCamera ? mainCamera->GetComponent<Camera>() : nullptr;
    if (cam) Tween::FieldOfView(cam, fovFocus ? 20.0f : 60.0f, 0.5f);
    // The launcher's camera draws above the main camera while it is on, so it zooms too: the
    // zoom is then seen whichever of the two the player looks through.
    Camera* gun = gunCamera ? gunCamera->GetComponent<Camera>() : nullptr;
    if (gun) Tween::FieldOfView(gun, fovFocus ? 20.0f : gunCameraFieldOfView, 0.5f);
}

void InGameControls::SetControl(int type) {
    Prefs::SetInt(ProfileKeys::Control(), type);
    // An index beyond the list leaves all toggles off, as the type is not fitted to the range here
    // as it is in Start.
    for (size_t i = 0; i < controlToggles.size(); ++i)
        if (controlToggles[i]) controlToggles[i]->SetIsOnWithoutNotify(static_cast<int>(i) == type);
}

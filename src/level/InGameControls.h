#pragma once
// The controller of a level: counters, the kill label, the three ends of a level, the results,
// the death sequence, the rewarded bonus, the rank award, leaving the level with the earnings,
// and the level's display settings (quality presets, night vision, music, sound, aim zoom,
// control type). Other level components reach it through InGameControls::Instance.
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioSource.h"
#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "engine/render/Material.h"
#include "engine/render/PostProcess.h"
#include "engine/render/Sky.h"
#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"

class InGameControls final : public engine::Component {
    KORVATH_COMPONENT(InGameControls)
public:
    /// The controller of the running level; empty when no level scene is loaded.
    static inline engine::Ref<InGameControls> Instance;

    // ---- scene references: HUD and end panels ----
    engine::Ref<engine::Text> scoreText;
    engine::Ref<engine::Text> finalEarning, finalOperationDuration, finalHitRate, finalEnemyDestroyed;
    /// The player's health; the minimum is 0, the maximum (starting health) is authored.
    engine::Ref<engine::Slider> healthBar;
    engine::Ref<engine::GameObject> losePanel, winPanel, rankPanel;
    engine::Ref<engine::GameObject> rewardButton;
    engine::Ref<engine::Image> rankImage;
    std::vector<std::shared_ptr<engine::Texture>> armyRanks;
    /// Templates spawned at the checkpoint on death.
    engine::Ref<engine::GameObject> loseObject, looseEffect;
    engine::Ref<engine::GameObject> checkpoint;
    /// One per launcher, in catalogue order.
    std::vector<engine::Ref<engine::GameObject>> guns, gunButtons, gunCameras;
    std::vector<engine::Ref<engine::GameObject>> maps;
    std::vector<std::shared_ptr<engine::SkyMaterial>> skyboxes;

    // ---- scene references: display settings ----
    engine::Ref<engine::PostProcessVolume> postProcessVolume;
    /// One per quality preset, index = preset.
    std::vector<engine::Ref<engine::Toggle>> qualityToggles;
    engine::Ref<engine::GameObject> nightVisionButton;
    engine::Ref<engine::Toggle> nightVisionToggle;
    engine::Ref<engine::GameObject> mainCamera;
    std::shared_ptr<engine::Texture> musicOn, musicOff, soundOn, soundOff;
    engine::Ref<engine::Image> musicButton, soundButton;
    /// One per control type (0 swipe, 1 joystick), showing the stored "Control".
    std::vector<engine::Ref<engine::Toggle>> controlToggles;

    // ---- level state (read by the HUD, the bot and tests) ----
    int currentLevel = 0;
    int score = 0;
    int killedEnemyCount = 0;
    int firedMissileCount = 0;
    int passedEnemyCount = 0;
    bool finished = false;
    bool dying = false;
    bool gotReward = false;
    int earned = 0;
    /// Seconds since the level started; keeps running after the end.
    float operationDuration = 0;
    bool fovFocus = false;
    /// The selected launcher's camera.
    engine::Ref<engine::GameObject> gunCamera;
    /// The launcher camera's own field of view, taken when it is selected (the aim zoom returns
    /// it there).
    float gunCameraFieldOfView = 60;
    /// The level music (the audio source on the controller's own object, taken on the first frame).
    engine::Ref<engine::AudioSource> audioSource;
    /// Effect settings of the volume's profile, taken on the first frame (null without a volume).
    engine::Bloom* bloom = nullptr;
    engine::Vignette* vignette = nullptr;
    engine::Grain* filmGrain = nullptr;
    engine::ColorGrading* colorGrading = nullptr;

    /// Kills that win this level: currentLevel / 3 + 3.
    int Quota() const;

    // ---- called by other level components ----
    /// An enemy destroyed: counts it, redraws the kill label, may win the level.
    void IncreaseScore();
    /// A guided missile launched.
    void IncreaseFiredCounter();
    /// A tank reached the destination; the second one loses the level.
    void EnemyPassed();
    /// An enemy projectile reached the launcher: health - 3 (not below 0).
    void GetDamage();
    /// Makes the health bar blink.
    void StartBlinking();

    // ---- bound to buttons and events ----
    void RankClaim();
    void StartRewarded();
    void EnableRewarded();
    void GetReward();
    /// Bank the earnings and play the next (after a win) or the same (after a loss) level.
    void Restart();
    void NextLevel();
    /// Bank the earnings and go to the lobby.
    void Home();

    // ---- display settings ----
    void SetupQuality();
    /// Applies and stores preset `quality` (0 low, 1 medium, 2 high).
    void SetQuality(int quality);
    void NightVisionControl();
    void ControlMusic();
    void ControlSound();
    void ControlAim();
    /// Stores the aiming control type (0 swipe, 1 joystick); the aiming component applies it.
    void SetControl(int type);

    /// Waits `delay` seconds of game time, then starts the camera path on the main camera.
    engine::Routine CameraDieMove(float delay);

    KORVATH_METHODS(InGameControls, {"IncreaseScore", &InGameControls::IncreaseScore},
                    {"IncreaseFiredCounter", &InGameControls::IncreaseFiredCounter},
                    {"EnemyPassed", &InGameControls::EnemyPassed}, {"GetDamage", &InGameControls::GetDamage},
                    {"StartBlinking", &InGameControls::StartBlinking}, {"RankClaim", &InGameControls::RankClaim},
                    {"StartRewarded", &InGameControls::StartRewarded},
                    {"EnableRewarded", &InGameControls::EnableRewarded}, {"GetReward", &InGameControls::GetReward},
                    {"Restart", &InGameControls::Restart}, {"NextLevel", &InGameControls::NextLevel},
                    {"Home", &InGameControls::Home}, {"SetupQuality", &InGameControls::SetupQuality},
                    {"SetQuality", &InGameControls::SetQuality},
                    {"NightVisionControl", &InGameControls::NightVisionControl},
                    {"ControlMusic", &InGameControls::ControlMusic}, {"ControlSound", &InGameControls::ControlSound},
                    {"ControlAim", &InGameControls::ControlAim}, {"SetControl", &InGameControls::SetControl})

    void Awake() override;
    void Start() override;
    void Update() override;
    void FixedUpdate() override;
    void OnDestroy() override;

private:
    void RecordWin();
    void DeathSequence();
    void DrawKillLabel();
    void Bank();
    int SelectedGun() const;
    // Keeps the effect settings above alive as long as the controller points into them.
    std::shared_ptr<engine::PostProcessProfile> effects_;
};

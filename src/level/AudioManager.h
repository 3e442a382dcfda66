#pragma once
// The scene's one sound-cue player: the shoot-down sound of every destroyed enemy.
#include <memory>
#include <vector>

#include "engine/audio/AudioSource.h"
#include "engine/core/Component.h"

class AudioManager final : public engine::Component {
    KORVATH_COMPONENT(AudioManager)
public:
    /// Set on the first frame of the scene (not on creation).
    static inline engine::Ref<AudioManager> Instance;
    /// The audio source on the same object, taken on the first frame.
    engine::Ref<engine::AudioSource> audioPlayer;
    std::vector<std::shared_ptr<engine::AudioClip>> enemyShootDown;

    /// Plays one of the shoot-down clips once at full volume, over whatever already plays.
    void PlayEnemyShootDown();

    void Start() override;
    void OnDestroy() override;
};

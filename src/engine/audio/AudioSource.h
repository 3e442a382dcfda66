#pragma once
// Audio sources play clips: one clip with Play (looping or not) and any number of overlapping
// one-shots. Mute and volume apply to everything the source plays, the listener volume to all.
#include <memory>

#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"

namespace engine {

class AudioSource final : public Component {
    KORVATH_COMPONENT(AudioSource)
public:
    AudioSource() = default;
    AudioSource(const AudioSource& o) = default;
    std::shared_ptr<AudioClip> clip;
    float volume = 1.0f;  ///< 0..1
    float pitch = 1.0f;   ///< playback rate, 0.1..3
    bool loop = false;
    bool mute = false;
    bool playOnAwake = true;
    /// 0: heard the same everywhere (music, the interface); 1: placed in the world, panned by
    /// where it is left or right of the listener and fading with distance; in between blends.
    float spatialBlend = 0.0f;
    /// Full level up to this distance (world units), then falling as minDistance / distance,
    /// down to the level at maxDistance.
    float minDistance = 1.0f;
    float maxDistance = 500.0f;

    /// Plays `clip` from its start (restarts it if playing).
    void Play();
    void Stop();
    void Pause();
    void UnPause();
    /// Plays `c` once at volume × volumeScale, overlapping whatever this source plays.
    void PlayOneShot(const std::shared_ptr<AudioClip>& c, float volumeScale = 1.0f);
    /// Whether the main clip is playing (one-shots do not count, as with the usual engines).
    bool isPlaying() const;
    /// Seconds into the main clip.
    float time() const;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    bool ReceivesUpdates() const override { return false; }

private:
    RuntimeOnly<uint64_t> mainVoice_;  // mixer voice of the main clip, 0 = none
    RuntimeOnly<bool> paused_;
};

class AudioListener {
public:
    /// Positioned sounds are heard from the object tagged "MainCamera" (unpanned without one).
    /// Global volume of everything heard, 0..1 (process-wide, kept across scenes).
    static float volume();
    static void SetVolume(float v);
    static bool pause();
    static void SetPause(bool p);
};

}  // namespace engine

#pragma once
// A small software mixer: voices play clips into an interleaved stereo float buffer, panned
// per group, summed with headroom on a bus and held under a peak ceiling by a limiter. Thread
// safe: the audio device's callback mixes while the main thread adds and changes voices.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/audio/AudioClip.h"

namespace engine {

class AudioMixer {
public:
    explicit AudioMixer(int sampleRate = 48000) : sampleRate_(sampleRate) {}
    int sampleRate() const { return sampleRate_; }

    /// Starts a voice; `group` identifies its source (mute and volume apply per group).
    /// Returns the voice id (never 0).
    uint64_t Play(std::shared_ptr<AudioClip> clip, uint64_t group, float volume, float pitch, bool loop);
    void Stop(uint64_t voice);
    void StopGroup(uint64_t group);
    void SetPaused(uint64_t voice, bool paused);
    bool IsPlaying(uint64_t voice) const;
    /// Seconds played of the voice's clip (0 when gone).
    float VoiceTime(uint64_t voice) const;
    void SetGroup(uint64_t group, float volume, bool mute);
    /// Where a group is heard: `pan` -1 (left) .. 1 (right), and a distance gain 0..1 on top
    /// of its volume. Groups start centred at full gain.
    void SetGroupSpatial(uint64_t group, float pan, float gain);
    /// Global gain (the listener volume), 0..1.
    void SetMasterVolume(float v);
    void SetMasterPaused(bool p);
    int VoiceCount() const;

    /// Gain of the bus every voice is summed on (headroom, so that a few loud sounds at once
    /// stay clean); the limiter after it keeps every output sample within kCeiling.
    static constexpr float kBusGain = 0.85f;
    /// Peak output, about -1.5 dBFS.
    static constexpr float kCeiling = 0.84f;

    /// Mixes `frames` stereo frames into `out` (2 × frames floats, overwritten), never louder
    /// than kCeiling.
    void Mix(float* out, int frames);
    /// Advances voices by `frames` without producing output (headless runs keep time this way).
    void Advance(int frames);

private:
    struct Voice {
        uint64_t id, group;
        std::shared_ptr<AudioClip> clip;
        double position;  // in clip samples
        float volume, pitch;
        bool loop, paused;
    };
    struct Group {
        uint64_t id;
        float volume;
        bool mute;
        float pan = 0, spatialGain = 1;
    };
    Group& GroupFor(uint64_t id);
    void Limit(float* out, int frames);
    const Group* FindGroup(uint64_t id) const;
    void Run(float* out, int frames);
    mutable std::mutex mutex_;
    std::vector<Voice> voices_;
    std::vector<Group> groups_;
    uint64_t nextVoice_ = 1;
    float master_ = 1.0f;
    bool masterPaused_ = false;
    float limiterGain_ = 1.0f;
    int sampleRate_;
};

}  // namespace engine

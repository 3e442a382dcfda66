#pragma once
// A small software mixer: voices play clips into an interleaved stereo float buffer. Thread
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
    /// Global gain (the listener volume), 0..1.
    void SetMasterVolume(float v);
    void SetMasterPaused(bool p);
    int VoiceCount() const;

    /// Mixes `frames` stereo frames into `out` (2 × frames floats, overwritten), soft-clipped.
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
    };
    const Group* FindGroup(uint64_t id) const;
    void Run(float* out, int frames);
    mutable std::mutex mutex_;
    std::vector<Voice> voices_;
    std::vector<Group> groups_;
    uint64_t nextVoice_ = 1;
    float master_ = 1.0f;
    bool masterPaused_ = false;
    int sampleRate_;
};

}  // namespace engine

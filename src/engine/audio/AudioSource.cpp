/*
 * Plays a source's clips as voices on the shared mixer and holds the process-wide listener volume
 * and pause. Voices start under the source's InstanceId, so group calls reach the main clip and
 * the one-shots together, while mainVoice_ tracks just the main clip. Enabling registers with
 * AudioSystem, whose EndFrame then re-sends volume and mute; disabling stops the group and
 * unregisters.
 */
#include "engine/audio/AudioSource.h"

#include "engine/audio/AudioSystem.h"
#include "engine/core/Registration.h"
#include "engine/core/Time.h"
#include "engine/math/Mathf.h"

namespace engine {

namespace {
float gListenerVolume = 1.0f;
bool gListenerPaused = false;
}  // namespace

float AudioListener::volume() { return gListenerVolume; }
void AudioListener::SetVolume(float v) { gListenerVolume = Mathf::Clamp01(v); }
bool AudioListener::pause() { return gListenerPaused; }
void AudioListener::SetPause(bool p) { gListenerPaused = p; }

// Voices belong to the live source; a copy starts silent.
void AudioSource::Awake() {}

void AudioSource::OnEnable() {
    RegisterWith<AudioSystem>(this);
    // playOnAwake applies at each enable, not just the first: OnDisable cleared mainVoice_, so the
    // clip starts over.
    if (playOnAwake && clip && !isPlaying()) Play();
}

void AudioSource::OnDisable() {
    if (auto* a = AudioSystem::Current()) {
        a->mixer().StopGroup(InstanceId());
        a->Remove(this);
    }
    mainVoice_ = 0;
}

// When OnDisable has already run, this second pass finds no voice and nothing to unregister.
void AudioSource::OnDestroy() { OnDisable(); }

void AudioSource::Play() {
    if (!clip) return;
    AudioSystem* a = AudioSystem::Get();
    if (!a) return;
    if (mainVoice_) a->mixer().Stop(mainVoice_);
    a->mixer().SetGroup(InstanceId(), volume, mute);
    mainVoice_ = a->mixer().Play(clip, InstanceId(), 1.0f, pitch, loop);
    paused_ = false;
}

void AudioSource::Stop() {
    if (auto* a = AudioSystem::Current(); a && mainVoice_) a->mixer().Stop(mainVoice_);
    mainVoice_ = 0;
    paused_ = false;
}

void AudioSource::Pause() {
    if (auto* a = AudioSystem::Current(); a && mainVoice_) a->mixer().SetPaused(mainVoice_, true);
    paused_ = mainVoice_ != 0;
}

void AudioSource::UnPause() {
    if (auto* a = AudioSystem::Current(); a && mainVoice_) a->mixer().SetPaused(mainVoice_, false);
    paused_ = false;
}

void AudioSource::PlayOneShot(const std::shared_ptr<AudioClip>& c, float volumeScale) {
    if (!c) return;
    AudioSystem* a = AudioSystem::Get();
    if (!a) return;
    a->mixer().SetGroup(InstanceId(), volume, mute);
    // The voice id is dropped, so Stop, Pause and isPlaying leave one-shots alone.
    a->mixer().Play(c, InstanceId(), volumeScale, pitch, false);
}

bool AudioSource::isPlaying() const {
    auto* a = AudioSystem::Current();
    return a && mainVoice_ && a->mixer().IsPlaying(mainVoice_);
}

float AudioSource::time() const {
    auto* a = AudioSystem::Current();
    return a && mainVoice_ ? a->mixer().VoiceTime(mainVoice_) : 0.0f;
}

}  // namespace engine

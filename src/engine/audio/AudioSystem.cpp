/*
 * Owns the mixer and, at the end of each frame, copies the listener's and the sources' settings
 * into it. Without a device it also moves the voices on by the frame's elapsed time. Sources are
 * held as raw pointers, so each must call Remove before it is destroyed.
 */
#include "engine/audio/AudioSystem.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"

namespace engine {

AudioSystem::AudioSystem() : mixer_(std::make_shared<AudioMixer>(48000)) {}
AudioSystem::~AudioSystem() { device_.reset(); }  // the device's callback stops before the mixer goes

AudioSystem* AudioSystem::Current() {
    Engine* e = Engine::TryGet();
    return e ? e->FindSubsystem<AudioSystem>() : nullptr;
}
AudioSystem* AudioSystem::Get() {
    Engine* e = Engine::TryGet();
    return e ? &e->GetSubsystem<AudioSystem>() : nullptr;
}

void AudioSystem::SetDevice(std::unique_ptr<AudioDevice> device) { device_ = std::move(device); }

void AudioSystem::EndFrame() {
    mixer_->SetMasterVolume(AudioListener::volume());
    mixer_->SetMasterPaused(AudioListener::pause());
    // Mute and volume changed by the game this frame reach the voices.
    for (AudioSource* s : sources_) mixer_->SetGroup(s->InstanceId(), s->volume, s->mute);
    if (!device_) {
        carry_ += Time::unscaledDeltaTime() * mixer_->sampleRate();
        int frames = static_cast<int>(carry_);
        // Carries the fraction over so voices do not fall behind: 480.48 due frames advance 480
        // and leave 0.48.
        carry_ -= frames;
        if (frames > 0) mixer_->Advance(frames);
    }
}

void AudioSystem::SceneUnloaded() {}

void AudioSystem::Add(AudioSource* s) {
    // Adding a source twice has no effect.
    for (AudioSource* x : sources_)
        if (x == s) return;
    sources_.push_back(s);
}
void AudioSystem::Remove(AudioSource* s) { std::erase(sources_, s); }

}  // namespace engine

#include "engine/audio/AudioSystem.h"

#include <algorithm>

#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/math/Mathf.h"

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
    // Mute and volume changed by the game this frame reach the voices, and positioned sources
    // are placed around the listener.
    GameObject* listener = GameObject::FindWithTag("MainCamera");
    for (AudioSource* s : sources_) {
        mixer_->SetGroup(s->InstanceId(), s->volume, s->mute);
        float pan = 0, gain = 1;
        if (s->spatialBlend > 0) Spatialise(*s, listener, pan, gain);
        mixer_->SetGroupSpatial(s->InstanceId(), pan, gain);
    }
    if (!device_) {
        carry_ += Time::unscaledDeltaTime() * mixer_->sampleRate();
        int frames = static_cast<int>(carry_);
        carry_ -= frames;
        if (frames > 0) mixer_->Advance(frames);
    }
}

void AudioSystem::Spatialise(const AudioSource& s, const GameObject* listener, float& pan, float& gain) {
    const float blend = Mathf::Clamp01(s.spatialBlend);
    if (!listener) return;
    const Vector3 toSource = s.transform()->position() - listener->transform()->position();
    const float d = toSource.Magnitude();
    const float lo = std::max(s.minDistance, 0.01f), hi = std::max(s.maxDistance, lo);
    const float rolloff = lo / Mathf::Clamp(d, lo, hi);
    // The sine of the source's angle off the listener's forward axis, in the horizontal plane
    // of the listener: -1 hard left, 1 hard right.
    const float side = d > 1e-4f ? Vector3::Dot(toSource / d, listener->transform()->right()) : 0.0f;
    pan = side * blend;
    gain = 1 + (rolloff - 1) * blend;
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

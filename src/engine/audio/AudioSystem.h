#pragma once
// The audio subsystem: owns the mixer; an output device (SDL) pulls from it when one is open,
// otherwise the mixer's voices advance with the frame clock so playback state still holds.
#include <functional>
#include <memory>
#include <vector>

#include "engine/audio/AudioMixer.h"
#include "engine/core/Engine.h"

namespace engine {

class AudioSource;
class GameObject;

class AudioDevice {
public:
    virtual ~AudioDevice() = default;
};

class AudioSystem final : public Subsystem {
public:
    AudioSystem();
    ~AudioSystem() override;
    FrameOrder Order() const override { return FrameOrder::Audio; }
    void EndFrame() override;
    void SceneUnloaded() override;

    AudioMixer& mixer() { return *mixer_; }
    /// Installs the output device; null returns to the silent clock-driven mode.
    void SetDevice(std::unique_ptr<AudioDevice> device);
    bool hasDevice() const { return device_ != nullptr; }

    static AudioSystem* Current();
    static AudioSystem* Get();
    void Add(class AudioSource* s);
    void Remove(class AudioSource* s);

    /// Pan (-1..1) and distance gain (0..1) of `s` heard from `listener` (centred, full gain
    /// without one), blended by the source's spatialBlend.
    static void Spatialise(const AudioSource& s, const GameObject* listener, float& pan, float& gain);

private:
    std::shared_ptr<AudioMixer> mixer_;
    std::unique_ptr<AudioDevice> device_;
    double carry_ = 0;
    std::vector<class AudioSource*> sources_;
};

}  // namespace engine

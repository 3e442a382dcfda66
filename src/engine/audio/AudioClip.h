#pragma once
// Sound clips: mono float samples in -1..1 at a sample rate, made in code (see Synth.h).
#include <memory>
#include <string>
#include <vector>

namespace engine {

class AudioClip {
public:
    std::string name;
    int frequency = 48000;  ///< samples per second
    std::vector<float> samples;
    /// Seconds.
    float length() const { return frequency > 0 ? static_cast<float>(samples.size()) / frequency : 0.0f; }
    int sampleCount() const { return static_cast<int>(samples.size()); }

    static std::shared_ptr<AudioClip> Create(std::string name, int frequency, std::vector<float> samples);
};

}  // namespace engine

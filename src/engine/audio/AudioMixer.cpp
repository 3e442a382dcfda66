/*
 * Plays clips as voices and sums them into interleaved stereo frames. Mix and Advance share Run,
 * which moves the voices forward; only Mix produces samples and passes them through the limiter.
 * Volume, mute and panning live in group records looked up at mixing time, so a change also
 * reaches voices already playing. The mixer's public methods here take one non-recursive mutex,
 * and the private helpers expect it to be held already, so they must not call back into those
 * methods.
 */
#include "engine/audio/AudioMixer.h"

#include <algorithm>
#include <cmath>

#include "engine/math/Mathf.h"

namespace engine {

std::shared_ptr<AudioClip> AudioClip::Create(std::string name, int frequency, std::vector<float> samples) {
    auto c = std::make_shared<AudioClip>();
    c->name = std::move(name);
    // A rate of zero or less becomes 48000, which keeps VoiceTime from dividing by zero.
    c->frequency = frequency > 0 ? frequency : 48000;
    c->samples = std::move(samples);
    return c;
}

// A null or empty clip starts nothing and returns 0, which is never a voice id because numbering
// begins at 1. Pitch is held to 0.1..3, so a voice always moves forward.
uint64_t AudioMixer::Play(std::shared_ptr<AudioClip> clip, uint64_t group, float volume, float pitch, bool loop) {
    if (!clip || clip->samples.empty()) return 0;
    std::lock_guard lock(mutex_);
    uint64_t id = nextVoice_++;
    voices_.push_back(
        {id, group, std::move(clip), 0.0, Mathf::Clamp01(volume), Mathf::Clamp(pitch, 0.1f, 3.0f), loop, false});
    return id;
}

void AudioMixer::Stop(uint64_t voice) {
    std::lock_guard lock(mutex_);
    std::erase_if(voices_, [&](const Voice& v) { return v.id == voice; });
}

void AudioMixer::StopGroup(uint64_t group) {
    std::lock_guard lock(mutex_);
    std::erase_if(voices_, [&](const Voice& v) { return v.group == group; });
    // The group's settings go with its voices: a later voice in the same group starts at full
    // volume, centred and unmuted until they are set again.
    std::erase_if(groups_, [&](const Group& g) { return g.id == group; });
}

void AudioMixer::SetPaused(uint64_t voice, bool paused) {
    std::lock_guard lock(mutex_);
    for (auto& v : voices_)
        if (v.id == voice) v.paused = paused;
}

bool AudioMixer::IsPlaying(uint64_t voice) const {
    std::lock_guard lock(mutex_);
    // A paused voice reports false, just like one that has ended or was stopped.
    for (auto& v : voices_)
        if (v.id == voice) return !v.paused;
    return false;
}

float AudioMixer::VoiceTime(uint64_t voice) const {
    std::lock_guard lock(mutex_);
    for (auto& v : voices_)
        if (v.id == voice) return static_cast<float>(v.position / v.clip->frequency);
    return 0;
}

// Finds the group or adds it with default settings. The reference points into groups_, so it is
// good only until that vector next changes.
AudioMixer::Group& AudioMixer::GroupFor(uint64_t id) {
    for (auto& g : groups_)
        if (g.id == id) return g;
    return groups_.emplace_back(Group{id, 1.0f, false});
}

void AudioMixer::SetGroup(uint64_t group, float volume, bool mute) {
    std::lock_guard lock(mutex_);
    Group& g = GroupFor(group);
    g.volume = Mathf::Clamp01(volume);
    g.mute = mute;
}

void AudioMixer::SetGroupSpatial(uint64_t group, float pan, float gain) {
    std::lock_guard lock(mutex_);
    Group& g = GroupFor(group);
    // A NaN pan is heard in the centre, and a NaN gain silences the group.
    g.pan = Mathf::Clamp(std::isnan(pan) ? 0.0f : pan, -1.0f, 1.0f);
    g.spatialGain = Mathf::Clamp01(std::isnan(gain) ? 0.0f : gain);
}

void AudioMixer::SetMasterVolume(float v) {
    std::lock_guard lock(mutex_);
    master_ = Mathf::Clamp01(v);
}

void AudioMixer::SetMasterPaused(bool p) {
    std::lock_guard lock(mutex_);
    masterPaused_ = p;
}

int AudioMixer::VoiceCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(voices_.size());
}

const AudioMixer::Group* AudioMixer::FindGroup(uint64_t id) const {
    for (auto& g : groups_)
        if (g.id == id) return &g;
    return nullptr;
}

void AudioMixer::Mix(float* out, int frames) {
    // Run adds to the buffer and returns early while the master is paused, so clearing it first is
    // what makes a paused mixer output silence.
    std::fill(out, out + 2 * static_cast<size_t>(frames), 0.0f);
    std::lock_guard lock(mutex_);
    Run(out, frames);
}

void AudioMixer::Advance(int frames) {
    std::lock_guard lock(mutex_);
    Run(nullptr, frames);
}

// A null out moves the voices without writing samples and leaves the limiter's gain as it was.
void AudioMixer::Run(float* out, int frames) {
    if (masterPaused_) return;
    for (auto& v : voices_) {
        if (v.paused) continue;
        const Group* g = FindGroup(v.group);
        // Muted voices keep running silently, so unmuting resumes where the sound has got to.
        float gain = v.volume * master_ * kBusGain * (g ? (g->mute ? 0.0f : g->volume * g->spatialGain) : 1.0f);
        // Constant power across the field, full level in the centre.
        const float theta = ((g ? g->pan : 0.0f) + 1) * 0.25f * 3.14159265f;
        // A pan of 0 gives an angle of 45 degrees and 1.414 x 0.707 = 1 on both sides. At 0.5 the
        // angle is 67.5 degrees: the left falls to about 0.54, while the right would be 1.31 and
        // is capped at 1.
        const float gl = gain * std::min(1.0f, 1.41421356f * std::cos(theta)),
                    gr = gain * std::min(1.0f, 1.41421356f * std::sin(theta));
        const auto& s = v.clip->samples;
        // Clip samples per output frame: a 24000 Hz clip in a 48000 Hz mixer at pitch 1 moves 0.5
        // per frame, so every second frame falls between two samples.
        double step = static_cast<double>(v.clip->frequency) / sampleRate_ * v.pitch;
        double n = static_cast<double>(s.size());
        for (int i = 0; i < frames; ++i) {
            if (v.position >= n) {
                if (!v.loop) break;
                // The remainder keeps the overshoot, so a loop stays in time: with 100 samples,
                // position 100.5 continues at 0.5.
                v.position = std::fmod(v.position, n);
            }
            if (out && gain > 0) {
                size_t k = static_cast<size_t>(v.position);
                float frac = static_cast<float>(v.position - static_cast<double>(k));
                // Past the last sample a loop blends into its first one, while a one-shot repeats
                // the last. With 4 samples and position 3.25, a loop takes a quarter of s[0].
                float a = s[k], b = s[k + 1 < s.size() ? k + 1 : (v.loop ? 0 : k)];
                float x = a + (b - a) * frac;
                out[2 * i] += x * gl;
                out[2 * i + 1] += x * gr;
            }
            v.position += step;
        }
    }
    // Finished one-shots are removed only after the loop, as erasing inside it would invalidate
    // the iteration. From then on their ids are unknown to the other methods.
    std::erase_if(voices_,
                  [](const Voice& v) { return !v.loop && v.position >= static_cast<double>(v.clip->samples.size()); });
    if (out) Limit(out, frames);
}

// A peak limiter: the gain drops at once to what keeps the louder channel at the ceiling and
// recovers over about a tenth of a second, so overlapping explosions duck the mix instead of
// clipping it.
void AudioMixer::Limit(float* out, int frames) {
    // The share of the remaining distance recovered per frame, about 0.0002 at 48000 Hz.
    const float release = 1.0f - std::exp(-1.0f / (0.1f * static_cast<float>(sampleRate_)));
    float g = limiterGain_;
    for (int i = 0; i < frames; ++i) {
        const float peak = std::max(std::fabs(out[2 * i]), std::fabs(out[2 * i + 1]));
        // A peak of 1.68 asks for 0.84 / 1.68 = 0.5. Both channels get the same gain, so limiting
        // does not shift the stereo image.
        const float want = peak > kCeiling ? kCeiling / peak : 1.0f;
        g = want < g ? want : g + (want - g) * release;
        if (g > want) g = want;
        out[2 * i] *= g;
        out[2 * i + 1] *= g;
    }
    // Carried into the next call, so a recovery continues smoothly across buffer boundaries.
    limiterGain_ = g;
}

}  // namespace engine

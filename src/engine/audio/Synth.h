#pragma once
// The game's sounds, synthesised at start so that no binary assets ship. Deterministic per seed.
#include <cstdint>
#include <memory>

#include "engine/audio/AudioClip.h"

namespace engine::Synth {

/// A boom with a mid-range roar and a noisy tail, about 2.2 s.
std::shared_ptr<AudioClip> Explosion(uint32_t seed = 1, int rate = 48000);
/// A rising whoosh with a rocket rumble, about 1.2 s.
std::shared_ptr<AudioClip> MissileLaunch(uint32_t seed = 2, int rate = 48000);
/// One sharp gunshot crack, about 0.25 s.
std::shared_ptr<AudioClip> Gunfire(uint32_t seed = 3, int rate = 48000);
/// A seamless rotor loop (blade thumps), 1 s.
std::shared_ptr<AudioClip> Rotor(uint32_t seed = 4, int rate = 48000);
/// A seamless music loop (bass, pad, kick, snare, hats and a plucked arpeggio), 8 s.
std::shared_ptr<AudioClip> MusicLoop(uint32_t seed = 5, int rate = 48000);
/// A short interface click, 0.05 s.
std::shared_ptr<AudioClip> Click(int rate = 48000);

}  // namespace engine::Synth

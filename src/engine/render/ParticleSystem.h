#pragma once
// Particle systems: emitted, simulated and aged on the CPU every frame (headless too, so tests
// read counts), drawn as instanced camera-facing billboards.
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Random.h"
#include "engine/math/Color.h"
#include "engine/render/Material.h"

namespace engine {

enum class ParticleShape { Point, Sphere, Cone };
enum class ParticleSimulationSpace { Local, World };

struct ParticleBurst {
    float time = 0;  ///< seconds after Play
    int count = 10;
};

struct Particle {
    Vector3 position;  ///< in the simulation space
    Vector3 velocity;
    float age = 0;
    float lifetime = 1;
    float size = 1;
    Color color = Color::White();
    float rotation = 0;  ///< degrees, around the view axis
};

class ParticleSystem final : public Component {
    KORVATH_COMPONENT(ParticleSystem)
public:
    ParticleSystem() = default;
    ParticleSystem(const ParticleSystem& o) = default;

    // ---- main ----
    /// Seconds one cycle of emission lasts; looping systems repeat it.
    float duration = 5.0f;
    bool looping = true;
    bool playOnAwake = true;
    float startDelay = 0;
    /// Lifetime of each particle, drawn uniformly in [min, max] seconds.
    float startLifetimeMin = 1, startLifetimeMax = 1;
    float startSpeedMin = 5, startSpeedMax = 5;
    float startSizeMin = 1, startSizeMax = 1;
    Color startColor = Color::White();
    /// Multiplies world gravity (-9.81 along y).
    float gravityModifier = 0;
    /// Speed kept per second (1 = no drag).
    float damping = 1.0f;
    int maxParticles = 1000;
    ParticleSimulationSpace simulationSpace = ParticleSimulationSpace::Local;

    // ---- emission ----
    bool emissionEnabled = true;
    float rateOverTime = 10;  ///< particles per second while playing
    std::vector<ParticleBurst> bursts;

    // ---- shape ----
    ParticleShape shape = ParticleShape::Cone;
    /// Cones open around the object's +z (forward) with this half-angle in degrees.
    float shapeAngle = 25;
    /// Radius of the emitting sphere, or of the cone's base disc.
    float shapeRadius = 1;

    // ---- over lifetime ----
    /// Colour multiplied in over the particle's life: start at age 0, end at the end.
    bool colorOverLifetime = false;
    Color colorStart = Color::White();
    Color colorEnd{1, 1, 1, 0};
    /// Size multiplier from sizeStart (age 0) to sizeEnd (end of life).
    bool sizeOverLifetime = false;
    float sizeStart = 1, sizeEnd = 1;

    // ---- renderer ----
    std::shared_ptr<Material> material;  ///< null: additive soft disc in the start colour

    // ---- control ----
    /// Starts (or resumes) emission; restarts the cycle when stopped.
    void Play(bool withChildren = true);
    /// Stops emitting; live particles finish their lives unless `clear` is true.
    void Stop(bool withChildren = true, bool clear = false);
    void Clear(bool withChildren = true);
    void Pause(bool withChildren = true);
    /// Emits `count` particles now, whether playing or not.
    void Emit(int count);
    /// Advances the simulation by `dt` seconds (the engine calls it every frame).
    void Simulate(float dt);
    /// Playing: emitting, or particles still alive after a Stop of a non-looping cycle.
    bool isPlaying() const { return playing_; }
    bool isEmitting() const { return playing_ && emitting_; }
    bool isStopped() const { return !playing_ && particles_->empty(); }
    bool isPaused() const { return paused_; }
    int particleCount() const { return static_cast<int>(particles_->size()); }
    /// Seconds into the current cycle.
    float time() const { return time_; }
    const std::vector<Particle>& particles() const { return particles_; }
    /// Particle position in world space (applies the object's transform in local simulation).
    Vector3 WorldPosition(const Particle& p) const;
    /// Colour and size of a particle after the over-lifetime modules.
    Color CurrentColor(const Particle& p) const;
    float CurrentSize(const Particle& p) const;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    void EmitOne();
    std::vector<ParticleSystem*> Family(bool withChildren);
    RandomGenerator& Rng();
    RuntimeOnly<std::vector<Particle>> particles_;
    RuntimeOnly<bool> playing_;
    RuntimeOnly<bool> emitting_;
    RuntimeOnly<bool> paused_;
    RuntimeOnly<float> time_;
    RuntimeOnly<float> emitAccumulator_;
    RuntimeOnly<size_t> nextBurst_;
    // Own stream, seeded from the instance id on first use: effects must not shift the game's
    // shared random sequence.
    RuntimeOnly<std::optional<RandomGenerator>> rng_;
};

}  // namespace engine

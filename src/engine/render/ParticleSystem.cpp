/*
 * Runs a particle effect on the CPU, from emission to expiry. Play starts the clock, and each
 * Simulate step ages and moves the living particles before it emits new ones from the rate and the
 * bursts. Three flags carry the state: playing lasts until the final particle is gone, emitting
 * covers only the time in which new ones may appear, and paused freezes the step. Colour and size
 * over lifetime are not stored but worked out from a particle's age when asked for.
 */
#include "engine/render/ParticleSystem.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Registration.h"
#include "engine/core/Time.h"
#include "engine/render/QualitySettings.h"
#include "engine/render/RenderWorld.h"

namespace engine {

RandomGenerator& ParticleSystem::Rng() {
    // Seeded on first use from the instance id, so systems with different ids do not repeat one
    // another's pattern.
    if (!rng_.get().has_value()) rng_.get().emplace(InstanceId() * 0x9e3779b97f4a7c15ull + 17);
    return **rng_;
}

std::vector<ParticleSystem*> ParticleSystem::Family(bool withChildren) {
    if (!withChildren) return {this};
    return gameObject()->GetComponentsInChildren<ParticleSystem>(true);
}

void ParticleSystem::Awake() {}

void ParticleSystem::OnEnable() {
    RegisterWith<RenderWorld>(this);
    if (playOnAwake && !playing_) Play(false);
}

void ParticleSystem::OnDisable() {
    UnregisterFrom<RenderWorld>(this);
    // Hidden effects do not keep stale particles for when they reappear.
    particles_->clear();
    playing_ = emitting_ = paused_ = false;
}

void ParticleSystem::Play(bool withChildren) {
    for (ParticleSystem* p : Family(withChildren)) {
        // A paused system only resumes; its clock, bursts and particles carry on where they were.
        if (p->paused_) {
            p->paused_ = false;
            continue;
        }
        if (p->playing_ && p->emitting_) continue;
        p->playing_ = p->emitting_ = true;
        // A negative time counts down the start delay; Simulate emits nothing until it reaches 0.
        p->time_ = -p->startDelay;
        p->emitAccumulator_ = 0;
        p->nextBurst_ = 0;
    }
}

void ParticleSystem::Stop(bool withChildren, bool clear) {
    for (ParticleSystem* p : Family(withChildren)) {
        p->emitting_ = false;
        p->paused_ = false;
        if (clear) p->particles_->clear();
        // With particles still alive the system keeps playing, and Simulate clears the flag once
        // they have expired.
        if (p->particles_->empty()) p->playing_ = false;
    }
}

void ParticleSystem::Clear(bool withChildren) {
    for (ParticleSystem* p : Family(withChildren)) p->particles_->clear();
}

void ParticleSystem::Pause(bool withChildren) {
    for (ParticleSystem* p : Family(withChildren))
        if (p->playing_) p->paused_ = true;
}

void ParticleSystem::Emit(int count) {
    for (int i = 0; i < count; ++i) EmitOne();
}

void ParticleSystem::EmitOne() {
    // The quality setting scales the cap, but at least one particle is allowed. At the cap the
    // request is dropped, not queued.
    int budget = static_cast<int>(maxParticles * QualitySettings::current().particleBudget);
    if (budget < 1) budget = 1;
    if (static_cast<int>(particles_->size()) >= budget) return;
    RandomGenerator& rng = Rng();
    Particle p;
    Vector3 dir{0, 0, 1}, pos{0, 0, 0};
    switch (shape) {
        case ParticleShape::Point: {
            Vector3 d{rng.RangeFloat(-1, 1), rng.RangeFloat(-1, 1), rng.RangeFloat(-1, 1)};
            // A zero vector has no direction, so straight up stands in for it.
            dir = d.Normalized().SqrMagnitude() > 0 ? d.Normalized() : Vector3{0, 1, 0};
            break;
        }
        case ParticleShape::Sphere: {
            Vector3 d{rng.RangeFloat(-1, 1), rng.RangeFloat(-1, 1), rng.RangeFloat(-1, 1)};
            dir = d.Normalized().SqrMagnitude() > 0 ? d.Normalized() : Vector3{0, 1, 0};
            // The cube root spreads the distances evenly by volume; a plain random radius would
            // crowd the centre.
            pos = dir * (shapeRadius * std::cbrt(rng.Value01()));
            break;
        }
        case ParticleShape::Cone: {
            float a = rng.RangeFloat(0, 2 * Mathf::PI);
            // The square root spreads the points evenly over the disc. The same r scales the tilt
            // below, so a particle at the centre flies straight along z and one at the rim leans
            // out by the full angle.
            float r = std::sqrt(rng.Value01());
            pos = {std::cos(a) * r * shapeRadius, std::sin(a) * r * shapeRadius, 0};
            // Capped at 89 degrees because the tangent grows without bound towards 90.
            float spread = std::tan(Mathf::Clamp(shapeAngle, 0.0f, 89.0f) * Mathf::Deg2Rad);
            dir = Vector3{std::cos(a) * r * spread, std::sin(a) * r * spread, 1}.Normalized();
            break;
        }
    }
    float speed = rng.RangeFloat(startSpeedMin, startSpeedMax);
    p.position = pos;
    p.velocity = dir * speed;
    // World particles are placed once, at birth, and do not follow the emitter afterwards; local
    // ones are transformed when WorldPosition is asked.
    if (simulationSpace == ParticleSimulationSpace::World) {
        Transform* t = transform();
        p.position = t->TransformPoint(pos);
        p.velocity = t->TransformDirection(dir) * speed;
    }
    p.lifetime = rng.RangeFloat(startLifetimeMin, startLifetimeMax);
    // A positive lifetime keeps the age / lifetime divisions further down defined.
    if (p.lifetime <= 0) p.lifetime = 0.001f;
    p.size = rng.RangeFloat(startSizeMin, startSizeMax);
    p.color = startColor;
    p.rotation = rng.RangeFloat(0, 360);
    particles_->push_back(p);
}

void ParticleSystem::Update() { Simulate(Time::deltaTime()); }

void ParticleSystem::Simulate(float dt) {
    if (paused_ || dt <= 0) return;
    // Age and move the living particles.
    Vector3 gravity{0, -9.81f * gravityModifier, 0};
    // Local velocities live in the object's frame, so world-down has to be turned into that frame
    // or it would tilt with the object.
    if (simulationSpace == ParticleSimulationSpace::Local && gravityModifier != 0)
        gravity = transform()->InverseTransformDirection(gravity);
    // `damping` is the share of velocity kept per second: 0.25 over half a second keeps 0.5. The
    // power makes the result independent of the step length.
    float keep = damping >= 1 ? 1 : std::pow(Mathf::Clamp01(damping), dt);
    size_t w = 0;
    for (size_t i = 0; i < particles_->size(); ++i) {
        Particle p = particles_[i];
        p.age += dt;
        if (p.age >= p.lifetime) continue;
        p.velocity = (p.velocity + gravity * dt) * keep;
        p.position += p.velocity * dt;
        // Survivors are moved down over expired entries in place, which keeps their order; w never
        // passes i, so nothing unread is overwritten.
        particles_[w++] = p;
    }
    particles_->resize(w);

    if (!emitting_) {
        if (particles_->empty()) playing_ = false;
        return;
    }
    float before = time_;
    time_ += dt;
    if (time_ < 0) return;
    // In the step that ends the delay, only the part after 0 counts towards emission.
    float from = before < 0 ? 0 : before;
    // Emission over time, carried over between frames so low rates still emit.
    if (emissionEnabled && rateOverTime > 0) {
        // At 10 per second and steps of 0.04 s, the sum reaches 0.4, 0.8, 1.2: the third step
        // emits one and keeps 0.2.
        emitAccumulator_ += (time_ - from) * rateOverTime;
        int n = static_cast<int>(emitAccumulator_);
        emitAccumulator_ -= n;
        Emit(n);
    }
    // The loop stops at the first burst still to come, so bursts must be sorted by time.
    if (emissionEnabled)
        while (nextBurst_ < bursts.size() && bursts[nextBurst_].time <= time_) Emit(bursts[nextBurst_++].count);
    if (time_ >= duration) {
        if (looping) {
            // The overshoot carries into the next round: 5.1 with a duration of 5 becomes 0.1, and
            // bursts due by then fire at once.
            time_ = std::fmod(time_, duration > 0 ? duration : 1.0f);
            nextBurst_ = 0;
            while (nextBurst_ < bursts.size() && bursts[nextBurst_].time <= time_) Emit(bursts[nextBurst_++].count);
        } else {
            emitting_ = false;
            if (particles_->empty()) playing_ = false;
        }
    }
}

Vector3 ParticleSystem::WorldPosition(const Particle& p) const {
    return simulationSpace == ParticleSimulationSpace::World ? p.position : transform()->TransformPoint(p.position);
}

Color ParticleSystem::CurrentColor(const Particle& p) const {
    if (!colorOverLifetime) return p.color;
    return p.color * Color::Lerp(colorStart, colorEnd, p.age / p.lifetime);
}

float ParticleSystem::CurrentSize(const Particle& p) const {
    if (!sizeOverLifetime) return p.size;
    return p.size * Mathf::Lerp(sizeStart, sizeEnd, p.age / p.lifetime);
}

}  // namespace engine

#pragma once
// The attitude step of guided bodies: blend the nose toward the direction of flight. Each body's
// step is a long chain of square roots and divisions, so the supervisors hand theirs to the
// physics world's AttitudeBatch, which computes them four bodies at a time before the physics
// step applies them; the result is the same, bit for bit, as the step computed alone.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"

namespace Orvane::Steerwise {

using engine::Quaternion;
using engine::Vector3;

/// Quaternion::Lerp(from, Quaternion::LookRotation(forward, up = +y), t), computed operation for
/// operation as the engine does; `forward` is of unit length (or zero).
Quaternion BlendedAttitude(Quaternion from, Vector3 forward, float t);

/// Turns queued for the world's next physics step, computed together. Each Add reserves the
/// body's turn (PhysicsWorld::ReserveTurn); Prepare fills every slot with
/// Rigidbody::MoveRotationOf(BlendedAttitude(from, forward, t)). The batch keeps copies of the
/// inputs and the slots, not the bodies, so whoever added a turn and the body may go before it
/// runs (the world settles a leaving body's turn first).
class AttitudeBatch final : public engine::PhysicsWorld::StepPreparation {
public:
    explicit AttitudeBatch(engine::PhysicsWorld& world) : world_(world) {}
    /// Turns `rb` to the blend during the next physics step, as MoveRotation would.
    void Add(engine::Rigidbody& rb, Quaternion from, Vector3 forward, float t) {
        const int slot = world_.ReserveTurn(rb);
        if (slot < 0) {
            rb.MoveRotation(BlendedAttitude(from, forward, t));  // not simulated now: no slot to fill
            return;
        }
        entries_.push_back({from, forward, t, slot});
    }
    /// Turns reserved and not yet filled.
    size_t size() const { return entries_.size(); }
    void Prepare() override;
    /// Whether the eight-lane form may run (on processors that have it; the default); without
    /// it the four-lane form runs. Both give the same bits: tests run each.
    static void SetWideLanes(bool allowed) { wideLanes_ = allowed; }

private:
    // The inputs of four bodies load as two blocks of four vectors; the capacity stays across
    // steps (no allocation per step).
    struct Entry {
        Quaternion from;
        Vector3 forward;
        float t;
        int slot;
        int unused = 0;
    };
    engine::PhysicsWorld& world_;
    std::vector<Entry> entries_;
    static bool wideLanes_;
};

}  // namespace Orvane::Steerwise

/*
 * Provides the fixture and object builders that combat tests use to stage a hit. Enemies and
 * projectiles placed at overlapping positions meet in the physics world once the engine is
 * stepped, and tests then read tags, components and live object counts. The two effect templates
 * are shared by the enemies a fixture builds, so their copies are counted across the whole scene.
 */
#pragma once
// Small headless scenes for the combat tests: enemies, projectiles and the physics world.
#include <functional>
#include <string>

#include "engine/core/Core.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/store/SettingsStore.h"
#include "level/Hits.h"
#include "support/EngineFixture.h"

namespace combattest {

using namespace engine;
using namespace korvath;

class CombatTest : public korvath::test::EngineTest {
protected:
    // Settings stay in memory, away from a stored profile. Gravity is set for each test because
    // some change it.
    CombatTest() {
        Prefs::UseInMemory();
        engine.GetSubsystem<PhysicsWorld>();
        Physics::SetGravity({0, -9.81f, 0});
    }
    ~CombatTest() override { Prefs::Close(); }

    /// An effect template (an empty object), counted by name among the live objects.
    GameObject* EffectTemplate(const char* name) { return GameObject::CreateTemplate(name); }

    /// A destroyable enemy: box collider, kinematic body, ShootDown, at `pos`.
    GameObject* Enemy(const std::string& tag, Vector3 pos, float size = 2.0f) {
        GameObject* e = GameObject::Create("Enemy " + tag);
        e->tag = tag;
        e->transform()->SetPosition(pos);
        e->AddComponent<BoxCollider>([&](BoxCollider& b) { b.SetSize({size, size, size}); });
        e->AddComponent<Rigidbody>([](Rigidbody& rb) {
            rb.SetIsKinematic(true);
            rb.SetUseGravity(false);
        });
        e->AddComponent<ShootDown>([&](ShootDown& s) {
            s.blastEffect = blast;
            s.firedEffect = fire;
        });
        return e;
    }

    /// A projectile: small trigger sphere on a body without gravity.
    GameObject* Projectile(const std::string& tag, Vector3 pos, Vector3 vel = {}) {
        GameObject* b = GameObject::Create("Projectile " + tag);
        b->tag = tag;
        b->transform()->SetPosition(pos);
        b->AddComponent<SphereCollider>([](SphereCollider& s) {
            s.SetRadius(0.3f);
            s.SetIsTrigger(true);
        });
        b->AddComponent<Rigidbody>([&](Rigidbody& rb) {
            rb.SetUseGravity(false);
            rb.SetVelocity(vel);
        });
        return b;
    }

    // Templates are not among the live objects, so a count of 0 means that no copy exists.
    int CountNamed(const std::string& name) const {
        int n = 0;
        for (GameObject* o : engine.LiveObjects())
            if (o->name == name) ++n;
        return n;
    }

    // The condition is tested before each step and once more at the end, so a state reached in the
    // last step still counts.
    bool RunUntil(const std::function<bool()>& pred, float seconds) {
        double end = engine.clock().time + seconds;
        while (engine.clock().time < end) {
            if (pred()) return true;
            engine.Step();
        }
        return pred();
    }

    // These initialisers run after the base fixture is built and before the constructor body.
    GameObject* blast = EffectTemplate("Blast");
    GameObject* fire = EffectTemplate("Fire");
};

}  // namespace combattest

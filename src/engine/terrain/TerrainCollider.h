#pragma once
// Collision for a Terrain: keeps a heightfield collider on the same object in step with the
// terrain data's heights (copied when bound and at every Terrain::Flush).
#include <memory>

#include "engine/core/Component.h"
#include "engine/terrain/TerrainData.h"

namespace engine {

class TerrainCollider final : public Component {
    KORVATH_COMPONENT(TerrainCollider)
public:
    TerrainCollider() = default;
    TerrainCollider(const TerrainCollider& o) = default;
    bool ReceivesUpdates() const override { return false; }

    std::shared_ptr<TerrainData> terrainData;

    /// Copies the current heights into the collision shape (no-op without data).
    void Sync();
    /// Heights version last copied into the collision shape (0: never).
    uint64_t syncedHeightsVersion() const { return synced_; }
    /// Whether collision shapes are available in this build (the physics library is linked).
    static bool HasPhysics();

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    RuntimeOnly<uint64_t> synced_;
    RuntimeOnly<Ref<Component>> shape_;  // the heightfield collider this one keeps in step
};

}  // namespace engine

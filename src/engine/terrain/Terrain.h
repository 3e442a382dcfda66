#pragma once
// The terrain component: draws (through the renderer) and collides (through TerrainCollider)
// one TerrainData. State only: the renderer reads the settings and the data after each Flush.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/terrain/TerrainData.h"

namespace engine {

class Material;  // engine/render; held by handle only

enum class TerrainMaterialType { BuiltInStandard, Custom };
enum class ReflectionProbeUsage { Off, BlendProbes };

class Terrain final : public Component {
    KORVATH_COMPONENT(Terrain)
public:
    Terrain() = default;
    /// Copies the settings and shares the data; neighbours and flush state start fresh.
    Terrain(const Terrain& o) = default;
    bool ReceivesUpdates() const override { return false; }

    std::shared_ptr<TerrainData> terrainData;

    // ---- draw settings ----
    bool drawInstanced = false;
    bool allowAutoConnect = false;
    float heightmapPixelError = 5.0f;  ///< level-of-detail error tolerance, pixels
    TerrainMaterialType materialType = TerrainMaterialType::BuiltInStandard;
    std::shared_ptr<Material> materialTemplate;
    /// Shader properties for a custom material (the renderer applies them to it).
    std::map<std::string, Vector4> materialVectors;
    std::map<std::string, float> materialFloats;
    ReflectionProbeUsage reflectionProbeUsage = ReflectionProbeUsage::BlendProbes;
    float basemapDistance = 1000.0f;
    bool castShadows = true;
    bool drawTreesAndFoliage = true;
    int editorRenderFlags = 0x7;  ///< heightmap | trees | details
    float detailObjectDensity = 1.0f;
    float detailObjectDistance = 80.0f;
    float treeDistance = 5000.0f;
    float treeBillboardDistance = 50.0f;
    float treeCrossFadeLength = 5.0f;

    // ---- neighbours (for seamless level of detail between tiles) ----
    void SetNeighbors(Terrain* left, Terrain* top, Terrain* right, Terrain* bottom);
    Terrain* leftNeighbor() const { return left_.get().Get(); }
    Terrain* topNeighbor() const { return top_.get().Get(); }
    Terrain* rightNeighbor() const { return right_.get().Get(); }
    Terrain* bottomNeighbor() const { return bottom_.get().Get(); }

    /// Publishes the data's changes to the renderer and to the collider on this object.
    void Flush();
    int flushCount() const { return flushCount_; }
    /// The data's height version at the last flush (0 before the first).
    uint64_t flushedHeightsVersion() const { return flushedHeights_; }

    /// World height of the surface at world (x, z); the terrain's own y outside it.
    float SampleHeight(Vector3 worldPosition) const;

    /// Enabled terrains of the running scene, in the order they were enabled.
    static const std::vector<Terrain*>& activeTerrains();

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    /// A new scene object carrying a Terrain and a TerrainCollider bound to `data`.
    static GameObject* CreateTerrainGameObject(std::shared_ptr<TerrainData> data);

private:
    RuntimeOnly<Ref<Terrain>> left_, top_, right_, bottom_;
    RuntimeOnly<int> flushCount_;
    RuntimeOnly<uint64_t> flushedHeights_;
};

}  // namespace engine

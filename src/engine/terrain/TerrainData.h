#pragma once
// The engine's terrain data: a height grid, texture weights (alphamaps), grass density layers,
// tree instances and the prototypes they refer to. Plain arrays with change counters; the
// renderer and the terrain collider pick up changes when the owning Terrain is flushed.
// A fresh grid is not stored until it is first written or its array is asked for: a streaming
// grid creates many tiles at once, and filling megabytes of zeros that the pipeline overwrites
// moments later would cost the start-up frame most of its time.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/math/Color.h"
#include "engine/math/Vector.h"
#include "engine/terrain/LargeArray.h"

namespace engine {

class GameObject;
class Texture;  // engine/render; held by handle only, so the terrain builds without the renderer

/// One texture layer (splat prototype) of a terrain.
struct TerrainLayer {
    std::shared_ptr<Texture> diffuseTexture;
    std::shared_ptr<Texture> normalMapTexture;
    std::shared_ptr<Texture> maskMapTexture;
    Vector2 tileSize{15, 15};  ///< world units per texture repeat
    Vector2 tileOffset{0, 0};
    float normalScale = 1.0f;
    Vector4 diffuseRemapMin{0, 0, 0, 0}, diffuseRemapMax{1, 1, 1, 1};
    Vector4 maskMapRemapMin{0, 0, 0, 0}, maskMapRemapMax{1, 1, 1, 1};
    float metallic = 0.0f;
    float smoothness = 0.0f;
    Color specular{0, 0, 0, 0};
};

enum class DetailRenderMode { GrassBillboard, Grass, VertexLit };

/// A grass kind: a billboard or mesh template with its size and colour ranges.
struct DetailPrototype {
    Ref<GameObject> prototype;  ///< mesh template, when usePrototypeMesh
    std::shared_ptr<Texture> prototypeTexture;
    /// When set, the renderer draws with a generated 1 × 1 texture of `generatedTextureColor`
    /// (32-bit RGBA, no mipmaps) instead of `prototypeTexture`.
    bool useGeneratedTexture = false;
    Color generatedTextureColor{0.5f, 0.5f, 0.5f, 1.0f};
    bool usePrototypeMesh = false;
    DetailRenderMode renderMode = DetailRenderMode::Grass;
    float bendFactor = 0.1f;
    Color dryColor{0.8039216f, 0.7372549f, 0.101960786f, 1};
    Color healthyColor{0.2627451f, 0.9764706f, 0.16470589f, 1};
    float minWidth = 1, maxWidth = 2, minHeight = 1, maxHeight = 2;
    float noiseSpread = 0.1f;
};

/// A tree kind: a template object drawn at every instance of it.
struct TreePrototype {
    Ref<GameObject> prefab;
    float bendFactor = 0.0f;
    /// A cheaper form drawn instead of `prefab` beyond the terrain's tree billboard distance
    /// (none: `prefab` at every distance).
    Ref<GameObject> farPrefab;
};

/// One tree on a terrain. The position is normalised: x and z in 0..1 across the terrain,
/// y in 0..1 of its height range.
struct TreeInstance {
    Vector3 position{};
    float widthScale = 1.0f;
    float heightScale = 1.0f;
    float rotation = 0.0f;  ///< radians about y
    Color color = Color::White();
    Color lightmapColor = Color::White();
    int prototypeIndex = 0;
};

class TerrainData {
public:
    // Largest resolutions: a value above one is logged as an error and replaced by it.
    static constexpr int kMaxHeightmapResolution = 4097;
    static constexpr int kMaxAlphamapResolution = 4096;
    static constexpr int kMaxBaseMapResolution = 4096;
    static constexpr int kMaxDetailResolution = 4096;
    static constexpr int kMaxDetailResolutionPerPatch = 128;

    TerrainData() { SetHeightmapResolution(33); }

    // ---- resolutions and size ----
    int heightmapResolution() const { return heightmapResolution_; }
    /// Samples per side of the height grid, 2..4097 (smaller values are raised). Clears the heights.
    void SetHeightmapResolution(int resolution);
    int baseMapResolution() const { return baseMapResolution_; }
    /// 16..4096 (smaller values are raised).
    void SetBaseMapResolution(int resolution);
    int alphamapResolution() const { return alphamapResolution_; }
    /// Texture-weight cells per side, 1..4096. Clears the weights.
    void SetAlphamapResolution(int resolution);
    int alphamapLayers() const { return static_cast<int>(terrainLayers_.size()); }
    int detailResolution() const { return detailResolution_; }
    int detailResolutionPerPatch() const { return detailResolutionPerPatch_; }
    /// Grass cells per side (0..4096) and cells per render patch (1..128). Clears the grass layers.
    void SetDetailResolution(int resolution, int resolutionPerPatch);
    /// World extent: x and z of the grid, y of a normalised height of 1.
    Vector3 size() const { return size_; }
    void SetSize(Vector3 size) {
        size_ = size;
        ++heightsVersion_;
    }
    float thickness = 1.0f;  ///< collision thickness below the surface, world units

    // ---- heights (normalised 0..1, row-major [z][x]) ----
    /// All resolution² heights (a fresh grid is materialised as zeros on first call).
    const LargeArray<float>& heights() const;
    /// True while the grid has never been written since its resolution was set (all zero).
    bool heightsUntouched() const { return heights_.empty(); }
    float GetHeight(int x, int z) const;
    /// Writes a width × height block (row-major, values[z * width + x]) at (xBase, zBase);
    /// the part outside the grid is dropped, values are clamped to 0..1.
    void SetHeights(int xBase, int zBase, int width, int height, const float* values);
    /// Takes a whole resolution² grid by exchanging storage with `grid` (no copy): afterwards
    /// `grid` holds the previous heights (or is empty). Values must already lie in 0..1. A grid
    /// of the wrong size is refused with a logged error; returns whether it was taken.
    bool SwapHeights(LargeArray<float>& grid);
    /// World height at normalised (x, z) in 0..1, bilinear between grid samples.
    float GetInterpolatedHeight(float x, float z) const;

    // ---- texture weights ([z][x][layer]) ----
    /// All weights (a fresh map is materialised, all weight on layer 0, on first call).
    const LargeArray<float>& alphamaps() const;
    /// True while no map has been stored or materialised since the layers or resolution were set.
    bool alphamapsUntouched() const { return alphamaps_.empty(); }
    float GetAlphamap(int x, int z, int layer) const;
    /// Writes a width × height × layers block; `layers` must equal alphamapLayers() (else the
    /// call logs an error and changes nothing).
    void SetAlphamaps(int xBase, int zBase, int width, int height, int layers, const float* values);
    /// Takes a whole resolution² × layers map by exchanging storage with `map` (no copy), as
    /// SwapHeights does; `layers` must equal alphamapLayers().
    bool SwapAlphamaps(LargeArray<float>& map, int layers);

    // ---- grass layers ([z][x] counts per cell) ----
    int detailLayerCount() const { return static_cast<int>(detailPrototypes_.size()); }
    const std::vector<int>& GetDetailLayer(int layer) const;
    void SetDetailLayer(int xBase, int zBase, int layer, int width, int height, const int* values);

    // ---- trees ----
    const std::vector<TreeInstance>& treeInstances() const { return treeInstances_; }
    void SetTreeInstances(std::vector<TreeInstance> trees);

    // ---- prototypes ----
    const std::vector<TerrainLayer>& terrainLayers() const { return terrainLayers_; }
    /// Replaces the texture layers; the weights are reset to the new layer count (all on layer 0).
    void SetTerrainLayers(std::vector<TerrainLayer> layers);
    const std::vector<DetailPrototype>& detailPrototypes() const { return detailPrototypes_; }
    void SetDetailPrototypes(std::vector<DetailPrototype> prototypes);
    const std::vector<TreePrototype>& treePrototypes() const { return treePrototypes_; }
    void SetTreePrototypes(std::vector<TreePrototype> prototypes);
    /// Marks the prototypes as changed for the renderer.
    void RefreshPrototypes() { ++prototypesVersion_; }

    // ---- change counters: each write bumps its counter ----
    uint64_t heightsVersion() const { return heightsVersion_; }
    uint64_t alphamapsVersion() const { return alphamapsVersion_; }
    uint64_t detailsVersion() const { return detailsVersion_; }
    uint64_t treesVersion() const { return treesVersion_; }
    uint64_t prototypesVersion() const { return prototypesVersion_; }

private:
    void ResetAlphamaps();
    void MaterializeHeights() const;
    void MaterializeAlphamaps() const;
    int heightmapResolution_ = 0;
    int baseMapResolution_ = 1024;
    int alphamapResolution_ = 16;
    int detailResolution_ = 0;
    int detailResolutionPerPatch_ = 8;
    Vector3 size_{1000, 600, 1000};
    // Empty: not stored yet (heights all 0; weights all on layer 0). Materialised on demand from
    // const accessors, hence mutable; like every engine object, used from the main thread only.
    mutable LargeArray<float> heights_;
    mutable LargeArray<float> alphamaps_;
    std::vector<std::vector<int>> detailLayers_;
    std::vector<TreeInstance> treeInstances_;
    std::vector<TerrainLayer> terrainLayers_;
    std::vector<DetailPrototype> detailPrototypes_;
    std::vector<TreePrototype> treePrototypes_;
    uint64_t heightsVersion_ = 1, alphamapsVersion_ = 1, detailsVersion_ = 1, treesVersion_ = 1, prototypesVersion_ = 1;
};

}  // namespace engine

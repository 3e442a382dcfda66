#pragma once
// The preparing side of the renderer: reads the scene on the main thread (culling, batching by
// mesh and material, instance matrices, terrain tiles and grass, particles, lights, post
// effects) and fills a frame packet with values and copies for the drawing side.
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/Object.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/QualitySettings.h"
#include "engine/render/RenderWorld.h"
#include "engine/terrain/Terrain.h"
#include "engine/window/GlFrame.h"

namespace engine {
class Camera;
class ParticleSystem;
}  // namespace engine

namespace engine::gldraw {

// Whether the transform turns the surface inside out (an odd number of negative scales).
inline bool Mirrors(const Matrix4x4& m) {
    float det = m(0, 0) * (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) - m(0, 1) * (m(1, 0) * m(2, 2) - m(1, 2) * m(2, 0)) +
                m(0, 2) * (m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0));
    return det < 0;
}

// Blades in reach per frame: beyond this the grass costs a software rasteriser more than it adds.
constexpr size_t kMaxGrassBlades = 15000;

class FramePreparer {
public:
    /// `maxBufferTexels`: the driver's buffer-texture limit (billboards beyond it are left out).
    explicit FramePreparer(int maxBufferTexels) : maxBufferTexels(maxBufferTexels) {}
    /// Fills `p` from the scene for the next frame; culling and particle figures go into the
    /// world's stats.
    void Prepare(RenderWorld& world, FramePacket& p);

private:
    int maxBufferTexels = 0;
    uint64_t frame = 0;

    // Which mesh and texture versions the drawing side holds.
    struct Tracked {
        std::weak_ptr<const void> source;
        uint64_t version = 0;
    };
    std::unordered_map<Key, Tracked> meshTrack, textureTrack;
    FramePacket* building = nullptr;  // the packet uploads go into

    // Whether `p` is new to the drawing side or changed since it was handed over (then noted as handed).
    template <class T>
    static bool Changed(std::unordered_map<Key, Tracked>& track, const std::shared_ptr<T>& p) {
        Tracked& t = track[p.get()];
        if (t.source.lock() == p && t.version == p->version()) return false;
        t.source = p;
        t.version = p->version();
        return true;
    }
    // Whether the drawing side will have `m` for this frame (queues its upload when it changed).
    // A mesh the renderer built itself and never changes is handed over as is; a game's mesh
    // is copied, since the game may edit it while the copy is drawn.
    bool TrackMesh(const std::shared_ptr<Mesh>& m, bool immutable = false) {
        if (!m || m->vertices.empty() || m->triangles.empty()) return false;
        if (Changed(meshTrack, m))
            building->meshUploads.push_back(
                {m.get(), immutable ? std::shared_ptr<const Mesh>(m) : std::make_shared<const Mesh>(*m)});
        return true;
    }
    Key TrackTexture(const std::shared_ptr<Texture>& tex) {
        if (!tex) return nullptr;
        if (Changed(textureTrack, tex))
            building->textureUploads.push_back({tex.get(), std::make_shared<const Texture>(*tex)});
        return tex.get();
    }

    // Terrain tiles: a mesh per tile built from the data as last flushed, at a level of detail.
    struct TerrainMeshEntry {
        Ref<Terrain> owner;
        uint64_t heights = 0, alphas = 0;
        int step = 0;
        TerrainEdgeSteps edges;  // the neighbours' steps the mesh's edges were stitched to
        std::shared_ptr<Mesh> mesh;
        std::shared_ptr<const std::vector<TerrainMeshChunk>> chunks;  // the mesh's blocks, culled one by one
        bool weights = false;  // texture weights as of the same flush were handed over
        int layerCount = 0;
    };
    std::unordered_map<const Terrain*, TerrainMeshEntry> terrainMeshes;
    // Grass blades of a tile (kBillboardFloats each, as particles), placed once per flushed version.
    struct GrassEntry {
        Ref<Terrain> owner;
        uint64_t heights = 0, details = 0;
        std::vector<float> blades;
    };
    std::unordered_map<const Terrain*, GrassEntry> grassCache;
    // How far each level of detail strays from a tile's surface, as of its last flush.
    struct LodEntry {
        Ref<Terrain> owner;
        uint64_t heights = 0;
        std::vector<float> errors;
    };
    std::unordered_map<const Terrain*, LodEntry> lodCache;
    const std::vector<float>& StepErrorsFor(const Terrain& t) {
        LodEntry& e = lodCache[&t];
        if (e.owner.Get() != &t) {
            e = LodEntry{};
            e.owner = Ref<Terrain>(const_cast<Terrain*>(&t));
        }
        const TerrainData& d = *t.terrainData;
        if ((e.errors.empty() || e.heights != t.flushedHeightsVersion()) &&
            d.heightsVersion() == t.flushedHeightsVersion()) {
            e.errors = TerrainStepErrors(d);
            e.heights = t.flushedHeightsVersion();
        }
        return e.errors;
    }
    const std::vector<float>* GrassFor(const Terrain& t);
    std::shared_ptr<Material> terrainMaterial = Material::Create({1, 1, 1});
    // Stand-ins for layers authored without a texture, one look per layer slot.
    std::shared_ptr<Texture> generatedLayers[kMaxTerrainLayers];

    Key LayerTexture(const TerrainLayer* l, int slot) {
        if (l && l->diffuseTexture) return TrackTexture(l->diffuseTexture);
        if (!generatedLayers[slot]) generatedLayers[slot] = GeneratedLayerTexture(slot);
        return TrackTexture(generatedLayers[slot]);
    }
    void QueueWeights(const Terrain& t, TerrainMeshEntry& e, const TerrainData& d);
    const Mesh* TerrainMeshFor(const Terrain& t, int step, const TerrainEdgeSteps& edges);

    struct Batch {
        std::shared_ptr<Mesh> mesh;
        std::shared_ptr<Material> material;
        bool castShadows = false;
        const Terrain* terrain = nullptr;  // a terrain tile: drawn with its layers and weights
        std::vector<float> models;         // 16 floats per instance
        uint64_t usedFrame = 0;
        bool mirrored = false;  // some instance flips handedness (negative scale): draw both sides
        uint32_t index = 0;     // in the packet's batches
    };
    // Batches live across frames (their matrix arrays keep their capacity): a frame only clears
    // and refills them, so gathering allocates nothing once the scene has been seen.
    struct BatchKey {
        const Mesh* mesh;
        const Material* material;
        const Renderer* renderer;
        bool operator==(const BatchKey&) const = default;
    };
    struct BatchKeyHash {
        size_t operator()(const BatchKey& k) const {
            auto h = [](const void* p) { return std::hash<const void*>()(p); };
            return h(k.mesh) ^ (h(k.material) * 0x9e3779b97f4a7c15ull) ^ (h(k.renderer) * 0xff51afd7ed558ccdull);
        }
    };
    std::unordered_map<BatchKey, std::unique_ptr<Batch>, BatchKeyHash> batchMap;
    std::vector<Batch*> frameBatches, opaque, blended, casters, tiles;
    std::vector<float> grass;
    std::unordered_map<const Material*, int> materialIndex;
    std::vector<std::pair<ParticleSystem*, size_t>> drawnParticles;  // system, first particle
    Batch* BatchFor(const std::shared_ptr<Mesh>& mesh, const std::shared_ptr<Material>& mat, const Renderer* own) {
        std::unique_ptr<Batch>& slotRef = batchMap[BatchKey{mesh.get(), mat.get(), own}];
        if (!slotRef) {
            slotRef = std::make_unique<Batch>();
            slotRef->mesh = mesh;
            slotRef->material = mat;
        }
        Batch* b = slotRef.get();
        if (b->usedFrame != frame) {
            b->usedFrame = frame;
            b->models.clear();
            b->castShadows = false;
            b->mirrored = false;
            b->terrain = nullptr;
            frameBatches.push_back(b);
        }
        return b;
    }

    // The camera's view of the frame being prepared.
    struct View {
        Camera* cam = nullptr;
        const QualityLevel* q = nullptr;
        Matrix4x4 viewProj;
        Vector3 camPos;
        Frustum frustum{Matrix4x4::Identity()};
        float pixelsPerUnit = 1;
    } view;
    int visible = 0, culled = 0;
    size_t grassInReach = 0;

    // The material of renderers authored without one.
    static const std::shared_ptr<Material>& DefaultMaterial();
    void BeginPacket(FramePacket& p);
    void GatherRenderers(RenderWorld& world);
    int TileStep(const Terrain& t);
    void GatherTerrain();
    void GatherTrees(const Terrain& t);
    std::vector<float> treeReachOf_;  // per tree kind of the tile in hand: its reach from its root
    void GatherGrass(const Terrain& t);
    void SortBatches();
    void FillBatches(FramePacket& p);
    bool FillTile(const Batch& b, DrawBatch& d, FramePacket& p);
    void PrepareSun(FramePacket& p);
    void PrepareCamera(FramePacket& p);
    void PrepareBillboards(RenderWorld& world, FramePacket& p);
    void PreparePost(FramePacket& p);
    void DropUnused(FramePacket& p);
};

}  // namespace engine::gldraw

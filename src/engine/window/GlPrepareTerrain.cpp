#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/window/GlPrepare.h"

namespace engine {

// A distinct look for each layer slot authored without a texture: grass, rock, sand, snow,
// dirt, forest floor, gravel, clay.
std::shared_ptr<Texture> GeneratedLayerTexture(int slot) {
    struct Look {
        Color a, b;
        float frequency;
    };
    static const Look kLooks[kMaxTerrainLayers] = {{{0.30f, 0.50f, 0.20f, 1}, {0.20f, 0.38f, 0.13f, 1}, 5},
                                                   {{0.48f, 0.46f, 0.44f, 1}, {0.32f, 0.31f, 0.30f, 1}, 9},
                                                   {{0.80f, 0.73f, 0.52f, 1}, {0.68f, 0.61f, 0.42f, 1}, 7},
                                                   {{0.95f, 0.96f, 0.98f, 1}, {0.82f, 0.85f, 0.91f, 1}, 4},
                                                   {{0.45f, 0.33f, 0.22f, 1}, {0.33f, 0.24f, 0.16f, 1}, 6},
                                                   {{0.22f, 0.28f, 0.14f, 1}, {0.30f, 0.24f, 0.15f, 1}, 8},
                                                   {{0.58f, 0.56f, 0.52f, 1}, {0.42f, 0.40f, 0.38f, 1}, 14},
                                                   {{0.66f, 0.38f, 0.26f, 1}, {0.52f, 0.29f, 0.20f, 1}, 6}};
    const Look& k = kLooks[slot % kMaxTerrainLayers];
    auto t = Texture::Noise(64, k.frequency, k.a, k.b, 101u + static_cast<uint32_t>(slot));
    t->name = "Terrain layer " + std::to_string(slot);
    return t;
}

namespace gldraw {

const std::vector<float>* FramePreparer::GrassFor(const Terrain& t) {
    const TerrainData& d = *t.terrainData;
    GrassEntry& e = grassCache[&t];
    if (e.owner.Get() != &t) {
        e = GrassEntry{};
        e.owner = Ref<Terrain>(const_cast<Terrain*>(&t));
    }
    bool consistent = d.heightsVersion() == t.flushedHeightsVersion();
    if ((e.heights != t.flushedHeightsVersion() || e.details != d.detailsVersion()) && consistent) {
        e.heights = t.flushedHeightsVersion();
        e.details = d.detailsVersion();
        e.blades.clear();
        int dres = d.detailResolution();
        Vector3 size = d.size();
        const auto& dprotos = d.detailPrototypes();
        for (int layer = 0; dres > 0 && layer < d.detailLayerCount() && layer < static_cast<int>(dprotos.size());
             ++layer) {
            const auto& counts = d.GetDetailLayer(layer);
            const DetailPrototype& dp = dprotos[layer];
            if (counts.size() < static_cast<size_t>(dres) * dres) continue;
            for (int z = 0; z < dres; ++z)
                for (int x = 0; x < dres; ++x) {
                    int c = std::min(counts[static_cast<size_t>(z) * dres + x], 3);
                    for (int k = 0; k < c; ++k) {
                        // Unsigned throughout: the products overflow by design.
                        uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(z) * 19349663u ^
                                     static_cast<uint32_t>(k + layer * 7) * 83492791u;
                        h = (h ^ (h >> 13)) * 1274126177u;
                        float r1 = (h & 0xffff) / 65535.0f, r2 = ((h >> 16) & 0xffff) / 65535.0f;
                        float fx = (x + r1) / dres, fz = (z + r2) / dres;
                        Vector3 p{fx * size.x, d.GetInterpolatedHeight(fx, fz), fz * size.z};
                        float hgt = Mathf::Lerp(dp.minHeight, dp.maxHeight, r2);
                        Color col = Color::Lerp(dp.dryColor, dp.healthyColor, r1);
                        if (dp.useGeneratedTexture) col = col * dp.generatedTextureColor;
                        e.blades.insert(e.blades.end(), {p.x, p.y + hgt * 0.45f, p.z, hgt, col.r, col.g, col.b, 1.0f,
                                                         1.0f, 0.0f, 0.0f, 0.0f});
                    }
                }
        }
    }
    return &e.blades;
}

const Mesh* FramePreparer::TerrainMeshFor(const Terrain& t, int step, const TerrainEdgeSteps& edges) {
    if (!t.terrainData || t.flushCount() == 0) return nullptr;
    TerrainMeshEntry& e = terrainMeshes[&t];
    if (e.owner.Get() != &t) {
        e = TerrainMeshEntry{};
        e.owner = Ref<Terrain>(const_cast<Terrain*>(&t));
    }
    // Only data that matches its last flush is drawn; while a tile is being rewritten the mesh
    // of its previous flush stays (or, for a new tile, nothing is drawn).
    bool consistent = t.terrainData->heightsVersion() == t.flushedHeightsVersion();
    if (consistent) {
        if (!e.mesh || e.heights != t.flushedHeightsVersion() || e.step != step || !(e.edges == edges)) {
            auto chunks = std::make_shared<std::vector<TerrainMeshChunk>>();
            e.mesh = BuildTerrainTileMesh(*t.terrainData, step, edges, chunks.get());
            e.chunks = std::move(chunks);
            e.heights = t.flushedHeightsVersion();
            e.step = step;
            e.edges = edges;
        }
        // A level-of-detail change keeps the weights; only new weights are uploaded again.
        if (!e.weights || e.alphas != t.terrainData->alphamapsVersion()) {
            QueueWeights(t, e, *t.terrainData);
            e.alphas = t.terrainData->alphamapsVersion();
        }
    }
    return e.mesh.get();
}

void FramePreparer::QueueWeights(const Terrain& t, TerrainMeshEntry& e, const TerrainData& d) {
    const int ar = std::max(d.alphamapResolution(), 1), layers = d.alphamapLayers();
    const int used = std::min(layers, kMaxTerrainLayers);
    const size_t cells = static_cast<size_t>(ar) * ar;
    WeightsUpload& u = building->weightUploads.emplace_back();
    u.key = &t;
    u.resolution = ar;
    std::vector<uint8_t>& maps = u.maps;
    maps.assign(cells * 8, 0);  // map 0 then map 1, RGBA8 each
    if (layers > 0) {
        const LargeArray<float>& a = d.alphamaps();
        if (a.size() >= cells * layers)
            for (size_t c = 0; c < cells; ++c) {
                const float* w = &a[c * layers];
                for (int l = 0; l < used; ++l)
                    maps[(l < 4 ? 0 : cells * 4) + c * 4 + (l & 3)] =
                        static_cast<uint8_t>(std::lround(std::clamp(w[l], 0.0f, 1.0f) * 255.0f));
            }
    } else {
        for (size_t c = 0; c < cells; ++c) maps[c * 4] = 255;  // no layers: the first stand-in everywhere
    }
    e.weights = true;
    e.layerCount = std::max(used, 1);
}

// The coarsest step whose worst height error, seen from the nearest point of the tile's box,
// stays within the tile's pixel tolerance (wider at lower quality): a software rasteriser shades
// and sets up every vertex and triangle on the drawing thread.
int FramePreparer::TileStep(const Terrain& t) {
    const TerrainData& d = *t.terrainData;
    const std::vector<float>& err = StepErrorsFor(t);
    const Vector3 camPos = view.camPos;
    const Vector3 lo = t.transform()->position(), hi = lo + d.size();
    const Vector3 near{Mathf::Clamp(camPos.x, lo.x, hi.x), Mathf::Clamp(camPos.y, lo.y, hi.y),
                       Mathf::Clamp(camPos.z, lo.z, hi.z)};
    const float dist = Vector3::Distance(camPos, near);
    const float tolerance = std::max(t.heightmapPixelError, 0.5f) / std::max(view.q->lodBias, 0.05f);
    int step = 1;
    for (size_t i = 1; i < err.size() && err[i] * view.pixelsPerUnit <= tolerance * dist; ++i) step = 1 << i;
    return std::min(step, std::max((d.heightmapResolution() - 1) / 2, 1));
}

// Terrain tiles, their trees (instanced per prototype part) and grass (billboards).
void FramePreparer::GatherTerrain() {
    if (!view.cam) return;
    const Vector3 camPos = view.camPos;
    for (Terrain* t : Terrain::activeTerrains()) {
        if (!t->isActiveAndEnabled() || !t->terrainData) continue;
        const TerrainData& d = *t->terrainData;
        Vector3 origin = t->transform()->position(), size = d.size();
        Bounds tb;
        tb.SetMinMax(origin + Vector3{0, -1, 0}, origin + size);
        if (!view.frustum.Box(tb.Min(), tb.Max())) {
            ++culled;
            continue;
        }
        float dist = Vector2{tb.center.x - camPos.x, tb.center.z - camPos.z}.Magnitude();
        int step = TileStep(*t);
        // Edges meet coarser neighbours on the neighbours' own segments (no cracks between
        // levels of detail); a neighbour not drawn (never flushed, disabled) leaves the edge as is.
        auto neighbourStep = [&](Terrain* nb) {
            return nb && nb->isActiveAndEnabled() && nb->terrainData && nb->flushCount() > 0 ? TileStep(*nb) : 0;
        };
        TerrainEdgeSteps edges{neighbourStep(t->leftNeighbor()), neighbourStep(t->bottomNeighbor()),
                               neighbourStep(t->rightNeighbor()), neighbourStep(t->topNeighbor())};
        const Mesh* tm = TerrainMeshFor(*t, step, edges);
        if (!tm) continue;
        ++visible;
        std::shared_ptr<Mesh> shared = terrainMeshes[t].mesh;
        Batch* b = BatchFor(shared, terrainMaterial, nullptr);
        b->terrain = t;
        // Only tiles inside the shadow distance cast (their shadows land nowhere else).
        b->castShadows |= t->castShadows && dist < view.q->shadowDistance + size.x * 0.75f;
        Matrix4x4 m = Matrix4x4::Translate(origin);
        b->models.insert(b->models.end(), m.m.begin(), m.m.end());
        if (!t->drawTreesAndFoliage) continue;
        GatherTrees(*t);
        GatherGrass(*t);
    }
}

// Trees within their draw distance.
void FramePreparer::GatherTrees(const Terrain& t) {
    const TerrainData& d = *t.terrainData;
    const Vector3 origin = t.transform()->position(), size = d.size();
    float treeReach = std::min(t.treeDistance, view.cam->farClipPlane) * view.q->lodBias;
    const auto& protos = d.treePrototypes();
    // Each kind's reach from its root (its drawn parts' bounds), for culling trees out of view.
    treeReachOf_.assign(protos.size(), 0.0f);
    for (size_t k = 0; k < protos.size(); ++k)
        if (GameObject* pf = protos[k].prefab.Get())
            for (MeshRenderer* pr : pf->GetComponentsInChildren<MeshRenderer>(true)) {
                const Bounds bb = pr->bounds();
                treeReachOf_[k] = std::max(
                    treeReachOf_[k], (bb.center - pf->transform()->position()).Magnitude() + bb.extents.Magnitude());
            }
    for (const TreeInstance& ti : d.treeInstances()) {
        if (ti.prototypeIndex < 0 || ti.prototypeIndex >= static_cast<int>(protos.size())) continue;
        GameObject* prefab = protos[ti.prototypeIndex].prefab.Get();
        if (!prefab) continue;
        Vector3 wp = origin + Vector3::Scale(ti.position, size);
        const float treeDist = Vector3::Distance(wp, view.camPos);
        if (treeDist > treeReach) continue;
        const float reachOfTree = treeReachOf_[ti.prototypeIndex] * std::max(ti.widthScale, ti.heightScale);
        if (reachOfTree > 0.0f && !view.frustum.Sphere(wp, reachOfTree)) continue;
        // Far trees in their cheaper form, when the kind has one.
        if (GameObject* far = protos[ti.prototypeIndex].farPrefab.Get();
            far && treeDist > t.treeBillboardDistance * view.q->lodBias)
            prefab = far;
        Matrix4x4 place = Matrix4x4::TRS(wp, Quaternion::Euler(0, ti.rotation * Mathf::Rad2Deg, 0),
                                         {ti.widthScale, ti.heightScale, ti.widthScale});
        Matrix4x4 rootInv = prefab->transform()->worldToLocalMatrix();
        for (MeshRenderer* pr : prefab->GetComponentsInChildren<MeshRenderer>(true)) {
            auto* f = pr->GetComponent<MeshFilter>();
            if (!f || !f->sharedMesh || !pr->enabled()) continue;
            const auto& mat = pr->sharedMaterial ? pr->sharedMaterial : DefaultMaterial();
            Batch* tbch = BatchFor(f->sharedMesh, mat, nullptr);
            tbch->castShadows |= pr->castShadows;
            Matrix4x4 mm = place * (rootInv * pr->transform()->localToWorldMatrix());
            tbch->mirrored |= Mirrors(mm);
            tbch->models.insert(tbch->models.end(), mm.m.begin(), mm.m.end());
        }
    }
}

// Grass near the camera, from the tile's placed blades.
void FramePreparer::GatherGrass(const Terrain& t) {
    const TerrainData& d = *t.terrainData;
    const Vector3 origin = t.transform()->position(), size = d.size(), camPos = view.camPos;
    float reach = t.detailObjectDistance * t.detailObjectDensity * view.q->lodBias;
    if (reach <= 0 || d.detailResolution() <= 0) return;
    if (camPos.x + reach < origin.x || camPos.x - reach > origin.x + size.x || camPos.z + reach < origin.z ||
        camPos.z - reach > origin.z + size.z)
        return;
    const std::vector<float>* blades = GrassFor(t);
    float r2 = reach * reach;
    Vector3 local = camPos - origin;
    // The budget counts blades in reach, seen or not, so turning the camera does not
    // change which blades exist; only those in view are submitted.
    for (size_t i = 0; i + kBillboardFloats <= blades->size() && grassInReach < kMaxGrassBlades;
         i += kBillboardFloats) {
        const float* b = &(*blades)[i];
        float dx = b[0] - local.x, dy = b[1] - local.y, dz = b[2] - local.z;
        if (dx * dx + dy * dy + dz * dz > r2) continue;
        ++grassInReach;
        Vector3 w{b[0] + origin.x, b[1] + origin.y, b[2] + origin.z};
        if (!view.frustum.Sphere(w, b[3] * 0.75f)) continue;  // a quad of side b[3], any rotation
        grass.insert(grass.end(), {w.x, w.y, w.z, b[3], b[4], b[5], b[6], b[7], b[8], b[9], 0, 0});
    }
}

// A terrain batch's tile: its mesh's chunks, layers and weight-map placement. False when the
// batch's mesh is not the tile's current one.
bool FramePreparer::FillTile(const Batch& b, DrawBatch& d, FramePacket& p) {
    auto e = terrainMeshes.find(b.terrain);
    if (e == terrainMeshes.end() || e->second.mesh != b.mesh) return false;
    const TerrainMeshEntry& te = e->second;
    const TerrainData& td = *b.terrain->terrainData;
    d.tile = static_cast<int>(p.tiles.size());
    TileDraw& tile = p.tiles.emplace_back();
    tile.mesh = b.mesh.get();
    tile.terrain = b.terrain;
    tile.chunks = te.chunks;
    tile.layerCount = te.layerCount;
    const auto& layers = td.terrainLayers();
    for (int i = 0; i < kMaxTerrainLayers; ++i) {
        const TerrainLayer* l = i < static_cast<int>(layers.size()) ? &layers[i] : nullptr;
        tile.layers[i] = i < te.layerCount ? LayerTexture(l, i) : nullptr;
        Vector2 ts = l ? l->tileSize : Vector2{15, 15};
        Vector2 off = l ? l->tileOffset : Vector2{};
        float sx = 1.0f / std::max(std::fabs(ts.x), 1e-3f), sz = 1.0f / std::max(std::fabs(ts.y), 1e-3f);
        float* s = &tile.st[i * 4];
        s[0] = sx, s[1] = sz, s[2] = off.x * sx, s[3] = off.y * sz;
    }
    // Weight cell i sits at i / (resolution - 1) across the tile: sample texel centres.
    const float ar = static_cast<float>(std::max(td.alphamapResolution(), 1));
    const Vector3 size = td.size();
    tile.weightST[0] = (ar - 1) / (ar * std::max(size.x, 1e-3f));
    tile.weightST[1] = (ar - 1) / (ar * std::max(size.z, 1e-3f));
    tile.weightST[2] = tile.weightST[3] = 0.5f / ar;
    return true;
}

}  // namespace gldraw
}  // namespace engine

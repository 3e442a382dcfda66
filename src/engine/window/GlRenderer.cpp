#include "engine/window/GlRenderer.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include "engine/window/GlGpu.h"
#include "engine/window/GlPrepare.h"
#include "engine/window/RenderThread.h"

namespace engine {

using gldraw::FramePacket;
using gldraw::FrameResult;
using gldraw::GpuState;

namespace {
bool gInstancing = true;
}  // namespace

// Hands packets from the preparing side to the drawing side, at most one frame in flight.
struct GlRenderer::Impl {
    RenderThread* thread = nullptr;  // null: drawn on the calling thread
    std::unique_ptr<GpuState> gpu;
    std::unique_ptr<gldraw::FramePreparer> preparer;
    // Two packets: one is filled while the other may still be drawn.
    FramePacket packets[2];
    FrameResult results[2];
    int slot = 0;
    int inFlight = -1;  // the slot the drawing thread was last handed

    void Publish(const FrameResult& r, RenderStats& stats) {
        if (!r.ready) return;
        stats.drawCalls = r.drawCalls;
        stats.triangles = r.triangles;
        stats.glCpuSeconds = r.cpuSeconds;
    }
    // Waits for the frame in flight and reports its drawing figures.
    void Sync(RenderStats* stats) {
        if (thread) thread->WaitIdle();
        if (inFlight < 0) return;
        if (stats) Publish(results[inFlight], *stats);
        inFlight = -1;
    }
    void Render(RenderWorld& world);
};

<<<<<<< HEAD
const std::vector<float>* GlRenderer::Impl::GrassFor(const Terrain& t) {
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
        for (int layer = 0; dres > 0 && layer < d.detailLayerCount() && layer < static_cast<int>(dprotos.size()); ++layer) {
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
                        e.blades.insert(e.blades.end(), {p.x, p.y + hgt * 0.45f, p.z, hgt, col.r, col.g, col.b, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f});
                    }
                }
        }
    }
    return &e.blades;
}

const Mesh* GlRenderer::Impl::TerrainMeshFor(const Terrain& t, int step, const TerrainEdgeSteps& edges) {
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

void GlRenderer::Impl::QueueWeights(const Terrain& t, TerrainMeshEntry& e, const TerrainData& d) {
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
                    maps[(l < 4 ? 0 : cells * 4) + c * 4 + (l & 3)] = static_cast<uint8_t>(std::lround(std::clamp(w[l], 0.0f, 1.0f) * 255.0f));
            }
    } else {
        for (size_t c = 0; c < cells; ++c) maps[c * 4] = 255;  // no layers: the first stand-in everywhere
    }
    e.weights = true;
    e.layerCount = std::max(used, 1);
}

void GlRenderer::Impl::Prepare(RenderWorld& world, FramePacket& p) {
    ++frame;
    building = &p;
    p.frame = frame;
    p.meshUploads.clear(), p.textureUploads.clear(), p.weightUploads.clear();
    p.meshFrees.clear(), p.textureFrees.clear(), p.weightFrees.clear();
    p.materials.clear(), p.batches.clear(), p.tiles.clear(), p.instances.clear(), p.particles.clear();
    p.opaque.clear(), p.blended.clear(), p.casters.clear(), p.tileBatches.clear();
    RenderStats& stats = world.stats();
    const int W = Screen::width(), H = Screen::height();
    p.W = W, p.H = H;
    Camera* cam = Camera::active();
    const QualityLevel& q = QualitySettings::current();

    // ---- gather: frustum-cull and group renderers by mesh and material (one instanced draw each) ----
    frameBatches.clear();
    int visible = 0, culled = 0;
    Matrix4x4 view, proj, viewProj;
    Vector3 camPos;
    if (cam) {
        view = cam->worldToCameraMatrix();
        proj = cam->projectionMatrix();
        viewProj = proj * view;
        camPos = cam->transform()->position();
    }
    static const auto kDefaultMaterial = Material::Create(Color{0.8f, 0.8f, 0.8f, 1});
    const Frustum frustum(viewProj);
    p.viewFrustum = frustum;
    auto inFrustum = [&](const Bounds& b) { return frustum.Sphere(b.center, b.extents.Magnitude()); };
    if (cam)
        for (Renderer* r : world.renderers()) {
            auto* mr = dynamic_cast<MeshRenderer*>(r);
            if (!mr || !mr->isActiveAndEnabled()) continue;
            auto* f = mr->GetComponent<MeshFilter>();
            if (!f || !f->sharedMesh || f->sharedMesh->vertices.empty()) continue;
            if (!inFrustum(mr->bounds())) {
                ++culled;
                continue;
            }
            ++visible;
            const auto& mat = mr->sharedMaterial ? mr->sharedMaterial : kDefaultMaterial;
            Batch* b = BatchFor(f->sharedMesh, mat, gInstancing ? nullptr : static_cast<const Renderer*>(mr));
            b->castShadows |= mr->castShadows;
            Matrix4x4 m = mr->transform()->localToWorldMatrix();
            b->mirrored |= Mirrors(m);
            b->models.insert(b->models.end(), m.m.begin(), m.m.end());
        }
    // ---- terrain tiles, their trees (instanced per prototype part) and grass (billboards) ----
    grass.clear();  // kBillboardFloats per blade, as particles
    size_t grassInReach = 0;
    // The coarsest step whose worst height error, seen from the nearest point of the tile's
    // box, stays within the tile's pixel tolerance (wider at lower quality): a software
    // rasteriser shades and sets up every vertex and triangle on the drawing thread.
    const float pixelsPerUnit =
        cam ? static_cast<float>(H) / (2.0f * std::tan(Mathf::Clamp(cam->fieldOfView, 1.0f, 179.0f) * 0.5f * Mathf::Deg2Rad)) : 1.0f;
    auto tileStep = [&](const Terrain& t) {
        const TerrainData& d = *t.terrainData;
        const std::vector<float>& err = StepErrorsFor(t);
        const Vector3 lo = t.transform()->position(), hi = lo + d.size();
        const Vector3 near{Mathf::Clamp(camPos.x, lo.x, hi.x), Mathf::Clamp(camPos.y, lo.y, hi.y), Mathf::Clamp(camPos.z, lo.z, hi.z)};
        const float dist = Vector3::Distance(camPos, near);
        const float tolerance = std::max(t.heightmapPixelError, 0.5f) / std::max(q.lodBias, 0.05f);
        int step = 1;
        for (size_t i = 1; i < err.size() && err[i] * pixelsPerUnit <= tolerance * dist; ++i) step = 1 << i;
        return std::min(step, std::max((d.heightmapResolution() - 1) / 2, 1));
    };
    if (cam)
        for (Terrain* t : Terrain::activeTerrains()) {
            if (!t->isActiveAndEnabled() || !t->terrainData) continue;
            const TerrainData& d = *t->terrainData;
            Vector3 origin = t->transform()->position(), size = d.size();
            Bounds tb;
            tb.SetMinMax(origin + Vector3{0, -1, 0}, origin + size);
            if (!frustum.Box(tb.Min(), tb.Max())) {
                ++culled;
                continue;
            }
            float dist = Vector2{tb.center.x - camPos.x, tb.center.z - camPos.z}.Magnitude();
            int step = tileStep(*t);
            // Edges meet coarser neighbours on the neighbours' own segments (no cracks between
            // levels of detail); a neighbour not drawn (never flushed, disabled) leaves the edge as is.
            auto neighbourStep = [&](Terrain* nb) {
                return nb && nb->isActiveAndEnabled() && nb->terrainData && nb->flushCount() > 0 ? tileStep(*nb) : 0;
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
            b->castShadows |= t->castShadows && dist < q.shadowDistance + size.x * 0.75f;
            Matrix4x4 m = Matrix4x4::Translate(origin);
            b->models.insert(b->models.end(), m.m.begin(), m.m.end());
            if (!t->drawTreesAndFoliage) continue;
            // Trees within their draw distance.
            float treeReach = std::min(t->treeDistance, cam->farClipPlane) * q.lodBias;
            const auto& protos = d.treePrototypes();
            for (const TreeInstance& ti : d.treeInstances()) {
                if (ti.prototypeIndex < 0 || ti.prototypeIndex >= static_cast<int>(protos.size())) continue;
                GameObject* prefab = protos[ti.prototypeIndex].prefab.Get();
                if (!prefab) continue;
                Vector3 wp = origin + Vector3::Scale(ti.position, size);
                if (Vector3::Distance(wp, camPos) > treeReach) continue;
                Matrix4x4 place = Matrix4x4::TRS(wp, Quaternion::Euler(0, ti.rotation * Mathf::Rad2Deg, 0), {ti.widthScale, ti.heightScale, ti.widthScale});
                Matrix4x4 rootInv = prefab->transform()->worldToLocalMatrix();
                for (MeshRenderer* pr : prefab->GetComponentsInChildren<MeshRenderer>(true)) {
                    auto* f = pr->GetComponent<MeshFilter>();
                    if (!f || !f->sharedMesh || !pr->enabled()) continue;
                    const auto& mat = pr->sharedMaterial ? pr->sharedMaterial : kDefaultMaterial;
                    Batch* tbch = BatchFor(f->sharedMesh, mat, nullptr);
                    tbch->castShadows |= pr->castShadows;
                    Matrix4x4 mm = place * (rootInv * pr->transform()->localToWorldMatrix());
                    tbch->mirrored |= Mirrors(mm);
                    tbch->models.insert(tbch->models.end(), mm.m.begin(), mm.m.end());
                }
            }
            // Grass near the camera, from the tile's placed blades.
            float reach = t->detailObjectDistance * t->detailObjectDensity * q.lodBias;
            if (reach <= 0 || d.detailResolution() <= 0) continue;
            if (camPos.x + reach < origin.x || camPos.x - reach > origin.x + size.x || camPos.z + reach < origin.z ||
                camPos.z - reach > origin.z + size.z)
                continue;
            const std::vector<float>* blades = GrassFor(*t);
            float r2 = reach * reach;
            Vector3 local = camPos - origin;
            // The budget counts blades in reach, seen or not, so turning the camera does not
            // change which blades exist; only those in view are submitted.
            for (size_t i = 0; i + kBillboardFloats <= blades->size() && grassInReach < kMaxGrassBlades; i += kBillboardFloats) {
                const float* b = &(*blades)[i];
                float dx = b[0] - local.x, dy = b[1] - local.y, dz = b[2] - local.z;
                if (dx * dx + dy * dy + dz * dz > r2) continue;
                ++grassInReach;
                Vector3 w{b[0] + origin.x, b[1] + origin.y, b[2] + origin.z};
                if (!frustum.Sphere(w, b[3] * 0.75f)) continue;  // a quad of side b[3], any rotation
                grass.insert(grass.end(), {w.x, w.y, w.z, b[3], b[4], b[5], b[6], b[7], b[8], b[9], 0, 0});
            }
        }

    opaque.clear(), blended.clear(), casters.clear(), tiles.clear();
    for (Batch* b : frameBatches) {
        bool blend = b->material->shader == ShaderKind::Transparent || b->material->shader == ShaderKind::Additive;
        (b->terrain ? tiles : blend ? blended : opaque).push_back(b);
        if (b->castShadows && !blend) casters.push_back(b);
    }
    // Opaque surfaces grouped by material, so its uniforms and texture are set once per group.
    std::sort(opaque.begin(), opaque.end(), [](const Batch* a, const Batch* b) {
        return std::less<>()(a->material.get(), b->material.get()) ||
               (a->material == b->material && std::less<>()(a->mesh.get(), b->mesh.get()));
    });
    // Blended surfaces far to near, so the nearest is drawn last.
    std::sort(blended.begin(), blended.end(), [&](Batch* a, Batch* b) {
        auto dist = [&](Batch* x) { return Vector3::Distance(camPos, {x->models[12], x->models[13], x->models[14]}); };
        return dist(a) > dist(b);
    });

    // ---- the batches as the drawing side takes them: meshes, materials, instance matrices ----
    materialIndex.clear();
    for (Batch* b : frameBatches) {
        b->index = static_cast<uint32_t>(p.batches.size());
        DrawBatch& d = p.batches.emplace_back();
        d.mesh = TrackMesh(b->mesh, b->terrain != nullptr) ? b->mesh.get() : nullptr;
        d.mirrored = b->mirrored;
        d.instances = static_cast<GLsizei>(b->models.size() / 16);
        d.firstFloat = p.instances.size();
        d.origin = {b->models[12], b->models[13], b->models[14]};
        p.instances.insert(p.instances.end(), b->models.begin(), b->models.end());
        auto [it, fresh] = materialIndex.try_emplace(b->material.get(), static_cast<int>(p.materials.size()));
        if (fresh) {
            const Material& m = *b->material;
            MaterialDraw& md = p.materials.emplace_back();
            md.color = m.color;
            md.emission = m.emissionColor;
            md.shading = m.shader == ShaderKind::Unlit || m.shader == ShaderKind::Additive ? 1 : 0;
            md.smoothness = m.smoothness;
            md.textureScale = m.textureScale;
            md.texture = TrackTexture(m.mainTexture);
            md.blend = m.shader == ShaderKind::Transparent ? 1 : m.shader == ShaderKind::Additive ? 2 : 0;
        }
        d.material = it->second;
        if (b->terrain) {
            auto e = terrainMeshes.find(b->terrain);
            if (e == terrainMeshes.end() || e->second.mesh != b->mesh) {
                d.mesh = nullptr;  // not drawn (as the mesh of the previous flush was not either)
                continue;
            }
            const TerrainMeshEntry& te = e->second;
            const TerrainData& td = *b->terrain->terrainData;
            d.tile = static_cast<int>(p.tiles.size());
            TileDraw& tile = p.tiles.emplace_back();
            tile.mesh = b->mesh.get();
            tile.terrain = b->terrain;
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
        }
    }
    for (Batch* b : opaque) p.opaque.push_back(b->index);
    for (Batch* b : blended) p.blended.push_back(b->index);
    for (Batch* b : casters) p.casters.push_back(b->index);
    for (Batch* b : tiles) p.tileBatches.push_back(b->index);

    // ---- sun and shadows ----
    Light* sun = Light::sun();
    p.sunDir = sun ? sun->transform()->forward() : Vector3{0.3f, -1, 0.4f}.Normalized();
    // A scene without a light still gets a soft daylight, so nothing authored renders black.
    p.sunColor = sun ? sun->color * sun->intensity : Color{0.9f, 0.88f, 0.82f, 1};
    p.shadowMode = 0;
    p.lightViewProj = Matrix4x4();
    p.lightFrustum = Frustum(Matrix4x4::Identity());
    bool wantShadows = cam && sun && sun->shadows != LightShadows::None && q.shadowMapSize > 0 && !casters.empty();
    p.shadowMapSize = wantShadows ? q.shadowMapSize : 0;
    if (wantShadows) {
        p.shadowMode = (q.softShadows && sun->shadows == LightShadows::Soft) ? 2 : 1;
        float extent = q.shadowDistance * 0.5f;
        Vector3 centre = camPos + cam->transform()->forward() * extent;
        // Snap the centre to shadow texels so the edges do not crawl as the camera moves.
        float texel = 2 * extent / p.shadowMapSize;
        centre = {std::floor(centre.x / texel) * texel, std::floor(centre.y / texel) * texel, std::floor(centre.z / texel) * texel};
        Quaternion rot = Quaternion::LookRotation(p.sunDir, std::fabs(p.sunDir.y) > 0.99f ? Vector3::Forward() : Vector3::Up());
        Matrix4x4 lv = Matrix4x4::Scale({1, 1, -1}) * Matrix4x4::TRS(centre - p.sunDir * (extent * 4), rot, Vector3::One()).Inverse();
        Matrix4x4 lp = Matrix4x4::Zero();
        float n = 0.1f, fa = extent * 8;
        lp(0, 0) = 1 / extent;
        lp(1, 1) = 1 / extent;
        lp(2, 2) = -2 / (fa - n);
        lp(2, 3) = -(fa + n) / (fa - n);
        lp(3, 3) = 1;
        p.lightViewProj = lp * lv;
        p.lightFrustum = Frustum(p.lightViewProj);
    }

    // ---- camera, sky and fog ----
    p.antiAliasing = q.antiAliasing;
    p.hasCamera = cam != nullptr;
    p.viewProj = viewProj;
    p.camPos = camPos;
    p.background = cam ? cam->backgroundColor : Color::Black();
    p.drawSky = cam && cam->clearFlags == CameraClearFlags::Skybox && RenderSettings::skybox;
    if (p.drawSky) p.sky = *RenderSettings::skybox;
    p.fogMode = RenderSettings::fog ? static_cast<int>(RenderSettings::fogMode) : -1;
    p.fogColor = RenderSettings::fogColor;
    p.fogParams = {RenderSettings::fogDensity, RenderSettings::fogStartDistance, RenderSettings::fogEndDistance};
    p.ambient = RenderSettings::ambientLight;

    // ---- particles (one billboard draw per system), then the grass ----
    p.billboards.clear();
    int particleCount = 0;
    if (cam) {
        p.camRight = cam->transform()->right();
        p.camUp = cam->transform()->up();
        std::vector<float>& data = p.billboards;
        auto& drawn = drawnParticles;
        drawn.clear();
        for (ParticleSystem* ps : world.particleSystems()) {
            if (!ps->isActiveAndEnabled() || ps->particleCount() == 0) continue;
            drawn.push_back({ps, data.size() / kBillboardFloats});
            for (const Particle& pt : ps->particles()) {
                Vector3 w = ps->WorldPosition(pt);
                Color c = ps->CurrentColor(pt);
                const float r = pt.rotation * Mathf::Deg2Rad;
                data.insert(data.end(), {w.x, w.y, w.z, ps->CurrentSize(pt), c.r, c.g, c.b, c.a, std::cos(r), std::sin(r), 0, 0});
            }
        }
        // The ring's three segments must fit one buffer texture (the driver's limit, at least
        // 65536 texels): what does not fit is left out rather than read out of range.
        const size_t fitRecords = static_cast<size_t>(std::max(maxBufferTexels, 65536)) * 4 / (kRing * kBillboardFloats);
        if (data.size() / kBillboardFloats > fitRecords) data.resize(fitRecords * kBillboardFloats);
        if ((data.size() + grass.size()) / kBillboardFloats > fitRecords) grass.resize(fitRecords * kBillboardFloats - data.size());
        p.grassFirst = data.size() / kBillboardFloats;
        p.grassCount = grass.size() / kBillboardFloats;
        p.billboardCap = fitRecords * kBillboardFloats;
        data.insert(data.end(), grass.begin(), grass.end());
        for (auto [ps, first] : drawn) {
            const Material* m = ps->material.get();
            ParticleDraw& d = p.particles.emplace_back();
            d.additive = !m || m->shader == ShaderKind::Additive || m->shader == ShaderKind::Unlit;
            d.tint = m ? m->color : Color::White();
            d.texture = m && m->mainTexture ? TrackTexture(m->mainTexture) : nullptr;
            d.first = first;
            d.count = first < p.grassFirst ? std::min<size_t>(ps->particleCount(), p.grassFirst - first) : 0;
            particleCount += static_cast<int>(d.count);
        }
    } else {
        p.grassFirst = p.grassCount = 0;
    }
    stats.grassBlades = static_cast<int>(p.grassCount);
    stats.particles = particleCount;

    // ---- post-processing ----
    PostProcessVolume* vol = cam && cam->usePostProcessing ? PostProcessVolume::active() : nullptr;
    const PostProcessProfile* prof = vol ? vol->profile.get() : nullptr;
    float weight = vol ? Mathf::Clamp01(vol->weight) : 0.0f;
    p.bloomIntensity = prof && prof->bloom.active ? prof->bloom.intensity * weight : 0.0f;
    p.bloomThreshold = prof ? prof->bloom.threshold : 0.0f;
    p.grading = prof && prof->colorGrading.active && weight > 0;
    if (p.grading) {
        const ColorGrading& g = prof->colorGrading;
        p.exposure = g.postExposure * weight;
        p.saturation = g.saturation * weight;
        p.contrast = g.contrast * weight;
        p.filter = Color::Lerp(Color::White(), g.colorFilter, weight);
    }
    p.vignette = prof && prof->vignette.active ? prof->vignette.intensity * weight : 0.0f;
    p.vignetteColor = prof ? prof->vignette.color : Color::Black();
    p.grain = prof && prof->grain.active ? prof->grain.intensity * weight : 0.0f;

    // ---- UI ----
    UiDraw::BuildFrame(p.ui);

    // Drop uploads whose meshes, textures and tiles are gone.
    if (frame % 120 == 0) {
        std::erase_if(batchMap, [&](const auto& kv) { return kv.second->usedFrame != frame; });
        for (auto it = terrainMeshes.begin(); it != terrainMeshes.end();)
            if (!it->second.owner) {
                p.weightFrees.push_back(it->first);
                it = terrainMeshes.erase(it);
            } else ++it;
        std::erase_if(grassCache, [](const auto& kv) { return !kv.second.owner; });
        std::erase_if(lodCache, [](const auto& kv) { return !kv.second.owner; });
        for (auto it = meshTrack.begin(); it != meshTrack.end();)
            if (it->second.source.expired()) {
                p.meshFrees.push_back(it->first);
                it = meshTrack.erase(it);
            } else ++it;
        for (auto it = textureTrack.begin(); it != textureTrack.end();)
            if (it->second.source.expired()) {
                p.textureFrees.push_back(it->first);
                it = textureTrack.erase(it);
            } else ++it;
    }
    building = nullptr;
    stats.visibleRenderers = visible;
    stats.culledRenderers = culled;
}

=======
>>>>>>> main
void GlRenderer::Impl::Render(RenderWorld& world) {
    auto t0 = std::chrono::steady_clock::now();
    const double cpu0 = gldraw::ThreadCpuSeconds();
    RenderStats& stats = world.stats();
    FramePacket& p = packets[slot];
    // Filled while the drawing side may still be on the previous packet.
    preparer->Prepare(world, p);
    const double prepared = gldraw::ThreadCpuSeconds();
    stats.prepareCpuSeconds = prepared - cpu0;
    const int s = slot;
    slot ^= 1;
    results[s].ready = false;
    if (thread) {
        // At most one frame in flight: hand this one over once the previous one is drawn.
        Sync(&stats);
        thread->Post([this, s] { gpu->Execute(packets[s], results[s]); });
        inFlight = s;
    } else {
        gpu->Execute(p, results[s]);
        Publish(results[s], stats);
        results[s].ready = false;
    }
    stats.cpuSeconds = gldraw::ThreadCpuSeconds() - cpu0;
    if (!thread) stats.glCpuSeconds = std::max(stats.cpuSeconds - stats.prepareCpuSeconds, 0.0);
    stats.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void GlRenderer::SetInstancing(bool on) { gInstancing = on; }
bool GlRenderer::instancing() { return gInstancing; }

GlRenderer::GlRenderer(RenderThread* thread) : impl_(std::make_unique<Impl>()) {
    impl_->thread = thread;
    auto make = [this] { impl_->gpu = std::make_unique<GpuState>(); };
    if (thread)
        thread->Call(make);
    else
        make();
    impl_->preparer = std::make_unique<gldraw::FramePreparer>(impl_->gpu->maxBufferTexels);
}

GlRenderer::~GlRenderer() {
    impl_->Sync(nullptr);
    auto drop = [this] { impl_->gpu.reset(); };
    if (impl_->thread)
        impl_->thread->Call(drop);
    else
        drop();
}

void GlRenderer::RenderFrame(RenderWorld& world) { impl_->Render(world); }

void GlRenderer::Sync(RenderStats* stats) { impl_->Sync(stats); }

void GlRenderer::SetThread(RenderThread* thread) {
    impl_->Sync(nullptr);
    impl_->thread = thread;
}

bool GlRenderer::threaded() const { return impl_->thread != nullptr; }

}  // namespace engine

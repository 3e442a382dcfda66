/*
 * Turns the live scene into a frame packet that can be drawn without touching game objects.
 * Prepare runs the steps in order: renderers and terrain are gathered into batches, sorted into
 * lists and copied into the packet, then sun, camera, billboards, post-processing and UI are
 * added. The steps share the view made by BeginPacket, the batch lists and the packet in
 * `building`. Meshes and textures go across as keys, and what is no longer alive is listed for the
 * drawing side to free.
 */
#include "engine/window/GlPrepare.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/app/Application.h"
#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/PostProcess.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/Sky.h"
#include "engine/window/GlRenderer.h"

namespace engine::gldraw {

const std::shared_ptr<Material>& FramePreparer::DefaultMaterial() {
    // Built on the first call and then shared, so renderers without a material have the same one
    // and can be grouped together.
    static const auto kDefaultMaterial = Material::Create(Color{0.8f, 0.8f, 0.8f, 1});
    return kDefaultMaterial;
}

// The order matters: FillBatches turns the sorted lists into indices, PrepareSun checks whether
// SortBatches found casters, and DropUnused compares batches with the current frame number after
// the gathering is done.
void FramePreparer::Prepare(RenderWorld& world, FramePacket& p) {
    BeginPacket(p);
    GatherRenderers(world);
    GatherTerrain();
    SortBatches();
    FillBatches(p);
    PrepareSun(p);
    PrepareCamera(p);
    PrepareBillboards(world, p);
    PreparePost(p);
    UiDraw::BuildFrame(p.ui);
    DropUnused(p);
    // The packet is only borrowed for the duration of this call.
    building = nullptr;
    RenderStats& stats = world.stats();
    stats.visibleRenderers = visible;
    stats.culledRenderers = culled;
}

void FramePreparer::BeginPacket(FramePacket& p) {
    ++frame;
    building = &p;
    p.frame = frame;
    // Packets are refilled, so leftovers must go, or old uploads and frees would be applied again.
    // Clearing a vector keeps its capacity for the next frame. The billboards are cleared in
    // PrepareBillboards instead.
    p.meshUploads.clear(), p.textureUploads.clear(), p.weightUploads.clear();
    p.meshFrees.clear(), p.textureFrees.clear(), p.weightFrees.clear();
    p.materials.clear(), p.batches.clear(), p.tiles.clear(), p.instances.clear(), p.particles.clear();
    p.opaque.clear(), p.blended.clear(), p.casters.clear(), p.tileBatches.clear();
    p.W = Screen::width(), p.H = Screen::height();
    view = View{};
    view.cam = Camera::active();
    view.q = &QualitySettings::current();
    if (Camera* cam = view.cam) {
        view.viewProj = cam->projectionMatrix() * cam->worldToCameraMatrix();
        view.camPos = cam->transform()->position();
        // Pixels covered by one unit at distance 1: a height of 1080 and a 60 degree field of view
        // give about 935. The clamp keeps the tangent above zero and clear of its pole at 90
        // degrees.
        view.pixelsPerUnit = static_cast<float>(p.H) /
                             (2.0f * std::tan(Mathf::Clamp(cam->fieldOfView, 1.0f, 179.0f) * 0.5f * Mathf::Deg2Rad));
    }
    view.frustum = Frustum(view.viewProj);
    p.viewFrustum = view.frustum;
    frameBatches.clear();
    grass.clear();  // kBillboardFloats per blade, as particles
    visible = culled = 0;
    grassInReach = 0;
}

// Frustum-culls mesh renderers and groups them by mesh and material (one instanced draw each).
void FramePreparer::GatherRenderers(RenderWorld& world) {
    if (!view.cam) return;
    for (Renderer* r : world.renderers()) {
        auto* mr = dynamic_cast<MeshRenderer*>(r);
        if (!mr || !mr->isActiveAndEnabled()) continue;
        auto* f = mr->GetComponent<MeshFilter>();
        if (!f || !f->sharedMesh || f->sharedMesh->vertices.empty()) continue;
        const Bounds b = mr->bounds();
        // The radius is the length of the extents vector, so extents (1, 2, 2) test a sphere of
        // radius 3. Renderers rejected here reach none of the batch lists.
        if (!view.frustum.Sphere(b.center, b.extents.Magnitude())) {
            ++culled;
            continue;
        }
        ++visible;
        const auto& mat = mr->sharedMaterial ? mr->sharedMaterial : DefaultMaterial();
        // With instancing the third argument is null, so only mesh and material tell batches
        // apart. Without it the renderer itself is passed, which keeps each one separate.
        Batch* batch =
            BatchFor(f->sharedMesh, mat, GlRenderer::instancing() ? nullptr : static_cast<const Renderer*>(mr));
        // One casting renderer makes the whole batch cast, since the instances are drawn together.
        batch->castShadows |= mr->castShadows;
        Matrix4x4 m = mr->transform()->localToWorldMatrix();
        batch->mirrored |= Mirrors(m);
        // Each renderer adds 16 floats, from which FillBatches derives the instance count.
        batch->models.insert(batch->models.end(), m.m.begin(), m.m.end());
    }
}

void FramePreparer::SortBatches() {
    opaque.clear(), blended.clear(), casters.clear(), tiles.clear();
    for (Batch* b : frameBatches) {
        // Terrain goes to the tile list whatever its shader. Transparent and additive batches are
        // also kept out of the casters.
        bool blend = b->material->shader == ShaderKind::Transparent || b->material->shader == ShaderKind::Additive;
        (b->terrain ? tiles : blend ? blended : opaque).push_back(b);
        if (b->castShadows && !blend) casters.push_back(b);
    }
    // Opaque surfaces grouped by material, so its uniforms and texture are set once per group.
    std::sort(opaque.begin(), opaque.end(), [](const Batch* a, const Batch* b) {
        // std::less gives a consistent order for unrelated pointers, which the plain operator does
        // not promise. The order itself means nothing; only equal materials, and then equal
        // meshes, ending up side by side matters.
        return std::less<>()(a->material.get(), b->material.get()) ||
               (a->material == b->material && std::less<>()(a->mesh.get(), b->mesh.get()));
    });
    // Blended surfaces far to near, so the nearest is drawn last.
    const Vector3 camPos = view.camPos;
    std::sort(blended.begin(), blended.end(), [&](Batch* a, Batch* b) {
        // Elements 12 to 14 hold the first instance's translation, so a batch of several instances
        // is placed by that one alone.
        auto dist = [&](Batch* x) { return Vector3::Distance(camPos, {x->models[12], x->models[13], x->models[14]}); };
        return dist(a) > dist(b);
    });
}

// The batches as the drawing side takes them: meshes, materials, instance matrices.
void FramePreparer::FillBatches(FramePacket& p) {
    materialIndex.clear();
    for (Batch* b : frameBatches) {
        // The batch's position in the packet, which the four lists at the end refer to. Batches
        // that will not be drawn still take a slot, so the numbering holds.
        b->index = static_cast<uint32_t>(p.batches.size());
        // `d` refers into p.batches, so nothing may append to that vector while it is in use,
        // FillTile included.
        DrawBatch& d = p.batches.emplace_back();
        d.mesh = TrackMesh(b->mesh, b->terrain != nullptr) ? b->mesh.get() : nullptr;
        d.mirrored = b->mirrored;
        d.instances = static_cast<GLsizei>(b->models.size() / 16);
        // Taken before the matrices are appended: after a batch of 3 instances, the next one
        // starts at float 48.
        d.firstFloat = p.instances.size();
        d.origin = {b->models[12], b->models[13], b->models[14]};
        p.instances.insert(p.instances.end(), b->models.begin(), b->models.end());
        // The value offered is the slot the next material would get. An already known material
        // keeps its old index and `fresh` is false, so each material is copied once per packet.
        auto [it, fresh] = materialIndex.try_emplace(b->material.get(), static_cast<int>(p.materials.size()));
        if (fresh) {
            const Material& m = *b->material;
            MaterialDraw& md = p.materials.emplace_back();
            md.color = m.color;
            md.emission = m.emissionColor;
            // Additive materials are unlit too, and also get blend mode 2 below.
            md.shading = m.shader == ShaderKind::Unlit || m.shader == ShaderKind::Additive ? 1 : 0;
            md.smoothness = m.smoothness;
            md.textureScale = m.textureScale;
            md.texture = TrackTexture(m.mainTexture);
            md.blend = m.shader == ShaderKind::Transparent ? 1 : m.shader == ShaderKind::Additive ? 2 : 0;
        }
        d.material = it->second;
        if (b->terrain && !FillTile(*b, d, p))
            d.mesh = nullptr;  // not drawn (as the mesh of the previous flush was not either)
    }
    for (Batch* b : opaque) p.opaque.push_back(b->index);
    for (Batch* b : blended) p.blended.push_back(b->index);
    for (Batch* b : casters) p.casters.push_back(b->index);
    for (Batch* b : tiles) p.tileBatches.push_back(b->index);
}

void FramePreparer::PrepareSun(FramePacket& p) {
    const QualityLevel& q = *view.q;
    Light* sun = Light::sun();
    p.sunDir = sun ? sun->transform()->forward() : Vector3{0.3f, -1, 0.4f}.Normalized();
    // A scene without a light still gets a soft daylight, so nothing authored renders black.
    p.sunColor = sun ? sun->color * sun->intensity : Color{0.9f, 0.88f, 0.82f, 1};
    p.shadowMode = 0;
    p.lightViewProj = Matrix4x4();
    p.lightFrustum = Frustum(Matrix4x4::Identity());
    // A map is only requested if something will be drawn into it. Otherwise size and mode stay 0,
    // and ShadowPass returns early.
    bool wantShadows = view.cam && sun && sun->shadows != LightShadows::None && q.shadowMapSize > 0 && !casters.empty();
    p.shadowMapSize = wantShadows ? q.shadowMapSize : 0;
    if (!wantShadows) return;
    // Soft filtering, mode 2, needs both the quality level and the light to ask for it; otherwise
    // hard shadows, mode 1.
    p.shadowMode = (q.softShadows && sun->shadows == LightShadows::Soft) ? 2 : 1;
    // Half the width of the shadowed box, whose centre lies equally far ahead of the camera. A
    // distance of 100 gives 50, so along the view direction the box spans roughly 0 to 100.
    float extent = q.shadowDistance * 0.5f;
    Vector3 centre = view.camPos + view.cam->transform()->forward() * extent;
    // Snap the centre to shadow texels so the edges do not crawl as the camera moves.
    float texel = 2 * extent / p.shadowMapSize;
    centre = {std::floor(centre.x / texel) * texel, std::floor(centre.y / texel) * texel,
              std::floor(centre.z / texel) * texel};
    // The up vector must not be parallel to the view direction, so a sun within about 8 degrees of
    // vertical uses the forward axis instead.
    Quaternion rot =
        Quaternion::LookRotation(p.sunDir, std::fabs(p.sunDir.y) > 0.99f ? Vector3::Forward() : Vector3::Up());
    // The eye sits four extents back against the sunlight. The inverse takes world to light space,
    // and the z flip makes the light look down negative z, as the projection below expects.
    Matrix4x4 lv =
        Matrix4x4::Scale({1, 1, -1}) * Matrix4x4::TRS(centre - p.sunDir * (extent * 4), rot, Vector3::One()).Inverse();
    Matrix4x4 lp = Matrix4x4::Zero();
    // The far plane at eight extents puts the centre about midway in the depth range: for extent
    // 50 the eye is 200 away and the far plane 400.
    float n = 0.1f, fa = extent * 8;
    // An orthographic projection: x and y from -extent to extent map to -1 to 1, z from -n to -fa
    // likewise, and w stays 1.
    lp(0, 0) = 1 / extent;
    lp(1, 1) = 1 / extent;
    lp(2, 2) = -2 / (fa - n);
    lp(2, 3) = -(fa + n) / (fa - n);
    lp(3, 3) = 1;
    p.lightViewProj = lp * lv;
    p.lightFrustum = Frustum(p.lightViewProj);
}

// Camera, sky and fog.
void FramePreparer::PrepareCamera(FramePacket& p) {
    Camera* cam = view.cam;
    p.antiAliasing = view.q->antiAliasing;
    p.postAntiAliasing = view.q->postAntiAliasing;
    p.hasCamera = cam != nullptr;
    p.viewProj = view.viewProj;
    p.camPos = view.camPos;
    p.background = cam ? cam->backgroundColor : Color::Black();
    // BeginScene skips the colour clear when this is set, so it may only be true if SkyPass really
    // has a sky to draw.
    p.drawSky = cam && cam->clearFlags == CameraClearFlags::Skybox && RenderSettings::skybox;
    if (p.drawSky) p.sky = *RenderSettings::skybox;
    // -1 stands for no fog, and SkyPass tests for values of 0 and above.
    p.fogMode = RenderSettings::fog ? static_cast<int>(RenderSettings::fogMode) : -1;
    p.fogColor = RenderSettings::fogColor;
    p.fogParams = {RenderSettings::fogDensity, RenderSettings::fogStartDistance, RenderSettings::fogEndDistance};
    p.ambient = RenderSettings::ambientLight;
}

// Particles (one billboard draw per system), then the grass.
void FramePreparer::PrepareBillboards(RenderWorld& world, FramePacket& p) {
    RenderStats& stats = world.stats();
    p.billboards.clear();
    int particleCount = 0;
    Camera* cam = view.cam;
    if (!cam) {
        // Execute skips the billboard pass without a camera, so the other billboard fields may
        // keep old values.
        p.grassFirst = p.grassCount = 0;
        stats.grassBlades = 0;
        stats.particles = 0;
        return;
    }
    p.camRight = cam->transform()->right();
    p.camUp = cam->transform()->up();
    std::vector<float>& data = p.billboards;
    auto& drawn = drawnParticles;
    drawn.clear();
    for (ParticleSystem* ps : world.particleSystems()) {
        if (!ps->isActiveAndEnabled() || ps->particleCount() == 0) continue;
        // The system's first record is noted before its particles are appended.
        drawn.push_back({ps, data.size() / kBillboardFloats});
        for (const Particle& pt : ps->particles()) {
            Vector3 w = ps->WorldPosition(pt);
            Color c = ps->CurrentColor(pt);
            const float r = pt.rotation * Mathf::Deg2Rad;
            data.insert(data.end(),
                        {w.x, w.y, w.z, ps->CurrentSize(pt), c.r, c.g, c.b, c.a, std::cos(r), std::sin(r), 0, 0});
        }
    }
    // The ring's three segments must fit one buffer texture (the driver's limit, at least
    // 65536 texels): what does not fit is left out rather than read out of range.
    const size_t fitRecords = static_cast<size_t>(std::max(maxBufferTexels, 65536)) * 4 / (kRing * kBillboardFloats);
    if (data.size() / kBillboardFloats > fitRecords) data.resize(fitRecords * kBillboardFloats);
    // Particles have priority: grass only gets the room they leave, possibly none.
    if ((data.size() + grass.size()) / kBillboardFloats > fitRecords)
        grass.resize(fitRecords * kBillboardFloats - data.size());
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
        // Clips a system to the records that survived the cut. With 7281 kept, 500 particles
        // starting at 7000 draw 281, and a start of 7300 draws 0. The comparison also keeps the
        // unsigned subtraction from wrapping.
        d.count = first < p.grassFirst ? std::min<size_t>(ps->particleCount(), p.grassFirst - first) : 0;
        particleCount += static_cast<int>(d.count);
    }
    stats.grassBlades = static_cast<int>(p.grassCount);
    stats.particles = particleCount;
}

void FramePreparer::PreparePost(FramePacket& p) {
    Camera* cam = view.cam;
    PostProcessVolume* vol = cam && cam->usePostProcessing ? PostProcessVolume::active() : nullptr;
    const PostProcessProfile* prof = vol ? vol->profile.get() : nullptr;
    float weight = vol ? Mathf::Clamp01(vol->weight) : 0.0f;
    // An intensity of 0 also makes Execute leave out the bloom pass.
    p.bloomIntensity = prof && prof->bloom.active ? prof->bloom.intensity * weight : 0.0f;
    p.bloomThreshold = prof ? prof->bloom.threshold : 0.0f;
    p.grading = prof && prof->colorGrading.active && weight > 0;
    if (p.grading) {
        const ColorGrading& g = prof->colorGrading;
        p.exposure = g.postExposure * weight;
        p.saturation = g.saturation * weight;
        p.contrast = g.contrast * weight;
        // White leaves a multiplied colour unchanged, so the filter fades in with the weight. The
        // grey weights are passed on unscaled.
        p.filter = Color::Lerp(Color::White(), g.colorFilter, weight);
        p.greyWeights = g.greyWeights;
    }
    p.vignette = prof && prof->vignette.active ? prof->vignette.intensity * weight : 0.0f;
    p.vignetteColor = prof ? prof->vignette.color : Color::Black();
    p.grain = prof && prof->grain.active ? prof->grain.intensity * weight : 0.0f;
}

// Every 120 frames: drops uploads whose meshes, textures and tiles are gone.
void FramePreparer::DropUnused(FramePacket& p) {
    if (frame % 120 != 0) return;
    // Only batches used in this very frame stay; one that is idle just now goes, even if it was
    // drawn a frame ago.
    std::erase_if(batchMap, [&](const auto& kv) { return kv.second->usedFrame != frame; });
    for (auto it = terrainMeshes.begin(); it != terrainMeshes.end();)
        if (!it->second.owner) {
            // The key is queued in the packet because GL objects may only be deleted on the thread
            // that owns the context.
            p.weightFrees.push_back(it->first);
            it = terrainMeshes.erase(it);
        } else
            ++it;
    std::erase_if(grassCache, [](const auto& kv) { return !kv.second.owner; });
    std::erase_if(lodCache, [](const auto& kv) { return !kv.second.owner; });
    for (auto it = meshTrack.begin(); it != meshTrack.end();)
        if (it->second.source.expired()) {
            p.meshFrees.push_back(it->first);
            it = meshTrack.erase(it);
        } else
            ++it;
    for (auto it = textureTrack.begin(); it != textureTrack.end();)
        if (it->second.source.expired()) {
            p.textureFrees.push_back(it->first);
            it = textureTrack.erase(it);
        } else
            ++it;
}

}  // namespace engine::gldraw

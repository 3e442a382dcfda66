/*
 * Draws one prepared frame packet with GL, from the shadow map to the finished window image.
 * Execute applies the packet's uploads and writes its instance matrices into a ring segment, then
 * runs the passes in a fixed order: shadow map, sky, lit geometry, billboards, bloom, composite
 * and UI. The segment's float offset, seg, is handed down to the passes that draw meshes, which
 * add it to a batch's firstFloat to find its matrices. The passes share GL state, the cached
 * culling switch and the draw counters, so DrawBatches and BillboardPass put blending and depth
 * writes back before they return.
 */
#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>

#include "engine/window/GlGpu.h"
#include "engine/window/UiDraw.h"

namespace engine::gldraw {

namespace {

// GL_FALSE uploads the 16 floats untransposed, so Data() has to deliver them column by column.
void Mat(GLint loc, const Matrix4x4& m) { glUniformMatrix4fv(loc, 1, GL_FALSE, m.Data()); }
void Vec3(GLint loc, Vector3 v) { glUniform3f(loc, v.x, v.y, v.z); }
void Col3(GLint loc, Color c) { glUniform3f(loc, c.r, c.g, c.b); }

}  // namespace

// Draws three vertices with whatever program, framebuffer and viewport the caller has bound. It
// counts as a draw call but adds nothing to the triangle figure.
void GpuState::Fullscreen() {
    glBindVertexArray(emptyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++drawCalls;
}

// Back faces of closed meshes are skipped: a software rasteriser sets up and bins every
// triangle it is given on the calling thread, and half of a closed mesh faces away.
void GpuState::SetCulling(bool on) {
    // cullState mirrors the GL switch: 0 off, 1 on, -1 unknown. Unknown equals neither value, so
    // the first call after Execute resets it reaches GL. Code that toggles GL_CULL_FACE directly
    // would leave this cache stale.
    if (cullState == static_cast<int>(on)) return;
    if (on)
        glEnable(GL_CULL_FACE);
    else
        glDisable(GL_CULL_FACE);
    cullState = on;
}

// Points the bound mesh's per-instance matrices at the batch's (without base instance).
void GpuState::DrawInstanced(const GpuMesh& g, const DrawBatch& b, size_t first) {
    // A mirroring transform reverses the winding, so culling would remove the faces turned to the
    // viewer. The flag covers the whole batch: one mirrored instance turns culling off for all of
    // its instances.
    SetCulling(g.closed && !b.mirrored);
    glBindVertexArray(g.vao);
    if (baseInstance) {
        // Base instance counts whole matrices while `first` counts floats, so `first` must be a
        // multiple of 16. With a segment at 4800 and firstFloat 32, 4832 / 16 selects matrix 302.
        glDrawElementsInstancedBaseInstance(GL_TRIANGLES, g.indexCount, GL_UNSIGNED_INT, nullptr, b.instances,
                                            static_cast<GLuint>(first / 16));
    } else {
        // glVertexAttribPointer records the buffer bound at the time of the call, so this bind has
        // to come before the loop.
        glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
        // Attributes 4 to 7 take one matrix column each, 64 bytes apart from instance to instance.
        // For `first` 32, column 1 starts at float 36, which is byte 144.
        for (int c = 0; c < 4; ++c)
            glVertexAttribPointer(4 + c, 4, GL_FLOAT, GL_FALSE, 16 * sizeof(float),
                                  reinterpret_cast<void*>((first + c * 4) * sizeof(float)));
        glDrawElementsInstanced(GL_TRIANGLES, g.indexCount, GL_UNSIGNED_INT, nullptr, b.instances);
    }
    ++drawCalls;
    triangles += g.indexCount / 3 * b.instances;
}

// A terrain tile's chunks in `f`, in one draw: neighbouring chunks in index order merge into
// one range. Back faces are skipped: the camera looks at a height field from above.
void GpuState::DrawTerrainChunks(const GpuMesh& g, const DrawBatch& b, const TileDraw& t, size_t first,
                                 const Frustum& f) {
    if (!t.chunks) return;
    const Vector3 origin = b.origin;
    rangeCounts.clear();
    rangeOffsets.clear();
    // A start value no chunk is expected to have: the first chunk in view then opens a range
    // instead of calling back() on an empty vector.
    uint32_t end = UINT32_MAX;
    int tris = 0;
    for (const TerrainMeshChunk& c : *t.chunks) {
        // Chunk boxes are relative to the tile, the frustum is in world space, hence the shift. A
        // culled chunk leaves `end` alone, which breaks the range: of chunks at 0, 96 and 192 with
        // 96 indices each, losing the middle one gives two ranges, keeping all gives one of 288.
        if (!f.Box(c.lo + origin, c.hi + origin)) continue;
        if (c.first == end)
            rangeCounts.back() += static_cast<GLsizei>(c.count);
        else {
            rangeCounts.push_back(static_cast<GLsizei>(c.count));
            // With an index buffer bound in the VAO, GL takes this pointer as a byte offset, so
            // the index position is scaled by the index size.
            rangeOffsets.push_back(reinterpret_cast<const void*>(static_cast<uintptr_t>(c.first) * sizeof(uint32_t)));
        }
        end = c.first + c.count;
        tris += static_cast<int>(c.count / 3);
    }
    if (rangeCounts.empty()) return;
    SetCulling(true);
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
    // The draws below take no base instance, so the tile's matrix is reached by moving the
    // pointers even when baseInstance is set.
    for (int c = 0; c < 4; ++c)
        glVertexAttribPointer(4 + c, 4, GL_FLOAT, GL_FALSE, 16 * sizeof(float),
                              reinterpret_cast<void*>((first + c * 4) * sizeof(float)));
    if (rangeCounts.size() == 1)
        glDrawElements(GL_TRIANGLES, rangeCounts[0], GL_UNSIGNED_INT, rangeOffsets[0]);
    else
        glMultiDrawElements(GL_TRIANGLES, rangeCounts.data(), GL_UNSIGNED_INT, rangeOffsets.data(),
                            static_cast<GLsizei>(rangeCounts.size()));
    ++drawCalls;
    triangles += tris;
}

// Draws the batches that `list` indexes, in list order, with the program the caller has bound.
// With depthOnly set, no material uniform, texture or blend state is touched.
void GpuState::DrawBatches(const FramePacket& p, const std::vector<uint32_t>& list, size_t seg, bool depthOnly) {
    // Material uniforms, texture and blend state change only between materials.
    int current = -1;
    // Starting at -1 makes the first material set blending and depth writes explicitly, whatever
    // was left before.
    int blendState = -1;  // 0 opaque, 1 alpha, 2 additive
    for (uint32_t i : list) {
        const DrawBatch& b = p.batches[i];
        const GpuMesh* g = MeshFor(b.mesh);
        // A batch without an uploaded mesh is passed over before `current` changes, so the next
        // batch still sets its material.
        if (!g) continue;
        if (!depthOnly && b.material != current) {
            const MaterialDraw& m = p.materials[static_cast<size_t>(b.material)];
            current = b.material;
            glUniform4f(litLoc.color, m.color.r, m.color.g, m.color.b, m.color.a);
            glUniform1i(litLoc.shading, m.shading);
            Col3(litLoc.emission, m.emission);
            glUniform1f(litLoc.smooth, m.smoothness);
            glUniform2f(litLoc.texScale, m.textureScale.x, m.textureScale.y);
            glUniform1i(litLoc.hasTex, m.texture ? 1 : 0);
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, TextureFor(m.texture));
            if (m.blend != blendState) {
                if (m.blend == 0) {
                    glDisable(GL_BLEND);
                    glDepthMask(GL_TRUE);
                } else {
                    glEnable(GL_BLEND);
                    glBlendFunc(GL_SRC_ALPHA, m.blend == 1 ? GL_ONE_MINUS_SRC_ALPHA : GL_ONE);
                    // Blended surfaces are tested against depth but do not write it, so one does
                    // not hide another drawn after it.
                    glDepthMask(GL_FALSE);
                }
                blendState = m.blend;
            }
        }
        // SortBatches puts terrain in the tile list and, if it casts, among the casters, but not
        // in the opaque or blended lists. Tiles therefore come through here for the shadow map,
        // which is why the light's frustum picks the chunks.
        if (b.tile >= 0)
            DrawTerrainChunks(*g, b, p.tiles[static_cast<size_t>(b.tile)], b.firstFloat + seg, p.lightFrustum);
        else
            DrawInstanced(*g, b, b.firstFloat + seg);
    }
    SetCulling(false);
    glDisable(GL_BLEND);
    // glClear obeys the depth mask: left off, it would turn later depth clears into no-ops.
    glDepthMask(GL_TRUE);
}

void GpuState::DrawTerrainTiles(const FramePacket& p, size_t seg, Uniforms& u) {
    // Neighbouring tiles of one streaming terrain share their layers: bind and set them once.
    GLuint bound[kMaxTerrainLayers] = {};
    float boundSt[kMaxTerrainLayers * 4] = {};
    bool stSet = false;
    const GLint stLoc = u["uLayerST"], weightLoc = u["uWeightST"], originLoc = u["uTileOrigin"],
                countLoc = u["uLayerCount"];
    for (uint32_t i : p.tileBatches) {
        const DrawBatch& b = p.batches[i];
        if (b.tile < 0) continue;
        const TileDraw& t = p.tiles[static_cast<size_t>(b.tile)];
        auto w = weights.find(t.terrain);
        const GpuMesh* g = MeshFor(b.mesh);
        // A tile is skipped until both its weight maps and its mesh are on the GPU.
        if (w == weights.end() || !g) continue;
        for (int l = 0; l < kMaxTerrainLayers; ++l) {
            GLuint id = TextureFor(t.layers[l]);
            // `bound` remembers what this call put on each layer unit. It starts at 0 for each
            // call, so textures bound by earlier passes are not relied on.
            if (id != bound[l]) {
                glActiveTexture(GL_TEXTURE4 + l);
                glBindTexture(GL_TEXTURE_2D, id);
                bound[l] = id;
            }
        }
        // stSet covers the first tile: boundSt starts as zeros, so a tile whose values are all
        // zero would compare equal and keep the uniforms of an earlier frame.
        if (!stSet || std::memcmp(t.st, boundSt, sizeof boundSt) != 0) {
            glUniform4fv(stLoc, kMaxTerrainLayers, t.st);
            std::memcpy(boundSt, t.st, sizeof boundSt);
            stSet = true;
        }
        glActiveTexture(GL_TEXTURE2);
        glBindTexture(GL_TEXTURE_2D, w->second.maps[0]);
        glActiveTexture(GL_TEXTURE3);
        glBindTexture(GL_TEXTURE_2D, w->second.maps[1]);
        glUniform4f(weightLoc, t.weightST[0], t.weightST[1], t.weightST[2], t.weightST[3]);
        Vec3(originLoc, b.origin);
        glUniform1i(countLoc, t.layerCount);
        // Here the camera's frustum selects the chunks, unlike the shadow pass, so a tile may draw
        // different ranges in the two passes.
        DrawTerrainChunks(*g, b, t, b.firstFloat + seg, p.viewFrustum);
    }
    SetCulling(false);
    glActiveTexture(GL_TEXTURE0);
}

void GpuState::Execute(const FramePacket& p, FrameResult& r) {
    const double cpu0 = ThreadCpuSeconds();
    drawCalls = triangles = 0;
    frame = p.frame;
    cullState = -1;  // the UI pass may have left culling in any state
    SetCulling(false);
    glFrontFace(GL_CW);  // meshes wind clockwise seen from the front, and the view keeps it so

    // Has to precede the passes, which look up meshes, textures and weight maps by key and skip
    // batches whose mesh is not found.
    UpdateResources(p);
    const size_t seg = UploadInstances(p.instances);
    // Runs before BeginScene because it binds its own framebuffer and viewport, which BeginScene
    // then replaces, and because the lit pass samples its result.
    ShadowPass(p, seg);
    BeginScene(p);
    if (p.drawSky) SkyPass(p);
    if (p.hasCamera) {
        LitPass(p, seg);
        BillboardPass(p);
    }
    // The remaining passes cover the screen and the UI lies on top, so scene depth must not reject
    // their pixels.
    glDisable(GL_DEPTH_TEST);
    if (p.bloomIntensity > 0) BloomPass(p);
    CompositePass(p);
    drawCalls += UiDraw::DrawFrame(p.ui);
    glBindVertexArray(0);

    r.drawCalls = drawCalls;
    r.triangles = triangles;
    r.cpuSeconds = ThreadCpuSeconds() - cpu0;
    r.ready = true;
}

void GpuState::ShadowPass(const FramePacket& p, size_t seg) {
    // Called before the size test, so it also learns of a size of 0. UseLitProgram later reads
    // shadowSize.
    EnsureShadowMap(p.shadowMapSize);
    if (p.shadowMapSize <= 0) return;
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
    glViewport(0, 0, shadowSize, shadowSize);
    glClear(GL_DEPTH_BUFFER_BIT);
    // GL writes depth only while the depth test is enabled, so this is needed to fill the map at
    // all.
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_POLYGON_OFFSET_FILL);
    // Pushes stored depths away from the light, by a slope-dependent and a constant part, so lit
    // surfaces do not shadow themselves through rounding.
    glPolygonOffset(2.0f, 4.0f);
    glUseProgram(depth.program);
    Mat(depth["uLightViewProj"], p.lightViewProj);
    DrawBatches(p, p.casters, seg, true);
    glDisable(GL_POLYGON_OFFSET_FILL);
}

void GpuState::BeginScene(const FramePacket& p) {
    const int W = p.W, H = p.H;
    // The request is capped by the driver's limit: 8 samples with a limit of 4 become 4. A
    // non-zero sceneMsaa.fbo afterwards marks the frame as multisampled for BindScene and
    // CompositePass too.
    EnsureMultisampleTarget(sceneMsaa, W, H, std::min(p.antiAliasing, maxSamples));
    // The single-sampled target is only drawn into without multisampling.
    if (sceneMsaa.fbo)
        FreeTarget(scene);
    else
        EnsureTarget(scene, W, H, true);
    glBindFramebuffer(GL_FRAMEBUFFER, sceneMsaa.fbo ? sceneMsaa.fbo : scene.fbo);
    glViewport(0, 0, W, H);
    glClearColor(p.background.r, p.background.g, p.background.b, 1);
    // The sky covers every pixel: clearing the colour under it would be a wasted pass over the
    // (possibly multisampled) target.
    glClear(p.drawSky ? GL_DEPTH_BUFFER_BIT : GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void GpuState::SkyPass(const FramePacket& p) {
    const SkyMaterial& s = p.sky;
    // With the test off no depth is written either, so later geometry covers the sky at any
    // distance. LitPass turns the test on again.
    glDisable(GL_DEPTH_TEST);
    glUseProgram(sky.program);
    Mat(sky["uInvViewProj"], p.viewProj.Inverse());
    Col3(sky["uTop"], s.topColor);
    Col3(sky["uHorizon"], s.horizonColor);
    Col3(sky["uGround"], s.groundColor);
    Col3(sky["uSunColor"], s.sunColor);
    Vec3(sky["uSunDir"], p.sunDir);
    glUniform1f(sky["uSunSize"], s.sunSize);
    glUniform1f(sky["uExposure"], s.exposure);
    glUniform1i(sky["uFogMode"], p.fogMode);
    Col3(sky["uFogColor"], p.fogColor);
    glUniform1f(sky["uFogHorizon"], p.fogMode >= 0 ? 0.6f : 0.0f);
    Fullscreen();
}

// Uniform values belong to a program, so the lit and the terrain program each need this call in
// every frame that uses them.
void GpuState::UseLitProgram(Uniforms& u, const FramePacket& p) {
    glUseProgram(u.program);
    Mat(u["uViewProj"], p.viewProj);
    Mat(u["uLightViewProj"], p.lightViewProj);
    Vec3(u["uSunDir"], p.sunDir);
    Col3(u["uSunColor"], p.sunColor);
    Col3(u["uAmbient"], p.ambient);
    Vec3(u["uCamPos"], p.camPos);
    glUniform1i(u["uFogMode"], p.fogMode);
    Col3(u["uFogColor"], p.fogColor);
    glUniform3f(u["uFogParams"], p.fogParams.x, p.fogParams.y, p.fogParams.z);
    glUniform1i(u["uShadowMode"], p.shadowMode);
    // Size of one shadow texel in texture coordinates: a 2048 map gives about 0.00049. Without a
    // map it is 0, which avoids a division by zero.
    glUniform1f(u["uShadowTexel"], shadowSize > 0 ? 1.0f / shadowSize : 0.0f);
}

void GpuState::LitPass(const FramePacket& p, size_t seg) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    UseLitProgram(lit, p);
    glUniform1i(lit["uTex"], 0);
    glUniform1i(lit["uShadow"], 1);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, p.shadowMode ? shadowTex : 0);
    DrawBatches(p, p.opaque, seg, false);
    if (!p.tileBatches.empty()) {
        Uniforms& u = terrainLit;
        UseLitProgram(u, p);
        glUniform2f(u["uTexScale"], 1, 1);
        glUniform1i(u["uShadow"], 1);
        glUniform1i(u["uWeights0"], 2);
        glUniform1i(u["uWeights1"], 3);
        static const char* kLayerNames[kMaxTerrainLayers] = {"uLayer0", "uLayer1", "uLayer2", "uLayer3",
                                                             "uLayer4", "uLayer5", "uLayer6", "uLayer7"};
        // Layers sit on units 4 to 11, above the shadow map on 1 and the weight maps on 2 and 3.
        // DrawTerrainTiles binds to the same numbers, so both must change together.
        for (int i = 0; i < kMaxTerrainLayers; ++i) glUniform1i(u[kLayerNames[i]], 4 + i);
        DrawTerrainTiles(p, seg, u);
    }
    // Blended surfaces far to near (sorted when the frame was prepared).
    DrawBatches(p, p.blended, seg, false);
}

// Particles, one billboard draw per system, then all grass of all tiles in one draw.
void GpuState::BillboardPass(const FramePacket& p) {
    glUseProgram(particle.program);
    Mat(particle["uViewProj"], p.viewProj);
    Vec3(particle["uCamRight"], p.camRight);
    Vec3(particle["uCamUp"], p.camUp);
    glUniform1i(particle["uTex"], 0);
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
    const std::vector<float>& data = p.billboards;
    const size_t particleSeg = WriteRing(
        particleVbo, particleCap, data.size(),
        [&](float* out) { std::memcpy(out, data.data(), data.size() * sizeof(float)); }, p.billboardCap);
    // The total record count is an upper limit for any single draw: each draw starts at index 0
    // and selects its records through uBase.
    EnsureQuadIndices(p.grassFirst + p.grassCount);
    glBindVertexArray(particleVao);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_BUFFER, particleTbo);
    glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, particleVbo);  // the ring may have been re-specified
    glUniform1i(particle["uData"], 1);
    const GLint baseLoc = particle["uBase"];
    const GLint segTexel = static_cast<GLint>(particleSeg / 4);
    auto drawQuads = [&](size_t first, size_t count) {
        if (count == 0) return;
        // A record is 12 floats, or 3 texels, so a system starting at record 100 begins 300 texels
        // into the segment.
        glUniform1i(baseLoc, segTexel + static_cast<GLint>(first * kBillboardFloats / 4));
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count * 6), GL_UNSIGNED_INT, nullptr);
        ++drawCalls;
    };
    for (const ParticleDraw& d : p.particles) {
        glBlendFunc(GL_SRC_ALPHA, d.additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
        glUniform4f(particle["uTint"], d.tint.r, d.tint.g, d.tint.b, d.tint.a);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, d.texture ? TextureFor(d.texture) : discTex);
        drawQuads(d.first, d.count);
    }
    if (p.grassCount > 0) {
        // Depth-written, so blades sort themselves.
        EnsureGrassTexture();
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
        glUniform4f(particle["uTint"], 1, 1, 1, 1);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, grassTex);
        glUniform1i(particle["uAlphaTest"], 1);
        drawQuads(p.grassFirst, p.grassCount);
        // The uniform stays set in the program, so without this the next frame's particles would
        // be alpha-tested as well.
        glUniform1i(particle["uAlphaTest"], 0);
        glEnable(GL_BLEND);
        glDepthMask(GL_FALSE);
    }
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_BUFFER, 0);
    glActiveTexture(GL_TEXTURE0);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

void GpuState::BindScene(Uniforms& u, const char* plain, const char* multi) {
    const int sceneSamples = sceneMsaa.fbo ? sceneMsaa.samples : 1;
    glActiveTexture(GL_TEXTURE0);
    // The plain and multisample samplers have different types and may not share a unit, so they
    // use 0 and 2. For a multisampled scene the white texture fills unit 0, and uSamples carries
    // the sample count.
    glBindTexture(GL_TEXTURE_2D, sceneSamples > 1 ? whiteTex : scene.color);
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, sceneSamples > 1 ? sceneMsaa.color : 0);
    glUniform1i(u[plain], 0);
    glUniform1i(u[multi], 2);
    glUniform1i(u["uSamples"], sceneSamples);
    glActiveTexture(GL_TEXTURE0);
}

// One pass at an eighth of the resolution: every pass costs a software rasteriser a flush, and
// a glow this soft needs no more texels.
void GpuState::BloomPass(const FramePacket& p) {
    // The floor of 1 keeps the target valid for windows under 8 pixels. A 1920 by 1080 window
    // gives 240 by 135.
    int bw = std::max(p.W / 8, 1), bh = std::max(p.H / 8, 1);
    EnsureTarget(glow, bw, bh, false);
    glViewport(0, 0, bw, bh);
    glBindFramebuffer(GL_FRAMEBUFFER, glow.fbo);
    glUseProgram(bloom.program);
    BindScene(bloom, "uSrc", "uSrcMS");
    glUniform1f(bloom["uThreshold"], p.bloomThreshold);
    glUniform2f(bloom["uStep"], 0.6f / bw, 0.6f / bh);
    Fullscreen();
}

// Bloom, colour grading, vignette and grain, into the window's framebuffer.
void GpuState::CompositePass(const FramePacket& p) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Needed because the bloom pass may have left the viewport at an eighth of the window.
    glViewport(0, 0, p.W, p.H);
    glUseProgram(composite.program);
    BindScene(composite, "uScene", "uSceneMS");
    glActiveTexture(GL_TEXTURE1);
    // Without bloom the glow target was not drawn this frame and may hold an old image, so a white
    // texture takes its place and the intensity sent is 0.
    glBindTexture(GL_TEXTURE_2D, p.bloomIntensity > 0 ? glow.color : whiteTex);
    glUniform1i(composite["uBloom"], 1);
    glUniform1f(composite["uBloomIntensity"], p.bloomIntensity);
    glUniform1i(composite["uGrading"], p.grading ? 1 : 0);
    if (p.grading) {
        glUniform1f(composite["uExposure"], p.exposure);
        glUniform1f(composite["uSaturation"], p.saturation);
        glUniform1f(composite["uContrast"], p.contrast);
        Col3(composite["uFilter"], p.filter);
        Vec3(composite["uGreyWeights"], p.greyWeights);
    }
    // Multisampled scenes are smooth already.
    glUniform1i(composite["uFxaa"], p.postAntiAliasing && !sceneMsaa.fbo ? 1 : 0);
    glUniform1f(composite["uVignette"], p.vignette);
    Col3(composite["uVignetteColor"], p.vignetteColor);
    glUniform1f(composite["uGrain"], p.grain);
    // Time here follows the frame number, not a clock: frame 100 gives 61.8, and a repeated frame
    // number gives the same value.
    glUniform1f(composite["uTime"], static_cast<float>(p.frame) * 0.618f);
    glUniform2f(composite["uResolution"], static_cast<float>(p.W), static_cast<float>(p.H));
    Fullscreen();
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);
    glActiveTexture(GL_TEXTURE0);
}

}  // namespace engine::gldraw

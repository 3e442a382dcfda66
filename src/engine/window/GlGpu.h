#pragma once
// The drawing side: the GL objects of the renderer and the passes that draw a frame packet.
// Used only on the thread that has the context.
#include <epoxy/gl.h>

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/window/GlFrame.h"

namespace engine::gldraw {

// A program's uniform locations, looked up once by name.
struct Uniforms {
    GLuint program = 0;
    std::unordered_map<std::string, GLint> cache;
    GLint operator[](const char* name) {
        auto it = cache.find(name);
        if (it != cache.end()) return it->second;
        GLint l = glGetUniformLocation(program, name);
        cache.emplace(name, l);
        return l;
    }
};

struct GpuMesh {
    GLuint vao = 0, vbo = 0, ebo = 0;
    GLsizei indexCount = 0;
    bool closed = false;
};

struct Target {
    GLuint fbo = 0, color = 0, depth = 0;
    int w = 0, h = 0;
    int samples = 0;  // >1: a multisampled colour texture (read per sample by the post passes) and depth renderbuffer
};

struct GpuState {
    Uniforms lit, terrainLit, depth, sky, particle, bloom, composite;
    GLuint emptyVao = 0, instanceVbo = 0, particleVao = 0, particleVbo = 0, particleTbo = 0, quadEbo = 0, whiteTex = 0,
           discTex = 0, grassTex = 0;
    size_t quadCapacity = 0;  // quads the shared index buffer holds
    GLint maxBufferTexels = 0;
    int maxSamples = 0;
    float maxAnisotropy = 1;  // 1: the driver filters without anisotropy
    std::unordered_map<Key, GpuMesh> meshes;
    std::unordered_map<Key, GLuint> textures;
    struct Weights {
        GLuint maps[2] = {0, 0};
    };
    std::unordered_map<Key, Weights> weights;
    Target scene, sceneMsaa, glow;
    GLuint shadowFbo = 0, shadowTex = 0;
    int shadowSize = 0;
    int drawCalls = 0, triangles = 0;
    uint64_t frame = 0;
    size_t instanceCap = 0, particleCap = 0;  // floats per segment
    bool baseInstance = false;                // draws pick their matrices by base instance
    struct LitLocations {
        GLint color = -1, shading = -1, emission = -1, smooth = -1, texScale = -1, hasTex = -1;
    } litLoc;
    std::vector<GLsizei> rangeCounts;
    std::vector<const void*> rangeOffsets;
    int cullState = -1;

    GpuState();
    ~GpuState();
    GpuState(const GpuState&) = delete;
    GpuState& operator=(const GpuState&) = delete;

    /// Draws the packet into the window's framebuffer; figures go into `r`.
    void Execute(const FramePacket& p, FrameResult& r);

    // ---- resources (GlResources.cpp) ----
    static void Free(GpuMesh& m);
    static void FreeTarget(Target& t);
    GLuint Upload(const Texture& t, GLuint id = 0);
    GLuint TextureFor(Key k);
    const GpuMesh* MeshFor(Key k) const;
    void UploadMesh(Key key, const Mesh& m);
    void UploadWeights(const WeightsUpload& u);
    /// Applies the packet's uploads and frees.
    void UpdateResources(const FramePacket& p);
    void EnsureTarget(Target& t, int w, int h, bool withDepth);
    // The scene drawn with `samples` coverage samples per pixel (half-float colour, as the
    // single-sampled target). The post passes read its samples directly: a separate resolve
    // would be one more pass, and a software driver finishes the scene before each pass.
    void EnsureMultisampleTarget(Target& t, int w, int h, int samples);
    void EnsureShadowMap(int size);
    // Two triangles per quad over vertices 4q..4q+3 (corners in the order a strip would take
    // them), for `quads` quads; kept in the billboard VAO, grown by doubling.
    void EnsureQuadIndices(size_t quads);
    void EnsureGrassTexture();
    // Writes `floats` floats at segment (frame % kRing) of `vbo`, growing the ring when needed;
    // returns the float offset of the segment.
    // `maxCap` bounds the growth (the caller keeps `floats` within it).
    size_t WriteRing(GLuint vbo, size_t& cap, size_t floats, const std::function<void(float*)>& fill,
                     size_t maxCap = SIZE_MAX);
    // All instance matrices of the frame in one upload: re-specifying one small buffer per
    // draw makes a software driver wait for the previous draw before every upload.
    size_t UploadInstances(const std::vector<float>& instances);

    // ---- passes (GlPasses.cpp) ----
    void Fullscreen();
    // Back faces of closed meshes are skipped: a software rasteriser sets up and bins every
    // triangle it is given on the calling thread, and half of a closed mesh faces away.
    void SetCulling(bool on);
    // Points the bound mesh's per-instance matrices at the batch's (without base instance).
    void DrawInstanced(const GpuMesh& g, const DrawBatch& b, size_t first);
    // A terrain tile's chunks in `f`, in one draw: neighbouring chunks in index order merge into
    // one range. Back faces are skipped: the camera looks at a height field from above.
    void DrawTerrainChunks(const GpuMesh& g, const DrawBatch& b, const TileDraw& t, size_t first, const Frustum& f);
    void DrawBatches(const FramePacket& p, const std::vector<uint32_t>& list, size_t seg, bool depthOnly);
    void DrawTerrainTiles(const FramePacket& p, size_t seg, Uniforms& u);
    void ShadowPass(const FramePacket& p, size_t seg);
    // Binds the scene target (multisampled or not) and clears it.
    void BeginScene(const FramePacket& p);
    void SkyPass(const FramePacket& p);
    // The lit scene's shared state: camera, sun, ambient light, fog and shadows.
    void UseLitProgram(Uniforms& u, const FramePacket& p);
    void LitPass(const FramePacket& p, size_t seg);
    void BillboardPass(const FramePacket& p);
    // The passes below read the scene from unit 0 (single-sampled) or unit 2 (its samples).
    void BindScene(Uniforms& u, const char* plain, const char* multi);
    void BloomPass(const FramePacket& p);
    void CompositePass(const FramePacket& p);
};

}  // namespace engine::gldraw

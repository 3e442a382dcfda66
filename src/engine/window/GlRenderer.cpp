#include "engine/window/GlRenderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cmath>
#include <cstring>
#include <string>
#include <functional>
#include <memory>
#include <tuple>
#include <unordered_map>

#include "engine/app/Application.h"
#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/PostProcess.h"
#include "engine/render/QualitySettings.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/Sky.h"
#include "engine/window/RenderThread.h"
#include "engine/window/Shaders.h"
#include "engine/window/TerrainMesh.h"
#include "engine/window/UiDraw.h"
#include "engine/terrain/Terrain.h"

namespace engine {

namespace {

GLuint Compile(GLenum type, const char* src) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        Debug::LogErrorFormat("Shader compile failed: {}", log);
    }
    return s;
}

GLuint Program(const char* vs, const char* fs) {
    GLuint p = glCreateProgram();
    GLuint a = Compile(GL_VERTEX_SHADER, vs), b = Compile(GL_FRAGMENT_SHADER, fs);
    glAttachShader(p, a);
    glAttachShader(p, b);
    glLinkProgram(p);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        Debug::LogErrorFormat("Shader link failed: {}", log);
    }
    glDeleteShader(a);
    glDeleteShader(b);
    return p;
}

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

// Whether the transform turns the surface inside out (an odd number of negative scales).
bool Mirrors(const Matrix4x4& m) {
    float det = m(0, 0) * (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) - m(0, 1) * (m(1, 0) * m(2, 2) - m(1, 2) * m(2, 0)) +
                m(0, 2) * (m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0));
    return det < 0;
}

// The six clip planes of a view-projection matrix (rows combined, Gribb-Hartmann), normalised,
// inside where the plane's value is positive.
struct Frustum {
    float p[6][4] = {};
    explicit Frustum(const Matrix4x4& m) {
        for (int i = 0; i < 6; ++i) {
            int row = i / 2;
            float s = (i % 2) ? -1.0f : 1.0f;
            float a = m(3, 0) + s * m(row, 0), b = m(3, 1) + s * m(row, 1), c = m(3, 2) + s * m(row, 2), d = m(3, 3) + s * m(row, 3);
            float len = std::sqrt(a * a + b * b + c * c);
            if (len <= 0) len = 1, a = b = c = 0, d = 1;  // a degenerate plane keeps everything
            p[i][0] = a / len, p[i][1] = b / len, p[i][2] = c / len, p[i][3] = d / len;
        }
    }
    bool Sphere(Vector3 c, float r) const {
        for (const auto& q : p)
            if (q[0] * c.x + q[1] * c.y + q[2] * c.z + q[3] < -r) return false;
        return true;
    }
    // The box's corner farthest along each plane's normal: outside one plane means outside.
    bool Box(Vector3 lo, Vector3 hi) const {
        for (const auto& q : p)
            if (q[0] * (q[0] > 0 ? hi.x : lo.x) + q[1] * (q[1] > 0 ? hi.y : lo.y) + q[2] * (q[2] > 0 ? hi.z : lo.z) + q[3] < 0) return false;
        return true;
    }
};

void Mat(GLint loc, const Matrix4x4& m) { glUniformMatrix4fv(loc, 1, GL_FALSE, m.Data()); }
void Vec3(GLint loc, Vector3 v) { glUniform3f(loc, v.x, v.y, v.z); }
void Col3(GLint loc, Color c) { glUniform3f(loc, c.r, c.g, c.b); }

}  // namespace

// Texture layers a terrain pixel blends (two RGBA8 weight maps).
constexpr int kMaxTerrainLayers = 8;

// A distinct look for each layer slot authored without a texture: grass, rock, sand, snow,
// dirt, forest floor, gravel, clay.
std::shared_ptr<Texture> GeneratedLayerTexture(int slot) {
    struct Look {
        Color a, b;
        float frequency;
    };
    static const Look kLooks[kMaxTerrainLayers] = {
        {{0.30f, 0.50f, 0.20f, 1}, {0.20f, 0.38f, 0.13f, 1}, 5},  {{0.48f, 0.46f, 0.44f, 1}, {0.32f, 0.31f, 0.30f, 1}, 9},
        {{0.80f, 0.73f, 0.52f, 1}, {0.68f, 0.61f, 0.42f, 1}, 7},  {{0.95f, 0.96f, 0.98f, 1}, {0.82f, 0.85f, 0.91f, 1}, 4},
        {{0.45f, 0.33f, 0.22f, 1}, {0.33f, 0.24f, 0.16f, 1}, 6},  {{0.22f, 0.28f, 0.14f, 1}, {0.30f, 0.24f, 0.15f, 1}, 8},
        {{0.58f, 0.56f, 0.52f, 1}, {0.42f, 0.40f, 0.38f, 1}, 14}, {{0.66f, 0.38f, 0.26f, 1}, {0.52f, 0.29f, 0.20f, 1}, 6}};
    const Look& k = kLooks[slot % kMaxTerrainLayers];
    auto t = Texture::Noise(64, k.frequency, k.a, k.b, 101u + static_cast<uint32_t>(slot));
    t->name = "Terrain layer " + std::to_string(slot);
    return t;
}

namespace {
bool gInstancing = true;
// Blades in reach per frame: beyond this the grass costs a software rasteriser more than it adds.
constexpr size_t kMaxGrassBlades = 15000;
// A billboard record: position and size, colour, cosine and sine of the rotation and padding:
// three RGBA32F texels of the buffer texture the billboard stage reads.
constexpr size_t kBillboardFloats = 12;
// Per-frame buffers are rings of three segments written without synchronising: the driver
// never has to wait for (or copy) a buffer the previous frames still read, and no storage
// is re-specified (and reallocated) every frame.
constexpr int kRing = 3;

// CPU time of the calling thread: time a thread spends blocked (on the driver finishing a pass,
// or on the other thread) does not count.
double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

// ---- a frame as the drawing side sees it: values and copies only, nothing the game mutates ----
// GPU resources are named by keys (the address of the mesh, texture or terrain they came from);
// the drawing side only compares keys, it never follows them.
using Key = const void*;

struct MeshUpload {
    Key key = nullptr;
    std::shared_ptr<const Mesh> mesh;  // a copy, or a mesh nothing changes after it is built
};
struct TextureUpload {
    Key key = nullptr;
    std::shared_ptr<const Texture> texture;  // a copy of the version to upload
};
struct WeightsUpload {
    Key key = nullptr;  // the terrain tile
    int resolution = 0;
    std::vector<uint8_t> maps;  // two RGBA8 maps, one after the other
};
struct MaterialDraw {
    Color color, emission;
    int shading = 0;  // 1: unlit
    float smoothness = 0;
    Vector2 textureScale{1, 1};
    Key texture = nullptr;
    int blend = 0;  // 0 opaque, 1 alpha, 2 additive
};
struct TileDraw {
    Key mesh = nullptr, terrain = nullptr;
    std::shared_ptr<const std::vector<TerrainMeshChunk>> chunks;
    Key layers[kMaxTerrainLayers] = {};  // null: white
    float st[kMaxTerrainLayers * 4] = {};
    float weightST[4] = {};
    int layerCount = 0;
};
struct DrawBatch {
    Key mesh = nullptr;
    int material = 0;
    size_t firstFloat = 0;  // in the frame's instance array
    GLsizei instances = 0;
    bool mirrored = false;
    int tile = -1;  // a terrain tile: index into the frame's tiles
    Vector3 origin;
};
struct ParticleDraw {
    size_t first = 0, count = 0;
    bool additive = false;
    Color tint;
    Key texture = nullptr;  // null: the soft disc
};

struct FramePacket {
    uint64_t frame = 0;
    int W = 0, H = 0;
    std::vector<MeshUpload> meshUploads;
    std::vector<TextureUpload> textureUploads;
    std::vector<WeightsUpload> weightUploads;
    std::vector<Key> meshFrees, textureFrees, weightFrees;
    std::vector<MaterialDraw> materials;
    std::vector<DrawBatch> batches;
    std::vector<uint32_t> opaque, blended, casters, tileBatches;  // indices into batches
    std::vector<TileDraw> tiles;
    std::vector<float> instances;  // 16 floats per instance
    bool hasCamera = false, drawSky = false;
    Matrix4x4 viewProj, lightViewProj;
    Frustum viewFrustum{Matrix4x4::Identity()}, lightFrustum{Matrix4x4::Identity()};
    Vector3 camPos, camRight, camUp, sunDir;
    Color background, sunColor, ambient, fogColor;
    SkyMaterial sky;
    int fogMode = -1;
    Vector3 fogParams;
    int shadowMode = 0, shadowMapSize = 0, antiAliasing = 0;
    std::vector<float> billboards;  // particles, then grass
    size_t grassFirst = 0, grassCount = 0, billboardCap = 0;
    std::vector<ParticleDraw> particles;
    float bloomIntensity = 0, bloomThreshold = 0;
    bool grading = false;
    float exposure = 0, saturation = 0, contrast = 0, vignette = 0, grain = 0;
    Color filter, vignetteColor;
    UiDraw::UiFrame ui;
};

struct FrameResult {
    int drawCalls = 0, triangles = 0;
    double cpuSeconds = 0;  // CPU time of the drawing thread for the frame
    bool ready = false;
};

}  // namespace

// ---- the drawing side: GL objects, used only on the thread that has the context ----
struct GpuState {
    Uniforms lit, terrainLit, depth, sky, particle, bloom, composite;
    GLuint emptyVao = 0, instanceVbo = 0, particleVao = 0, particleVbo = 0, particleTbo = 0, quadEbo = 0, whiteTex = 0, discTex = 0, grassTex = 0;
    size_t quadCapacity = 0;  // quads the shared index buffer holds
    GLint maxBufferTexels = 0;
    int maxSamples = 0;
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

    GpuState() {
        lit.program = Program(shaders::kLitVs, shaders::LitFragment(shaders::kLitFs).c_str());
        terrainLit.program = Program(shaders::kLitVs, shaders::LitFragment(shaders::kTerrainFs).c_str());
        litLoc = {lit["uColor"], lit["uShading"], lit["uEmission"], lit["uSmooth"], lit["uTexScale"], lit["uHasTex"]};
        baseInstance = epoxy_gl_version() >= 42 || epoxy_has_gl_extension("GL_ARB_base_instance");
        depth.program = Program(shaders::kDepthVs, shaders::kDepthFs);
        sky.program = Program(shaders::kFullscreenVs, shaders::kSkyFs);
        particle.program = Program(shaders::kParticleVs, shaders::kParticleFs);
        bloom.program = Program(shaders::kFullscreenVs, shaders::kBloomFs);
        composite.program = Program(shaders::kFullscreenVs, shaders::kCompositeFs);
        glGenVertexArrays(1, &emptyVao);
        glGenBuffers(1, &instanceVbo);
        // Billboards (particles, grass) read their records from a buffer texture by vertex
        // index: one indexed draw of plain quads instead of an instance per billboard, which a
        // software driver runs through its whole vertex pipeline once per instance.
        glGenVertexArrays(1, &particleVao);
        glGenBuffers(1, &particleVbo);
        glGenBuffers(1, &quadEbo);
        glGenTextures(1, &particleTbo);
        Texture white(1, 1, Color::White());
        whiteTex = Upload(white);
        auto disc = Texture::SoftDisc(64);
        discTex = Upload(*disc);
        glGetIntegerv(GL_MAX_TEXTURE_BUFFER_SIZE, &maxBufferTexels);
        // A colour texture may take fewer samples than a renderbuffer.
        GLint colour = 0;
        glGetIntegerv(GL_MAX_COLOR_TEXTURE_SAMPLES, &colour);
        glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
        maxSamples = std::max(std::min(maxSamples, colour), 1);
    }

    ~GpuState() {
        for (auto& [k, m] : meshes) Free(m);
        for (auto& [k, t] : textures) glDeleteTextures(1, &t);
        for (auto& [k, w] : weights) glDeleteTextures(2, w.maps);
        FreeTarget(scene);
        FreeTarget(sceneMsaa);
        FreeTarget(glow);
        if (shadowFbo) glDeleteFramebuffers(1, &shadowFbo);
        if (shadowTex) glDeleteTextures(1, &shadowTex);
        GLuint texs[] = {whiteTex, discTex, grassTex};
        glDeleteTextures(3, texs);
        glDeleteBuffers(1, &instanceVbo);
        glDeleteBuffers(1, &particleVbo);
        glDeleteBuffers(1, &quadEbo);
        glDeleteTextures(1, &particleTbo);
        glDeleteVertexArrays(1, &emptyVao);
        glDeleteVertexArrays(1, &particleVao);
        for (auto* u : {&lit, &terrainLit, &depth, &sky, &particle, &bloom, &composite}) glDeleteProgram(u->program);
    }

    static void Free(GpuMesh& m) {
        glDeleteVertexArrays(1, &m.vao);
        glDeleteBuffers(1, &m.vbo);
        glDeleteBuffers(1, &m.ebo);
        m = {};
    }

    static void FreeTarget(Target& t) {
        if (t.fbo) glDeleteFramebuffers(1, &t.fbo);
        if (t.color) glDeleteTextures(1, &t.color);
        if (t.depth) glDeleteRenderbuffers(1, &t.depth);
        t = {};
    }

    GLuint Upload(const Texture& t, GLuint id = 0) {
        if (!id) glGenTextures(1, &id);
        glBindTexture(GL_TEXTURE_2D, id);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t.width(), t.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, t.pixels().data());
        glGenerateMipmap(GL_TEXTURE_2D);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, t.smooth ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, t.smooth ? GL_LINEAR : GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        return id;
    }

    GLuint TextureFor(Key k) {
        if (!k) return whiteTex;
        auto it = textures.find(k);
        return it != textures.end() ? it->second : whiteTex;
    }

    const GpuMesh* MeshFor(Key k) const {
        auto it = meshes.find(k);
        return it != meshes.end() ? &it->second : nullptr;
    }

    void UploadMesh(Key key, const Mesh& m) {
        GpuMesh& g = meshes[key];
        if (!g.vao) {
            glGenVertexArrays(1, &g.vao);
            glGenBuffers(1, &g.vbo);
            glGenBuffers(1, &g.ebo);
        }
        // Interleaved position, normal, uv, colour; missing normals are computed here.
        std::vector<Vector3> normals = m.normals;
        if (normals.size() != m.vertices.size()) {
            Mesh copy = m;
            copy.RecalculateNormals();
            normals = copy.normals;
        }
        size_t n = m.vertices.size();
        std::vector<float> data;
        data.reserve(n * 12);
        for (size_t i = 0; i < n; ++i) {
            Vector3 p = m.vertices[i], nn = normals[i];
            Vector2 uv = i < m.uv.size() ? m.uv[i] : Vector2{};
            Color c = i < m.colors.size() ? m.colors[i] : Color::White();
            data.insert(data.end(), {p.x, p.y, p.z, nn.x, nn.y, nn.z, uv.x, uv.y, c.r, c.g, c.b, c.a});
        }
        std::vector<uint32_t> idx;
        idx.reserve(m.triangles.size());
        for (size_t i = 0; i + 2 < m.triangles.size(); i += 3)
            if (m.triangles[i] < n && m.triangles[i + 1] < n && m.triangles[i + 2] < n)
                idx.insert(idx.end(), {m.triangles[i], m.triangles[i + 1], m.triangles[i + 2]});
        glBindVertexArray(g.vao);
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
        const GLsizei stride = 12 * sizeof(float);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(6 * sizeof(float)));
        glEnableVertexAttribArray(3);
        glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(8 * sizeof(float)));
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ebo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(uint32_t)), idx.data(), GL_STATIC_DRAW);
        // Per-instance model matrices come from the shared instance buffer (attributes 4..7).
        glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
        for (int c = 0; c < 4; ++c) {
            glEnableVertexAttribArray(4 + c);
            glVertexAttribPointer(4 + c, 4, GL_FLOAT, GL_FALSE, 16 * sizeof(float), reinterpret_cast<void*>(c * 4 * sizeof(float)));
            glVertexAttribDivisor(4 + c, 1);
        }
        glBindVertexArray(0);
        g.indexCount = static_cast<GLsizei>(idx.size());
        g.closed = m.closed;
    }

    void UploadWeights(const WeightsUpload& u) {
        Weights& w = weights[u.key];
        if (!w.maps[0]) glGenTextures(2, w.maps);
        const size_t cells = static_cast<size_t>(u.resolution) * u.resolution;
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        for (int i = 0; i < 2; ++i) {
            glBindTexture(GL_TEXTURE_2D, w.maps[i]);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, u.resolution, u.resolution, 0, GL_RGBA, GL_UNSIGNED_BYTE, u.maps.data() + i * cells * 4);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        }
    }


    void EnsureTarget(Target& t, int w, int h, bool withDepth) {
        if (t.fbo && t.w == w && t.h == h) return;
        FreeTarget(t);
        t.w = w;
        t.h = h;
        glGenFramebuffers(1, &t.fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
        glGenTextures(1, &t.color);
        glBindTexture(GL_TEXTURE_2D, t.color);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, w, h, 0, GL_RGBA, GL_FLOAT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.color, 0);
        if (withDepth) {
            glGenRenderbuffers(1, &t.depth);
            glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depth);
        }
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) Debug::LogError("Render target is incomplete");
    }

    // The scene drawn with `samples` coverage samples per pixel (half-float colour, as the
    // single-sampled target). The post passes read its samples directly: a separate resolve
    // would be one more pass, and a software driver finishes the scene before each pass.
    void EnsureMultisampleTarget(Target& t, int w, int h, int samples) {
        if (samples <= 1) {
            FreeTarget(t);
            return;
        }
        if (t.fbo && t.w == w && t.h == h && t.samples == samples) return;
        FreeTarget(t);
        t.w = w;
        t.h = h;
        t.samples = samples;
        glGenFramebuffers(1, &t.fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
        glGenTextures(1, &t.color);
        glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, t.color);
        glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, samples, GL_RGBA16F, w, h, GL_TRUE);
        glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D_MULTISAMPLE, t.color, 0);
        glGenRenderbuffers(1, &t.depth);
        glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, w, h);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depth);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            Debug::LogError("Multisampled render target is incomplete; drawing without anti-aliasing");
            FreeTarget(t);
        }
    }

    void EnsureShadowMap(int size) {
        if (size == shadowSize) return;
        if (shadowFbo) glDeleteFramebuffers(1, &shadowFbo);
        if (shadowTex) glDeleteTextures(1, &shadowTex);
        shadowFbo = shadowTex = 0;
        shadowSize = size;
        if (size <= 0) return;
        glGenTextures(1, &shadowTex);
        glBindTexture(GL_TEXTURE_2D, shadowTex);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        glGenFramebuffers(1, &shadowFbo);
        glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex, 0);
        glDrawBuffer(GL_NONE);
        glReadBuffer(GL_NONE);
    }

    // Two triangles per quad over vertices 4q..4q+3 (corners in the order a strip would take
    // them), for `quads` quads; kept in the billboard VAO, grown by doubling.
    void EnsureQuadIndices(size_t quads) {
        if (quads <= quadCapacity) return;
        quadCapacity = std::max({quads, quadCapacity * 2, size_t{1024}});
        std::vector<uint32_t> idx;
        idx.reserve(quadCapacity * 6);
        for (uint32_t q = 0; q < quadCapacity; ++q) {
            uint32_t v = q * 4;
            idx.insert(idx.end(), {v, v + 1, v + 2, v + 2, v + 1, v + 3});
        }
        glBindVertexArray(particleVao);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadEbo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(uint32_t)), idx.data(), GL_STATIC_DRAW);
    }

    void Fullscreen() {
        glBindVertexArray(emptyVao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        ++drawCalls;
    }

    // Writes `floats` floats at segment (frame % kRing) of `vbo`, growing the ring when needed;
    // returns the float offset of the segment.
    // `maxCap` bounds the growth (the caller keeps `floats` within it).
    size_t WriteRing(GLuint vbo, size_t& cap, size_t floats, const std::function<void(float*)>& fill, size_t maxCap = SIZE_MAX) {
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        if (floats > cap) {
            cap = std::max(floats, std::min(std::max(cap * 2, size_t{4096}), maxCap));
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(kRing * cap * sizeof(float)), nullptr, GL_DYNAMIC_DRAW);
        }
        const size_t seg = (frame % kRing) * cap;
        if (floats == 0) return seg;
        void* p = glMapBufferRange(GL_ARRAY_BUFFER, static_cast<GLintptr>(seg * sizeof(float)), static_cast<GLsizeiptr>(floats * sizeof(float)),
                                   GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_UNSYNCHRONIZED_BIT);
        if (p) {
            fill(static_cast<float*>(p));
            glUnmapBuffer(GL_ARRAY_BUFFER);
        } else {
            std::vector<float> tmp(floats);
            fill(tmp.data());
            glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(seg * sizeof(float)), static_cast<GLsizeiptr>(floats * sizeof(float)), tmp.data());
        }
        return seg;
    }
    // All instance matrices of the frame in one upload: re-specifying one small buffer per

    // All instance matrices of the frame in one upload: re-specifying one small buffer per
    // draw makes a software driver wait for the previous draw before every upload.
    size_t UploadInstances(const std::vector<float>& instances) {
        return WriteRing(instanceVbo, instanceCap, instances.size(),
                         [&](float* out) { std::memcpy(out, instances.data(), instances.size() * sizeof(float)); });
    }
    // Back faces of closed meshes are skipped: a software rasteriser sets up and bins every
    // triangle it is given on the calling thread, and half of a closed mesh faces away.
    void SetCulling(bool on) {
        if (cullState == static_cast<int>(on)) return;
        if (on) glEnable(GL_CULL_FACE);
        else glDisable(GL_CULL_FACE);
        cullState = on;
    }
    // Points the bound mesh's per-instance matrices at the batch's (without base instance).
    void DrawInstanced(const GpuMesh& g, const DrawBatch& b, size_t first) {
        SetCulling(g.closed && !b.mirrored);
        glBindVertexArray(g.vao);
        if (baseInstance) {
            glDrawElementsInstancedBaseInstance(GL_TRIANGLES, g.indexCount, GL_UNSIGNED_INT, nullptr, b.instances, static_cast<GLuint>(first / 16));
        } else {
            glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
            for (int c = 0; c < 4; ++c)
                glVertexAttribPointer(4 + c, 4, GL_FLOAT, GL_FALSE, 16 * sizeof(float), reinterpret_cast<void*>((first + c * 4) * sizeof(float)));
            glDrawElementsInstanced(GL_TRIANGLES, g.indexCount, GL_UNSIGNED_INT, nullptr, b.instances);
        }
        ++drawCalls;
        triangles += g.indexCount / 3 * b.instances;
    }
    // A terrain tile's chunks in `f`, in one draw: neighbouring chunks in index order merge into
    // one range. Back faces are skipped: the camera looks at a height field from above.
    void DrawTerrainChunks(const GpuMesh& g, const DrawBatch& b, const TileDraw& t, size_t first, const Frustum& f) {
        if (!t.chunks) return;
        const Vector3 origin = b.origin;
        rangeCounts.clear();
        rangeOffsets.clear();
        uint32_t end = UINT32_MAX;
        int tris = 0;
        for (const TerrainMeshChunk& c : *t.chunks) {
            if (!f.Box(c.lo + origin, c.hi + origin)) continue;
            if (c.first == end) rangeCounts.back() += static_cast<GLsizei>(c.count);
            else {
                rangeCounts.push_back(static_cast<GLsizei>(c.count));
                rangeOffsets.push_back(reinterpret_cast<const void*>(static_cast<uintptr_t>(c.first) * sizeof(uint32_t)));
            }
            end = c.first + c.count;
            tris += static_cast<int>(c.count / 3);
        }
        if (rangeCounts.empty()) return;
        SetCulling(true);
        glBindVertexArray(g.vao);
        glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
        for (int c = 0; c < 4; ++c)
            glVertexAttribPointer(4 + c, 4, GL_FLOAT, GL_FALSE, 16 * sizeof(float), reinterpret_cast<void*>((first + c * 4) * sizeof(float)));
        if (rangeCounts.size() == 1) glDrawElements(GL_TRIANGLES, rangeCounts[0], GL_UNSIGNED_INT, rangeOffsets[0]);
        else glMultiDrawElements(GL_TRIANGLES, rangeCounts.data(), GL_UNSIGNED_INT, rangeOffsets.data(), static_cast<GLsizei>(rangeCounts.size()));
        ++drawCalls;
        triangles += tris;
    }

    void DrawBatches(const FramePacket& p, const std::vector<uint32_t>& list, size_t seg, bool depthOnly);
    void DrawTerrainTiles(const FramePacket& p, size_t seg, Uniforms& u);
    void Execute(const FramePacket& p, FrameResult& r);
};

void GpuState::DrawBatches(const FramePacket& p, const std::vector<uint32_t>& list, size_t seg, bool depthOnly) {
    // Material uniforms, texture and blend state change only between materials.
    int current = -1;
    int blendState = -1;  // 0 opaque, 1 alpha, 2 additive
    for (uint32_t i : list) {
        const DrawBatch& b = p.batches[i];
        const GpuMesh* g = MeshFor(b.mesh);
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
                    glDepthMask(GL_FALSE);
                }
                blendState = m.blend;
            }
        }
        if (b.tile >= 0) DrawTerrainChunks(*g, b, p.tiles[static_cast<size_t>(b.tile)], b.firstFloat + seg, p.lightFrustum);
        else DrawInstanced(*g, b, b.firstFloat + seg);
    }
    SetCulling(false);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
}

void GpuState::DrawTerrainTiles(const FramePacket& p, size_t seg, Uniforms& u) {
    // Neighbouring tiles of one streaming terrain share their layers: bind and set them once.
    GLuint bound[kMaxTerrainLayers] = {};
    float boundSt[kMaxTerrainLayers * 4] = {};
    bool stSet = false;
    const GLint stLoc = u["uLayerST"], weightLoc = u["uWeightST"], originLoc = u["uTileOrigin"], countLoc = u["uLayerCount"];
    for (uint32_t i : p.tileBatches) {
        const DrawBatch& b = p.batches[i];
        if (b.tile < 0) continue;
        const TileDraw& t = p.tiles[static_cast<size_t>(b.tile)];
        auto w = weights.find(t.terrain);
        const GpuMesh* g = MeshFor(b.mesh);
        if (w == weights.end() || !g) continue;
        for (int l = 0; l < kMaxTerrainLayers; ++l) {
            GLuint id = TextureFor(t.layers[l]);
            if (id != bound[l]) {
                glActiveTexture(GL_TEXTURE4 + l);
                glBindTexture(GL_TEXTURE_2D, id);
                bound[l] = id;
            }
        }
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
    const int W = p.W, H = p.H;

    // ---- resources: what changed since the last frame, then what is gone ----
    for (const MeshUpload& u : p.meshUploads) UploadMesh(u.key, *u.mesh);
    for (const TextureUpload& u : p.textureUploads) textures[u.key] = Upload(*u.texture, textures[u.key]);
    for (const WeightsUpload& u : p.weightUploads) UploadWeights(u);
    for (Key k : p.meshFrees)
        if (auto it = meshes.find(k); it != meshes.end()) {
            Free(it->second);
            meshes.erase(it);
        }
    for (Key k : p.textureFrees)
        if (auto it = textures.find(k); it != textures.end()) {
            glDeleteTextures(1, &it->second);
            textures.erase(it);
        }
    for (Key k : p.weightFrees)
        if (auto it = weights.find(k); it != weights.end()) {
            glDeleteTextures(2, it->second.maps);
            weights.erase(it);
        }
    const size_t seg = UploadInstances(p.instances);

    // ---- sun and shadows ----
    EnsureShadowMap(p.shadowMapSize);
    if (p.shadowMapSize > 0) {
        glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
        glViewport(0, 0, shadowSize, shadowSize);
        glClear(GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(2.0f, 4.0f);
        glUseProgram(depth.program);
        Mat(depth["uLightViewProj"], p.lightViewProj);
        DrawBatches(p, p.casters, seg, true);
        glDisable(GL_POLYGON_OFFSET_FILL);
    }

    // ---- the scene into the HDR target ----
    EnsureMultisampleTarget(sceneMsaa, W, H, std::min(p.antiAliasing, maxSamples));
    // The single-sampled target is only drawn into without multisampling.
    if (sceneMsaa.fbo) FreeTarget(scene);
    else EnsureTarget(scene, W, H, true);
    glBindFramebuffer(GL_FRAMEBUFFER, sceneMsaa.fbo ? sceneMsaa.fbo : scene.fbo);
    glViewport(0, 0, W, H);
    glClearColor(p.background.r, p.background.g, p.background.b, 1);
    // The sky covers every pixel: clearing the colour under it would be a wasted pass over the
    // (possibly multisampled) target.
    glClear(p.drawSky ? GL_DEPTH_BUFFER_BIT : GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (p.drawSky) {
        const SkyMaterial& s = p.sky;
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
    if (p.hasCamera) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        // The lit scene's shared state: camera, sun, ambient light, fog and shadows.
        auto useLitProgram = [&](Uniforms& u) {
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
            glUniform1f(u["uShadowTexel"], shadowSize > 0 ? 1.0f / shadowSize : 0.0f);
        };
        useLitProgram(lit);
        glUniform1i(lit["uTex"], 0);
        glUniform1i(lit["uShadow"], 1);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, p.shadowMode ? shadowTex : 0);
        DrawBatches(p, p.opaque, seg, false);
        if (!p.tileBatches.empty()) {
            Uniforms& u = terrainLit;
            useLitProgram(u);
            glUniform2f(u["uTexScale"], 1, 1);
            glUniform1i(u["uShadow"], 1);
            glUniform1i(u["uWeights0"], 2);
            glUniform1i(u["uWeights1"], 3);
            static const char* kLayerNames[kMaxTerrainLayers] = {"uLayer0", "uLayer1", "uLayer2", "uLayer3",
                                                                 "uLayer4", "uLayer5", "uLayer6", "uLayer7"};
            for (int i = 0; i < kMaxTerrainLayers; ++i) glUniform1i(u[kLayerNames[i]], 4 + i);
            DrawTerrainTiles(p, seg, u);
        }
        // Blended surfaces far to near (sorted when the frame was prepared).
        DrawBatches(p, p.blended, seg, false);

        // ---- particles: one billboard draw per system ----
        glUseProgram(particle.program);
        Mat(particle["uViewProj"], p.viewProj);
        Vec3(particle["uCamRight"], p.camRight);
        Vec3(particle["uCamUp"], p.camUp);
        glUniform1i(particle["uTex"], 0);
        glEnable(GL_BLEND);
        glDepthMask(GL_FALSE);
        const std::vector<float>& data = p.billboards;
        const size_t particleSeg = WriteRing(particleVbo, particleCap, data.size(), [&](float* out) {
            std::memcpy(out, data.data(), data.size() * sizeof(float));
        }, p.billboardCap);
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
            // All grass of all tiles in one draw, depth-written so blades sort themselves.
            if (!grassTex) {
                Texture blades(32, 32, Color::Clear());
                for (int b = 0; b < 5; ++b) {
                    int x0 = 4 + b * 6, top = 18 + (b * 7) % 13;
                    for (int y = 0; y < top; ++y)
                        for (int w = -1; w <= 1; ++w)
                            if (std::abs(w) <= (top - y) * 2 / top) blades.SetPixel(x0 + w + (y * (b % 2 ? 1 : -1)) / 12, y, {1, 1, 1, 1});
                }
                grassTex = Upload(blades);
            }
            glDisable(GL_BLEND);
            glDepthMask(GL_TRUE);
            glUniform4f(particle["uTint"], 1, 1, 1, 1);
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, grassTex);
            glUniform1i(particle["uAlphaTest"], 1);
            drawQuads(p.grassFirst, p.grassCount);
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

    // ---- post-processing and composite to the window ----
    glDisable(GL_DEPTH_TEST);
    // The passes below read the scene from unit 0 (single-sampled) or unit 2 (its samples).
    const int sceneSamples = sceneMsaa.fbo ? sceneMsaa.samples : 1;
    auto bindScene = [&](Uniforms& u, const char* plain, const char* multi) {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, sceneSamples > 1 ? whiteTex : scene.color);
        glActiveTexture(GL_TEXTURE2);
        glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, sceneSamples > 1 ? sceneMsaa.color : 0);
        glUniform1i(u[plain], 0);
        glUniform1i(u[multi], 2);
        glUniform1i(u["uSamples"], sceneSamples);
        glActiveTexture(GL_TEXTURE0);
    };
    if (p.bloomIntensity > 0) {
        // One pass at an eighth of the resolution: every pass costs a software rasteriser a
        // flush, and a glow this soft needs no more texels.
        int bw = std::max(W / 8, 1), bh = std::max(H / 8, 1);
        EnsureTarget(glow, bw, bh, false);
        glViewport(0, 0, bw, bh);
        glBindFramebuffer(GL_FRAMEBUFFER, glow.fbo);
        glUseProgram(bloom.program);
        bindScene(bloom, "uSrc", "uSrcMS");
        glUniform1f(bloom["uThreshold"], p.bloomThreshold);
        glUniform2f(bloom["uStep"], 0.6f / bw, 0.6f / bh);
        Fullscreen();
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, W, H);
    glUseProgram(composite.program);
    bindScene(composite, "uScene", "uSceneMS");
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, p.bloomIntensity > 0 ? glow.color : whiteTex);
    glUniform1i(composite["uBloom"], 1);
    glUniform1f(composite["uBloomIntensity"], p.bloomIntensity);
    glUniform1i(composite["uGrading"], p.grading ? 1 : 0);
    if (p.grading) {
        glUniform1f(composite["uExposure"], p.exposure);
        glUniform1f(composite["uSaturation"], p.saturation);
        glUniform1f(composite["uContrast"], p.contrast);
        Col3(composite["uFilter"], p.filter);
    }
    glUniform1f(composite["uVignette"], p.vignette);
    Col3(composite["uVignetteColor"], p.vignetteColor);
    glUniform1f(composite["uGrain"], p.grain);
    glUniform1f(composite["uTime"], static_cast<float>(p.frame) * 0.618f);
    glUniform2f(composite["uResolution"], static_cast<float>(W), static_cast<float>(H));
    Fullscreen();
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);
    glActiveTexture(GL_TEXTURE0);

    // ---- UI ----
    drawCalls += UiDraw::DrawFrame(p.ui);
    glBindVertexArray(0);

    r.drawCalls = drawCalls;
    r.triangles = triangles;
    r.cpuSeconds = ThreadCpuSeconds() - cpu0;
    r.ready = true;
}

// ---- the preparing side: reads the scene on the main thread, fills a packet ----
struct GlRenderer::Impl {
    RenderThread* thread = nullptr;  // null: drawn on the calling thread
    std::unique_ptr<GpuState> gpu;
    GLint maxBufferTexels = 0;
    // Two packets: one is filled while the other may still be drawn.
    FramePacket packets[2];
    FrameResult results[2];
    int slot = 0;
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
            building->meshUploads.push_back({m.get(), immutable ? std::shared_ptr<const Mesh>(m) : std::make_shared<const Mesh>(*m)});
        return true;
    }
    Key TrackTexture(const std::shared_ptr<Texture>& tex) {
        if (!tex) return nullptr;
        if (Changed(textureTrack, tex)) building->textureUploads.push_back({tex.get(), std::make_shared<const Texture>(*tex)});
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
        if ((e.errors.empty() || e.heights != t.flushedHeightsVersion()) && d.heightsVersion() == t.flushedHeightsVersion()) {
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
        std::vector<float> models;  // 16 floats per instance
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

    void Prepare(RenderWorld& world, FramePacket& p);
    void Publish(const FrameResult& r, RenderStats& stats) {
        if (!r.ready) return;
        stats.drawCalls = r.drawCalls;
        stats.triangles = r.triangles;
        stats.glCpuSeconds = r.cpuSeconds;
    }
    // Waits for the frame in flight and reports its drawing figures.
    int inFlight = -1;  // the slot the drawing thread was last handed
    void Sync(RenderStats* stats) {
        if (thread) thread->WaitIdle();
        if (inFlight < 0) return;
        if (stats) Publish(results[inFlight], *stats);
        inFlight = -1;
    }
    void Render(RenderWorld& world);
};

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

void GlRenderer::Impl::Render(RenderWorld& world) {
    auto t0 = std::chrono::steady_clock::now();
    const double cpu0 = ThreadCpuSeconds();
    RenderStats& stats = world.stats();
    FramePacket& p = packets[slot];
    // Filled while the drawing side may still be on the previous packet.
    Prepare(world, p);
    const double prepared = ThreadCpuSeconds();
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
    stats.cpuSeconds = ThreadCpuSeconds() - cpu0;
    if (!thread) stats.glCpuSeconds = std::max(stats.cpuSeconds - stats.prepareCpuSeconds, 0.0);
    stats.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void GlRenderer::SetInstancing(bool on) { gInstancing = on; }
bool GlRenderer::instancing() { return gInstancing; }

GlRenderer::GlRenderer(RenderThread* thread) : impl_(std::make_unique<Impl>()) {
    impl_->thread = thread;
    auto make = [this] { impl_->gpu = std::make_unique<GpuState>(); };
    if (thread) thread->Call(make);
    else make();
    impl_->maxBufferTexels = impl_->gpu->maxBufferTexels;
}

GlRenderer::~GlRenderer() {
    impl_->Sync(nullptr);
    auto drop = [this] { impl_->gpu.reset(); };
    if (impl_->thread) impl_->thread->Call(drop);
    else drop();
}

void GlRenderer::RenderFrame(RenderWorld& world) { impl_->Render(world); }

void GlRenderer::Sync(RenderStats* stats) { impl_->Sync(stats); }

void GlRenderer::SetThread(RenderThread* thread) {
    impl_->Sync(nullptr);
    impl_->thread = thread;
}

bool GlRenderer::threaded() const { return impl_->thread != nullptr; }

}  // namespace engine

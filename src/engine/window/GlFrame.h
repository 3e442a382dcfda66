#pragma once
// A frame as the drawing side sees it: plain values and copies, nothing the game mutates. The
// preparing side (main thread) fills one; the GL passes (render thread or main) draw from it.
#include <epoxy/gl.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Vector.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Sky.h"
#include "engine/window/TerrainMesh.h"
#include "engine/window/UiDraw.h"

namespace engine {

// Texture layers a terrain pixel blends (two RGBA8 weight maps).
constexpr int kMaxTerrainLayers = 8;

/// A distinct look for each layer slot authored without a texture: grass, rock, sand, snow,
/// dirt, forest floor, gravel, clay.
std::shared_ptr<Texture> GeneratedLayerTexture(int slot);

namespace gldraw {

// A billboard record: position and size, colour, cosine and sine of the rotation and padding:
// three RGBA32F texels of the buffer texture the billboard stage reads.
constexpr size_t kBillboardFloats = 12;
// Per-frame buffers are rings of three segments written without synchronising: the driver
// never has to wait for (or copy) a buffer the previous frames still read, and no storage
// is re-specified (and reallocated) every frame.
constexpr int kRing = 3;

// CPU time of the calling thread: time a thread spends blocked (on the driver finishing a pass,
// or on the other thread) does not count.
inline double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

// The six clip planes of a view-projection matrix (rows combined, Gribb-Hartmann), normalised,
// inside where the plane's value is positive.
struct Frustum {
    float p[6][4] = {};
    explicit Frustum(const Matrix4x4& m) {
        for (int i = 0; i < 6; ++i) {
            int row = i / 2;
            float s = (i % 2) ? -1.0f : 1.0f;
            float a = m(3, 0) + s * m(row, 0), b = m(3, 1) + s * m(row, 1), c = m(3, 2) + s * m(row, 2),
                  d = m(3, 3) + s * m(row, 3);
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
            if (q[0] * (q[0] > 0 ? hi.x : lo.x) + q[1] * (q[1] > 0 ? hi.y : lo.y) + q[2] * (q[2] > 0 ? hi.z : lo.z) +
                    q[3] <
                0)
                return false;
        return true;
    }
};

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
    bool postAntiAliasing = false;
    std::vector<float> billboards;  // particles, then grass
    size_t grassFirst = 0, grassCount = 0, billboardCap = 0;
    std::vector<ParticleDraw> particles;
    float bloomIntensity = 0, bloomThreshold = 0;
    bool grading = false;
    float exposure = 0, saturation = 0, contrast = 0, vignette = 0, grain = 0;
    Color filter, vignetteColor;
    Vector3 greyWeights{0.2126f, 0.7152f, 0.0722f};
    UiDraw::UiFrame ui;
};

struct FrameResult {
    int drawCalls = 0, triangles = 0;
    double cpuSeconds = 0;  // CPU time of the drawing thread for the frame
    bool ready = false;
};

}  // namespace gldraw
}  // namespace engine

// Real pixels from the offscreen window: the Showcase scene, post effects, markers and shadows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/app/SceneManager.h"
#include "engine/core/Core.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/PostProcess.h"
#include "engine/render/QualitySettings.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/RenderWorld.h"
#include "engine/terrain/Terrain.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/TargetMarker.h"
#include "engine/ui/Text.h"
#include "engine/window/TerrainMesh.h"
#include "engine/window/WindowFixture.h"
#include "scenes/Showcase.h"

namespace {

using namespace engine;
using korvath::test::Difference;
using korvath::test::Mean;

class RenderPixelsTest : public korvath::test::WindowTest {
protected:
    int W = kWidth, H = kHeight;
    // Pixels close to `c` (each channel within `tol`) inside a rectangle from the top-left.
    int CountNear(const std::vector<uint8_t>& px, int x0, int y0, int x1, int y1, Color c, int tol = 40) const {
        int n = 0;
        for (int y = std::max(y0, 0); y < std::min(y1, H); ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, W); ++x) {
                const uint8_t* p = &px[(static_cast<size_t>(y) * W + x) * 4];
                if (std::abs(p[0] - c.r * 255) <= tol && std::abs(p[1] - c.g * 255) <= tol &&
                    std::abs(p[2] - c.b * 255) <= tol)
                    ++n;
            }
        return n;
    }
};

TEST_F(RenderPixelsTest, ShowcaseIsDrawnWithDistinctSkyGroundAndTextAndFewDrawCalls) {
    korvath::RegisterShowcase();
    ASSERT_TRUE(SceneManager::LoadSceneNow("Showcase"));
    auto px = Frame(10);
    // Not blank: the picture varies.
    auto whole = Mean(px, W, 0, 0, W, H);
    double var = 0;
    for (size_t i = 0; i < px.size(); i += 4) var += (px[i + 1] - whole.g) * (px[i + 1] - whole.g);
    EXPECT_GT(var / (px.size() / 4), 100.0);

    // Sky (upper middle) is blue, the ground (lower left, under the widgets) is green.
    auto sky = Mean(px, W, W * 2 / 5, H / 8, W * 3 / 5, H / 4);
    auto ground = Mean(px, W, W / 20, H * 3 / 4, W / 4, H * 4 / 5);
    EXPECT_GT(sky.b, sky.g);
    EXPECT_GT(ground.g, ground.b + 20);
    EXPECT_GT(std::abs(sky.b - ground.b), 40);

    // The title label (top-left) holds near-white text pixels; blanking it removes them.
    auto* title = GameObject::Find("Canvas/Title")->GetComponent<Text>();
    Rect r = title->ScreenRect();
    int x0 = static_cast<int>(r.x), y0 = H - static_cast<int>(r.y + r.height), x1 = static_cast<int>(r.x + r.width),
        y1 = H - static_cast<int>(r.y);
    int withText = CountNear(px, x0, y0, x1, y1, Color::White(), 30);
    title->text.clear();
    auto blank = Frame();
    int without = CountNear(blank, x0, y0, x1, y1, Color::White(), 30);
    EXPECT_GT(withText, 150);
    EXPECT_LT(without, withText / 5);

    const RenderStats& s = eng->GetSubsystem<RenderWorld>().stats();
    EXPECT_LE(s.drawCalls, 150);
    EXPECT_GT(s.drawCalls, 5);
    EXPECT_GT(s.particles, 0);
}

TEST_F(RenderPixelsTest, BloomMakesAGlowAroundAnEmissiveObject) {
    Camera* cam = MakeCamera({0, 0, -6}, {0, 0, 0});
    cam->usePostProcessing = true;
    auto glow = Material::Create({1, 1, 1}, ShaderKind::Unlit);
    glow->emissionColor = {3, 3, 3};
    Solid(PrimitiveMesh::Sphere(0.5f), glow, {0, 0, 0});
    auto* vol = GameObject::Create("Volume")->AddComponent<PostProcessVolume>();
    vol->profile->bloom.intensity = 2;
    auto plain = Frame(2);
    vol->profile->bloom.active = true;
    auto bloomed = Frame(2);
    // The ring just outside the sphere's silhouette brightens.
    int cx = W / 2, cy = H / 2, rpx = static_cast<int>(H * 0.5f / (std::tan(30 * Mathf::Deg2Rad) * 6) * 0.5f);
    auto ringPlain = Mean(plain, W, cx + rpx + 4, cy - 4, cx + rpx + 20, cy + 4);
    auto ringBloom = Mean(bloomed, W, cx + rpx + 4, cy - 4, cx + rpx + 20, cy + 4);
    EXPECT_LT(ringPlain.r, 10);
    EXPECT_GT(ringBloom.r, ringPlain.r + 15);
    // Without the camera's post-processing switch nothing changes.
    cam->usePostProcessing = false;
    EXPECT_LT(Difference(Frame(2), plain), 0.5);
}

TEST_F(RenderPixelsTest, NightVisionEffectsChangeThePictureMeasurably) {
    Camera* cam = MakeCamera({0, 2, -8}, {0, 0, 0});
    cam->usePostProcessing = true;
    cam->clearFlags = CameraClearFlags::Skybox;
    GameObject::Create("Sun")->AddComponent<Light>()->transform()->SetEulerAngles({50, 20, 0});
    Solid(PrimitiveMesh::Plane(40), Material::Create({0.6f, 0.4f, 0.3f}), {0, 0, 0});
    Solid(PrimitiveMesh::Box({2, 2, 2}), Material::Create({0.2f, 0.3f, 0.9f}), {0, 1, 0});
    auto* vol = GameObject::Create("Volume")->AddComponent<PostProcessVolume>();
    auto& p = *vol->profile;
    p.colorGrading.saturation = -100;
    p.colorGrading.colorFilter = {0.3f, 1, 0.3f, 1};
    auto base = Frame(2);

    p.vignette.active = true;
    p.vignette.intensity = 0.6f;
    auto vignetted = Frame(2);
    auto cornerBase = Mean(base, W, 0, 0, 30, 30), cornerVig = Mean(vignetted, W, 0, 0, 30, 30);
    EXPECT_LT(cornerVig.b, cornerBase.b - 20) << "corners darken";
    p.vignette.active = false;

    p.grain.active = true;
    auto grainy = Frame(2);
    EXPECT_GT(Difference(grainy, base), 3.0);
    p.grain.active = false;

    p.colorGrading.active = true;
    auto graded = Frame(2);
    auto m = Mean(graded, W, 0, 0, W, H);
    EXPECT_GT(m.g, m.r + 30) << "green night-vision tint";
    EXPECT_GT(m.g, m.b + 30);
    EXPECT_GT(Difference(graded, base), 20.0);
}

class Marked final : public Component, public MarkerTarget {
    KORVATH_COMPONENT(Marked)
public:
    Color TargetColor() const override { return {0, 1, 0, 1}; }
    bool NeedBoxIndicator() const override { return true; }
    bool NeedArrowIndicator() const override { return true; }
    bool NeedDistanceText() const override { return false; }
    float GetDistanceFromCamera(Vector3 c) const override { return Vector3::Distance(transform()->position(), c); }
    const Component* MarkerComponent() const override { return this; }
    void OnEnable() override { TargetMarkerDisplay::TargetStateChanged.Invoke(this, true); }
    void OnDisable() override { TargetMarkerDisplay::TargetStateChanged.Invoke(this, false); }
};

TEST_F(RenderPixelsTest, MarkerBoxSurroundsTheTargetAndBecomesAnEdgeArrowBehindTheCamera) {
    Camera* cam = MakeCamera({0, 0, 0}, {0, 0, 10});
    GameObject* canvas = GameObject::Create("Canvas");
    canvas->AddComponent<Canvas>();
    GameObject::Create("Markers", canvas->transform())->AddComponent<TargetMarkerDisplay>();
    GameObject* target = Solid(PrimitiveMesh::Box({1, 1, 1}), Material::Create({0.5f, 0.5f, 0.5f}), {3, 1, 20});
    target->AddComponent<Marked>();
    auto px = Frame(2);
    Vector3 sp = cam->WorldToScreenPoint(target->transform()->position());
    int cx = static_cast<int>(sp.x), cy = H - static_cast<int>(sp.y);
    // Green bracket pixels around the target, none on the far side of the screen.
    int around = CountNear(px, cx - 40, cy - 40, cx + 40, cy + 40, {0, 1, 0});
    EXPECT_GT(around, 20);
    EXPECT_EQ(CountNear(px, 0, 0, W / 3, H, {0, 1, 0}), 0);
    // The centre of the box is not covered: the target itself shows through.
    EXPECT_EQ(CountNear(px, cx - 3, cy - 3, cx + 3, cy + 3, {0, 1, 0}), 0);

    cam->transform()->SetEulerAngles({0, 180, 0});
    auto behind = Frame(2);
    EXPECT_LT(CountNear(behind, cx - 40, cy - 40, cx + 40, cy + 40, {0, 1, 0}), around / 4);
    // The arrow sits near an edge of the screen.
    int margin = 60;
    int edge = CountNear(behind, 0, 0, W, margin, {0, 1, 0}) + CountNear(behind, 0, H - margin, W, H, {0, 1, 0}) +
               CountNear(behind, 0, 0, margin, H, {0, 1, 0}) + CountNear(behind, W - margin, 0, W, H, {0, 1, 0});
    EXPECT_GT(edge, 10);
}

TEST_F(RenderPixelsTest, ShadowsAppearAtQualityOneAndTwoButNotZero) {
    MakeCamera({0, 6, -6}, {0, 0, 0});
    auto* sun = GameObject::Create("Sun")->AddComponent<Light>();
    sun->transform()->SetEulerAngles({90, 0, 0});  // straight down: the shadow is right under the box
    RenderSettings::ambientLight = {0.2f, 0.2f, 0.2f, 1};
    Solid(PrimitiveMesh::Plane(30), Material::Create({0.8f, 0.8f, 0.8f}), {0, 0, 0});
    GameObject* box = Solid(PrimitiveMesh::Box({2, 0.2f, 2}), Material::Create({0.8f, 0.8f, 0.8f}), {0, 3, 0});
    // The floor just in front of the raised slab's projection lies in its shadow.
    Camera* cam = Camera::main();
    Vector3 sp = cam->WorldToScreenPoint({0, 0, -0.5f});
    int x = static_cast<int>(sp.x), y = H - static_cast<int>(sp.y);
    (void)box;
    double lum[3];
    for (int q : {0, 1, 2}) {
        QualitySettings::SetQualityLevel(q);
        auto px = Frame(2);
        lum[q] = Mean(px, W, x - 3, y - 3, x + 3, y + 3).r;
    }
    QualitySettings::SetQualityLevel(2);
    EXPECT_LT(lum[1], lum[0] - 40);
    EXPECT_LT(lum[2], lum[0] - 40);
    RenderSettings::Reset();
}

// A white slab tilted against black: at quality 2 the multisampled scene leaves pixels of
// partial coverage along its slanted edges; at quality 0 and 1 the edge smoothing after drawing
// does, without blurring the slab itself.
TEST_F(RenderPixelsTest, EveryQualityLevelSmoothsSlantedEdgesWithoutBlurringSurfaces) {
    MakeCamera({0, 0, -6}, {0, 0, 0});
    auto white = Material::Create({1, 1, 1}, ShaderKind::Unlit);
    GameObject* slab = Solid(PrimitiveMesh::Box({2, 2, 0.1f}), white, {0, 0, 0});
    slab->transform()->SetEulerAngles({0, 0, 17});
    for (int q : {0, 1, 2}) {
        QualitySettings::SetQualityLevel(q);
        auto px = Frame(2);
        int partial = 0, lit = 0;
        for (size_t i = 0; i < px.size(); i += 4) {
            if (px[i] > 30 && px[i] < 225) ++partial;
            if (px[i] >= 225) ++lit;
        }
        EXPECT_GT(lit, 2000) << "the slab is on screen and solid at quality " << q;
        // Four edges of roughly 130 px each: most edge pixels are partly covered, and only
        // those (a blur would spread wider).
        EXPECT_GT(partial, 200) << "quality " << q;
        EXPECT_LT(partial, 4 * 130 * 3) << "quality " << q;
    }
    QualitySettings::SetQualityLevel(2);
}

TEST_F(RenderPixelsTest, TerrainTilesAreDrawnOnlyAsTheyWereLastFlushed) {
    MakeCamera({50, 40, -30}, {50, 0, 50});
    auto data = std::make_shared<TerrainData>();
    data->SetHeightmapResolution(33);
    data->SetSize({100, 20, 100});
    std::vector<float> flat(33 * 33, 0.0f);
    data->SetHeights(0, 0, 33, 33, flat.data());
    GameObject* tile = Terrain::CreateTerrainGameObject(data);
    Terrain* terrain = tile->GetComponent<Terrain>();
    auto centreLum = [&](const std::vector<uint8_t>& px) {
        return Mean(px, W, W / 2 - 10, H * 2 / 3 - 10, W / 2 + 10, H * 2 / 3 + 10).g;
    };
    EXPECT_LT(centreLum(Frame(2)), 5) << "never flushed: not drawn";
    terrain->Flush();
    auto flushed = Frame(2);
    EXPECT_GT(centreLum(flushed), 20);
    // Heights rewritten but not yet flushed: the picture keeps the flushed surface.
    std::vector<float> high(33 * 33, 1.0f);
    data->SetHeights(0, 0, 33, 33, high.data());
    EXPECT_LT(Difference(Frame(2), flushed), 0.5);
    terrain->Flush();
    EXPECT_GT(Difference(Frame(2), flushed), 2.0) << "the raised surface appears after its flush";
    tile->SetActive(false);
    EXPECT_LT(centreLum(Frame(2)), 5) << "a disabled tile is not drawn";
}

// Two tiles sharing an edge, drawn at different levels of detail: every vertex of the finer
// tile's shared edge lies on the coarser tile's edge, so no crack opens between them; unstitched,
// the rough heights would leave one.
// On an even slope every vertex, the border ones included, gets the slope's normal: a border
// normal from a difference over two cells with one of them missing was half as steep, and the
// light drew a line along each tile edge.
TEST(TerrainSeams, BorderNormalsAreThoseOfTheSlope) {
    const int res = 17;
    TerrainData d;
    d.SetHeightmapResolution(res);
    d.SetSize({32, 16, 32});
    std::vector<float> h(res * res);
    for (int z = 0; z < res; ++z)
        for (int x = 0; x < res; ++x) h[z * res + x] = 0.1f + 0.03f * x + 0.02f * z;
    d.SetHeights(0, 0, res, res, h.data());
    for (int step : {1, 4}) {
        auto m = BuildTerrainTileMesh(d, step, {});
        const Vector3 want = m->normals[m->normals.size() / 2];
        for (size_t i = 0; i < m->normals.size(); ++i) {
            ASSERT_NEAR(m->normals[i].x, want.x, 1e-5f)
                << "vertex " << i << " at " << m->vertices[i].x << "," << m->vertices[i].z;
            ASSERT_NEAR(m->normals[i].z, want.z, 1e-5f) << "vertex " << i;
        }
    }
}

TEST(TerrainSeams, FinerTileEdgesLieOnTheCoarserNeighboursEdge) {
    const int res = 33;
    const Vector3 size{64, 30, 64};
    auto rough = [](int x, int z) {
        return 0.5f + 0.4f * std::sin(x * 1.7f + z * 0.9f) * std::cos(z * 1.3f - x * 0.4f);
    };
    // West tile A covers x in 0..res-1 of a shared field, east tile B starts at A's last column.
    TerrainData a, b;
    for (TerrainData* d : {&a, &b}) d->SetHeightmapResolution(res), d->SetSize(size);
    std::vector<float> ha(res * res), hb(res * res);
    for (int z = 0; z < res; ++z)
        for (int x = 0; x < res; ++x) ha[z * res + x] = rough(x, z), hb[z * res + x] = rough(x + res - 1, z);
    a.SetHeights(0, 0, res, res, ha.data());
    b.SetHeights(0, 0, res, res, hb.data());
    // Height of a tile's edge polyline at local z, from the vertices lying on column `x`.
    auto edgeHeight = [](const Mesh& m, float x, float z) {
        std::vector<Vector3> pts;
        for (const Vector3& v : m.vertices)
            if (std::fabs(v.x - x) < 1e-4f) pts.push_back(v);
        std::sort(pts.begin(), pts.end(), [](const Vector3& p, const Vector3& q) { return p.z < q.z; });
        for (size_t i = 0; i + 1 < pts.size(); ++i)
            if (z >= pts[i].z - 1e-4f && z <= pts[i + 1].z + 1e-4f)
                return pts[i].y + (pts[i + 1].y - pts[i].y) * (z - pts[i].z) / std::max(pts[i + 1].z - pts[i].z, 1e-6f);
        return -1e9f;
    };
    struct Case {
        int fine, coarse;
    };
    for (Case c : {Case{1, 2}, Case{1, 4}, Case{2, 8}, Case{1, 8}}) {
        SCOPED_TRACE("steps " + std::to_string(c.fine) + " / " + std::to_string(c.coarse));
        TerrainEdgeSteps toEast;
        toEast.right = c.coarse;
        TerrainEdgeSteps toWest;
        toWest.left = c.fine;  // a finer neighbour leaves the coarse edge alone
        auto fine = BuildTerrainTileMesh(a, c.fine, toEast), coarse = BuildTerrainTileMesh(b, c.coarse, toWest);
        auto unstitched = BuildTerrainTileMesh(a, c.fine);
        float worstStitched = 0, worstUnstitched = 0;
        int edgeVertices = 0;
        for (const Vector3& v : fine->vertices) {
            if (std::fabs(v.x - size.x) > 1e-4f) continue;
            ++edgeVertices;
            worstStitched = std::max(worstStitched, std::fabs(v.y - edgeHeight(*coarse, 0, v.z)));
        }
        for (const Vector3& v : unstitched->vertices)
            if (std::fabs(v.x - size.x) < 1e-4f)
                worstUnstitched = std::max(worstUnstitched, std::fabs(v.y - edgeHeight(*coarse, 0, v.z)));
        EXPECT_EQ(edgeVertices, (res - 1) / c.fine + 1);
        EXPECT_LT(worstStitched, 1e-3f);
        EXPECT_GT(worstUnstitched, 0.5f) << "the fixture must have a crack to close";
        // The rest of the fine tile keeps its own detail: only the shared edge moved.
        for (size_t i = 0; i < fine->vertices.size(); ++i)
            if (fine->vertices[i].x < size.x - 1e-4f) {
                ASSERT_EQ(fine->vertices[i].y, unstitched->vertices[i].y);
            }
    }
}

// The chunk ranges a renderer culls by: together they hold every triangle once, and each box
// holds the vertices its triangles use, at every step (including a last chunk that is smaller).
TEST(TerrainChunks, RangesCoverEveryTriangleOnceAndBoxesHoldTheirVertices) {
    TerrainData d;
    const int res = 81;  // 80 cells: chunks of 32, 32 and 16 at step 1
    d.SetHeightmapResolution(res);
    d.SetSize({160, 40, 160});
    std::vector<float> h(res * res);
    for (int z = 0; z < res; ++z)
        for (int x = 0; x < res; ++x) h[z * res + x] = 0.5f + 0.3f * std::sin(x * 0.7f) * std::cos(z * 0.45f);
    d.SetHeights(0, 0, res, res, h.data());
    for (int step : {1, 2, 8}) {
        SCOPED_TRACE("step " + std::to_string(step));
        std::vector<TerrainMeshChunk> chunks;
        auto m = BuildTerrainTileMesh(d, step, {}, &chunks);
        const int n = (res - 1 + step - 1) / step, perSide = (n + kTerrainChunkCells - 1) / kTerrainChunkCells;
        ASSERT_EQ(chunks.size(), static_cast<size_t>(perSide * perSide));
        uint32_t next = 0;
        for (const TerrainMeshChunk& c : chunks) {
            EXPECT_EQ(c.first, next) << "ranges follow each other without gaps";
            next = c.first + c.count;
            for (uint32_t i = c.first; i < c.first + c.count; ++i) {
                const Vector3& v = m->vertices[m->triangles[i]];
                ASSERT_TRUE(v.x >= c.lo.x && v.y >= c.lo.y && v.z >= c.lo.z && v.x <= c.hi.x && v.y <= c.hi.y &&
                            v.z <= c.hi.z);
            }
        }
        EXPECT_EQ(next, m->triangles.size());
        EXPECT_EQ(m->triangles.size(), static_cast<size_t>(n) * n * 6);
    }
}

// Level-of-detail errors: none on a plane, whatever the step; a single raised sample shows up in
// full (scaled by the tile height) once a step skips it, and coarser steps never look better.
TEST(TerrainLod, StepErrorsAreZeroOnAPlaneAndCatchASkippedPeak) {
    const int res = 33;
    TerrainData d;
    d.SetHeightmapResolution(res);
    d.SetSize({64, 50, 64});
    std::vector<float> h(res * res);
    for (int z = 0; z < res; ++z)
        for (int x = 0; x < res; ++x) h[z * res + x] = 0.2f + 0.01f * x + 0.005f * z;
    d.SetHeights(0, 0, res, res, h.data());
    std::vector<float> plane = TerrainStepErrors(d);
    ASSERT_EQ(plane.size(), 5u);  // steps 1, 2, 4, 8, 16
    for (float e : plane) EXPECT_NEAR(e, 0.0f, 1e-4f);
    h[17 * res + 13] += 0.1f;  // odd coordinates: only step 1 keeps this sample
    d.SetHeights(0, 0, res, res, h.data());
    std::vector<float> peak = TerrainStepErrors(d);
    EXPECT_EQ(peak[0], 0.0f);
    EXPECT_NEAR(peak[1], 0.1f * 50, 1e-3f);
    for (size_t i = 1; i < peak.size(); ++i) EXPECT_GE(peak[i], peak[i - 1]);
}

// Per-pixel texture splatting: the weights of one tile pick a different layer texture on each
// half, and a layer authored without a texture still gets a look of its own.
TEST_F(RenderPixelsTest, TerrainBlendsLayerTexturesPerPixelByTheTileWeights) {
    MakeCamera({50, 60, 10}, {50, 0, 50});
    auto stdDev = [&](const std::vector<uint8_t>& px, int x0, int y0, int x1, int y1) {
        double sum = 0, sq = 0;
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                double v = px[(static_cast<size_t>(y) * W + x) * 4 + 1];
                sum += v, sq += v * v, ++n;
            }
        double m = sum / n;
        return std::sqrt(std::max(sq / n - m * m, 0.0));
    };
    struct Case {
        const char* name;
        std::shared_ptr<Texture> left, right;
    };
    const Case cases[] = {
        {"checker left, plain blue right", Texture::Checker(64, 4, Color::Black(), Color::White()),
         std::make_shared<Texture>(4, 4, Color(0.1f, 0.2f, 1.0f))},
        {"no textures: generated stand-ins", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto data = std::make_shared<TerrainData>();
        data->SetHeightmapResolution(33);
        data->SetSize({100, 20, 100});
        std::vector<float> flat(33 * 33, 0.0f);
        data->SetHeights(0, 0, 33, 33, flat.data());
        TerrainLayer a, b;
        a.diffuseTexture = c.left;
        b.diffuseTexture = c.right;
        a.tileSize = b.tileSize = {20, 20};
        data->SetTerrainLayers({a, b});
        data->SetAlphamapResolution(16);
        std::vector<float> weights(16 * 16 * 2);
        for (int z = 0; z < 16; ++z)
            for (int x = 0; x < 16; ++x) weights[(z * 16 + x) * 2 + (x < 8 ? 0 : 1)] = 1.0f;
        data->SetAlphamaps(0, 0, 16, 16, 2, weights.data());
        GameObject* tile = Terrain::CreateTerrainGameObject(data);
        tile->GetComponent<Terrain>()->Flush();
        auto px = Frame(2);
        // The camera looks along +z from x = 50: weight column x < 8 is the left of the picture.
        const int y0 = H / 2, y1 = H / 2 + 50;
        korvath::test::Rgb left = Mean(px, W, W / 2 - 110, y0, W / 2 - 30, y1),
                           right = Mean(px, W, W / 2 + 30, y0, W / 2 + 110, y1);
        double leftDev = stdDev(px, W / 2 - 110, y0, W / 2 - 30, y1),
               rightDev = stdDev(px, W / 2 + 30, y0, W / 2 + 110, y1);
        if (c.left) {
            EXPECT_GT(leftDev, 40) << "the checker is sampled per pixel, not averaged per vertex";
            EXPECT_LT(rightDev, 10);
            EXPECT_GT(right.b, right.r + 60) << "the right half shows the blue layer only";
            EXPECT_LT(std::abs(left.r - left.b), 25) << "the left half shows the grey checker only";
        } else {
            double d = std::abs(left.r - right.r) + std::abs(left.g - right.g) + std::abs(left.b - right.b);
            EXPECT_GT(d, 60) << "each untextured layer gets a distinct generated look";
            EXPECT_GT(left.g + right.g, 40) << "both halves are drawn";
        }
        Destroy(tile);
        Frame(1);
    }
}

// Closed meshes skip their back faces; the picture must be the one both sides would give, also
// for a mirrored instance (negative scale turns the winding around).
TEST_F(RenderPixelsTest, ClosedMeshesLookTheSameWithBackFacesSkippedEvenWhenMirrored) {
    MakeCamera({0, 3, -6}, {0, 0, 0});
    auto closed = PrimitiveMesh::Cylinder(1.0f, 2.0f);
    ASSERT_TRUE(closed->closed);
    auto open = std::make_shared<Mesh>(*closed);
    open->closed = false;
    auto mat = Material::Create({0.8f, 0.3f, 0.2f});
    for (Vector3 scale : {Vector3{1, 1, 1}, Vector3{-1, 1, 1}}) {
        SCOPED_TRACE(scale.x);
        std::vector<uint8_t> pictures[2];
        for (int i = 0; i < 2; ++i) {
            GameObject* o = Solid(i == 0 ? closed : open, mat, {0, 0, 0});
            o->transform()->SetLocalScale(scale);
            pictures[i] = Frame(2);
            Destroy(o);
            Frame(1);
        }
        EXPECT_GT(Mean(pictures[0], W, W / 2 - 20, H / 2 - 20, W / 2 + 20, H / 2 + 20).r, 60)
            << "the cylinder is drawn";
        EXPECT_LT(Difference(pictures[0], pictures[1]), 0.3) << "skipping back faces changes nothing seen";
    }
}

}  // namespace

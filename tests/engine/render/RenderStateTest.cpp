// Render state without a window: primitive meshes, camera projection and selection, particle
// playback, quality levels and fog.
#include <gtest/gtest.h>

#include "engine/app/Application.h"
#include "engine/core/Core.h"
#include "engine/render/Camera.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/QualitySettings.h"
#include "engine/render/RenderSettings.h"
#include "support/EngineFixture.h"

namespace {

using namespace engine;

// Checks each primitive's bounds, then walks every triangle and compares the direction of its edge
// cross product with an outward vector. This works because the listed shapes are convex: from a
// centre inside such a shape, each face points away from it.
TEST(PrimitiveMeshTest, ShapesHaveTheirSizeOutwardNormalsAndClockwiseFrontFaces) {
    struct Case {
        std::shared_ptr<Mesh> mesh;
        Vector3 size;
    };
    // Expected sizes are full extents, so radii double: Sphere(1.5) spans 3 on each axis.
    // Capsule(0.5, 3) is 3 high in total, caps included, and the plane has no thickness in y.
    std::vector<Case> cases = {
        {PrimitiveMesh::Box({2, 3, 4}), {2, 3, 4}},    {PrimitiveMesh::Sphere(1.5f), {3, 3, 3}},
        {PrimitiveMesh::Cylinder(0.5f, 2), {1, 2, 1}}, {PrimitiveMesh::Cone(1, 3), {2, 3, 2}},
        {PrimitiveMesh::Capsule(0.5f, 3), {1, 3, 1}},  {PrimitiveMesh::Plane(10, 4), {10, 0, 10}},
    };
    for (auto& c : cases) {
        const Mesh& m = *c.mesh;
        SCOPED_TRACE(m.name);
        Vector3 s = m.bounds().Size();
        EXPECT_NEAR(s.x, c.size.x, 1e-3);
        EXPECT_NEAR(s.y, c.size.y, 1e-3);
        EXPECT_NEAR(s.z, c.size.z, 1e-3);
        ASSERT_EQ(m.normals.size(), m.vertices.size());
        ASSERT_EQ(m.triangles.size() % 3, 0u);
        // Testing i + 2 against the size, rather than subtracting from it, keeps the unsigned
        // arithmetic from wrapping when the index list is empty.
        for (size_t i = 0; i + 2 < m.triangles.size(); i += 3) {
            Vector3 a = m.vertices[m.triangles[i]], b = m.vertices[m.triangles[i + 1]],
                    cc = m.vertices[m.triangles[i + 2]];
            // The cross product is left unnormalised, so its length is twice the triangle's area
            // and the next check can use it to drop zero-area triangles.
            Vector3 face = Vector3::Cross(b - a, cc - a);
            if (face.Magnitude() < 1e-7f) continue;  // degenerate pole triangles
            Vector3 centre = (a + b + cc) / 3.0f;
            // Outward: away from the shape's centre (the plane faces up).
            Vector3 out = m.name == "Plane" ? Vector3::Up() : centre - m.bounds().center;
            // The small negative tolerance lets rounding pass on tiny faces, while a reversed
            // winding on a face of normal size gives a clearly negative dot product.
            EXPECT_GT(Vector3::Dot(face, out), -1e-5f) << "triangle " << i / 3;
        }
    }
}

// Worked winding example: the edges from the first vertex are (0,1,0) and (1,0,0), and their cross
// product is (0,0,-1), the side from which the vertices run clockwise.
TEST(PrimitiveMeshTest, RecalculatedNormalsOfACodeBuiltTriangleFaceItsClockwiseSide) {
    Mesh m;
    m.vertices = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}};  // clockwise seen from -z
    m.triangles = {0, 1, 2};
    m.RecalculateNormals();
    EXPECT_EQ(m.normals[0], (Vector3{0, 0, -1}));
}

class CameraTest : public korvath::test::EngineTest {
protected:
    // A fixed screen size makes the pixel results predictable: the centre is (640, 360) and the
    // aspect ratio is 1280/720, about 1.78.
    void SetUp() override { Screen::SetSize(1280, 720); }
};

TEST_F(CameraTest, ProjectsPointsAheadIntoTheViewAndReportsPointsBehind) {
    auto* cam = GameObject::Create("Cam")->AddComponent<Camera>();
    // The camera keeps its default pose at the origin looking along +z, so a point straight ahead
    // lands on the screen centre and the returned z is its distance, 10.
    Vector3 centre = cam->WorldToScreenPoint({0, 0, 10});
    EXPECT_NEAR(centre.x, 640, 1e-2);
    EXPECT_NEAR(centre.y, 360, 1e-2);
    EXPECT_NEAR(centre.z, 10, 1e-4);
    Vector3 right = cam->WorldToScreenPoint({1, 1, 10});
    // Screen x grows to the right and y grows upwards, so a point up and to the right exceeds the
    // centre on both axes.
    EXPECT_GT(right.x, 640);
    EXPECT_GT(right.y, 360);
    // At 60 degrees vertical, a point at tan(30°)·d above the axis is on the top edge.
    Vector3 top = cam->WorldToViewportPoint({0, std::tan(30 * Mathf::Deg2Rad) * 10, 10});
    // The offset is about 5.77 units at distance 10. Viewport coordinates are normalised, so the
    // top edge is 1 whatever the pixel height.
    EXPECT_NEAR(top.y, 1.0f, 1e-4);
    // A negative z is what tells callers that the point lies behind the camera, so they should
    // check it before using x and y.
    EXPECT_LT(cam->WorldToScreenPoint({0, 0, -5}).z, 0);
    // The inverse of the first projection: the centre pixel must give a ray straight ahead.
    Ray r = cam->ScreenPointToRay({640, 360});
    EXPECT_NEAR(r.direction.z, 1, 1e-4);
    EXPECT_NEAR(cam->aspect(), 1280.0f / 720.0f, 1e-5);
}

TEST_F(CameraTest, TheActiveCameraIsTheEnabledOneWithTheHighestDepthAndMainPrefersTheTag) {
    auto* a = GameObject::Create("A")->AddComponent<Camera>([](Camera& c) { c.depth = 0; });
    auto* b = GameObject::Create("B")->AddComponent<Camera>([](Camera& c) { c.depth = 5; });
    EXPECT_EQ(Camera::active(), b);
    // No camera carries the tag yet, so main falls back to the active camera.
    EXPECT_EQ(Camera::main(), b);
    a->gameObject()->tag = "MainCamera";
    EXPECT_EQ(Camera::main(), a);
    // Deactivating the object, rather than disabling the component, must also take the camera out
    // of selection.
    b->gameObject()->SetActive(false);
    EXPECT_EQ(Camera::active(), a);
    a->SetEnabled(false);
    // The tag does not rescue a disabled camera. With none left to choose, main is null, and
    // callers have to allow for that.
    EXPECT_EQ(Camera::main(), nullptr);
}

TEST_F(CameraTest, RendererBoundsFollowTheTransform) {
    GameObject* o = GameObject::Create("Box");
    o->AddComponent<MeshFilter>([](MeshFilter& f) { f.sharedMesh = PrimitiveMesh::Box({2, 2, 2}); });
    auto* r = o->AddComponent<MeshRenderer>();
    o->transform()->SetPosition({5, 0, 0});
    o->transform()->SetLocalScale({2, 1, 1});
    // The transform changed after the renderer was added and no step has run since, so the bounds
    // must reflect the current transform. The box is 2 wide and scaled by 2 in x, giving 4.
    Bounds b = r->bounds();
    EXPECT_NEAR(b.center.x, 5, 1e-4);
    EXPECT_NEAR(b.Size().x, 4, 1e-4);
}

class ParticleTest : public korvath::test::EngineTest {};

TEST_F(ParticleTest, EmitsAtItsRateWhilePlayingAndDrainsAfterStop) {
    auto* ps = GameObject::Create("Fire")->AddComponent<ParticleSystem>([](ParticleSystem& p) {
        p.rateOverTime = 50;
        // Equal minimum and maximum remove the random spread, so the expected counts can be
        // calculated.
        p.startLifetimeMin = p.startLifetimeMax = 0.5f;
    });
    EXPECT_TRUE(ps->isPlaying()) << "play on awake";
    engine.RunSeconds(0.3f);
    // 50 per second for 0.3 s gives 15, and none has reached its 0.5 s lifetime yet. The tolerance
    // absorbs rounding to whole steps.
    EXPECT_NEAR(ps->particleCount(), 15, 2);
    engine.RunSeconds(1.0f);
    EXPECT_NEAR(ps->particleCount(), 25, 2) << "steady state: rate × lifetime";
    ps->Stop();
    // Stop ends emission only. The system counts as playing until its last particle dies, which
    // the 0.6 s run below allows for.
    EXPECT_TRUE(ps->isPlaying());
    EXPECT_FALSE(ps->isEmitting());
    engine.RunSeconds(0.6f);
    EXPECT_EQ(ps->particleCount(), 0);
    EXPECT_FALSE(ps->isPlaying());
    EXPECT_TRUE(ps->isStopped());
    ps->Play();
    engine.Step();
    EXPECT_TRUE(ps->isEmitting());
}

TEST_F(ParticleTest, ABurstOnceEffectEndsByItselfAndColourAndSizeChangeOverLife) {
    auto* ps = GameObject::Create("Blast")->AddComponent<ParticleSystem>([](ParticleSystem& p) {
        p.looping = false;
        p.duration = 0.5f;
        // With no continuous rate, all 30 particles come from the burst at time 0, which fires in
        // the first step.
        p.rateOverTime = 0;
        p.bursts = {{0.0f, 30}};
        p.startLifetimeMin = p.startLifetimeMax = 1.0f;
        p.colorOverLifetime = true;
        p.colorEnd = {1, 1, 1, 0};
        p.sizeOverLifetime = true;
        p.sizeEnd = 0;
    });
    engine.Step();
    EXPECT_EQ(ps->particleCount(), 30);
    engine.RunSeconds(0.5f);
    const Particle& p = ps->particles().front();
    // The lifetime is exactly 1, so age equals the fraction of life used, and alpha and size both
    // fade linearly by it.
    EXPECT_NEAR(ps->CurrentColor(p).a, 1 - p.age, 1e-4);
    EXPECT_NEAR(ps->CurrentSize(p), p.size * (1 - p.age), 1e-4);
    // More than 1.2 s have now passed, beyond both the 0.5 s duration and the 1 s lifetime, so
    // nothing remains and nothing restarts.
    engine.RunSeconds(0.7f);
    EXPECT_EQ(ps->particleCount(), 0);
    EXPECT_FALSE(ps->isPlaying());
}

TEST_F(ParticleTest, ACopyFromATemplateStartsFreshAndHidingClearsParticles) {
    GameObject* tpl = GameObject::CreateTemplate("Smoke");
    tpl->AddComponent<ParticleSystem>([](ParticleSystem& p) { p.rateOverTime = 100; });
    GameObject* a = Instantiate(tpl);
    engine.RunSeconds(0.2f);
    auto* pa = a->GetComponent<ParticleSystem>();
    EXPECT_GT(pa->particleCount(), 10);
    // Cloning a running system copies its settings but not its live particles. The count is read
    // before any step could emit new ones.
    GameObject* b = Instantiate(a);
    EXPECT_EQ(b->GetComponent<ParticleSystem>()->particleCount(), 0);
    EXPECT_FLOAT_EQ(b->GetComponent<ParticleSystem>()->rateOverTime, 100);
    a->SetActive(false);
    // The particles go as soon as the object is deactivated, without waiting for a step.
    EXPECT_EQ(pa->particleCount(), 0);
}

TEST_F(ParticleTest, LowQualityEmitsFewerParticles) {
    int counts[2];
    for (int q : {2, 0}) {
        QualitySettings::SetQualityLevel(q);
        auto* ps = GameObject::Create("Dust")->AddComponent<ParticleSystem>([](ParticleSystem& p) {
            p.maxParticles = 100;
            p.rateOverTime = 0;
        });
        // Asking for 500 exceeds the limit of 100, so the count shows the effective cap at each
        // quality level.
        ps->Emit(500);
        // Level 2 goes into slot 0 and level 0 into slot 1.
        counts[q ? 0 : 1] = ps->particleCount();
    }
    // The level is static state shared with other tests, so it is restored before the checks.
    QualitySettings::SetQualityLevel(2);
    EXPECT_EQ(counts[0], 100);
    EXPECT_LT(counts[1], 50);
}

TEST(QualitySettingsTest, LevelsAreClampedAndChangesCounted) {
    // Starts from a known level, because the change count below depends on it.
    QualitySettings::SetQualityLevel(2);
    uint64_t before = QualitySettings::changeCount();
    QualitySettings::SetQualityLevel(7);
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 2);
    // 7 is clamped to 2, which is already the level, so no change is counted.
    EXPECT_EQ(QualitySettings::changeCount(), before);
    QualitySettings::SetQualityLevel(-3);
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 0);
    EXPECT_EQ(QualitySettings::current().shadowMapSize, 0) << "low has no shadows";
    QualitySettings::SetQualityLevel(1);
    EXPECT_GT(QualitySettings::current().shadowMapSize, 0);
    // Only 2 to 0 and 0 to 1 count as changes.
    EXPECT_EQ(QualitySettings::changeCount(), before + 2);
    QualitySettings::SetQualityLevel(2);
}

TEST(RenderSettingsTest, FogGrowsWithDistanceInEveryMode) {
    RenderSettings::fog = true;
    for (FogMode m : {FogMode::Linear, FogMode::Exponential, FogMode::ExponentialSquared}) {
        RenderSettings::fogMode = m;
        EXPECT_FLOAT_EQ(RenderSettings::FogAmount(0), 0);
        // Strict growth needs both distances to lie short of full fog in each mode, so this relies
        // on the default fog distances and density.
        EXPECT_LT(RenderSettings::FogAmount(50), RenderSettings::FogAmount(200));
        EXPECT_LE(RenderSettings::FogAmount(1e6f), 1.0f);
        EXPECT_GT(RenderSettings::FogAmount(1e6f), 0.99f);
    }
    RenderSettings::fog = false;
    EXPECT_FLOAT_EQ(RenderSettings::FogAmount(200), 0);
    // The settings are static and would otherwise leak into later tests.
    RenderSettings::Reset();
}

}  // namespace

#include "engine/render/RenderWorld.h"
#include "support/AuthoredFields.h"

namespace {
using engine::ParticleSystem;
using korvath::test::AuthoredField;
using korvath::test::Field;
using ParticleFields = korvath::test::EngineTest;

TEST_F(ParticleFields, EveryAuthoredFieldSurvivesInstantiate) {
    using P = ParticleSystem;
    auto material = std::make_shared<engine::Material>();
    // Each row sets one field and checks it on the copy. Values should differ from the defaults,
    // or a field lost in copying would still look right. The list is kept by hand, so a new
    // authored field needs its own row.
    std::vector<AuthoredField<P>> fields = {
        Field("duration", &P::duration, 2.5f),
        Field("looping", &P::looping, false),
        Field("playOnAwake", &P::playOnAwake, false),
        Field("startDelay", &P::startDelay, 0.75f),
        Field("startLifetimeMin", &P::startLifetimeMin, 0.2f),
        Field("startLifetimeMax", &P::startLifetimeMax, 3.0f),
        Field("startSpeedMin", &P::startSpeedMin, 1.5f),
        Field("startSpeedMax", &P::startSpeedMax, 9.0f),
        Field("startSizeMin", &P::startSizeMin, 0.3f),
        Field("startSizeMax", &P::startSizeMax, 2.0f),
        Field("startColor", &P::startColor, engine::Color{1, 0.5f, 0, 1}),
        Field("gravityModifier", &P::gravityModifier, 0.4f),
        Field("damping", &P::damping, 0.6f),
        Field("maxParticles", &P::maxParticles, 37),
        Field("simulationSpace", &P::simulationSpace, engine::ParticleSimulationSpace::World),
        Field("emissionEnabled", &P::emissionEnabled, false),
        Field("rateOverTime", &P::rateOverTime, 42.0f),
        {"bursts",
         [](P& p) {
             p.bursts = {{0.5f, 3}, {1.0f, 7}};
         },
         [](const P& p) {
             // The size is tested first, so the indexing is never reached with fewer than two
             // bursts.
             return p.bursts.size() == 2 && p.bursts[0].time == 0.5f && p.bursts[0].count == 3 &&
                    p.bursts[1].time == 1.0f && p.bursts[1].count == 7;
         }},
        Field("shape", &P::shape, engine::ParticleShape::Sphere),
        Field("shapeAngle", &P::shapeAngle, 10.0f),
        Field("shapeRadius", &P::shapeRadius, 0.25f),
        Field("colorOverLifetime", &P::colorOverLifetime, true),
        Field("colorStart", &P::colorStart, engine::Color{0, 1, 0, 1}),
        Field("colorEnd", &P::colorEnd, engine::Color{0, 0, 1, 0.5f}),
        Field("sizeOverLifetime", &P::sizeOverLifetime, true),
        Field("sizeStart", &P::sizeStart, 0.5f),
        Field("sizeEnd", &P::sizeEnd, 4.0f),
        Field("material", &P::material, material),
        {"enabled", [](P& p) { p.SetEnabled(false); }, [](const P& p) { return !p.enabled(); }},
    };
    korvath::test::ExpectAuthoredFieldsSurviveInstantiate(fields);
}
}  // namespace

namespace {
using RenderSettingsScene = korvath::test::EngineTest;

TEST_F(RenderSettingsScene, ASceneUnloadRestoresTheDefaultsEvenWhenNothingDraws) {
    using engine::RenderSettings;
    // Establishes the condition under test: the defaults must come back without a render world to
    // do it.
    ASSERT_EQ(engine.FindSubsystem<engine::RenderWorld>(), nullptr) << "no render world in this scene";
    // Taken before the changes below, so the test compares with the real defaults instead of
    // repeating their values.
    const engine::Color ambient = RenderSettings::ambientLight;
    const auto sky = RenderSettings::skybox;
    RenderSettings::fog = true;
    RenderSettings::fogMode = engine::FogMode::Linear;
    RenderSettings::fogEndDistance = 50;
    RenderSettings::ambientLight = engine::Color{1, 0, 0, 1};
    RenderSettings::skybox = nullptr;
    engine.UnloadScene();
    EXPECT_FALSE(RenderSettings::fog);
    EXPECT_EQ(RenderSettings::fogMode, engine::FogMode::ExponentialSquared);
    EXPECT_EQ(RenderSettings::fogEndDistance, 300);
    EXPECT_EQ(RenderSettings::ambientLight, ambient);
    ASSERT_NE(RenderSettings::skybox, nullptr);
    EXPECT_NE(RenderSettings::skybox, sky) << "a fresh sky, not the one the scene may have changed";
}
}  // namespace

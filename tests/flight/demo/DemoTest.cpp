/*
 * Runs the demo components in a simulated engine: a flock of guided bodies, cameras, simple
 * motion, velocity jitter, object and particle effects, a generated tube mesh and the diagnostics.
 * A test assembles its objects between BeginSceneBuild and EndSceneBuild, advances frames or calls
 * the component directly, and compares the result with figures worked out from the geometry or the
 * elapsed time. Some checks reach state outside the scene, such as the log, the GUI label list and
 * the application's frame rate, so the order of clearing, calling and reading matters there.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../FlightTestSupport.h"
#include "engine/app/Application.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/ui/GUI.h"
#include "flight/FlightEvents.h"
#include "flight/demo/CollectionTools.h"
#include "flight/demo/CreateTube.h"
#include "flight/demo/Diagnostics.h"
#include "flight/demo/FlightDemoComponents.h"
#include "flight/demo/Flock.h"
#include "support/AuthoredFields.h"

using namespace flighttest;
using namespace Orvane;
using namespace Orvane::Steerwise;

namespace {

class Demo : public FlightTest {
protected:
    // Makes a template that can fly: a rigid body without gravity plus a supervisor. The
    // acceleration cap doubles as a mark by which a spawned member can be traced to its template.
    GameObject* BirdTemplate(const char* name, float maxAcc) {
        GameObject* t = GameObject::CreateTemplate(name);
        auto* rb = t->AddComponent<Rigidbody>();
        rb->SetUseGravity(false);
        auto* s = t->AddComponent<MissileSupervisor>();
        s->m_guidanceSettings.m_maxAcceleration = maxAcc;
        return t;
    }
};

TEST_F(Demo, FlockSpawnsHomingMembersAndDestroysThem) {
    GameObject* origin = GameObject::Create("Origin");
    origin->transform()->SetPosition({10, 20, 30});
    engine.BeginSceneBuild();
    GameObject* holder = GameObject::Create("Flock");
    auto* flock = holder->AddComponent<Flock>([&](Flock& f) {
        f.m_origin = origin;
        f.m_flockSize = 10;
        f.m_birdPrefabs.emplace_back(BirdTemplate("A", 100)->GetComponent<MissileSupervisor>());
        f.m_birdPrefabs.emplace_back(BirdTemplate("B", 200)->GetComponent<MissileSupervisor>());
    });
    engine.EndSceneBuild();
    // One step is enough for the flock to spawn by itself; the test never calls SpawnFlock here.
    engine.Step();
    ASSERT_EQ(flock->m_flockMembers.size(), 10u);
    std::vector<float> caps;
    for (auto& m : flock->m_flockMembers) {
        ASSERT_TRUE(m);
        auto* s = m->GetComponent<MissileSupervisor>();
        EXPECT_EQ(s->m_guidanceSettings.m_target.Get(), origin);
        EXPECT_FALSE(s->m_autoLaunch);
        EXPECT_EQ(s->m_launchType, MissileSupervisor::LaunchType::CUSTOMDIRECTION);
        EXPECT_NEAR(s->m_launchCustomDir.Magnitude(), 1.0f, 1e-4f);
        // Members are already tracking although their m_autoLaunch is off, a setting under which a
        // supervisor left alone would stay in PRETRACK. The flock is what moves them on.
        EXPECT_EQ(s->phase(), MissileSupervisor::PhaseEnum::TRACKING);
        EXPECT_LE(Vector3::Distance(m->transform()->position(), {10, 20, 30}), 5.0f + 1e-3f);
        float cap = s->m_guidanceSettings.m_maxAcceleration;
        // A member's cap is its template's cap times a factor between 0.8 and 1.25. That gives 80
        // to 125 for the first template and 160 to 250 for the second; the ranges do not overlap,
        // so the cap tells which one was used.
        bool fromA = cap >= 80 - 1e-3 && cap <= 125 + 1e-3, fromB = cap >= 160 - 1e-3 && cap <= 250 + 1e-3;
        EXPECT_TRUE(fromA || fromB) << cap;
        caps.push_back(cap);
    }
    EXPECT_NE(caps.front(), caps.back());
    engine.RunSeconds(3.0f);
    for (auto& m : flock->m_flockMembers)
        EXPECT_EQ(m->GetComponent<MissileSupervisor>()->phase(), MissileSupervisor::PhaseEnum::FLIGHT);
    // Copied first because DestroyFlock empties the flock's own list. The copied references then
    // show, after the step that completes the destruction, that the objects are really gone.
    std::vector<engine::Ref<GameObject>> members = flock->m_flockMembers;
    flock->DestroyFlock();
    EXPECT_TRUE(flock->m_flockMembers.empty());
    engine.Step();
    for (auto& m : members) EXPECT_FALSE(m);
}

TEST_F(Demo, FlockWithoutOriginOrTemplatesCreatesNothing) {
    engine.BeginSceneBuild();
    // Has a template but no origin, while the second flock has an origin but no template, so each
    // missing part is tested on its own.
    auto* noOrigin = GameObject::Create("F1")->AddComponent<Flock>([&](Flock& f) {
        f.m_flockSize = 5;
        f.m_birdPrefabs.emplace_back(BirdTemplate("A", 100)->GetComponent<MissileSupervisor>());
    });
    auto* noTemplates = GameObject::Create("F2")->AddComponent<Flock>([&](Flock& f) {
        f.m_flockSize = 5;
        f.m_origin = GameObject::Create("O");
    });
    engine.EndSceneBuild();
    // Counted after both holders exist and before the first step, so that objects from the
    // automatic spawn and from the direct calls below would both show up as a difference.
    int before = engine.LiveObjectCount();
    engine.Step();
    noOrigin->SpawnFlock();
    noTemplates->SpawnFlock();
    EXPECT_TRUE(noOrigin->m_flockMembers.empty());
    EXPECT_TRUE(noTemplates->m_flockMembers.empty());
    EXPECT_EQ(engine.LiveObjectCount(), before);
}

TEST_F(Demo, ThirdPersonCameraTrailsAndSwingsRoundSmoothly) {
    engine.BeginSceneBuild();
    GameObject* plane = MakeBody("Plane", {0, 0, 0});
    // Kinematic, so physics leaves the object where it is and only the test turns it.
    plane->GetComponent<Rigidbody>()->SetIsKinematic(true);
    GameObject* cam = GameObject::Create("Camera");
    cam->AddComponent<FlyingCameraController>([&](FlyingCameraController& c) {
        c.m_object = plane;
        c.m_cameraType = FlyingCameraController::CameraType::THIRDPERSON;
    });
    engine.EndSceneBuild();
    engine.RunFrames(5);
    Vector3 off = cam->transform()->position() - plane->transform()->position();
    EXPECT_NEAR(off.Magnitude(), 1.5f, 1e-4f);
    // The elevation is recovered from the offset: the arcsine of height over distance, converted
    // to degrees. At distance 1.5 and 25 degrees the camera sits about 0.63 above the object and
    // 1.36 behind it.
    EXPECT_NEAR(std::asin(off.y / off.Magnitude()) * 57.2957795f, 25.0f, 1e-3f);
    EXPECT_LT(off.z, 0.0f);  // behind the object
    EXPECT_GT(Vector3::Dot(cam->transform()->forward(), -off.Normalized()), 0.9999f);

    // A sudden 180 degree turn: the camera swings over several frames.
    plane->transform()->SetRotation(Quaternion::Euler(0, 180, 0));
    engine.Step();
    // The object stays at the origin, so from here on the camera's position is also its offset.
    Vector3 mid = cam->transform()->position();
    EXPECT_LT(mid.z, 0.0f) << "not jumped to the far side";
    engine.RunFrames(120);
    // Fully swung round, the camera is at z = 1.5 * cos(25°), about 1.36. The bound of 1.2 accepts
    // it shortly before it has settled; 120 frames give it two seconds.
    EXPECT_GT(cam->transform()->position().z, 1.2f);
    EXPECT_NEAR(cam->transform()->position().Magnitude(), 1.5f, 1e-3f);
}

TEST_F(Demo, FirstPersonCameraTakesThePose) {
    engine.BeginSceneBuild();
    GameObject* plane = GameObject::Create("Plane");
    plane->transform()->SetPositionAndRotation({1, 2, 3}, Quaternion::Euler(10, 20, 0));
    GameObject* cam = GameObject::Create("Camera");
    // No camera type is set, so this also fixes first person as the default.
    cam->AddComponent<FlyingCameraController>([&](FlyingCameraController& c) { c.m_object = plane; });
    engine.EndSceneBuild();
    engine.Step();
    EXPECT_EQ(cam->transform()->position(), Vector3(1, 2, 3));
    EXPECT_LT(Quaternion::Angle(cam->transform()->rotation(), plane->transform()->rotation()), 0.01f);
}

TEST_F(Demo, MovementCountsElapsedTimeOnce) {
    engine.BeginSceneBuild();
    GameObject* go = GameObject::Create("Mover");
    go->AddComponent<Movement>(Vector3{3, 0, 0}, Vector3{0, 90, 0});
    engine.EndSceneBuild();
    // The movement needs an earlier time to measure from, so the reference time t0 is read after
    // this step and not before it.
    engine.Step();  // first call: only the clock is recorded
    float t0 = engine::Time::time();
    // Both fixed steps and frames run it; the result depends only on elapsed time.
    engine.RunFrames(59);
    float elapsed = engine::Time::time() - t0;
    EXPECT_GT(elapsed, 0.9f);
    // Turning 90 deg/s while moving along local x: the path is an arc of radius 3 / (pi/2).
    float yaw = go->transform()->eulerAngles().y;
    // If fixed steps and frames both added their full time, the yaw would come out far above 90
    // degrees per second of elapsed time.
    EXPECT_NEAR(yaw, 90.0f * elapsed, 0.5f);
    float dist = go->transform()->position().Magnitude();
    float r = 3.0f / (3.14159265f / 2.0f);
    // The straight distance from the start is the chord of the arc, 2r * sin(angle / 2), and half
    // of a 90 degree per second turn is pi/4 per second. After 59 frames (0.983 s) with r = 1.91
    // this gives about 2.67.
    float chord = 2 * r * std::sin(elapsed * 3.14159265f / 4.0f);
    EXPECT_NEAR(dist, chord, 0.05f);
}

TEST_F(Demo, ChangeAccelerationJittersOnlyWhenVelocityChanges) {
    engine.BeginSceneBuild();
    GameObject* go = MakeBody("J", {}, {0, 0, 5});
    go->AddComponent<ChangeAcceleration>([](ChangeAcceleration& c) { c.m_factorChange = 0.5f; });
    engine.EndSceneBuild();
    engine.RunSeconds(1.0f);
    // The jitter is a fraction of the last change of velocity. At constant velocity that change is
    // zero, so even a factor of 0.5 adds nothing.
    EXPECT_NEAR(go->GetComponent<Rigidbody>()->velocity().z, 5.0f, 1e-4f);
}

// A body pushed along x at 10 units/s^2: the jitter adds, per axis and step, a random fraction
// (up to m_factorChange) of the body's own last change of velocity, and nothing on the axes that
// do not change. A twin without the jitter shows that it did act.
TEST_F(Demo, ChangeAccelerationJittersAMovingBodyWithinItsOwnChange) {
    engine.BeginSceneBuild();
    GameObject* jittered = MakeBody("J", {}, {0, 0, 5});
    // Placed 50 units away so that the two bodies cannot touch and differ only by the jitter.
    GameObject* plain = MakeBody("P", {0, 50, 0}, {0, 0, 5});
    std::vector<Vector3> seen;
    jittered->AddComponent<FixedHook>()->fn = [&] {
        auto* rb = jittered->GetComponent<Rigidbody>();
        // Sampled before the force is added, so two neighbouring samples differ by exactly one
        // step's push plus its jitter.
        seen.push_back(rb->velocity());
        rb->AddForce({10, 0, 0}, engine::ForceMode::Acceleration);
    };
    jittered->AddComponent<ChangeAcceleration>([](ChangeAcceleration& c) { c.m_factorChange = 0.5f; });
    plain->AddComponent<FixedHook>()->fn = [&] {
        plain->GetComponent<Rigidbody>()->AddForce({10, 0, 0}, engine::ForceMode::Acceleration);
    };
    engine.EndSceneBuild();
    engine.RunSeconds(1.0f);
    ASSERT_GT(seen.size(), 40u);
    // What one fixed step of 0.02 s adds at 10 units/s², which is 0.2. Anything beyond it in a
    // step's change is jitter.
    const float push = 10.0f * 0.02f;
    int jitteredSteps = 0;
    // Starts at 2 because a step is compared with the one before it, which takes three samples.
    for (size_t i = 2; i < seen.size(); ++i) {
        const float change = seen[i].x - seen[i - 1].x, previous = seen[i - 1].x - seen[i - 2].x;
        // After a change of 0.2 the jitter may be at most 0.1 either way, so the next change lies
        // between 0.1 and 0.3.
        EXPECT_LE(std::fabs(change - push), 0.5f * std::fabs(previous) + 1e-4f) << i;
        jitteredSteps += std::fabs(change - push) > 1e-4f;
        EXPECT_EQ(seen[i].y, 0.0f);
        EXPECT_NEAR(seen[i].z, 5.0f, 1e-5f);
    }
    // Without this count the bound above would also hold for a component that does nothing.
    EXPECT_GT(jitteredSteps, 30);
    EXPECT_GT(
        std::fabs(jittered->GetComponent<Rigidbody>()->velocity().x - plain->GetComponent<Rigidbody>()->velocity().x),
        1e-3f);
}

TEST_F(Demo, CreateObjectAndParticleEffects) {
    engine.BeginSceneBuild();
    GameObject* tmpl = GameObject::CreateTemplate("Spark");
    GameObject* spawner = GameObject::Create("Spawner");
    auto* create = spawner->AddComponent<CreateObject>([&](CreateObject& c) { c.m_prefab = tmpl; });
    // Left without a prefab: Create then returns null instead of failing.
    auto* empty = GameObject::Create("Empty")->AddComponent<CreateObject>();
    GameObject* fx = GameObject::Create("Fx");
    fx->AddComponent<engine::ParticleSystem>();
    auto* play = fx->AddComponent<PlayParticleEffect>();
    GameObject* child = GameObject::Create("ChildFx", fx->transform());
    child->AddComponent<engine::ParticleSystem>();
    child->AddComponent<PlayParticleEffect>();
    engine.EndSceneBuild();

    GameObject* made = create->Create(Vector3{1, 2, 3});
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->activeSelf());
    EXPECT_EQ(made->transform()->position(), Vector3(1, 2, 3));
    EXPECT_EQ(empty->Create(Vector3{}), nullptr);
    GameObject* at = GameObject::Create("At");
    at->transform()->SetPositionAndRotation({4, 5, 6}, Quaternion::Euler(0, 45, 0));
    EXPECT_EQ(create->Create(at)->transform()->position(), Vector3(4, 5, 6));

    auto* ps = fx->GetComponent<engine::ParticleSystem>();
    EXPECT_FALSE(ps->isPlaying());  // stopped on creation
    // A two-dimensional position puts the effect on the plane z = 0.
    play->Play(engine::Vector2{7, 8});
    EXPECT_TRUE(ps->isPlaying());
    EXPECT_EQ(fx->transform()->position(), Vector3(7, 8, 0));
    // Stopped together with its child, so that the child can only be playing afterwards because
    // PlayAll reached it through the parent.
    ps->Stop(true);  // parent and child
    auto* cps = child->GetComponent<engine::ParticleSystem>();
    EXPECT_FALSE(cps->isPlaying());
    PlayParticleEffect::PlayAll(fx);
    EXPECT_TRUE(cps->isPlaying());
}

TEST_F(Demo, RandomPickAndEvents) {
    std::vector<int> empty;
    // An empty list yields a default value, 0 for int and an empty reference for objects, so a
    // caller cannot tell an empty int list from a picked 0.
    EXPECT_EQ(CollectionTools::GetRandomFromList(empty), 0);
    std::vector<engine::Ref<GameObject>> none;
    EXPECT_FALSE(CollectionTools::GetRandomFromList(none));
    std::vector<int> list{4, 5, 6};
    bool seen[3] = {};
    for (int i = 0; i < 200; ++i) {
        int v = CollectionTools::GetRandomFromList(list);
        // Stops the test on a value out of range, since the next line uses v - 4 as an index into
        // three elements.
        ASSERT_TRUE(v >= 4 && v <= 6);
        seen[v - 4] = true;
    }
    EXPECT_TRUE(seen[0] && seen[1] && seen[2]);

    IntEvent ev;
    std::vector<int> calls;
    // Declared before the first listener, which captures it by reference and reads it only when
    // the event fires, by which time the id has been assigned.
    IntEvent::Id second = 0;
    ev.AddListener([&](int v) {
        calls.push_back(v);
        ev.RemoveListener(second);  // removing a later listener during the call is safe
        ev.AddListener([&](int w) { calls.push_back(100 + w); });
    });
    second = ev.AddListener([&](int v) { calls.push_back(-v); });
    ev.Invoke(1);
    // The second listener was removed before its turn and does not run. The one added during the
    // call waits for the next Invoke, so 1 is the whole result.
    EXPECT_EQ(calls, std::vector<int>{1});
    ev.Invoke(2);
    // The second call runs the first listener (2) and the one added last time (2 + 100 = 102). The
    // listener added during this call again has to wait.
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 102}));
}

TEST_F(Demo, TubeWithThreeSides) {
    engine.BeginSceneBuild();
    GameObject* go = GameObject::Create("Tube");
    go->AddComponent<engine::MeshFilter>();
    auto* mr = go->AddComponent<engine::MeshRenderer>();
    // Switched off beforehand so that the later check shows that generating the mesh turns the
    // renderer on.
    mr->SetEnabled(false);
    auto* tube = go->AddComponent<CreateTube>([](CreateTube& t) {
        t.nbSides = 3;
        t.bottomRadius1 = 2;
        t.topRadius1 = 1;
        t.height = 4;
    });
    engine.EndSceneBuild();
    engine.Step();
    ASSERT_TRUE(tube->generated);
    EXPECT_TRUE(mr->enabled());
    const engine::Mesh* m = go->GetComponent<engine::MeshFilter>()->mesh();
    ASSERT_EQ(m->vertices.size(), 6u);
    // Three sides of two triangles each give 18 indices. Vertices come in pairs, bottom ring even
    // and top ring odd, and the first two triangles close the tube by joining the last pair (4, 5)
    // to the first (0, 1).
    EXPECT_EQ(m->triangles, (std::vector<uint32_t>{5, 0, 4, 5, 1, 0, 1, 2, 0, 1, 3, 2, 3, 4, 2, 3, 5, 4}));
    EXPECT_NEAR(m->vertices[0].x, 2.0f, 1e-6f);
    EXPECT_NEAR(m->vertices[1].y, 4.0f, 1e-6f);
    // Vertex 3 is the top of the second side, a third of a turn round at the top radius of 1: x =
    // -0.5 and z = 0.866.
    EXPECT_NEAR(m->vertices[3].x, std::cos(6.2831855f / 3) * 1.0f, 1e-6f);
    EXPECT_NEAR(m->vertices[3].z, std::sin(6.2831855f / 3) * 1.0f, 1e-6f);
    // The texture runs once round the tube, so the third of three sides starts at 2/3.
    EXPECT_NEAR(m->uv[4].x, 2.0f / 3.0f, 1e-6f);
    EXPECT_EQ(m->uv[5].y, 1.0f);
    Vector3 n = Vector3(1, 10, 0).Normalized();
    EXPECT_NEAR(m->normals[0].y, n.y, 1e-6f);
    ASSERT_EQ(tube->tangents().size(), 6u);
    EXPECT_EQ(tube->tangents()[0], engine::Vector4(0, 0, 1, -1));
    // An edit regenerates.
    tube->nbSides = 24;
    // Called by hand because assigning the field does not rebuild anything. The mesh is refilled
    // in place, so m stays valid: 24 sides give 2 * 24 = 48 vertices and 6 * 24 = 144 indices.
    tube->OnValidate();
    EXPECT_EQ(m->vertices.size(), 48u);
    EXPECT_EQ(m->triangles.size(), 144u);
}

TEST_F(Demo, DiagnosticsLoggerSettingsAndMarker) {
    engine.BeginSceneBuild();
    GameObject* go = GameObject::Create("Diag");
    auto* logger = go->AddComponent<DebugLogText>();
    auto* settings = go->AddComponent<GameSettings>([](GameSettings& g) { g.m_targetFramerate = 30; });
    auto* marker = go->AddComponent<ShowObject>();
    engine.EndSceneBuild();
    engine.RunFrames(6);
    logger->Print("hello");
    logger->Print(42);
    logger->PrintWithTime("at");
    EXPECT_TRUE(log.Contains("hello", engine::LogLevel::Info));
    EXPECT_TRUE(log.Contains("42", engine::LogLevel::Info));
    // The expected text can be built from the clock afterwards because no frame runs between the
    // print and this check.
    EXPECT_TRUE(log.Contains(fmt::format("at ({:.3f})", engine::Time::time())));
    logger->m_disable = true;
    // The earlier messages have to go first, or the check for an empty log would fail on them.
    log.Clear();
    logger->Print("quiet");
    logger->PrintWithTime(7);
    EXPECT_TRUE(log.Entries().empty());

    EXPECT_EQ(GameSettings::GetInstance(), settings);
    EXPECT_EQ(engine::Application::targetFrameRate(), 30);
    EXPECT_TRUE(marker->Gizmo().has_value());
    EXPECT_EQ(marker->Gizmo()->radius, 0.2f);
    // A marker of size zero has nothing to draw and returns no gizmo at all, not one with radius
    // 0.
    marker->size = 0;
    EXPECT_FALSE(marker->Gizmo().has_value());
    // The frame rate belongs to the application and not to the scene, so it would outlast this
    // test and reach later ones.
    engine::Application::SetTargetFrameRate(-1);
}

TEST_F(Demo, FrameTimeDisplayText) {
    // Every figure rounds half away from zero, as the written formats do (exact halves below).
    struct Case {
        float clock, dt, fps, filtered;
        const char* text;
    } cases[] = {
        {12.345f, 0.02f, 50.0f, 49.6f, "Time: 12.35\n20.0 ms (50 fps, 50)"},
        {0.125f, 0.00025f, 2.5f, 0.5f, "Time: 0.13\n0.3 ms (3 fps, 1)"},
        {0.375f, 0.02025f, 49.5f, 48.5f, "Time: 0.38\n20.3 ms (50 fps, 49)"},
        {3.0f, 0.01625f, 61.5f, -0.5f, "Time: 3.00\n16.3 ms (62 fps, -1)"},
    };
    for (const Case& c : cases) EXPECT_EQ(FPSDisplay::FormatText(c.clock, c.dt, c.fps, c.filtered), c.text);
    engine.BeginSceneBuild();
    GameObject* go = GameObject::Create("Fps");
    auto* fps = go->AddComponent<FPSDisplay>();
    engine.EndSceneBuild();
    engine.RunFrames(200);
    // Smoothed toward the virtual 1/60 s frame.
    EXPECT_NEAR(fps->deltaTime(), 1.0f / 60.0f, 1e-4f);
    engine::Screen::SetSize(800, 600);
    // Starts an empty label list; without a new pass before the second OnGUI below, the old label
    // would still be there and hide that nothing was drawn.
    engine::GUI::BeginPass();
    fps->OnGUI();
    ASSERT_EQ(engine::GUI::labels().size(), 1u);
    const auto& l = engine::GUI::labels()[0];
    EXPECT_EQ(l.style.fontSize, 12);
    EXPECT_EQ(l.rect.width, 800.0f);
    EXPECT_EQ(l.rect.height, 12.0f);
    // Finding the text at position 0 makes this a test of the beginning. The clock value after it
    // depends on the run and is left out.
    EXPECT_EQ(l.text.rfind("Time: ", 0), 0u);
    EXPECT_NE(l.text.find("\n16.7 ms (60 fps, "), std::string::npos) << l.text;
    fps->m_debug = false;
    engine::GUI::BeginPass();
    fps->OnGUI();
    EXPECT_TRUE(engine::GUI::labels().empty());
}

// The demo components copy with defaulted copies: every authored field reaches the copy.
TEST_F(Demo, AuthoredFieldsSurviveInstantiate) {
    using korvath::test::Field;
    // Serves as the referenced object for both the camera and the flock. Reference fields need
    // their own setter and check because they are compared through Get(), while plain values go
    // through Field.
    GameObject* followed = GameObject::Create("Followed");
    using C = FlyingCameraController;
    korvath::test::ExpectAuthoredFieldsSurviveInstantiate<C>({
        Field<C>("CameraDistance", &C::CameraDistance, 8.0f),
        Field<C>("m_cameraAngle", &C::m_cameraAngle, 40.0f),
        Field<C>("m_cameraType", &C::m_cameraType, C::CameraType::THIRDPERSON),
        {"m_object", [&](C& c) { c.m_object = followed; }, [&](const C& c) { return c.m_object.Get() == followed; }},
    });
    using M = Movement;
    korvath::test::ExpectAuthoredFieldsSurviveInstantiate<M>({
        Field<M>("Gain", &M::Gain, 2.0f),
        Field<M>("Rotation", &M::Rotation, Vector3(0, 90, 0)),
        Field<M>("Velocity", &M::Velocity, Vector3(1, 2, 3)),
    });
    using J = ChangeAcceleration;
    korvath::test::ExpectAuthoredFieldsSurviveInstantiate<J>({Field<J>("m_factorChange", &J::m_factorChange, 0.3f)});
    using T = CreateTube;
    korvath::test::ExpectAuthoredFieldsSurviveInstantiate<T>({
        Field<T>("height", &T::height, 3.0f),
        Field<T>("nbSides", &T::nbSides, 7),
        Field<T>("bottomRadius1", &T::bottomRadius1, 1.5f),
        Field<T>("topRadius1", &T::topRadius1, 0.25f),
    });
    using P = PlayParticleEffect;
    // Set to false because effects are stopped on creation by default; true would survive even a
    // copy that lost the field.
    korvath::test::ExpectAuthoredFieldsSurviveInstantiate<P>({Field<P>("m_StartStopped", &P::m_StartStopped, false)});
    using F = FPSDisplay;
    korvath::test::ExpectAuthoredFieldsSurviveInstantiate<F>({Field<F>("m_debug", &F::m_debug, false)});
    using G = GameSettings;
    korvath::test::ExpectAuthoredFieldsSurviveInstantiate<G>({
        Field<G>("m_targetFramerate", &G::m_targetFramerate, 30),
        Field<G>("m_allDebug", &G::m_allDebug, true),
        Field<G>("m_backGroundColor", &G::m_backGroundColor, engine::Color(0.5f, 0.25f, 0, 1)),
    });
    using K = Flock;
    korvath::test::ExpectAuthoredFieldsSurviveInstantiate<K>({
        Field<K>("m_flockSize", &K::m_flockSize, 12),
        Field<K>("m_autoSpawn", &K::m_autoSpawn, false),
        {"m_origin", [&](K& f) { f.m_origin = followed; }, [&](const K& f) { return f.m_origin.Get() == followed; }},
    });
}

}  // namespace

/*
 * Loads the registered flock scene, advances it through a simulated minute and samples the
 * distance of the fifty members from the origin object once a second. The extremes of those
 * samples then show that the flock neither scatters nor stays away from the centre. The scene has
 * to be registered before it can be loaded by name, and one step runs before its objects are
 * looked up.
 */
#include <gtest/gtest.h>

#include "../FlightTestSupport.h"
#include "engine/app/SceneManager.h"
#include "engine/ui/GUI.h"
#include "flight/demo/FlightDemoComponents.h"
#include "flight/demo/Flock.h"

namespace korvath {
void RegisterFlockDemo();
}

using namespace flighttest;
using namespace Orvane::Steerwise;

namespace {

class FlockDemo : public FlightTest {};

TEST_F(FlockDemo, FiftyBodiesStayBoundedAroundTheOriginForAMinute) {
    korvath::RegisterFlockDemo();
    ASSERT_TRUE(engine::SceneManager::LoadSceneNow("FlockDemo"));
    engine.Step();
    GameObject* origin = GameObject::Find("Origin");
    ASSERT_NE(origin, nullptr);
    auto* flock = GameObject::Find("Flock")->GetComponent<Flock>();
    ASSERT_EQ(flock->m_flockMembers.size(), 50u);
    const Vector3 centre = origin->transform()->position();
    // Both extremes start so that the first sample replaces them. A single close pass by one
    // member satisfies the near limit, while one stray sample breaks the far limit.
    float farthest = 0, nearestPass = 1e9f;
    for (int second = 0; second < 60; ++second) {
        engine.RunSeconds(1.0f);
        for (auto& m : flock->m_flockMembers) {
            ASSERT_TRUE(m);
            float d = Vector3::Distance(m->transform()->position(), centre);
            farthest = std::max(farthest, d);
            nearestPass = std::min(nearestPass, d);
            ASSERT_EQ(m->GetComponent<MissileSupervisor>()->phase(), MissileSupervisor::PhaseEnum::FLIGHT);
        }
    }
    EXPECT_LT(farthest, 150.0f);
    EXPECT_LT(nearestPass, 20.0f);  // they do come back through the centre
    // The camera trails a member, and the frame-time display is drawn.
    GameObject* cam = GameObject::Find("Main Camera");
    auto* follow = cam->GetComponent<Orvane::FlyingCameraController>();
    ASSERT_TRUE(follow->m_object);
    EXPECT_NEAR(Vector3::Distance(cam->transform()->position(), follow->m_object->transform()->position()), 8.0f,
                0.01f);
    bool fpsShown = false;
    // With a start position of 0, rfind can match just at the beginning, so this is a prefix test.
    for (auto& l : engine::GUI::labels()) fpsShown |= l.text.rfind("Time: ", 0) == 0;
    EXPECT_TRUE(fpsShown);
}

}  // namespace

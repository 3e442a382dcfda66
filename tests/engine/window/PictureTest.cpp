// The picture as a player judges it: night vision keeps the sky darker than the lit ground, a
// sunlit slope is evenly lit with soft shadows on (no bands of self-shadowing), and a checker
// floor running into the distance settles to an even grey instead of moiré.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/app/SceneManager.h"
#include "engine/core/Core.h"
#include "engine/render/Light.h"
#include "engine/render/QualitySettings.h"
#include "engine/render/RenderSettings.h"
#include "engine/ui/Toggle.h"
#include "engine/window/WindowFixture.h"
#include "scenes/Showcase.h"

namespace {

using namespace engine;
using korvath::test::Mean;

class PictureTest : public korvath::test::WindowTest {
protected:
    int W = kWidth, H = kHeight;
    void TearDown() override {
        QualitySettings::SetQualityLevel(2);
        RenderSettings::Reset();
        WindowTest::TearDown();
    }
    // Mean and standard deviation of the red channel in a rectangle from the top-left.
    void Stats(const std::vector<uint8_t>& px, int x0, int y0, int x1, int y1, double& mean, double& sd) const {
        double s = 0, s2 = 0;
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                double v = px[(static_cast<size_t>(y) * W + x) * 4];
                s += v, s2 += v * v, ++n;
            }
        mean = s / n;
        sd = std::sqrt(std::max(s2 / n - mean * mean, 0.0));
    }
};

TEST_F(PictureTest, NightVisionKeepsTheSkyDarkerThanTheLitGround) {
    korvath::RegisterShowcase();
    ASSERT_TRUE(SceneManager::LoadSceneNow("Showcase"));
    auto day = Frame(3);
    auto sky = [&](const std::vector<uint8_t>& px) { return Mean(px, W, W * 2 / 5, H / 8, W * 3 / 5, H / 4).g; };
    // Open grass left of the objects, clear of the vignette's corners.
    auto ground = [&](const std::vector<uint8_t>& px) { return Mean(px, W, W / 8, H * 13 / 20, W / 3, H * 18 / 25).g; };
    ASSERT_GT(sky(day), ground(day)) << "by day the sky is the brighter";
    ASSERT_TRUE(GameObject::Find("Canvas/Night Vision")->GetComponent<Toggle>()->Press());
    auto night = Frame(3);
    EXPECT_LT(sky(night), ground(night) - 15) << "the sky is darker than lit ground";
    EXPECT_LT(sky(night), 200) << "and not blown out";
    auto m = Mean(night, W, 0, 0, W, H);
    EXPECT_GT(m.g, m.r + 20) << "still the green of night vision";
}

TEST_F(PictureTest, ASunlitSlopeIsEvenlyLitWithSoftShadowsOn) {
    // A wide slope turned 35 degrees from the sun and nothing to cast onto it: every pixel is
    // lit, so shadows on must look exactly like shadows off.
    MakeCamera({0, 4, -10}, {0, 0, 0});
    auto* sun = GameObject::Create("Sun")->AddComponent<Light>([](Light& l) { l.shadows = LightShadows::Soft; });
    sun->transform()->SetEulerAngles({55, 0, 0});
    RenderSettings::ambientLight = {0.2f, 0.2f, 0.2f, 1};
    GameObject* slope = Solid(PrimitiveMesh::Plane(30), Material::Create({0.8f, 0.8f, 0.8f}), {0, 0, 0});
    slope->transform()->SetEulerAngles({-20, 0, 0});
    const int x0 = W / 4, x1 = W * 3 / 4, y0 = H / 2, y1 = H * 7 / 8;
    double off = 0, offSd = 0, soft = 0, softSd = 0;
    QualitySettings::SetQualityLevel(0);
    Stats(Frame(2), x0, y0, x1, y1, off, offSd);
    QualitySettings::SetQualityLevel(2);
    Stats(Frame(2), x0, y0, x1, y1, soft, softSd);
    EXPECT_NEAR(soft, off, 3.0) << "no self-shadowing";
    EXPECT_LT(softSd, offSd + 2.0) << "no bands";
}

TEST_F(PictureTest, ACheckerFloorFadesToEvenGreyInTheDistance) {
    MakeCamera({0, 1.5f, -10}, {0, 1.2f, 0});
    auto checker = Material::Create({1, 1, 1}, ShaderKind::Unlit);
    checker->mainTexture = Texture::Checker(64, 8, Color::White(), Color::Black());
    checker->mainTexture->smooth = false;  // crisp up close
    checker->textureScale = {60, 60};
    Solid(PrimitiveMesh::Plane(200), checker, {0, 0, 0});
    auto px = Frame(2);
    // Find the horizon: the first row from the top that is not the black background.
    int horizon = 0;
    while (horizon < H && Mean(px, W, 0, horizon, W, horizon + 1).r < 5) ++horizon;
    ASSERT_LT(horizon, H / 2);
    double mean = 0, sd = 0;
    Stats(px, W / 8, horizon + 2, W * 7 / 8, horizon + 12, mean, sd);
    EXPECT_NEAR(mean, 128, 40) << "the far floor averages the checker";
    EXPECT_LT(sd, 25) << "moiré";
    // Near the camera the cells stay crisp.
    double nearMean = 0, nearSd = 0;
    Stats(px, W / 8, H - 20, W * 7 / 8, H - 2, nearMean, nearSd);
    EXPECT_GT(nearSd, 80);
}

}  // namespace

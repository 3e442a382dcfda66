// The picture as a player judges it: night vision keeps the sky darker than the lit ground, a
// sunlit slope is evenly lit with soft shadows on (no bands of self-shadowing), a soft shadow's edge
// on a slope runs straight instead of in texel steps, and a checker floor running into the distance
// settles to an even grey instead of moiré, while stripes running away on ground seen at a grazing
// angle stay sharp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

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

// Where a shadow's edge crosses each row of the picture, to a fraction of a pixel: the lit edge is
// on the right, and the dark share of a window across it is summed, so grain in the penumbra
// averages out while a staircase of shadow-map texels does not.
std::vector<double> ShadowEdgeByRow(const std::vector<uint8_t>& px, int w, int y0, int y1) {
    std::vector<double> edge;
    for (int y = y0; y < y1; ++y) {
        auto g = [&](int x) { return static_cast<double>(px[(static_cast<size_t>(y) * w + x) * 4 + 1]); };
        int r = -1;
        for (int x = 0; x < w; ++x)
            if (g(x) < 120) r = x;
        if (r < 30 || r > w - 31) return {};
        const int a = r - 20, b = r + 20;
        double lit = 0, dark = 0;
        for (int i = 0; i < 10; ++i) lit += g(b + i) / 10, dark += g(a - 10 + i) / 10;
        if (lit - dark < 100) return {};
        double e = a;
        for (int x = a; x < b; ++x) e += std::clamp((lit - g(x)) / (lit - dark), 0.0, 1.0);
        edge.push_back(e);
    }
    return edge;
}

// How far a straight edge wanders off its line in steps a few rows long, in pixels (root mean
// square): the line fitted and taken away, rows smoothed in threes against grain, and slow bends
// (a 25-row running mean) taken away too.
double EdgeSteps(const std::vector<double>& edge) {
    const int n = static_cast<int>(edge.size());
    double my = (n - 1) / 2.0, mx = 0;
    for (double e : edge) mx += e / n;
    double sxy = 0, syy = 0;
    for (int i = 0; i < n; ++i) sxy += (i - my) * (edge[i] - mx), syy += (i - my) * (i - my);
    std::vector<double> res(n), smooth;
    for (int i = 0; i < n; ++i) res[i] = edge[i] - (mx + sxy / syy * (i - my));
    for (int i = 1; i + 1 < n; ++i) smooth.push_back((res[i - 1] + res[i] + res[i + 1]) / 3);
    double s2 = 0;
    int m = 0;
    for (int i = 12; i + 12 < static_cast<int>(smooth.size()); ++i, ++m) {
        double slow = 0;
        for (int j = i - 12; j <= i + 12; ++j) slow += smooth[j] / 25;
        s2 += (smooth[i] - slow) * (smooth[i] - slow);
    }
    return std::sqrt(s2 / m);
}

TEST_F(PictureTest, ASoftShadowsEdgeOnASlopeRunsStraightWithoutTexelSteps) {
    // A roof turned 30 degrees to the shadow map's grid throws a long straight edge across a 25
    // degree slope, seen close up, so one shadow texel spans several pixels. A filter that shows
    // the texels draws that edge as a staircase (about half a pixel each way here); a sound one
    // leaves only grain, which the measure averages away.
    MakeCamera({0, 1.5f, -1.8f}, {0, 0, 1});
    auto* sun = GameObject::Create("Sun")->AddComponent<Light>([](Light& l) { l.shadows = LightShadows::Soft; });
    sun->transform()->SetEulerAngles({50, 20, 0});
    RenderSettings::ambientLight = {0.2f, 0.2f, 0.2f, 1};
    auto grey = Material::Create({0.8f, 0.8f, 0.8f});
    Solid(PrimitiveMesh::Plane(30), grey, {0, 0, 0})->transform()->SetEulerAngles({-25, 0, 0});
    Solid(PrimitiveMesh::Box({8, 0.1f, 8}), grey, {-4.5f, 3, 2})->transform()->SetEulerAngles({0, 30, 0});
    QualitySettings::SetQualityLevel(2);
    auto edge = ShadowEdgeByRow(Frame(2), W, 30, 190);
    ASSERT_EQ(edge.size(), 160u) << "the shadow's edge crosses every measured row";
    EXPECT_GT(edge.front() - edge.back(), 100) << "a long slanted edge";
    EXPECT_LT(EdgeSteps(edge), 0.34) << "the edge shows the shadow map's texels as steps";
}

TEST_F(PictureTest, StripesRunningIntoTheDistanceStaySharpOnGroundSeenAtAGrazingAngle) {
    // Stripes along the view on a floor seen from 2 m up: 30 m away one row of pixels covers
    // two dozen texels in depth but under two across. Filtering that takes only the larger
    // footprint blurs the stripes there into flat grey; filtering along the footprint keeps them.
    MakeCamera({0, 2, -10}, {0, 2, 20});
    auto stripes = std::make_shared<Texture>(64, 64, Color::White());
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            if (x / 8 % 2) stripes->SetPixel(x, y, Color::Black());
    auto floor = Material::Create({1, 1, 1}, ShaderKind::Unlit);
    floor->mainTexture = stripes;
    floor->textureScale = {40, 40};
    Solid(PrimitiveMesh::Plane(200), floor, {0, 0, 0});
    auto px = Frame(2);
    // 26 to 39 m away: each stripe is still about five pixels wide there.
    double far = 0, farSd = 0, nearMean = 0, nearSd = 0;
    Stats(px, W / 4, H / 2 + 12, W * 3 / 4, H / 2 + 18, far, farSd);
    Stats(px, W / 4, H - 40, W * 3 / 4, H - 20, nearMean, nearSd);
    EXPECT_GT(nearSd, 100) << "crisp stripes up close";
    EXPECT_GT(farSd, 40) << "the far stripes smear into grey";
}

}  // namespace

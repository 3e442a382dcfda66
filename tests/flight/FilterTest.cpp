#include <gtest/gtest.h>

#include <cmath>

#include "flight/Filter.h"

using Orvane::Filter;

namespace {

TEST(Filter, FirstOutputIsTheInputAndRepeatedTimeHoldsTheOutput) {
    Filter f(4.0f, false, 10.0f);
    EXPECT_EQ(f.UpdateFilterAt(2.5f, false, 0, 10.0f), 2.5f);
    EXPECT_EQ(f.ym1, 2.5f);
    EXPECT_EQ(f.xm2, 2.5f);
    // Same clock value: dt = 0, nothing moves.
    EXPECT_EQ(f.UpdateFilterAt(100.0f, false, 0, 10.0f), 2.5f);
    // A step of 10 seen 0.1 s later at omega 4: a first-order low-pass closes 2/7 of the gap.
    float y = f.UpdateFilterAt(12.5f, false, 0, 10.1f);
    EXPECT_NEAR(y, 5.3571429f, 1e-5f);
    EXPECT_FLOAT_EQ(f.PrevPrevTime, 10.0f);
    EXPECT_FLOAT_EQ(f.PrevTime, 10.1f);
}

// The step response: held at a constant input, the gap to it shrinks by the same factor every
// equal time step (1 / (1 + omega dt) for this filter), so it decays geometrically, never
// overshoots, and a faster filter closes more of it.
TEST(Filter, StepResponseDecaysGeometricallyWithoutOvershoot) {
    struct Case {
        float omega, dt, shrink;
    } cases[] = {{4.0f, 0.1f, 1.0f / 1.4f}, {1.0f, 0.02f, 1.0f / 1.02f}, {50.0f, 0.02f, 0.5f}};
    for (const Case& c : cases) {
        Filter f(c.omega, false, 0.0f);
        f.UpdateFilterAt(0.0f, false, 0, 0.0f);
        float gap = 1.0f;
        for (int i = 1; i <= 20; ++i) {
            float y = f.UpdateFilterAt(1.0f, false, 0, c.dt * static_cast<float>(i));
            EXPECT_LE(y, 1.0f);
            EXPECT_NEAR(1.0f - y, gap * c.shrink, 1e-5f) << c.omega << " step " << i;
            gap = 1.0f - y;
        }
    }
}

TEST(Filter, AngleModeTurnsTheShortWayAndDoesNotWrapTheOutput) {
    Filter f(4.0f, true, 0.0f);
    f.UpdateFilterAt(3.0f, false, 0, 0.0f);
    float y = f.UpdateFilterAt(-3.0f, false, 0, 0.1f);
    // Error -6 wraps to about +0.283; the output moves upward past pi, by 2/7 of that here.
    EXPECT_NEAR(y, 3.0809101f, 1e-5f);
    EXPECT_GT(y, 3.0f);
    for (int i = 2; i < 40; ++i) y = f.UpdateFilterAt(-3.0f, false, 0, 0.1f * i);
    EXPECT_GT(y, 3.2f);  // settles near -3 + 2pi, not at -3
    EXPECT_NEAR(y, -3.0f + 6.2831853f, 0.01f);

    Filter plain(4.0f, false, 0.0f);
    plain.UpdateFilterAt(3.0f, false, 0, 0.0f);
    EXPECT_LT(plain.UpdateFilterAt(-3.0f, false, 0, 0.1f), 3.0f);
}

TEST(Filter, RateLimitCapsTheStepInTheDirectionOfTheUnlimitedResult) {
    for (float target : {10.0f, -10.0f}) {
        Filter f(50.0f, false, 0.0f);
        f.UpdateFilterAt(0.0f, true, 2.0f, 0.0f);
        float prev = 0;
        for (int i = 1; i <= 5; ++i) {
            float y = f.UpdateFilterAt(target, true, 2.0f, 0.1f * i);
            // The cap is 2 per second times 0.1 s, or 0.2 a step. Unlimited, the first step would
            // be 5 / 6 * 10, about 8.3, so the limit governs throughout the loop.
            EXPECT_NEAR(y - prev, target > 0 ? 0.2f : -0.2f, 1e-5f);
            prev = y;
        }
    }
    // Below the limit the output is the unlimited one.
    Filter f(1.0f, false, 0.0f);
    f.UpdateFilterAt(0.0f, true, 100.0f, 0.0f);
    EXPECT_NEAR(f.UpdateFilterAt(1.0f, true, 100.0f, 0.1f), 0.1f / 1.1f, 1e-6f);
}

TEST(Filter, ParametersKeepHistoryAndInitRestarts) {
    Filter f(4.0f, false, 0.0f);
    EXPECT_FLOAT_EQ(f.a0, 1.0f / 16.0f);
    EXPECT_FLOAT_EQ(f.a1, 0.0f);
    f.UpdateFilterAt(1.0f, false, 0, 0.0f);
    f.UpdateParameters(2.0f, 0.5f);
    EXPECT_FLOAT_EQ(f.a0, 0.25f);
    EXPECT_FLOAT_EQ(f.a1, 0.25f * 2.0f * 0.5f * 2.0f);
    EXPECT_FALSE(f.FirstSample);
    EXPECT_NEAR(f.UpdateFilterAt(2.0f, false, 0, 0.5f), 1.0f + 0.5f, 1e-6f);  // dt*w = 1 -> half way
    f.InitParameters();
    // The restart makes 9 pass straight through; with the history kept, the step from 1.5 would
    // give only about 2.75.
    EXPECT_EQ(f.UpdateFilterAt(9.0f, false, 0, 0.6f), 9.0f);
}

}  // namespace

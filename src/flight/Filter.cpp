/*
 * Smooths a signal with a first-order low-pass step weighted by the time since the last sample.
 * Each update builds on the stored output and time, so samples should arrive in time order.
 * Changing parameters keeps that state, while InitParameters makes the next sample start afresh.
 */
#include "flight/Filter.h"

#include <cmath>

#include "flight/FlightClock.h"
#include "flight/MathHelp.h"

namespace Orvane {

Filter::Filter(float omega_, bool isAngles) : Filter(omega_, isAngles, FlightNow()) {}

Filter::Filter(float omega_, bool isAngles, float now) : omega(omega_), IsAngles(isAngles) {
    order = 1;
    FirstSample = true;
    damping = 0.0f;
    ComputeCoefficients();
    PrevTime = now;
}

void Filter::ComputeCoefficients() {
    a0 = 1.0f / (omega * omega);
    a1 = a0 * 2.0f * damping * omega;
}

void Filter::UpdateParameters(float omega_) {
    omega = omega_;
    ComputeCoefficients();
}

void Filter::UpdateParameters(float omega_, float damping_) {
    omega = omega_;
    damping = damping_;
    ComputeCoefficients();
}

void Filter::InitParameters() { FirstSample = true; }

float Filter::UpdateFilter(float U, bool limitSpeed, float speedLimit) {
    return UpdateFilterAt(U, limitSpeed, speedLimit, FlightNow());
}

float Filter::UpdateFilterAt(float U, bool limitSpeed, float speedLimit, float now) {
    if (FirstSample) {
        // The first output equals the input, as the error below becomes 0.
        PrevY = U;
        FirstSample = false;
        ym1 = ym2 = xm1 = xm2 = U;
        PrevTime = now - 1.0f;
        PrevPrevTime = now - 3.0f;
    }
    float dt = now - PrevTime;
    float e = U - PrevY;
    // Wrapping takes the short way round: from 3.0 to -3.0 the error is about 0.28, not -6.
    if (IsAngles) e = MathHelp::RadiansToPiToMinusPi(e);
    // With omega 2 and dt 0.5 the output covers 1 / (1 + 1), half of the error.
    float y = PrevY + (dt * omega / (dt * omega + 1.0f)) * e;
    if (limitSpeed && std::fabs(y - PrevY) > dt * speedLimit) {
        float s = (y - PrevY >= 0.0f) ? 1.0f : -1.0f;
        y = PrevY + dt * s * speedLimit;
    }
    PrevY = y;
    PrevPrevTime = PrevTime;
    PrevTime = now;
    return y;
}

}  // namespace Orvane

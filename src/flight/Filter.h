#pragma once
// First-order low-pass smoother for a scalar signal, optionally of an angle in radians (the error
// is wrapped to [-pi, pi], so it turns the short way) and optionally rate-limited.
namespace Orvane {

class Filter {
public:
    float omega = 0;    ///< corner frequency, rad/s
    float damping = 0;  ///< stored for callers; a first-order filter has no use for it
    bool FirstSample = true;
    int order = 1;
    float PrevTime = 0;  ///< clock of the previous sample, s
    float PrevPrevTime = 0;
    float PrevY = 0;       ///< previous output
    float a0 = 0, a1 = 0;  ///< second-order coefficients kept for parameter compatibility
    float ym1 = 0, ym2 = 0, xm1 = 0, xm2 = 0;
    bool IsAngles = false;

    /// `omega` in rad/s; reads the game clock.
    Filter(float omega, bool IsAngles);
    Filter(float omega, bool IsAngles, float now);
    void UpdateParameters(float omega);
    void UpdateParameters(float omega, float damping);
    /// The next input is taken as the first sample.
    void InitParameters();
    float UpdateFilter(float U) { return UpdateFilter(U, false, 0.0f); }
    /// Filters one input at the game clock; with `limitSpeed` the output moves by at most
    /// `speedLimit` units per second.
    float UpdateFilter(float U, bool limitSpeed, float speedLimit);
    /// The same at an explicit clock value (s).
    float UpdateFilterAt(float U, bool limitSpeed, float speedLimit, float now);

private:
    void ComputeCoefficients();
};

}  // namespace Orvane

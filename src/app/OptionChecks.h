#pragma once
// Checks for the command line's numeric options. The parser's own number checks let a NaN
// through (every comparison with it is false), wrap or clamp out-of-range integers, and print
// their bounds as 300-digit numbers; these refuse anything that is not exactly a value in range
// and name the range readably.
#include <CLI/CLI.hpp>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

namespace korvath {

/// A finite number above 0 (seconds, for example); NaN, infinities and trailing text are refused.
inline CLI::Validator PositiveFiniteNumber() {
    return CLI::Validator(
        [](std::string& in) -> std::string {
            const char* s = in.c_str();
            char* end = nullptr;
            errno = 0;
            double v = std::strtod(s, &end);
            bool whole = !in.empty() && end && *end == '\0';
            if (!whole || errno == ERANGE || !std::isfinite(v) || !(v > 0.0))
                return "Value " + (in.empty() ? std::string("\"\"") : in) + " is not a finite number above 0";
            return {};
        },
        "finite number > 0");
}

/// A whole decimal number from `lo` to `hi` written in digits (an optional leading minus when
/// `lo` is negative): no exponent, no fraction, no empty text, nothing outside the range.
template <class T>
CLI::Validator WholeNumber(T lo, T hi) {
    std::string range = std::to_string(lo) + " to " + std::to_string(hi);
    return CLI::Validator(
        [lo, hi, range](std::string& in) -> std::string {
            T v{};
            const char* first = in.data();
            const char* last = in.data() + in.size();
            auto [ptr, ec] = std::from_chars(first, last, v);
            if (in.empty() || ec != std::errc() || ptr != last || v < lo || v > hi)
                return "Value " + (in.empty() ? std::string("\"\"") : in) + " not in range " + range;
            return {};
        },
        "whole number in " + range);
}

/// 1 to the largest int: counts of frames and levels.
inline CLI::Validator PositiveCount() { return WholeNumber<int>(1, std::numeric_limits<int>::max()); }

/// Any 64-bit unsigned seed, 0 to 18446744073709551615.
inline CLI::Validator SeedNumber() { return WholeNumber<uint64_t>(0, std::numeric_limits<uint64_t>::max()); }

}  // namespace korvath

#pragma once
// The run's count of finished levels and the one-line report of each, for scripted runs:
// `--levels N` ends the run once N levels have been finished and left.
#include <cstdint>
#include <string>

namespace korvath {

/// What one finished level reports (one JSON object per line on standard output).
struct LevelReport {
    int level = 0;
    bool won = false;
    int kills = 0;
    int fired = 0;
    int passed = 0;
    float health = 0;
    float duration = 0;  ///< seconds of game time from the level's start to its end
    int earned = 0;
    uint64_t seed = 0;
};

/// {"level":0,"result":"won","kills":3,...}: the keys in the order of LevelReport, no spaces,
/// health and duration with two decimals.
std::string ToJsonLine(const LevelReport& r);

class LevelRuns {
public:
    /// Levels after which the run ends; 0 = no limit.
    static void SetLimit(int levels);
    static int limit();
    /// Levels finished (reported) in this process so far.
    static int finished();
    /// Prints the report's line on standard output (flushed) and counts the level.
    static void Report(const LevelReport& r);
    /// Whether the limit is set and reached.
    static bool LimitReached();
    /// Back to no limit and no levels (tests).
    static void Reset();
    /// Where the lines go; standard output by default (tests capture them).
    static void SetSink(void (*sink)(const std::string& line));
};

}  // namespace korvath

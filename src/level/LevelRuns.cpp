/*
 * Keeps the run's level limit and its finished count in file-level variables that the static
 * methods share. Report sends one JSON line through the sink and then raises the count, which
 * LimitReached compares with the limit.
 */
#include "level/LevelRuns.h"

#include <fmt/format.h>

#include <cstdio>

namespace korvath {

namespace {
int g_limit = 0;
int g_finished = 0;
void StdoutSink(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    // Flushed per line, so a script reading a pipe gets the report at once.
    std::fflush(stdout);
}
void (*g_sink)(const std::string&) = StdoutSink;
}  // namespace

std::string ToJsonLine(const LevelReport& r) {
    // Doubled braces are fmt's escape for one literal brace.
    return fmt::format(
        "{{\"level\":{},\"result\":\"{}\",\"kills\":{},\"fired\":{},\"passed\":{},\"health\":{:.2f},"
        "\"duration\":{:.2f},\"earned\":{},\"seed\":{}}}",
        r.level, r.won ? "won" : "lost", r.kills, r.fired, r.passed, r.health, r.duration, r.earned, r.seed);
}

void LevelRuns::SetLimit(int levels) { g_limit = levels < 0 ? 0 : levels; }
int LevelRuns::limit() { return g_limit; }
int LevelRuns::finished() { return g_finished; }
void LevelRuns::Report(const LevelReport& r) {
    g_sink(ToJsonLine(r));
    ++g_finished;
}
// With a limit of 3 this turns true at the third report; 0 never ends the run.
bool LevelRuns::LimitReached() { return g_limit > 0 && g_finished >= g_limit; }
void LevelRuns::Reset() {
    g_limit = 0;
    g_finished = 0;
    g_sink = StdoutSink;
}
// Null selects standard output, so g_sink is never null when Report calls it.
void LevelRuns::SetSink(void (*sink)(const std::string&)) { g_sink = sink ? sink : StdoutSink; }

}  // namespace korvath

/*
 * Keeps a process-wide index into a fixed table of levels; setting it clamps the request, then
 * logs and counts only real changes.
 */
#include "engine/render/QualitySettings.h"

#include "engine/core/Debug.h"
#include "engine/math/Mathf.h"

namespace engine {

namespace {
const std::vector<QualityLevel>& Levels() {
    static const std::vector<QualityLevel> levels = {
        {"Low", 0, false, 0, 0, 0.35f, 0.6f, true},
        {"Medium", 1024, false, 0, 80, 0.7f, 0.85f, true},
        {"High", 2048, true, 4, 150, 1.0f, 1.0f},
    };
    return levels;
}
// Starts at High. Only the clamping setter changes it, so current() can index the table unchecked.
int gLevel = 2;
uint64_t gChanges = 0;
}  // namespace

int QualitySettings::GetQualityLevel() { return gLevel; }
void QualitySettings::SetQualityLevel(int level, bool /*applyExpensiveChanges*/) {
    // With three levels, -1 becomes 0 and 7 becomes 2.
    level = Mathf::Clamp(level, 0, count() - 1);
    if (level == gLevel) return;
    gLevel = level;
    ++gChanges;
    Debug::Log("Quality: " + Levels()[gLevel].name);
}
int QualitySettings::count() { return static_cast<int>(Levels().size()); }
const QualityLevel& QualitySettings::current() { return Levels()[gLevel]; }
const QualityLevel& QualitySettings::Level(int index) { return Levels()[Mathf::Clamp(index, 0, count() - 1)]; }
const std::vector<std::string>& QualitySettings::names() {
    // Repeats the names in Levels(), so both lists must change together.
    static const std::vector<std::string> n = {"Low", "Medium", "High"};
    return n;
}
uint64_t QualitySettings::changeCount() { return gChanges; }

}  // namespace engine

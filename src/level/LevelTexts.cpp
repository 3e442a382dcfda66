/*
 * Builds the HUD and end-panel strings with fmt from plain numbers, keeping no state between
 * calls.
 */
#include "level/LevelTexts.h"

#include <fmt/format.h>

#include <cmath>

namespace level_texts {

std::string KillLabel(int score, int quota) { return fmt::format("Enemy Destroyed : {}/{}", score, quota); }

std::string Duration(float seconds) {
    // Whole seconds first, so 59.9 s is 00:59 and never 00:60.
    long long whole = std::isfinite(seconds) && seconds > 0 ? static_cast<long long>(std::floor(seconds)) : 0;
    // 125.7 s is floored to 125 and reads 02:05; from 100 minutes on the first field simply grows
    // a digit.
    return fmt::format("Operation Duration: {:02d}:{:02d}", whole / 60, whole % 60);
}

std::string HitRate(int kills, int fired) {
    // 3 kills from 7 shots read 42.86%.
    double rate = fired > 0 ? static_cast<double>(static_cast<float>(kills) / static_cast<float>(fired) * 100.0f) : 0.0;
    return fmt::format("Hit Rate: {:.2f}%", rate);
}

std::string Earned(int amount) { return fmt::format("Earned: ${}", amount); }

std::string KillCount(int score) { return fmt::format("Kill Count: {}", score); }

}  // namespace level_texts

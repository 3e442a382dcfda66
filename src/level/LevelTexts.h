#pragma once
// The texts of the level's HUD and end panel, as pure functions so their formats are checked
// without a scene.
#include <string>

namespace level_texts {

/// "Enemy Destroyed : " + score + "/" + quota.
std::string KillLabel(int score, int quota);
/// "Operation Duration: MM:SS": whole minutes and the whole seconds left (0..59), each at least
/// two digits. Negative or non-finite durations read as 00:00.
std::string Duration(float seconds);
/// "Hit Rate: " + kills / fired × 100 with two decimals + "%". With nothing fired the rate
/// reads 0.00 (no division by zero reaches the screen).
std::string HitRate(int kills, int fired);
/// "Earned: $" + amount.
std::string Earned(int amount);
/// "Kill Count: " + score.
std::string KillCount(int score);

}  // namespace level_texts

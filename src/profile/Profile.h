#pragma once
// The profile's first-run initialisation and the rules every reader derives from "Level".
// All divisions truncate toward zero, as the readers' integer arithmetic does.

namespace korvath::profile {

/// Initialises a never-used profile in the current store (engine::Prefs): when "EverUsed" reads 0
/// it writes, in this order, Account = 0, EverUsed = 1, Gun0 = 1, Control = 1, Quality = 2,
/// Sensitivity = 5.0. Returns whether it did; an initialised profile is left untouched.
bool InitialiseIfNew();

/// Kills needed to win the level being played: level / 3 + 3.
int KillQuota(int level);
/// Index of the rank image for `level`: (level / 2) modulo `rankImageCount`, never negative.
/// rankImageCount > 0; 0 or less gives 0.
int RankIndex(int level, int rankImageCount);
/// Whether map `mapIndex` is reached at `level`: level / 5 >= mapIndex.
bool MapReached(int level, int mapIndex);
/// The missile motor's speed setting for `level`: level + 50, as a float.
float MotorSpeed(int level);
/// MotorSpeed of the level stored in the current profile ("Level", 0 when none is stored): the
/// speed rule the game installs in the flight library's motors at start.
float CurrentMotorSpeed();

/// For readers that index an array with a stored value (quality, launcher or map index): the
/// value when it is a valid index into `count` entries, else `fallback` (itself clamped into
/// range), with a warning naming `what`. The store returns values as stored; this is where an
/// out-of-range one stops.
int IndexInRange(int stored, int count, int fallback, const char* what);

}  // namespace korvath::profile

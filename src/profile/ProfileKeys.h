#pragma once
// The persisted profile format: every key the game reads or writes, how its text is formed and
// the default every reader supplies. Readers and writers call these instead of spelling keys.
#include <string>
#include <string_view>

namespace korvath {

/// The application identifier immediately followed by `name` (no separator).
std::string PrefixedKey(std::string_view name);
/// `name` followed by the decimal form of `index` (no separator, no leading zeros). index >= 0.
std::string IndexedKey(std::string_view name, int index);

/// Key names as stored, before prefixing and indexing.
namespace keyname {
inline constexpr std::string_view EverUsed = "EverUsed";
inline constexpr std::string_view Account = "Account";
inline constexpr std::string_view Level = "Level";
inline constexpr std::string_view Gun = "Gun";
inline constexpr std::string_view GunLevel = "GunLevel";
inline constexpr std::string_view Control = "Control";
inline constexpr std::string_view Quality = "Quality";
inline constexpr std::string_view Sensitivity = "Sensitivity";
inline constexpr std::string_view Map = "Map";
inline constexpr std::string_view UseCount = "UseCount";
inline constexpr std::string_view Rate = "Rate";
inline constexpr std::string_view Rated = "Rated";
}  // namespace keyname

/// The full key texts. All carry the identifier prefix except Map(i).
struct ProfileKeys {
    /// int: 0 or missing = the profile was never initialised.
    static std::string EverUsed() { return PrefixedKey(keyname::EverUsed); }
    /// int: in-game money.
    static std::string Account() { return PrefixedKey(keyname::Account); }
    /// int: levels won so far = zero-based index of the next level.
    static std::string Level() { return PrefixedKey(keyname::Level); }
    /// int: 1 = launcher i owned.
    static std::string Gun(int i) { return PrefixedKey(IndexedKey(keyname::Gun, i)); }
    /// int: upgrade level of launcher i.
    static std::string GunLevel(int i) { return PrefixedKey(IndexedKey(keyname::GunLevel, i)); }
    /// int: aiming control type, 0 swipe, 1 on-screen joystick.
    static std::string Control() { return PrefixedKey(keyname::Control); }
    /// int: quality preset 0 low, 1 medium, 2 high.
    static std::string Quality() { return PrefixedKey(keyname::Quality); }
    /// float: aiming sensitivity (the slider value).
    static std::string Sensitivity() { return PrefixedKey(keyname::Sensitivity); }
    /// int: 1 = map i unlocked. Not prefixed.
    static std::string Map(int i) { return IndexedKey(keyname::Map, i); }
    /// int: how often the rate prompt has started.
    static std::string UseCount() { return PrefixedKey(keyname::UseCount); }
    /// float: the rating last confirmed.
    static std::string Rate() { return PrefixedKey(keyname::Rate); }
    /// int: 1 = a rating was confirmed.
    static std::string Rated() { return PrefixedKey(keyname::Rated); }

    // The default every reader supplies (keys not listed read with 0 / 0.0f).
    static constexpr int kDefaultControl = 1;
    static constexpr int kDefaultQuality = 2;
    static constexpr float kDefaultSensitivity = 5.0f;
};

}  // namespace korvath

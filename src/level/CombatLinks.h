#pragma once
// The combat components' calls into the rest of the level: the controller's counters, the
// shoot-down sound and the enemies' target markers. Each does nothing when the scene has no
// controller, no audio manager or no marker (a missing scene reference stops only that call).
namespace engine {
class GameObject;
}

namespace korvath::combat {

/// InGameControls.Instance.IncreaseScore().
void ReportKill();
/// InGameControls.Instance.IncreaseFiredCounter().
void ReportMissileFired();
/// InGameControls.Instance.EnemyPassed().
void ReportEnemyPassed();
/// InGameControls.Instance.GetDamage() (3 health).
void ReportDamage();
/// AudioManager.Instance.PlayEnemyShootDown().
void PlayShootDownSound();
/// Enables or disables the `Target` marker component on `enemy`; false when it has none.
bool SetTargetMarker(engine::GameObject* enemy, bool on);
/// Removes the `Target` marker component from `enemy` (at the end of the frame).
void RemoveTargetMarker(engine::GameObject* enemy);

}  // namespace korvath::combat

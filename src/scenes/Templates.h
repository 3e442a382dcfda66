#pragma once
// Every template of the game, each built by one short function in the template file of its
// family. A builder returns a new root template object (out of the live scene) that the caller
// hands to a spawner or to Instantiate. Builders are called while a scene is being built.
#include "engine/core/GameObject.h"

namespace korvath::templates {

// ==== Level: the controller's death objects, pickups (LevelTemplates.cpp) =====================

/// The wreck left at the launcher's checkpoint when the player's health runs out.
engine::GameObject* LoseObject();
/// The fire and smoke burst spawned with it.
engine::GameObject* LoseEffect();
/// A short sparkle left where a pickup was taken.
engine::GameObject* PickupEffect();
/// A pickup (trigger, PowerUp) that the "Player" takes by touching it.
engine::GameObject* Pickup();

// ==== Combat: launchers, enemies, missile, effects, maps (CombatTemplates.cpp) ================
// The enemy builders below are plain stand-ins (a box that drives to "EnemyDestination", a
// hovering body) so that the level runs; the combat templates replace them.

/// A ground tank: drives toward "EnemyDestination".
engine::GameObject* Tank();
/// A soldier on foot.
engine::GameObject* Soldier();
/// A helicopter that hovers in.
engine::GameObject* Helicopter();
/// A light vehicle for the navigable-point spawn.
engine::GameObject* Vehicle();

// ==== Lobby (LobbyTemplates.cpp) ===============================================================

// ==== Terrain (TerrainTemplates.cpp) ===========================================================

}  // namespace korvath::templates

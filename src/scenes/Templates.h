#pragma once
// Every template of the game, each built by one short function in the template file of its
// family. A builder returns a new root template object (out of the live scene) that the caller
// hands to a spawner or to Instantiate. Builders are called while a scene is being built.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/render/Material.h"
#include "engine/ui/Toggle.h"
#include "profile/GunScriptable.h"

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

// ==== Combat: launchers, enemies, missiles, effects, maps =====================================
// (LauncherTemplates.cpp, EnemyTemplates.cpp, MapTemplates.cpp)

/// One launcher of the level scene: the "Player"-tagged rig (yaw pivot with the aiming and the
/// hit volume, pitch pivot, lock volume, aim point), its fire button and its gun camera.
struct LauncherParts {
    engine::GameObject* gun;
    engine::GameObject* fireButton;
    engine::GameObject* camera;
};
/// Every launcher in catalogue order (two guided-missile launchers, one rapid-fire gun), built
/// inactive under `guns`, their fire buttons (inactive) and the shared joystick and sensitivity
/// slider under the canvas `ui`.
std::vector<LauncherParts> Launchers(engine::Transform* guns, engine::Transform* ui);
/// Hands the level's control toggles (index = control type) to every launcher's aiming.
void LinkControlToggles(engine::Transform* guns, const std::vector<engine::Ref<engine::Toggle>>& toggles);

/// The last-kill view (a camera above the launchers' own, off until the quota shot flies),
/// following the guided-missile launchers under `guns`.
engine::GameObject* LastKillView(engine::Transform* guns);

/// Guided missiles: "bullet", trigger, rigid body, auto-launching proportional navigation with a
/// constant-speed stage, the trail and the ground blast. Variant 0 is the standard round, 1 the
/// heavier, harder-turning one with a boost stage.
engine::GameObject* Missile(int variant);
/// Effects, each a particle system with its sound.
engine::GameObject* Explosion();
engine::GameObject* Burning();
engine::GameObject* GroundBlast();

/// A ground tank (turret as its own part): drives toward "EnemyDestination".
engine::GameObject* Tank();
/// A soldier on foot, lockable as a light vehicle.
engine::GameObject* Soldier();
/// A light vehicle and an armoured one.
engine::GameObject* Vehicle();
engine::GameObject* ArmoredVehicle();
/// A helicopter circling the launcher along `path` (waypoints in the scene), firing bursts.
engine::GameObject* Helicopter(const std::vector<engine::GameObject*>& path);
/// A jet making strafing passes along `path`, firing a burst whenever the launcher is in reach.
engine::GameObject* Jet(const std::vector<engine::GameObject*>& path);
/// Waypoints for the air enemies: a ring around the launcher and a strafing circuit over it.
std::vector<engine::GameObject*> HelicopterCircuit(engine::Transform* parent);
std::vector<engine::GameObject*> JetCircuit(engine::Transform* parent);

/// The maps in map order, built inactive under `maps`: ground and "Border" colliders, the
/// navigation mesh, "EnemyDestination" near the launcher.
std::vector<engine::GameObject*> Maps(engine::Transform* maps);

// ==== Lobby (LobbyTemplates.cpp) ===============================================================
// The carousel's models look like the level's launchers (Launchers() above, same order), without
// their aiming, cameras and colliders.

/// The launcher catalogue: entry i is launcher i everywhere (carousel child, "Gun" + i, level).
std::vector<GunScriptable> LauncherCatalogue();
/// The lobby's model of launcher i (0 <= i < catalogue size): child 0 is its muzzle point.
engine::GameObject* LobbyLauncherModel(int index);
/// The burst of sparks spawned on a purchase or an upgrade.
engine::GameObject* GunUnlockEffect();
/// The army rank badges, lowest first.
std::vector<std::shared_ptr<engine::Texture>> RankBadges();
/// Names of the ranks, lowest first (as many as badges).
std::vector<std::string> RankNames();
/// Maps the level offers, in the order of the level's map objects.
int MapCount();
/// Display names of the maps.
std::vector<std::string> MapNames();

// ==== Terrain (TerrainTemplates.cpp) ===========================================================

}  // namespace korvath::templates

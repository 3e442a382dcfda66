#include "scenes/Scenes.h"

#include "engine/app/SceneManager.h"

namespace korvath {

void RegisterFlockDemo();
void RegisterGameScene();
void RegisterLobby();
void RegisterShowcase();
void RegisterTerrainViewer();

// Each scene file defines one Register function; this is the list of them.
void RegisterAllScenes() {
    RegisterFlockDemo();
    RegisterGameScene();
    RegisterLobby();
    RegisterShowcase();
    RegisterTerrainViewer();
}

}  // namespace korvath

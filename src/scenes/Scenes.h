#pragma once

namespace korvath {
/// Registers every scene of the game and of the demos with the scene manager.
void RegisterAllScenes();
}  // namespace korvath

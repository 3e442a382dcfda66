#pragma once
// Scenes by name. A scene is a function that builds its objects; loading happens at the end of
// the frame, after the old scene's objects are destroyed.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class SceneManager {
public:
    using Builder = std::function<void()>;
    /// Registers (or replaces) the scene `name`.
    static void Register(std::string name, Builder builder);
    static bool Exists(std::string_view name);
    /// Registered names, sorted.
    static std::vector<std::string> RegisteredScenes();
    /// Loads `name` at the end of this frame. An unknown name logs an error and changes nothing;
    /// returns whether the load was queued.
    static bool LoadScene(std::string_view name);
    /// Builds `name` now (used at start-up, before the first frame). Returns false if unknown.
    static bool LoadSceneNow(std::string_view name);
    static std::string GetActiveSceneName();
    /// The scene being built (or one of its components, from Awake) says it handles the back
    /// key (Escape) itself, so the engine's pause panel stays away. Cleared at every scene load.
    static void SetHandlesBackKey(bool handles);
    static bool handlesBackKey();
};

}  // namespace engine

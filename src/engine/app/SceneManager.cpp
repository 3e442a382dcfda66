/*
 * Maps scene names to builder functions and runs a builder either at once or through the engine's
 * queue. Both paths clear the back-key flag just before the builder runs, so a scene that handles
 * the key must claim it again on each load. Loading needs an existing Engine, while registering
 * and looking up names do not.
 */
#include "engine/app/SceneManager.h"

#include <algorithm>
#include <map>

#include "engine/core/Debug.h"
#include "engine/core/Engine.h"

namespace engine {

namespace {
// Created on first use, so registration works even during static initialisation. The std::less<>
// comparator lets a string_view be looked up without building a std::string.
std::map<std::string, SceneManager::Builder, std::less<>>& Registry() {
    static std::map<std::string, SceneManager::Builder, std::less<>> r;
    return r;
}
bool gHandlesBackKey = false;
}  // namespace

void SceneManager::Register(std::string name, Builder builder) { Registry()[std::move(name)] = std::move(builder); }

bool SceneManager::Exists(std::string_view name) { return Registry().find(name) != Registry().end(); }

std::vector<std::string> SceneManager::RegisteredScenes() {
    std::vector<std::string> names;
    for (auto& [n, b] : Registry()) names.push_back(n);
    return names;
}

bool SceneManager::LoadScene(std::string_view name) {
    auto it = Registry().find(name);
    if (it == Registry().end()) {
        Debug::LogError(fmt::format("Scene '{}' couldn't be loaded because it is not registered", name));
        return false;
    }
    // The lambda holds its own copy of the builder, so registering the name again before the load
    // runs does not change what was queued.
    Engine::Get().QueueSceneLoad(it->first, [build = it->second] {
        gHandlesBackKey = false;
        build();
    });
    return true;
}

bool SceneManager::LoadSceneNow(std::string_view name) {
    auto it = Registry().find(name);
    if (it == Registry().end()) return false;
    Engine& e = Engine::Get();
    // The old scene goes first, then the new name is set, so the builder already sees itself as
    // the active scene.
    e.UnloadScene();
    e.SetActiveSceneName(it->first);
    e.BeginSceneBuild();
    gHandlesBackKey = false;
    it->second();
    e.EndSceneBuild();
    return true;
}

std::string SceneManager::GetActiveSceneName() { return Engine::Get().activeSceneName(); }

void SceneManager::SetHandlesBackKey(bool handles) { gHandlesBackKey = handles; }
bool SceneManager::handlesBackKey() { return gHandlesBackKey; }

}  // namespace engine

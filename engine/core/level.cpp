/*
 * Turns a level name or build index into a loaded scene, with the build list as the gate for both.
 * Load only checks the request and notes it in pendingName; ProcessPending later hands it to
 * LoadNow, which does the work. The list is read from disk again on each look-up, so nothing here
 * caches it.
 */
#include "engine/core/level.h"

#include "engine/core/application.h"
#include "engine/core/file.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/scene_loader.h"

namespace dravik {

std::vector<std::string> Level::BuildList() {
    const std::string path = File::Join(Application::contentPath(), "scenes/build.json");
    Json doc;
    std::string error;
    std::vector<std::string> names;
    if (!SceneLoader::ReadJsonFile(path, doc, error)) {
        Log::Error("Level: cannot read the build list: {}", error);
        return names;
    }
    if (!doc.is_object() || !doc.contains("scenes") || !doc["scenes"].is_array()) {
        Log::Error("Level: {}: expected {\"scenes\": [...]}", path);
        return names;
    }
    // Entries that are not strings take no index: ["menu", 5, "sandbox"] puts sandbox at 1, not 2.
    for (const auto& s : doc["scenes"])
        if (s.is_string()) names.push_back(s.get<std::string>());
    return names;
}

int Level::IndexOf(std::string_view name) {
    const auto list = BuildList();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == name) return static_cast<int>(i);
    return -1;
}

std::string Level::NameOf(int buildIndex) {
    const auto list = BuildList();
    if (buildIndex < 0 || static_cast<size_t>(buildIndex) >= list.size()) return "";
    return list[static_cast<size_t>(buildIndex)];
}

bool Level::Load(std::string_view name) {
    if (IndexOf(name) < 0) {
        Log::Error("Level: '{}' is not in the build list", std::string(name));
        return false;
    }
    // A later request before ProcessPending replaces this one, so the last wins.
    pendingName = std::string(name);
    return true;
}

bool Level::Load(int buildIndex) {
    const std::string name = NameOf(buildIndex);
    if (name.empty()) {
        Log::Error("Level: no scene at build index {}", buildIndex);
        return false;
    }
    pendingName = name;
    return true;
}

bool Level::LoadNow(std::string_view name) {
    const int index = IndexOf(name);
    if (index < 0) {
        Log::Error("Level: '{}' is not in the build list", std::string(name));
        return false;
    }
    const std::string path = File::Join(Application::contentPath(), "scenes/" + std::string(name) + ".json");
    Json doc;
    std::string error;
    std::vector<StagedTree> trees;
    // The whole scene is staged before anything is destroyed, so a failure returns with the
    // current level intact.
    if (!SceneLoader::ReadJsonFile(path, doc, error) || !SceneLoader::BuildScene(doc, path, trees, error)) {
        Log::Error("Level: '{}' not loaded: {}", std::string(name), error);
        return false;
    }
    loading = true;
    Scene::DestroyForLevelLoad();
    // Set before the trees are added, so code that runs while they enter the scene already sees
    // the new level.
    currentName = std::string(name);
    currentIndex = index;
    for (auto& t : trees) Scene::AddTree(std::move(t.root), std::move(t.descendants));
    // Lowered before the notification, so its receivers no longer see this load as in progress.
    loading = false;
    Scene::NotifyLevelLoaded(index);
    return true;
}

void Level::ProcessPending() {
    if (pendingName.empty()) return;
    const std::string name = std::move(pendingName);
    // Emptied before loading, so a Load asked for during LoadNow is kept for the next call instead
    // of being wiped.
    pendingName.clear();
    LoadNow(name);
}

void Level::Reset() {
    currentName.clear();
    currentIndex = -1;
    pendingName.clear();
    loading = false;
}

}  // namespace dravik

// engine/core/scene_loader.h
//
// Builds object trees from scene and template JSON. Everything is read and
// checked before anything joins the scene: a bad file names the file and the
// field, and nothing of it is loaded.
//
// An object: {"id": "cam", "name": "Camera", "tag": "MainCamera", "layer": 0,
//   "active": true, "position": [0,1,0], "rotation": [0,90,0], "scale": [1,1,1],
//   "components": [{"type": "Camera", "enabled": true, "fieldOfView": 60}],
//   "children": [...]}
// or an instance of a template: {"template": "zombie", "name": ..., "position": ...}.
// A scene file is {"objects": [ ... ]}; a template file is one object.
#pragma once

#include "engine/core/game_object.h"
#include "engine/core/json.h"

#include <memory>
#include <string>
#include <vector>

namespace dravik {

struct StagedTree {
    std::unique_ptr<GameObject> root;
    std::vector<std::unique_ptr<GameObject>> descendants;
};

class SceneLoader {
public:
    // Reads and parses a file; on failure `error` names the file.
    static bool ReadJsonFile(const std::string& path, Json& out, std::string& error);

    // The trees of a scene document. `file` is named in errors.
    static bool BuildScene(const Json& doc, const std::string& file, std::vector<StagedTree>& out, std::string& error);
    // One object tree (a template file, or one object of a scene).
    static bool BuildObject(const Json& doc, const std::string& file, StagedTree& out, std::string& error);

    // Layer names ("KubrelNoCollide") in files go through this when set.
    static inline int (*layerFromName)(const std::string& name) = nullptr;

private:
    static GameObject* BuildNode(const Json& node, const std::string& path, LoadContext& ctx, StagedTree& tree,
                                 GameObject* parent, std::string& error);
    static bool ApplyObjectSettings(const Json& node, GameObject* go, const std::string& path, std::string& error);
};

}  // namespace dravik

// game/scene_manager.h
//
// The levels the menus offer, each a scene of the build with its name and
// a line about it. (Shared day time and trees join it later.)
#pragma once

#include "engine/core/component.h"
#include "engine/render/texture.h"

#include <string>
#include <vector>

namespace dravik {

struct LevelPreset {
    std::string LevelName;
    std::string Detail;
    std::string SceneName;
    TexturePtr Icon;
    static void Reflect(Reflector<LevelPreset, LevelPreset>& r);
};

class SceneManager : public Component {
    DRAVIK_COMPONENT(SceneManager, Component)
public:
    std::vector<LevelPreset> LevelPresets = {
        {"Dorire Zedu", "Survive the dead", "zombieland", nullptr},
        {"Sandbox", "Build anything", "sandbox", nullptr},
        {"Death Match", "Teams fight", "training", nullptr},
    };
    static void Reflect(Reflector<SceneManager>& r);
};

}  // namespace dravik

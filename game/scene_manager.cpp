/*
 * Names the fields of SceneManager and its level presets for the reflector, so the list of levels,
 * each with its name, detail, scene and icon, is handled as data.
 */
#include "game/scene_manager.h"

#include "engine/core/fields.h"
#include "engine/core/type_info.h"
#include "engine/render/render_fields.h"

namespace dravik {

DRAVIK_TYPE(SceneManager)

void LevelPreset::Reflect(Reflector<LevelPreset, LevelPreset>& r) {
    r.Field("LevelName", &LevelPreset::LevelName)
        .Field("Detail", &LevelPreset::Detail)
        .Field("SceneName", &LevelPreset::SceneName)
        .Field("Icon", &LevelPreset::Icon);
}

void SceneManager::Reflect(Reflector<SceneManager>& r) { r.Field("LevelPresets", &SceneManager::LevelPresets); }

}  // namespace dravik

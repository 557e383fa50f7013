/*
 * Runs the registration function of each engine module and then of each game module. A program
 * calls it before loading a scene, and adds types of its own separately, as main does for the
 * presentation scripts.
 */
#include "apps/shared/all_types.h"

#include "building/building_types.h"
#include "engine/ads/advertising.h"
#include "engine/anim/anim_types.h"
#include "engine/audio/audio_types.h"
#include "engine/core/core_types.h"
#include "engine/net/network.h"
#include "engine/physics/physics_types.h"
#include "engine/render/render_types.h"
#include "engine/terrain/terrain.h"
#include "engine/ui/ui_types.h"
#include "environment/environment_types.h"
#include "game/game_types.h"
#include "meshing/meshing_types.h"
#include "saves/saves_types.h"
#include "world/world_types.h"

namespace dravik {

void RegisterAllTypes() {
    RegisterCoreTypes();
    RegisterPhysicsTypes();
    RegisterRenderTypes();
    RegisterUiTypes();
    RegisterAudioTypes();
    RegisterAnimTypes();
    RegisterTerrainTypes();
    RegisterNetTypes();
    RegisterAdsTypes();
    // The game's modules start here; a new module needs both its include and its call in this
    // file.
    RegisterWorldTypes();
    RegisterMeshingTypes();
    RegisterBuildingTypes();
    RegisterSavesTypes();
    RegisterGameTypes();
    RegisterEnvironmentTypes();
}

}  // namespace dravik

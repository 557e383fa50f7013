#include "game/standalone_player.h"

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/type_info.h"
#include "game/game_manager.h"
#include "registry/dravik.h"

namespace dravik {

DRAVIK_TYPE(StandalonePlayer)

void StandalonePlayer::Awake() {
    if (!Dravik::gameManager || !Dravik::gameManager->IsPlaying) return;
    // Off at once, so it never plays a frame beside the spawned players.
    gameObject()->SetActive(false);
    Scene::Destroy(gameObject());
}

}  // namespace dravik

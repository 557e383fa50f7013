#include "game/player_view.h"

#include "characters/character_system.h"
#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/core/type_info.h"
#include "engine/net/network.h"
#include "registry/dravik.h"

namespace dravik {

DRAVIK_TYPE(PlayerView)

void PlayerView::Reflect(Reflector<PlayerView>& r) { r.Field("PlayerObjects", &PlayerView::PlayerObjects); }

void PlayerView::Awake() {
    character = gameObject()->GetComponent<CharacterSystem>();
    for (Transform* child : transform()->children())
        if (child->gameObject()->name == "FPScamera") FPScamera = child->gameObject();
}

void PlayerView::Apply() {
    // A level run by itself has no game to name the local player: the
    // character it holds is the one played, as it drives there too.
    const bool alone = !Dravik::flow() && !Network::isServer() && !Network::isClient();
    const bool mine = character && (character->IsMine || alone);
    for (const Ref<GameObject>& part : PlayerObjects)
        if (part && part->activeSelf() == mine) part->SetActive(!mine);
    if (FPScamera && FPScamera->activeSelf() != mine) FPScamera->SetActive(mine);
}

}  // namespace dravik

/*
 * Decides on each pass whether this character is the one played here, and sets the camera child
 * and the body's renderers to match. Awake looks up the parts, and Apply calls ShowBody only when
 * the answer differs from the last one shown.
 */
#include "game/player_view.h"

#include "characters/character_system.h"
#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/core/type_info.h"
#include "engine/net/network.h"
#include "engine/render/mesh_renderer.h"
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
    const bool alone = !Dravik::flow() && !Network::isNetworked();
    const bool mine = character && (character->IsMine || alone);
    // Checked before the early return below, so the camera is put right on each pass even when
    // ownership has not changed.
    if (FPScamera && FPScamera->activeSelf() != mine) FPScamera->SetActive(mine);
    if (shownMine == static_cast<int>(mine)) return;
    shownMine = mine;
    ShowBody(!mine);
}

void PlayerView::ShowBody(bool shown) {
    for (const Ref<GameObject>& part : PlayerObjects) {
        if (!part) continue;
        // Parts are switched on in both cases; only their renderers tell the two views apart.
        if (!part->activeSelf()) part->SetActive(true);
        if (shown) continue;
        for (Renderer* r : part->GetComponentsInChildren<Renderer>(true))
            if (r->enabled()) {
                // Renderers already off are not recorded, so showing the body later leaves them
                // off.
                r->SetEnabled(false);
                hidden.emplace_back(r);
            }
    }
    if (!shown) return;
    for (const Ref<Renderer>& r : hidden)
        if (r) r->SetEnabled(true);
    hidden.clear();
}

}  // namespace dravik

// game/player_view.h
//
// First person for our own character, the whole body for everyone else's:
// the child "FPScamera" is on only for ours. Our own body parts are only
// hidden, never switched off: their colliders are what other players' shots
// land on, and on the host (or alone) those shots are decided here.
#pragma once

#include "engine/core/component.h"
#include "engine/core/game_object.h"

#include <vector>

namespace dravik {

class CharacterSystem;
class Renderer;

class PlayerView : public Component {
    DRAVIK_COMPONENT(PlayerView, Component)
public:
    Ref<GameObject> FPScamera;
    std::vector<Ref<GameObject>> PlayerObjects;
    Ref<CharacterSystem> character;

    static void Reflect(Reflector<PlayerView>& r);
    void Awake() override;
    void Start() override { Apply(); }
    void Update() override { Apply(); }

private:
    void Apply();
    void ShowBody(bool shown);

    int shownMine = -1;  // whether the body was last shown as ours; -1 before the first pass
    std::vector<Ref<Renderer>> hidden;  // what was hidden, so only that comes back
};

}  // namespace dravik

// game/player_view.h
//
// First person for our own character, the whole body for everyone else's:
// the child "FPScamera" is on only for ours, the body parts only for theirs.
#pragma once

#include "engine/core/component.h"
#include "engine/core/game_object.h"

#include <vector>

namespace dravik {

class CharacterSystem;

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
};

}  // namespace dravik

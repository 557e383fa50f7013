// building/example_inventory.h
//
// Keyboard block selection: the digit keys choose a block id into HeldBlock
// and put that block in the player's hand, and E opens an empty "Inventory"
// window while the game is being played.
#pragma once

#include "engine/core/component.h"
#include "engine/render/texture.h"
#include "world/index.h"

#include <glm/vec2.hpp>

namespace dravik {

class ExampleInventory : public Component {
    DRAVIK_COMPONENT(ExampleInventory, Component)
public:
    TexturePtr btn_Close;
    bool show = false;
    int SelectedBlock = -1;
    glm::vec2 scrollPosition{0.f};
    static inline BlockId HeldBlock = kEmptyBlock;

    static void Reflect(Reflector<ExampleInventory>& r);
    void Update() override;
    void OnGUI() override;
};

}  // namespace dravik

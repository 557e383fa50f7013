// building/cell_info.h
//
// One cell of the block palette: the block's tile, a lock overlay shown while
// the cell is not yet unlocked, and the block id a press puts in the hand.
#pragma once

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/render/texture.h"
#include "engine/ui/canvas.h"
#include "world/index.h"

#include <memory>

namespace dravik {

class CellInfo : public Component {
    DRAVIK_COMPONENT(CellInfo, Component)
public:
    Ref<RawImage> image;  // shows the block's tile
    Ref<GameObject> blockObj;  // the lock overlay
    BlockId IDblock = kEmptyBlock;

    static void Reflect(Reflector<CellInfo>& r);
    void SetImage(std::shared_ptr<Sprite> sp, bool block);
    // Bound to the cell's button: a locked cell does nothing.
    void ButtonPress();
};

}  // namespace dravik

// building/collider_events_sender.h
//
// Tells a block that something is in it: every frame the cell this object
// stands in is found, and the handler of that block's type hears OnBlockEnter
// on arrival and OnBlockStay while the object remains in the same cell.
#pragma once

#include "engine/core/component.h"
#include "world/index.h"

#include <optional>

namespace dravik {

class Chunk;

class ColliderEventsSender : public Component {
    DRAVIK_COMPONENT(ColliderEventsSender, Component)
public:
    std::optional<Index> LastIndex;
    Ref<Chunk> LastChunk;

    void Update() override;
};

}  // namespace dravik

// engine/core/instantiator.h
//
// Deep copies of object trees: the settings fields of every component are
// copied, then references into the copied tree are pointed at the copies.
#pragma once

#include "engine/core/scene_loader.h"

namespace dravik {

class Instantiator {
public:
    // A copy of the tree, not yet in the scene (no hooks have run).
    static StagedTree CloneStaged(const GameObject* original);

private:
    static GameObject* CloneNode(const GameObject* src, GameObject* parent, RemapTable& table, StagedTree& out,
                                 std::vector<Component*>& made);
};

}  // namespace dravik

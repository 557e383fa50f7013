// world/voxel_events.h
//
// The handler base for everything that happens to or at a block: pointer
// events from the targeting senders, edits from the editing calls, and
// objects walking into a block. Every handler does nothing unless a block
// type's behaviour overrides it.
#pragma once

#include "engine/core/component.h"
#include "engine/net/network_player.h"
#include "world/voxel_info.h"

namespace dravik {

class GameObject;

class VoxelEvents : public Component {
    DRAVIK_COMPONENT(VoxelEvents, Component)
public:
    virtual void OnMouseDown(int mouseButton, const VoxelInfo& voxelInfo) {}
    virtual void OnMouseUp(int mouseButton, const VoxelInfo& voxelInfo) {}
    virtual void OnMouseHold(int mouseButton, const VoxelInfo& voxelInfo) {}
    virtual void OnLook(const VoxelInfo& voxelInfo) {}
    virtual void OnBlockPlace(const VoxelInfo& voxelInfo) {}
    virtual void OnBlockPlaceMultiplayer(const VoxelInfo& voxelInfo, const NetworkPlayer& sender) {}
    virtual void OnBlockDestroy(const VoxelInfo& voxelInfo) {}
    virtual void OnBlockDestroyMultiplayer(const VoxelInfo& voxelInfo, const NetworkPlayer& sender) {}
    virtual void OnBlockChange(const VoxelInfo& voxelInfo) {}
    virtual void OnBlockChangeMultiplayer(const VoxelInfo& voxelInfo, const NetworkPlayer& sender) {}
    virtual void OnBlockEnter(GameObject* enteringObject, const VoxelInfo& voxelInfo) {}
    virtual void OnBlockStay(GameObject* stayingObject, const VoxelInfo& voxelInfo) {}
};

}  // namespace dravik

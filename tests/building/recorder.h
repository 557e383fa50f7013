// tests/building/recorder.h
//
// A block-event handler that writes down what reaches it, in order, so a
// test can compare the events of a frame with what the senders promise.
#pragma once

#include "engine/core/game_object.h"
#include "world/voxel_events.h"

#include <string>
#include <vector>

namespace dravik::testing {

class Recorder : public VoxelEvents {
    DRAVIK_COMPONENT(Recorder, VoxelEvents)
public:
    // Shared, because block handlers run on temporary copies.
    static inline std::vector<std::string> events;

    void OnMouseDown(int b, const VoxelInfo&) override { events.push_back("down " + std::to_string(b)); }
    void OnMouseUp(int b, const VoxelInfo&) override { events.push_back("up " + std::to_string(b)); }
    void OnMouseHold(int b, const VoxelInfo&) override { events.push_back("hold " + std::to_string(b)); }
    void OnLook(const VoxelInfo& info) override { events.push_back("look " + info.index.ToString()); }
    void OnBlockEnter(GameObject*, const VoxelInfo& info) override { events.push_back("enter " + Where(info)); }
    void OnBlockStay(GameObject*, const VoxelInfo& info) override { events.push_back("stay " + Where(info)); }

private:
    static std::string Where(const VoxelInfo& info);
};

}  // namespace dravik::testing

// apps/dravik/state_dump.h
//
// What a scripted run saw, for tools outside the game (the playthrough test
// reads it instead of pixels): at each script mark one JSON line with the
// level, whether this game hosts or joins one, the character it drives, the
// block under the crosshair and the blocks at chosen world positions.
#pragma once

#include <glm/vec3.hpp>

#include <string>
#include <vector>

namespace dravik {

class StateDump {
public:
    // Marks append to `path`; `watched` are the positions every line reports.
    static void Install(const std::string& path, std::vector<glm::vec3> watched);
    // "character_ready": a character this game drives stands in the world,
    // no longer held for ground under it; "look_changed": the block under the
    // crosshair is not the one the last mark saw; "aim_to_place": the
    // crosshair is on the ground a few metres off, with air in front.
    static void AddConditions();
};

}  // namespace dravik

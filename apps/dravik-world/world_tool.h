// apps/dravik-world/world_tool.h
//
// The three commands of dravik-world. info and check only read the world
// folder; gen makes chunks the way the game does and, asked to, saves them
// through the game's own save path.
#pragma once

#include <set>
#include <string>

namespace dravik {

struct ToolOptions {
    int side = 16;
    std::set<int> knownIds;  // block ids of the table; others are warnings
};

int RunInfo(const std::string& world, const ToolOptions& options);
int RunCheck(const std::string& world, const ToolOptions& options);
int RunGen(int seed, long chunks, const std::string& saveWorld, const ToolOptions& options);

// Ids listed by a block table file {"<id>": ...}; false when it cannot be read.
bool ReadBlockTable(const std::string& path, std::set<int>& ids, std::string& error);
// The ids of the starter blocks in the content folder.
std::set<int> StarterBlockIds();

}  // namespace dravik

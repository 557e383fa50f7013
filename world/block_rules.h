// world/block_rules.h
//
// The follow-up writes of a block type's handler (grass under a placed block
// turns to dirt, a flower goes with the block under it) must leave every
// peer with the same world. Offline they read and write through the chunk's
// neighbours. In a shared world only the host runs them, since a client may
// hold a neighbour the host does not link (its data-only chunks have no
// neighbours) or miss one the host has: the host reads from its own world,
// loading a neighbour's data if need be, and sends each write to the clients
// as a change right after the edit that caused it.
#pragma once

#include "world/index.h"

namespace dravik {

class Chunk;

namespace BlockRules {

// False on a client of a shared world: the host's changes will come.
bool RunHere();
// The block at `local`, in the chunk's own grid, one step past its border at
// most; 65535 when that chunk is not loaded.
BlockId Read(Chunk& chunk, const Index& local);  // may load a neighbour on the host
// Sets it with a mesh update; sends no events.
void Write(Chunk& chunk, const Index& local, BlockId id);

}  // namespace BlockRules
}  // namespace dravik

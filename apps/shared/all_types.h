// apps/shared/all_types.h
//
// Every component type of the engine and the game, registered by name so
// any scene file can use them. Each program calls this once at start-up.
#pragma once

namespace dravik {
void RegisterAllTypes();
}

// engine/core/dump.h
//
// A readable JSON picture of an object tree with every reflected field, for
// debug output and for tests that compare what a scene holds.
#pragma once

#include "engine/core/game_object.h"
#include "engine/core/json.h"

namespace dravik {

Json DumpObject(const GameObject& object);  // with its children
Json DumpScene();                           // every root of the running scene

}  // namespace dravik

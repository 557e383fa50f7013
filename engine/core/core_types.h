// engine/core/core_types.h
//
// Registers the component types of this library by name, for scene files.
// Each library has one such call; apps and tests call the ones they use.
#pragma once

namespace dravik {
void RegisterCoreTypes();
}

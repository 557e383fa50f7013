// world/world_types.h
//
// Registers the voxel world's components by name, so scenes and block
// templates can name them.
#pragma once

namespace dravik {
void RegisterWorldTypes();
}

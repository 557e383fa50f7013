// building/building_types.h
//
// Registers the block-interaction components by name, so scenes and block
// templates can name them.
#pragma once

namespace dravik {
void RegisterBuildingTypes();
}

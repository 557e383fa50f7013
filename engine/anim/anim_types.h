// engine/anim/anim_types.h
//
// Registers the animation components by name, for scene files.
#pragma once

namespace dravik {
void RegisterAnimTypes();
}

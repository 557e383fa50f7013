// engine/physics/physics_types.h
//
// Registers the physics components by name for scene files, and lets scene
// files write layer names ("KubrelNoCollide") where a layer number goes.
#pragma once

namespace dravik {
void RegisterPhysicsTypes();
}

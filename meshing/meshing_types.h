// meshing/meshing_types.h
//
// Registers the chunk mesh builder by name, so the chunk template can name it.
#pragma once

namespace dravik {
void RegisterMeshingTypes();
}

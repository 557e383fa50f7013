#include "meshing/meshing_types.h"

#include "engine/core/type_info.h"
#include "meshing/chunk_mesh_creator.h"

namespace dravik {

void RegisterMeshingTypes() { Types::Register<ChunkMeshCreator>(); }

}  // namespace dravik

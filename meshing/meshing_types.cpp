#include "meshing/meshing_types.h"

#include "content/atlas/atlas.h"
#include "engine/core/mesh_assets.h"
#include "engine/core/type_info.h"
#include "meshing/block_meshes.h"
#include "meshing/chunk_mesh_creator.h"

namespace dravik {

void RegisterMeshingTypes() {
    Types::Register<ChunkMeshCreator>();
    // The shapes block files name in "VMesh", cut from the shipped atlas.
    MeshAssets::Register("sapling", BlockMeshes::Cross({atlas::kSapling.x, atlas::kSapling.y}, atlas::kTextureUnit));
    MeshAssets::Register("plank_step", BlockMeshes::Step({atlas::kPlanks.x, atlas::kPlanks.y}, atlas::kTextureUnit));
}

}  // namespace dravik

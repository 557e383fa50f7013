// engine/core/mesh_assets.h
//
// Meshes by name, for content files that point at a shape ("VMesh":
// "sapling"): the layer that makes a shape registers it once at start-up,
// and content/meshes/<name>.json holds any mesh written as data
// ({"vertices": [[x,y,z],...], "uv": [[u,v],...], "triangles": [...]}).
#pragma once

#include "engine/core/mesh.h"

#include <string>
#include <string_view>

namespace dravik {

class MeshAssets {
public:
    static void Register(std::string_view name, MeshPtr mesh);
    // A registered mesh, else content/meshes/<name>.json (loaded once), else
    // null with `error` saying why.
    static MeshPtr Find(std::string_view name, std::string* error = nullptr);
    static void Clear();
};

}  // namespace dravik

/*
 * Keeps meshes by name in one process-wide map and fills it on demand from JSON files. Find tries
 * the map first, then reads the file into a new Mesh and hands it to Register, so later look-ups
 * share that Mesh. A failed load stores nothing, and the next Find tries the file again.
 */
#include "engine/core/mesh_assets.h"

#include "engine/core/application.h"
#include "engine/core/file.h"
#include "engine/core/fields.h"
#include "engine/core/scene_loader.h"
#include "engine/core/templates.h"

#include <map>

namespace dravik {

namespace {

std::map<std::string, MeshPtr, std::less<>>& Registry() {
    static std::map<std::string, MeshPtr, std::less<>> meshes;
    return meshes;
}

std::string ReadMesh(const Json& doc, Mesh& mesh) {
    if (!doc.is_object()) return "expected an object";
    LoadContext ctx;
    std::string error;
    if (auto it = doc.find("vertices"); it == doc.end() || !FieldTraits<std::vector<glm::vec3>>::Read(*it, mesh.vertices, ctx, error))
        return "vertices: " + (error.empty() ? std::string("missing") : error);
    if (auto it = doc.find("uv"); it != doc.end() && !FieldTraits<std::vector<glm::vec2>>::Read(*it, mesh.uv, ctx, error))
        return "uv: " + error;
    // Leaving uv out is fine, but 3 entries for 4 vertices are refused.
    if (!mesh.uv.empty() && mesh.uv.size() != mesh.vertices.size()) return "uv: one per vertex is needed";
    std::vector<uint32_t> triangles;
    if (auto it = doc.find("triangles"); it == doc.end() || !FieldTraits<std::vector<uint32_t>>::Read(*it, triangles, ctx, error))
        return "triangles: " + (error.empty() ? std::string("missing") : error);
    // Comes after the vertices are read, since SetTriangles checks that indices are in range.
    if (std::string why = mesh.SetTriangles(std::move(triangles), 0); !why.empty()) return "triangles: " + why;
    return "";
}

}  // namespace

void MeshAssets::Register(std::string_view name, MeshPtr mesh) {
    if (mesh && mesh->name.empty()) mesh->name = std::string(name);
    // Replaces an earlier mesh of that name; holders of the old pointer keep the old mesh.
    Registry()[std::string(name)] = std::move(mesh);
}

MeshPtr MeshAssets::Find(std::string_view name, std::string* error) {
    auto& registry = Registry();
    if (auto it = registry.find(name); it != registry.end()) return it->second;
    // Checked before the name becomes part of a path; registered names have already returned
    // above.
    if (!Templates::IsValidName(name)) {
        if (error) *error = "'" + std::string(name) + "' is not a mesh name";
        return nullptr;
    }
    const std::string path = File::Join(Application::contentPath(), "meshes/" + std::string(name) + ".json");
    if (!File::Exists(path)) {
        if (error) *error = "no mesh '" + std::string(name) + "'";
        return nullptr;
    }
    Json doc;
    std::string why;
    auto mesh = std::make_shared<Mesh>();
    // ReadMesh runs only once the file has parsed, so why holds the message of whichever step
    // failed.
    if (!SceneLoader::ReadJsonFile(path, doc, why) || !(why = ReadMesh(doc, *mesh)).empty()) {
        if (error) *error = path + ": " + why;
        return nullptr;
    }
    Register(name, mesh);
    return mesh;
}

// Drops only the map's references: meshes held elsewhere live on.
void MeshAssets::Clear() { Registry().clear(); }

}  // namespace dravik

// engine/core/mesh.h
//
// Plain geometry: positions, UVs, normals, colours and submeshes of triangle
// indices. No GPU state: the renderer uploads it (16-bit indices, so a render
// mesh keeps under 65536 vertices) and the physics layer builds colliders from
// it (collision meshes may be larger; indices are 32-bit in memory).
#pragma once

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dravik {

struct Bounds {
    glm::vec3 center{0.f};
    glm::vec3 extents{0.f};
    glm::vec3 min() const { return center - extents; }
    glm::vec3 max() const { return center + extents; }
};

class Mesh {
public:
    std::string name;
    std::vector<glm::vec3> vertices;
    std::vector<glm::vec2> uv;
    std::vector<glm::vec3> normals;
    std::vector<glm::vec4> colors;
    std::vector<std::vector<uint32_t>> submeshes;  // triangle lists

    int vertexCount() const { return static_cast<int>(vertices.size()); }
    int subMeshCount() const { return static_cast<int>(submeshes.size()); }
    void SetSubMeshCount(int count) { submeshes.resize(static_cast<size_t>(count < 0 ? 0 : count)); }

    // Indices must be in range and a multiple of three; otherwise the submesh
    // is left as it was and the reason returned ("" when accepted).
    std::string SetTriangles(std::vector<uint32_t> triangles, int submesh);
    const std::vector<uint32_t>& GetTriangles(int submesh) const;
    size_t TriangleIndexCount() const;  // over all submeshes

    void Clear();  // vertices, attributes and submeshes
    // Frees spare capacity. Never welds or reorders vertices: flat-shaded
    // faces and per-face colours keep their own corners, and indices stay valid.
    void Optimize();
    // Flat-shading-safe: the average of the face normals of each vertex.
    void RecalculateNormals();
    Bounds bounds() const;

    // Bumped on every change made through these calls; renderer and physics
    // compare it to know when to re-upload. Code that edits the vectors
    // directly calls MarkChanged. Versions are unique across meshes, so a
    // mesh made where a freed one lived never passes for its old upload.
    uint64_t version() const { return changeVersion; }
    void MarkChanged() { changeVersion = NextVersion(); }

private:
    static uint64_t NextVersion() {
        static uint64_t counter = 0;
        return ++counter;
    }
    uint64_t changeVersion = NextVersion();
};

using MeshPtr = std::shared_ptr<Mesh>;

}  // namespace dravik

// engine/render/primitives.h
//
// Shared primitive meshes (cube, quad, plane, sphere) and the box builder the
// box models use. Triangles wind clockwise seen from outside: the front face
// of a left-handed world drawn with clockwise front faces.
#pragma once

#include "engine/core/mesh.h"

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <string_view>

namespace dravik {

class Primitives {
public:
    // "cube", "quad", "plane", "sphere"; null for another name.
    static MeshPtr Find(std::string_view name);
    static MeshPtr Cube();    // 1 m, centred
    static MeshPtr Quad();    // 1 m, in the xy plane, facing -z (towards a camera looking +z)
    static MeshPtr Plane();   // 10 m, in the xz plane, facing up
    static MeshPtr Sphere();  // 1 m across

    // Appends an axis-aligned box (centre, size) with one colour and UVs 0-1 per face.
    static void AddBox(Mesh& mesh, int submesh, glm::vec3 center, glm::vec3 size, glm::vec4 color);
    // Appends a quad: corners a, b, c, d in order around its edge; the face
    // points along `normal` and the winding is chosen to match it.
    static void AddQuad(Mesh& mesh, int submesh, const glm::vec3 (&corners)[4], glm::vec3 normal, glm::vec4 color,
                        glm::vec4 uvRect = {0, 0, 1, 1});
};

}  // namespace dravik

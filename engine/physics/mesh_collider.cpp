/*
 * Builds a Bullet triangle shape from a mesh and hands it to the physics world. SetMesh checks the
 * input, drops triangles with almost no area, merges block faces, lays the corners out per
 * triangle, then builds the bounds, the tree and the shape over them. The result is stored in data
 * only when a shape exists, so null data means an empty collider and both counts read 0.
 */
#include "engine/physics/mesh_collider.h"

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/math.h"
#include "engine/core/type_info.h"
#include "engine/physics/face_merge.h"
#include "engine/physics/tree_build.h"
#include "engine/physics/world.h"

#include <glm/common.hpp>
#include <glm/geometric.hpp>

namespace dravik {

DRAVIK_TYPE(MeshCollider)

namespace {

// Why the mesh cannot be used, or "" when it can.
std::string CheckMesh(const Mesh& mesh) {
    const size_t vertices = mesh.vertices.size();
    for (const auto& list : mesh.submeshes) {
        if (list.size() % 3 != 0) return "index count " + std::to_string(list.size()) + " is not a multiple of 3";
        for (uint32_t i : list)
            if (i >= vertices) return "index " + std::to_string(i) + " is out of range (" + std::to_string(vertices) + " vertices)";
    }
    for (const glm::vec3& v : mesh.vertices)
        if (!IsFinite(v)) return "a vertex is not finite";
    return "";
}

// The squared cross product is four times the squared area, so the cutoff is an area of about
// 5e-7. Right-angle edges of 0.01 give 1e-8 and stay; edges of 0.0005 give about 6e-14 and are
// dropped.
bool Degenerate(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c) {
    return glm::dot(glm::cross(b - a, c - a), glm::cross(b - a, c - a)) <= 1e-12f;
}

}  // namespace

MeshCollider::MeshCollider() = default;
MeshCollider::~MeshCollider() = default;

int MeshCollider::triangleCount() const { return data ? data->given : 0; }

int MeshCollider::shapeTriangleCount() const { return data ? static_cast<int>(data->indices.size() / 3) : 0; }

void MeshCollider::SetMesh(const Mesh* mesh) {
    // Cleared first, so a refused mesh leaves the collider empty instead of keeping its old
    // triangles.
    data.reset();
    if (mesh) {
        if (const std::string reason = CheckMesh(*mesh); !reason.empty()) {
            Log::Warning("Physics: mesh collider on '{}': {}; collider left empty", name(), reason);
            mesh = nullptr;
        }
    }
    if (mesh && mesh->TriangleIndexCount() > 0) {
        auto d = std::make_shared<TriangleData>();
        d->positions = mesh->vertices;
        d->indices.reserve(mesh->TriangleIndexCount());
        for (const auto& list : mesh->submeshes)
            for (size_t i = 0; i + 2 < list.size(); i += 3) {
                const uint32_t a = list[i], b = list[i + 1], c = list[i + 2];
                if (Degenerate(mesh->vertices[a], mesh->vertices[b], mesh->vertices[c])) continue;
                d->indices.push_back(static_cast<int32_t>(a));
                d->indices.push_back(static_cast<int32_t>(b));
                d->indices.push_back(static_cast<int32_t>(c));
            }
        // Counted before merging, since MergeBlockFaces may shrink the index list.
        d->given = static_cast<int>(d->indices.size() / 3);
        MergeBlockFaces(d->positions, d->indices);
        // Each triangle's corners side by side, so a ray or a sweep reads a
        // triangle from one place instead of through its indices.
        std::vector<glm::vec3> corners(d->indices.size());
        for (size_t i = 0; i < corners.size(); ++i) {
            corners[i] = d->positions[static_cast<size_t>(d->indices[i])];
            // Corner i now sits at position i: two triangles that shared an edge go from 4
            // positions to 6.
            d->indices[i] = static_cast<int32_t>(i);
        }
        d->positions = std::move(corners);
        // Bullet cannot build a tree over nothing: an all-degenerate mesh has no shape.
        if (!d->indices.empty()) {
            // Bullet keeps raw pointers into both vectors, so neither may be resized after this
            // and both must live as long as the shape.
            d->array = std::make_unique<btTriangleIndexVertexArray>(
                static_cast<int>(d->indices.size() / 3), d->indices.data(), 3 * static_cast<int>(sizeof(int32_t)),
                static_cast<int>(d->positions.size()), &d->positions[0].x, static_cast<int>(sizeof(glm::vec3)));
            // Bullet would find the bounds by walking every triangle twice.
            glm::vec3 lo = d->positions[0], hi = lo;
            for (const glm::vec3& p : d->positions) lo = glm::min(lo, p), hi = glm::max(hi, p);
            d->array->setPremadeAabb(btVector3(lo.x, lo.y, lo.z), btVector3(hi.x, hi.y, hi.z));
            d->ownTree = BuildTriangleTree(d->positions.data(), static_cast<int>(d->indices.size() / 3),
                                           btVector3(lo.x, lo.y, lo.z), btVector3(hi.x, hi.y, hi.z));
            // The last argument, false, stops Bullet from building a tree of its own; the one from
            // BuildTriangleTree is attached next and stays owned by ownTree.
            d->shape = std::make_unique<btBvhTriangleMeshShape>(d->array.get(), true, false);
            d->shape->setOptimizedBvh(d->ownTree.get());
            btOptimizedBvh* tree = d->shape->getOptimizedBvh();
            if (tree && tree->isQuantized() && tree->getQuantizedNodeArray().size() > 0) {
                const unsigned short zero[3] = {0, 0, 0}, one[3] = {1, 1, 1};
                d->tree = tree;
                d->nodes = &tree->getQuantizedNodeArray()[0];
                d->treeOrigin = tree->unQuantize(zero);
                // Unquantizing is linear, so a node corner q lies at treeOrigin + q * treeUnit,
                // axis by axis.
                d->treeUnit = tree->unQuantize(one) - d->treeOrigin;
            }
            data = std::move(d);
        }
    }
    // Reached with an empty result too, so a collider already in the world does not go on using
    // its old shape.
    if (slot) PhysicsWorld::Get().SwapMesh(this);
}

}  // namespace dravik

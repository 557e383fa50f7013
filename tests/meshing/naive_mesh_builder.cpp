/*
 * Builds a chunk's render and collider lists block by block, with no caching, so that each rule
 * can be read off the code. Run visits the blocks and Block decides what each one gives: plain
 * blocks go through CheckAdjacent and CreateFace side by side, custom ones through
 * CheckAllAdjacent and CreateCustomMesh as a whole. All of them append to the shared `out`, whose
 * render, solid and no-collide lists each number their vertices separately. The tests compare
 * these lists element by element, so the order of appending is part of the result.
 */
#include "tests/meshing/naive_mesh_builder.h"

#include "world/chunk.h"
#include "world/engine.h"

namespace dravik {

namespace {

// Holds references to the chunk and cube, which must outlive it. Good for one Run, as that moves
// the lists out.
class Naive {
public:
    Naive(const Chunk& c, int materials, const Mesh& cubeMesh) : chunk(c), cube(cubeMesh) {
        out.Faces.resize(static_cast<size_t>(materials));
    }

    NaiveChunkMesh Run() {
        const int s = chunk.SideLength;
        // x is the outermost loop and z the innermost; another nesting would give the same faces
        // in a different order and fail the comparison.
        for (int x = 0; x < s; ++x)
            for (int y = 0; y < s; ++y)
                for (int z = 0; z < s; ++z) Block(x, y, z);
        return std::move(out);
    }

private:
    // A neighbour without a type is judged as the empty block.
    const Voxel* TypeOf(BlockId id) const {
        // Can still be null when id 0 has no type either, so callers check the result.
        const Voxel* t = Engine::GetVoxelType(id);
        return t ? t : Engine::GetVoxelType(0);
    }

    void Block(int x, int y, int z) {
        const BlockId id = chunk.GetVoxel(x, y, z);
        if (id == 0 || id == kNotLoaded) return;
        // A block without a type gives nothing itself, although its neighbours treat it as the
        // empty block.
        const Voxel* type = Engine::GetVoxelType(id);
        if (!type) return;
        if (type->VCustomMesh) {
            // A custom mesh is kept or dropped whole: one side that is not solid is enough to keep
            // it.
            if (!CheckAllAdjacent(x, y, z)) CreateCustomMesh(*type, id, x, y, z);
            return;
        }
        // Fixes the order of a block's faces in the lists. The cast below needs Direction and
        // Facing to number the sides alike.
        const Direction order[] = {Direction::forward, Direction::back, Direction::up,
                                   Direction::down,    Direction::right, Direction::left};
        for (Direction d : order)
            if (CheckAdjacent(x, y, z, d, type->VTransparency))
                CreateFace(*type, id, static_cast<Facing>(d), x, y, z);
        // Added once per block, even when all its faces are hidden. Solid colliders, by contrast,
        // come face by face from CreateFace, so a plain block of collider type mesh adds to
        // neither list.
        if (type->VColliderType == ColliderType::none && Engine::GenerateColliders) AddCubeMesh(x, y, z, false);
    }

    bool CheckAdjacent(int x, int y, int z, Direction d, Transparency own) const {
        const Index n = Index(x, y, z).GetAdjacentIndex(d);
        const BlockId id = chunk.GetVoxel(n.x, n.y, n.z);
        // Towards an unloaded chunk the top face is drawn regardless, the other sides only with
        // ShowBorderFaces.
        if (id == kNotLoaded) return d == Direction::up || Engine::ShowBorderFaces;
        const Voxel* t = TypeOf(id);
        const Transparency other = t ? t->VTransparency : Transparency::transparent;
        switch (own) {
        case Transparency::solid:
            return other == Transparency::semiTransparent || other == Transparency::transparent;
        case Transparency::semiTransparent:
            return other == Transparency::semiTransparent || other == Transparency::transparent;
        // Two transparent neighbours draw no face between them, while two semi-transparent ones
        // both draw theirs. Solid next to transparent draws from both sides.
        case Transparency::transparent: return other == Transparency::solid || other == Transparency::semiTransparent;
        }
        return false;
    }

    bool CheckAllAdjacent(int x, int y, int z) const {
        for (int d = 0; d < kDirectionCount; ++d) {
            const Index n = Index(x, y, z).GetAdjacentIndex(static_cast<Direction>(d));
            const Voxel* t = TypeOf(chunk.GetVoxel(n.x, n.y, n.z));
            if (!t || t->VTransparency != Transparency::solid) return false;
        }
        return true;
    }

    void CreateFace(const Voxel& type, BlockId id, Facing f, int x, int y, int z) {
        // Drawn faces are widened within their plane to 0.5001, so those of adjacent blocks
        // overlap slightly; collider faces use exactly 0.5. The distance from the block centre is
        // 0.5 for both.
        constexpr float e = 0.5001f, h = 0.5f;
        // Corners run A, B, C, D, matching the tile's top left, top right, bottom right and bottom
        // left in `uvs`.
        auto corners = [&](float edge) -> std::vector<glm::vec3> {
            switch (f) {
            case Facing::up: return {{-edge, h, edge}, {edge, h, edge}, {edge, h, -edge}, {-edge, h, -edge}};
            case Facing::down: return {{-edge, -h, -edge}, {edge, -h, -edge}, {edge, -h, edge}, {-edge, -h, edge}};
            case Facing::right: return {{h, edge, -edge}, {h, edge, edge}, {h, -edge, edge}, {h, -edge, -edge}};
            case Facing::left: return {{-h, edge, edge}, {-h, edge, -edge}, {-h, -edge, -edge}, {-h, -edge, edge}};
            case Facing::forward: return {{edge, edge, h}, {-edge, edge, h}, {-edge, -edge, h}, {edge, -edge, h}};
            case Facing::back: return {{-edge, edge, -h}, {edge, edge, -h}, {edge, -edge, -h}, {-edge, -edge, -h}};
            }
            return {};
        };
        const glm::vec3 at(x, y, z);
        const bool solid = type.VColliderType == ColliderType::cube && Engine::GenerateColliders;
        // A submesh index outside the material lists leaves the face undrawn, but its collider is
        // still added below.
        const bool drawn = type.VSubmeshIndex >= 0 && type.VSubmeshIndex < static_cast<int>(out.Faces.size());
        if (drawn) {
            // The padding is a fraction of a tile, trimmed from each edge. With unit 0.125,
            // padding 0 and tile (1, 2), A is at (0.125, 0.375) and C at (0.25, 0.25).
            const float t = Engine::TextureUnit, p = t * Engine::TexturePadding;
            const glm::vec2 offset = type.VTexture.empty() ? glm::vec2(0.f) : Engine::GetTextureOffset(id, f);
            const float U = t * offset.x, V = t * offset.y;
            std::vector<glm::vec3> verts;
            for (const glm::vec3& c : corners(e)) verts.push_back(at + c);
            const std::vector<glm::vec2> uvs = {
                {U + p, V + t - p}, {U + t - p, V + t - p}, {U + t - p, V + p}, {U + p, V + p}};
            const auto n = static_cast<uint32_t>(out.Vertices.size());
            // Splits the quad into triangles A, B, D and B, C, D.
            const std::vector<uint32_t> tris = {n, n + 1, n + 3, n + 1, n + 2, n + 3};
            out.Vertices.insert(out.Vertices.end(), verts.begin(), verts.end());
            out.UVs.insert(out.UVs.end(), uvs.begin(), uvs.end());
            auto& list = out.Faces[static_cast<size_t>(type.VSubmeshIndex)];
            list.insert(list.end(), tris.begin(), tris.end());
        }
        if (solid) {
            // Counted from the collider list, as its length differs from the render list's once a
            // block is drawn without colliding or the reverse.
            const auto n = static_cast<uint32_t>(out.SolidColliderVertices.size());
            for (const glm::vec3& c : corners(h)) out.SolidColliderVertices.push_back(at + c);
            const std::vector<uint32_t> tris = {n, n + 1, n + 3, n + 1, n + 2, n + 3};
            out.SolidColliderFaces.insert(out.SolidColliderFaces.end(), tris.begin(), tris.end());
        }
    }

    void AddCubeMesh(int x, int y, int z, bool solid) {
        auto& verts = solid ? out.SolidColliderVertices : out.NoCollideVertices;
        auto& faces = solid ? out.SolidColliderFaces : out.NoCollideFaces;
        const auto n = static_cast<uint32_t>(verts.size());
        for (const glm::vec3& v : cube.vertices) verts.push_back(v + glm::vec3(x, y, z));
        // Flattens the cube's submeshes into one list, shifting each index past the vertices
        // already there.
        for (const auto& sub : cube.submeshes)
            for (uint32_t i : sub) faces.push_back(i + n);
    }

    // The UV count must match because both lists are appended in parallel, and an index out of
    // range would point into another block's vertices.
    static bool Usable(const Mesh& m) {
        if (m.vertices.size() > 65530 || m.uv.size() != m.vertices.size()) return false;
        for (const auto& sub : m.submeshes)
            for (uint32_t i : sub)
                if (i >= m.vertices.size()) return false;
        return true;
    }

    void CreateCustomMesh(const Voxel& type, BlockId id, int x, int y, int z) {
        const Mesh* mesh = type.VMesh.mesh.get();
        // Without a usable mesh the block adds nothing at all, not even a collider cube.
        if (!mesh || !Usable(*mesh)) return;
        std::vector<glm::vec3> turned;
        // Turns before moving, so the mesh rotates about its own origin and not the chunk's.
        for (const glm::vec3& v : mesh->vertices) turned.push_back(Turn(v, type.VRotation) + glm::vec3(x, y, z));
        std::vector<uint32_t> tris;
        for (const auto& sub : mesh->submeshes) tris.insert(tris.end(), sub.begin(), sub.end());
        if (type.VSubmeshIndex >= 0 && type.VSubmeshIndex < static_cast<int>(out.Faces.size())) {
            const auto n = static_cast<uint32_t>(out.Vertices.size());
            out.Vertices.insert(out.Vertices.end(), turned.begin(), turned.end());
            out.UVs.insert(out.UVs.end(), mesh->uv.begin(), mesh->uv.end());
            for (uint32_t i : tris) out.Faces[static_cast<size_t>(type.VSubmeshIndex)].push_back(i + n);
        }
        if (!Engine::GenerateColliders) return;
        // A cube collider gives one whole cube in the solid list. A mesh collider gives the turned
        // mesh there plus a cube in the no-collide list, and none gives just that no-collide cube.
        if (type.VColliderType == ColliderType::cube) AddCubeMesh(x, y, z, true);
        if (type.VColliderType == ColliderType::mesh) {
            const auto n = static_cast<uint32_t>(out.SolidColliderVertices.size());
            out.SolidColliderVertices.insert(out.SolidColliderVertices.end(), turned.begin(), turned.end());
            for (uint32_t i : tris) out.SolidColliderFaces.push_back(i + n);
        }
        if (type.VColliderType != ColliderType::cube) AddCubeMesh(x, y, z, false);
    }

    // Quarter and half turns about the y axis, by swapping and negating x and z. The point (0.4,
    // 0.1, -0.3) turned left becomes (0.3, 0.1, 0.4), and turned right (-0.3, 0.1, -0.4).
    static glm::vec3 Turn(const glm::vec3& v, MeshRotation r) {
        switch (r) {
        case MeshRotation::none: return v;
        case MeshRotation::back: return {-v.x, v.y, -v.z};
        case MeshRotation::left: return {-v.z, v.y, v.x};
        case MeshRotation::right: return {v.z, v.y, -v.x};
        }
        return v;
    }

    const Chunk& chunk;
    const Mesh& cube;
    NaiveChunkMesh out;
};

}  // namespace

NaiveChunkMesh NaiveBuildChunk(const Chunk& chunk, int materialCount, const Mesh& cube) {
    return Naive(chunk, materialCount, cube).Run();
}

}  // namespace dravik

/*
 * Turns a height source into one array of 0-1 samples and derives the rest from it: ground meshes,
 * tree objects and the collider. Awake runs the build steps in order, heights first because the
 * later ones read them. Changing the tree list afterwards rebuilds only the trees and collider.
 * SampleHeight interpolates the same samples to place both the visible trees and their collision
 * trunks. Enabled terrains also sit in a shared list from which the active one is picked.
 */
#include "engine/terrain/terrain.h"

#include "engine/core/application.h"
#include "engine/core/fields.h"
#include "engine/core/file.h"
#include "engine/core/log.h"
#include "engine/core/noise.h"
#include "engine/core/scene.h"
#include "engine/core/type_info.h"
#include "engine/physics/heightfield_collider.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/primitives.h"
#include "engine/render/render_fields.h"

#include <algorithm>
#include <cmath>

namespace dravik {

DRAVIK_TYPE(Terrain)

namespace {
// Quads along a patch's side. The default 129 samples make 128 quads, hence 4 by 4 patches;
// neighbours each hold their own copy of the shared edge vertices.
constexpr int kPatchQuads = 32;
std::vector<Terrain*>& Active() {
    static std::vector<Terrain*> list;
    return list;
}
}  // namespace

void TreeInstance::Reflect(Reflector<TreeInstance, TreeInstance>& r) {
    r.Field("position", &TreeInstance::position).Field("widthScale", &TreeInstance::widthScale);
    r.Field("heightScale", &TreeInstance::heightScale).Field("prototypeIndex", &TreeInstance::prototypeIndex);
}

// The sample array and tree root are not listed, since Awake derives them from these fields.
void Terrain::Reflect(Reflector<Terrain>& r) {
    r.Field("heightmap", &Terrain::heightmap).Field("heightmapResolution", &Terrain::heightmapResolution);
    r.Field("size", &Terrain::size).Field("noiseScale", &Terrain::noiseScale).Field("noiseOctaves", &Terrain::noiseOctaves);
    r.Field("noiseOffset", &Terrain::noiseOffset).Field("material", &Terrain::material);
    r.Field("treePrototypes", &Terrain::treePrototypes).Field("trees", &Terrain::trees);
    r.Field("trunkRadius", &Terrain::trunkRadius).Field("trunkHeight", &Terrain::trunkHeight);
}

// The most recently enabled terrain wins; when it is disabled, the one enabled before it takes
// over. Null when none is enabled.
Terrain* Terrain::activeTerrain() { return Active().empty() ? nullptr : Active().back(); }

// The size must match exactly, at two bytes per sample: 129 a side needs 33282 bytes. On failure
// the output is left untouched.
bool Terrain::ReadRaw16(const std::string& bytes, int resolution, std::vector<float>& out, std::string& error) {
    const size_t want = static_cast<size_t>(resolution) * resolution * 2;
    if (resolution < 2 || resolution > 4097) return error = "heightmapResolution " + std::to_string(resolution) + " outside 2-4097", false;
    if (bytes.size() != want)
        return error = std::to_string(bytes.size()) + " bytes, a " + std::to_string(resolution) + " square needs " + std::to_string(want), false;
    out.resize(want / 2);
    // The low byte comes first: bytes 0x00 0x80 make 32768, about 0.5 after the division, and
    // 65535 gives exactly 1.
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<float>(uint8_t(bytes[i * 2]) | uint8_t(bytes[i * 2 + 1]) << 8) / 65535.f;
    return true;
}

void Terrain::BuildHeights() {
    // Written back to the field, so later steps can divide by n - 1 and index the samples with the
    // same side length.
    heightmapResolution = std::clamp(heightmapResolution, 2, 4097);
    const int n = heightmapResolution;
    if (!heightmap.empty()) {
        std::string error;
        const std::string path = File::Join(Application::contentPath(), heightmap);
        // A path containing ".." is never read. It leaves the error empty, which is how the log
        // line below picks its message.
        const auto bytes = heightmap.find("..") == std::string::npos ? File::ReadAll(path, &error) : std::nullopt;
        if (bytes && ReadRaw16(*bytes, n, heightData, error)) return;
        Log::Error("Terrain: {}: {}; using the noise recipe", heightmap, error.empty() ? "path leaves the content folder" : error);
    }
    heightData.assign(static_cast<size_t>(n) * n, 0.f);
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
            float h = 0, amp = 0.5f, freq = noiseScale;
            // Sample indices become distances along the terrain, so a higher resolution refines
            // the same hills. The offset's y shifts z.
            const float wx = x * size.x / (n - 1) + noiseOffset.x, wz = z * size.z / (n - 1) + noiseOffset.y;
            // Each octave halves the strength and doubles the frequency: four octaves weigh 0.5,
            // 0.25, 0.125 and 0.0625, a total of 0.9375.
            for (int o = 0; o < std::clamp(noiseOctaves, 1, 8); ++o, amp *= 0.5f, freq *= 2.f) h += Noise::Perlin(wx * freq, wz * freq) * amp;
            heightData[static_cast<size_t>(z) * n + x] = std::clamp(h, 0.f, 1.f);
        }
}

// Blends the four samples around the point. Points beyond the border take the height of the
// nearest edge.
float Terrain::SampleHeight(const glm::vec3& world) const {
    const int n = heightmapResolution;
    // Before the heights are built, the ground counts as flat at the terrain's own y.
    if (heightData.size() != static_cast<size_t>(n) * n || n < 2) return transform()->position().y;
    const glm::vec3 local = world - transform()->position();
    const float fx = std::clamp(local.x / size.x, 0.f, 1.f) * (n - 1), fz = std::clamp(local.z / size.z, 0.f, 1.f) * (n - 1);
    // Capping at n - 2 keeps the x0 + 1 neighbour inside the array. With 129 samples, the far edge
    // has fx = 128, so x0 = 127 and tx = 1, which reads just the last sample.
    const int x0 = std::min(static_cast<int>(fx), n - 2), z0 = std::min(static_cast<int>(fz), n - 2);
    const float tx = fx - x0, tz = fz - z0;
    auto at = [&](int x, int z) { return heightData[static_cast<size_t>(z) * n + x]; };
    const float h = (at(x0, z0) * (1 - tx) + at(x0 + 1, z0) * tx) * (1 - tz) + (at(x0, z0 + 1) * (1 - tx) + at(x0 + 1, z0 + 1) * tx) * tz;
    return transform()->position().y + h * size.y;
}

// Adds new patch objects without removing earlier ones, so it is meant to run once per terrain, as
// Awake does.
void Terrain::BuildPatches() {
    const int n = heightmapResolution;
    if (!material) material = std::make_shared<Material>(Shader::Find("Mobile/Diffuse"));
    const float stepX = size.x / (n - 1), stepZ = size.z / (n - 1);
    // Indices are clamped because the normals ask for neighbours one step outside the grid.
    auto height = [&](int x, int z) { return heightData[static_cast<size_t>(std::clamp(z, 0, n - 1)) * n + std::clamp(x, 0, n - 1)] * size.y; };
    for (int pz = 0; pz < n - 1; pz += kPatchQuads)
        for (int px = 0; px < n - 1; px += kPatchQuads) {
            auto mesh = std::make_shared<Mesh>();
            mesh->name = "terrain patch";
            mesh->submeshes.resize(1);
            // The last patch in a row takes what is left: 100 samples make 99 quads, split 32, 32,
            // 32 and 3.
            const int w = std::min(kPatchQuads, n - 1 - px), d = std::min(kPatchQuads, n - 1 - pz);
            for (int z = 0; z <= d; ++z)
                for (int x = 0; x <= w; ++x) {
                    const int gx = px + x, gz = pz + z;
                    mesh->vertices.push_back({gx * stepX, height(gx, gz), gz * stepZ});
                    // The slope comes from the neighbours on either side in the full grid, not the
                    // patch, so both copies of a shared edge vertex get the same normal and no
                    // lighting seam shows.
                    const glm::vec3 n3{height(gx - 1, gz) - height(gx + 1, gz), 2 * stepX, height(gx, gz - 1) - height(gx, gz + 1)};
                    mesh->normals.push_back(glm::normalize(n3));
                    // Coordinates run 0-1 over the whole terrain, so a texture continues across
                    // patches.
                    mesh->uv.push_back({static_cast<float>(gx) / (n - 1), static_cast<float>(gz) / (n - 1)});
                    mesh->colors.push_back({1, 1, 1, 1});
                }
            for (int z = 0; z < d; ++z)
                for (int x = 0; x < w; ++x) {
                    // A row holds w + 1 vertices. For w = 32, z = 1, x = 0 the corners are a = 33,
                    // b = 34, c = 66 and e = 67.
                    const uint32_t a = static_cast<uint32_t>(z * (w + 1) + x), b = a + 1, c = a + static_cast<uint32_t>(w + 1), e = c + 1;
                    // Clockwise seen from above in our left-handed world.
                    mesh->submeshes[0].insert(mesh->submeshes[0].end(), {a, c, e, a, e, b});
                }
            mesh->MarkChanged();
            GameObject* patch = GameObject::Create("Terrain patch");
            patch->transform()->SetParent(transform(), false);
            patch->SetLayer(gameObject()->layer());
            patch->AddComponent<MeshFilter>()->mesh = mesh;
            patch->AddComponent<MeshRenderer>()->materials = {material};
        }
}

void Terrain::BuildTrees() {
    // The previous set goes first, so a rebuild does not leave two sets of trees standing.
    if (treeRoot) Scene::DestroyImmediate(treeRoot.get());
    GameObject* root = GameObject::Create("Trees");
    root->transform()->SetParent(transform(), false);
    treeRoot = root;
    for (const TreeInstance& t : trees) {
        const int p = t.prototypeIndex;
        // An index out of range or an unknown template name gives null, which leads to the box
        // tree below.
        GameObject* proto = p >= 0 && p < static_cast<int>(treePrototypes.size()) ? Templates::Find(treePrototypes[static_cast<size_t>(p)]) : nullptr;
        const glm::vec3 local{std::clamp(t.position.x, 0.f, 1.f) * size.x, 0, std::clamp(t.position.z, 0.f, 1.f) * size.z};
        const glm::vec3 world = transform()->TransformPoint(local);
        // Only x and z come from the instance; y is the sampled ground.
        const glm::vec3 foot{world.x, SampleHeight(world), world.z};
        GameObject* tree = proto ? Instantiate(proto, foot, glm::quat(1, 0, 0, 0), root->transform()) : nullptr;
        if (!tree) {
            // Without a prototype a plain box tree stands in, so the list still shows.
            static const MaterialPtr bark = [] {
                auto m = std::make_shared<Material>();
                m->color = {0.42f, 0.29f, 0.17f, 1};
                return m;
            }();
            tree = GameObject::Create("Tree");
            tree->transform()->SetParent(root->transform(), false);
            // Raised by half its height so the box stands on the ground: with the default 4, its
            // centre is 2 above the foot.
            tree->transform()->SetPosition(foot + glm::vec3(0, trunkHeight * 0.5f, 0));
            tree->transform()->SetLocalScale({trunkRadius * 2, trunkHeight, trunkRadius * 2});
            tree->AddComponent<MeshFilter>()->mesh = Primitives::Cube();
            tree->AddComponent<MeshRenderer>()->materials = {bark};
            // The box's scale already holds its dimensions, so the per-tree scale below must not
            // overwrite it.
            continue;
        }
        tree->transform()->SetLocalScale({t.widthScale, t.heightScale, t.widthScale});
    }
}

void Terrain::BuildCollider() {
    auto* col = gameObject()->GetComponent<HeightfieldCollider>();
    // An existing collider is reused, so rebuilding does not stack up several on the object.
    if (!col) col = gameObject()->AddComponent<HeightfieldCollider>();
    col->SetHeights(heightmapResolution, heightData, size);
    std::vector<TreeCapsule> capsules;
    for (const TreeInstance& t : trees) {
        const glm::vec3 local{std::clamp(t.position.x, 0.f, 1.f) * size.x, 0, std::clamp(t.position.z, 0.f, 1.f) * size.z};
        // SampleHeight answers in world space, while the trunks are given relative to the terrain.
        // At y = 10 with ground 15 above it, 25 comes back and 15 is stored.
        const float ground = SampleHeight(transform()->TransformPoint(local)) - transform()->position().y;
        capsules.push_back({{local.x, ground, local.z}, trunkRadius * t.widthScale, trunkHeight * t.heightScale});
    }
    col->SetTrees(capsules);
}

void Terrain::SetTreeInstances(std::vector<TreeInstance> instances) {
    trees = std::move(instances);
    // Before Awake there are no heights to stand trees on; the list is just stored and Awake
    // builds from it.
    if (heightData.empty()) return;
    BuildTrees();
    BuildCollider();
}

void Terrain::Awake() {
    // Must come first: it fixes the resolution and fills the samples, which BuildPatches indexes
    // without checking the array's size.
    BuildHeights();
    BuildPatches();
    BuildTrees();
    BuildCollider();
}

void Terrain::OnEnable() { Active().push_back(this); }
void Terrain::OnDisable() { std::erase(Active(), this); }

void RegisterTerrainTypes() { Types::Register<Terrain>(); }

}  // namespace dravik

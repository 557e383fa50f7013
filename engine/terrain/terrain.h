// engine/terrain/terrain.h
//
// A heightmap terrain with trees. Heights come from a 16-bit raw file in the
// content folder or from a noise recipe; the ground is drawn as patch meshes
// and the trees as copies of box-model templates, all sharing their meshes.
// The tree list is read and written as a whole array; setting it rebuilds the
// trees and the collider (a heightfield plus a trunk per tree, every hit
// reporting the terrain's own object). Content files are never written back.
#pragma once

#include "engine/core/component.h"
#include "engine/core/reflection.h"
#include "engine/render/material.h"

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <string>
#include <vector>

namespace dravik {

struct TreeInstance {
    glm::vec3 position{0.f};  // normalised 0-1 across the terrain; y is ignored (trees stand on the ground)
    float widthScale = 1.f, heightScale = 1.f;
    int prototypeIndex = 0;
    static void Reflect(Reflector<TreeInstance, TreeInstance>& r);
};

class Terrain final : public Component {
    DRAVIK_COMPONENT(Terrain, Component)
public:
    std::string heightmap;            // content path of a raw 16-bit little-endian square; "" uses the noise
    int heightmapResolution = 129;    // samples per side
    glm::vec3 size{200.f, 30.f, 200.f};
    float noiseScale = 0.02f;         // noise recipe: frequency per metre
    int noiseOctaves = 4;
    glm::vec2 noiseOffset{0.f};
    MaterialPtr material;
    std::vector<std::string> treePrototypes;  // template names (box models)
    std::vector<TreeInstance> trees;          // as the scene file lists them
    float trunkRadius = 0.3f, trunkHeight = 4.f;

    static Terrain* activeTerrain();

    // World height of the ground under a world point (the terrain's own y included).
    float SampleHeight(const glm::vec3& world) const;
    // Heights 0-1 by sample, row z major.
    const std::vector<float>& heights() const { return heightData; }

    std::vector<TreeInstance> treeInstances() const { return trees; }
    void SetTreeInstances(std::vector<TreeInstance> instances);

    // Reads a raw 16-bit heightmap; false with "file: why" when it does not fit.
    static bool ReadRaw16(const std::string& bytes, int resolution, std::vector<float>& out, std::string& error);

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    static void Reflect(Reflector<Terrain>& r);

private:
    void BuildHeights();
    void BuildPatches();
    void BuildTrees();
    void BuildCollider();
    std::vector<float> heightData;
    Ref<GameObject> treeRoot;
};

void RegisterTerrainTypes();

}  // namespace dravik

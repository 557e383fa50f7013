// engine/render/mesh_renderer.h
//
// MeshFilter holds the mesh of an object; MeshRenderer draws it with one
// material per submesh (a submesh without a material is not drawn).
// Renderer is their common base, which LineRenderer shares.
#pragma once

#include "engine/core/component.h"
#include "engine/core/mesh.h"
#include "engine/render/material.h"

#include <glm/mat4x4.hpp>

#include <vector>

namespace dravik {

class Renderer : public Component {
    DRAVIK_COMPONENT(Renderer, Component)
public:
    std::vector<MaterialPtr> materials;

    Material* material() const { return materials.empty() ? nullptr : materials[0].get(); }
    void SetMaterial(MaterialPtr m) {
        if (materials.empty()) materials.push_back(std::move(m));
        else materials[0] = std::move(m);
    }
    // World-space bounds for culling; false when there is nothing to draw.
    virtual bool WorldBounds(Bounds& out) const = 0;
    // The mesh to draw for a viewer at `eye` and its model matrix.
    virtual const Mesh* DrawMesh(const glm::vec3& eye, glm::mat4& model) = 0;

    void OnEnable() override;
    void OnDisable() override;
    static void Reflect(Reflector<Renderer>& r);
    // Every enabled renderer in the running scene, in the order they were enabled.
    static const std::vector<Renderer*>& Enabled();
};

class MeshFilter final : public Component {
    DRAVIK_COMPONENT(MeshFilter, Component)
public:
    MeshPtr mesh;
    static void Reflect(Reflector<MeshFilter>& r);
};

class MeshRenderer final : public Renderer {
    DRAVIK_COMPONENT(MeshRenderer, Renderer)
public:
    // The filter's mesh, looked up once and kept while the filter lives.
    Mesh* sharedMesh() const;
    bool WorldBounds(Bounds& out) const override;
    const Mesh* DrawMesh(const glm::vec3& eye, glm::mat4& model) override;

private:
    mutable Ref<MeshFilter> filter;
    // World bounds, measured again only when the mesh or the pose moves.
    mutable Bounds worldBounds;
    mutable const Mesh* boundsMesh = nullptr;
    mutable uint64_t boundsVersion = 0, boundsPose = 0;
};

// Bounds of a local box under a transform matrix.
Bounds TransformBounds(const Bounds& local, const glm::mat4& matrix);

}  // namespace dravik

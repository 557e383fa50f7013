// The render components' reflection and small behaviours.
#include "engine/core/math.h"
#include "engine/core/scene.h"
#include "engine/core/type_info.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/line_renderer.h"
#include "engine/render/render_fields.h"
#include "engine/render/render_settings.h"
#include "engine/render/screen.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

// The names run in the order camera.h declares the enumerators, so adding or moving one there
// means the same edit here.
DRAVIK_ENUM_NAMES(dravik::CameraClearFlags, "Skybox", "SolidColor", "Depth", "Nothing");
DRAVIK_ENUM_NAMES(dravik::LightType, "Spot", "Directional", "Point");
DRAVIK_ENUM_NAMES(dravik::FogMode, "Linear", "Exponential", "ExponentialSquared");

namespace dravik {

DRAVIK_TYPE(Renderer)
DRAVIK_TYPE(MeshFilter)
DRAVIK_TYPE(MeshRenderer)
DRAVIK_TYPE(Camera)
DRAVIK_TYPE(Light)
DRAVIK_TYPE(SceneLighting)
DRAVIK_TYPE(LineRenderer)

void Renderer::Reflect(Reflector<Renderer>& r) { r.Field("materials", &Renderer::materials); }
void MeshFilter::Reflect(Reflector<MeshFilter>& r) { r.Field("mesh", &MeshFilter::mesh); }

// Looks the filter up on the first call and keeps the pointer; while none is found, each call
// tries again. The result is null without a filter or without a mesh on it.
Mesh* MeshRenderer::sharedMesh() const {
    if (!filter) filter = gameObject()->GetComponent<MeshFilter>();
    return filter && filter->mesh ? filter->mesh.get() : nullptr;
}

// Gives the axis-aligned box around the transformed box. A cube with half extents of 1 turned 45
// degrees about z gets 0.707 + 0.707 = 1.414 in x and y and keeps 1 in z.
Bounds TransformBounds(const Bounds& local, const glm::mat4& m) {
    const glm::vec3 center = glm::vec3(m * glm::vec4(local.center, 1.f));
    glm::vec3 extents{0.f};
    // glm indexes by column first, so m[j][i] is how much local axis j adds to world axis i. The
    // absolute value picks the corner that reaches furthest, whatever the signs of the rotation.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) extents[i] += std::abs(m[j][i]) * local.extents[j];
    return {center, extents};
}

bool MeshRenderer::WorldBounds(Bounds& out) const {
    const Mesh* mesh = sharedMesh();
    // The output is left untouched here, so callers must look at the result first.
    if (!mesh || mesh->vertices.empty()) return false;
    const uint64_t pose = transform()->poseVersion();
    // Three things make the cached box stale: another mesh on the filter, the same mesh with a new
    // version, and a changed pose. Drop one test and the renderer keeps an old box in that case.
    if (mesh != boundsMesh || mesh->version() != boundsVersion || pose != boundsPose) {
        worldBounds = TransformBounds(mesh->bounds(), transform()->localToWorldMatrix());
        boundsMesh = mesh, boundsVersion = mesh->version(), boundsPose = pose;
    }
    out = worldBounds;
    return true;
}

// The vertices stay in local space and the matrix places them, so the eye is not needed. The
// matrix is written even when the mesh comes back null.
const Mesh* MeshRenderer::DrawMesh(const glm::vec3&, glm::mat4& model) {
    model = transform()->localToWorldMatrix();
    return sharedMesh();
}

void Camera::Reflect(Reflector<Camera>& r) {
    r.Field("fieldOfView", &Camera::fieldOfView).Field("nearClipPlane", &Camera::nearClipPlane);
    r.Field("farClipPlane", &Camera::farClipPlane).Field("depth", &Camera::depth);
    r.Field("clearFlags", &Camera::clearFlags).Field("backgroundColor", &Camera::backgroundColor);
    r.Field("cullingMask", &Camera::cullingMask).Field("rect", &Camera::rect);
}

namespace {
// A function-local static is built on first use, so the list exists whatever order other static
// objects start in.
std::vector<Camera*>& CameraList() {
    static std::vector<Camera*> list;
    return list;
}
std::vector<Light*>& LightList() {
    static std::vector<Light*> list;
    return list;
}
}  // namespace

void Camera::OnEnable() { CameraList().push_back(this); }
void Camera::OnDisable() { std::erase(CameraList(), this); }
void Light::OnEnable() { LightList().push_back(this); }
void Light::OnDisable() { std::erase(LightList(), this); }
const std::vector<Light*>& Light::Enabled() { return LightList(); }

// Goes by the order cameras were enabled, not by depth. With two tagged cameras the one enabled
// first wins, and disabling and enabling it again moves it behind the other.
Camera* Camera::main() {
    for (Camera* c : CameraList())
        if (c->gameObject()->CompareTag("MainCamera")) return c;
    return nullptr;
}

std::vector<Camera*> Camera::allCameras() {
    std::vector<Camera*> cams;
    GetAllCameras(cams);
    return cams;
}

void Camera::GetAllCameras(std::vector<Camera*>& out) {
    out.assign(CameraList().begin(), CameraList().end());
    // Stable, so cameras of equal depth keep the order of the list. Sorting the copy leaves the
    // list itself alone, and main depends on its order.
    std::stable_sort(out.begin(), out.end(), [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
}

Rect Camera::pixelRect() const {
    const float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
    return {rect.x * w, rect.y * h, rect.width * w, rect.height * h};
}

float Camera::aspect() const {
    const Rect p = pixelRect();
    // A viewport with no height would divide by zero, so it counts as square. On a 1920 by 1080
    // screen a rect of half the width gives 960 / 1080, about 0.89.
    return p.height > 0 ? p.width / p.height : 1.f;
}

glm::mat4 Camera::projectionMatrix() const {
    // These limits guard the divisions in the projection: a field of view that is NaN or infinite
    // becomes 60, 0 becomes 1 and 200 becomes 179. The near plane stays above zero and the far
    // plane at least 1% beyond it.
    const float fov = std::clamp(std::isfinite(fieldOfView) ? fieldOfView : 60.f, 1.f, 179.f);
    const float nearZ = std::max(1e-4f, nearClipPlane);
    const float farZ = std::max(nearZ * 1.01f, farClipPlane);
    // Left-handed, with depth from -1 to 1. ScreenPointToRay unprojects at those two depths, so
    // the convention has to change in both places together.
    return glm::perspectiveLH_NO(glm::radians(fov), aspect(), nearZ, farZ);
}

glm::mat4 Camera::worldToCameraMatrix() const {
    // The pose without scale: a scaled parent must not squash the view.
    const glm::mat4 pose = glm::translate(glm::mat4(1.f), transform()->position()) * glm::mat4_cast(transform()->rotation());
    return glm::inverse(pose);
}

Ray Camera::ScreenPointToRay(const glm::vec3& p) const {
    const Rect px = pixelRect();
    // Pixels inside the viewport become -1 to 1: with a viewport 800 wide starting at 0, x = 600
    // gives 600 / 800 * 2 - 1 = 0.5.
    const glm::vec2 ndc{(p.x - px.x) / px.width * 2.f - 1.f, (p.y - px.y) / px.height * 2.f - 1.f};
    const glm::mat4 inv = glm::inverse(projectionMatrix() * worldToCameraMatrix());
    glm::vec4 nearP = inv * glm::vec4(ndc, -1.f, 1.f), farP = inv * glm::vec4(ndc, 1.f, 1.f);
    nearP /= nearP.w, farP /= farP.w;
    return Ray(glm::vec3(nearP), glm::vec3(farP - nearP));
}

glm::vec3 Camera::WorldToScreenPoint(const glm::vec3& world) const {
    const glm::vec4 view = worldToCameraMatrix() * glm::vec4(world, 1.f);
    const glm::vec4 clip = projectionMatrix() * view;
    // A point in the camera's own plane has a w of about 0, and the small value keeps the division
    // finite. Behind the camera w is negative, which mirrors x and y, so callers should check z.
    const float w = std::abs(clip.w) < 1e-6f ? 1e-6f : clip.w;
    const Rect px = pixelRect();
    return {px.x + (clip.x / w * 0.5f + 0.5f) * px.width, px.y + (clip.y / w * 0.5f + 0.5f) * px.height, view.z};
}

glm::vec3 Camera::ScreenToWorldPoint(const glm::vec3& p) const {
    const Ray ray = ScreenPointToRay(p);
    // The ray leaves the near plane; walk to the plane at distance z in front.
    const glm::vec3 forward = transform()->forward();
    const float along = glm::dot(ray.direction, forward);
    const float nearDist = glm::dot(ray.origin - transform()->position(), forward);
    // The wanted distance is measured along forward, but the ray may lean, so the rest of the way
    // is divided by the forward part of its direction. For z = 10, a near plane at 0.3 and along =
    // 0.8 that is 9.7 / 0.8 = 12.125.
    return along > 1e-6f ? ray.GetPoint((p.z - nearDist) / along) : ray.origin;
}

void Light::Reflect(Reflector<Light>& r) {
    // Registered as "lightType" although the member is called type, so a lookup by name needs the
    // former.
    r.Field("lightType", &Light::type).Field("color", &Light::color).Field("intensity", &Light::intensity);
    r.Field("range", &Light::range).Field("spotAngle", &Light::spotAngle);
}

MaterialPtr RenderSettings::skybox;

// 1 means no fog and 0 means nothing but fog. Linear from 0 to 300 gives 225 / 300 = 0.75 at d =
// 75; ExponentialSquared at density 0.01 gives exp(-1), about 0.37, at d = 100.
float RenderSettings::FogFactor(float d) {
    if (!fog) return 1.f;
    float f = 1.f;
    switch (fogMode) {
        case FogMode::Linear:
            f = fogEndDistance > fogStartDistance ? (fogEndDistance - d) / (fogEndDistance - fogStartDistance) : 1.f;
            break;
        case FogMode::Exponential: f = std::exp(-fogDensity * d); break;
        case FogMode::ExponentialSquared: f = std::exp(-(fogDensity * d) * (fogDensity * d)); break;
    }
    // The linear ramp rises above 1 before the start distance and falls below 0 past the end.
    return std::clamp(f, 0.f, 1.f);
}

void RenderSettings::Reset() {
    fog = false;
    fogColor = {0.5f, 0.5f, 0.5f, 1.f};
    fogMode = FogMode::ExponentialSquared;
    fogDensity = 0.01f, fogStartDistance = 0.f, fogEndDistance = 300.f;
    ambientLight = {0.2f, 0.2f, 0.2f, 1.f};
    skybox = std::make_shared<Material>(Shader::Find("Skybox/Gradient"));
}

void SceneLighting::Reflect(Reflector<SceneLighting>& r) {
    r.Field("fog", &SceneLighting::fog).Field("fogColor", &SceneLighting::fogColor);
    r.Field("fogMode", &SceneLighting::fogMode).Field("fogDensity", &SceneLighting::fogDensity);
    r.Field("fogStartDistance", &SceneLighting::fogStartDistance);
    r.Field("fogEndDistance", &SceneLighting::fogEndDistance);
    r.Field("ambientLight", &SceneLighting::ambientLight).Field("skyTint", &SceneLighting::skyTint);
}

void SceneLighting::Awake() {
    RenderSettings::fog = fog;
    RenderSettings::fogColor = fogColor;
    RenderSettings::fogMode = fogMode;
    RenderSettings::fogDensity = fogDensity;
    RenderSettings::fogStartDistance = fogStartDistance;
    RenderSettings::fogEndDistance = fogEndDistance;
    RenderSettings::ambientLight = ambientLight;
    if (!RenderSettings::skybox) RenderSettings::Reset(), RenderSettings::fog = fog;
    RenderSettings::skybox->tint = skyTint;
}

void LineRenderer::Reflect(Reflector<LineRenderer>& r) {
    r.Field("positions", &LineRenderer::positions).Field("startWidth", &LineRenderer::startWidth);
    r.Field("endWidth", &LineRenderer::endWidth).Field("startColor", &LineRenderer::startColor);
    r.Field("endColor", &LineRenderer::endColor).Field("useWorldSpace", &LineRenderer::useWorldSpace);
    r.Field("loop", &LineRenderer::loop);
}

void LineRenderer::SetPosition(int index, const glm::vec3& p) {
    if (index >= 0 && index < positionCount()) positions[static_cast<size_t>(index)] = p;
}

bool LineRenderer::WorldBounds(Bounds& out) const {
    if (positions.size() < 2) return false;
    glm::vec3 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
    for (const glm::vec3& local : positions) {
        const glm::vec3 p = useWorldSpace ? local : transform()->TransformPoint(local);
        lo = glm::min(lo, p), hi = glm::max(hi, p);
    }
    // The ribbon reaches half its width from the line, in a direction that turns with the eye.
    // Padding each axis by the larger full width keeps the box independent of the eye.
    const float pad = std::max(startWidth, endWidth);
    out = {(lo + hi) * 0.5f, (hi - lo) * 0.5f + glm::vec3(pad)};
    return true;
}

const Mesh* LineRenderer::DrawMesh(const glm::vec3& eye, glm::mat4& model) {
    BuildRibbon(eye, ribbon);
    // BuildRibbon already gives world positions, so any other matrix would apply the transform
    // twice.
    model = glm::mat4(1.f);
    return &ribbon;
}

void LineRenderer::BuildRibbon(const glm::vec3& eye, Mesh& mesh) const {
    mesh.Clear();
    mesh.submeshes.resize(1);
    // A loop of more than two points visits the first one again at the end: three points give n =
    // 4, and i = 3 wraps to 0. With no points n is 0, so the modulo below is not reached.
    const size_t n = positions.size() + (loop && positions.size() > 2 ? 1 : 0);
    for (size_t i = 0; i < n; ++i) {
        const size_t at = i % positions.size();
        const glm::vec3 p = useWorldSpace ? positions[at] : transform()->TransformPoint(positions[at]);
        // The direction at a point runs from its previous to its next neighbour, which evens out
        // the bend at a corner. At either end the point itself takes the place of the neighbour it
        // lacks.
        const size_t nextAt = std::min(i + 1, n - 1) % positions.size(), prevAt = (i == 0 ? 0 : i - 1) % positions.size();
        const glm::vec3 a = useWorldSpace ? positions[prevAt] : transform()->TransformPoint(positions[prevAt]);
        const glm::vec3 b = useWorldSpace ? positions[nextAt] : transform()->TransformPoint(positions[nextAt]);
        const glm::vec3 side = SafeNormalize(glm::cross(b - a, eye - p));
        const float t = n > 1 ? static_cast<float>(i) / static_cast<float>(n - 1) : 0.f;
        const float half = 0.5f * (startWidth + (endWidth - startWidth) * t);
        const glm::vec4 color = startColor + (endColor - startColor) * t;
        for (float s : {-1.f, 1.f}) {
            mesh.vertices.push_back(p + side * half * s);
            mesh.normals.push_back(SafeNormalize(eye - p));
            mesh.uv.push_back({t, s < 0 ? 0.f : 1.f});
            mesh.colors.push_back(color);
        }
        if (i > 0) {
            // Each point adds two vertices, so v and v + 1 belong to this point and v - 2 and v -
            // 1 to the one before.
            const uint32_t v = static_cast<uint32_t>(i * 2);
            // Both windings: the ribbon is seen from either side.
            mesh.submeshes[0].insert(mesh.submeshes[0].end(), {v - 2, v - 1, v, v, v - 1, v + 1, v - 2, v, v - 1, v, v + 1, v - 1});
        }
    }
    mesh.MarkChanged();
}

}  // namespace dravik

/*
 * Turns the enabled renderers, lights and cameras of a scene into a short stream of backend calls,
 * run by the frame hook that Install adds. For each camera, SetupFor gathers the view and the
 * lights, Collect culls renderers and fills the draw lists, and RenderCamera walks the sorted
 * lists and binds only what changed. The cameras share one set of lists, so Collect must follow
 * SetupFor, and its results hold only until the next camera. Overlays draw last, between the
 * cameras and EndFrame.
 */
#include "engine/render/render_system.h"

#include "engine/core/frame.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/line_renderer.h"
#include "engine/render/render_settings.h"
#include "engine/render/screen.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace dravik {

namespace {

std::vector<Renderer*>& EnabledList() {
    static std::vector<Renderer*> list;
    return list;
}

// Starts as a NullBackend, so frames can run before SetBackend is called, with no window or GPU.
std::unique_ptr<RenderBackend>& Backend() {
    static std::unique_ptr<RenderBackend> b = std::make_unique<NullBackend>();
    return b;
}

struct Overlay {
    int order;
    std::function<void(RenderBackend&)> draw;
};
std::vector<Overlay>& Overlays() {
    static std::vector<Overlay> list;
    return list;
}

// One submesh to draw. Items are small so the sort moves little; the pose
// and lights live once per object in `ObjectDraw`.
struct Item {
    uint64_t key;  // shader, material, then a coarse distance (opaque: near first)
    // Mesh and material are not owned; both must stay alive until this camera's draws are
    // submitted.
    const Mesh* mesh;
    const Material* material;
    uint32_t object;  // index into the frame's objects, in enable order
    int submesh;
    // From the eye to the centre of the bounds; it orders the transparent list.
    float distance;
};

struct ObjectDraw {
    const Renderer* renderer;
    glm::mat4 model;
    std::array<LightData, 4> lights;
};

// Opaque draws of one material go roughly front to back, so the depth test
// spares a software rasteriser the shading of what is hidden; 4 m steps keep
// draws of one mesh together within a step.
uint64_t OpaqueKey(const Material& m, float distance) {
    // The step fills the low 16 bits, hence the clamp to 65535. A distance of 10 m gives 2.5, cut
    // to step 2, which it shares with everything from 8 m to just under 12 m.
    const auto step = static_cast<uint64_t>(std::clamp(distance * 0.25f, 0.f, 65535.f));
    return (static_cast<uint64_t>(m.shader->id & 0xffff) << 48) | (static_cast<uint64_t>(m.id()) << 16) | step;
}

// Past this distance from the eye the fog hides a draw completely (to within
// half a colour step), so it need not be drawn at all. Infinite without fog.
float FogHidesBeyond() {
    if (!RenderSettings::fog) return INFINITY;
    constexpr float kLogHalfStep = 6.23f;  // -ln(0.5 / 255)
    switch (RenderSettings::fogMode) {
        case FogMode::Linear:
            // Without a positive span between start and end there is no distance to cull by.
            return RenderSettings::fogEndDistance > RenderSettings::fogStartDistance ? RenderSettings::fogEndDistance : INFINITY;
        // With a density of 0.01 this gives 623 m, and the squared mode below about 250 m.
        case FogMode::Exponential:
            return RenderSettings::fogDensity > 0.f ? kLogHalfStep / RenderSettings::fogDensity : INFINITY;
        case FogMode::ExponentialSquared:
            return RenderSettings::fogDensity > 0.f ? std::sqrt(kLogHalfStep) / RenderSettings::fogDensity : INFINITY;
    }
    return INFINITY;
}

// Distance from the eye to the closest point of the box, 0 when the eye is inside. An eye 10 m
// from the centre along x, with an extent of 2 m, gives 8 m. Culling by the centre instead would
// drop large objects whose near side still shows.
float NearestDistance(const Bounds& b, const glm::vec3& eye) {
    return glm::length(glm::max(glm::abs(eye - b.center) - b.extents, glm::vec3(0.f)));
}

// Six planes of a view-projection matrix (GL clip space), normals inward.
struct Frustum {
    glm::vec4 planes[6];
    explicit Frustum(const glm::mat4& m) {
        for (int i = 0; i < 3; ++i) {
            // glm indexes by column first, so m[column][i] collects row i.
            const glm::vec4 row{m[0][i], m[1][i], m[2][i], m[3][i]};
            const glm::vec4 w{m[0][3], m[1][3], m[2][3], m[3][3]};
            // A visible point has -w <= x <= w in clip space, so w + x and w - x are both at least
            // 0; y and z work the same way. The planes are not normalised, which is enough because
            // Sees only tests a sign.
            planes[i * 2] = w + row;
            planes[i * 2 + 1] = w - row;
        }
    }
    // Rejects a box only when it lies wholly behind one plane. A box near a corner of the frustum
    // may pass though none of it is visible, which costs a draw but loses nothing on screen.
    bool Sees(const Bounds& b) const {
        for (const glm::vec4& p : planes) {
            const glm::vec3 n{p};
            // How far the box extends along the plane's normal, measured from its centre.
            const float reach = glm::dot(glm::abs(n), b.extents);
            if (glm::dot(n, b.center) + p.w + reach < 0.f) return false;
        }
        return true;
    }
};

// Picks up to four lights closest to `at`, in no particular order; unused slots keep kind 0.
std::array<LightData, 4> NearestLights(const std::vector<const Light*>& others, const glm::vec3& at) {
    std::array<LightData, 4> out{};
    std::array<float, 4> best;
    best.fill(INFINITY);
    for (const Light* l : others) {
        const glm::vec3 p = l->transform()->position();
        const float d = glm::length(p - at);
        // A light further away than twice its range takes no slot.
        if (d > l->range * 2.f) continue;
        int slot = -1;
        // Finds the farthest held light that this one beats. Empty slots hold infinity, so they
        // fill first. With 3, 9, 5 and 7 held, a light at 4 beats the last three and replaces the
        // 9.
        for (int i = 0; i < 4; ++i)
            if (d < best[i] && (slot < 0 || best[i] > best[slot])) slot = i;
        if (slot < 0) continue;
        best[slot] = d;
        LightData& ld = out[slot];
        ld.kind = l->type == LightType::Spot ? 2 : 1;
        ld.position = p;
        ld.direction = l->transform()->forward();
        ld.color = glm::vec3(l->color) * l->intensity;
        ld.range = std::max(0.01f, l->range);
        // spotAngle is the full cone in degrees, so 60 gives cos 30, about 0.866.
        ld.cosHalfAngle = std::cos(glm::radians(std::clamp(l->spotAngle, 1.f, 179.f) * 0.5f));
    }
    return out;
}

// A mesh past 16-bit indices or with an index past its vertices is not drawn;
// said once per change of the mesh, checked once per version.
bool MeshDrawable(const Mesh& mesh) {
    struct Seen {
        uint64_t version;
        bool ok;
    };
    static std::unordered_map<const Mesh*, Seen> checked;
    // A fresh entry must go on to the checks even if the mesh's version equals the 0 stored here.
    auto [it, fresh] = checked.try_emplace(&mesh, Seen{0, false});
    if (!fresh && it->second.version == mesh.version()) return it->second.ok;
    if (checked.size() > 65536) checked.clear();
    std::string why;
    if (mesh.vertexCount() > 65535) why = Format("has {} vertices; a drawn mesh takes at most 65535", mesh.vertexCount());
    for (size_t s = 0; s < mesh.submeshes.size() && why.empty(); ++s)
        for (uint32_t i : mesh.submeshes[s])
            if (i >= static_cast<uint32_t>(mesh.vertexCount())) {
                why = Format("submesh {} has index {} past its {} vertices", s, i, mesh.vertexCount());
                break;
            }
    if (!why.empty()) Log::Error("Render: mesh '{}' {}; not drawn", mesh.name, why);
    it->second = {mesh.version(), why.empty()};
    return why.empty();
}

}  // namespace

void Renderer::OnEnable() { EnabledList().push_back(this); }
// Erasing keeps the others in enable order, which Collect uses to break ties. Collect walks this
// same list, so no renderer may be enabled or disabled from within WorldBounds or DrawMesh.
void Renderer::OnDisable() { std::erase(EnabledList(), this); }
const std::vector<Renderer*>& Renderer::Enabled() { return EnabledList(); }

bool NullBackend::BindMesh(const Mesh&) {
    ++meshBinds;
    return true;
}

void RenderSystem::Install() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    RenderSettings::Reset();
    Frame::AddHook(FramePhase::Render, [] { RenderFrame(); }, 0);
}

// Null puts back a NullBackend, so backend() can always dereference. The old backend is destroyed
// here, so this must not be called during RenderFrame, which holds a reference to it.
void RenderSystem::SetBackend(std::unique_ptr<RenderBackend> b) { Backend() = b ? std::move(b) : std::make_unique<NullBackend>(); }
RenderBackend& RenderSystem::backend() { return *Backend(); }

// The stable sort keeps overlays of equal order in the sequence they were added. Do not call this
// from an overlay's own draw: RenderFrame is iterating the list then.
void RenderSystem::AddOverlay(int order, std::function<void(RenderBackend&)> draw) {
    auto& list = Overlays();
    list.push_back({order, std::move(draw)});
    std::stable_sort(list.begin(), list.end(), [](const Overlay& a, const Overlay& b) { return a.order < b.order; });
}

// Leaves the backend, the overlays and the frame hook as they are.
void RenderSystem::Reset() {
    records.clear();
    stats = {};
}

void RenderSystem::RenderFrame() {
    stats = {};
    RenderBackend& b = backend();
    b.BeginFrame(Screen::width(), Screen::height());
    static std::vector<Camera*> cameras;
    Camera::GetAllCameras(cameras);
    // Records are reused by position, so their draw vectors keep their capacity from frame to
    // frame. The pointers stored in them are not owned and are good only while the scene objects
    // live.
    records.resize(cameras.size());
    for (size_t i = 0; i < cameras.size(); ++i) RenderCamera(*cameras[i], records[i]);
    for (const Overlay& o : Overlays()) o.draw(b);
    b.EndFrame();
}

namespace {

// Also fills `others` with the point and spot lights, which Collect then hands out per object.
CameraSetup SetupFor(const Camera& camera, std::vector<const Light*>& others) {
    CameraSetup setup;
    setup.camera = &camera;
    setup.viewport = camera.pixelRect();
    setup.view = camera.worldToCameraMatrix();
    setup.projection = camera.projectionMatrix();
    setup.eye = camera.transform()->position();
    setup.clearDepth = camera.clearFlags != CameraClearFlags::Nothing;
    setup.clearColor = camera.clearFlags == CameraClearFlags::SolidColor || camera.clearFlags == CameraClearFlags::Skybox;
    // Skybox clearing without a sky material still sets clearColor, but asks for no sky.
    setup.drawSky = camera.clearFlags == CameraClearFlags::Skybox && RenderSettings::skybox;
    setup.background = camera.backgroundColor;
    if (RenderSettings::skybox) setup.skyTint = RenderSettings::skybox->tint;
    setup.ambient = glm::vec3(RenderSettings::ambientLight);
    setup.fog = RenderSettings::fog;
    setup.fogMode = static_cast<int>(RenderSettings::fogMode);
    setup.fogColor = RenderSettings::fogColor;
    setup.fogDensity = RenderSettings::fogDensity;
    setup.fogStart = RenderSettings::fogStartDistance;
    setup.fogEnd = RenderSettings::fogEndDistance;

    others.clear();
    const Light* sun = nullptr;
    for (Light* l : Light::Enabled()) {
        if (l->type == LightType::Directional) {
            // The strongest directional light becomes the sun; on a tie the first enabled stays.
            // With none, sunColor keeps its default of black.
            if (!sun || l->intensity > sun->intensity) sun = l;
        } else {
            others.push_back(l);
        }
    }
    if (sun) {
        setup.sunDirection = sun->transform()->forward();
        setup.sunColor = glm::vec3(sun->color) * sun->intensity;
    }
    return setup;
}

// The frame's draw lists, kept between frames so a steady scene allocates nothing.
struct DrawLists {
    std::vector<ObjectDraw> objects;
    std::vector<Item> opaque, transparent;
    std::vector<const Light*> others;
};

DrawLists& Lists() {
    static DrawLists lists;
    return lists;
}

// What of the scene this camera sees: its mask, its frustum, short of full fog.
void Collect(const Camera& camera, const CameraSetup& setup, DrawLists& lists, CameraRecord& record) {
    lists.objects.clear();
    lists.opaque.clear();
    lists.transparent.clear();
    const Frustum frustum(setup.projection * setup.view);
    const float fogHides = FogHidesBeyond();
    for (Renderer* r : Renderer::Enabled()) {
        if (!r->gameObject()->activeInHierarchy() || camera.CullsLayer(r->gameObject()->layer())) continue;
        Bounds bounds;
        // A renderer without bounds is passed over and does not count as culled.
        if (!r->WorldBounds(bounds)) continue;
        if (!frustum.Sees(bounds) || NearestDistance(bounds, setup.eye) > fogHides) {
            ++record.culled;
            continue;
        }
        glm::mat4 model(1.f);
        // Asked for only after culling, so renderers out of view do no work here; the call may
        // also set the model matrix.
        const Mesh* mesh = r->DrawMesh(setup.eye, model);
        if (!mesh) continue;
        const float distance = glm::length(bounds.center - setup.eye);
        // The index this object will get if it is kept. When no submesh qualifies nothing is
        // appended, and the next renderer takes the same number.
        const auto object = static_cast<uint32_t>(lists.objects.size());
        bool any = false;
        for (int s = 0; s < mesh->subMeshCount(); ++s) {
            // Submesh s uses material s. With two materials, a third submesh has none and is left
            // out.
            const Material* m = s < static_cast<int>(r->materials.size()) ? r->materials[static_cast<size_t>(s)].get() : nullptr;
            if (!m || mesh->submeshes[static_cast<size_t>(s)].empty()) continue;
            if (m->transparent()) lists.transparent.push_back({0, mesh, m, object, s, distance});
            else lists.opaque.push_back({OpaqueKey(*m, distance), mesh, m, object, s, distance});
            any = true;
        }
        if (!any) continue;
        ObjectDraw& o = lists.objects.emplace_back();
        o.renderer = r, o.model = model;
        // Lights are chosen around the model's origin, its translation column, not around the
        // centre of the bounds.
        o.lights = lists.others.empty() ? std::array<LightData, 4>{} : NearestLights(lists.others, glm::vec3(model[3]));
    }
    // The distance step sits inside the key, so draws of one mesh are adjacent only within the
    // same material and step.
    std::sort(lists.opaque.begin(), lists.opaque.end(), [](const Item& a, const Item& b) {
        if (a.key != b.key) return a.key < b.key;
        if (a.mesh != b.mesh) return a.mesh < b.mesh;
        return a.object < b.object;
    });
    // Farthest first, because blending needs what lies behind to be drawn already. State changes
    // are not grouped here.
    std::sort(lists.transparent.begin(), lists.transparent.end(), [](const Item& a, const Item& b) {
        return a.distance != b.distance ? a.distance > b.distance : a.object < b.object;
    });
}

}  // namespace

void RenderSystem::RenderCamera(const Camera& camera, CameraRecord& record) {
    record.camera = &camera;
    record.draws.clear();
    record.culled = 0;
    DrawLists& lists = Lists();
    const CameraSetup setup = SetupFor(camera, lists.others);
    Collect(camera, setup, lists, record);
    stats.culled += record.culled;

    RenderBackend& b = backend();
    b.BeginCamera(setup);
    const Shader* lastShader = nullptr;
    const Material* lastMaterial = nullptr;
    const Mesh* lastMesh = nullptr;
    uint64_t lastMeshVersion = 0;
    bool meshOk = false;
    // Opaque draws go first so that transparent ones blend over a finished scene. The last-bound
    // trackers start empty for each camera, so nothing is assumed bound from the one before.
    for (const auto* list : {&lists.opaque, &lists.transparent})
        for (const Item& item : *list) {
            if (item.material->shader != lastShader) {
                b.BindShader(*item.material->shader);
                lastShader = item.material->shader;
                lastMaterial = nullptr;  // a new program needs its uniforms again
                ++stats.shaderBinds;
            }
            if (item.material != lastMaterial) {
                b.BindMaterial(*item.material);
                lastMaterial = item.material;
                ++stats.materialBinds;
            }
            if (item.mesh != lastMesh || item.mesh->version() != lastMeshVersion) {
                // A mesh that fails the check never reaches the backend. The answer is kept, so
                // its following submeshes are skipped without asking again.
                meshOk = MeshDrawable(*item.mesh) && b.BindMesh(*item.mesh);
                lastMesh = item.mesh, lastMeshVersion = item.mesh->version();
                ++stats.meshBinds;
            }
            if (!meshOk) continue;
            const ObjectDraw& o = lists.objects[item.object];
            b.DrawSubmesh(*item.mesh, item.submesh, o.model, o.lights);
            ++stats.drawCalls;
            // Three indices make a triangle: 36 count as 12.
            stats.triangles += static_cast<int64_t>(item.mesh->submeshes[static_cast<size_t>(item.submesh)].size() / 3);
            record.draws.push_back({o.renderer->gameObject(), item.mesh, item.submesh, item.material, item.distance});
        }
}

}  // namespace dravik

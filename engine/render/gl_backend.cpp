// The OpenGL 3.3 core backend. Shaders keep to what GLSL 3.30 and GLSL ES
// 3.00 share, so the same text serves phones later: only the version line
// differs. Meshes and textures are uploaded when their version changes.
#include "engine/core/log.h"
#include "engine/render/facing_groups.h"
#include "engine/render/render_backend.h"

#include <epoxy/gl.h>
#include <glm/gtc/type_ptr.hpp>
#include <glm/matrix.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

namespace dravik {

namespace {

// Ambient, sun and fog are worked out per vertex: a software rasteriser
// spends its time per pixel, and a flat face comes out the same either way.
// Point and spot lights are not flat: a face larger than their pool of light
// (a floor, a scaled box) has its corners outside a flashlight's cone or
// range, and per vertex it would stay dark, so they are worked out per pixel,
// and only where a draw has any.
const char* kVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform vec4 uColor;
uniform int uMode;  // 0 lit, 1 unlit, 2 sky
uniform vec3 uEye;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform vec3 uAmbient;
uniform int uFogMode;        // -1 off, 0 linear, 1 exp, 2 exp2
uniform vec3 uFog;           // density, start, end
out vec2 vUv;
out vec4 vColor;
out vec3 vLight;
out vec3 vWorld;
out vec3 vNormal;
out float vFog;
void main() {
    vec4 world = uModel * vec4(aPos, 1.0);
    vUv = aUv;
    vColor = uColor * aColor;
    vLight = vec3(1.0);
    vWorld = world.xyz;
    vNormal = normalize(mat3(uModel) * aNormal);
    if (uMode == 0) vLight = uAmbient + uSunColor * max(dot(vNormal, -uSunDir), 0.0);
    vFog = 1.0;
    if (uFogMode >= 0 && uMode != 2) {
        float d = length(world.xyz - uEye);
        if (uFogMode == 0) vFog = (uFog.z - d) / max(uFog.z - uFog.y, 0.0001);
        else if (uFogMode == 1) vFog = exp(-uFog.x * d);
        else vFog = exp(-(uFog.x * d) * (uFog.x * d));
        vFog = clamp(vFog, 0.0, 1.0);
    }
    gl_Position = uViewProj * world;
}
)";

// Light already gathered per vertex arrives in vLight, and this stage adds the point and spot
// lights for mode 0 alone. The falloff is squared: at distance 5 with range 10 it is 0.5 * 0.5 =
// 0.25, and beyond the range it is 0. With a cone cosine of 0.9 a spot fades in between 0.9 and
// 0.91. The normal is normalised again because interpolation shortens it. Fog mixes the colour
// only, so alpha stays as the texture and colour gave it.
const char* kFragment = R"(
in vec2 vUv;
in vec4 vColor;
in vec3 vLight;
in vec3 vWorld;
in vec3 vNormal;
in float vFog;
uniform sampler2D uMainTex;
uniform vec4 uFogColor;
uniform int uMode;
uniform int uLightCount;     // the lights in use come first
uniform vec4 uLightPos[4];   // w: 1 point, 2 spot
uniform vec4 uLightDir[4];   // w: cos of half the spot angle
uniform vec4 uLightColor[4]; // w: range
out vec4 fragColor;
void main() {
    vec3 light = vLight;
    if (uMode == 0) {
        vec3 n = normalize(vNormal);
        for (int i = 0; i < uLightCount; ++i) {
            vec3 toLight = uLightPos[i].xyz - vWorld;
            float d = length(toLight);
            vec3 l = toLight / max(d, 0.0001);
            float fall = clamp(1.0 - d / uLightColor[i].w, 0.0, 1.0);
            fall *= fall;
            // A spot fades over the outer tenth of its cone instead of a hard rim.
            if (uLightPos[i].w > 1.5) {
                float c = uLightDir[i].w;
                fall *= smoothstep(c, c + (1.0 - c) * 0.1, dot(-l, uLightDir[i].xyz));
            }
            light += uLightColor[i].rgb * max(dot(n, l), 0.0) * fall;
        }
    }
    vec4 base = texture(uMainTex, vUv) * vColor;
    fragColor = vec4(mix(uFogColor.rgb, base.rgb * light, vFog), base.a);
}
)";

// What a draw shows when its program would not build: loud, so it is seen.
const char* kMagentaFragment = R"(
out vec4 fragColor;
void main() { fragColor = vec4(1.0, 0.0, 1.0, 1.0); }
)";

// Takes pixels from the top-left corner with y downwards and turns them into clip space, where y
// points up. In a window 800 by 600, (400, 0) becomes (0, 1), the middle of the top edge, and (0,
// 600) becomes (-1, -1).
const char* kUiVertex = R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = vec4(aPos.x / uScreen.x * 2.0 - 1.0, 1.0 - aPos.y / uScreen.y * 2.0, 0.0, 1.0);
}
)";

const char* kUiFragment = R"(
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTex;
out vec4 fragColor;
void main() { fragColor = texture(uTex, vUv) * vColor; }
)";

// GLSL wants the version line before anything else, so the shader bodies above carry none and get
// it here. A body compiled without this header would be read as an older language version.
std::string WithHeader(const char* body) {
    return std::string("#version 330 core\n#ifdef GL_ES\nprecision mediump float;\n#endif\n") + body;
}

// Hands back the shader object even when compiling failed. The failure shows only as text added to
// `log`, which is never empty then because the name goes in first, and BuildProgram tests for
// that.
GLuint Compile(GLenum kind, const std::string& text, const char* name, std::string& log) {
    GLuint s = glCreateShader(kind);
    const char* src = text.c_str();
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char buf[2048];
        glGetShaderInfoLog(s, sizeof buf, nullptr, buf);
        log += std::string(name) + ": " + buf;
    }
    return s;
}

// A program, or 0 with the driver's log written under the shader's name.
GLuint BuildProgram(const char* name, const char* vs, const char* fs) {
    std::string log;
    GLuint v = Compile(GL_VERTEX_SHADER, WithHeader(vs), name, log);
    GLuint f = Compile(GL_FRAGMENT_SHADER, WithHeader(fs), name, log);
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    // The shaders are still attached, so this only marks them; GL frees them together with the
    // program.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    // Either sign of failure is enough. The link log is fetched here as well, so one message holds
    // both compile errors and the link error.
    if (!ok || !log.empty()) {
        char buf[2048] = "";
        glGetProgramInfoLog(p, sizeof buf, nullptr, buf);
        Log::Error("Render: shader '{}' failed to build: {}{}", name, log, buf);
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

// One mesh's buffers on the GPU. A `vao` of 0 means they have not been created yet, and `version`
// is the mesh version last uploaded, which BindMesh compares to decide on a new upload.
struct GpuMesh {
    GLuint vao = 0, vbo = 0, ibo = 0;
    uint64_t version = 0;
    uint64_t lastUsed = 0;  // frame number
    std::vector<FacingGroups> submeshes;
};

// What a vertex costs to fetch: 28 bytes instead of 48. A software
// rasteriser reads every one of them on the thread that issues the draws.
struct PackedVertex {
    glm::vec3 position;
    int8_t normal[4];  // normalised, the fourth unused
    glm::vec2 uv;
    uint8_t color[4];  // normalised; mesh colours are 0 to 1
};
// 12 + 4 + 8 + 4 bytes. The four-byte normal and colour keep the floats aligned, so no padding
// creeps in; a three-byte normal would not save anything.
static_assert(sizeof(PackedVertex) == 28);

struct GpuTexture {
    GLuint id = 0;
    uint64_t version = 0;
};

// Where the scene program keeps each uniform, looked up once at build.
struct SceneUniforms {
    // GL silently ignores a write to location -1, so a uniform the linked program does not use can
    // be set like the others. The magenta program relies on this for its lights and fog colour.
    GLint model = -1, viewProj = -1, eye = -1, sunDir = -1, sunColor = -1, ambient = -1;
    GLint fogMode = -1, fogColor = -1, fog = -1, mainTex = -1, mode = -1, color = -1;
    GLint lightCount = -1, lightPos = -1, lightDir = -1, lightColor = -1;
};

// Compares slot by slot and exactly, empty slots included. The same lights in another order count
// as different, which costs one more upload but never draws with the wrong lights.
bool SameLights(const std::array<LightData, 4>& a, const std::array<LightData, 4>& b) {
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].kind != b[i].kind || a[i].position != b[i].position || a[i].direction != b[i].direction ||
            a[i].color != b[i].color || a[i].range != b[i].range || a[i].cosHalfAngle != b[i].cosHalfAngle)
            return false;
    return true;
}

// A mesh no renderer has drawn for this many frames gives its GPU buffers
// back: chunks come and go as the player walks, and their meshes with them.
constexpr uint64_t kMeshIdleFrames = 600;

// Draws depend on state left by earlier calls: BeginCamera resets it, BindShader, BindMaterial and
// BindMesh fill it in, and DrawSubmesh uses it. The cached members must match what GL really has,
// since a match skips the GL call. A new GL call that changes one of these states must update or
// reset its member too.
class GlBackend final : public RenderBackend {
public:
    // Needs a current GL context, as shaders and buffers are made right here.
    GlBackend() {
        program = BuildProgram("Diffuse", kVertex, kFragment);
        // The fallback shares the vertex shader, so it helps only when the fragment shader or the
        // link was at fault. If this fails too, `program` stays 0 and scene draws are skipped,
        // while clears and the UI go on.
        if (!program) program = BuildProgram("Magenta", kVertex, kMagentaFragment);
        FindUniforms();
        uiProgram = BuildProgram("UI", kUiVertex, kUiFragment);
        glGenVertexArrays(1, &uiVao);
        glGenBuffers(1, &uiVbo);
        // The vertex array records the attribute layout together with the buffer bound at each
        // glVertexAttribPointer, so both are bound first. A UI vertex is 8 floats: position at 0,
        // uv at 2, colour at 4, the order DrawUiRun writes them in.
        glBindVertexArray(uiVao);
        glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8 * sizeof(float), nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 8 * sizeof(float), reinterpret_cast<void*>(2 * sizeof(float)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, 8 * sizeof(float), reinterpret_cast<void*>(4 * sizeof(float)));
        glBindVertexArray(0);
    }

    void BeginFrame(int w, int h) override {
        // Kept for DrawUi, which needs the full window after cameras have set smaller viewports,
        // and for flipping clip rectangles.
        width = w, height = h;
        ++frame;
        glViewport(0, 0, w, h);
        glClearColor(0, 0, 0, 1);
        // A clear only touches what the masks let through: the last frame's
        // transparent pass left depth writes off, which would keep its depths.
        glDepthMask(GL_TRUE);
        // The scissor test is off by now, since BeginCamera and DrawUi both switch it off when
        // done, so this reaches the whole window.
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // Front faces wind clockwise on screen in our left-handed world.
        glFrontFace(GL_CW);
        glCullFace(GL_BACK);
        // Looking through the map once in 60 frames is enough; a mesh goes after 600 to 659 idle
        // frames.
        if (frame % 60 == 0) FreeIdleMeshes();
    }

    void BeginCamera(const CameraSetup& s) override {
        const Rect& v = s.viewport;
        glViewport(static_cast<GLint>(v.x), static_cast<GLint>(v.y), static_cast<GLsizei>(v.width), static_cast<GLsizei>(v.height));
        // glClear ignores the viewport, so without the scissor a camera covering part of the
        // window would wipe the others' pictures.
        glEnable(GL_SCISSOR_TEST);
        glScissor(static_cast<GLint>(v.x), static_cast<GLint>(v.y), static_cast<GLsizei>(v.width), static_cast<GLsizei>(v.height));
        GLbitfield clear = 0;
        if (s.clearColor) {
            // The sky is a flat clear colour here. The tint counts double, so 0.5 grey gives full
            // white, and with fog the result moves halfway to the fog colour: 1.0 with fog at 0.6
            // clears to 0.8.
            const glm::vec4 c = s.drawSky ? glm::vec4(glm::vec3(s.skyTint) * 2.f, 1.f) : s.background;
            const glm::vec4 sky = s.fog && s.drawSky ? glm::mix(c, s.fogColor, 0.5f) : c;
            glClearColor(sky.r, sky.g, sky.b, 1.f);
            clear |= GL_COLOR_BUFFER_BIT;
        }
        if (s.clearDepth) clear |= GL_DEPTH_BUFFER_BIT;
        glDepthMask(GL_TRUE);  // before the clear, or an earlier camera's transparent pass keeps its depths
        if (clear) glClear(clear);
        glDisable(GL_SCISSOR_TEST);
        // These calls and `blendState` have to agree: BindShader returns early when the wanted
        // state equals the cached one, and would leave a wrong GL state in place.
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        blendState = BlendState::Opaque;
        // The UI pass in between used its own program, vertex array and texture.
        boundVao = 0, boundTexture = 0, mode = -1, lightsKnown = false;
        // A draw before the next BindMesh is now ignored instead of using a mesh from the previous
        // camera.
        current = nullptr;
        eye = s.eye;
        if (!program) return;
        glUseProgram(program);
        const glm::mat4 vp = s.projection * s.view;
        glUniformMatrix4fv(u.viewProj, 1, GL_FALSE, glm::value_ptr(vp));
        glUniform3fv(u.eye, 1, glm::value_ptr(s.eye));
        glUniform3fv(u.sunDir, 1, glm::value_ptr(s.sunDirection));
        glUniform3fv(u.sunColor, 1, glm::value_ptr(s.sunColor));
        glUniform3fv(u.ambient, 1, glm::value_ptr(s.ambient));
        // The shader reads any negative mode as no fog, so the distances sent below do not matter
        // then.
        glUniform1i(u.fogMode, s.fog ? s.fogMode : -1);
        glUniform4fv(u.fogColor, 1, glm::value_ptr(s.fogColor));
        glUniform3f(u.fog, s.fogDensity, s.fogStart, s.fogEnd);
        // A sampler uniform takes a texture unit, not a texture id; BindTexture puts its textures
        // on unit 0.
        glUniform1i(u.mainTex, 0);
    }

    void BindShader(const Shader& shader) override {
        if (!program) return;
        // The numbers are those the shaders test in uMode: 0 lit, 1 unlit, 2 sky.
        const int m = shader.lighting == ShaderLighting::Lit ? 0 : shader.lighting == ShaderLighting::Unlit ? 1 : 2;
        if (m != mode) glUniform1i(u.mode, mode = m);
        const BlendState want = !shader.transparent ? BlendState::Opaque : shader.additive ? BlendState::Additive : BlendState::Alpha;
        if (want == blendState) return;
        if (want == BlendState::Opaque) {
            glDisable(GL_BLEND);
            glDepthMask(GL_TRUE);
            glEnable(GL_CULL_FACE);
        } else {
            // Only the step from opaque to blended needs these three; between alpha and additive
            // the blend function alone changes. Depth writes go off so a transparent face does not
            // hide another drawn after it, while the depth test still hides both behind opaque
            // ones. Culling goes off too, so both sides show, and DrawSubmesh counts on that when
            // it leaves out groups only for opaque draws.
            if (blendState == BlendState::Opaque) {
                glEnable(GL_BLEND);
                glDepthMask(GL_FALSE);
                glDisable(GL_CULL_FACE);
            }
            // Additive adds the source times its alpha and keeps all of what is behind: 0.4 at
            // alpha 0.5 over 0.3 gives 0.5, where alpha blending gives 0.35.
            glBlendFunc(GL_SRC_ALPHA, want == BlendState::Additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
        }
        blendState = want;
    }

    void BindMaterial(const Material& m) override {
        if (!program) return;
        glUniform4fv(u.color, 1, glm::value_ptr(m.color));
        // White leaves the colour as it is when multiplied, so a material without a texture needs
        // no shader of its own.
        BindTexture(m.mainTexture ? m.mainTexture.get() : Texture2D::White().get());
    }

    // Makes the mesh current for the DrawSubmesh calls that follow, creating and filling its
    // buffers when needed. Meshes are known by address, and the entry is made on first use.
    bool BindMesh(const Mesh& mesh) override {
        GpuMesh& g = meshes[&mesh];
        if (!g.vao) {
            glGenVertexArrays(1, &g.vao);
            glGenBuffers(1, &g.vbo);
            glGenBuffers(1, &g.ibo);
        }
        // Marks the mesh as in use even if nothing is drawn from it afterwards, which holds off
        // FreeIdleMeshes.
        g.lastUsed = frame;
        // Must come before Upload, because the index buffer binding and the attribute layout are
        // stored in whichever vertex array is bound.
        if (g.vao != boundVao) glBindVertexArray(boundVao = g.vao);
        if (g.version != mesh.version()) Upload(mesh, g);
        // The pointer survives later inserts, as an unordered_map does not move its elements. Only
        // FreeIdleMeshes erases, at the start of a frame, and BeginCamera clears the pointer
        // before new draws.
        current = &g;
        return true;
    }

    // Uses the shader, material and mesh bound before; a submesh index past the end draws nothing.
    // The eye is taken through the inverse model matrix because the group planes are in the mesh's
    // own space. Run offsets count indices but GL wants bytes, so a run starting at index 36
    // begins at byte 72.
    void DrawSubmesh(const Mesh&, int submesh, const glm::mat4& model, const std::array<LightData, 4>& lights) override {
        if (!program || !current || submesh >= static_cast<int>(current->submeshes.size())) return;
        glUniformMatrix4fv(u.model, 1, GL_FALSE, glm::value_ptr(model));
        if (!lightsKnown || !SameLights(lights, lastLights)) UploadLights(lights);
        const FacingGroups& groups = current->submeshes[static_cast<size_t>(submesh)];
        std::array<IndexRun, 4> runs;
        int n = 1;
        // The whole submesh in one run, which is what blended draws keep since they show back
        // faces as well.
        runs[0] = groups.All();
        // Opaque draws cull back faces, so the groups facing away need not go at all.
        if (blendState == BlendState::Opaque) n = groups.VisibleRuns(glm::vec3(glm::inverse(model) * glm::vec4(eye, 1.f)), runs);
        // With the range given, the driver need not scan the indices for it.
        for (int i = 0; i < n; ++i)
            glDrawRangeElements(GL_TRIANGLES, runs[i].lowVertex, runs[i].highVertex, static_cast<GLsizei>(runs[i].count), GL_UNSIGNED_SHORT,
                                reinterpret_cast<void*>(static_cast<size_t>(runs[i].first) * sizeof(uint16_t)));
    }

    void DrawUi(std::span<const UiQuad> quads) override {
        if (!uiProgram || quads.empty()) return;
        // The last camera may have left a smaller viewport, and UI positions are in pixels of the
        // whole window.
        glViewport(0, 0, width, height);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        // This goes past `blendState`, which still holds the scene's value, so BeginCamera has to
        // run before anything of the scene is drawn again.
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_SCISSOR_TEST);
        glUseProgram(uiProgram);
        glUniform2f(glGetUniformLocation(uiProgram, "uScreen"), static_cast<float>(width), static_cast<float>(height));
        glUniform1i(glGetUniformLocation(uiProgram, "uTex"), 0);
        glBindVertexArray(uiVao);
        glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
        // One draw per run of quads sharing a texture and a clip.
        size_t start = 0;
        while (start < quads.size()) {
            // Only neighbours are joined, so quads keep their order and later ones cover earlier
            // ones. Textures A, A, B, A under one clip make three draws, not two.
            size_t end = start + 1;
            while (end < quads.size() && quads[end].texture == quads[start].texture && quads[end].clip == quads[start].clip) ++end;
            DrawUiRun(quads.subspan(start, end - start));
            start = end;
        }
        glDisable(GL_SCISSOR_TEST);
        glBindVertexArray(boundVao = 0);
    }

    void EndFrame() override { glBindVertexArray(boundVao = 0); }

private:
    enum class BlendState { Opaque, Alpha, Additive };

    // Locations belong to one linked program, so this has to run again whenever `program` is
    // replaced.
    void FindUniforms() {
        if (!program) return;
        auto at = [&](const char* name) { return glGetUniformLocation(program, name); };
        u.model = at("uModel"), u.viewProj = at("uViewProj"), u.eye = at("uEye"), u.sunDir = at("uSunDir");
        u.sunColor = at("uSunColor"), u.ambient = at("uAmbient"), u.fogMode = at("uFogMode"), u.fogColor = at("uFogColor");
        u.fog = at("uFog"), u.mainTex = at("uMainTex"), u.mode = at("uMode"), u.color = at("uColor");
        u.lightCount = at("uLightCount"), u.lightPos = at("uLightPos"), u.lightDir = at("uLightDir"), u.lightColor = at("uLightColor");
    }

    // The lights in use are packed to the front, so the shader loops over
    // only those (none, for most of a block world).
    void UploadLights(const std::array<LightData, 4>& lights) {
        // Slots with kinds 1, 0, 2, 0 become entries 0 and 1 with a count of 2. The rest of these
        // arrays stays unset and is not sent.
        glm::vec4 pos[4], dir[4], col[4];
        int count = 0;
        for (const LightData& l : lights) {
            if (l.kind == 0) continue;
            // The kind travels in w, where the shader takes anything above 1.5 as a spot.
            pos[count] = glm::vec4(l.position, static_cast<float>(l.kind));
            dir[count] = glm::vec4(l.direction, l.cosHalfAngle);
            col[count] = glm::vec4(l.color, l.range);
            ++count;
        }
        glUniform1i(u.lightCount, count);
        // With no lights the old values may stay in the program, since the shader's loop stops at
        // the count.
        if (count > 0) {
            glUniform4fv(u.lightPos, count, glm::value_ptr(pos[0]));
            glUniform4fv(u.lightDir, count, glm::value_ptr(dir[0]));
            glUniform4fv(u.lightColor, count, glm::value_ptr(col[0]));
        }
        lastLights = lights, lightsKnown = true;
    }

    // Leaves the ids in `g` as they were, so the entry has to be erased right after.
    static void Free(GpuMesh& g) {
        glDeleteVertexArrays(1, &g.vao);
        glDeleteBuffers(1, &g.vbo);
        glDeleteBuffers(1, &g.ibo);
    }

    void FreeIdleMeshes() {
        for (auto it = meshes.begin(); it != meshes.end();) {
            if (frame - it->second.lastUsed < kMeshIdleFrames) {
                ++it;
                continue;
            }
            // Deleting the bound vertex array makes GL fall back to 0, and GL may hand the same id
            // out again. A stale `boundVao` would then match a new mesh and skip its bind.
            if (it->second.vao == boundVao) glBindVertexArray(boundVao = 0);
            Free(it->second);
            it = meshes.erase(it);
        }
    }

    // Binds the texture and, if its version moved on, sends its pixels and filter again. `t` must
    // not be null; callers pass the white texture instead.
    void BindTexture(const Texture2D* t) {
        GpuTexture& g = textures[t];
        if (!g.id) glGenTextures(1, &g.id);
        // The parameter and image calls below act on the bound texture, so this comes before the
        // version check.
        if (g.id != boundTexture) {
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, boundTexture = g.id);
        }
        if (g.version == t->version()) return;
        g.version = t->version();
        const GLint filter = t->filterMode == FilterMode::Point ? GL_NEAREST : GL_LINEAR;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Only level 0 is filled, which is complete because neither filter above uses mipmaps.
        // Four bytes a pixel also keep each row on GL's default four-byte alignment.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t->width(), t->height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, t->Pixels().data());
    }

    // Replaces the contents of both buffers; the caller must have bound `g.vao`. The layout may
    // repeat or reorder vertices, so every attribute is read through `layout.vertices`.
    void Upload(const Mesh& mesh, GpuMesh& g) {
        g.version = mesh.version();
        const DrawLayout layout = DrawLayout::Build(mesh);
        std::vector<PackedVertex> data;
        data.reserve(layout.vertices.size());
        for (const uint32_t i : layout.vertices) {
            // Attribute arrays may be shorter than the positions: missing normals point up,
            // missing uvs are 0 and missing colours are white.
            const glm::vec3 n = i < mesh.normals.size() ? mesh.normals[i] : glm::vec3(0, 1, 0);
            const glm::vec2 uv = i < mesh.uv.size() ? mesh.uv[i] : glm::vec2(0);
            const glm::vec4 c = i < mesh.colors.size() ? mesh.colors[i] : glm::vec4(1);
            PackedVertex& v = data.emplace_back();
            v.position = mesh.vertices[i];
            // Clamped first, since a value above 1 would not fit in the byte. -1 becomes -127 and
            // 0.5 becomes 64, and GL divides by 127 again on reading.
            for (int k = 0; k < 3; ++k) v.normal[k] = static_cast<int8_t>(std::lround(std::clamp(n[k], -1.f, 1.f) * 127.f));
            v.uv = uv;
            for (int k = 0; k < 4; ++k) v.color[k] = static_cast<uint8_t>(std::lround(std::clamp(c[k], 0.f, 1.f) * 255.f));
        }
        // The runs refer to the index order of this layout, so they are replaced together with the
        // buffers.
        g.submeshes = layout.submeshes;
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(PackedVertex)), data.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
        // Two bytes an index, matching the GL_UNSIGNED_SHORT in DrawSubmesh.
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(layout.indices.size() * 2), layout.indices.data(), GL_STATIC_DRAW);
        constexpr GLsizei stride = sizeof(PackedVertex);
        for (GLuint a = 0; a < 4; ++a) glEnableVertexAttribArray(a);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(PackedVertex, position)));
        // GL_TRUE maps the integers back to -1 to 1 here and 0 to 1 for colours, so the shader
        // sees plain floats.
        glVertexAttribPointer(1, 3, GL_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(offsetof(PackedVertex, normal)));
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(PackedVertex, uv)));
        glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(offsetof(PackedVertex, color)));
    }

    // Draws quads that share the first one's texture and clip. DrawUi must have bound the program,
    // `uiVao` and `uiVbo`.
    void DrawUiRun(std::span<const UiQuad> run) {
        const Rect& c = run[0].clip;
        // GL measures the scissor from the bottom, so a clip whose yMax is 150 in a window 600
        // high starts at 450. Negative sizes are a GL error that would keep the previous clip,
        // hence the clamp to 0.
        glScissor(static_cast<GLint>(c.x), static_cast<GLint>(height - c.yMax()), static_cast<GLsizei>(std::max(0.f, c.width)),
                  static_cast<GLsizei>(std::max(0.f, c.height)));
        BindTexture(run[0].texture ? run[0].texture : Texture2D::White().get());
        uiVertices.clear();
        for (const UiQuad& q : run) {
            // Each quad becomes two triangles of six full vertices, the shared corners written
            // twice. The shear moves only the top edge sideways, which slants the quad. Winding
            // does not matter, as DrawUi turned culling off.
            const float x0 = q.rect.x, y0 = q.rect.y, x1 = q.rect.xMax(), y1 = q.rect.yMax();
            const glm::vec4& k = q.color;
            // Top edge is y0 (screen top-left), texture v1.
            const float v[6][8] = {{x0 + q.shear, y0, q.uv.x, q.uv.w, k.r, k.g, k.b, k.a}, {x1 + q.shear, y0, q.uv.z, q.uv.w, k.r, k.g, k.b, k.a},
                                   {x1, y1, q.uv.z, q.uv.y, k.r, k.g, k.b, k.a},           {x0 + q.shear, y0, q.uv.x, q.uv.w, k.r, k.g, k.b, k.a},
                                   {x1, y1, q.uv.z, q.uv.y, k.r, k.g, k.b, k.a},           {x0, y1, q.uv.x, q.uv.y, k.r, k.g, k.b, k.a}};
            for (const auto& vert : v) uiVertices.insert(uiVertices.end(), vert, vert + 8);
        }
        // A fresh store for each run, so a draw GL has not finished yet keeps the data it was
        // issued with.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(uiVertices.size() * sizeof(float)), uiVertices.data(), GL_STREAM_DRAW);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(run.size() * 6));
    }

    GLuint program = 0, uiProgram = 0, uiVao = 0, uiVbo = 0;
    SceneUniforms u;
    int width = 1, height = 1;
    uint64_t frame = 0;
    glm::vec3 eye{0.f};  // the camera's, for the facing groups
    // What the scene program was last given, so repeats cost no GL call.
    GLuint boundVao = 0, boundTexture = 0;
    // -1 matches no shader's mode, so the next BindShader sends it.
    int mode = -1;
    BlendState blendState = BlendState::Opaque;
    std::array<LightData, 4> lastLights{};
    bool lightsKnown = false;
    GpuMesh* current = nullptr;  // the mesh of the last BindMesh
    // Keyed by address and not owning the mesh; entries leave only through FreeIdleMeshes.
    std::unordered_map<const Mesh*, GpuMesh> meshes;
    std::unordered_map<const Texture2D*, GpuTexture> textures;
    // Scratch space for DrawUiRun, a member so its memory is reused from run to run.
    std::vector<float> uiVertices;
};

}  // namespace

// Call it with the GL context current, as the constructor already talks to GL.
std::unique_ptr<RenderBackend> CreateGlBackend() { return std::make_unique<GlBackend>(); }

}  // namespace dravik

// The OpenGL 3.3 core backend. Shaders keep to what GLSL 3.30 and GLSL ES
// 3.00 share, so the same text serves phones later: only the version line
// differs. Meshes and textures are uploaded when their version changes.
#include "engine/core/log.h"
#include "engine/render/render_backend.h"

#include <epoxy/gl.h>
#include <glm/gtc/type_ptr.hpp>

#include <string>
#include <unordered_map>
#include <vector>

namespace dravik {

namespace {

const char* kVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
uniform mat4 uModel;
uniform mat4 uViewProj;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
out vec4 vColor;
void main() {
    vec4 world = uModel * vec4(aPos, 1.0);
    vWorld = world.xyz;
    vNormal = mat3(uModel) * aNormal;
    vUv = aUv;
    vColor = aColor;
    gl_Position = uViewProj * world;
}
)";

const char* kFragment = R"(
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uMainTex;
uniform vec4 uColor;
uniform int uMode;  // 0 lit, 1 unlit, 2 sky
uniform vec3 uEye;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform vec3 uAmbient;
uniform vec4 uLightPos[4];   // w: 0 none, 1 point, 2 spot
uniform vec4 uLightDir[4];   // w: cos of half the spot angle
uniform vec4 uLightColor[4]; // w: range
uniform int uFogMode;        // -1 off, 0 linear, 1 exp, 2 exp2
uniform vec4 uFogColor;
uniform vec3 uFog;           // density, start, end
out vec4 fragColor;
void main() {
    vec4 base = texture(uMainTex, vUv) * uColor * vColor;
    vec3 rgb = base.rgb;
    if (uMode == 0) {
        vec3 n = normalize(vNormal);
        vec3 light = uAmbient + uSunColor * max(dot(n, -uSunDir), 0.0);
        for (int i = 0; i < 4; ++i) {
            if (uLightPos[i].w < 0.5) continue;
            vec3 toLight = uLightPos[i].xyz - vWorld;
            float d = length(toLight);
            vec3 l = toLight / max(d, 0.0001);
            float fall = clamp(1.0 - d / uLightColor[i].w, 0.0, 1.0);
            fall *= fall;
            if (uLightPos[i].w > 1.5 && dot(-l, uLightDir[i].xyz) < uLightDir[i].w) fall = 0.0;
            light += uLightColor[i].rgb * max(dot(n, l), 0.0) * fall;
        }
        rgb *= light;
    }
    if (uFogMode >= 0 && uMode != 2) {
        float d = length(vWorld - uEye);
        float f = 1.0;
        if (uFogMode == 0) f = (uFog.z - d) / max(uFog.z - uFog.y, 0.0001);
        else if (uFogMode == 1) f = exp(-uFog.x * d);
        else f = exp(-(uFog.x * d) * (uFog.x * d));
        rgb = mix(uFogColor.rgb, rgb, clamp(f, 0.0, 1.0));
    }
    fragColor = vec4(rgb, base.a);
}
)";

// What a draw shows when its program would not build: loud, so it is seen.
const char* kMagentaFragment = R"(
out vec4 fragColor;
void main() { fragColor = vec4(1.0, 0.0, 1.0, 1.0); }
)";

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

std::string WithHeader(const char* body) {
    return std::string("#version 330 core\n#ifdef GL_ES\nprecision mediump float;\n#endif\n") + body;
}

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
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok || !log.empty()) {
        char buf[2048] = "";
        glGetProgramInfoLog(p, sizeof buf, nullptr, buf);
        Log::Error("Render: shader '{}' failed to build: {}{}", name, log, buf);
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

struct GpuMesh {
    GLuint vao = 0, vbo = 0, ibo = 0;
    uint64_t version = 0;
    std::vector<std::pair<size_t, GLsizei>> ranges;  // byte offset, count per submesh
};

struct GpuTexture {
    GLuint id = 0;
    uint64_t version = 0;
};

class GlBackend final : public RenderBackend {
public:
    GlBackend() {
        program = BuildProgram("Diffuse", kVertex, kFragment);
        if (!program) program = BuildProgram("Magenta", kVertex, kMagentaFragment);
        uiProgram = BuildProgram("UI", kUiVertex, kUiFragment);
        glGenVertexArrays(1, &uiVao);
        glGenBuffers(1, &uiVbo);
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
        width = w, height = h;
        glViewport(0, 0, w, h);
        glClearColor(0, 0, 0, 1);
        // A clear only touches what the masks let through: the last frame's
        // transparent pass left depth writes off, which would keep its depths.
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // Front faces wind clockwise on screen in our left-handed world.
        glFrontFace(GL_CW);
        glCullFace(GL_BACK);
    }

    void BeginCamera(const CameraSetup& s) override {
        const Rect& v = s.viewport;
        glViewport(static_cast<GLint>(v.x), static_cast<GLint>(v.y), static_cast<GLsizei>(v.width), static_cast<GLsizei>(v.height));
        glEnable(GL_SCISSOR_TEST);
        glScissor(static_cast<GLint>(v.x), static_cast<GLint>(v.y), static_cast<GLsizei>(v.width), static_cast<GLsizei>(v.height));
        GLbitfield clear = 0;
        if (s.clearColor) {
            const glm::vec4 c = s.drawSky ? glm::vec4(glm::vec3(s.skyTint) * 2.f, 1.f) : s.background;
            const glm::vec4 sky = s.fog && s.drawSky ? glm::mix(c, s.fogColor, 0.5f) : c;
            glClearColor(sky.r, sky.g, sky.b, 1.f);
            clear |= GL_COLOR_BUFFER_BIT;
        }
        if (s.clearDepth) clear |= GL_DEPTH_BUFFER_BIT;
        glDepthMask(GL_TRUE);  // before the clear, or an earlier camera's transparent pass keeps its depths
        if (clear) glClear(clear);
        glDisable(GL_SCISSOR_TEST);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        camera = s;
        if (!program) return;
        glUseProgram(program);
        const glm::mat4 vp = s.projection * s.view;
        glUniformMatrix4fv(Loc("uViewProj"), 1, GL_FALSE, glm::value_ptr(vp));
        glUniform3fv(Loc("uEye"), 1, glm::value_ptr(s.eye));
        glUniform3fv(Loc("uSunDir"), 1, glm::value_ptr(s.sunDirection));
        glUniform3fv(Loc("uSunColor"), 1, glm::value_ptr(s.sunColor));
        glUniform3fv(Loc("uAmbient"), 1, glm::value_ptr(s.ambient));
        glUniform1i(Loc("uFogMode"), s.fog ? s.fogMode : -1);
        glUniform4fv(Loc("uFogColor"), 1, glm::value_ptr(s.fogColor));
        glUniform3f(Loc("uFog"), s.fogDensity, s.fogStart, s.fogEnd);
        glUniform1i(Loc("uMainTex"), 0);
    }

    void BindShader(const Shader& shader) override {
        if (!program) return;
        glUniform1i(Loc("uMode"), shader.lighting == ShaderLighting::Lit ? 0 : shader.lighting == ShaderLighting::Unlit ? 1 : 2);
        if (shader.transparent) {
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, shader.additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
            glDepthMask(GL_FALSE);
            glDisable(GL_CULL_FACE);
        } else {
            glDisable(GL_BLEND);
            glDepthMask(GL_TRUE);
            glEnable(GL_CULL_FACE);
        }
    }

    void BindMaterial(const Material& m) override {
        if (!program) return;
        glUniform4fv(Loc("uColor"), 1, glm::value_ptr(m.color));
        BindTexture(m.mainTexture ? m.mainTexture.get() : Texture2D::White().get());
    }

    bool BindMesh(const Mesh& mesh) override {
        GpuMesh& g = meshes[&mesh];
        if (!g.vao) {
            glGenVertexArrays(1, &g.vao);
            glGenBuffers(1, &g.vbo);
            glGenBuffers(1, &g.ibo);
        }
        glBindVertexArray(g.vao);
        if (g.version != mesh.version()) Upload(mesh, g);
        return true;
    }

    void DrawSubmesh(const Mesh& mesh, int submesh, const glm::mat4& model, const std::array<LightData, 4>& lights) override {
        if (!program) return;
        const GpuMesh& g = meshes[&mesh];
        if (submesh >= static_cast<int>(g.ranges.size())) return;
        glUniformMatrix4fv(Loc("uModel"), 1, GL_FALSE, glm::value_ptr(model));
        glm::vec4 pos[4], dir[4], col[4];
        for (int i = 0; i < 4; ++i) {
            pos[i] = glm::vec4(lights[i].position, static_cast<float>(lights[i].kind));
            dir[i] = glm::vec4(lights[i].direction, lights[i].cosHalfAngle);
            col[i] = glm::vec4(lights[i].color, lights[i].range);
        }
        glUniform4fv(Loc("uLightPos"), 4, glm::value_ptr(pos[0]));
        glUniform4fv(Loc("uLightDir"), 4, glm::value_ptr(dir[0]));
        glUniform4fv(Loc("uLightColor"), 4, glm::value_ptr(col[0]));
        const auto& [offset, count] = g.ranges[static_cast<size_t>(submesh)];
        glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_SHORT, reinterpret_cast<void*>(offset));
    }

    void DrawUi(std::span<const UiQuad> quads) override {
        if (!uiProgram || quads.empty()) return;
        glViewport(0, 0, width, height);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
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
            size_t end = start + 1;
            while (end < quads.size() && quads[end].texture == quads[start].texture && quads[end].clip == quads[start].clip) ++end;
            DrawUiRun(quads.subspan(start, end - start));
            start = end;
        }
        glDisable(GL_SCISSOR_TEST);
        glBindVertexArray(0);
    }

    void EndFrame() override { glBindVertexArray(0); }

private:
    GLint Loc(const char* name) {
        auto it = locations.find(name);
        if (it == locations.end()) it = locations.emplace(name, glGetUniformLocation(program, name)).first;
        return it->second;
    }

    void BindTexture(const Texture2D* t) {
        GpuTexture& g = textures[t];
        if (!g.id) glGenTextures(1, &g.id);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, g.id);
        if (g.version == t->version()) return;
        g.version = t->version();
        const GLint filter = t->filterMode == FilterMode::Point ? GL_NEAREST : GL_LINEAR;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t->width(), t->height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, t->Pixels().data());
    }

    void Upload(const Mesh& mesh, GpuMesh& g) {
        g.version = mesh.version();
        const size_t n = mesh.vertices.size();
        std::vector<float> data;
        data.reserve(n * 12);
        for (size_t i = 0; i < n; ++i) {
            const glm::vec3 p = mesh.vertices[i];
            const glm::vec3 nn = i < mesh.normals.size() ? mesh.normals[i] : glm::vec3(0, 1, 0);
            const glm::vec2 uv = i < mesh.uv.size() ? mesh.uv[i] : glm::vec2(0);
            const glm::vec4 c = i < mesh.colors.size() ? mesh.colors[i] : glm::vec4(1);
            data.insert(data.end(), {p.x, p.y, p.z, nn.x, nn.y, nn.z, uv.x, uv.y, c.r, c.g, c.b, c.a});
        }
        std::vector<uint16_t> indices;
        g.ranges.clear();
        for (const auto& sub : mesh.submeshes) {
            g.ranges.emplace_back(indices.size() * sizeof(uint16_t), static_cast<GLsizei>(sub.size()));
            for (uint32_t i : sub) indices.push_back(static_cast<uint16_t>(i));
        }
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * 2), indices.data(), GL_STATIC_DRAW);
        const GLsizei stride = 12 * sizeof(float);
        const int sizes[4] = {3, 3, 2, 4};
        size_t offset = 0;
        for (GLuint a = 0; a < 4; ++a) {
            glEnableVertexAttribArray(a);
            glVertexAttribPointer(a, sizes[a], GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offset * sizeof(float)));
            offset += static_cast<size_t>(sizes[a]);
        }
    }

    void DrawUiRun(std::span<const UiQuad> run) {
        const Rect& c = run[0].clip;
        glScissor(static_cast<GLint>(c.x), static_cast<GLint>(height - c.yMax()), static_cast<GLsizei>(std::max(0.f, c.width)),
                  static_cast<GLsizei>(std::max(0.f, c.height)));
        BindTexture(run[0].texture ? run[0].texture : Texture2D::White().get());
        uiVertices.clear();
        for (const UiQuad& q : run) {
            const float x0 = q.rect.x, y0 = q.rect.y, x1 = q.rect.xMax(), y1 = q.rect.yMax();
            const glm::vec4& k = q.color;
            // Top edge is y0 (screen top-left), texture v1.
            const float v[6][8] = {{x0 + q.shear, y0, q.uv.x, q.uv.w, k.r, k.g, k.b, k.a}, {x1 + q.shear, y0, q.uv.z, q.uv.w, k.r, k.g, k.b, k.a},
                                   {x1, y1, q.uv.z, q.uv.y, k.r, k.g, k.b, k.a},           {x0 + q.shear, y0, q.uv.x, q.uv.w, k.r, k.g, k.b, k.a},
                                   {x1, y1, q.uv.z, q.uv.y, k.r, k.g, k.b, k.a},           {x0, y1, q.uv.x, q.uv.y, k.r, k.g, k.b, k.a}};
            for (const auto& vert : v) uiVertices.insert(uiVertices.end(), vert, vert + 8);
        }
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(uiVertices.size() * sizeof(float)), uiVertices.data(), GL_STREAM_DRAW);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(run.size() * 6));
    }

    GLuint program = 0, uiProgram = 0, uiVao = 0, uiVbo = 0;
    int width = 1, height = 1;
    CameraSetup camera;
    std::unordered_map<const char*, GLint> locations;  // keyed by the literal
    std::unordered_map<const Mesh*, GpuMesh> meshes;
    std::unordered_map<const Texture2D*, GpuTexture> textures;
    std::vector<float> uiVertices;
};

}  // namespace

std::unique_ptr<RenderBackend> CreateGlBackend() { return std::make_unique<GlBackend>(); }

}  // namespace dravik

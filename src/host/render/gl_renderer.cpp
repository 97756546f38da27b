/*
 * Draws a world's live components with OpenGL into an off-screen target, which is then copied to a
 * window or read back for a screenshot. componentState keeps the lists of what is live, and mesh
 * loads models as they are first drawn. A frame is renderFrame, from meshes to screen UI, followed
 * by renderOverlays, which adds the top layers and presents. A headset goes through renderEye,
 * overlayEye and mirror, sharing the same drawing methods. Those methods share width_ and height_
 * as the current target's size, and the screen drawing calls work only between beginScreenPass and
 * endScreenPass.
 */
#include "host/render/gl_renderer.h"

#include "host/content.h"
#include "host/object_impl.h"
#include "host/render/meshes.h"
#include "host/render/text_layout.h"
#include "host/ui_pointer.h"

#include <epoxy/gl.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <stb_image_write.h>
#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace sendero::host {

using render::TableRow;
using render::tableRows;
using render::wrapLines;

namespace {

// The limit for directional and point lights together. It sizes the arrays in drawMeshes, and the
// key in shading leaves four bits for the directional count, so it cannot go above 15 without
// changing that key.
constexpr int kMaxLights = 8;

// The attribute locations 0, 1 and 2 must match the layouts set in upload and in init's line
// buffer. The world position is passed on because point lights and fog are worked out per
// fragment.
const char* kLitVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec3 aColor;
uniform mat4 uModel;
uniform mat3 uNormalMat;
uniform mat4 uViewProj;
out vec3 vWorld;
out vec3 vNormal;
out vec3 vColor;
void main() {
    vec4 w = uModel * vec4(aPos, 1.0);
    vWorld = w.xyz;
    vNormal = uNormalMat * aNormal;
    vColor = aColor;
    gl_Position = uViewProj * w;
}
)";

// Lambert lighting; point lights fade smoothly to nothing at their range. The light
// counts, lighting and fog are compiled in (LIT, FOG, DIRS, POINTS are defined before
// this): llvmpipe runs a loop bounded by a uniform about as slowly as one of the
// longest length, and per-fragment cost is what a headless frame costs.
const char* kLitFragment = R"(
in vec3 vWorld;
in vec3 vNormal;
in vec3 vColor;
uniform vec4 uColor;
uniform vec3 uAmbient;
uniform vec3 uCamPos;
#if DIRS > 0
uniform vec3 uDirTo[DIRS];
uniform vec3 uDirColor[DIRS];
#endif
#if POINTS > 0
uniform vec3 uPointPos[POINTS];
uniform vec3 uPointColor[POINTS];
uniform float uPointRange[POINTS];
#endif
uniform vec3 uFogColor;
uniform float uFogDensity;
out vec4 fragColor;
void main() {
    vec3 c = uColor.rgb * vColor;
#if LIT
    vec3 n = normalize(vNormal);
    vec3 light = uAmbient;
#if DIRS > 0
    for (int i = 0; i < DIRS; ++i) light += uDirColor[i] * max(dot(n, uDirTo[i]), 0.0);
#endif
#if POINTS > 0
    for (int i = 0; i < POINTS; ++i) {
        vec3 d = uPointPos[i] - vWorld;
        float dist = length(d);
        float x = min(dist / uPointRange[i], 1.0);
        float att = (1.0 - x * x) * (1.0 - x * x);
        light += uPointColor[i] * (max(dot(n, d / max(dist, 1e-4)), 0.0) * att);
    }
#endif
    c *= light;
#endif
#if FOG
    float f = clamp(exp(-uFogDensity * distance(vWorld, uCamPos)), 0.0, 1.0);
    c = mix(uFogColor, c, f);
#endif
    fragColor = vec4(c, uColor.a);
}
)";

// Overlay in pixels from the top left.
const char* kFlatVertex = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
uniform vec2 uScreen;
out vec2 vUv;
void main() {
    vUv = aUv;
    gl_Position = vec4(aPos.x / uScreen.x * 2.0 - 1.0, 1.0 - aPos.y / uScreen.y * 2.0, 0.0, 1.0);
}
)";

// Shared by the screen and panel programs, so both vertex shaders have to output vUv. The font
// atlas has a single channel, read here as coverage that multiplies the colour's alpha; untextured
// shapes use 1.
const char* kFlatFragment = R"(#version 330 core
in vec2 vUv;
uniform vec4 uColor;
uniform bool uTextured;
uniform sampler2D uTex;
out vec4 fragColor;
void main() {
    float a = uTextured ? texture(uTex, vUv).r : 1.0;
    fragColor = vec4(uColor.rgb, uColor.a * a);
}
)";

// UI panels in the world: positions already in world space, with the font's texture
// coordinates; drawn with the flat fragment program.
const char* kPanelVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
uniform mat4 uViewProj;
out vec2 vUv;
void main() {
    vUv = aUv;
    gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

// Returns 0 with the compiler's log in why when the source does not compile, and the failed shader
// is already deleted then. On success the caller owns the shader.
unsigned compile(GLenum kind, const std::string& src, std::string& why) {
    GLuint s = glCreateShader(kind);
    const char* text = src.c_str();
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        why = std::string("shader does not compile: ") + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

Vec3 rgb(const Rgba& c) { return {c.r, c.g, c.b}; }

/// The world is left-handed (+x right, +z forward); GL looks down -z.
glm::mat4 viewMatrix(Vec3 eye, Quat rot) {
    const Vec3 r = rightOf(rot), u = upOf(rot), f = forwardOf(rot);
    glm::mat4 view(1.0f);
    // glm stores columns, so each line gives one world axis's share of right, up and minus
    // forward. Negating forward makes the matrix a mirror, which is why drawMeshes swaps the front
    // face. With the eye at (0, 1, -10) looking along +z, the origin lands at (0, -1, -10), in
    // front of a GL camera.
    view[0] = glm::vec4(r.x, u.x, -f.x, 0);
    view[1] = glm::vec4(r.y, u.y, -f.y, 0);
    view[2] = glm::vec4(r.z, u.z, -f.z, 0);
    view[3] = glm::vec4(-glm::dot(r, eye), -glm::dot(u, eye), glm::dot(f, eye), 1);
    return view;
}

// Every node of a world is the host's own, which keeps its matrix.
glm::mat4 worldMatrixOf(const Node& n) { return static_cast<const NodeImpl&>(n).worldMatrix(); }

/// The UI font: DejaVu Sans from the XDG data folders, or the file SENDERO_FONT names.
std::vector<unsigned char> readFontFile() {
    std::vector<std::string> candidates;
    // The named file comes first but is not binding: if it cannot be opened or is empty, the
    // search goes on through the data folders. An empty variable counts as unset.
    if (const char* f = std::getenv("SENDERO_FONT"); f && *f) candidates.emplace_back(f);
    std::string dirs = "/usr/local/share:/usr/share";
    if (const char* d = std::getenv("XDG_DATA_DIRS"); d && *d) dirs = d;
    std::stringstream ss(dirs);
    for (std::string dir; std::getline(ss, dir, ':');)
        if (!dir.empty()) candidates.push_back(dir + "/fonts/truetype/dejavu/DejaVuSans.ttf");
    for (const auto& c : candidates) {
        std::ifstream in(c, std::ios::binary);
        if (!in) continue;
        std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!data.empty()) return data;
    }
    return {};
}

}  // namespace

// A linked shader program with its uniform locations. Its destructor calls GL, so it has to run
// while the renderer's context still exists and is current.
struct GlRenderer::Program {
    GLuint id = 0;
    std::map<std::string, GLint, std::less<>> locations;
    ~Program() {
        if (id) glDeleteProgram(id);
    }
    bool build(const std::string& vs, const std::string& fs, std::string& why) {
        GLuint v = compile(GL_VERTEX_SHADER, vs, why);
        if (!v) return false;
        GLuint f = compile(GL_FRAGMENT_SHADER, fs, why);
        if (!f) {
            glDeleteShader(v);
            return false;
        }
        id = glCreateProgram();
        glAttachShader(id, v);
        glAttachShader(id, f);
        glLinkProgram(id);
        // Attached shaders are only marked for deletion here and go away with the program. After a
        // failed link id stays set, and the destructor frees the program.
        glDeleteShader(v);
        glDeleteShader(f);
        GLint ok = 0;
        glGetProgramiv(id, GL_LINK_STATUS, &ok);
        if (!ok) {
            char log[1024] = {};
            glGetProgramInfoLog(id, sizeof log, nullptr, log);
            why = std::string("shaders do not link: ") + log;
            return false;
        }
        return true;
    }
    // Looks a uniform up in GL once and remembers the answer, including the -1 for a name the
    // program lacks. GL ignores values sent to -1, so useShading can set uniforms that a variant
    // has compiled out.
    GLint operator[](std::string_view name) {
        auto it = locations.find(name);
        if (it == locations.end())
            it = locations.emplace(std::string(name), glGetUniformLocation(id, std::string(name).c_str())).first;
        return it->second;
    }
};

// One texture holding the 96 characters from code 32 to 127, baked at 48 pixels; character ch is
// entry ch - 32. Other sizes are drawn by scaling these, so text at size 24 uses a scale of 0.5.
struct GlRenderer::Font {
    static constexpr int kAtlasW = 1024, kAtlasH = 512;
    static constexpr float kBakeSize = 48;
    GLuint texture = 0;
    stbtt_bakedchar chars[96];
    float ascent = 0;  // at the bake size, pixels
    ~Font() {
        if (texture) glDeleteTextures(1, &texture);
    }
};

// What a pass needs to know of the camera: the combined matrix, the eye for fog, light distance
// and ribbon directions, forward for sorting blended objects, and the clear colour.
struct GlRenderer::View {
    glm::mat4 viewProj{1.0f};
    Vec3 eye{0, 0, 0};
    Vec3 forward{0, 0, 1};
    Rgba background{0.1f, 0.1f, 0.12f, 1};
};

// Debug lines start switched on only when there is a window. The second initialiser reads
// context_, so context_ must be declared before debugLines_ in the class.
GlRenderer::GlRenderer(std::unique_ptr<render::GlContext> context)
    : context_(std::move(context)), debugLines_(context_->hasWindow()) {}

// Construction makes no GL objects; init does that and can fail. When it does, the half-built
// renderer is destroyed here and its destructor frees what init had already made.
std::unique_ptr<GlRenderer> GlRenderer::create(std::unique_ptr<render::GlContext> context, std::string& why) {
    if (!context) {
        why = "no GL context";
        return nullptr;
    }
    std::unique_ptr<GlRenderer> r(new GlRenderer(std::move(context)));
    if (!r->init(why)) return nullptr;
    return r;
}

bool GlRenderer::init(std::string& why) {
    context_->makeCurrent();
    // epoxy reports the version as ten times the major number plus the minor, so 33 stands for
    // 3.3. Tested before the first shader is built, as the sources ask for version 330.
    if (epoxy_gl_version() < 33) {
        why = "OpenGL 3.3 is not available";
        return false;
    }
    flat_ = std::make_unique<Program>();
    if (!flat_->build(kFlatVertex, kFlatFragment, why)) return false;
    panel_ = std::make_unique<Program>();
    if (!panel_->build(kPanelVertex, kFlatFragment, why)) return false;
    // Every variant comes from one source: if the fullest compiles, they all do.
    if (!shading(true, true, kMaxLights / 2, kMaxLights / 2, &why)) return false;

    // A vertex array remembers which buffer each attribute reads from, so the buffer must be bound
    // before the pointers are set. Later draws need only bind the array and refill the same
    // buffer.
    glGenVertexArrays(1, &lineVao_);
    glGenBuffers(1, &lineVbo_);
    glBindVertexArray(lineVao_);
    glBindBuffer(GL_ARRAY_BUFFER, lineVbo_);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(render::Vertex), (void*)offsetof(render::Vertex, position));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(render::Vertex), (void*)offsetof(render::Vertex, normal));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, sizeof(render::Vertex), (void*)offsetof(render::Vertex, color));

    // Packed float vertices: a position of `pos` floats, then two texture coordinates.
    auto textured = [](unsigned& vao, unsigned& vbo, int pos) {
        // With pos 2 a vertex takes 16 bytes and its texture coordinates start at byte 8; with pos
        // 3 it takes 20 bytes and they start at byte 12.
        const GLsizei stride = GLsizei((pos + 2) * sizeof(float));
        glGenVertexArrays(1, &vao);
        glGenBuffers(1, &vbo);
        glBindVertexArray(vao);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, pos, GL_FLOAT, GL_FALSE, stride, nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, (void*)(size_t(pos) * sizeof(float)));
    };
    textured(quadVao_, quadVbo_, 2);   // screen quads and text, in pixels
    textured(panelVao_, panelVbo_, 3);  // UI panels in the world
    glBindVertexArray(0);

    int w = 0, h = 0;
    context_->drawableSize(w, h);
    ensureTarget(w, h);
    // ensureTarget leaves fbo_ bound, so this checks the renderer's own target rather than the
    // window's.
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        why = "the frame buffer is incomplete";
        return false;
    }
    return true;
}

GlRenderer::~GlRenderer() {
    if (!context_) return;
    // GL deletes names in the current context, so this one has to be current first. The font and
    // programs are reset by hand below for the same reason: their destructors call GL and must run
    // before context_ goes.
    context_->makeCurrent();
    // Entries for models that could not be loaded hold zero names, which GL ignores when deleting.
    for (auto& [name, m] : meshCache_) {
        glDeleteVertexArrays(1, &m.vao);
        glDeleteBuffers(1, &m.vbo);
        glDeleteBuffers(1, &m.ebo);
    }
    // Nothing was made in a context too old to have these calls at all.
    if (lineVao_) glDeleteVertexArrays(1, &lineVao_);
    if (lineVbo_) glDeleteBuffers(1, &lineVbo_);
    if (quadVao_) glDeleteVertexArrays(1, &quadVao_);
    if (quadVbo_) glDeleteBuffers(1, &quadVbo_);
    if (panelVao_) glDeleteVertexArrays(1, &panelVao_);
    if (panelVbo_) glDeleteBuffers(1, &panelVbo_);
    if (eyeFbo_) {
        glDeleteFramebuffers(1, &eyeFbo_);
        glDeleteRenderbuffers(1, &eyeDepth_);
    }
    if (fbo_) {
        glDeleteFramebuffers(1, &fbo_);
        glDeleteRenderbuffers(1, &color_);
        glDeleteRenderbuffers(1, &depth_);
    }
    font_.reset();
    shadings_.clear();
    flat_.reset();
    panel_.reset();
    context_.reset();
}

// Makes the off-screen target fit the size and leaves it bound in either case. Sizes below 1, as a
// minimised window may report, are raised to 1 so that the storage and the aspect ratio stay
// valid.
void GlRenderer::ensureTarget(int width, int height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (fbo_ && width == width_ && height == height_) {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        return;
    }
    // The names are generated once. A change of size only gives the same renderbuffers new
    // storage.
    if (!fbo_) {
        glGenFramebuffers(1, &fbo_);
        glGenRenderbuffers(1, &color_);
        glGenRenderbuffers(1, &depth_);
    }
    width_ = width;
    height_ = height;
    glBindRenderbuffer(GL_RENDERBUFFER, color_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
    frames_ = 0;  // what the old target held is gone
}

// ---------------------------------------------------------------------------
// What is live

void GlRenderer::sceneOpened(const SceneSettings& settings) {
    // A copy, used for drawing whenever watched_ is null.
    opened_ = settings;
    // Models no scene of the last four drew go, so a long chain of levels does not keep
    // every one on the GPU; one that could not be read stays, told once.
    constexpr uint64_t kScenes = 4;
    ++scenes_;
    for (auto it = meshCache_.begin(); it != meshCache_.end();) {
        GpuMesh& m = it->second;
        // mesh stamps lastScene at each use. A model last drawn in scene 3 is still kept at scene
        // 6, since 3 + 4 > 6, and is deleted when scene 7 opens.
        if (!m.count || m.lastScene + kScenes > scenes_) {
            ++it;
            continue;
        }
        if (context_) context_->makeCurrent();
        glDeleteVertexArrays(1, &m.vao);
        glDeleteBuffers(1, &m.vbo);
        glDeleteBuffers(1, &m.ebo);
        it = meshCache_.erase(it);
    }
}

// Adds a component to the list for its class when it goes live and takes it out otherwise. The
// lists hold pointers to the components, which the drawing methods read directly each frame, so
// changed fields need no further notice.
void GlRenderer::componentState(Component& c, bool live) {
    if (!live) {
        componentDestroyed(c);
        return;
    }
    switch (hostClassOf(c)) {
    case HostClass::MeshRenderer: meshes_.keep(static_cast<MeshRenderer&>(c)); break;
    case HostClass::Light: lights_.keep(static_cast<Light&>(c)); break;
    case HostClass::Camera: cameras_.keep(static_cast<Camera&>(c)); break;
    case HostClass::VrCameraRig: rigs_.keep(static_cast<VrCameraRig&>(c)); break;
    case HostClass::LineRenderer: lines_.keep(static_cast<LineRenderer&>(c)); break;
    // Images and texts share one list, so drawUi handles both in a single walk and tells them
    // apart there.
    case HostClass::UiImage:
    case HostClass::UiText: ui_.keep(c); break;
    case HostClass::UiPanel: panels_.keep(static_cast<UiPanel&>(c)); break;
    default: break;
    }
}

// Drops every pointer into the closed world. The mesh cache and the copied settings in opened_ do
// not depend on it and stay.
void GlRenderer::worldClosed() {
    meshes_.clear();
    lights_.clear();
    cameras_.clear();
    rigs_.clear();
    lines_.clear();
    ui_.clear();
    panels_.clear();
    watched_ = nullptr;  // the world's settings go with it
    pointer_ = nullptr;
}

// Needs a case for each class that componentState keeps. A class added there and forgotten here
// would leave a pointer to a destroyed component in its list.
void GlRenderer::componentDestroyed(Component& c) {
    switch (hostClassOf(c)) {
    case HostClass::MeshRenderer: meshes_.drop(c); break;
    case HostClass::Light: lights_.drop(c); break;
    case HostClass::Camera: cameras_.drop(c); break;
    case HostClass::VrCameraRig: rigs_.drop(c); break;
    case HostClass::LineRenderer: lines_.drop(c); break;
    case HostClass::UiImage:
    case HostClass::UiText: ui_.drop(c); break;
    case HostClass::UiPanel: panels_.drop(c); break;
    default: break;
    }
}

// ---------------------------------------------------------------------------
// Meshes

GlRenderer::GpuMesh GlRenderer::upload(const render::MeshData& m) {
    GpuMesh g;
    g.count = int(m.indices.size());
    glGenVertexArrays(1, &g.vao);
    glGenBuffers(1, &g.vbo);
    glGenBuffers(1, &g.ebo);
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(m.vertices.size() * sizeof(render::Vertex)), m.vertices.data(),
                 GL_STATIC_DRAW);
    // The index buffer binding is stored in the vertex array, so it is made while g.vao is bound,
    // and the array is unbound before any other code could change it.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ebo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(m.indices.size() * sizeof(uint32_t)), m.indices.data(),
                 GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(render::Vertex), (void*)offsetof(render::Vertex, position));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(render::Vertex), (void*)offsetof(render::Vertex, normal));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, sizeof(render::Vertex), (void*)offsetof(render::Vertex, color));
    glBindVertexArray(0);
    return g;
}

// Finds a mesh by name and loads it on first use; null means there is nothing to draw. drawMeshes
// holds the returned pointers while it asks for further meshes, so meshCache_ has to be a
// container whose elements stay in place when others are added.
const GlRenderer::GpuMesh* GlRenderer::mesh(const std::string& name) {
    auto it = meshCache_.find(name);
    if (it != meshCache_.end()) {
        it->second.lastScene = scenes_;
        return it->second.count ? &it->second : nullptr;
    }
    // Built-in names are tried first, so a content file of the same name is not reached.
    std::optional<render::MeshData> data = render::builtinMesh(name);
    if (!data && content_) {
        // A model that cannot be read draws nothing; it is tried and told once.
        std::string why;
        if (auto file = content_->resolve(name, why)) data = render::loadModel(*file, why);
        if (!data) events().hostError("sendero: " + content_->label(name) + ": cannot draw it: " + why);
    }
    GpuMesh g;
    // On failure or with no triangles g keeps a count of 0 and is cached all the same, which stops
    // the file from being read again every frame.
    if (data && !data->indices.empty()) g = upload(*data);
    g.lastScene = scenes_;
    auto& slot = meshCache_.emplace(name, g).first->second;
    return slot.count ? &slot : nullptr;
}

// ---------------------------------------------------------------------------
// The frame

GlRenderer::View GlRenderer::chooseView(float aspect) const {
    const Node* eye = nullptr;
    const Camera* cam = nullptr;
    for (VrCameraRig* rig : rigs_.live()) {
        if (Node* head = rig->centerEye()) {
            eye = head;
            cam = head->gameObject().getComponent<Camera>();
            if (!cam) cam = rig->gameObject().getComponent<Camera>();
            break;
        }
    }
    if (!eye && !cameras_.live().empty()) {
        cam = cameras_.live().front();
        eye = &cam->node();
    }
    // With no Camera component at all, the clip distances, field of view and background come from
    // a default-constructed one.
    static const Camera kDefault;
    if (!cam) cam = &kDefault;

    View v;
    v.background = cam->background;
    Quat rot{1, 0, 0, 0};
    if (eye) {
        v.eye = eye->position();
        rot = eye->rotation();
    } else {
        v.eye = Vec3(0, 1, -10);  // a few metres back from the origin, looking at it
    }
    v.forward = forwardOf(rot);
    const glm::mat4 view = viewMatrix(v.eye, rot);
    // Scene data may hold any number, so these are limited to values glm::perspective can use. A
    // near distance of 0.5 with a far distance of 0.3 gives a far distance of 1. The field of view
    // is the vertical one.
    const float nearClip = std::max(cam->nearClip, 1e-4f);
    const float farClip = std::max(cam->farClip, nearClip * 2);
    const float fov = std::clamp(cam->fieldOfView, 1.0f, 179.0f);
    v.viewProj = glm::perspective(glm::radians(fov), aspect, nearClip, farClip) * view;
    return v;
}

// Draws the world into the off-screen target but does not show it; renderOverlays presents it. The
// target is checked against the context's size first, so a resized window takes effect at the next
// frame.
void GlRenderer::renderFrame() {
    context_->makeCurrent();
    int w = 0, h = 0;
    context_->drawableSize(w, h);
    ensureTarget(w, h);
    const SceneSettings& s = watched_ ? *watched_ : opened_;
    const View v = chooseView(float(width_) / float(height_));
    // Kept because renderOverlays draws the debug lines later and needs the same camera.
    if (!view_) view_ = std::make_unique<View>();
    *view_ = v;

    glViewport(0, 0, width_, height_);
    // glClear obeys the depth mask, so with writes switched off the old depth values would remain.
    glDepthMask(GL_TRUE);
    glClearColor(v.background.r, v.background.g, v.background.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // Meshes come first because they fill the depth buffer that lines and panels are tested
    // against. The screen UI ignores depth and goes over all of them.
    drawMeshes(v, s);
    drawLines(v, s);
    drawPanels(v);
    drawUi(width_, height_);
}

void GlRenderer::renderOverlays(const Overlays& drawn) {
    context_->makeCurrent();
    // Kept for a redraw while the game is paused; debug lines last one frame only.
    if (&drawn.quads != &lastQuads_) {
        // redraw passes the kept quads and labels back in, and the address test above is there to
        // avoid copying them onto themselves.
        lastQuads_ = drawn.quads;
        lastLabels_ = drawn.labels;
    }
    // view_ is empty until renderFrame has run once, and without a camera the lines cannot be
    // placed.
    if (debugLines_ && view_) drawDebugLines(drawn.lines, *view_);
    if (!drawn.quads.empty()) {
        beginScreenPass();
        for (const ScreenQuad& q : drawn.quads) fillScreen(q.color);
        endScreenPass();
    }
    drawLabels(drawn.labels);
    // The crosshair is left out while overlay text is showing.
    if (pointer_ && pointer_->crosshair && overlay_.empty()) drawCrosshair();
    if (!overlay_.empty()) drawOverlay();
    present();
}

void GlRenderer::drawCrosshair() {
    const float cx = float(width_) * 0.5f, cy = float(height_) * 0.5f;
    // Both are half sizes that grow with the frame. At a height of 1080 arm is 12 and t is 2, so
    // the white bars are 24 by 4 pixels, with a dark edge of 2 pixels on each side.
    const float arm = std::max(4.0f, float(height_) / 90), t = std::max(1.0f, float(height_) / 540);
    beginScreenPass();
    for (const Rgba c : {Rgba{0, 0, 0, 0.5f}, Rgba{1, 1, 1, 0.85f}}) {
        const float o = c.r == 0 ? t : 0;  // a dark outline under the white reads on any scene
        fillRect(cx - arm - o, cy - t - o, cx + arm + o, cy + t + o, c);
        fillRect(cx - t - o, cy - arm - o, cx + t + o, cy + arm + o, c);
    }
    endScreenPass();
}

// Finishes a frame. A window gets the target copied into its default framebuffer, pixel for pixel,
// and then swaps; afterwards fbo_ is bound again for whatever draws next. A headless context has
// nothing to swap, so the commands are only flushed. Counting the frame is what allows readPixels
// and writeScreenshot to succeed.
void GlRenderer::present() {
    if (context_->hasWindow()) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        context_->present();
    } else {
        glFlush();
    }
    ++frames_;
}

// Draws the world again with the quads and labels of the last frame. Debug lines are passed as an
// empty list, since they last for one frame only.
void GlRenderer::redraw() {
    renderFrame();
    static const std::vector<DebugLine> none;
    renderOverlays({lastQuads_, lastLabels_, none});
}

namespace {
// The overlay's text: its size and first line for a frame's height.
int overlayFontSize(int height) { return std::clamp(height / 36, 12, 28); }
float overlayTop(int height) { return float(height) * 0.04f; }
}  // namespace

// Gives the overlay row at a height stated as a fraction of the frame, using the position and font
// of the last drawOverlay, or an estimate before the first. At height 720 the estimate is font 20,
// top 28.8 and rows of 24 pixels, so 0.1 gives (72 - 28.8) / 24 = 1.8, row 1. Above the text the
// result is -1; there is no upper limit, so the caller must compare it with the number of rows.
int GlRenderer::overlayLineAt(float fromTop) const {
    const float y = fromTop * float(height_) - (overlayFont_ ? overlayTop_ : overlayTop(height_));
    if (!(y >= 0)) return -1;
    return int(y / (float(overlayFont_ ? overlayFont_ : overlayFontSize(height_)) * 1.2f));
}

void GlRenderer::drawOverlay() {
    if (!font_ && (fontTried_ || !loadFont())) return;
    // Set as a table: a key help of "key  what it does" lines reads in two columns,
    // which spaces in a proportional font cannot line up.
    const std::vector<TableRow> rows = tableRows(overlay_);
    int font = overlayFontSize(height_);
    float keyW = 0, textW = 0, headW = 0;
    auto measure = [&] {
        keyW = textW = headW = 0;
        // Headings run across both columns, so they are measured apart and do not widen either
        // one.
        for (const TableRow& r : rows) {
            if (r.heading) headW = std::max(headW, textWidth(r.text, font));
            else keyW = std::max(keyW, textWidth(r.key, font)), textW = std::max(textW, textWidth(r.text, font));
        }
    };
    measure();
    const auto gap = [&] { return keyW > 0 ? float(font) : 0.0f; };
    float blockW = std::max(headW, keyW + gap() + textW);
    if (blockW > float(width_) * 0.96f && blockW > 0) {
        // Shrinks the font in proportion to the excess. A block 1600 pixels wide at font 20 in a
        // 1280 frame may take 1228.8, which gives int(15.36) = 15. The widths are then measured
        // again for the new size.
        font = std::max(8, int(float(font) * float(width_) * 0.96f / blockW));
        measure();
        blockW = std::max(headW, keyW + gap() + textW);
    }
    const float lineH = float(font) * 1.2f;
    const float blockH = lineH * float(rows.size());
    // A menu or the key help dims the view; a passing note or the frame time sits at
    // the bottom over a band of its own, clear of the level's hints at the top.
    const float top = overlayPanel_ ? overlayTop(height_) : float(height_) * 0.96f - blockH;
    // Remembered so that overlayLineAt can turn a pointer position into the row that was really
    // drawn there.
    overlayTop_ = top;
    overlayFont_ = font;
    // Text still too wide at the smallest font starts at the left edge. A negative x0 would also
    // make drawString centre the rows.
    const float x0 = std::max(0.0f, (float(width_) - blockW) * 0.5f);
    beginScreenPass();
    glActiveTexture(GL_TEXTURE0);
    if (overlayPanel_) fillScreen({0, 0, 0, 0.75f});
    else fillRect(x0 - float(font), top - float(font) * 0.3f, x0 + blockW + float(font), top + blockH + float(font) * 0.3f,
                  {0, 0, 0, 0.5f});
    for (size_t i = 0; i < rows.size(); ++i) {
        const TableRow& r = rows[i];
        float t = top + lineH * float(i);
        if (r.heading) {
            drawString(r.text, font, {1, 0.9f, 0.6f, 1}, x0, t, width_);
            continue;
        }
        if (!r.key.empty()) {
            // drawString moves its top argument down a line, so the key is drawn with a copy and
            // the text beside it keeps the same height.
            float k = t;
            drawString(r.key, font, {0.6f, 0.9f, 1, 1}, x0, k, width_);
        }
        drawString(r.text, font, {1, 1, 0.9f, 1}, x0 + keyW + gap(), t, width_);
    }
    endScreenPass();
}

// Returns the program for one combination of lighting, fog and light counts, building it on first
// use. The key packs lit in bit 0, fog in bit 1, dirs from bit 2 and points from bit 6: lit, fog,
// one directional and three point lights give 1 + 2 + 4 + 192 = 199. A failed build is stored as
// null, and why is filled only by the call that tried it.
GlRenderer::Program* GlRenderer::shading(bool lit, bool fog, int dirs, int points, std::string* why) {
    const int key = (lit ? 1 : 0) | (fog ? 2 : 0) | dirs << 2 | points << 6;
    auto it = shadings_.find(key);
    if (it != shadings_.end()) return it->second.get();
    auto p = std::make_unique<Program>();
    // GLSL wants #version on the first line, so it is written here ahead of the definitions, and
    // kLitFragment itself has none.
    const std::string head = "#version 330 core\n#define LIT " + std::to_string(lit ? 1 : 0) + "\n#define FOG " +
                             std::to_string(fog ? 1 : 0) + "\n#define DIRS " + std::to_string(dirs) +
                             "\n#define POINTS " + std::to_string(points) + "\n";
    std::string err;
    if (!p->build(kLitVertex, head + kLitFragment, err)) {
        if (why) *why = err;
        p.reset();  // kept as a failure: not tried again every frame
    }
    return (shadings_[key] = std::move(p)).get();
}

// Makes the program current, which has to come first because glUniform writes to the current
// program. Sets what is the same for a whole pass; the model matrix, normal matrix, colour and
// light arrays are left to the caller.
void GlRenderer::useShading(Program& p, const View& v, const SceneSettings& s) {
    glUseProgram(p.id);
    glUniformMatrix4fv(p["uViewProj"], 1, GL_FALSE, glm::value_ptr(v.viewProj));
    glUniform3fv(p["uCamPos"], 1, glm::value_ptr(v.eye));
    glUniform3f(p["uFogColor"], s.fog.color.r, s.fog.color.g, s.fog.color.b);
    glUniform1f(p["uFogDensity"], s.fog.density);
    glUniform3f(p["uAmbient"], s.ambient.r, s.ambient.g, s.ambient.b);
}

void GlRenderer::drawMeshes(const View& v, const SceneSettings& s) {
    // Directional lights first, as they light everything; then the points (spot lights
    // light like them) nearest the eye, up to kMaxLights in all.
    std::vector<const Light*> dirs;
    std::vector<std::pair<float, const Light*>> points;
    for (const Light* l : lights_.live()) {
        if (l->kind == LightKind::directional) dirs.push_back(l);
        else if (l->range > 0) points.push_back({glm::distance(l->node().position(), v.eye), l});
    }
    // Cutting this list first keeps the subtraction below from going under zero. Three directional
    // lights leave room for five points, and eight leave none.
    if (dirs.size() > size_t(kMaxLights)) dirs.resize(kMaxLights);
    std::sort(points.begin(), points.end(), [](auto& a, auto& b) { return a.first < b.first; });
    if (points.size() > kMaxLights - dirs.size()) points.resize(kMaxLights - dirs.size());

    // The loops and array sizes in the shader are compiled for exactly these counts, so the
    // uniforms sent below must have the same lengths.
    Program* p = shading(true, s.fog.enabled, int(dirs.size()), int(points.size()));
    if (!p) return;
    useShading(*p, v, s);
    Vec3 dirTo[kMaxLights], dirColor[kMaxLights], pointPos[kMaxLights], pointColor[kMaxLights];
    float pointRange[kMaxLights];
    for (size_t i = 0; i < dirs.size(); ++i) {
        dirTo[i] = -glm::normalize(dirs[i]->node().forward());  // towards the light
        dirColor[i] = rgb(dirs[i]->color) * dirs[i]->intensity;
    }
    for (size_t i = 0; i < points.size(); ++i) {
        const Light& l = *points[i].second;
        pointPos[i] = l.node().position();
        pointColor[i] = rgb(l.color) * l.intensity;
        pointRange[i] = l.range;
    }
    // With a count of zero the shader does not declare these arrays, and there is nothing to send.
    if (!dirs.empty()) {
        glUniform3fv((*p)["uDirTo"], GLsizei(dirs.size()), glm::value_ptr(dirTo[0]));
        glUniform3fv((*p)["uDirColor"], GLsizei(dirs.size()), glm::value_ptr(dirColor[0]));
    }
    if (!points.empty()) {
        glUniform3fv((*p)["uPointPos"], GLsizei(points.size()), glm::value_ptr(pointPos[0]));
        glUniform3fv((*p)["uPointColor"], GLsizei(points.size()), glm::value_ptr(pointColor[0]));
        glUniform1fv((*p)["uPointRange"], GLsizei(points.size()), pointRange);
    }

    struct Item {
        const GpuMesh* mesh;
        glm::mat4 model;
        Rgba color;
        float depth;
    };
    std::vector<Item> opaque, blended;
    for (MeshRenderer* m : meshes_.live()) {
        // Tested before mesh is called, so a fully transparent object neither loads its model nor
        // keeps it in the cache.
        if (m->color.a <= 0) continue;
        const GpuMesh* g = mesh(m->mesh);
        if (!g) continue;
        glm::mat4 model = worldMatrixOf(m->node());
        // Depth is measured along the view direction from the eye to the object's origin, so
        // blended objects are ordered as wholes and not triangle by triangle.
        Item it{g, model, m->color, glm::dot(Vec3(model[3]) - v.eye, v.forward)};
        (m->color.a < 1 ? blended : opaque).push_back(it);
    }
    // Farthest first: blending mixes with what is already in the frame, so whatever lies behind
    // has to be drawn earlier.
    std::sort(blended.begin(), blended.end(), [](const Item& a, const Item& b) { return a.depth > b.depth; });

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    auto draw = [&](const Item& it) {
        const glm::mat3 m3(it.model);
        const float det = glm::determinant(m3);
        // Such a matrix has no usable inverse for the normals, and the object has no volume to
        // show.
        if (std::abs(det) < 1e-12f) return;  // scaled flat to nothing
        // Outward faces wind counter-clockwise in world numbers; the view's mirror
        // makes them clockwise on screen, and a mirrored object flips them back.
        glFrontFace(det > 0 ? GL_CW : GL_CCW);
        // The inverse transpose keeps normals at right angles to the surface under uneven scale.
        // Stretching x by 2 halves a normal's x part, where the model matrix itself would double
        // it. The shader normalises the length.
        const glm::mat3 normalMat = glm::transpose(glm::inverse(m3));
        glUniformMatrix4fv((*p)["uModel"], 1, GL_FALSE, glm::value_ptr(it.model));
        glUniformMatrix3fv((*p)["uNormalMat"], 1, GL_FALSE, glm::value_ptr(normalMat));
        glUniform4f((*p)["uColor"], it.color.r, it.color.g, it.color.b, it.color.a);
        glBindVertexArray(it.mesh->vao);
        glDrawElements(GL_TRIANGLES, it.mesh->count, GL_UNSIGNED_INT, nullptr);
    };
    // Opaque objects are drawn with blending off and depth writes on, so that blended ones are
    // hidden correctly behind them.
    glDisable(GL_BLEND);
    for (const Item& it : opaque) draw(it);
    if (!blended.empty()) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // Blended objects are still tested against depth but do not write it, so one does not cut
        // a hole in another. The mask is switched on again afterwards for the passes that follow.
        glDepthMask(GL_FALSE);
        for (const Item& it : blended) draw(it);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
    }
    glBindVertexArray(0);
}

// Prepares an unlit draw of vertices that are already in world space, hence the identity model
// matrix. Null means the shader could not be built, and no GL state was changed. Otherwise the
// line array stays bound with blending on: the caller sets uColor, draws, and then turns blending
// off and unbinds the array.
GlRenderer::Program* GlRenderer::beginWorldLines(const View& v, const SceneSettings& s, bool fog,
                                                 const std::vector<render::Vertex>& verts) {
    Program* p = shading(false, fog, 0, 0);
    if (!p) return nullptr;
    useShading(*p, v, s);
    glBindVertexArray(lineVao_);
    glBindBuffer(GL_ARRAY_BUFFER, lineVbo_);
    // Replaces the buffer's whole contents, so one pair of buffer and array serves ribbons, laser
    // and debug lines in turn.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(verts.size() * sizeof(render::Vertex)), verts.data(), GL_STREAM_DRAW);
    const glm::mat4 id(1.0f);
    const glm::mat3 id3(1.0f);
    glUniformMatrix4fv((*p)["uModel"], 1, GL_FALSE, glm::value_ptr(id));
    glUniformMatrix3fv((*p)["uNormalMat"], 1, GL_FALSE, glm::value_ptr(id3));
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    return p;
}

void GlRenderer::drawLines(const View& v, const SceneSettings& s) {
    // Ribbons of the line's width turned towards the eye, unlit, fogged like the rest.
    std::vector<render::Vertex> verts;
    // One entry per ribbon, holding its vertex count and colour. The entries must be in the order
    // of verts, because the draw loop finds each start by adding up the counts before it.
    std::vector<std::pair<size_t, Rgba>> runs;
    for (const LineRenderer* l : lines_.live()) {
        if (l->positions.size() < 2 || l->color.a <= 0) continue;
        const size_t start = verts.size();
        const float hw = std::max(l->width, 0.0f) * 0.5f;
        for (size_t i = 0; i + 1 < l->positions.size(); ++i) {
            const Vec3 a = l->positions[i], b = l->positions[i + 1];
            // The cross product is at right angles to both the segment and the direction from the
            // eye to its middle, so the ribbon shows its full width to the viewer.
            Vec3 side = glm::cross(b - a, (a + b) * 0.5f - v.eye);
            const float len = glm::length(side);
            // A segment without length, or one pointing straight at the eye, has no such
            // direction, and dividing by its length would give unusable numbers.
            if (len < 1e-9f) continue;
            side *= hw / len;
            const Vec3 n(0, 1, 0);
            // Two triangles per segment. The normal is only there to fill the vertex layout, as
            // the unlit shader does not read it.
            for (Vec3 p : {a - side, a + side, b + side, a - side, b + side, b - side}) verts.push_back({p, n});
        }
        if (verts.size() > start) runs.push_back({verts.size() - start, l->color});
    }
    if (pointer_ && pointer_->laser) {
        // The hand's laser: thin, brighter where it ends on a panel.
        const size_t start = verts.size();
        const Vec3 a = pointer_->from, b = pointer_->to;
        Vec3 side = glm::cross(b - a, (a + b) * 0.5f - v.eye);
        if (const float len = glm::length(side); len > 1e-9f) {
            // Half the width, so the beam is 5 mm across in world units of a metre.
            side *= 0.0025f / len;
            const Vec3 n(0, 1, 0);
            for (Vec3 p : {a - side, a + side, b + side, a - side, b + side, b - side}) verts.push_back({p, n});
            runs.push_back({verts.size() - start, pointer_->hit ? Rgba{0.6f, 1, 1, 0.95f} : Rgba{0.4f, 0.8f, 1, 0.6f}});
        }
    }
    if (verts.empty()) return;
    Program* p = beginWorldLines(v, s, s.fog.enabled, verts);
    if (!p) return;
    // Which way a ribbon's triangles wind depends on where the eye is, so culling could remove it.
    glDisable(GL_CULL_FACE);
    GLint first = 0;
    for (auto& [count, color] : runs) {
        glUniform4f((*p)["uColor"], color.r, color.g, color.b, color.a);
        glDrawArrays(GL_TRIANGLES, first, GLsizei(count));
        first += GLint(count);
    }
    glDisable(GL_BLEND);
    glBindVertexArray(0);
}

// Finds the font, bakes its characters into a texture and sets font_ on success. fontTried_ is set
// before anything can fail, so callers that test it do not search the disk again each frame.
bool GlRenderer::loadFont() {
    fontTried_ = true;
    std::vector<unsigned char> ttf = readFontFile();
    if (ttf.empty()) return false;
    stbtt_fontinfo info;
    if (!stbtt_InitFont(&info, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0))) return false;
    auto f = std::make_unique<Font>();
    std::vector<unsigned char> bitmap(size_t(Font::kAtlasW) * Font::kAtlasH);
    // A result of 0 means that no character fitted into the atlas. A negative one means that only
    // some did, and the font is then used with those.
    if (stbtt_BakeFontBitmap(ttf.data(), 0, Font::kBakeSize, bitmap.data(), Font::kAtlasW, Font::kAtlasH, 32, 96,
                             f->chars) == 0)
        return false;
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
    // Font metrics are in the font's own units; scaled to the bake size, the ascent is the
    // distance from the top of a line down to its baseline.
    f->ascent = float(ascent) * stbtt_ScaleForPixelHeight(&info, Font::kBakeSize);
    glGenTextures(1, &f->texture);
    glBindTexture(GL_TEXTURE_2D, f->texture);
    // The bitmap's rows are single bytes without padding, so GL's default alignment of 4 is not
    // assumed.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, Font::kAtlasW, Font::kAtlasH, 0, GL_RED, GL_UNSIGNED_BYTE, bitmap.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    font_ = std::move(f);
    return true;
}

// A left of -1 asks drawString for centred, wrapped text. It moves top down past the lines drawn,
// so successive texts stack below one another.
void GlRenderer::drawText(const UiText& t, float& top, int width, int) {
    drawString(t.text, t.fontSize, t.color, -1, top, width);
}

// Fills quads with four floats per vertex, x, y, s and t, and reports the widest row and the row
// count so that drawPanels can centre and scale the block. Rows break only at newlines. The font
// must be loaded before this is called.
void GlRenderer::layoutText(const std::string& text, float fontSize, std::vector<float>& quads, float& widest,
                            int& lines) const {
    // Every line centred across the widest, from the top (y down), in pixels of the size.
    const float scale = fontSize / Font::kBakeSize;
    std::vector<std::string> rows;
    std::stringstream ss(text);
    for (std::string l; std::getline(ss, l);) rows.push_back(l);
    std::vector<float> advances;
    widest = 0;
    for (const std::string& row : rows) {
        // Widths of all rows have to be known before any is placed, as each is centred on the
        // widest; hence two loops.
        advances.push_back(lineAdvance(row) * scale);
        widest = std::max(widest, advances.back());
    }
    lines = int(rows.size());
    float top = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
        // With rows 100 and 60 pixels wide, the first starts at 0 and the second at 20.
        const float x = (widest - advances[r]) * 0.5f;
        const float baseline = top + font_->ascent * scale;
        glyphQuads(rows[r], x, baseline, scale, quads);
        top += fontSize * 1.2f;
    }
}

// Width of a line at the bake size, so the caller applies the scale. It skips the same bytes as
// glyphQuads, which keeps measured and drawn text in step. The font must be loaded.
float GlRenderer::lineAdvance(std::string_view line) const {
    float advance = 0;
    for (unsigned char ch : line)
        if (ch >= 32 && ch < 128) advance += font_->chars[ch - 32].xadvance;
    return advance;
}

void GlRenderer::glyphQuads(std::string_view line, float x, float baseline, float scale, std::vector<float>& quads) const {
    // Bytes outside printable ASCII (UTF-8 sequences among them) are drawn as nothing.
    float pen = 0, penY = 0;
    for (unsigned char ch : line) {
        if (ch < 32 || ch >= 128) continue;
        stbtt_aligned_quad q;
        // The pen moves along at the bake size from zero, and scale and position are applied to
        // the finished quad, so stb's own rounding happens at 48 pixels and not at the final size.
        stbtt_GetBakedQuad(font_->chars, Font::kAtlasW, Font::kAtlasH, ch - 32, &pen, &penY, &q, 1);
        const float x0 = x + q.x0 * scale, x1 = x + q.x1 * scale;
        const float y0 = baseline + q.y0 * scale, y1 = baseline + q.y1 * scale;
        // Two triangles, six vertices of four floats: 24 floats per character. drawString divides
        // by this vertex size and drawPanels steps through it.
        const float v[] = {x0, y0, q.s0, q.t0, x1, y0, q.s1, q.t0, x1, y1, q.s1, q.t1,
                           x0, y0, q.s0, q.t0, x1, y1, q.s1, q.t1, x0, y1, q.s0, q.t1};
        quads.insert(quads.end(), std::begin(v), std::end(v));
    }
}

// The size is capped at 512 exactly as in drawString, so the measured width is that of the drawn
// text. Without a font it is 0.
float GlRenderer::textWidth(std::string_view line, int fontSize) const {
    if (!font_) return 0;
    return lineAdvance(line) * float(std::min(fontSize, 512)) / Font::kBakeSize;
}

// Draws text in a screen pass, loading the font on first need. A negative left centres the text,
// wraps it and adds a shadow; otherwise the lines start at left and break only at newlines. top is
// moved down by 1.2 font sizes per line, and stays as it was when there is no font, no text or no
// positive size.
void GlRenderer::drawString(const std::string& text, int fontSize, Rgba color, float left, float& top, int width) {
    if ((!font_ && (fontTried_ || !loadFont())) || text.empty() || fontSize <= 0) return;
    const float scale = float(std::min(fontSize, 512)) / Font::kBakeSize;
    std::vector<std::string> lines;
    if (left < 0) {
        // Centred text is a hint or a title: a line longer than the frame breaks between
        // words rather than running off both edges.
        lines = wrapLines(text, float(width) * 0.94f, [&](std::string_view l) { return textWidth(l, fontSize); });
    } else {
        std::stringstream ss(text);
        for (std::string l; std::getline(ss, l);) lines.push_back(l);
    }
    std::vector<float> quads;
    for (const std::string& line : lines) {
        float x = left >= 0 ? left : (float(width) - textWidth(line, fontSize)) * 0.5f;
        const float baseline = top + font_->ascent * scale;
        glyphQuads(line, x, baseline, scale, quads);
        top += float(fontSize) * 1.2f;
    }
    if (quads.empty()) return;
    // Goes to the active texture unit, while uTex reads unit 0; the callers select GL_TEXTURE0
    // before they get here.
    glBindTexture(GL_TEXTURE_2D, font_->texture);
    glUniform1i((*flat_)["uTextured"], 1);
    glUniform1i((*flat_)["uTex"], 0);
    if (left < 0) {
        // A hint over a bright sky or a lit wall still reads: a soft shadow below and right.
        std::vector<float> shadow = quads;
        const float d = std::max(1.0f, float(fontSize) / 14);
        // Each vertex is x, y, s, t, so only the first two of every four move and the texture
        // coordinates stay. At font size 28 the shift is 2 pixels.
        for (size_t i = 0; i + 1 < shadow.size(); i += 4) shadow[i] += d, shadow[i + 1] += d;
        // The shadow's alpha follows the text's, so both fade together.
        glUniform4f((*flat_)["uColor"], 0, 0, 0, 0.6f * color.a);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(shadow.size() * sizeof(float)), shadow.data(), GL_STREAM_DRAW);
        glDrawArrays(GL_TRIANGLES, 0, GLsizei(shadow.size() / 4));
    }
    glUniform4f((*flat_)["uColor"], color.r, color.g, color.b, color.a);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(quads.size() * sizeof(float)), quads.data(), GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(quads.size() / 4));
}

void GlRenderer::drawLabels(const std::vector<GuiLabel>& labels) {
    if (labels.empty()) return;
    // A label is white text from its rectangle's top left corner, cut at its edges.
    constexpr int kLabelFont = 14;
    beginScreenPass();
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_SCISSOR_TEST);
    for (const GuiLabel& l : labels) {
        // Written as a negated test so that a size that is not a number is skipped as well.
        if (!(l.rect.width > 0) || !(l.rect.height > 0)) continue;
        const float x0 = std::clamp(l.rect.x, 0.0f, float(width_)), y0 = std::clamp(l.rect.y, 0.0f, float(height_));
        // Using x0 and y0 as lower limits keeps the scissor's width and height from going
        // negative, which GL refuses. In a frame 720 high, a label from y 10 to 30 gives a scissor
        // starting at row 690.
        const float x1 = std::clamp(l.rect.x + l.rect.width, x0, float(width_));
        const float y1 = std::clamp(l.rect.y + l.rect.height, y0, float(height_));
        // GL's scissor counts rows from the bottom.
        glScissor(GLint(x0), GLint(float(height_) - y1), GLsizei(x1 - x0), GLsizei(y1 - y0));
        float top = l.rect.y;
        drawString(l.text, kLabelFont, {1, 1, 1, 1}, l.rect.x, top, width_);
    }
    // The scissor would otherwise go on cutting later drawing, and a clear as well.
    glDisable(GL_SCISSOR_TEST);
    endScreenPass();
}

void GlRenderer::drawDebugLines(const std::vector<DebugLine>& lines, const View& v) {
    if (lines.empty()) return;
    std::vector<render::Vertex> verts;
    verts.reserve(lines.size() * 2);
    for (const DebugLine& l : lines) {
        verts.push_back({l.from, {0, 1, 0}});
        verts.push_back({l.to, {0, 1, 0}});
    }
    // Drawn without fog, so a distant line keeps its full colour.
    Program* p = beginWorldLines(v, watched_ ? *watched_ : opened_, false, verts);
    if (!p) return;
    // Over everything, as a debugging aid should be.
    glDisable(GL_DEPTH_TEST);
    // Each line has its own colour in a uniform, so each gets its own draw call; line i owns
    // vertices 2i and 2i + 1.
    for (size_t i = 0; i < lines.size(); ++i) {
        const Rgba c = lines[i].color;
        glUniform4f((*p)["uColor"], c.r, c.g, c.b, c.a);
        glDrawArrays(GL_LINES, GLint(2 * i), 2);
    }
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glBindVertexArray(0);
}

// Tells whether a UI component belongs to a live panel on its own object. If the panel is not
// live, the answer is false and drawUi treats the component as part of the screen.
bool GlRenderer::onPanel(const Component& c) const {
    const UiPanel* p = c.gameObject().getComponent<UiPanel>();
    return p && panels_.contains(*p);
}

// Draws each live panel as a background rectangle and then its text, straight into the world with
// depth testing. The corners are transformed here on the CPU, so the shader needs only the view
// and one program serves all panels.
void GlRenderer::drawPanels(const View& v) {
    const std::vector<UiPanel*>& live = panels_.live();
    if (live.empty()) return;
    if (!font_ && !fontTried_) loadFont();
    glUseProgram(panel_->id);
    glUniformMatrix4fv((*panel_)["uViewProj"], 1, GL_FALSE, glm::value_ptr(v.viewProj));
    glUniform1i((*panel_)["uTex"], 0);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(panelVao_);
    glBindBuffer(GL_ARRAY_BUFFER, panelVbo_);
    glEnable(GL_DEPTH_TEST);
    // Less or equal, rather than the usual less, lets a panel show where its depth exactly matches
    // what is there. It is set back at the end.
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    std::vector<float> verts;
    // Draws what put has gathered and empties verts, so background and text can use the same list
    // in turn. Five floats make a vertex: three of position and two of texture.
    auto draw = [&](Rgba c, bool textured) {
        if (verts.empty()) return;
        glUniform1i((*panel_)["uTextured"], textured ? 1 : 0);
        glUniform4f((*panel_)["uColor"], c.r, c.g, c.b, c.a);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(verts.size() * sizeof(float)), verts.data(), GL_STREAM_DRAW);
        glDrawArrays(GL_TRIANGLES, 0, GLsizei(verts.size() / 5));
        verts.clear();
    };
    for (UiPanel* panel : live) {
        const glm::mat4 m = worldMatrixOf(panel->node());
        // The next test inverts the matrix, which is impossible for a panel scaled flat.
        if (std::abs(glm::determinant(glm::mat3(m))) < 1e-12f) continue;
        // Seen from its front (-z) side only, as it is pointed at.
        if (!(Vec3(glm::inverse(m) * glm::vec4(v.eye, 1.0f)).z < 0)) continue;
        const float hw = panel->size.x * 0.5f, hh = panel->size.y * 0.5f;
        auto put = [&](float x, float y, float z, float s, float t) {
            const glm::vec4 w = m * glm::vec4(x, y, z, 1.0f);
            verts.insert(verts.end(), {w.x, w.y, w.z, s, t});
        };
        const UiImage* img = panel->gameObject().getComponent<UiImage>();
        Rgba bg{1, 1, 1, 0};
        if (img && img->isActiveAndEnabled()) bg = img->color;
        // Each channel goes 35 per cent of the way to white, so 0.4 becomes 0.4 + 0.6 * 0.35 =
        // 0.61.
        if (panel->hovered) {
            // Brighter under a pointer; a panel without a background gets a faint one.
            bg = {bg.r + (1 - bg.r) * 0.35f, bg.g + (1 - bg.g) * 0.35f, bg.b + (1 - bg.b) * 0.35f,
                  std::max(bg.a, 0.2f)};
        }
        if (bg.a > 0) {
            put(-hw, -hh, 0, 0, 0), put(hw, -hh, 0, 0, 0), put(hw, hh, 0, 0, 0);
            put(-hw, -hh, 0, 0, 0), put(hw, hh, 0, 0, 0), put(-hw, hh, 0, 0, 0);
            // An opaque background hides what is drawn behind it later, while a see-through one
            // must not, so only the former writes depth.
            glDepthMask(bg.a >= 1 ? GL_TRUE : GL_FALSE);
            draw(bg, false);
            glDepthMask(GL_TRUE);
        }
        const UiText* text = panel->gameObject().getComponent<UiText>();
        if (!font_ || !text || !text->isActiveAndEnabled() || text->text.empty() || text->fontSize <= 0) continue;
        // Laid out in pixels of the font size, centred on the panel and shrunk to fit it.
        const float fontSize = float(std::min(text->fontSize, 512));
        float widest = 0;
        int lines = 0;
        std::vector<float> quads;
        layoutText(text->text, fontSize, quads, widest, lines);
        if (quads.empty()) continue;
        const float tall = float(lines) * fontSize * 1.2f;
        const float mpp = UiPanel::kMetresPerPixel;
        // A tenth of the panel is left as a margin round text that would fill it.
        const float fit = std::min({1.0f, 0.9f * panel->size.x / std::max(widest * mpp, 1e-6f), 0.9f * panel->size.y / (tall * mpp)});
        // Metres per layout pixel after fitting. Text that would be 2 m wide on a panel 1 m wide
        // gets a fit of 0.9 / 2 = 0.45; text that fits already stays at 1 and is not enlarged.
        const float k = mpp * fit;
        // A hair in front of the background, towards the viewer.
        const float z = -0.001f;
        // The layout has its origin at the top left with y down; the panel has it in the centre
        // with y up. Hence half the width is taken off x, and y is subtracted from half the
        // height.
        for (size_t i = 0; i + 3 < quads.size(); i += 4)
            put((quads[i] - widest * 0.5f) * k, (tall * 0.5f - quads[i + 1]) * k, z, quads[i + 2], quads[i + 3]);
        glBindTexture(GL_TEXTURE_2D, font_->texture);
        // Glyph quads are mostly transparent, and writing their depth would hide things behind the
        // empty parts.
        glDepthMask(GL_FALSE);
        draw(text->color, true);
        glDepthMask(GL_TRUE);
    }
    glDisable(GL_BLEND);
    glDepthFunc(GL_LESS);
    glBindVertexArray(0);
}

// Draws the images and texts that are not on a panel, in the order of the list, so a tint covers
// the texts before it but not those after it. Texts start 5 per cent down the frame and stack
// through top.
void GlRenderer::drawUi(int width, int height) {
    if (ui_.live().empty()) return;
    beginScreenPass();
    glActiveTexture(GL_TEXTURE0);
    float top = float(height) * 0.05f;
    for (Component* c : ui_.live()) {
        if (onPanel(*c)) continue;  // drawn in the world
        if (auto* img = classCast<UiImage>(*c)) {
            // An image has no rectangle of its own: it tints the whole frame (fades).
            fillScreen(img->color);
        } else if (auto* text = classCast<UiText>(*c)) {
            drawText(*text, top, width, height);
        }
    }
    endScreenPass();
}

// Sets up everything that fillRect, fillScreen and drawString depend on: the flat program, the
// quad buffer, blending, and no depth test or culling. uScreen is taken from width_ and height_,
// so these must describe the bound target, as renderEye and overlayEye arrange.
void GlRenderer::beginScreenPass() {
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(flat_->id);
    glUniform2f((*flat_)["uScreen"], float(width_), float(height_));
    glBindVertexArray(quadVao_);
    glBindBuffer(GL_ARRAY_BUFFER, quadVbo_);
}

void GlRenderer::fillScreen(Rgba c) { fillRect(0, 0, float(width_), float(height_), c); }

void GlRenderer::fillRect(float x0, float y0, float x1, float y1, Rgba c) {
    // Two triangles as x, y, s, t in pixels from the top left. The texture coordinates only fill
    // the layout, since uTextured is 0.
    const float v[] = {x0, y0, 0, 0, x1, y0, 1, 0, x1, y1, 1, 1, x0, y0, 0, 0, x1, y1, 1, 1, x0, y1, 0, 1};
    glUniform1i((*flat_)["uTextured"], 0);
    glUniform4f((*flat_)["uColor"], c.r, c.g, c.b, c.a);
    glBufferData(GL_ARRAY_BUFFER, sizeof v, v, GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, 6);
}

// Restores the depth test for world drawing. Culling stays off; drawMeshes turns it on for itself.
void GlRenderer::endScreenPass() {
    glDisable(GL_BLEND);
    glBindVertexArray(0);
    glEnable(GL_DEPTH_TEST);
}

// ---------------------------------------------------------------------------
// A headset's eyes

void GlRenderer::bindEye(const EyeView& eye) {
    if (!eyeFbo_) {
        glGenFramebuffers(1, &eyeFbo_);
        glGenRenderbuffers(1, &eyeDepth_);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, eyeFbo_);
    // One depth buffer serves both eyes and is given new storage only when the size changes. Its
    // attachment belongs to eyeFbo_ and lasts, while the colour texture is attached anew on each
    // call because it may differ each time.
    if (eye.width != eyeDepthW_ || eye.height != eyeDepthH_) {
        glBindRenderbuffer(GL_RENDERBUFFER, eyeDepth_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, eye.width, eye.height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, eyeDepth_);
        eyeDepthW_ = eye.width;
        eyeDepthH_ = eye.height;
    }
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, eye.texture, 0);
    glViewport(0, 0, eye.width, eye.height);
}

GlRenderer::View GlRenderer::eyeView(const EyeView& eye) const {
    // The mono view's camera and clear colour; the eye's own pose and frustum.
    View v = chooseView(1.0f);
    const Node* space = nullptr;
    for (VrCameraRig* rig : rigs_.live())
        if ((space = rig->trackingSpace())) break;
    Vec3 pos = eye.pose.position;
    Quat rot = eye.pose.rotation;
    // The eye's pose is relative to the tracking space, so the space's placement, scale included,
    // is applied to it. Without a tracking space the pose is used as a world pose.
    if (space) {
        const glm::mat4 m = worldMatrixOf(*space);
        pos = Vec3(m * glm::vec4(pos, 1.0f));
        rot = space->rotation() * rot;
    }
    v.eye = pos;
    v.forward = forwardOf(rot);
    const glm::mat4 view = viewMatrix(pos, rot);
    const Camera* cam = nullptr;
    for (VrCameraRig* rig : rigs_.live()) {
        if (Node* head = rig->centerEye()) cam = head->gameObject().getComponent<Camera>();
        if (!cam) cam = rig->gameObject().getComponent<Camera>();
        break;
    }
    const float nearClip = cam ? std::max(cam->nearClip, 1e-4f) : 0.05f;
    const float farClip = cam ? std::max(cam->farClip, nearClip * 2) : 1000.0f;
    // A headset's frustum is usually lopsided, so it is built from four separate angles in
    // radians. The tangent times the near distance gives each edge on the near plane: 45 degrees
    // to the right at a near distance of 0.1 puts that edge at 0.1.
    v.viewProj = glm::frustum(nearClip * std::tan(eye.angleLeft), nearClip * std::tan(eye.angleRight),
                              nearClip * std::tan(eye.angleDown), nearClip * std::tan(eye.angleUp), nearClip, farClip) *
                 view;
    return v;
}

// Does for one eye what renderFrame does for the mono view, into the eye's texture and without
// presenting. An eye without a texture or size is skipped. view_ is not updated, so debug lines in
// the mono view keep the camera of the last renderFrame.
void GlRenderer::renderEye(const EyeView& eye) {
    if (!eye.texture || eye.width <= 0 || eye.height <= 0) return;
    context_->makeCurrent();
    const SceneSettings& s = watched_ ? *watched_ : opened_;
    const View v = eyeView(eye);
    bindEye(eye);
    glDepthMask(GL_TRUE);
    glClearColor(v.background.r, v.background.g, v.background.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawMeshes(v, s);
    drawLines(v, s);
    drawPanels(v);
    // The screen passes size themselves by the target's size.
    const int w = width_, h = height_;
    // Borrowed for the screen passes and put back below; left changed, they would no longer
    // describe fbo_, and ensureTarget would resize it at the next frame.
    width_ = eye.width;
    height_ = eye.height;
    drawUi(eye.width, eye.height);
    width_ = w;
    height_ = h;
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
}

// Adds the overlays on top of an eye that renderEye has already drawn, so it has to come after it.
// Unlike renderOverlays it keeps nothing for a redraw and does not present.
void GlRenderer::overlayEye(const EyeView& eye, const Overlays& drawn) {
    if (!eye.texture || eye.width <= 0 || eye.height <= 0) return;
    // With nothing to draw, the switch of context and frame buffer is saved.
    if (drawn.quads.empty() && drawn.labels.empty() && (drawn.lines.empty() || !debugLines_)) return;
    context_->makeCurrent();
    bindEye(eye);
    const int w = width_, h = height_;
    width_ = eye.width;
    height_ = eye.height;
    if (debugLines_) drawDebugLines(drawn.lines, eyeView(eye));
    if (!drawn.quads.empty()) {
        beginScreenPass();
        for (const ScreenQuad& q : drawn.quads) fillScreen(q.color);
        endScreenPass();
    }
    drawLabels(drawn.labels);
    width_ = w;
    height_ = h;
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
}

// Shows an eye's image in the window by copying it into the off-screen target and presenting that,
// so screenshots see it too. If the eye has no image, the target is presented as it stands.
void GlRenderer::mirror(const EyeView& eye) {
    context_->makeCurrent();
    int w = 0, h = 0;
    context_->drawableSize(w, h);
    ensureTarget(w, h);
    if (eye.texture && eye.width > 0 && eye.height > 0) {
        bindEye(eye);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, eyeFbo_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
        // The eye and the window differ in size, so the image is stretched to fill the target and
        // filtered linearly.
        glBlitFramebuffer(0, 0, eye.width, eye.height, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    }
    // bindEye has set the viewport to the eye's size.
    glViewport(0, 0, width_, height_);
    present();
}

// ---------------------------------------------------------------------------
// Reading back

std::vector<uint8_t> GlRenderer::grab() {
    context_->makeCurrent();
    std::vector<uint8_t> raw(size_t(width_) * size_t(height_) * 3);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    // GL pads rows to 4 bytes by default. At a width of 1366 a row is 4098 bytes and would be
    // padded to 4100, running past the end of raw.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGB, GL_UNSIGNED_BYTE, raw.data());
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    return raw;
}

bool GlRenderer::readPixels(std::vector<uint8_t>& out, int& width, int& height) {
    // No frame has been presented yet, or ensureTarget has replaced the storage since, so the
    // target holds nothing worth reading. The outputs are left untouched.
    if (frames_ == 0) return false;
    const std::vector<uint8_t> raw = grab();
    width = width_;
    height = height_;
    // GL's rows start at the bottom.
    out.resize(raw.size());
    const size_t row = size_t(width) * 3;
    // With a height of 3, output row 0 is read from row 2, row 1 from row 1 and row 2 from row 0.
    for (int y = 0; y < height; ++y)
        std::copy_n(raw.data() + size_t(height - 1 - y) * row, row, out.data() + size_t(y) * row);
    return true;
}

bool GlRenderer::writeScreenshot(const std::string& path, std::string& why) {
    if (frames_ == 0) {
        why = "no frame was rendered";
        return false;
    }
    const std::vector<uint8_t> raw = grab();
    // This makes stb write the last row first, which puts the image upright without a second copy.
    // It is a global setting of the library and stays on for later writes.
    stbi_flip_vertically_on_write(1);
    if (!stbi_write_png(path.c_str(), width_, height_, 3, raw.data(), width_ * 3)) {
        why = "cannot write the screenshot";
        return false;
    }
    return true;
}

}  // namespace sendero::host

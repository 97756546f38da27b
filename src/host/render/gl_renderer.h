#pragma once
// Draws the live scene with OpenGL 3.3 core: mesh renderers lit by the live lights
// with the scene's ambient and exponential fog, line renderers, and the UI (images
// as full-frame tints, texts stacked from the top) over it; UI on a UiPanel is drawn as a
// quad in the world instead. Frames go into an FBO
// of the context's size, so the last one can be read back whatever the backend.
// It keeps the live components it was told of, so it serves one world at a time.
#include "host/render/gl_context.h"
#include "host/held.h"
#include "host/systems.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sendero::host {

class Content;

namespace render {
struct MeshData;
struct Vertex;
}

class GlRenderer final : public RenderSystem {
public:
    /// Makes its GL objects in the given context; null with why when it cannot.
    static std::unique_ptr<GlRenderer> create(std::unique_ptr<render::GlContext> context, std::string& why);
    ~GlRenderer() override;
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    /// Model paths of mesh renderers are resolved inside this content folder.
    void setContent(const Content* content) { content_ = content; }
    /// The settings to draw with (the world's live ones, which behaviours may change);
    /// without it the copy taken when the scene opened is used. A model that cannot be
    /// drawn is one "sendero: ..." line to the world's events.
    void watchSettings(const SceneSettings* settings) override { watched_ = settings; }
    /// The hand's laser, drawn in the world while the pointer shows one.
    void watchPointer(const PointerView* pointer) override { pointer_ = pointer; }

    void sceneOpened(const SceneSettings& settings) override;
    void componentState(Component& c, bool live) override;
    void componentDestroyed(Component& c) override;
    void worldClosed() override;
    void renderFrame() override;
    void renderOverlays(const Overlays& drawn) override;
    /// The model is on the GPU (kept while one of the last four scenes drew it).
    bool holdsModel(std::string_view name) const { return meshCache_.find(name) != meshCache_.end(); }
    /// Whether behaviours' debug lines are drawn; by default only in a window.
    void setDrawDebugLines(bool on) { debugLines_ = on; }

    // A headset's eyes: each drawn from its own pose and field of view into the GL
    // texture the headset gives, in this renderer's context.
    struct EyeView {
        Pose pose;  ///< in the first camera rig's tracking space
        float angleLeft = 0, angleRight = 0, angleUp = 0, angleDown = 0;  ///< [Units: radians] left and down negative
        unsigned texture = 0;
        int width = 0, height = 0;
    };
    /// Makes the renderer's context current (another library may share it).
    void makeCurrent() { context_->makeCurrent(); }
    /// The scene and the UI into the eye's texture.
    void renderEye(const EyeView& eye);
    /// What the after-render and GUI hooks drew over an eye already drawn: the quads, the
    /// labels and (where they are drawn at all) the debug lines.
    void overlayEye(const EyeView& eye, const Overlays& drawn);
    /// Shows an eye's texture as this frame (the window mirrors it; screenshots read it).
    void mirror(const EyeView& eye);

    /// Text shown over every frame until changed, on a dimmed view (the program's help,
    /// pause menu and frame times); empty shows nothing.
    /// `panel`: a menu or the key help, over a dimmed view at the top; otherwise a note
    /// at the bottom that leaves the view as it is.
    void setOverlay(std::string text, bool panel = true) {
        overlay_ = std::move(text);
        overlayPanel_ = panel;
    }
    /// The line of the overlay text at a height given as a fraction of the frame's from
    /// its top (0 the first line); -1 above the first.
    int overlayLineAt(float fromTop) const;
    /// Draws the live scene again with the last frame's screen quads, running no hooks
    /// (a paused game still shows its view and the overlay).
    void redraw();

    int framesRendered() const { return frames_; }
    /// The last frame as RGB rows from the top; false before the first frame.
    bool readPixels(std::vector<uint8_t>& rgb, int& width, int& height);
    /// Writes the last frame as a PNG; false with why when there is none or it cannot be written.
    bool writeScreenshot(const std::string& path, std::string& why);

private:
    struct GpuMesh {
        unsigned vao = 0, vbo = 0, ebo = 0;
        int count = 0;
        uint64_t lastScene = 0;  ///< the last scene (scenes_) that drew it
    };
    struct Program;
    struct Font;
    struct View;

    explicit GlRenderer(std::unique_ptr<render::GlContext> context);
    bool init(std::string& why);
    void ensureTarget(int width, int height);
    /// Binds the eye framebuffer with the texture as its colour, sized to it.
    void bindEye(const EyeView& eye);
    View eyeView(const EyeView& eye) const;
    /// Copies the frame to the window and shows it (a window only), and counts it.
    void present();
    const GpuMesh* mesh(const std::string& name);
    GpuMesh upload(const render::MeshData& m);
    View chooseView(float aspect) const;
    /// The scene program for these switches and light counts, made on first use; null
    /// (with why) when it does not build.
    Program* shading(bool lit, bool fog, int dirs, int points, std::string* why = nullptr);
    void useShading(Program& p, const View& v, const SceneSettings& s);
    void drawMeshes(const View& v, const SceneSettings& s);
    void drawLines(const View& v, const SceneSettings& s);
    /// The unlit world program bound with the vertices uploaded, blended; null when it does not build.
    Program* beginWorldLines(const View& v, const SceneSettings& s, bool fog, const std::vector<render::Vertex>& verts);
    void drawUi(int width, int height);
    /// UiPanels as quads in the world with their background and text.
    void drawPanels(const View& v);
    /// Whether a UiImage or UiText is drawn on its object's live panel instead of over the view.
    bool onPanel(const Component& c) const;
    /// Glyph quads (x, y, s, t; y down from the first line's top) of text at a pixel size,
    /// each line centred across the widest.
    void layoutText(const std::string& text, float fontSize, std::vector<float>& quads, float& widest, int& lines) const;
    /// Screen-space drawing over the frame: blended, no depth, the flat program and quad.
    void beginScreenPass();
    void fillScreen(Rgba c);
    void fillRect(float x0, float y0, float x1, float y1, Rgba c);
    void endScreenPass();
    void drawText(const UiText& t, float& top, int width, int height);
    /// Lines of text from `top` down; each starts at `left`, or is centred across `width`
    /// when left is negative.
    void drawString(const std::string& text, int fontSize, Rgba color, float left, float& top, int width);
    /// A line's advance at the font's baked size; the font is loaded.
    float lineAdvance(std::string_view line) const;
    /// Two triangles for each printable glyph of a line (x, y, s, t; y down), the pen starting at x.
    void glyphQuads(std::string_view line, float x, float baseline, float scale, std::vector<float>& quads) const;
    /// A line's width in pixels at fontSize; 0 before the font is loaded.
    float textWidth(std::string_view line, int fontSize) const;
    void drawLabels(const std::vector<GuiLabel>& labels);
    void drawDebugLines(const std::vector<DebugLine>& lines, const View& v);
    bool loadFont();
    std::vector<uint8_t> grab();  // bottom row first

    std::unique_ptr<render::GlContext> context_;
    const Content* content_ = nullptr;
    const SceneSettings* watched_ = nullptr;
    SceneSettings opened_;

    // Live components, in the order they went live (the first camera wins; UI draws in order).
    Held<MeshRenderer> meshes_;
    Held<Light> lights_;
    Held<Camera> cameras_;
    Held<VrCameraRig> rigs_;
    Held<LineRenderer> lines_;
    Held<Component> ui_;  // UiImage and UiText
    Held<UiPanel> panels_;
    const PointerView* pointer_ = nullptr;

    std::map<int, std::unique_ptr<Program>> shadings_;
    std::unique_ptr<Program> flat_;
    std::unique_ptr<Program> panel_;
    std::map<std::string, GpuMesh, std::less<>> meshCache_;  ///< models of the last four scenes that drew them
    uint64_t scenes_ = 0;
    unsigned lineVao_ = 0, lineVbo_ = 0;
    unsigned quadVao_ = 0, quadVbo_ = 0;
    unsigned panelVao_ = 0, panelVbo_ = 0;
    void drawOverlay();
    void drawCrosshair();
    std::string overlay_;
    bool overlayPanel_ = true;
    float overlayTop_ = 0;  // where the last drawn overlay began, for clicks on its lines
    int overlayFont_ = 0;
    std::vector<ScreenQuad> lastQuads_;
    std::vector<GuiLabel> lastLabels_;
    std::unique_ptr<Font> font_;
    bool fontTried_ = false;
    unsigned fbo_ = 0, color_ = 0, depth_ = 0;
    unsigned eyeFbo_ = 0, eyeDepth_ = 0;
    int eyeDepthW_ = 0, eyeDepthH_ = 0;
    int width_ = 0, height_ = 0;
    int frames_ = 0;
    std::unique_ptr<View> view_;  // the last frame's, for what is drawn over it in the world
    bool debugLines_ = false;
};

}  // namespace sendero::host

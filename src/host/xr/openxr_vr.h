#pragma once
// A real headset through OpenXR: the session runs on the renderer's GL context, the
// tracked poses and controller states are read once a frame, and the frame is drawn
// once per eye into the runtime's swapchains (StereoRenderer). When no runtime answers
// it is never made; when the session is lost, or the runtime asks to leave, the
// simulated headset it was given answers from then on.
#include "host/systems.h"
#include "host/xr/xr_input.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sendero::host {

/// One eye of a frame: its pose in the rig's tracking space, its field of view (angles
/// from the view direction, left and down negative) and the GL texture to draw into.
struct XrEye {
    Pose pose;
    float angleLeft = 0, angleRight = 0, angleUp = 0, angleDown = 0;  ///< [Units: radians]
    unsigned texture = 0;
    int width = 0, height = 0;  ///< [Units: pixels]
};

class OpenXrVr final : public VrSystem {
public:
    struct Options {
        std::string appName = "Sendero";
        /// The GL context the session draws with must be current when open() is called.
        bool haveGlContext = true;
    };
    /// A running instance and session, or null with why (one line, no "sendero: ").
    /// `fallback` answers once the session is gone; it is kept, not owned.
    static std::unique_ptr<OpenXrVr> open(VrSystem& fallback, const Options& o, std::string& why);
    ~OpenXrVr() override;
    OpenXrVr(const OpenXrVr&) = delete;
    OpenXrVr& operator=(const OpenXrVr&) = delete;

    // VrSystem
    void beginFrame() override;
    bool get(Button b, Controller c) const override;
    bool getDown(Button b, Controller c) const override;
    bool getUp(Button b, Controller c) const override;
    float axis1D(Axis1D a, Controller c) const override;
    Vec2 axis2D(Axis2D a, Controller c) const override;
    Controller activeController() const override;
    HeadsetModel headsetModel() const override;
    void setDisplayFrequency(float hz) override;
    float displayFrequency() const override;
    void setEyeTextureScale(float scale) override;
    float eyeTextureScale() const override { return eyeScale_; }
    Pose trackedPose(TrackedDevice d) const override;

    /// The session is gone (lost, or ended at the runtime's request): the fallback answers.
    bool fellBack() const { return !session_; }
    /// The runtime asked the game to leave (the session reached EXITING).
    bool exitRequested() const { return exitRequested_; }
    /// The swapchain size of each eye now (recommended x scale, clamped to the maximum).
    void eyeSize(int& width, int& height) const;
    /// The rates the display offers; empty without XR_FB_display_refresh_rate.
    const std::vector<float>& refreshRates() const { return rates_; }

    // The frame, as StereoRenderer drives it after beginFrame():
    /// Begins the runtime's frame; true when the eyes are to be drawn, then eye(i) has
    /// each eye's acquired image.
    bool beginRender();
    const XrEye& eye(int i) const { return eyes_[size_t(i)]; }
    /// Releases the images and ends the frame (with the projection layer when drawn).
    void endRender();

    struct Impl;

private:
    explicit OpenXrVr(VrSystem& fallback);
    /// Ends a running session as the runtime expects before it is destroyed: asks to
    /// leave, ends it at STOPPING, waits for EXITING, within a bounded time.
    void leave();
    void pollEvents();
    void sessionState(int state);
    void loseSession(const std::string& why);
    void readInput();
    void classifyModel();
    bool check(long result, const char* what);

    VrSystem& fallback_;
    std::unique_ptr<Impl> x_;
    bool session_ = false;
    bool exitRequested_ = false;
    xr::ControllerMap controls_;
    xr::ActionFrame frame_;
    HeadsetModel model_ = HeadsetModel::Rift;
    bool positionTracking_ = true;
    std::array<Pose, 3> poses_{};
    std::vector<float> rates_;
    float rate_ = 0;
    float eyeScale_ = 1.0f;
    std::array<XrEye, 2> eyes_{};
};

/// The renderer for a headset: while the session shows the frame, each eye is drawn into
/// its swapchain image and the window mirrors the left eye; otherwise the wrapped
/// renderer draws the window as it would without a headset.
class StereoRenderer final : public RenderSystem {
public:
    struct Eyes {
        std::function<void(const XrEye&)> draw;                                    ///< the scene into the eye
        std::function<void(const XrEye&, const Overlays&)> overlay;  ///< quads, labels and debug lines over it
        std::function<void(const XrEye&)> mirror;                                  ///< show it in the window
    };
    StereoRenderer(RenderSystem& mono, OpenXrVr& vr, Eyes eyes) : mono_(mono), vr_(vr), eyes_(std::move(eyes)) {}

    void watchSettings(const SceneSettings* s) override { mono_.watchSettings(s); }
    void watchPointer(const PointerView* p) override { mono_.watchPointer(p); }
    void sceneOpened(const SceneSettings& s) override { mono_.sceneOpened(s); }
    void sceneLive() override { mono_.sceneLive(); }
    void componentAwake(Component& c) override { mono_.componentAwake(c); }
    void componentState(Component& c, bool live) override { mono_.componentState(c, live); }
    void componentDestroyed(Component& c) override { mono_.componentDestroyed(c); }
    void hierarchyChanged(GameObject& o) override { mono_.hierarchyChanged(o); }
    void frameUpdate(float dt) override { mono_.frameUpdate(dt); }
    void worldClosed() override { mono_.worldClosed(); }
    void renderFrame() override;
    /// The eyes get the screen quads, the GUI labels and the debug lines.
    void renderOverlays(const Overlays& drawn) override;

    int stereoFrames() const { return stereoFrames_; }

private:
    RenderSystem& mono_;
    OpenXrVr& vr_;
    Eyes eyes_;
    bool stereo_ = false, begun_ = false;
    int stereoFrames_ = 0;
};

/// The eye hooks for a renderer with renderEye, overlayEye and mirror taking an eye type
/// of XrEye's members (the GL renderer's EyeView), without this library knowing it.
template <class R> StereoRenderer::Eyes eyesDrawnBy(R& r) {
    auto view = [](const XrEye& e) {
        typename R::EyeView v;
        v.pose = e.pose;
        v.angleLeft = e.angleLeft;
        v.angleRight = e.angleRight;
        v.angleUp = e.angleUp;
        v.angleDown = e.angleDown;
        v.texture = e.texture;
        v.width = e.width;
        v.height = e.height;
        return v;
    };
    StereoRenderer::Eyes eyes;
    eyes.draw = [&r, view](const XrEye& e) { r.renderEye(view(e)); };
    eyes.overlay = [&r, view](const XrEye& e, const Overlays& o) { r.overlayEye(view(e), o); };
    eyes.mirror = [&r, view](const XrEye& e) { r.mirror(view(e)); };
    return eyes;
}

}  // namespace sendero::host

#pragma once
// Pointing at the UI panels in the world: a ray from the active hand along its forward
// axis (the headset; its index trigger clicks) and one from the view through the mouse
// pointer, or through the centre of the screen while the mouse turns the view (the
// desktop; its left button clicks). It runs once a frame after the after-update hooks,
// so the rays are the ones the frame is drawn with.
#include "host/held.h"
#include "host/systems.h"

#include <string>

namespace sendero::host {

class GameWorld;

/// What the renderer draws of the pointer: the hand's laser, in scenes that hold a panel.
struct PointerView {
    bool laser = false;
    bool hit = false;  ///< the laser ends on a panel
    Vec3 from{0, 0, 0}, to{0, 0, 0};
    /// The mouse turns the view: a mark at the screen's centre shows where its ray goes
    /// (the aim of a look, the panel a click presses). In every scene, not only those
    /// with panels.
    bool crosshair = false;
};

class UiPointer final : public HostSystem {
public:
    /// The screen the pointer moves over when nobody says otherwise (a headless run): the
    /// size of a headless frame.
    static constexpr int kDefaultWidth = 1280, kDefaultHeight = 720;
    /// How far the laser reaches when the hand points at no panel [Units: m].
    static constexpr float kLaserMiss = 0.6f;
    /// A wall this much nearer than a panel does not hide it (a panel hung on its face).
    static constexpr float kWallSlack = 0.01f;
    /// Panels hit this close together are one hit: the one drawn last, which is on top.
    static constexpr float kTie = 0.001f;

    UiPointer() : HostSystem(uint32_t(SystemTag::Pointer)) {}

    /// The pointer's screen in the units of its position (pixels from the bottom left).
    void setScreen(int width, int height);
    /// While the mouse turns the view, the desktop ray goes through the screen centre.
    void setCaptured(bool on) { captured_ = on; }

    /// The frame's rays: marks the panels they are on, and clicks the button of the panel
    /// hit by a ray whose button went down this frame (one click a frame at most).
    void update(GameWorld& world);
    const PointerView& view() const { return view_; }

    void componentState(Component& c, bool live) override;
    void componentDestroyed(Component& c) override;
    void worldClosed() override;

private:
    struct Ray {
        Vec3 origin{0, 0, 0}, dir{0, 0, 1};
        bool pressed = false;
    };
    struct Hit {
        UiPanel* panel = nullptr;
        float distance = 0;
        Vec3 point{0, 0, 0};
    };
    Hit cast(GameWorld& world, const Ray& r) const;
    bool handRay(GameWorld& world, Ray& r) const;
    bool screenRay(GameWorld& world, Ray& r) const;

    Held<UiPanel> panels_;
    Held<VrCameraRig> rigs_;
    Held<Camera> cameras_;
    PointerView view_;
    int width_ = kDefaultWidth, height_ = kDefaultHeight;
    bool captured_ = false;
};

}  // namespace sendero::host

#pragma once
// One way in for live input: the window's keys and mouse and the desktop headset
// mapping set the input state and the simulated headset through here, so a
// recorder sees exactly what a session did, in the order it was done.
#include "common/vr.h"
#include "host/input/input_state.h"
#include "host/input/sim_vr.h"

#include <string_view>

namespace sendero::host {

/// Told of every change a live session makes; writes it down as input script events.
class InputTap {
public:
    virtual ~InputTap() = default;
    virtual void key(std::string_view name, bool down) = 0;
    virtual void axis(std::string_view name, float value) = 0;
    virtual void button(std::string_view name, bool down) = 0;
    virtual void pointer(int button, bool down) = 0;
    virtual void pointerPosition(Vec2 p) = 0;
    virtual void vrButton(Controller c, Button b, bool down) = 0;
    virtual void vrAxis1D(Controller c, Axis1D a, float value) = 0;
    virtual void vrAxis2D(Controller c, Axis2D a, Vec2 value) = 0;
    /// rotation in Euler degrees, as the script writes it
    virtual void pose(TrackedDevice d, Vec3 position, Vec3 rotation) = 0;
    virtual void activeController(Controller c) = 0;
    virtual void headset(HeadsetModel m) = 0;
};

class InputWriter {
public:
    explicit InputWriter(InputState& input, SimVr* vr = nullptr) : input_(input), vr_(vr) {}
    void tap(InputTap* t) { tap_ = t; }
    SimVr* vr() const { return vr_; }
    const InputState& state() const { return input_; }

    void key(std::string_view name, bool down) {
        input_.setKey(name, down);
        if (tap_) tap_->key(name, down);
    }
    void axis(std::string_view name, float value) {
        input_.setAxis(name, value);
        if (tap_) tap_->axis(name, value);
    }
    void button(std::string_view name, bool down) {
        input_.setButton(name, down);
        if (tap_) tap_->button(name, down);
    }
    void pointer(int b, bool down) {
        input_.setPointer(b, down);
        if (tap_) tap_->pointer(b, down);
    }
    void pointerPosition(Vec2 p) {
        input_.setPointerPosition(p);
        if (tap_) tap_->pointerPosition(p);
    }
    void vrButton(Controller c, Button b, bool down) {
        if (!vr_) return;
        vr_->setButton(c, b, down);
        if (tap_) tap_->vrButton(c, b, down);
    }
    void vrAxis1D(Controller c, Axis1D a, float value) {
        if (!vr_) return;
        vr_->setAxis1D(c, a, value);
        if (tap_) tap_->vrAxis1D(c, a, value);
    }
    void vrAxis2D(Controller c, Axis2D a, Vec2 value) {
        if (!vr_) return;
        vr_->setAxis2D(c, a, value);
        if (tap_) tap_->vrAxis2D(c, a, value);
    }
    /// Converted the way the input script converts it, so a replay sets the same rotation.
    void pose(TrackedDevice d, Vec3 position, Vec3 euler) {
        if (!vr_) return;
        vr_->setPose(d, Pose{position, eulerToQuat(euler)});
        if (tap_) tap_->pose(d, position, euler);
    }
    void activeController(Controller c) {
        if (!vr_) return;
        vr_->setActiveController(c);
        if (tap_) tap_->activeController(c);
    }
    void headset(HeadsetModel m) {
        if (!vr_) return;
        vr_->setHeadsetModel(m);
        if (tap_) tap_->headset(m);
    }

private:
    InputState& input_;
    SimVr* vr_;
    InputTap* tap_ = nullptr;
};

}  // namespace sendero::host

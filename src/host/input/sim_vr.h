#pragma once
// The simulated headset: its state is whatever a backend (the input script, or
// the desktop keys and mouse) last set. Like InputState, button changes become
// this frame's state at beginFrame().
#include "common/vr.h"
#include "host/input/input_state.h"

#include <array>
#include <functional>

namespace sendero::host {

class SimVr final : public VrSystem {
public:
    explicit SimVr(HeadsetModel model = HeadsetModel::Rift);

    /// Told of every settings call, repeats included ("displayFrequency",
    /// "eyeTextureScale"), as the world's events are; the start-up values are not reported.
    std::function<void(const char* name, float value)> onSetting;

    /// Controller::None and Button::None are ignored.
    void setButton(Controller c, Button b, bool down);
    void setAxis1D(Controller c, Axis1D a, float value);
    void setAxis2D(Controller c, Axis2D a, Vec2 value);
    void setActiveController(Controller c) { active_ = c; activeSet_ = true; }
    void setPose(TrackedDevice d, Pose p);
    /// A different headset; the active controller and the display frequency follow
    /// the new model's start values unless they have been set.
    void setHeadsetModel(HeadsetModel m);
    /// Publishes button changes since the last call as this frame's state.
    void beginFrame() override;

    bool get(Button b, Controller c) const override;
    bool getDown(Button b, Controller c) const override;
    bool getUp(Button b, Controller c) const override;
    float axis1D(Axis1D a, Controller c) const override;
    Vec2 axis2D(Axis2D a, Controller c) const override;
    Controller activeController() const override { return active_; }
    HeadsetModel headsetModel() const override { return model_; }
    void setDisplayFrequency(float hz) override;
    float displayFrequency() const override { return frequency_; }
    void setEyeTextureScale(float scale) override;
    float eyeTextureScale() const override { return eyeScale_; }
    Pose trackedPose(TrackedDevice d) const override;

    static Controller defaultController(HeadsetModel m);
    static float defaultFrequency(HeadsetModel m);

private:
    static constexpr int kAxis1DCount = int(Axis1D::SecondaryHandTrigger) + 1;
    static constexpr int kAxis2DCount = int(Axis2D::SecondaryTouchpad) + 1;
    static constexpr int kDeviceCount = int(TrackedDevice::Right) + 1;
    const EdgeState* state(Button b, Controller c) const;

    std::array<std::array<EdgeState, kButtonCount>, kControllerCount> buttons_{};
    std::array<std::array<float, kAxis1DCount>, kControllerCount> axis1D_{};
    std::array<std::array<Vec2, kAxis2DCount>, kControllerCount> axis2D_{};
    std::array<Pose, kDeviceCount> poses_{};
    HeadsetModel model_;
    Controller active_;
    bool activeSet_ = false;
    float frequency_;
    bool frequencySet_ = false;
    float eyeScale_ = 1.0f;
};

}  // namespace sendero::host

#pragma once
// The VR runtime as behaviours query it. Backends: the simulated headset (input
// script, or keyboard and mouse) and a real one.
#include "common/describe.h"
#include "common/math.h"

namespace sendero {

SENDERO_ENUM_NS(Controller, None, LTouch, RTouch, LTrackedRemote, RTrackedRemote, Remote, Gamepad)
SENDERO_ENUM_NS(Button, None, One, Two, Three, Four, Start, Back, PrimaryIndexTrigger, PrimaryHandTrigger,
                SecondaryIndexTrigger, SecondaryHandTrigger, PrimaryThumbstick, SecondaryThumbstick,
                PrimaryThumbstickUp, PrimaryThumbstickDown, PrimaryThumbstickLeft, PrimaryThumbstickRight,
                SecondaryThumbstickUp, SecondaryThumbstickDown, SecondaryThumbstickLeft,
                SecondaryThumbstickRight, Up, Down, Left, Right, PrimaryShoulder, SecondaryShoulder,
                PrimaryTouchpad, SecondaryTouchpad)
SENDERO_ENUM_NS(Axis1D, PrimaryIndexTrigger, PrimaryHandTrigger, SecondaryIndexTrigger, SecondaryHandTrigger)
SENDERO_ENUM_NS(Axis2D, PrimaryThumbstick, SecondaryThumbstick, PrimaryTouchpad, SecondaryTouchpad)
SENDERO_ENUM_NS(HeadsetModel, None, Rift, Go)
SENDERO_ENUM_NS(TrackedDevice, Head, Left, Right)

inline constexpr int kButtonCount = int(Button::SecondaryTouchpad) + 1;
inline constexpr int kControllerCount = int(Controller::Gamepad) + 1;

struct Pose {
    Vec3 position{0, 0, 0};
    Quat rotation{1, 0, 0, 0};
};

class VrRuntime {
public:
    virtual ~VrRuntime() = default;
    /// Held now.
    virtual bool get(Button b, Controller c) const = 0;
    /// Went down this frame.
    virtual bool getDown(Button b, Controller c) const = 0;
    /// Went up this frame.
    virtual bool getUp(Button b, Controller c) const = 0;
    /// Trigger values 0..1.
    virtual float axis1D(Axis1D a, Controller c) const = 0;
    /// Stick and touchpad values, each axis -1..1.
    virtual Vec2 axis2D(Axis2D a, Controller c) const = 0;
    virtual Controller activeController() const = 0;
    virtual HeadsetModel headsetModel() const = 0;
    virtual void setDisplayFrequency(float hz) = 0;
    virtual float displayFrequency() const = 0;
    virtual void setEyeTextureScale(float scale) = 0;
    virtual float eyeTextureScale() const = 0;
    /// Pose local to the rig's tracking space.
    virtual Pose trackedPose(TrackedDevice d) const = 0;
};

}  // namespace sendero

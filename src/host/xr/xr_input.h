#pragma once
// The headset's actions as the game's controllers and buttons: which actions exist,
// which path of each interaction profile they are suggested for, and how a frame's
// action states become held, pressed and released. No OpenXR call here, so the
// rules can be tested on their own.
#include "common/vr.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace sendero::host::xr {

enum class Profile { None, Touch, Go, Simple, Gamepad };
Profile profileNamed(const std::string& path);
const char* profilePath(Profile p);

enum class ActionKind { Bool, Float, Vec2, Pose };
enum class Hands { Both, Gamepad };

/// Every action, one entry each; the index is its id.
enum class Act {
    Trigger, Squeeze, Stick, StickClick, Lower, Upper, Menu, Trackpad, TrackpadClick, Back, Grip, Aim,
    PadA, PadB, PadX, PadY, PadMenu, PadView, PadShoulderL, PadShoulderR, PadStickClickL, PadStickClickR,
    PadUp, PadDown, PadLeft, PadRight, PadTriggerL, PadTriggerR, PadStickL, PadStickR,
    Count
};
inline constexpr int kActCount = int(Act::Count);

struct ActionDef {
    Act act;
    const char* name;  ///< the OpenXR action name
    const char* label;
    ActionKind kind;
    Hands hands;
};
const std::array<ActionDef, kActCount>& actions();

/// One suggested binding: an action on a path of a profile ("/user/hand/left/input/x/click").
struct Binding {
    Act act;
    std::string path;
};
/// The suggestions for one profile, only with the paths that profile has.
std::vector<Binding> bindingsFor(Profile p);

/// One action's state for one top-level path after a sync.
struct ActState {
    bool active = false;
    bool current = false;        ///< boolean actions
    bool changed = false;        ///< changedSinceLastSync
    float value = 0;             ///< float actions
    float x = 0, y = 0;          ///< 2D actions
};

/// A frame's states: [top-level][action]; top-levels are left, right, gamepad.
enum Top { LeftHand = 0, RightHand = 1, GamepadTop = 2, kTopCount = 3 };
struct ActionFrame {
    std::array<std::array<ActState, kActCount>, kTopCount> s{};
    std::array<Profile, kTopCount> profile{Profile::None, Profile::None, Profile::None};
    ActState& at(Top t, Act a) { return s[size_t(t)][size_t(a)]; }
    const ActState& at(Top t, Act a) const { return s[size_t(t)][size_t(a)]; }
};

/// Analog values become presses the same way on every runtime.
inline constexpr float kPressAt = 0.55f;
inline constexpr float kReleaseAt = 0.35f;
inline bool hysteresis(bool held, float v) { return held ? v > kReleaseAt : v >= kPressAt; }

/// The Go touchpad's direction for a touch position: the dominant axis, nothing inside
/// the dead zone.
inline constexpr float kTouchpadDeadZone = 0.3f;
std::optional<Button> touchpadDirection(float x, float y);

/// The game's buttons and axes from the frame's action states.
class ControllerMap {
public:
    void update(const ActionFrame& f);
    /// Every button released, axes at rest (a lost or stopped session).
    void clear();

    bool get(Button b, Controller c) const { return cell(b, c).held; }
    bool getDown(Button b, Controller c) const { return cell(b, c).down; }
    bool getUp(Button b, Controller c) const { return cell(b, c).up; }
    float axis1D(Axis1D a, Controller c) const;
    Vec2 axis2D(Axis2D a, Controller c) const;
    /// The controller the player holds: the Go remote, else the right Touch, else the
    /// left, else the gamepad; nothing before a profile is known.
    std::optional<Controller> active() const { return active_; }

private:
    struct Cell {
        bool held = false, down = false, up = false;
    };
    struct Next {
        bool held = false, down = false, up = false, fromAction = false;
    };
    static constexpr int kAxis1D = int(Axis1D::SecondaryHandTrigger) + 1;
    static constexpr int kAxis2D = int(Axis2D::SecondaryTouchpad) + 1;
    const Cell& cell(Button b, Controller c) const;

    std::array<std::array<Cell, kButtonCount>, kControllerCount> cells_{};
    std::array<std::array<float, kAxis1D>, kControllerCount> axis1D_{};
    std::array<std::array<Vec2, kAxis2D>, kControllerCount> axis2D_{};
    std::array<std::optional<Button>, 2> padDir_{};  // latched at the click, per hand
    std::optional<Controller> active_;
};

/// The headset model by the profiles in use, else by position tracking.
HeadsetModel classify(const std::array<Profile, kTopCount>& profiles, bool positionTracking);

}  // namespace sendero::host::xr

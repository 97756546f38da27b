/*
 * Turns raw action states into the buttons, axes and active controller that the game asks for. The
 * tables and bindingsFor() say which actions exist and which input paths drive them under each
 * interaction profile. ControllerMap::update() then takes one frame of those states, picks a
 * branch by the profile each hand or the gamepad reports, and rebuilds the axes, held flags and
 * edges. The getters only read what the last update() left, so it has to run once per frame: a
 * second run on the same values would already lose the edges worked out by comparison with the
 * previous state.
 */
#include "host/xr/xr_input.h"

#include <cmath>

namespace sendero::host::xr {

namespace {
constexpr const char* kTouch = "/interaction_profiles/oculus/touch_controller";
constexpr const char* kGo = "/interaction_profiles/oculus/go_controller";
constexpr const char* kSimple = "/interaction_profiles/khr/simple_controller";
constexpr const char* kPad = "/interaction_profiles/microsoft/xbox_controller";
constexpr const char* kLeft = "/user/hand/left";
constexpr const char* kRight = "/user/hand/right";
constexpr const char* kGamepad = "/user/gamepad";
}  // namespace

// The match is exact, so a path outside the four known ones, including a valid profile this code
// has no bindings for, comes back as None and its hand or gamepad then drives nothing.
Profile profileNamed(const std::string& path) {
    if (path == kTouch) return Profile::Touch;
    if (path == kGo) return Profile::Go;
    if (path == kSimple) return Profile::Simple;
    if (path == kPad) return Profile::Gamepad;
    return Profile::None;
}

// Reverse of profileNamed() for the four real profiles. The pointers are to string constants, so
// the caller may keep them.
const char* profilePath(Profile p) {
    switch (p) {
    case Profile::Touch: return kTouch;
    case Profile::Go: return kGo;
    case Profile::Simple: return kSimple;
    case Profile::Gamepad: return kPad;
    // There is no default label, so a compiler that checks enum switches can point here when a
    // Profile is added.
    case Profile::None: break;
    }
    return "";
}

// The second column is the OpenXR action name, which must be unique within its action set and keep
// to lower case, digits and a few marks such as the underscore; the third is the text a user may
// see. The kind has to suit what bindingsFor() attaches: a Vec2 action needs a whole stick or
// trackpad, not its click.
const std::array<ActionDef, kActCount>& actions() {
    using K = ActionKind;
    using H = Hands;
    // Built on the first call and shared afterwards. A row too many fails to compile, but a
    // missing row leaves a value-initialised entry at the end, so kActCount and the rows must
    // change together.
    static const std::array<ActionDef, kActCount> a{{
        {Act::Trigger, "trigger", "Trigger", K::Float, H::Both},
        {Act::Squeeze, "squeeze", "Grip trigger", K::Float, H::Both},
        {Act::Stick, "thumbstick", "Thumbstick", K::Vec2, H::Both},
        {Act::StickClick, "thumbstick_click", "Thumbstick click", K::Bool, H::Both},
        {Act::Lower, "button_lower", "A or X", K::Bool, H::Both},
        {Act::Upper, "button_upper", "B or Y", K::Bool, H::Both},
        {Act::Menu, "menu", "Menu", K::Bool, H::Both},
        {Act::Trackpad, "trackpad", "Touchpad", K::Vec2, H::Both},
        {Act::TrackpadClick, "trackpad_click", "Touchpad click", K::Bool, H::Both},
        {Act::Back, "back", "Back", K::Bool, H::Both},
        {Act::Grip, "grip_pose", "Grip pose", K::Pose, H::Both},
        {Act::Aim, "aim_pose", "Aim pose", K::Pose, H::Both},
        {Act::PadA, "gamepad_a", "Gamepad A", K::Bool, H::Gamepad},
        {Act::PadB, "gamepad_b", "Gamepad B", K::Bool, H::Gamepad},
        {Act::PadX, "gamepad_x", "Gamepad X", K::Bool, H::Gamepad},
        {Act::PadY, "gamepad_y", "Gamepad Y", K::Bool, H::Gamepad},
        {Act::PadMenu, "gamepad_menu", "Gamepad menu", K::Bool, H::Gamepad},
        {Act::PadView, "gamepad_view", "Gamepad view", K::Bool, H::Gamepad},
        {Act::PadShoulderL, "gamepad_shoulder_left", "Gamepad left shoulder", K::Bool, H::Gamepad},
        {Act::PadShoulderR, "gamepad_shoulder_right", "Gamepad right shoulder", K::Bool, H::Gamepad},
        {Act::PadStickClickL, "gamepad_thumbstick_left_click", "Gamepad left stick click", K::Bool, H::Gamepad},
        {Act::PadStickClickR, "gamepad_thumbstick_right_click", "Gamepad right stick click", K::Bool, H::Gamepad},
        {Act::PadUp, "gamepad_dpad_up", "Gamepad up", K::Bool, H::Gamepad},
        {Act::PadDown, "gamepad_dpad_down", "Gamepad down", K::Bool, H::Gamepad},
        {Act::PadLeft, "gamepad_dpad_left", "Gamepad left", K::Bool, H::Gamepad},
        {Act::PadRight, "gamepad_dpad_right", "Gamepad right", K::Bool, H::Gamepad},
        {Act::PadTriggerL, "gamepad_trigger_left", "Gamepad left trigger", K::Float, H::Gamepad},
        {Act::PadTriggerR, "gamepad_trigger_right", "Gamepad right trigger", K::Float, H::Gamepad},
        {Act::PadStickL, "gamepad_thumbstick_left", "Gamepad left stick", K::Vec2, H::Gamepad},
        {Act::PadStickR, "gamepad_thumbstick_right", "Gamepad right stick", K::Vec2, H::Gamepad},
    }};
    return a;
}

// One action may appear several times in the result, once for each input that drives it. On Touch,
// Lower gets two entries, x/click on the left hand and a/click on the right, which is how a single
// action serves both controllers.
std::vector<Binding> bindingsFor(Profile p) {
    std::vector<Binding> out;
    // Adds the same input for the left hand, then the right; usable only where both controllers
    // have that input.
    auto both = [&](Act a, const char* input) {
        for (const char* hand : {kLeft, kRight}) out.push_back({a, std::string(hand) + "/input/" + input});
    };
    auto one = [&](Act a, const char* hand, const char* input) {
        out.push_back({a, std::string(hand) + "/input/" + input});
    };
    switch (p) {
    case Profile::Touch:
        // Squeeze is analog only on Touch; the left has X, Y and menu, the right A and B.
        both(Act::Trigger, "trigger/value");
        both(Act::Squeeze, "squeeze/value");
        // Bound to the stick itself, with no component after it, so the runtime delivers x and y
        // together.
        both(Act::Stick, "thumbstick");
        both(Act::StickClick, "thumbstick/click");
        one(Act::Lower, kLeft, "x/click");
        one(Act::Upper, kLeft, "y/click");
        one(Act::Menu, kLeft, "menu/click");
        one(Act::Lower, kRight, "a/click");
        one(Act::Upper, kRight, "b/click");
        both(Act::Grip, "grip/pose");
        both(Act::Aim, "aim/pose");
        break;
    case Profile::Go:
        // No analog trigger: the click drives the trigger action.
        both(Act::Trigger, "trigger/click");
        both(Act::Back, "back/click");
        both(Act::Trackpad, "trackpad");
        both(Act::TrackpadClick, "trackpad/click");
        both(Act::Grip, "grip/pose");
        both(Act::Aim, "aim/pose");
        break;
    case Profile::Simple:
        // As on Go, a click feeds a float action; the runtime converts it to 0 or 1, so update()
        // can treat every trigger as a value.
        both(Act::Trigger, "select/click");
        both(Act::Menu, "menu/click");
        both(Act::Grip, "grip/pose");
        both(Act::Aim, "aim/pose");
        break;
    case Profile::Gamepad: {
        auto pad = [&](Act a, const char* input) { out.push_back({a, std::string(kGamepad) + "/input/" + input}); };
        pad(Act::PadA, "a/click");
        pad(Act::PadB, "b/click");
        pad(Act::PadX, "x/click");
        pad(Act::PadY, "y/click");
        pad(Act::PadMenu, "menu/click");
        pad(Act::PadView, "view/click");
        pad(Act::PadShoulderL, "shoulder_left/click");
        pad(Act::PadShoulderR, "shoulder_right/click");
        pad(Act::PadStickClickL, "thumbstick_left/click");
        pad(Act::PadStickClickR, "thumbstick_right/click");
        pad(Act::PadUp, "dpad_up/click");
        pad(Act::PadDown, "dpad_down/click");
        pad(Act::PadLeft, "dpad_left/click");
        pad(Act::PadRight, "dpad_right/click");
        pad(Act::PadTriggerL, "trigger_left/value");
        pad(Act::PadTriggerR, "trigger_right/value");
        pad(Act::PadStickL, "thumbstick_left");
        pad(Act::PadStickR, "thumbstick_right");
        break;
    }
    case Profile::None:
        break;
    }
    return out;
}

// Picks the dominant axis. The dead zone is a square, since the larger of the two distances is
// tested, and a point exactly on its edge already counts. Ties go to the vertical: outside the
// dead zone, (0.9, -0.9) has equal sizes and a negative y, so it gives Down, not Right.
std::optional<Button> touchpadDirection(float x, float y) {
    if (std::max(std::abs(x), std::abs(y)) < kTouchpadDeadZone) return std::nullopt;
    if (std::abs(y) >= std::abs(x)) return y > 0 ? Button::Up : Button::Down;
    return x > 0 ? Button::Right : Button::Left;
}

// The first hand with a Go or Touch profile decides, right before left: Touch on the right and Go
// on the left gives Rift. Simple and None say nothing about the headset, so the search goes on to
// the other hand and then to position tracking.
HeadsetModel classify(const std::array<Profile, kTopCount>& profiles, bool positionTracking) {
    for (int t : {RightHand, LeftHand}) {
        if (profiles[size_t(t)] == Profile::Go) return HeadsetModel::Go;
        if (profiles[size_t(t)] == Profile::Touch) return HeadsetModel::Rift;
    }
    // A headset that cannot track position is a seated, three-degree one.
    return positionTracking ? HeadsetModel::Rift : HeadsetModel::Go;
}

const ControllerMap::Cell& ControllerMap::cell(Button b, Controller c) const {
    // Static because a reference is returned; it must outlive the call. Out-of-range enum values
    // get this released cell instead of indexing outside cells_.
    static const Cell kNone{};
    if (b == Button::None || c == Controller::None || int(b) < 0 || int(b) >= kButtonCount || int(c) < 0 ||
        int(c) >= kControllerCount)
        return kNone;
    return cells_[size_t(c)][size_t(b)];
}

float ControllerMap::axis1D(Axis1D a, Controller c) const {
    // Controller value 0 is refused as well as negative ones, so it reads as a centred axis.
    if (int(a) < 0 || int(a) >= kAxis1D || int(c) <= 0 || int(c) >= kControllerCount) return 0;
    return axis1D_[size_t(c)][size_t(a)];
}

Vec2 ControllerMap::axis2D(Axis2D a, Controller c) const {
    if (int(a) < 0 || int(a) >= kAxis2D || int(c) <= 0 || int(c) >= kControllerCount) return {0, 0};
    return axis2D_[size_t(c)][size_t(a)];
}

// Goes through update() instead of wiping cells_, because that is where a held button turns into a
// release edge. Wiping would make held buttons vanish without an up.
void ControllerMap::clear() {
    ActionFrame none;
    update(none);
    active_.reset();
}

void ControllerMap::update(const ActionFrame& f) {
    // Collected apart from cells_, which must keep the previous frame's held flags until the last
    // loop: both the hysteresis and the derived edges read them.
    std::array<std::array<Next, kButtonCount>, kControllerCount> next{};
    // Axes start from zero each time, so a controller whose profile has gone reads as centred
    // instead of keeping its last position.
    for (auto& per : axis1D_) per.fill(0.0f);
    for (auto& per : axis2D_) per.fill(Vec2(0, 0));

    // A boolean action: its own edges. An analog one: our hysteresis on the value.
    auto fromBool = [&](Controller c, Button b, const ActState& s) {
        Next& n = next[size_t(c)][size_t(b)];
        // An inactive action leaves fromAction unset, so the last loop compares with the previous
        // frame and releases the button if it was held.
        if (!s.active) return;
        n.fromAction = true;
        // Results are merged with or, so several actions could feed one button without the last
        // one overwriting the others.
        n.held = n.held || s.current;
        n.down = n.down || (s.current && s.changed);
        n.up = n.up || (!s.current && s.changed);
    };
    auto fromValue = [&](Controller c, Button b, float v) {
        // Leaves fromAction unset: a value has no press edge of its own, so the last loop derives
        // it from the change in held.
        Next& n = next[size_t(c)][size_t(b)];
        n.held = n.held || hysteresis(cells_[size_t(c)][size_t(b)].held, v);
    };

    for (int hand : {LeftHand, RightHand}) {
        const Top t = Top(hand);
        auto at = [&](Act a) -> const ActState& { return f.at(t, a); };
        const Profile p = f.profile[size_t(hand)];
        // Simple shares the Touch branch and appears as a Touch controller, though its bindings
        // give it only the trigger, menu and poses. A hand with neither these profiles nor Go adds
        // nothing to next, which releases whatever it held.
        if (p == Profile::Touch || p == Profile::Simple) {
            const Controller c = hand == LeftHand ? Controller::LTouch : Controller::RTouch;
            auto& ax1 = axis1D_[size_t(c)];
            ax1[size_t(Axis1D::PrimaryIndexTrigger)] = at(Act::Trigger).value;
            ax1[size_t(Axis1D::PrimaryHandTrigger)] = at(Act::Squeeze).value;
            const Vec2 stick(at(Act::Stick).x, at(Act::Stick).y);
            axis2D_[size_t(c)][size_t(Axis2D::PrimaryThumbstick)] = stick;
            fromValue(c, Button::PrimaryIndexTrigger, at(Act::Trigger).value);
            fromValue(c, Button::PrimaryHandTrigger, at(Act::Squeeze).value);
            // Each direction is a separate button fed with the stick's signed distance that way.
            // With y at -0.8, Up is given -0.8 and Down 0.8, so the two never see the same push.
            fromValue(c, Button::PrimaryThumbstickUp, stick.y);
            fromValue(c, Button::PrimaryThumbstickDown, -stick.y);
            fromValue(c, Button::PrimaryThumbstickLeft, -stick.x);
            fromValue(c, Button::PrimaryThumbstickRight, stick.x);
            fromBool(c, Button::PrimaryThumbstick, at(Act::StickClick));
            // Lower is X on the left hand and A on the right, yet both become One, each on its own
            // controller.
            fromBool(c, Button::One, at(Act::Lower));
            fromBool(c, Button::Two, at(Act::Upper));
            fromBool(c, Button::Start, at(Act::Menu));
        } else if (p == Profile::Go) {
            const Controller c = hand == LeftHand ? Controller::LTrackedRemote : Controller::RTrackedRemote;
            const float trigger = at(Act::Trigger).value;
            axis1D_[size_t(c)][size_t(Axis1D::PrimaryIndexTrigger)] = trigger;
            const ActState& pad = at(Act::Trackpad);
            axis2D_[size_t(c)][size_t(Axis2D::PrimaryTouchpad)] = Vec2(pad.x, pad.y);
            fromValue(c, Button::PrimaryIndexTrigger, trigger);
            fromBool(c, Button::Back, at(Act::Back));
            const ActState& click = at(Act::TrackpadClick);
            fromBool(c, Button::PrimaryTouchpad, click);
            // One click presses two buttons, the touchpad itself and One, besides the direction
            // worked out below.
            fromBool(c, Button::One, click);
            // The direction is the one clicked, held until the click ends.
            auto& dir = padDir_[size_t(hand)];
            // Sampled when the click starts, so a finger sliding from top to right while pressed
            // still means Up. If the click began in the dead zone, dir is empty and is tried again
            // every frame until the finger leaves it.
            if (click.active && click.current && (click.changed || !dir)) dir = touchpadDirection(pad.x, pad.y);
            if (!click.active || !click.current) dir.reset();
            // Only held is set; down and up come from comparison in the last loop, so the
            // direction gets one edge at each end of the click.
            if (dir) next[size_t(c)][size_t(*dir)].held = true;
        }
    }
    if (f.profile[GamepadTop] == Profile::Gamepad) {
        const Controller c = Controller::Gamepad;
        auto at = [&](Act a) -> const ActState& { return f.at(GamepadTop, a); };
        fromBool(c, Button::One, at(Act::PadA));
        fromBool(c, Button::Two, at(Act::PadB));
        fromBool(c, Button::Three, at(Act::PadX));
        fromBool(c, Button::Four, at(Act::PadY));
        fromBool(c, Button::Start, at(Act::PadMenu));
        fromBool(c, Button::Back, at(Act::PadView));
        fromBool(c, Button::PrimaryShoulder, at(Act::PadShoulderL));
        fromBool(c, Button::SecondaryShoulder, at(Act::PadShoulderR));
        fromBool(c, Button::PrimaryThumbstick, at(Act::PadStickClickL));
        fromBool(c, Button::SecondaryThumbstick, at(Act::PadStickClickR));
        fromBool(c, Button::Up, at(Act::PadUp));
        fromBool(c, Button::Down, at(Act::PadDown));
        fromBool(c, Button::Left, at(Act::PadLeft));
        fromBool(c, Button::Right, at(Act::PadRight));
        auto& ax1 = axis1D_[size_t(c)];
        ax1[size_t(Axis1D::PrimaryIndexTrigger)] = at(Act::PadTriggerL).value;
        ax1[size_t(Axis1D::SecondaryIndexTrigger)] = at(Act::PadTriggerR).value;
        // The triggers serve both as axes and, through the hysteresis, as buttons. The gamepad's
        // sticks below fill axes only; unlike the Touch sticks they press no direction buttons.
        fromValue(c, Button::PrimaryIndexTrigger, at(Act::PadTriggerL).value);
        fromValue(c, Button::SecondaryIndexTrigger, at(Act::PadTriggerR).value);
        axis2D_[size_t(c)][size_t(Axis2D::PrimaryThumbstick)] = Vec2(at(Act::PadStickL).x, at(Act::PadStickL).y);
        axis2D_[size_t(c)][size_t(Axis2D::SecondaryThumbstick)] = Vec2(at(Act::PadStickR).x, at(Act::PadStickR).y);
    }

    // Visits every controller, not just those reported this frame, so when a hand changes from
    // Touch to Go its old Touch buttons are released too.
    for (int c = 0; c < kControllerCount; ++c)
        for (int b = 0; b < kButtonCount; ++b) {
            Cell& cur = cells_[size_t(c)][size_t(b)];
            const Next& n = next[size_t(c)][size_t(b)];
            const bool was = cur.held;
            cur.held = n.held;
            // The action's own edges are trusted over comparison. A button already down when its
            // action becomes active, with no change reported, therefore reads as held without a
            // down.
            if (n.fromAction) {
                cur.down = n.down && cur.held;
                // Should two actions share a button, letting go of one while the other is still
                // pressed gives no up.
                cur.up = n.up && !cur.held;
            } else {
                cur.down = cur.held && !was;
                cur.up = !cur.held && was;
            }
            // A button held when its action went away (focus lost, another profile) is let go.
            if (was && !cur.held && !cur.up) cur.up = true;
        }

    // Go comes before Touch or Simple whichever hand it is in, then right before left; the gamepad
    // counts only when neither hand has a controller. With no profile at all, active_ stays empty.
    active_.reset();
    const Profile l = f.profile[LeftHand], r = f.profile[RightHand];
    if (r == Profile::Go) active_ = Controller::RTrackedRemote;
    else if (l == Profile::Go) active_ = Controller::LTrackedRemote;
    else if (r == Profile::Touch || r == Profile::Simple) active_ = Controller::RTouch;
    else if (l == Profile::Touch || l == Profile::Simple) active_ = Controller::LTouch;
    else if (f.profile[GamepadTop] == Profile::Gamepad) active_ = Controller::Gamepad;
}

}  // namespace sendero::host::xr

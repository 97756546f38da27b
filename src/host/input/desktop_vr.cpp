/*
 * Turns keys, mouse buttons and mouse motion into head and hand poses and controller input, sent
 * through an InputWriter. Buttons, triggers and the stick go out at once from key() and pointer(),
 * while move keys are just noted in held_ and take effect when advance() is called with the time
 * passed. Mouse motion changes the picked device's angles and sets moved_, which makes the next
 * advance() write all three poses. Changing the hand or the headset model first lets go of what is
 * held, because active() and the model decide where a release goes.
 */
#include "host/input/desktop_vr.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace sendero::host {

namespace {


// Separate bits, so that a key and a mouse button can hold the same trigger without one release
// undoing the other.
constexpr int kFromKey = 1, kFromPointer = 2;

struct Binding {
    const char* key;
    Button button;
};
// The face and stick buttons of the active controller; the triggers and the stick
// directions are handled on their own (they carry axis values).
constexpr Binding kButtons[] = {
    {"f", Button::One}, {"r", Button::Two}, {"return", Button::Start}, {"b", Button::Back},
};

bool isMoveKey(std::string_view k) {
    return k == "w" || k == "a" || k == "s" || k == "d" || k == "q" || k == "e";
}
bool isShift(std::string_view k) { return k == "left shift" || k == "right shift"; }
bool isArrow(std::string_view k) { return k == "up" || k == "down" || k == "left" || k == "right"; }
bool isModeKey(std::string_view k) { return k == "tab" || k == "h" || k == "1" || k == "2" || k == "3" || k == "z"; }

// Turns v about the vertical axis and leaves its height alone: at 90 degrees (0, 0, 1) becomes (1,
// 0, 0).
Vec3 yawed(float yawDegrees, Vec3 v) {
    const float r = glm::radians(yawDegrees), c = std::cos(r), s = std::sin(r);
    // A positive yaw turns +z towards +x.
    return {c * v.x + s * v.z, v.y, -s * v.x + c * v.z};
}

}  // namespace

DesktopVr::DesktopVr(InputWriter& out, HeadsetModel model) : out_(out), model_(model) {
    left_.position = kLeftHandRest;
    right_.position = kRightHandRest;
}

// Asked afresh for each event, so a change of active controller made elsewhere, by a script for
// instance, is followed. Without a simulated headset behind the writer the model's default
// controller stands in.
Controller DesktopVr::active() const {
    if (SimVr* vr = out_.vr()) return vr->activeController();
    return SimVr::defaultController(model_);
}

std::string DesktopVr::keyHelp() {
    return "Desktop headset (--vr sim in a window)\n"
           "  tab              capture or release the mouse; while captured it turns the head\n"
           "  1 / 2 / 3        the mouse and the move keys act on: 1 the head (hands follow it),\n"
           "                   2 the left hand, 3 the right hand (2 and 3 also make it the active controller)\n"
           "  w a s d          move forward, left, back, right in the tracking space\n"
           "  q / e            move down / up\n"
           "  shift            held: the move keys move a hand fast (a swing to throw, a pull)\n"
           "  z                the picked hand back to rest (the head picked: both hands)\n"
           "  left button, t   index trigger of the active controller (value 1 while held)\n"
           "  right button, g  hand trigger (grip) of the active controller (Rift)\n"
           "  f                button One (A / X)\n"
           "  r                button Two (B / Y)\n"
           "  c                thumbstick click (Rift) or touchpad click (Go)\n"
           "  arrows           thumbstick (Rift) or touchpad (Go), with the Up/Down/Left/Right buttons,\n"
           "                   which are also the handheld remote's\n"
           "  return / b       Start / Back\n"
           "  h                switch the headset: Rift (two Touch controllers) or Go (one remote)\n"
           "  backspace        hand the keyboard to the game, and back: while the game has it every key\n"
           "                   reaches the game and none moves or presses the headset (the mouse still does)\n"
           "Window\n"
           "  f1               show or hide these keys\n"
           "  escape           pause: resume, reload the level, back to the title menu, quit\n"
           "  f3               frame time and frames per second\n"
           "  f5               reload the scene from disk (the old one stays when the new one has problems)\n"
           "  f11              fullscreen\n"
           "  gamepad          the runtime's gamepad: sticks, shoulders, A B X Y, the pad, start, back\n"
           "The game gets the keys the headset does not take, by name (escape always); with the\n"
           "keyboard handed over the arrows and w a s d drive the axes Horizontal and Vertical.\n"
           "Space is Jump, the left button and left ctrl are Fire1.\n";
}

std::string DesktopVr::keyboardNote(bool game) {
    return game ? "keyboard: the game (backspace gives it back to the headset)"
                : "keyboard: the headset (backspace hands it to the game)";
}

// Must name the same keys that key() takes, since DesktopKeys asks it which of the game's held
// keys to let go when the headset gets the keyboard back. kKeyboardKey is left out; key() deals
// with it before anything else.
bool DesktopVr::uses(std::string_view k) {
    if (isMoveKey(k) || isShift(k) || isArrow(k) || isModeKey(k) || k == "t" || k == "g" || k == "c") return true;
    return std::any_of(std::begin(kButtons), std::end(kButtons), [&](const Binding& b) { return k == b.key; });
}

void DesktopVr::press(Button b, bool down) { out_.vrButton(active(), b, down); }

// Sends something just when the trigger goes between held by nothing and held by something. With t
// down the sources are 1 and value 1 goes out; the left button makes them 3, letting go of t
// leaves 2, and not until the button is up do they reach 0 and the release go out.
void DesktopVr::trigger(Axis1D a, Button b, bool down, int source) {
    int& s = triggerSources_[a == Axis1D::PrimaryIndexTrigger ? 0 : 1];
    const bool was = s != 0;
    s = down ? (s | source) : (s & ~source);
    const bool now = s != 0;
    if (was == now) return;
    out_.vrAxis1D(active(), a, now ? 1.0f : 0.0f);
    press(b, now);
}

// Works from held_, so key() must have updated the set before calling it. Opposite arrows cancel
// on the axis, up with down giving y = 0, but both their direction buttons stay pressed.
void DesktopVr::stick() {
    auto h = [&](const char* k) { return held_.count(k) > 0; };
    const Vec2 v{float(h("right")) - float(h("left")), float(h("up")) - float(h("down"))};
    const Controller c = active();
    const bool go = model_ == HeadsetModel::Go;
    out_.vrAxis2D(c, go ? Axis2D::PrimaryTouchpad : Axis2D::PrimaryThumbstick, v);
    const std::pair<const char*, std::pair<Button, Button>> dirs[] = {
        {"up", {Button::Up, Button::PrimaryThumbstickUp}},
        {"down", {Button::Down, Button::PrimaryThumbstickDown}},
        {"left", {Button::Left, Button::PrimaryThumbstickLeft}},
        {"right", {Button::Right, Button::PrimaryThumbstickRight}},
    };
    for (auto& [k, b] : dirs) {
        press(b.first, h(k));
        if (!go) press(b.second, h(k));
        // The handheld remote is a pad of four direction buttons: the desktop has no other
        // key for it, and a hint saying "hold Up" means the arrow.
        out_.vrButton(Controller::Remote, b.first, h(k));
    }
}

void DesktopVr::releaseKeys() {
    // Let go on the controller that holds them; the stick goes back to rest.
    std::vector<std::string> keys(held_.begin(), held_.end());
    // Each key goes back through key(), so its release takes the same path as one from the
    // keyboard. That call erases from held_, hence the loop over a copy. It must run while
    // gameKeys_ is false, because otherwise key() returns before it lets go of anything.
    for (const std::string& k : keys) key(k, false);
}

// Clears both source bits of each trigger, the key's through releaseKeys() and the mouse button's
// through pointer(), so a trigger held by both still comes up.
void DesktopVr::releaseButtons() {
    releaseKeys();
    pointer(0, false);
    pointer(1, false);
}

void DesktopVr::releaseAll() {
    releaseButtons();
    captured_ = false;
}

void DesktopVr::pick(Aim a) {
    if (a == Aim::Head) {
        // Picking the head changes neither the active controller nor what it holds, so a trigger
        // can stay down while the head is moved.
        aim_ = a;
        return;
    }
    // What the old controller holds is let go there, not carried to the new one.
    releaseButtons();
    aim_ = a;
    const bool go = model_ == HeadsetModel::Go;
    out_.activeController(a == Aim::Left ? (go ? Controller::LTrackedRemote : Controller::LTouch)
                                         : (go ? Controller::RTrackedRemote : Controller::RTouch));
}

void DesktopVr::switchHeadset() {
    // Has to come before the model changes: the Go ignores the grip in key() and pointer(), so a
    // grip held on the Rift would stay down after the switch.
    releaseButtons();
    model_ = model_ == HeadsetModel::Go ? HeadsetModel::Rift : HeadsetModel::Go;
    out_.headset(model_);
    // The picked device stays the same; with the head picked, the right controller becomes the
    // active one.
    const bool left = aim_ == Aim::Left;
    const bool go = model_ == HeadsetModel::Go;
    out_.activeController(left ? (go ? Controller::LTrackedRemote : Controller::LTouch)
                               : (go ? Controller::RTrackedRemote : Controller::RTouch));
}

bool DesktopVr::key(std::string_view k, bool down) {
    if (k == kKeyboardKey) {
        if (!down) return true;
        // What the keys hold is let go first: a key held across the switch acts nowhere.
        if (!gameKeys_) releaseKeys();
        gameKeys_ = !gameKeys_;
        return true;
    }
    // Tested after kKeyboardKey, or the keyboard could not be given back.
    if (gameKeys_) return false;
    const bool wasHeld = held_.count(k) > 0;
    // Returning uses(k) keeps repeats of the headset's keys from reaching the game as fresh
    // presses, while keys it has no use for go on to the game.
    if (down == wasHeld) return uses(k);  // a repeat, or the release of a press made elsewhere
    // A release that gets here was found in the set, so find() yields a valid iterator. Erasing by
    // iterator avoids needing a std::string or the C++23 erase for other key types.
    if (down) held_.emplace(k);
    else held_.erase(held_.find(k));
    if (isMoveKey(k) || isShift(k)) return true;
    if (isArrow(k)) {
        stick();
        return true;
    }
    if (k == "t") {
        trigger(Axis1D::PrimaryIndexTrigger, Button::PrimaryIndexTrigger, down, kFromKey);
        return true;
    }
    if (k == "g") {
        // The Go has no grip here, but the key still counts as taken and stays away from the game.
        if (model_ != HeadsetModel::Go) trigger(Axis1D::PrimaryHandTrigger, Button::PrimaryHandTrigger, down, kFromKey);
        return true;
    }
    if (k == "c") {
        press(model_ == HeadsetModel::Go ? Button::PrimaryTouchpad : Button::PrimaryThumbstick, down);
        return true;
    }
    for (const Binding& b : kButtons)
        if (k == b.key) {
            press(b.button, down);
            return true;
        }
    // The rest act once, on the press.
    held_.erase(std::string(k));
    if (!down) return isModeKey(k);
    if (k == "tab") captured_ = !captured_;
    else if (k == "h") switchHeadset();
    else if (k == "1") pick(Aim::Head);
    else if (k == "2") pick(Aim::Left);
    else if (k == "3") pick(Aim::Right);
    else if (k == "z") restHands();
    else return false;
    return true;
}

void DesktopVr::pointer(int button, bool down) {
    if (button == 0) trigger(Axis1D::PrimaryIndexTrigger, Button::PrimaryIndexTrigger, down, kFromPointer);
    else if (button == 1 && model_ != HeadsetModel::Go)
        trigger(Axis1D::PrimaryHandTrigger, Button::PrimaryHandTrigger, down, kFromPointer);
}

void DesktopVr::mouseMotion(float dx, float dy) {
    if (!captured_ || (dx == 0 && dy == 0)) return;
    Device& d = aim_ == Aim::Head ? head_ : aim_ == Aim::Left ? left_ : right_;
    // 100 pixels to the right turn the device by 15 degrees. Yaw wraps round, while pitch stops at
    // 89 degrees either way, short of straight up or down.
    d.yaw = wrap360(d.yaw + dx * kMouseDegrees);
    // Moving the mouse up looks up: a negative pitch.
    d.pitch = std::clamp(d.pitch + dy * kMouseDegrees, -kPitchLimit, kPitchLimit);
    moved_ = true;
}

void DesktopVr::restHands() {
    // A hand is put back unless the other one is picked, so with the head picked both go. A fresh
    // Device also clears the hand's own yaw and pitch.
    if (aim_ != Aim::Right) left_ = Device{kLeftHandRest};
    if (aim_ != Aim::Left) right_ = Device{kRightHandRest};
    moved_ = true;
}

// Leaves the picked device, the mouse capture and the held keys alone. The new poses go out at the
// next advance().
void DesktopVr::recentre() {
    head_ = Device{};
    left_ = Device{kLeftHandRest};
    right_ = Device{kRightHandRest};
    moved_ = true;
}

void DesktopVr::advance(float dt) {
    auto h = [&](const char* k) { return float(held_.count(k) > 0); };
    const Vec3 dir{h("d") - h("a"), h("e") - h("q"), h("w") - h("s")};
    // Opposite keys cancel to a zero vector, which normalize() would turn into NaN by dividing by
    // its length.
    if (dir != Vec3(0) && dt > 0) {
        // Shift swings a hand; the head keeps its walking pace, a fast head is no help.
        const float speed = kMoveSpeed * (aim_ != Aim::Head && (h("left shift") || h("right shift")) ? kSwingFactor : 1);
        // Normalising keeps a diagonal from being faster: w and d over 0.1 s move 0.1 m in all,
        // about 0.07 m along each axis. A hand with shift held moves 0.5 m in that time.
        const Vec3 step = glm::normalize(dir) * (speed * dt);
        // The head walks where it faces; a hand moves in the head's frame, which it follows.
        if (aim_ == Aim::Head) head_.position += yawed(head_.yaw, step);
        else (aim_ == Aim::Left ? left_ : right_).position += step;
        moved_ = true;
    }
    // posesSent_ makes the first call write the starting poses even when nothing has moved.
    if (moved_ || !posesSent_) writePoses();
    moved_ = false;
    posesSent_ = true;
}

void DesktopVr::writePoses() {
    out_.pose(TrackedDevice::Head, head_.position, {head_.pitch, head_.yaw, 0});
    for (auto [dev, hand] : {std::pair{TrackedDevice::Left, &left_}, std::pair{TrackedDevice::Right, &right_}}) {
        // The offset turns with the head's yaw but not its pitch, so looking down does not swing
        // the hands. With the head at the origin and yaw 90, the right hand's rest (0.2, -0.22,
        // 0.4) lands at (0.4, -0.22, -0.2).
        const Vec3 p = head_.position + yawed(head_.yaw, hand->position);
        // The sum can pass the limit though each part keeps to it: 60 from the head and 40 from
        // the hand give 100, held to 89.
        const float pitch = std::clamp(head_.pitch + hand->pitch, -kPitchLimit, kPitchLimit);
        out_.pose(dev, p, {pitch, wrap360(head_.yaw + hand->yaw), 0});
    }
}

}  // namespace sendero::host

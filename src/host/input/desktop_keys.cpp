/*
 * Sorts keyboard, mouse and gamepad events between the desktop headset and the game, writing the
 * game's share to an InputWriter. A key passes the filter, the game-input switch and the headset
 * in that order, and what none of them takes is recorded as held and written out. The held sets
 * tie a release to a press that went out, and let everything be let go at once for a pause.
 * update() works the named axes and buttons out afresh from those sets, so it runs after they
 * change.
 */
#include "host/input/desktop_keys.h"

#include <vector>

namespace sendero::host {

void DesktopKeys::key(const std::string& name, bool down) {
    if (name.empty()) return;
    if (filter_ && filter_(name, down)) return;
    if (!gameInput_) return;
    if (vr_) {
        const bool gameHad = vr_->gameHasKeyboard();
        if (vr_->key(name, down)) {
            if (gameHad && !vr_->gameHasKeyboard()) {
                // Back to the headset: what the game holds of its keys is let go there.
                std::vector<std::string> taken;
                // The keys are copied out first, since erasing from held_ inside a loop over it
                // would invalidate the iterator. Keys the headset has no use for stay with the
                // game.
                for (const std::string& k : held_)
                    if (DesktopVr::uses(k)) taken.push_back(k);
                for (const std::string& k : taken) {
                    held_.erase(k);
                    out_.key(k, false);
                }
                update();
            }
            return;
        }
    }
    if (down) {
        // A repeated press finds its key already in the set and ends here, so the game sees one
        // press.
        if (!held_.insert(name).second) return;
    } else if (!held_.erase(name)) {
        return;  // its press went elsewhere (the filter, the headset, before a pause)
    }
    out_.key(name, down);
    update();
}

void DesktopKeys::pointer(int b, bool down, Vec2 position) {
    if (b < 0 || b >= InputState::kPointerButtons) return;
    if (pointerFilter_ && pointerFilter_(b, down, position)) return;
    if (!gameInput_) return;
    if (!down && !pointer_[b]) return;  // pressed before a pause: already let go
    pointer_[b] = down;
    out_.pointerPosition(position);
    out_.pointer(b, down);
    if (vr_) vr_->pointer(b, down);
    update();
}

void DesktopKeys::pointerMotion(Vec2 position, float dx, float dy) {
    if (!gameInput_) return;
    out_.pointerPosition(position);
    if (vr_) vr_->mouseMotion(dx, dy);
}

void DesktopKeys::gamepadButton(Button b, bool down) {
    if (!gameInput_) return;
    if (down ? !padHeld_.insert(b).second : !padHeld_.erase(b)) return;
    out_.vrButton(Controller::Gamepad, b, down);
}

void DesktopKeys::gamepadStick(Axis2D stick, Vec2 value) {
    if (!gameInput_) return;
    if (stick != Axis2D::PrimaryThumbstick && stick != Axis2D::SecondaryThumbstick) return;  // no touchpad
    const int i = stick == Axis2D::SecondaryThumbstick;
    padSticks_[i] = value;
    out_.vrAxis2D(Controller::Gamepad, stick, value);
}

void DesktopKeys::releaseGamepad() {
    for (Button b : padHeld_) out_.vrButton(Controller::Gamepad, b, false);
    padHeld_.clear();
    for (int i = 0; i < 2; ++i)
        if (padSticks_[i] != Vec2(0)) {
            padSticks_[i] = Vec2(0);
            out_.vrAxis2D(Controller::Gamepad, i ? Axis2D::SecondaryThumbstick : Axis2D::PrimaryThumbstick, Vec2(0));
        }
}

void DesktopKeys::update() {
    auto h = [&](const char* n) { return held_.count(n) > 0; };
    // Two keys for the same side count once and opposite sides cancel: right with d gives 1, right
    // with a gives 1 - 1 = 0.
    out_.axis("Horizontal", float((h("right") || h("d")) - (h("left") || h("a"))));
    out_.axis("Vertical", float((h("up") || h("w")) - (h("down") || h("s"))));
    out_.button("Jump", h("space"));
    out_.button("Fire1", pointer_[0] || h("left ctrl"));
}

void DesktopKeys::releaseAll() {
    // Keys let go while another window had the focus would otherwise stay held.
    for (const std::string& k : held_) out_.key(k, false);
    held_.clear();
    for (int b = 0; b < InputState::kPointerButtons; ++b) {
        if (pointer_[b]) out_.pointer(b, false);
        pointer_[b] = false;
    }
    releaseGamepad();
    if (vr_) vr_->releaseAll();
    update();
}

void DesktopKeys::setGameInput(bool on) {
    // The release runs on the change from on to off, so switching off twice sends nothing more.
    if (gameInput_ && !on) releaseAll();
    gameInput_ = on;
}

}  // namespace sendero::host

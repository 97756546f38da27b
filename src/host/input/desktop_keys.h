#pragma once
// The window's keyboard and mouse shared between the desktop headset and the game's
// legacy input (keys by name, the axes "Horizontal" (arrows, A/D) and "Vertical"
// (arrows, W/S), "Jump" (space), "Fire1" (left button or left ctrl), pointer buttons 0
// left, 1 right, 2 middle). A key acts in one place: the headset's while it has the
// keyboard and the key is one it takes, the game's otherwise.
#include "host/input/desktop_vr.h"
#include "host/input/input_writer.h"

#include <functional>
#include <memory>
#include <set>
#include <string>

namespace sendero::host {

class DesktopKeys {
public:
    /// Sees a key before anyone; true keeps it from the game and the headset.
    using KeyFilter = std::function<bool(const std::string& name, bool down)>;
    /// Sees a pointer button before anyone, also while game input is off (position in
    /// pixels from the bottom left); true keeps it from the game and the headset.
    using PointerFilter = std::function<bool(int button, bool down, Vec2 position)>;

    /// No headset: every key is the game's.
    explicit DesktopKeys(InputState& input) : own_(std::make_unique<InputWriter>(input)), out_(*own_) {}
    /// Through a writer (which a recorder may tap), with the desktop headset beside the keys.
    DesktopKeys(InputWriter& out, DesktopVr* vr) : out_(out), vr_(vr) {}
    void setKeyFilter(KeyFilter f) { filter_ = std::move(f); }
    void setPointerFilter(PointerFilter f) { pointerFilter_ = std::move(f); }
    /// Off (a pause): keys go to the filter only, and what was held is let go.
    void setGameInput(bool on);
    bool gameInput() const { return gameInput_; }

    void key(const std::string& name, bool down);
    /// position in pixels from the bottom left
    void pointer(int button, bool down, Vec2 position);
    void pointerMotion(Vec2 position, float dx, float dy);
    /// A gamepad plugged into the computer is the runtime's gamepad (`Controller::Gamepad`):
    /// its buttons, and its sticks with each axis -1..1, up positive.
    void gamepadButton(Button b, bool down);
    void gamepadStick(Axis2D stick, Vec2 value);
    /// Lets go of what the gamepad holds (it was unplugged).
    void releaseGamepad();
    /// Lets go of every key and button held, in the game and on the headset.
    void releaseAll();

private:
    void update();

    std::unique_ptr<InputWriter> own_;
    InputWriter& out_;
    DesktopVr* vr_ = nullptr;
    KeyFilter filter_;
    PointerFilter pointerFilter_;
    bool gameInput_ = true;
    std::set<std::string, std::less<>> held_;  // keys the game holds
    bool pointer_[InputState::kPointerButtons] = {};
    std::set<Button> padHeld_;
    Vec2 padSticks_[2] = {};
};

}  // namespace sendero::host

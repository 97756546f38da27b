#pragma once
// SDL events as the host's input: the one header that speaks SDL, for the window and its
// tests only.
#include "host/input/desktop_keys.h"
#include "host/input/desktop_vr.h"
#include "host/input/input_state.h"
#include "host/input/input_writer.h"

#include <SDL.h>

#include <map>
#include <string>

namespace sendero::host::render {

/// The input state's name of an SDL key ("escape", "w", "left shift", "[1]"); empty for
/// keys the host does not name.
std::string keyNameOf(SDL_Keycode key);

/// Turns SDL events into the desktop keys and mouse (see DesktopKeys for where each goes).
class DesktopInput {
public:
    using KeyFilter = DesktopKeys::KeyFilter;

    explicit DesktopInput(InputState& input) : keys_(input) {}
    DesktopInput(InputWriter& out, DesktopVr* vr) : keys_(out, vr) {}
    ~DesktopInput();
    DesktopInput(const DesktopInput&) = delete;
    DesktopInput& operator=(const DesktopInput&) = delete;
    void setKeyFilter(KeyFilter f) { keys_.setKeyFilter(std::move(f)); }
    void setPointerFilter(DesktopKeys::PointerFilter f) { keys_.setPointerFilter(std::move(f)); }
    /// Off (a pause): keys go to the filter only, and what was held is let go.
    void setGameInput(bool on) { keys_.setGameInput(on); }
    /// windowHeight turns SDL's top-left pointer position into one from the bottom left.
    void handle(const SDL_Event& e, int windowHeight);
    bool closeRequested() const { return close_; }
    /// Lets go of every key and button held, in the game and on the headset.
    void releaseAll() { keys_.releaseAll(); }

private:
    void gamepadAxis(const SDL_ControllerAxisEvent& e);

    DesktopKeys keys_;
    bool close_ = false;
    std::map<SDL_JoystickID, SDL_GameController*> pads_;  // open while plugged in
    Sint16 padAxes_[SDL_CONTROLLER_AXIS_MAX] = {};

};

}  // namespace sendero::host::render

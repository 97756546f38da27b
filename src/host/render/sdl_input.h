#pragma once
// SDL events as the host's input: the one header that speaks SDL, for the window and its
// tests only.
#include "host/input/desktop_vr.h"
#include "host/input/input_state.h"
#include "host/input/input_writer.h"

#include <SDL.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>

namespace sendero::host::render {

/// The input state's name of an SDL key ("escape", "w", "left shift", "[1]"); empty for
/// keys the host does not name.
std::string keyNameOf(SDL_Keycode key);

/// Turns SDL events into input: keys by name, pointer buttons 0 (left), 1 (right),
/// 2 (middle) and the position in pixels from the bottom left, the axes "Horizontal"
/// (arrows, A/D) and "Vertical" (arrows, W/S), "Jump" (space), "Fire1" (left button
/// or left ctrl).
class DesktopInput {
public:
    /// Sees a key before the game does; true keeps it from the game and the headset.
    using KeyFilter = std::function<bool(const std::string& name, bool down)>;

    explicit DesktopInput(InputState& input) : own_(std::make_unique<InputWriter>(input)), out_(*own_) {}
    /// Through a writer (which a recorder may tap), with the desktop headset beside the keys.
    DesktopInput(InputWriter& out, DesktopVr* vr) : out_(out), vr_(vr) {}
    void setKeyFilter(KeyFilter f) { filter_ = std::move(f); }
    /// Off (a pause): keys go to the filter only, and what was held is let go.
    void setGameInput(bool on);
    /// windowHeight turns SDL's top-left pointer position into one from the bottom left.
    void handle(const SDL_Event& e, int windowHeight);
    bool closeRequested() const { return close_; }
    /// Lets go of every key and button held, in the game and on the headset.
    void releaseAll();

private:
    void key(const std::string& name, bool down);
    void update();

    std::unique_ptr<InputWriter> own_;
    InputWriter& out_;
    DesktopVr* vr_ = nullptr;
    KeyFilter filter_;
    bool gameInput_ = true;
    std::set<std::string, std::less<>> held_;
    bool pointer_[InputState::kPointerButtons] = {};
    bool close_ = false;
};

}  // namespace sendero::host::render

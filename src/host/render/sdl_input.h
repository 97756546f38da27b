#pragma once
// SDL events as the host's input: the one header that speaks SDL, for the window and its
// tests only.
#include "host/input/input_state.h"

#include <SDL.h>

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
    explicit DesktopInput(InputState& input) : input_(input) {}
    /// windowHeight turns SDL's top-left pointer position into one from the bottom left.
    void handle(const SDL_Event& e, int windowHeight);
    bool closeRequested() const { return close_; }

private:
    void key(const std::string& name, bool down);
    void update();
    void releaseAll();

    InputState& input_;
    std::set<std::string, std::less<>> held_;
    bool pointer_[InputState::kPointerButtons] = {};
    bool close_ = false;
};

}  // namespace sendero::host::render

#pragma once
// The desktop window: an SDL2 window with a GL 3.3 core context, and its keyboard and
// mouse as the host's input state.
#include "host/input/input_state.h"
#include "host/render/gl_context.h"

#include <SDL.h>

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

/// True when a window may be tried: a display is named (DISPLAY or WAYLAND_DISPLAY) and
/// SDL is not told to use its offscreen or dummy driver.
bool displayNamed();

class DesktopWindow final : public GlContext {
public:
    /// Opens a window with a GL context and vsync; null with why when there is no real
    /// display (why empty then) or the window cannot be made.
    static std::unique_ptr<DesktopWindow> open(const std::string& title, int width, int height, std::string& why);
    ~DesktopWindow() override;
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    void makeCurrent() override;
    void drawableSize(int& width, int& height) override;
    void present() override;
    bool hasWindow() const override { return true; }

    /// Moves the events since the last call into the input state; false once the
    /// window was closed.
    bool pump(InputState& input);

private:
    DesktopWindow() = default;
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    std::unique_ptr<DesktopInput> input_;
    InputState* inputFor_ = nullptr;
};

}  // namespace sendero::host::render

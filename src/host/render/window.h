#pragma once
// The desktop window: an SDL2 window with a GL 3.3 core context, and its keyboard and
// mouse as the host's input state. SDL itself stays behind window.cpp.
#include "host/input/desktop_vr.h"
#include "host/input/input_writer.h"
#include "host/render/gl_context.h"

#include <functional>
#include <memory>
#include <string>

struct SDL_Window;

namespace sendero::host::render {

class DesktopInput;

/// True when a window may be tried: a display is named (DISPLAY or WAYLAND_DISPLAY) and
/// SDL is not told to use its offscreen or dummy driver.
bool displayNamed();
/// Why no window is tried, for the line that says the game runs headless.
std::string whyNoWindow();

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

    /// Where the window's keys and mouse go: the writer, the desktop headset (may be
    /// null) and, first of all, the filter (true keeps a key from the game).
    void connect(InputWriter& out, DesktopVr* vr, std::function<bool(const std::string&, bool)> filter);
    /// Sees the mouse's buttons first, while paused too (after connect).
    void setPointerFilter(std::function<bool(int, bool, Vec2)> filter);
    /// Off while paused: keys reach the filter only, the mouse is released.
    void setGameInput(bool on);
    /// Moves the events since the last call on; false once the window was closed.
    bool pump();
    void toggleFullscreen();
    /// The window's size in the units of its pointer positions (points, not pixels).
    void windowSize(int& width, int& height);
    /// The refresh rate of the display the window is on (60 when unknown).
    double refreshRate();

private:
    DesktopWindow() = default;
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;  // the SDL GL context
    std::unique_ptr<DesktopInput> input_;
    DesktopVr* vr_ = nullptr;
    bool captured_ = false;
    bool pads_ = false;  // the gamepad subsystem is up
};

}  // namespace sendero::host::render

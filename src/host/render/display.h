#pragma once
// What a run shows its frames on: a desktop window, a headless frame buffer (for a
// screenshot), or nothing at all.
#include "host/input/desktop_vr.h"
#include "host/input/input_writer.h"
#include "host/render/gl_renderer.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace sendero::host::render {

class DesktopWindow;

class Display {
public:
    struct Request {
        bool window = false;          ///< try a desktop window
        bool headlessFrames = false;  ///< without one, render headless (EGL) anyway
        int width = 1280, height = 720;
    };
    /// A window when one is asked for and a display can be opened; else headless frames
    /// when asked for; else nothing. Each problem goes to `note` as one "sendero: " line.
    static Display open(const Request& r, const std::function<void(const std::string&)>& note);

    bool windowed() const { return window_ != nullptr; }
    /// Null when nothing is rendered.
    GlRenderer* renderer() const { return renderer_.get(); }
    /// Where the window's keys and mouse go (see DesktopWindow::connect).
    void connect(InputWriter& out, DesktopVr* vr, std::function<bool(const std::string&, bool)> filter);
    /// The mouse's buttons before the game, while paused too (see DesktopKeys::PointerFilter).
    void setPointerFilter(std::function<bool(int, bool, Vec2)> filter);
    void setGameInput(bool on);
    /// Window events on to where they go; false once the window was closed.
    bool pump();
    void toggleFullscreen();
    /// The screen the pointer moves over, in the units of its positions: the window's
    /// size, or the headless frame's.
    void pointerArea(int& width, int& height) const;
    /// Waits out the rest of a display refresh when the frame came sooner: where the
    /// driver ignores vsync the loop would otherwise spin as fast as it can.
    void paceFrame();
    /// Seconds since the previous call, at most 0.1 (a stall is not a leap); the first
    /// call gives one 60 Hz frame.
    double frameTime();

private:
    std::unique_ptr<GlRenderer> renderer_;
    DesktopWindow* window_ = nullptr;  // owned by the renderer, as its context
    int width_ = 1280, height_ = 720;  // what was asked for
    std::chrono::steady_clock::time_point last_{}, paced_{};
    bool started_ = false, pacedOnce_ = false;
};

}  // namespace sendero::host::render

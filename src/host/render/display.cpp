/*
 * Chooses where a run's frames go and keeps the loop in time with the display. open tries a
 * window, then a headless context, and may end with no renderer at all. The window belongs to the
 * renderer and window_ only points to it, so the input and window calls do nothing without one,
 * and pump then reports true so that the run goes on.
 */
#include "host/render/display.h"

#include "host/render/window.h"

#include <algorithm>
#include <thread>

namespace sendero::host::render {

Display Display::open(const Request& r, const std::function<void(const std::string&)>& note) {
    Display d;
    d.width_ = r.width;
    d.height_ = r.height;
    if (r.window) {
        std::string why;
        if (auto w = DesktopWindow::open("Sendero", r.width, r.height, why)) {
            // Taken before the window is moved into the renderer. It is stored only once the
            // renderer exists, since a failed create destroys the window.
            DesktopWindow* raw = w.get();
            d.renderer_ = GlRenderer::create(std::move(w), why);
            if (d.renderer_) {
                d.window_ = raw;
                return d;
            }
        }
        if (!why.empty()) note("sendero: " + why + "; running headless");
    }
    if (r.headlessFrames) {
        std::string why;
        if (auto c = makeHeadlessContext(r.width, r.height, why)) d.renderer_ = GlRenderer::create(std::move(c), why);
        if (!d.renderer_) note("sendero: cannot render headless: " + why);
    }
    return d;
}

void Display::connect(InputWriter& out, DesktopVr* vr, std::function<bool(const std::string&, bool)> filter) {
    if (window_) window_->connect(out, vr, std::move(filter));
}

void Display::setPointerFilter(std::function<bool(int, bool, Vec2)> filter) {
    if (window_) window_->setPointerFilter(std::move(filter));
}

void Display::setGameInput(bool on) {
    if (window_) window_->setGameInput(on);
}

bool Display::pump() { return window_ ? window_->pump() : true; }

void Display::pointerArea(int& width, int& height) const {
    width = width_;
    height = height_;
    if (window_) window_->windowSize(width, height);
}

void Display::toggleFullscreen() {
    if (window_) window_->toggleFullscreen();
}

void Display::paceFrame() {
    if (!window_) return;
    using namespace std::chrono;
    const auto period = duration_cast<steady_clock::duration>(duration<double>(1.0 / window_->refreshRate()));
    auto now = steady_clock::now();
    // With vsync in effect the swap already waited about a period: nothing more to wait.
    if (pacedOnce_ && now < paced_ + period * 9 / 10) {
        // At 60 Hz the period is 16.7 ms: a frame arriving 5 ms after the last sleeps the
        // remaining 11.7 ms, while one arriving after 15 ms or more goes straight on.
        std::this_thread::sleep_until(paced_ + period);
        now = steady_clock::now();
    }
    paced_ = now;
    pacedOnce_ = true;
}

double Display::frameTime() {
    const auto now = std::chrono::steady_clock::now();
    double dt = 1.0 / 60.0;
    if (started_) dt = std::clamp(std::chrono::duration<double>(now - last_).count(), 1e-4, 0.1);
    started_ = true;
    last_ = now;
    return dt;
}

}  // namespace sendero::host::render

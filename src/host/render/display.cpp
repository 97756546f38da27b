#include "host/render/display.h"

#include "host/render/window.h"

#include <algorithm>

namespace sendero::host::render {

Display Display::open(const Request& r, const std::function<void(const std::string&)>& note) {
    Display d;
    if (r.window) {
        std::string why;
        if (auto w = DesktopWindow::open("Sendero", r.width, r.height, why)) {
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

bool Display::pump(InputState& input) { return window_ ? window_->pump(input) : true; }

double Display::frameTime() {
    const auto now = std::chrono::steady_clock::now();
    double dt = 1.0 / 60.0;
    if (started_) dt = std::clamp(std::chrono::duration<double>(now - last_).count(), 1e-4, 0.1);
    started_ = true;
    last_ = now;
    return dt;
}

}  // namespace sendero::host::render

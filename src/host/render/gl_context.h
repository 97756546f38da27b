#pragma once
// Where the renderer's GL calls go: a headless EGL context or a desktop window.
#include <memory>
#include <string>

namespace sendero::host::render {

class GlContext {
public:
    virtual ~GlContext() = default;
    virtual void makeCurrent() = 0;
    /// The size frames are drawn at, in pixels.
    virtual void drawableSize(int& width, int& height) = 0;
    /// Shows the frame in the default framebuffer (a window swaps; headless does nothing).
    virtual void present() {}
    /// True when the frame must be copied to the default framebuffer before present().
    virtual bool hasWindow() const { return false; }
};

/// A GL 3.3 core context on Mesa's surfaceless EGL platform, no window, frames of a
/// fixed size; null with why when EGL cannot start.
std::unique_ptr<GlContext> makeHeadlessContext(int width, int height, std::string& why);

}  // namespace sendero::host::render

#pragma once
// The session's graphics binding for the GL context current on this thread: EGL (a
// headless context) or GLX (a desktop window). Kept apart because the X11 headers
// define names (None, Bool, Status) that clash with the rest of the host.
#include <memory>
#include <string>

namespace sendero::host::xr {

struct GlBinding {
    const void* next = nullptr;        ///< the binding structure, to chain into XrSessionCreateInfo
    std::shared_ptr<void> storage;     ///< owns it
    const char* extension = nullptr;   ///< the instance extension it needs
    std::string why;                   ///< when there is no current context
};
GlBinding currentGlBinding();

/// The GL version of the current context, as XR_MAKE_VERSION packs it.
unsigned long long currentGlVersion();

}  // namespace sendero::host::xr

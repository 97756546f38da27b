/*
 * Creates an OpenGL 3.3 core context through EGL without any window or surface, for rendering into
 * frame buffers only. makeHeadlessContext checks the size and then lets EglContext::start go
 * through display, extensions, API and context in that order, stopping with a reason at the first
 * step that fails. The size is merely remembered and handed back by drawableSize, as there is no
 * surface to ask.
 */
#include "host/render/gl_context.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <cstring>

namespace sendero::host::render {

namespace {

// Looks for a whole word in the space-separated list. A plain search would find EGL_KHR_image
// inside EGL_KHR_image_base; here the character after the match must be a space or the end. A null
// list, which a failed query returns, has no extensions.
bool hasExtension(const char* list, const char* name) {
    if (!list) return false;
    const size_t n = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n)
        if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
    return false;
}

std::string eglError(const char* what) {
    // eglGetError also resets the stored code, so this has to run straight after the failed call,
    // before any other EGL call.
    char code[16];
    std::snprintf(code, sizeof code, "0x%04X", unsigned(eglGetError()));
    return std::string(what) + " failed (EGL error " + code + ")";
}

class EglContext final : public GlContext {
public:
    ~EglContext() override {
        if (display_ == EGL_NO_DISPLAY) return;
        // The context is released first, since EGL puts off destroying one that is still current.
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
        // The display is the process's one surfaceless display and stays initialised:
        // terminating it unloads the driver, which drops memory it still points to
        // (a leak to LeakSanitizer) and makes the next renderer load it again.
        eglReleaseThread();
    }

    // A failure leaves what was made so far in the members, and the destructor cleans it up. On
    // success the new context is current on the calling thread.
    bool start(int width, int height, std::string& why) {
        width_ = width;
        height_ = height;
        // Without a display this asks for the client extensions, which show whether a surfaceless
        // display can be requested at all. The display's own extensions can be read only after
        // eglInitialize.
        const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
        if (!hasExtension(client, "EGL_MESA_platform_surfaceless") || !hasExtension(client, "EGL_EXT_platform_base")) {
            why = "EGL has no surfaceless platform";
            return false;
        }
        display_ = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display_ == EGL_NO_DISPLAY) {
            why = eglError("eglGetPlatformDisplayEXT");
            return false;
        }
        EGLint major = 0, minor = 0;
        if (!eglInitialize(display_, &major, &minor)) {
            why = eglError("eglInitialize");
            // Makes the destructor return at once instead of making calls on a display that did
            // not initialise.
            display_ = EGL_NO_DISPLAY;
            return false;
        }
        const char* ext = eglQueryString(display_, EGL_EXTENSIONS);
        // The first extension allows the context to be created without a config, the second allows
        // it to be made current without a surface.
        if (!hasExtension(ext, "EGL_KHR_no_config_context") || !hasExtension(ext, "EGL_KHR_surfaceless_context")) {
            why = "EGL cannot make a context without a surface";
            return false;
        }
        if (!eglBindAPI(EGL_OPENGL_API)) {
            why = eglError("eglBindAPI");
            return false;
        }
        const EGLint attribs[] = {EGL_CONTEXT_MAJOR_VERSION,
                                  3,
                                  EGL_CONTEXT_MINOR_VERSION,
                                  3,
                                  EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                  EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                  EGL_NONE};
        context_ = eglCreateContext(display_, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attribs);
        if (context_ == EGL_NO_CONTEXT) {
            why = eglError("creating a GL 3.3 core context");
            return false;
        }
        if (!eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_)) {
            why = eglError("eglMakeCurrent");
            return false;
        }
        return true;
    }

    void makeCurrent() override { eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_); }
    void drawableSize(int& width, int& height) override {
        width = width_;
        height = height_;
    }

private:
    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLContext context_ = EGL_NO_CONTEXT;
    int width_ = 0, height_ = 0;
};

}  // namespace

std::unique_ptr<GlContext> makeHeadlessContext(int width, int height, std::string& why) {
    // Rejected before any EGL call is made, so an unusable size gives a clear message rather than
    // a later GL error.
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) {
        why = "frame size " + std::to_string(width) + "x" + std::to_string(height) + " is out of range";
        return nullptr;
    }
    auto c = std::make_unique<EglContext>();
    if (!c->start(width, height, why)) return nullptr;
    return c;
}

}  // namespace sendero::host::render

/*
 * Describes the GL context current on the calling thread as the graphics binding an OpenXR session
 * is created with, trying EGL first and GLX second. The structure lives in the result's storage,
 * so next stays valid only while a copy of that shared pointer is held. With neither kind of
 * context current, next stays null and why carries the reason.
 */
#include "host/xr/gl_binding.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <epoxy/glx.h>

#define XR_USE_GRAPHICS_API_OPENGL
#define XR_USE_PLATFORM_XLIB
#define XR_USE_PLATFORM_EGL
#include <openxr/openxr.h>
#include <openxr/openxr_platform.h>

namespace sendero::host::xr {

/// An OpenXR structure with its type set and every other member zeroed.
template <class T> T xrStruct(XrStructureType type) {
    T v{};
    v.type = type;
    return v;
}

GlBinding currentGlBinding() {
    GlBinding b;
    if (EGLContext ctx = eglGetCurrentContext(); ctx != EGL_NO_CONTEXT) {
        auto egl = std::make_shared<XrGraphicsBindingEGLMNDX>();
        *egl = xrStruct<XrGraphicsBindingEGLMNDX>(XR_TYPE_GRAPHICS_BINDING_EGL_MNDX);
        egl->getProcAddress = eglGetProcAddress;
        egl->display = eglGetCurrentDisplay();
        egl->context = ctx;
        egl->config = nullptr;  // the context was made without a config
        b.next = egl.get();
        b.storage = egl;
        b.extension = XR_MNDX_EGL_ENABLE_EXTENSION_NAME;
        return b;
    }
    {
        GLXContext ctx = glXGetCurrentContext();
        if (ctx) {
            auto glx = std::make_shared<XrGraphicsBindingOpenGLXlibKHR>();
            *glx = xrStruct<XrGraphicsBindingOpenGLXlibKHR>(XR_TYPE_GRAPHICS_BINDING_OPENGL_XLIB_KHR);
            glx->xDisplay = glXGetCurrentDisplay();
            glx->glxContext = ctx;
            glx->glxDrawable = glXGetCurrentDrawable();
            int id = 0;
            // A GLX context gives out only the id of its framebuffer config, so the config itself
            // is looked up again by that id. When nothing matches, glxFBConfig and visualid keep
            // their zeros.
            glXQueryContext(glx->xDisplay, ctx, GLX_FBCONFIG_ID, &id);
            const int attribs[] = {GLX_FBCONFIG_ID, id, 0};
            int n = 0;
            if (GLXFBConfig* configs = glXChooseFBConfig(glx->xDisplay, DefaultScreen(glx->xDisplay), attribs, &n)) {
                if (n > 0) {
                    glx->glxFBConfig = configs[0];
                    if (XVisualInfo* vi = glXGetVisualFromFBConfig(glx->xDisplay, configs[0])) {
                        glx->visualid = uint32_t(vi->visualid);
                        XFree(vi);
                    }
                }
                XFree(configs);
            }
            b.next = glx.get();
            b.storage = glx;
            b.extension = XR_KHR_OPENGL_ENABLE_EXTENSION_NAME;
            return b;
        }
    }
    b.why = "no GL context to share with the headset";
    return b;
}

unsigned long long currentGlVersion() {
    const int v = epoxy_gl_version();
    // epoxy packs the version as major times ten plus minor, so 46 becomes 4.6 with patch 0, in
    // the form the runtime's minimum version uses.
    return XR_MAKE_VERSION(v / 10, v % 10, 0);
}

}  // namespace sendero::host::xr

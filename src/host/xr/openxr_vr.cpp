/*
 * Drives a headset through an OpenXR runtime, in front of another VrSystem that answers the
 * queries whenever session_ is false. open makes the instance, session, actions and spaces in the
 * order they depend on one another, or returns null with a reason. Each frame then goes through
 * beginFrame (events, frame wait, input), beginRender (eye images) and endRender (submission), and
 * the flags waited, begun and drawing carry its state between them. Losing the session hands over
 * to the fallback for good. StereoRenderer chooses between the eyes and the window by what
 * beginRender returns.
 */
#include "host/xr/openxr_vr.h"

#include "host/xr/gl_binding.h"

#define XR_USE_GRAPHICS_API_OPENGL
#include <openxr/openxr.h>
#include <openxr/openxr_platform.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

namespace sendero::host {

/// An OpenXR structure with its type set and every other member zeroed.
template <class T> T xrStruct(XrStructureType type) {
    T v{};
    v.type = type;
    return v;
}

namespace {

using xr::Act;
using xr::ActionKind;
using xr::Profile;

constexpr int64_t kGlRgba8 = 0x8058;         // GL_RGBA8
constexpr int64_t kGlSrgb8Alpha8 = 0x8C43;   // GL_SRGB8_ALPHA8

// xrResultToString needs an instance, so until there is one, or when the lookup itself fails, the
// number stands in: -2 gives "XrResult -2". XR_ERROR_RUNTIME_UNAVAILABLE is spelled out by hand
// because it can arise before an instance exists.
std::string resultName(XrInstance instance, XrResult r) {
    char buf[XR_MAX_RESULT_STRING_SIZE] = {};
    if (instance == XR_NULL_HANDLE || XR_FAILED(xrResultToString(instance, r, buf)))
        return r == XR_ERROR_RUNTIME_UNAVAILABLE ? "XR_ERROR_RUNTIME_UNAVAILABLE" : "XrResult " + std::to_string(int(r));
    return buf;
}

/// OpenXR is right-handed with -z forward; the game is left-handed with +z forward:
/// mirror z.
Pose toGame(const XrPosef& p) {
    Pose out;
    // A point two metres ahead at eye height, (0, 1.6, -2), comes out as (0, 1.6, 2).
    out.position = Vec3(p.position.x, p.position.y, -p.position.z);
    // Mirroring z reverses turns about x and y and leaves turns about z alone, so those two
    // components change sign. Quat takes w first, while XrQuaternionf stores it last. A quarter
    // turn to the left, y = 0.707 and w = 0.707, becomes y = -0.707 with w unchanged.
    out.rotation = Quat(p.orientation.w, -p.orientation.x, -p.orientation.y, p.orientation.z);
    return out;
}

std::string listRates(const std::vector<float>& rates) {
    std::string s;
    for (float r : rates) s += (s.empty() ? "" : ", ") + formatFloat(r);
    return s;
}

/// The loader's search for the active runtime (XR_RUNTIME_JSON, the XDG config folders,
/// then the system's), done first so that a machine without a runtime hears one line
/// rather than the loader's diagnostics. Empty when there is a manifest to try.
std::string runtimeMissing() {
    namespace fs = std::filesystem;
    // With an error code the file checks answer false for a path they cannot read instead of
    // throwing, so such a path counts as having no manifest.
    std::error_code ec;
    // Once this variable is set and not empty it settles the question: the folders below are not
    // searched, even when its file is missing.
    if (const char* f = std::getenv("XR_RUNTIME_JSON"); f && *f)
        return fs::is_regular_file(f, ec) ? "" : std::string("no OpenXR runtime at XR_RUNTIME_JSON (") + f + ")";
    std::vector<fs::path> dirs;
    // XDG_CONFIG_HOME replaces the .config folder under HOME rather than adding to it. With
    // neither set, only the system folders are tried.
    if (const char* h = std::getenv("XDG_CONFIG_HOME"); h && *h) dirs.emplace_back(h);
    else if (const char* home = std::getenv("HOME"); home && *home) dirs.push_back(fs::path(home) / ".config");
    std::string list = "/etc/xdg";
    if (const char* d = std::getenv("XDG_CONFIG_DIRS"); d && *d) list = d;
    // Splits the list at colons and skips empty parts. For "/a:/bc", the part from 0 ends at 2 and
    // gives "/a", the part from 3 ends at 6 and gives "/bc", then at becomes 7, past the size of
    // 6, and the loop stops.
    for (size_t at = 0; at <= list.size();) {
        const size_t end = std::min(list.find(':', at), list.size());
        if (end > at) dirs.emplace_back(list.substr(at, end - at));
        at = end + 1;
    }
    dirs.emplace_back("/etc");
    for (const auto& d : dirs)
        if (fs::is_regular_file(d / "openxr" / "1" / "active_runtime.json", ec)) return "";
    return "no OpenXR runtime is installed";
}

// The images of one eye. The size stays 0 until the chain is fully set up, which beginRender uses
// to tell a usable chain from a half-made one.
struct Swapchain {
    XrSwapchain handle = XR_NULL_HANDLE;
    std::vector<XrSwapchainImageOpenGLKHR> images;
    int width = 0, height = 0;
    // True from taking an image until it is handed back; endRender and leave release exactly the
    // chains marked here.
    bool acquired = false;
};

}  // namespace

// The runtime's handles and the state of the current frame. A null handle means not made, so
// teardown works on a partly opened headset and can be repeated.
struct OpenXrVr::Impl {
    XrInstance instance = XR_NULL_HANDLE;
    XrSystemId system = XR_NULL_SYSTEM_ID;
    XrSession session = XR_NULL_HANDLE;
    XrSpace base = XR_NULL_HANDLE, view = XR_NULL_HANDLE;
    XrActionSet set = XR_NULL_HANDLE;
    std::array<XrAction, xr::kActCount> actions{};
    std::array<XrPath, xr::kTopCount> tops{};
    // Index 0 is the left hand and 1 the right, in step with the first two entries of tops.
    std::array<XrSpace, 2> grip{}, aim{};
    std::array<XrViewConfigurationView, 2> views{};
    std::array<Swapchain, 2> swapchains{};
    // The eyes as the runtime reported them, in its own coordinates. endRender submits these same
    // values, so they must not be converted in place.
    std::array<XrView, 2> located{};
    int64_t format = kGlRgba8;
    XrSessionState state = XR_SESSION_STATE_UNKNOWN;
    XrFrameState frame = xrStruct<XrFrameState>(XR_TYPE_FRAME_STATE);
    // running lasts from xrBeginSession to the stop of the session. Within a frame, waited is set
    // by beginFrame and used up by beginRender, begun means xrEndFrame is still owed, and drawing
    // means both eye images are ready to be shown.
    bool running = false, waited = false, begun = false, drawing = false;
    // Stays true only when the extension was enabled and all three of its functions were found, so
    // the pointers below may be called without a check.
    bool refreshExt = false;
    PFN_xrEnumerateDisplayRefreshRatesFB enumerateRates = nullptr;
    PFN_xrGetDisplayRefreshRateFB getRate = nullptr;
    PFN_xrRequestDisplayRefreshRateFB requestRate = nullptr;
    std::vector<std::string> notes;  // told once the world listens
    std::set<float> refusedRates;
    // Held here because the session is created from a pointer into its storage.
    xr::GlBinding binding;

    // Destroys the swapchains and spaces before the session they were made from, and resets each
    // handle so that a second call does nothing. The instance, action set and actions are left
    // alone.
    void destroySession() {
        for (auto& sc : swapchains) {
            if (sc.handle) xrDestroySwapchain(sc.handle);
            sc = Swapchain{};
        }
        for (XrSpace* s : {&grip[0], &grip[1], &aim[0], &aim[1], &view, &base}) {
            if (*s) xrDestroySpace(*s);
            *s = XR_NULL_HANDLE;
        }
        if (session) xrDestroySession(session);
        session = XR_NULL_HANDLE;
        // No frame outlives its session, so a later beginRender or endRender finds nothing to
        // carry on with.
        running = waited = begun = drawing = false;
    }
    ~Impl() {
        destroySession();
        // Action sets and actions go with the instance.
        if (instance) xrDestroyInstance(instance);
    }

    // The result is not checked: a string the runtime rejects comes back as XR_NULL_PATH.
    XrPath path(const std::string& s) {
        XrPath p = XR_NULL_PATH;
        xrStringToPath(instance, s.c_str(), &p);
        return p;
    }
};

OpenXrVr::OpenXrVr(VrSystem& fallback) : fallback_(fallback), x_(std::make_unique<Impl>()) {}

// The session is wound down while the instance is still there to deliver events; destroying x_
// afterwards lets the instance go.
OpenXrVr::~OpenXrVr() { leave(); }

namespace {
// At quit the runtime is asked to stop the session and given empty frames until it
// does; a runtime that never stops it does not hold the game for more than this.
constexpr auto kLeaveWait = std::chrono::milliseconds(1000);
// Counts passes of the exit loop, whether a pass submits a frame or only sleeps, so either this or
// the time limit can end the wait first.
constexpr int kLeaveFrames = 180;
}  // namespace

// Winds the session down in the order the runtime expects: finish the open frame, ask to exit,
// answer STOPPING with xrEndSession, wait for EXITING, then destroy. It calls the runtime directly
// instead of going through check, since check may report an error.
void OpenXrVr::leave() {
    Impl& x = *x_;
    // Nothing to do when open failed partway, when the session was already lost, or on a second
    // call.
    if (!session_ || !x.session) return;
    // Nothing reports from here: the world that listened may have gone.
    auto emptyFrame = [&](XrTime displayTime) {
        XrFrameEndInfo ei = xrStruct<XrFrameEndInfo>(XR_TYPE_FRAME_END_INFO);
        ei.displayTime = displayTime;
        ei.environmentBlendMode = XR_ENVIRONMENT_BLEND_MODE_OPAQUE;
        return XR_SUCCEEDED(xrEndFrame(x.session, &ei));
    };
    // A begun frame has to be ended before another can be waited for. Images still held go back
    // first, and the frame is then ended without layers.
    if (x.begun) {
        for (auto& sc : x.swapchains)
            if (sc.acquired) {
                XrSwapchainImageReleaseInfo ri = xrStruct<XrSwapchainImageReleaseInfo>(XR_TYPE_SWAPCHAIN_IMAGE_RELEASE_INFO);
                xrReleaseSwapchainImage(sc.handle, &ri);
                sc.acquired = false;
            }
        emptyFrame(x.frame.predictedDisplayTime);
        x.begun = x.drawing = false;
    }
    bool running = x.running, exiting = false;
    // Only a running session can be asked to exit. One that never began, or was already stopped,
    // goes straight to destruction.
    if (running && XR_SUCCEEDED(xrRequestExitSession(x.session))) {
        const auto deadline = std::chrono::steady_clock::now() + kLeaveWait;
        for (int i = 0; i < kLeaveFrames && !exiting && std::chrono::steady_clock::now() < deadline; ++i) {
            XrEventDataBuffer ev = xrStruct<XrEventDataBuffer>(XR_TYPE_EVENT_DATA_BUFFER);
            while (!exiting && xrPollEvent(x.instance, &ev) == XR_SUCCESS) {
                if (ev.type == XR_TYPE_EVENT_DATA_SESSION_STATE_CHANGED) {
                    const XrSessionState st = reinterpret_cast<const XrEventDataSessionStateChanged&>(ev).state;
                    // The runtime moves on to EXITING only after the session has been ended in
                    // reply to STOPPING. The local flag keeps that reply to one call and turns the
                    // later passes from submitting frames to sleeping.
                    if (st == XR_SESSION_STATE_STOPPING && running) {
                        xrEndSession(x.session);
                        running = false;
                    } else if (st == XR_SESSION_STATE_EXITING || st == XR_SESSION_STATE_LOSS_PENDING) {
                        exiting = true;
                    }
                }
                // xrPollEvent overwrites the buffer with the event's own type, so it is set up
                // afresh before the next read.
                ev = xrStruct<XrEventDataBuffer>(XR_TYPE_EVENT_DATA_BUFFER);
            }
            if (exiting) break;
            if (running) {
                // The runtime moves the session on with the frames it is given.
                XrFrameState fs = xrStruct<XrFrameState>(XR_TYPE_FRAME_STATE);
                XrFrameWaitInfo wi = xrStruct<XrFrameWaitInfo>(XR_TYPE_FRAME_WAIT_INFO);
                XrFrameBeginInfo bi = xrStruct<XrFrameBeginInfo>(XR_TYPE_FRAME_BEGIN_INFO);
                // A failure at any of the three steps means the runtime no longer takes frames, so
                // waiting longer is pointless and the session is destroyed as it stands.
                if (XR_FAILED(xrWaitFrame(x.session, &wi, &fs)) || XR_FAILED(xrBeginFrame(x.session, &bi)) ||
                    !emptyFrame(fs.predictedDisplayTime))
                    break;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));  // ended: EXITING is on its way
            }
        }
    }
    x.destroySession();
    session_ = false;
    controls_.clear();
}

// Sets up everything up to a live session and returns null with why filled in when a needed step
// fails. session_ becomes true only near the end, so on an early return leave does nothing and the
// destructor of Impl releases whatever had been made.
std::unique_ptr<OpenXrVr> OpenXrVr::open(VrSystem& fallback, const Options& o, std::string& why) {
    std::unique_ptr<OpenXrVr> vr(new OpenXrVr(fallback));
    Impl& x = *vr->x_;
    auto fail = [&](const std::string& what, XrResult r) {
        why = what + " (" + resultName(x.instance, r) + ")";
        return nullptr;
    };

    // The local checks come before the first call into OpenXR, so a missing manifest or GL context
    // is reported without waking the loader.
    if (std::string missing = runtimeMissing(); !missing.empty()) {
        why = missing;
        return nullptr;
    }
    if (!o.haveGlContext) {
        why = "no GL context to draw the headset's frames with";
        return nullptr;
    }
    x.binding = xr::currentGlBinding();
    if (!x.binding.next) {
        why = x.binding.why;
        return nullptr;
    }

    // The runtime's extensions: the binding's one is needed, the refresh rate is welcome.
    uint32_t count = 0;
    // The first call has no room and only reports how many there are; the second fills an array of
    // that size. The later lists of spaces, formats, rates and images are read the same way.
    XrResult r = xrEnumerateInstanceExtensionProperties(nullptr, 0, &count, nullptr);
    if (r == XR_ERROR_RUNTIME_UNAVAILABLE || r == XR_ERROR_RUNTIME_FAILURE || r == XR_ERROR_INSTANCE_LOST)
        return fail("no OpenXR runtime answered", r);
    if (XR_FAILED(r)) return fail("the OpenXR runtime cannot list its extensions", r);
    // Every element needs its type set before the runtime will fill it in, so the vector is built
    // from a prepared structure.
    std::vector<XrExtensionProperties> exts(count, xrStruct<XrExtensionProperties>(XR_TYPE_EXTENSION_PROPERTIES));
    r = xrEnumerateInstanceExtensionProperties(nullptr, count, &count, exts.data());
    if (XR_FAILED(r)) return fail("the OpenXR runtime cannot list its extensions", r);
    std::set<std::string> offered;
    for (auto& e : exts) offered.insert(e.extensionName);
    if (!offered.count(x.binding.extension)) {
        why = std::string("the OpenXR runtime cannot draw with this GL context (it lacks ") + x.binding.extension + ")";
        return nullptr;
    }
    std::vector<const char*> enable{x.binding.extension};
    if (offered.count(XR_FB_DISPLAY_REFRESH_RATE_EXTENSION_NAME)) {
        enable.push_back(XR_FB_DISPLAY_REFRESH_RATE_EXTENSION_NAME);
        x.refreshExt = true;
    }

    XrInstanceCreateInfo ci = xrStruct<XrInstanceCreateInfo>(XR_TYPE_INSTANCE_CREATE_INFO);
    // The name fields have a fixed size; snprintf cuts a longer name short and still terminates
    // it.
    std::snprintf(ci.applicationInfo.applicationName, sizeof ci.applicationInfo.applicationName, "%s", o.appName.c_str());
    std::snprintf(ci.applicationInfo.engineName, sizeof ci.applicationInfo.engineName, "%s", "Sendero");
    ci.applicationInfo.applicationVersion = 1;
    ci.applicationInfo.engineVersion = 1;
    ci.applicationInfo.apiVersion = XR_MAKE_VERSION(1, 0, 0);
    ci.enabledExtensionCount = uint32_t(enable.size());
    ci.enabledExtensionNames = enable.data();
    // From here on the runtime can name its results, so the messages made by fail carry proper
    // names rather than numbers.
    r = xrCreateInstance(&ci, &x.instance);
    if (XR_FAILED(r)) return fail("no OpenXR runtime answered", r);

    XrSystemGetInfo sgi = xrStruct<XrSystemGetInfo>(XR_TYPE_SYSTEM_GET_INFO);
    sgi.formFactor = XR_FORM_FACTOR_HEAD_MOUNTED_DISPLAY;
    r = xrGetSystem(x.instance, &sgi, &x.system);
    if (XR_FAILED(r)) return fail("no headset is connected to the OpenXR runtime", r);
    XrSystemProperties props = xrStruct<XrSystemProperties>(XR_TYPE_SYSTEM_PROPERTIES);
    r = xrGetSystemProperties(x.instance, x.system, &props);
    if (XR_FAILED(r)) return fail("the headset cannot describe itself", r);
    vr->positionTracking_ = props.trackingProperties.positionTracking == XR_TRUE;

    count = 2;
    for (auto& v : x.views) v = xrStruct<XrViewConfigurationView>(XR_TYPE_VIEW_CONFIGURATION_VIEW);
    // Room is given for exactly two views, one per eye; both eyes later take their image size from
    // the first.
    r = xrEnumerateViewConfigurationViews(x.instance, x.system, XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO, 2, &count,
                                          x.views.data());
    if (XR_FAILED(r) || count != 2) return fail("the headset has no stereo view", r);

    PFN_xrGetOpenGLGraphicsRequirementsKHR requirements = nullptr;
    // An extension's function is not exported by the loader and must be fetched through the
    // instance. OpenXR also insists on this requirements call before a session is created with
    // OpenGL.
    xrGetInstanceProcAddr(x.instance, "xrGetOpenGLGraphicsRequirementsKHR",
                          reinterpret_cast<PFN_xrVoidFunction*>(&requirements));
    if (!requirements) return fail("the OpenXR runtime has no OpenGL support", XR_ERROR_FUNCTION_UNSUPPORTED);
    XrGraphicsRequirementsOpenGLKHR req = xrStruct<XrGraphicsRequirementsOpenGLKHR>(XR_TYPE_GRAPHICS_REQUIREMENTS_OPENGL_KHR);
    r = requirements(x.instance, x.system, &req);
    if (XR_FAILED(r)) return fail("the OpenXR runtime gives no OpenGL requirements", r);
    if (xr::currentGlVersion() < req.minApiVersionSupported) {
        why = "the headset needs a newer OpenGL than this context's";
        return nullptr;
    }

    XrSessionCreateInfo si = xrStruct<XrSessionCreateInfo>(XR_TYPE_SESSION_CREATE_INFO);
    // The session takes its GL context from this chained structure, so the context described by
    // the binding is the one that must draw into the eye images.
    si.next = x.binding.next;
    si.systemId = x.system;
    r = xrCreateSession(x.instance, &si, &x.session);
    if (XR_FAILED(r)) return fail("the headset's session cannot start", r);

    // The stage (floor level, the play area's centre) where there is one, else local.
    count = 0;
    // A failure here is not reported: the list then stays empty and the local space is chosen.
    xrEnumerateReferenceSpaces(x.session, 0, &count, nullptr);
    std::vector<XrReferenceSpaceType> spaces(count);
    xrEnumerateReferenceSpaces(x.session, count, &count, spaces.data());
    const bool stage = std::find(spaces.begin(), spaces.end(), XR_REFERENCE_SPACE_TYPE_STAGE) != spaces.end();
    XrReferenceSpaceCreateInfo rs = xrStruct<XrReferenceSpaceCreateInfo>(XR_TYPE_REFERENCE_SPACE_CREATE_INFO);
    // An all-zero quaternion is not a rotation. Setting w to 1 makes the offset the identity, so
    // the space sits exactly at the runtime's own origin.
    rs.poseInReferenceSpace.orientation.w = 1;
    rs.referenceSpaceType = stage ? XR_REFERENCE_SPACE_TYPE_STAGE : XR_REFERENCE_SPACE_TYPE_LOCAL;
    r = xrCreateReferenceSpace(x.session, &rs, &x.base);
    if (XR_FAILED(r)) return fail("the headset has no tracking space", r);
    // The view space follows the head; locating it in the base space is how readInput gets the
    // head pose.
    rs.referenceSpaceType = XR_REFERENCE_SPACE_TYPE_VIEW;
    r = xrCreateReferenceSpace(x.session, &rs, &x.view);
    if (XR_FAILED(r)) return fail("the headset has no view space", r);

    // Actions: one set; hand actions per hand, the gamepad's on its own path.
    x.tops = {x.path("/user/hand/left"), x.path("/user/hand/right"), x.path("/user/gamepad")};
    XrActionSetCreateInfo as = xrStruct<XrActionSetCreateInfo>(XR_TYPE_ACTION_SET_CREATE_INFO);
    std::snprintf(as.actionSetName, sizeof as.actionSetName, "%s", "gameplay");
    std::snprintf(as.localizedActionSetName, sizeof as.localizedActionSetName, "%s", "Gameplay");
    r = xrCreateActionSet(x.instance, &as, &x.set);
    if (XR_FAILED(r)) return fail("the headset's actions cannot be made", r);
    for (const auto& def : xr::actions()) {
        XrActionCreateInfo ac = xrStruct<XrActionCreateInfo>(XR_TYPE_ACTION_CREATE_INFO);
        std::snprintf(ac.actionName, sizeof ac.actionName, "%s", def.name);
        std::snprintf(ac.localizedActionName, sizeof ac.localizedActionName, "%s", def.label);
        switch (def.kind) {
        case ActionKind::Bool: ac.actionType = XR_ACTION_TYPE_BOOLEAN_INPUT; break;
        case ActionKind::Float: ac.actionType = XR_ACTION_TYPE_FLOAT_INPUT; break;
        case ActionKind::Vec2: ac.actionType = XR_ACTION_TYPE_VECTOR2F_INPUT; break;
        case ActionKind::Pose: ac.actionType = XR_ACTION_TYPE_POSE_INPUT; break;
        }
        const bool hands = def.hands == xr::Hands::Both;
        // Hand actions take the first two paths, left and right, which lie side by side in tops;
        // the others take only the third, the gamepad. readInput must query the same paths, or the
        // runtime rejects the query.
        ac.countSubactionPaths = hands ? 2 : 1;
        ac.subactionPaths = hands ? &x.tops[0] : &x.tops[2];
        r = xrCreateAction(x.set, &ac, &x.actions[size_t(def.act)]);
        if (XR_FAILED(r)) return fail(std::string("the headset's action ") + def.name + " cannot be made", r);
    }
    for (Profile p : {Profile::Touch, Profile::Go, Profile::Simple, Profile::Gamepad}) {
        std::vector<XrActionSuggestedBinding> list;
        for (const auto& b : xr::bindingsFor(p)) list.push_back({x.actions[size_t(b.act)], x.path(b.path)});
        XrInteractionProfileSuggestedBinding sb = xrStruct<XrInteractionProfileSuggestedBinding>(XR_TYPE_INTERACTION_PROFILE_SUGGESTED_BINDING);
        sb.interactionProfile = x.path(xr::profilePath(p));
        sb.countSuggestedBindings = uint32_t(list.size());
        sb.suggestedBindings = list.data();
        r = xrSuggestInteractionProfileBindings(x.instance, &sb);
        // A runtime may not know every profile; the others still work.
        if (XR_FAILED(r))
            x.notes.push_back(std::string("sendero: openxr: the runtime refused the bindings for ") + xr::profilePath(p) +
                              " (" + resultName(x.instance, r) + "); that controller will not be read");
    }
    // Attaching freezes the action set for this session: actions and suggested bindings have to be
    // complete by now, and later additions are refused.
    XrSessionActionSetsAttachInfo ai = xrStruct<XrSessionActionSetsAttachInfo>(XR_TYPE_SESSION_ACTION_SETS_ATTACH_INFO);
    ai.countActionSets = 1;
    ai.actionSets = &x.set;
    r = xrAttachSessionActionSets(x.session, &ai);
    if (XR_FAILED(r)) return fail("the headset's actions cannot be attached", r);
    for (int hand = 0; hand < 2; ++hand) {
        XrActionSpaceCreateInfo sp = xrStruct<XrActionSpaceCreateInfo>(XR_TYPE_ACTION_SPACE_CREATE_INFO);
        // As with the reference spaces, the identity rotation keeps the space on the controller's
        // own pose.
        sp.poseInActionSpace.orientation.w = 1;
        sp.subactionPath = x.tops[size_t(hand)];
        sp.action = x.actions[size_t(Act::Grip)];
        r = xrCreateActionSpace(x.session, &sp, &x.grip[size_t(hand)]);
        if (XR_FAILED(r)) return fail("the controllers cannot be tracked", r);
        sp.action = x.actions[size_t(Act::Aim)];
        r = xrCreateActionSpace(x.session, &sp, &x.aim[size_t(hand)]);
        if (XR_FAILED(r)) return fail("the controllers cannot be tracked", r);
    }

    // Swapchains: the first format of the runtime's (its preferred order) that we draw.
    count = 0;
    xrEnumerateSwapchainFormats(x.session, 0, &count, nullptr);
    std::vector<int64_t> formats(count);
    xrEnumerateSwapchainFormats(x.session, count, &count, formats.data());
    // Finds whether either usable format is offered at all. If the runtime lists sRGB before plain
    // RGBA8, this stops at sRGB, and the next choice still takes RGBA8.
    auto fmt = std::find_if(formats.begin(), formats.end(), [](int64_t f) { return f == kGlRgba8 || f == kGlSrgb8Alpha8; });
    if (fmt == formats.end()) return fail("the headset offers no colour format the game draws", XR_ERROR_SWAPCHAIN_FORMAT_UNSUPPORTED);
    // Our shading writes display values: prefer the plain format where it is offered.
    x.format = std::find(formats.begin(), formats.end(), kGlRgba8) != formats.end() ? kGlRgba8 : *fmt;

    if (x.refreshExt) {
        xrGetInstanceProcAddr(x.instance, "xrEnumerateDisplayRefreshRatesFB",
                              reinterpret_cast<PFN_xrVoidFunction*>(&x.enumerateRates));
        xrGetInstanceProcAddr(x.instance, "xrGetDisplayRefreshRateFB", reinterpret_cast<PFN_xrVoidFunction*>(&x.getRate));
        xrGetInstanceProcAddr(x.instance, "xrRequestDisplayRefreshRateFB",
                              reinterpret_cast<PFN_xrVoidFunction*>(&x.requestRate));
        // Only the complete set of functions is of use. With one missing the feature is switched
        // off, rates_ stays empty and setDisplayFrequency refuses every request.
        if (x.enumerateRates && x.getRate && x.requestRate) {
            count = 0;
            x.enumerateRates(x.session, 0, &count, nullptr);
            vr->rates_.resize(count);
            x.enumerateRates(x.session, count, &count, vr->rates_.data());
            x.getRate(x.session, &vr->rate_);
        } else {
            x.refreshExt = false;
        }
    }

    // Set before polling, because pollEvents runs only while session_ is true. The profiles are
    // still unknown here, so the model is worked out again when the runtime announces them.
    vr->session_ = true;
    vr->classifyModel();
    vr->pollEvents();  // READY: the session begins before the first frame
    return vr;
}

// Reports a failed call and tells the caller whether to go on. Positive result codes count as
// success. After a false the session and all its handles may be gone, so a caller that continues
// has to look at session_ first.
bool OpenXrVr::check(long result, const char* what) {
    const XrResult r = XrResult(result);
    if (XR_SUCCEEDED(r)) return true;
    // These two results cannot be recovered from, so they switch to the fallback; other failures
    // are reported and the session is kept.
    if (r == XR_ERROR_SESSION_LOST || r == XR_ERROR_INSTANCE_LOST) {
        loseSession("the headset's session was lost");
        return false;
    }
    events().hostError(std::string("sendero: openxr: ") + what + " failed (" + resultName(x_->instance, r) + ")");
    return false;
}

void OpenXrVr::pollEvents() {
    Impl& x = *x_;
    // Empties the whole queue, but stops as soon as an event has ended the session, since the
    // instance may have been destroyed with it.
    while (session_) {
        XrEventDataBuffer ev = xrStruct<XrEventDataBuffer>(XR_TYPE_EVENT_DATA_BUFFER);
        const XrResult r = xrPollEvent(x.instance, &ev);
        // An empty queue answers XR_EVENT_UNAVAILABLE, which is not a failure, so the loop ends
        // without a report.
        if (r != XR_SUCCESS) {
            if (XR_FAILED(r)) check(r, "reading the headset's events");
            return;
        }
        switch (ev.type) {
        case XR_TYPE_EVENT_DATA_SESSION_STATE_CHANGED:
            sessionState(int(reinterpret_cast<const XrEventDataSessionStateChanged&>(ev).state));
            break;
        case XR_TYPE_EVENT_DATA_INSTANCE_LOSS_PENDING:
            loseSession("the OpenXR runtime is going away");
            break;
        case XR_TYPE_EVENT_DATA_INTERACTION_PROFILE_CHANGED:
            // The event does not say which device changed, so each top-level path is asked again.
            // A device with no profile, or whose profile cannot be read, falls back to None.
            for (int t = 0; t < xr::kTopCount; ++t) {
                XrInteractionProfileState st = xrStruct<XrInteractionProfileState>(XR_TYPE_INTERACTION_PROFILE_STATE);
                Profile p = Profile::None;
                if (XR_SUCCEEDED(xrGetCurrentInteractionProfile(x.session, x.tops[size_t(t)], &st)) &&
                    st.interactionProfile != XR_NULL_PATH) {
                    char buf[XR_MAX_PATH_LENGTH] = {};
                    uint32_t n = 0;
                    if (XR_SUCCEEDED(xrPathToString(x.instance, st.interactionProfile, sizeof buf, &n, buf)))
                        p = xr::profileNamed(buf);
                }
                frame_.profile[size_t(t)] = p;
            }
            classifyModel();
            break;
        case XR_TYPE_EVENT_DATA_DISPLAY_REFRESH_RATE_CHANGED_FB:
            // The display may change its rate on its own, so this value replaces the one assumed
            // after a request.
            rate_ = reinterpret_cast<const XrEventDataDisplayRefreshRateChangedFB&>(ev).toDisplayRefreshRate;
            break;
        default:
            break;
        }
    }
}

// Follows the runtime's session states. Only READY, STOPPING, LOSS_PENDING and EXITING call for
// action; in the others the state is just recorded.
void OpenXrVr::sessionState(int s) {
    Impl& x = *x_;
    x.state = XrSessionState(s);
    switch (x.state) {
    case XR_SESSION_STATE_READY: {
        XrSessionBeginInfo bi = xrStruct<XrSessionBeginInfo>(XR_TYPE_SESSION_BEGIN_INFO);
        bi.primaryViewConfigurationType = XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO;
        // Frames may be waited for only after this succeeds; until then beginFrame stays with the
        // fallback.
        if (check(xrBeginSession(x.session, &bi), "starting the headset's session")) x.running = true;
        break;
    }
    case XR_SESSION_STATE_STOPPING:
        // Both flags are cleared before the session ends, so no frame is begun on it. The controls
        // are cleared too, so that a button held at this moment does not stay pressed. The session
        // is kept, and a later READY can start it again.
        x.running = false;
        x.waited = false;
        controls_.clear();
        check(xrEndSession(x.session), "ending the headset's session");
        break;
    case XR_SESSION_STATE_LOSS_PENDING:
        loseSession("the headset's session was lost");
        break;
    case XR_SESSION_STATE_EXITING:
        // The runtime asked the game to leave: it quits, nothing to fall back to.
        exitRequested_ = true;
        // The instance stays until the object is destroyed, and pollEvents stops because session_
        // turns false.
        x.destroySession();
        session_ = false;
        controls_.clear();
        break;
    default:
        break;
    }
}

// Switches to the fallback for good. Only the first call acts, so several failures in one frame
// give a single message.
void OpenXrVr::loseSession(const std::string& why) {
    if (!session_) return;
    events().hostError("sendero: " + why + "; using the simulated headset");
    x_->destroySession();
    // The game does not come back to the headset: let the runtime go too.
    if (x_->instance) xrDestroyInstance(x_->instance);
    // Cleared so that the destructor of Impl does not destroy the instance a second time.
    x_->instance = XR_NULL_HANDLE;
    session_ = false;
    controls_.clear();
}

void OpenXrVr::classifyModel() { model_ = xr::classify(frame_.profile, positionTracking_); }

// Starts a game frame: tells the notes kept since opening, handles events, then blocks in
// xrWaitFrame, which paces the game to the display. Events come first because they may start, stop
// or end the session.
void OpenXrVr::beginFrame() {
    Impl& x = *x_;
    for (auto& n : x.notes) events().hostError(n);
    x.notes.clear();
    if (session_) pollEvents();
    // The session may exist without running, before READY or after STOPPING. Such a frame goes to
    // the fallback, and waited stays false, so beginRender declines it.
    if (!session_ || !x.running) {
        fallback_.beginFrame();
        return;
    }
    x.frame = xrStruct<XrFrameState>(XR_TYPE_FRAME_STATE);
    XrFrameWaitInfo wi = xrStruct<XrFrameWaitInfo>(XR_TYPE_FRAME_WAIT_INFO);
    if (!check(xrWaitFrame(x.session, &wi, &x.frame), "waiting for the headset's frame")) {
        fallback_.beginFrame();
        return;
    }
    x.waited = true;
    readInput();
}

// Takes one snapshot of the controllers, passes it to controls_, and then updates the poses. It
// needs a frame that has been waited for, as the poses are predicted for that frame's display
// time.
void OpenXrVr::readInput() {
    Impl& x = *x_;
    XrActiveActionSet active{x.set, XR_NULL_PATH};
    XrActionsSyncInfo sync = xrStruct<XrActionsSyncInfo>(XR_TYPE_ACTIONS_SYNC_INFO);
    sync.countActiveActionSets = 1;
    sync.activeActionSets = &active;
    // The states read below change only with this call. A session without input focus still
    // succeeds here, and its actions then read as inactive.
    if (!check(xrSyncActions(x.session, &sync), "reading the controllers")) return;
    for (const auto& def : xr::actions()) {
        if (def.kind == ActionKind::Pose) continue;
        // Actions of both hands cover paths 0 and 1; the others cover only path 2, the gamepad.
        const int first = def.hands == xr::Hands::Both ? 0 : 2, last = def.hands == xr::Hands::Both ? 1 : 2;
        for (int t = first; t <= last; ++t) {
            XrActionStateGetInfo gi = xrStruct<XrActionStateGetInfo>(XR_TYPE_ACTION_STATE_GET_INFO);
            gi.action = x.actions[size_t(def.act)];
            gi.subactionPath = x.tops[size_t(t)];
            xr::ActState& s = frame_.at(xr::Top(t), def.act);
            // Cleared before reading, so a failed query leaves the control inactive and at rest
            // instead of keeping the previous frame's value.
            s = {};
            if (def.kind == ActionKind::Bool) {
                XrActionStateBoolean b = xrStruct<XrActionStateBoolean>(XR_TYPE_ACTION_STATE_BOOLEAN);
                if (XR_FAILED(xrGetActionStateBoolean(x.session, &gi, &b))) continue;
                s.active = b.isActive;
                s.current = b.currentState;
                s.changed = b.changedSinceLastSync;
            } else if (def.kind == ActionKind::Float) {
                XrActionStateFloat f = xrStruct<XrActionStateFloat>(XR_TYPE_ACTION_STATE_FLOAT);
                if (XR_FAILED(xrGetActionStateFloat(x.session, &gi, &f))) continue;
                s.active = f.isActive;
                s.value = f.isActive ? f.currentState : 0.0f;
            } else {
                XrActionStateVector2f v = xrStruct<XrActionStateVector2f>(XR_TYPE_ACTION_STATE_VECTOR2F);
                if (XR_FAILED(xrGetActionStateVector2f(x.session, &gi, &v))) continue;
                s.active = v.isActive;
                s.x = v.isActive ? v.currentState.x : 0.0f;
                s.y = v.isActive ? v.currentState.y : 0.0f;
            }
        }
    }
    // Runs once per frame, after all states have been read, so that it sees a complete snapshot.
    controls_.update(frame_);

    // Poses at the time the frame will be shown; a pose that is not tracked keeps its last.
    const XrTime t = x.frame.predictedDisplayTime;
    // Writes out only when the space could be located with both position and orientation valid. On
    // false the caller's pose is unchanged, which is what lets one source be tried after another.
    auto locate = [&](XrSpace space, Pose& out) {
        if (!space || t <= 0) return false;
        XrSpaceLocation loc = xrStruct<XrSpaceLocation>(XR_TYPE_SPACE_LOCATION);
        if (XR_FAILED(xrLocateSpace(space, x.base, t, &loc))) return false;
        const XrSpaceLocationFlags need = XR_SPACE_LOCATION_POSITION_VALID_BIT | XR_SPACE_LOCATION_ORIENTATION_VALID_BIT;
        if ((loc.locationFlags & need) != need) return false;
        out = toGame(loc.pose);
        return true;
    };
    locate(x.view, poses_[size_t(TrackedDevice::Head)]);
    for (int hand = 0; hand < 2; ++hand) {
        Pose& p = poses_[size_t(hand == 0 ? TrackedDevice::Left : TrackedDevice::Right)];
        // The anchor points where the controller points; the grip stands in when the
        // runtime cannot tell the aim.
        if (!locate(x.aim[size_t(hand)], p)) locate(x.grip[size_t(hand)], p);
    }
}

// ---------------------------------------------------------------------------
// Queries

bool OpenXrVr::get(Button b, Controller c) const { return session_ ? controls_.get(b, c) : fallback_.get(b, c); }
// The choice is made on each call, so a game that keeps asking moves over to the fallback by
// itself once the session is lost.
bool OpenXrVr::getDown(Button b, Controller c) const {
    return session_ ? controls_.getDown(b, c) : fallback_.getDown(b, c);
}
bool OpenXrVr::getUp(Button b, Controller c) const { return session_ ? controls_.getUp(b, c) : fallback_.getUp(b, c); }
float OpenXrVr::axis1D(Axis1D a, Controller c) const {
    return session_ ? controls_.axis1D(a, c) : fallback_.axis1D(a, c);
}
Vec2 OpenXrVr::axis2D(Axis2D a, Controller c) const {
    return session_ ? controls_.axis2D(a, c) : fallback_.axis2D(a, c);
}
Controller OpenXrVr::activeController() const {
    if (!session_) return fallback_.activeController();
    // With no controller in use, the answer is the right-hand one that suits the headset model.
    if (auto c = controls_.active()) return *c;
    return model_ == HeadsetModel::Go ? Controller::RTrackedRemote : Controller::RTouch;
}
HeadsetModel OpenXrVr::headsetModel() const { return session_ ? model_ : fallback_.headsetModel(); }
Pose OpenXrVr::trackedPose(TrackedDevice d) const {
    if (!session_) return fallback_.trackedPose(d);
    // A device outside the three stored poses gets a default pose instead of reading past the
    // array.
    return int(d) >= 0 && int(d) < 3 ? poses_[size_t(d)] : Pose{};
}

// Takes the best source available: the rate the runtime told, then the one implied by the frame
// period, then a usual rate for the model.
float OpenXrVr::displayFrequency() const {
    if (!session_) return fallback_.displayFrequency();
    if (rate_ > 0) return rate_;
    // The period is in nanoseconds: 11111111 gives about 90 Hz. It is still zero before the first
    // frame has been waited for.
    if (x_->frame.predictedDisplayPeriod > 0) return float(1e9 / double(x_->frame.predictedDisplayPeriod));
    return model_ == HeadsetModel::Go ? 72.0f : 90.0f;
}

void OpenXrVr::setDisplayFrequency(float hz) {
    // The setting is announced as the game asked for it, before it is known whether the display
    // will accept it.
    events().setting("displayFrequency", hz);
    if (!session_) {
        fallback_.setDisplayFrequency(hz);
        return;
    }
    Impl& x = *x_;
    const float now = displayFrequency();
    // A rate the display does not list is never asked for; each such value is told once.
    auto refuse = [&](const std::string& what) {
        if (x.refusedRates.insert(hz).second)
            events().hostError("sendero: openxr: display frequency " + formatFloat(hz) + " refused: " + what +
                               "; it stays " + formatFloat(now));
    };
    if (!x.refreshExt) return refuse("the headset does not let the game choose its refresh rate");
    // The comparison is exact: if the display lists 72 and 90, asking for 89.9 is refused and not
    // rounded to 90.
    if (std::find(rates_.begin(), rates_.end(), hz) == rates_.end())
        return refuse("the headset offers " + listRates(rates_));
    // The new rate is assumed as soon as the request is accepted; the runtime's change event later
    // sets the actual one.
    if (check(x.requestRate(x.session, hz), "asking for a display frequency")) rate_ = hz;
}

void OpenXrVr::setEyeTextureScale(float scale) {
    events().setting("eyeTextureScale", scale);
    eyeScale_ = scale;
    // The fallback is told as well, so the scale still holds if the session is lost.
    fallback_.setEyeTextureScale(scale);
}

void OpenXrVr::eyeSize(int& width, int& height) const {
    const auto& v = x_->views[0];
    // Recommended x scale, at least a pixel, at most what the runtime allows; a scale
    // that is not a number leaves the recommended size.
    auto side = [&](uint32_t rec, uint32_t max) {
        // For a recommended 1440 and a maximum of 2048, a scale of 1.2 gives 1728, 1.5 gives 2160
        // and is cut to 2048, and 0 or less gives 1.
        const double s = std::isfinite(eyeScale_) ? double(eyeScale_) : 1.0;
        const double px = std::round(double(rec) * s);
        return int(std::clamp(px, 1.0, double(std::max<uint32_t>(max, 1))));
    };
    width = side(v.recommendedImageRectWidth, v.maxImageRectWidth);
    height = side(v.recommendedImageRectHeight, v.maxImageRectHeight);
}

// ---------------------------------------------------------------------------
// The frame

bool OpenXrVr::beginRender() {
    Impl& x = *x_;
    // Returns true only when both eyes can be drawn. False may mean that no frame was begun or
    // that one was begun with nothing to show, so endRender has to follow in either case; it tells
    // the two apart by begun.
    if (!session_ || !x.waited) return false;
    // Each waited frame can be begun once; a second call before the next beginFrame returns false.
    x.waited = false;
    XrFrameBeginInfo bi = xrStruct<XrFrameBeginInfo>(XR_TYPE_FRAME_BEGIN_INFO);
    if (!check(xrBeginFrame(x.session, &bi), "beginning the headset's frame")) return false;
    x.begun = true;
    x.drawing = false;
    // The runtime does not want an image now, for instance while the headset is not visible. The
    // frame is still open and endRender ends it without layers.
    if (!x.frame.shouldRender) return false;

    XrViewLocateInfo li = xrStruct<XrViewLocateInfo>(XR_TYPE_VIEW_LOCATE_INFO);
    li.viewConfigurationType = XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO;
    li.displayTime = x.frame.predictedDisplayTime;
    li.space = x.base;
    XrViewState vs = xrStruct<XrViewState>(XR_TYPE_VIEW_STATE);
    uint32_t n = 0;
    for (auto& v : x.located) v = xrStruct<XrView>(XR_TYPE_VIEW);
    // The eyes are located in the base space, the same one the head and hands use, so all poses
    // agree.
    if (!check(xrLocateViews(x.session, &li, &vs, 2, &n, x.located.data()), "locating the eyes") || n != 2) return false;
    const XrViewStateFlags need = XR_VIEW_STATE_POSITION_VALID_BIT | XR_VIEW_STATE_ORIENTATION_VALID_BIT;
    if ((vs.viewStateFlags & need) != need) return false;  // nothing to draw from: an empty frame

    // The eye-texture scale takes effect at the next frame drawn: new swapchains.
    int w = 0, h = 0;
    eyeSize(w, h);
    for (int i = 0; i < 2; ++i) {
        Swapchain& sc = x.swapchains[size_t(i)];
        // Swapchain images cannot be resized, so a different size means destroying the chain;
        // resetting the entry makes the next step create a new one.
        if (sc.handle && (sc.width != w || sc.height != h)) {
            xrDestroySwapchain(sc.handle);
            sc = Swapchain{};
        }
        if (!sc.handle) {
            XrSwapchainCreateInfo ci = xrStruct<XrSwapchainCreateInfo>(XR_TYPE_SWAPCHAIN_CREATE_INFO);
            // Besides being drawn to, the images may be copied from, as the window's picture of
            // the left eye is.
            ci.usageFlags = XR_SWAPCHAIN_USAGE_COLOR_ATTACHMENT_BIT | XR_SWAPCHAIN_USAGE_TRANSFER_SRC_BIT;
            ci.format = x.format;
            ci.sampleCount = 1;
            ci.width = uint32_t(w);
            ci.height = uint32_t(h);
            ci.faceCount = 1;
            ci.arraySize = 1;
            ci.mipCount = 1;
            if (!check(xrCreateSwapchain(x.session, &ci, &sc.handle), "making the eye images")) return false;
            uint32_t count = 0;
            xrEnumerateSwapchainImages(sc.handle, 0, &count, nullptr);
            sc.images.assign(count, xrStruct<XrSwapchainImageOpenGLKHR>(XR_TYPE_SWAPCHAIN_IMAGE_OPENGL_KHR));
            if (!check(xrEnumerateSwapchainImages(sc.handle, count, &count,
                                                  reinterpret_cast<XrSwapchainImageBaseHeader*>(sc.images.data())),
                       "reading the eye images"))
                return false;
            // Recorded only after the images have been read. If that failed, the size stays 0, and
            // since eyeSize gives at least 1 the mismatch makes the next frame build the chain
            // again.
            sc.width = w;
            sc.height = h;
        }
    }
    for (int i = 0; i < 2; ++i) {
        Swapchain& sc = x.swapchains[size_t(i)];
        uint32_t index = 0;
        if (!check(xrAcquireSwapchainImage(sc.handle, nullptr, &index), "taking an eye image")) return false;
        // Marked before the wait, so that an image is handed back by endRender even when a later
        // step fails.
        sc.acquired = true;
        XrSwapchainImageWaitInfo wi = xrStruct<XrSwapchainImageWaitInfo>(XR_TYPE_SWAPCHAIN_IMAGE_WAIT_INFO);
        wi.timeout = XR_INFINITE_DURATION;
        // An acquired image may still be in use by the compositor; drawing is allowed only after
        // this wait.
        if (!check(xrWaitSwapchainImage(sc.handle, &wi), "waiting for an eye image")) return false;
        XrEye& e = eyes_[size_t(i)];
        const XrView& v = x.located[size_t(i)];
        // The renderer gets the pose in game coordinates, while located keeps the runtime's own
        // for submission.
        e.pose = toGame(v.pose);
        e.angleLeft = v.fov.angleLeft;
        e.angleRight = v.fov.angleRight;
        e.angleUp = v.fov.angleUp;
        e.angleDown = v.fov.angleDown;
        // The runtime decides which image of the chain comes next, so the texture can differ from
        // frame to frame and must not be remembered.
        e.texture = sc.images[index].image;
        e.width = sc.width;
        e.height = sc.height;
    }
    x.drawing = true;
    return true;
}

void OpenXrVr::endRender() {
    Impl& x = *x_;
    // Does nothing without a begun frame, so it can be called after every beginRender, whatever
    // that returned.
    if (!session_ || !x.begun) return;
    x.begun = false;
    bool drawn = x.drawing;
    for (auto& sc : x.swapchains)
        if (sc.acquired) {
            sc.acquired = false;
            XrSwapchainImageReleaseInfo ri = xrStruct<XrSwapchainImageReleaseInfo>(XR_TYPE_SWAPCHAIN_IMAGE_RELEASE_INFO);
            // A frame whose image could not be handed back is still ended, but without a picture.
            if (!check(xrReleaseSwapchainImage(sc.handle, &ri), "handing back an eye image")) drawn = false;
            // The failed release may have lost the session, and with it the swapchains being
            // looped over.
            if (!session_) return;
        }
    std::array<XrCompositionLayerProjectionView, 2> pv{};
    XrCompositionLayerProjection layer = xrStruct<XrCompositionLayerProjection>(XR_TYPE_COMPOSITION_LAYER_PROJECTION);
    // The frame info points to the layer, and the layer to the views, so all three locals have to
    // live until xrEndFrame returns.
    const XrCompositionLayerBaseHeader* layers[] = {reinterpret_cast<XrCompositionLayerBaseHeader*>(&layer)};
    XrFrameEndInfo ei = xrStruct<XrFrameEndInfo>(XR_TYPE_FRAME_END_INFO);
    ei.displayTime = x.frame.predictedDisplayTime;
    ei.environmentBlendMode = XR_ENVIRONMENT_BLEND_MODE_OPAQUE;
    if (drawn) {
        for (int i = 0; i < 2; ++i) {
            pv[size_t(i)] = xrStruct<XrCompositionLayerProjectionView>(XR_TYPE_COMPOSITION_LAYER_PROJECTION_VIEW);
            // The unconverted pose goes back, because the compositor corrects for head movement
            // from the exact view the image was drawn with.
            pv[size_t(i)].pose = x.located[size_t(i)].pose;
            pv[size_t(i)].fov = x.located[size_t(i)].fov;
            pv[size_t(i)].subImage.swapchain = x.swapchains[size_t(i)].handle;
            pv[size_t(i)].subImage.imageRect = {{0, 0}, {x.swapchains[size_t(i)].width, x.swapchains[size_t(i)].height}};
        }
        layer.space = x.base;
        layer.viewCount = 2;
        layer.views = pv.data();
        // Left at zero when nothing was drawn, which the runtime takes as an empty frame.
        ei.layerCount = 1;
        ei.layers = layers;
    }
    x.drawing = false;
    check(xrEndFrame(x.session, &ei), "showing the headset's frame");
}

// ---------------------------------------------------------------------------

void StereoRenderer::renderFrame() {
    // Remembered for renderOverlays, which has to follow in the same frame: it completes the eyes
    // or the window to match and ends the headset's frame.
    stereo_ = vr_.beginRender();
    if (!stereo_) {
        mono_.renderFrame();
        return;
    }
    for (int i = 0; i < 2; ++i)
        if (eyes_.draw) eyes_.draw(vr_.eye(i));
}

void StereoRenderer::renderOverlays(const Overlays& drawn) {
    if (!stereo_) {
        vr_.endRender();  // a frame begun with nothing to show still ends
        mono_.renderOverlays(drawn);
        return;
    }
    // Cleared here, so overlays drawn again without a new renderFrame go to the window.
    stereo_ = false;
    for (int i = 0; i < 2; ++i)
        if (eyes_.overlay) eyes_.overlay(vr_.eye(i), drawn);
    // The window shows the left eye, read before the image goes back to the runtime.
    if (eyes_.mirror) eyes_.mirror(vr_.eye(0));
    // Comes last, since the eye textures belong to the runtime again once their images are
    // released.
    vr_.endRender();
    ++stereoFrames_;
}

}  // namespace sendero::host

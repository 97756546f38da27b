// A small OpenXR runtime for the backend's tests: one stereo headset whose inputs,
// poses and session events come from the Control object, with OpenGL swapchains made
// in the application's current context. Written from OpenXR's loader-runtime
// interface and its core API; only what the backend uses, checked as strictly as
// that API demands of a conforming runtime.
#include "control.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <epoxy/glx.h>

#define XR_USE_GRAPHICS_API_OPENGL
#define XR_USE_PLATFORM_XLIB
#define XR_USE_PLATFORM_EGL
#include <openxr/openxr.h>
#include <openxr/openxr_platform.h>
#include <openxr/openxr_reflection.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <set>

// The loader's side of the negotiation (the 1.0.20 headers do not ship it).
enum XrLoaderInterfaceStructs {
    // The values are part of the binary contract with the loader. They count up from 0, so
    // LOADER_INFO is 1 and RUNTIME_REQUEST is 3, and the negotiation compares them directly.
    // Reordering or inserting an entry would make it refuse the loader.
    XR_LOADER_INTERFACE_STRUCT_UNINTIALIZED = 0,
    XR_LOADER_INTERFACE_STRUCT_LOADER_INFO,
    XR_LOADER_INTERFACE_STRUCT_API_LAYER_REQUEST,
    XR_LOADER_INTERFACE_STRUCT_RUNTIME_REQUEST,
};
// Filled by the loader and only read here. The two sides share nothing but memory layout, so the
// order and types of the members must stay as they are; structSize is compared with sizeof to
// catch a mismatch.
struct XrNegotiateLoaderInfo {
    XrLoaderInterfaceStructs structType;
    uint32_t structVersion;
    size_t structSize;
    uint32_t minInterfaceVersion;
    uint32_t maxInterfaceVersion;
    XrVersion minApiVersion;
    XrVersion maxApiVersion;
};
// Travels both ways: the loader sets the first three members, which are checked, and the runtime
// writes the last three once it has accepted the loader's version ranges.
struct XrNegotiateRuntimeRequest {
    XrLoaderInterfaceStructs structType;
    uint32_t structVersion;
    size_t structSize;
    uint32_t runtimeInterfaceVersion;
    XrVersion runtimeApiVersion;
    PFN_xrGetInstanceProcAddr getInstanceProcAddr;
};

namespace sendero::xrtest {

/// An OpenXR structure with its type set and every other member zeroed.
template <class T> T xrStruct(XrStructureType type) {
    // Value initialisation also leaves the next pointer null, so a structure built here starts
    // without an extension chain.
    T v{};
    v.type = type;
    return v;
}

namespace {

// A function-local static is built on first use, which avoids depending on initialisation order
// between translation units. Control::reset assigns into this same object, so a pointer from
// sendero_xrtest_control stays valid across resets.
Control& control() {
    static Control c;
    return c;
}

struct Instance;
struct Session;

struct ActionSet;
// An action belongs to its ActionSet, and its address is the XrAction handle. It is held by
// unique_ptr so that the address does not move when the vector of actions grows.
struct Action {
    ActionSet* set = nullptr;
    std::string name;
    XrActionType type{};
    std::vector<XrPath> subactions;
    // A snapshot written at xrSyncActions and read by the state getters. For a boolean action x is
    // 0 or 1, for a float action it is the value, and y is used only by 2D actions.
    struct Value {
        bool active = false;
        float x = 0, y = 0;
        // The orientation comes first in XrPosef, so this is the identity rotation (x, y, z, w =
        // 0, 0, 0, 1) at the origin.
        XrPosef pose{{0, 0, 0, 1}, {0, 0, 0}};
        bool poseValid = false;
        // Set by comparing with the previous sync, so it keeps its value until the next one
        // however often the application reads the state.
        bool changed = false;
    };
    // Entries appear only when syncAction runs. Until then a lookup finds nothing and stateOf
    // answers with an inactive default value.
    std::map<XrPath, Value> state;  // by subaction path, XR_NULL_PATH for all of them
};

// Once attached is true the set is frozen: createAction and suggestBindings refuse it. Destroying
// the session clears the flag again, so the same set can be attached to a later session.
struct ActionSet {
    Instance* instance = nullptr;
    std::string name;
    std::vector<std::unique_ptr<Action>> actions;
    bool attached = false;
};

// The kind decides which members count: refType for a reference space, action and subaction for an
// action space. The offset applies to both and is composed on the right of the base pose.
struct Space {
    Session* session = nullptr;
    enum Kind { Reference, ActionPose } kind = Reference;
    XrReferenceSpaceType refType{};
    Action* action = nullptr;
    XrPath subaction = XR_NULL_PATH;
    XrPosef offset{{0, 0, 0, 1}, {0, 0, 0}};
};

// The queue of acquired images is first in, first out, and waited speaks of the image at its
// front. lastReleased stays -1 until a first release, which is how endFrame tells that there is
// nothing to show yet. next is the index the following acquire hands out.
struct Swapchain {
    Session* session = nullptr;
    int width = 0, height = 0;
    std::vector<GLuint> images;
    std::deque<uint32_t> acquired;
    bool waited = false;
    int lastReleased = -1;
    uint32_t next = 0;
};

// The running flag is kept apart from the state because they end at different moments: a session
// in STOPPING still runs until the application calls xrEndSession. Setting lost makes sessionCheck
// fail from then on, and no code here clears it.
struct Session {
    Instance* instance = nullptr;
    XrSessionState state = XR_SESSION_STATE_UNKNOWN;
    bool running = false, exitRequested = false, lost = false, frameBegun = false;
    int waits = 0;
    // Nanoseconds, starting at one second. locateSpace and endFrame refuse times of zero or less,
    // so the clock has to start above zero; waitFrame only moves it forward.
    XrTime time = 1'000'000'000;
    std::vector<std::unique_ptr<Space>> spaces;
    std::vector<std::unique_ptr<Swapchain>> swapchains;
    // Plain pointers into the instance's actionSets, which own the objects. A non-empty list also
    // records that attaching has happened, since a session accepts it only once.
    std::vector<ActionSet*> attached;
};

// The root of ownership: action sets, the single session and, through it, spaces and swapchains
// all go when the instance goes. Paths, suggestions and events are kept per instance, so a path
// value means nothing to another instance.
struct Instance {
    std::set<std::string> extensions;
    // The two path tables mirror each other: the name of path p is at index p - 1 here, and the
    // map leads back from name to p. Only pathFor adds to them, and names are not removed while
    // the instance lives.
    std::vector<std::string> pathNames;
    std::map<std::string, XrPath> paths;
    std::vector<std::unique_ptr<ActionSet>> actionSets;
    // An entry exists only for a profile whose whole suggestion was accepted. The action pointers
    // are not owned, so destroying an action or its set must remove them from these lists first.
    std::map<std::string, std::vector<std::pair<Action*, std::string>>> suggestions;  // by profile
    std::unique_ptr<Session> session;
    // One queue for session states, profile changes and refresh rate changes, delivered in the
    // order they were pushed.
    std::deque<XrEventDataBuffer> events;
    bool graphicsAsked = false, systemAsked = false;
};

// The list of live instances, from which the handle lookups start. They compare addresses before
// using the object, so a handle that matches nothing here becomes XR_ERROR_HANDLE_INVALID.
std::vector<std::unique_ptr<Instance>> gInstances;

// Compares addresses only and does not look through h, because h comes from the application and
// may point at nothing.
template <class H> bool live(H h) {
    for (auto& i : gInstances)
        if ((void*)i.get() == (void*)h) return true;
    return false;
}

Instance* instanceOf(XrInstance h) { return live(h) ? reinterpret_cast<Instance*>(h) : nullptr; }
// Finds a session through its owning instance and returns null for an unknown handle, which
// sessionCheck then turns into XR_ERROR_HANDLE_INVALID.
Session* sessionOf(XrSession h) {
    for (auto& i : gInstances)
        if (i->session && (void*)i->session.get() == (void*)h) return i->session.get();
    return nullptr;
}

// Gives each distinct string one number for the life of the instance. The name is pushed before
// the size is read, so the first string becomes 1 and the value 0 stays free for XR_NULL_PATH.
// Asking for the same string again returns the same number.
XrPath pathFor(Instance& in, const std::string& s) {
    auto it = in.paths.find(s);
    if (it != in.paths.end()) return it->second;
    in.pathNames.push_back(s);
    XrPath p = XrPath(in.pathNames.size());
    in.paths[s] = p;
    return p;
}
// Undoes pathFor: path 1 is at index 0. XR_NULL_PATH and numbers not handed out give an empty
// string, which callers take to mean an invalid path, since stringToPath refuses empty strings.
std::string nameOf(const Instance& in, XrPath p) {
    return p >= 1 && p <= in.pathNames.size() ? in.pathNames[size_t(p - 1)] : std::string();
}

// Copies a typed event over the start of a zeroed generic buffer. Events begin with the same type
// and next members as the buffer, so the type can be read back from it, as destroySession does.
// The size must not exceed that of XrEventDataBuffer.
void pushEvent(Instance& in, const void* ev, size_t size) {
    XrEventDataBuffer b{};
    std::memcpy(&b, ev, size);
    in.events.push_back(b);
}

// Changes the state and queues the matching event in one step, so the application hears of each
// transition. Code that assigned s.state directly would leave the application waiting for an event
// that is not queued. The event carries the session's simulated time.
void setState(Session& s, XrSessionState st) {
    s.state = st;
    XrEventDataSessionStateChanged e = xrStruct<XrEventDataSessionStateChanged>(XR_TYPE_EVENT_DATA_SESSION_STATE_CHANGED);
    e.session = reinterpret_cast<XrSession>(&s);
    e.state = st;
    e.time = s.time;
    pushEvent(*s.instance, &e, sizeof e);
}

// ---------------------------------------------------------------------------
// What each profile has: OpenXR's published interaction profile paths.

const std::map<std::string, std::vector<std::string>>& profileTable() {
    // Built once, at the first call, by a lambda that is run on the spot. suggestBindings looks
    // for an exact match, so a parent path such as ".../input/thumbstick" has to be listed beside
    // its "/x" and "/y" to be bindable as a 2D input.
    static const std::map<std::string, std::vector<std::string>> t = [] {
        std::map<std::string, std::vector<std::string>> m;
        // Adds every item once for each hand, the left hand's first: one "/input/aim/pose" becomes
        // "/user/hand/left/input/aim/pose" and "/user/hand/right/input/aim/pose".
        auto both = [](std::vector<std::string>& out, std::initializer_list<const char*> items) {
            for (const char* hand : {"/user/hand/left", "/user/hand/right"})
                for (const char* i : items) out.push_back(std::string(hand) + i);
        };
        // The two hands differ here: x, y and menu exist only on the left, a, b and system only on
        // the right. A suggestion of "/user/hand/right/input/x/click" is therefore refused, and
        // the whole profile with it.
        auto& touch = m["/interaction_profiles/oculus/touch_controller"];
        for (const char* i : {"/input/x/click", "/input/x/touch", "/input/y/click", "/input/y/touch", "/input/menu/click"})
            touch.push_back(std::string("/user/hand/left") + i);
        for (const char* i : {"/input/a/click", "/input/a/touch", "/input/b/click", "/input/b/touch", "/input/system/click"})
            touch.push_back(std::string("/user/hand/right") + i);
        both(touch, {"/input/squeeze/value", "/input/trigger/value", "/input/trigger/touch", "/input/thumbstick",
                     "/input/thumbstick/x", "/input/thumbstick/y", "/input/thumbstick/click", "/input/thumbstick/touch",
                     "/input/thumbrest/touch", "/input/grip/pose", "/input/aim/pose", "/output/haptic"});
        both(m["/interaction_profiles/oculus/go_controller"],
             {"/input/system/click", "/input/trigger/click", "/input/back/click", "/input/trackpad", "/input/trackpad/x",
              "/input/trackpad/y", "/input/trackpad/click", "/input/trackpad/touch", "/input/grip/pose",
              "/input/aim/pose"});
        both(m["/interaction_profiles/khr/simple_controller"],
             {"/input/select/click", "/input/menu/click", "/input/grip/pose", "/input/aim/pose", "/output/haptic"});
        // The gamepad has one top-level path, "/user/gamepad", so its left and right parts are
        // told apart by the input's name and not by a hand.
        auto& pad = m["/interaction_profiles/microsoft/xbox_controller"];
        for (const char* i :
             {"/input/menu/click", "/input/view/click", "/input/a/click", "/input/b/click", "/input/x/click",
              "/input/y/click", "/input/dpad_down/click", "/input/dpad_right/click", "/input/dpad_up/click",
              "/input/dpad_left/click", "/input/shoulder_left/click", "/input/shoulder_right/click",
              "/input/thumbstick_left/click", "/input/thumbstick_right/click", "/input/trigger_left/value",
              "/input/trigger_right/value", "/input/thumbstick_left", "/input/thumbstick_left/x",
              "/input/thumbstick_left/y", "/input/thumbstick_right", "/input/thumbstick_right/x",
              "/input/thumbstick_right/y", "/output/haptic_left", "/output/haptic_right"})
            pad.push_back(std::string("/user/gamepad") + i);
        return m;
    }();
    return t;
}

// ---------------------------------------------------------------------------
// Poses

XrQuaternionf mul(XrQuaternionf a, XrQuaternionf b) {
    // The Hamilton product a * b. As a rotation it applies b first and then a, so the order of the
    // arguments matters.
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
XrVector3f rotate(XrQuaternionf q, XrVector3f v) {
    // Computes q * p * conjugate(q) with the vector as a quaternion of w = 0. The conjugate is the
    // inverse only for a unit quaternion, so orientations from a test have to be normalised. A
    // quarter turn about y, (0, 0.7071, 0, 0.7071), takes (0, 0, -1) to about (-1, 0, 0).
    XrQuaternionf p{v.x, v.y, v.z, 0};
    XrQuaternionf c{-q.x, -q.y, -q.z, q.w};
    XrQuaternionf r = mul(mul(q, p), c);
    return {r.x, r.y, r.z};
}
XrPosef compose(const XrPosef& a, const XrPosef& b) {  // b expressed in a
    // b's position is given along a's axes, so it must be turned by a before a's position is
    // added. With a at (0, 1.6, 0) and unrotated, b at (0.032, 0, 0) lands at (0.032, 1.6, 0).
    XrVector3f t = rotate(a.orientation, b.position);
    return {mul(a.orientation, b.orientation), {a.position.x + t.x, a.position.y + t.y, a.position.z + t.z}};
}
XrPosef inverse(const XrPosef& a) {
    // Undoes a pose, so that compose(inverse(a), a) is the identity for a unit orientation. The
    // position has to be turned by the conjugate before it is negated; negating it alone would be
    // right only for an unrotated pose.
    XrQuaternionf c{-a.orientation.x, -a.orientation.y, -a.orientation.z, a.orientation.w};
    XrVector3f t = rotate(c, a.position);
    return {c, {-t.x, -t.y, -t.z}};
}
XrPosef fromControl(const PoseValue& p) {
    // The initialisers go by position: XrPosef holds the orientation before the position, while
    // PoseValue declares them the other way round.
    return {{p.orientation[0], p.orientation[1], p.orientation[2], p.orientation[3]},
            {p.position[0], p.position[1], p.position[2]}};
}
XrPosef headPose() {
    // Read from the Control at each call, so a head moved by a test shows at the next locate
    // without a sync. With no "/user/head" entry the head is 1.6 metres above the origin, looking
    // straight ahead.
    auto it = control().poses.find("/user/head");
    if (it != control().poses.end()) return fromControl(it->second);
    return {{0, 0, 0, 1}, {0, 1.6f, 0}};
}

// ---------------------------------------------------------------------------
// Actions

float inputValue(const std::string& path) {
    // Uses find rather than the map's index operator, so reading an input the test has not set
    // gives 0 without adding an entry to the test's map.
    auto it = control().inputs.find(path);
    return it == control().inputs.end() ? 0.0f : it->second;
}

/// The value of an action for one top-level path under its current profile.
Action::Value evaluate(Instance& in, const Action& a, const std::string& top) {
    // Left inactive when the test has given this top-level path no profile, or when the
    // application has no accepted suggestion for that profile. Both are ordinary cases and not
    // errors.
    Action::Value v;
    auto prof = control().profiles.find(top);
    if (prof == control().profiles.end()) return v;
    auto sug = in.suggestions.find(prof->second);
    if (sug == in.suggestions.end()) return v;
    // Several bindings may feed one action, and they are merged: a boolean is on if one of them is
    // on, a float takes the value of largest magnitude, a 2D value the longest vector, and a pose
    // the first one present.
    for (const auto& [act, path] : sug->second) {
        // A search with rfind from position 0 is a prefix test. The slash added to the top-level
        // path makes the match end at a whole path component.
        if (act != &a || path.rfind(top + "/", 0) != 0) continue;
        // Being bound is enough to be active. An input at rest, or one the test has not set, gives
        // an active action with value 0.
        v.active = true;
        // Clicks and touches are on or off at the source, while other paths, such as
        // "/input/trigger/value", are analogue. The thresholds and conversions below depend on
        // this.
        const bool boolPath = path.size() > 6 && (path.ends_with("/click") || path.ends_with("/touch"));
        switch (a.type) {
        case XR_ACTION_TYPE_BOOLEAN_INPUT: {
            const float x = inputValue(path);
            // The two kinds differ only at exactly 0.5: a click at 0.5 counts as not pressed, a
            // trigger value at 0.5 counts as pressed.
            if (boolPath ? x > 0.5f : x >= 0.5f) v.x = 1;
            break;
        }
        case XR_ACTION_TYPE_FLOAT_INPUT: {
            float x = inputValue(path);
            // A float action bound to a click sees only 0 or 1: an input of 0.7 becomes 1.0 here,
            // whereas 0.7 on a "/value" path stays 0.7.
            if (boolPath) x = x > 0.5f ? 1.0f : 0.0f;
            // Compares magnitudes but keeps the sign, so -0.8 from one binding wins over 0.5 from
            // another.
            if (std::abs(x) > std::abs(v.x)) v.x = x;
            break;
        }
        case XR_ACTION_TYPE_VECTOR2F_INPUT: {
            // The binding names the parent, such as ".../input/thumbstick", while the test stores
            // its two halves under "/x" and "/y". A half that is not set reads as 0.
            const float x = inputValue(path + "/x"), y = inputValue(path + "/y");
            // Squared lengths give the same order as lengths without a square root: (0.5, 0.5)
            // gives 0.5 and beats (0.6, 0), which gives 0.36. Both components come from the
            // winner, so a vector is not mixed from two inputs.
            if (x * x + y * y > v.x * v.x + v.y * v.y) {
                v.x = x;
                v.y = y;
            }
            break;
        }
        case XR_ACTION_TYPE_POSE_INPUT: {
            auto p = control().poses.find(path);
            // The first bound path with a pose in the Control wins. With none, the action stays
            // active but poseValid is false, and both getPose and worldPose depend on that
            // difference.
            if (p != control().poses.end() && !v.poseValid) {
                v.pose = fromControl(p->second);
                v.poseValid = true;
            }
            break;
        }
        default:
            break;
        }
    }
    return v;
}

// Takes one snapshot of an action: a value for each of its subaction paths, then a combined one
// under XR_NULL_PATH. The getters and worldPose read only these stored values, so a change in the
// Control's inputs stays unseen until the next sync.
void syncAction(Instance& in, Action& a, bool focused) {
    auto update = [&](XrPath key, Action::Value now) {
        // Without focus the value is replaced by an inactive one, so a button held when focus goes
        // away does not stay pressed in the stored state.
        if (!focused) now = Action::Value{};
        Action::Value& old = a.state[key];
        // An inactive old value counts as 0. A button already held when its action becomes active
        // therefore goes from 0 to 1 and is reported as changed, and one at rest is not.
        const float ox = old.active ? old.x : 0.0f, oy = old.active ? old.y : 0.0f;
        now.changed = now.active && (ox != now.x || oy != now.y);
        // old refers to the entry in the map, so the earlier x and y have to be copied out before
        // this line overwrites them.
        old = now;
    };
    Action::Value all;
    for (XrPath sp : a.subactions) {
        Action::Value v = evaluate(in, a, nameOf(in, sp));
        update(sp, v);
        if (v.active) {
            all.active = true;
            // The combined value follows the hand that is pushed furthest: with the left at 0.3
            // and the right at -0.9 it becomes -0.9. x and y are copied together so that they come
            // from the same hand.
            if (std::abs(v.x) > std::abs(all.x) || v.x * v.x + v.y * v.y > all.x * all.x + all.y * all.y) {
                all.x = v.x;
                all.y = v.y;
            }
            // The first subaction path with a valid pose supplies the combined pose, so the order
            // in which the application listed the paths decides between two tracked hands.
            if (!all.poseValid && v.poseValid) {
                all.pose = v.pose;
                all.poseValid = true;
            }
        }
    }
    // The combined entry is compared with its own previous value, not with those of the hands, so
    // it has a changed flag of its own.
    update(XR_NULL_PATH, all);
}

// ---------------------------------------------------------------------------
// The functions

template <class T> XrResult fill(uint32_t capacity, uint32_t* count, T* out, const std::vector<T>& items) {
    // The two-call pattern of OpenXR: capacity 0 asks for the count alone, and out is then not
    // touched and may be null. With two items and a capacity of 1 the count is still set to 2,
    // nothing is copied and XR_ERROR_SIZE_INSUFFICIENT comes back.
    if (!count) return XR_ERROR_VALIDATION_FAILURE;
    *count = uint32_t(items.size());
    if (capacity == 0) return XR_SUCCESS;
    if (capacity < items.size()) return XR_ERROR_SIZE_INSUFFICIENT;
    std::copy(items.begin(), items.end(), out);
    return XR_SUCCESS;
}

// Both the enumeration and createInstance use this list, so what is advertised and what is
// accepted agree. It is rebuilt at each call and so follows offerRefreshRate as it is at that
// moment.
std::vector<std::string> offeredExtensions() {
    std::vector<std::string> e{XR_KHR_OPENGL_ENABLE_EXTENSION_NAME, XR_MNDX_EGL_ENABLE_EXTENSION_NAME};
    if (control().offerRefreshRate) e.push_back(XR_FB_DISPLAY_REFRESH_RATE_EXTENSION_NAME);
    return e;
}

XRAPI_ATTR XrResult XRAPI_CALL enumerateExtensions(const char* layer, uint32_t capacity, uint32_t* count,
                                                   XrExtensionProperties* props) {
    // A name here asks for the extensions of an API layer, and this runtime has no layers to ask
    // about.
    if (layer) return XR_ERROR_API_LAYER_NOT_PRESENT;
    std::vector<XrExtensionProperties> items;
    for (auto& name : offeredExtensions()) {
        XrExtensionProperties p = xrStruct<XrExtensionProperties>(XR_TYPE_EXTENSION_PROPERTIES);
        std::snprintf(p.extensionName, sizeof p.extensionName, "%s", name.c_str());
        p.extensionVersion = 1;
        items.push_back(p);
    }
    // fill overwrites whole structures, so the next pointers the caller put in its array are first
    // copied into the items; otherwise the caller's chains would be lost.
    if (props)
        for (uint32_t i = 0; i < capacity && i < items.size(); ++i) items[i].next = props[i].next;
    return fill(capacity, count, props, items);
}

XRAPI_ATTR XrResult XRAPI_CALL enumerateLayers(uint32_t capacity, uint32_t* count, XrApiLayerProperties* props) {
    return fill(capacity, count, props, std::vector<XrApiLayerProperties>{});
}

XRAPI_ATTR XrResult XRAPI_CALL createInstance(const XrInstanceCreateInfo* info, XrInstance* out) {
    if (!info || !out || info->type != XR_TYPE_INSTANCE_CREATE_INFO) return XR_ERROR_VALIDATION_FAILURE;
    auto in = std::make_unique<Instance>();
    const auto offered = offeredExtensions();
    // Extensions are checked before the instance is registered. On a refusal the unique_ptr frees
    // the half-made object, and neither the list nor the counters in the Control have changed.
    for (uint32_t i = 0; i < info->enabledExtensionCount; ++i) {
        std::string e = info->enabledExtensionNames[i];
        if (std::find(offered.begin(), offered.end(), e) == offered.end()) return XR_ERROR_EXTENSION_NOT_PRESENT;
        in->extensions.insert(e);
    }
    *out = reinterpret_cast<XrInstance>(in.get());
    // Moving the unique_ptr moves only the pointer, so the address already given out as the handle
    // stays right.
    gInstances.push_back(std::move(in));
    // This counter only goes up here, while instancesAlive comes down again in destroyInstance, so
    // a test can tell how many were made from how many remain.
    ++control().instancesCreated;
    ++control().instancesAlive;
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL destroySession(XrSession h);

// The call is logged before the session is taken down. An application that leaves its session open
// therefore shows "xrDestroyInstance" followed by "xrDestroySession" in the lifecycle, the reverse
// of an orderly exit.
XRAPI_ATTR XrResult XRAPI_CALL destroyInstance(XrInstance h) {
    Instance* in = instanceOf(h);
    if (!in) return XR_ERROR_HANDLE_INVALID;
    control().lifecycle.push_back("xrDestroyInstance");
    // Has to happen while the instance is still in gInstances, because destroySession finds its
    // session by walking that list. It also frees the GL textures, which the unique_ptrs alone
    // would not do.
    if (in->session) destroySession(reinterpret_cast<XrSession>(in->session.get()));
    gInstances.erase(std::find_if(gInstances.begin(), gInstances.end(), [&](auto& p) { return p.get() == in; }));
    --control().instancesAlive;
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL getInstanceProperties(XrInstance h, XrInstanceProperties* p) {
    if (!instanceOf(h)) return XR_ERROR_HANDLE_INVALID;
    if (!p) return XR_ERROR_VALIDATION_FAILURE;
    p->runtimeVersion = XR_MAKE_VERSION(0, 1, 0);
    std::snprintf(p->runtimeName, sizeof p->runtimeName, "%s", "Sendero test runtime");
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL pollEvent(XrInstance h, XrEventDataBuffer* out) {
    Instance* in = instanceOf(h);
    if (!in) return XR_ERROR_HANDLE_INVALID;
    if (!out) return XR_ERROR_VALIDATION_FAILURE;
    // XR_EVENT_UNAVAILABLE is a success code and not an error. The caller's buffer is left as it
    // was.
    if (in->events.empty()) return XR_EVENT_UNAVAILABLE;
    *out = in->events.front();
    in->events.pop_front();
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL resultToString(XrInstance, XrResult r, char buffer[XR_MAX_RESULT_STRING_SIZE]) {
// The reflection header's list macro calls this once for each result name, which makes one case
// per value. The names thus follow the headers in use without a table to maintain.
#define SENDERO_RESULT_CASE(name, value) \
    case name: std::snprintf(buffer, XR_MAX_RESULT_STRING_SIZE, "%s", #name); return XR_SUCCESS;
    switch (r) {
        XR_LIST_ENUM_XrResult(SENDERO_RESULT_CASE) default : break;
    }
#undef SENDERO_RESULT_CASE
    // Reached only by values the headers do not list. OpenXR results are negative for failures, so
    // the sign picks the word: an unlisted -9999 gives "XR_UNKNOWN_FAILURE_-9999".
    std::snprintf(buffer, XR_MAX_RESULT_STRING_SIZE, "%s_%d", r < 0 ? "XR_UNKNOWN_FAILURE" : "XR_UNKNOWN_SUCCESS",
                  int(r));
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL structureTypeToString(XrInstance, XrStructureType t,
                                                     char buffer[XR_MAX_STRUCTURE_NAME_SIZE]) {
// Works like the macro in resultToString, with the list of structure types. A type the headers do
// not know falls out of the switch to the numbered text below.
#define SENDERO_TYPE_CASE(name, value) \
    case name: std::snprintf(buffer, XR_MAX_STRUCTURE_NAME_SIZE, "%s", #name); return XR_SUCCESS;
    switch (t) {
        XR_LIST_ENUM_XrStructureType(SENDERO_TYPE_CASE) default : break;
    }
#undef SENDERO_TYPE_CASE
    std::snprintf(buffer, XR_MAX_STRUCTURE_NAME_SIZE, "XR_UNKNOWN_STRUCTURE_TYPE_%d", int(t));
    return XR_SUCCESS;
}

// The one system there is. It is not 0 because OpenXR keeps 0 for XR_NULL_SYSTEM_ID, so an id the
// application has left at zero is refused.
constexpr XrSystemId kSystem = 1;

XRAPI_ATTR XrResult XRAPI_CALL getSystem(XrInstance h, const XrSystemGetInfo* info, XrSystemId* out) {
    Instance* in = instanceOf(h);
    if (!in) return XR_ERROR_HANDLE_INVALID;
    if (!info || !out || info->type != XR_TYPE_SYSTEM_GET_INFO) return XR_ERROR_VALIDATION_FAILURE;
    // Only a head-mounted display exists here. Asking for a handheld one is answered as
    // unsupported rather than as a bad argument.
    if (info->formFactor != XR_FORM_FACTOR_HEAD_MOUNTED_DISPLAY) return XR_ERROR_FORM_FACTOR_UNSUPPORTED;
    in->systemAsked = true;
    *out = kSystem;
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL getSystemProperties(XrInstance h, XrSystemId id, XrSystemProperties* p) {
    if (!instanceOf(h)) return XR_ERROR_HANDLE_INVALID;
    if (id != kSystem) return XR_ERROR_SYSTEM_INVALID;
    if (!p || p->type != XR_TYPE_SYSTEM_PROPERTIES) return XR_ERROR_VALIDATION_FAILURE;
    p->systemId = id;
    p->vendorId = 0;
    std::snprintf(p->systemName, sizeof p->systemName, "%s", "Test headset");
    // Has to agree with endFrame, which refuses a frame of more than one layer.
    p->graphicsProperties.maxLayerCount = 1;
    // Taken from the same Control values that createSwapchain checks sizes against, so an
    // application that stays within the reported maximum is accepted as long as the test does not
    // change it in between.
    p->graphicsProperties.maxSwapchainImageWidth = uint32_t(control().maxWidth);
    p->graphicsProperties.maxSwapchainImageHeight = uint32_t(control().maxHeight);
    p->trackingProperties.orientationTracking = XR_TRUE;
    p->trackingProperties.positionTracking = control().positionTracking ? XR_TRUE : XR_FALSE;
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL enumerateViewConfigurations(XrInstance h, XrSystemId id, uint32_t capacity,
                                                           uint32_t* count, XrViewConfigurationType* out) {
    if (!instanceOf(h)) return XR_ERROR_HANDLE_INVALID;
    if (id != kSystem) return XR_ERROR_SYSTEM_INVALID;
    return fill(capacity, count, out, std::vector<XrViewConfigurationType>{XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO});
}

XRAPI_ATTR XrResult XRAPI_CALL getViewConfigurationProperties(XrInstance h, XrSystemId id, XrViewConfigurationType t,
                                                              XrViewConfigurationProperties* p) {
    if (!instanceOf(h)) return XR_ERROR_HANDLE_INVALID;
    if (id != kSystem) return XR_ERROR_SYSTEM_INVALID;
    if (t != XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO) return XR_ERROR_VIEW_CONFIGURATION_TYPE_UNSUPPORTED;
    if (!p) return XR_ERROR_VALIDATION_FAILURE;
    p->viewConfigurationType = t;
    p->fovMutable = XR_FALSE;
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL enumerateViewConfigurationViews(XrInstance h, XrSystemId id, XrViewConfigurationType t,
                                                               uint32_t capacity, uint32_t* count,
                                                               XrViewConfigurationView* out) {
    if (!instanceOf(h)) return XR_ERROR_HANDLE_INVALID;
    if (id != kSystem) return XR_ERROR_SYSTEM_INVALID;
    if (t != XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO) return XR_ERROR_VIEW_CONFIGURATION_TYPE_UNSUPPORTED;
    XrViewConfigurationView v = xrStruct<XrViewConfigurationView>(XR_TYPE_VIEW_CONFIGURATION_VIEW);
    v.recommendedImageRectWidth = uint32_t(control().recommendedWidth);
    v.recommendedImageRectHeight = uint32_t(control().recommendedHeight);
    v.maxImageRectWidth = uint32_t(control().maxWidth);
    v.maxImageRectHeight = uint32_t(control().maxHeight);
    v.recommendedSwapchainSampleCount = 1;
    v.maxSwapchainSampleCount = 1;
    // One entry for each eye, both alike. locateViews and endFrame also count on exactly two
    // views.
    return fill(capacity, count, out, std::vector<XrViewConfigurationView>{v, v});
}

XRAPI_ATTR XrResult XRAPI_CALL enumerateBlendModes(XrInstance h, XrSystemId id, XrViewConfigurationType, uint32_t capacity,
                                                   uint32_t* count, XrEnvironmentBlendMode* out) {
    if (!instanceOf(h)) return XR_ERROR_HANDLE_INVALID;
    if (id != kSystem) return XR_ERROR_SYSTEM_INVALID;
    // The only mode offered, and endFrame refuses frames that ask for another.
    return fill(capacity, count, out, std::vector<XrEnvironmentBlendMode>{XR_ENVIRONMENT_BLEND_MODE_OPAQUE});
}

XRAPI_ATTR XrResult XRAPI_CALL getGlRequirements(XrInstance h, XrSystemId id, XrGraphicsRequirementsOpenGLKHR* r) {
    Instance* in = instanceOf(h);
    if (!in) return XR_ERROR_HANDLE_INVALID;
    if (id != kSystem) return XR_ERROR_SYSTEM_INVALID;
    if (!r || r->type != XR_TYPE_GRAPHICS_REQUIREMENTS_OPENGL_KHR) return XR_ERROR_VALIDATION_FAILURE;
    r->minApiVersionSupported = XR_MAKE_VERSION(3, 3, 0);
    r->maxApiVersionSupported = XR_MAKE_VERSION(4, 6, 0);
    // Records that the application has asked, as OpenXR demands before a session is made.
    // createSession fails until this is set, and it stays set for the life of the instance.
    in->graphicsAsked = true;
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL createSession(XrInstance h, const XrSessionCreateInfo* info, XrSession* out) {
    Instance* in = instanceOf(h);
    if (!in) return XR_ERROR_HANDLE_INVALID;
    if (!info || !out || info->type != XR_TYPE_SESSION_CREATE_INFO) return XR_ERROR_VALIDATION_FAILURE;
    if (info->systemId != kSystem) return XR_ERROR_SYSTEM_INVALID;
    if (!in->graphicsAsked) return XR_ERROR_GRAPHICS_REQUIREMENTS_CALL_MISSING;
    // An instance holds one session at a time. The old one must be destroyed before another can be
    // made.
    if (in->session) return XR_ERROR_LIMIT_REACHED;
    auto* next = static_cast<const XrBaseInStructure*>(info->next);
    std::string binding;
    // Walks the chain of extension structures for a graphics binding. A binding counts only if its
    // extension was enabled on the instance; structures of other types are passed over. If both
    // kinds are present, the later one in the chain is recorded.
    for (; next; next = next->next) {
        if (next->type == XR_TYPE_GRAPHICS_BINDING_EGL_MNDX && in->extensions.count(XR_MNDX_EGL_ENABLE_EXTENSION_NAME)) {
            auto* b = reinterpret_cast<const XrGraphicsBindingEGLMNDX*>(next);
            // The EGL binding needs its getProcAddress function as well as the display and
            // context; a null in one of them fails the call before a session exists.
            if (!b->display || !b->context || !b->getProcAddress) return XR_ERROR_GRAPHICS_DEVICE_INVALID;
            binding = "egl";
        } else if (next->type == XR_TYPE_GRAPHICS_BINDING_OPENGL_XLIB_KHR &&
                   in->extensions.count(XR_KHR_OPENGL_ENABLE_EXTENSION_NAME)) {
            auto* b = reinterpret_cast<const XrGraphicsBindingOpenGLXlibKHR*>(next);
            if (!b->xDisplay || !b->glxContext) return XR_ERROR_GRAPHICS_DEVICE_INVALID;
            binding = "xlib";
        }
    }
    // No binding was found, or its extension was not enabled. A session without graphics cannot be
    // made here.
    if (binding.empty()) return XR_ERROR_GRAPHICS_DEVICE_INVALID;
    control().graphicsBinding = binding;
    in->session = std::make_unique<Session>();
    in->session->instance = in;
    // Both events are queued before the call returns, so the application's next polls give IDLE
    // and then READY. READY is what beginSession asks for, and no other place sets it.
    setState(*in->session, XR_SESSION_STATE_IDLE);
    setState(*in->session, XR_SESSION_STATE_READY);
    *out = reinterpret_cast<XrSession>(in->session.get());
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL destroySession(XrSession h) {
    // Looks the session up without sessionCheck, so a lost session can still be destroyed.
    Session* s = sessionOf(h);
    if (!s) return XR_ERROR_HANDLE_INVALID;
    control().lifecycle.push_back("xrDestroySession");
    // The swapchains' destructors do not know about GL, so the textures must be deleted by hand.
    // The application's context has to be current at this point.
    for (auto& sc : s->swapchains)
        if (!sc->images.empty()) glDeleteTextures(GLsizei(sc->images.size()), sc->images.data());
    // Kept because the session object is gone after the reset below, while its instance is still
    // needed.
    Instance* in = s->instance;
    // Lets the sets take new actions and bindings again, and be attached to the next session.
    for (auto& set : in->actionSets) set->attached = false;
    // Events about it go with it.
    in->events.erase(std::remove_if(in->events.begin(), in->events.end(),
                                    [&](const XrEventDataBuffer& b) {
                                        // These events carry the handle of the session being
                                        // destroyed, so they are dropped. Other events, such as a
                                        // refresh rate change, stay in the queue.
                                        return b.type == XR_TYPE_EVENT_DATA_SESSION_STATE_CHANGED ||
                                               b.type == XR_TYPE_EVENT_DATA_INTERACTION_PROFILE_CHANGED;
                                    }),
                     in->events.end());
    // Destroys the session along with its spaces and swapchains, so their handles stop being found
    // from here on.
    in->session.reset();
    ++control().sessionsDestroyed;
    return XR_SUCCESS;
}

// The first step of the calls that take a session. An unknown handle is told apart from a lost
// session because the application answers them differently: the second is a condition to recover
// from.
XrResult sessionCheck(Session* s) {
    if (!s) return XR_ERROR_HANDLE_INVALID;
    if (s->lost) return XR_ERROR_SESSION_LOST;
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL beginSession(XrSession h, const XrSessionBeginInfo* info) {
    Session* s = sessionOf(h);
    if (XrResult r = sessionCheck(s); r != XR_SUCCESS) return r;
    if (!info || info->primaryViewConfigurationType != XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO)
        return XR_ERROR_VIEW_CONFIGURATION_TYPE_UNSUPPORTED;
    // Checked before the state, so a second begin is answered as already running and not as not
    // ready.
    if (s->running) return XR_ERROR_SESSION_RUNNING;
    if (s->state != XR_SESSION_STATE_READY) return XR_ERROR_SESSION_NOT_READY;
    s->running = true;
    ++control().sessionsBegun;
    // Nothing has to be waited for, so the session goes straight up to FOCUSED. The application
    // still polls three separate events, while syncActions already counts the session as focused.
    setState(*s, XR_SESSION_STATE_SYNCHRONIZED);
    setState(*s, XR_SESSION_STATE_VISIBLE);
    setState(*s, XR_SESSION_STATE_FOCUSED);
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL endSession(XrSession h) {
    Session* s = sessionOf(h);
    if (XrResult r = sessionCheck(s); r != XR_SUCCESS) return r;
    if (!s->running) return XR_ERROR_SESSION_NOT_RUNNING;
    // The application may not end a session on its own: it has to request the exit, or be asked to
    // stop, and then wait for STOPPING.
    if (s->state != XR_SESSION_STATE_STOPPING) return XR_ERROR_SESSION_NOT_STOPPING;
    control().lifecycle.push_back("xrEndSession");
    s->running = false;
    s->frameBegun = false;
    ++control().sessionsEnded;
    setState(*s, XR_SESSION_STATE_IDLE);
    // EXITING tells the application to destroy the session and not to wait for another READY. The
    // two callers of stop both set exitRequested first, so it follows IDLE here.
    if (s->exitRequested) setState(*s, XR_SESSION_STATE_EXITING);
    return XR_SUCCESS;
}

// Steps down one state at a time, as OpenXR orders the states. Each test sees what the line before
// it has set, so a focused session queues VISIBLE, SYNCHRONIZED and STOPPING. running is left
// alone: the application still owes an xrEndSession.
void stop(Session& s) {
    if (s.state == XR_SESSION_STATE_FOCUSED) setState(s, XR_SESSION_STATE_VISIBLE);
    if (s.state == XR_SESSION_STATE_VISIBLE) setState(s, XR_SESSION_STATE_SYNCHRONIZED);
    setState(s, XR_SESSION_STATE_STOPPING);
}

XRAPI_ATTR XrResult XRAPI_CALL requestExitSession(XrSession h) {
    Session* s = sessionOf(h);
    if (XrResult r = sessionCheck(s); r != XR_SUCCESS) return r;
    if (!s->running) return XR_ERROR_SESSION_NOT_RUNNING;
    // Logged before ignoreExitRequests is looked at, so a test of a hanging runtime can still see
    // that the request was made. The application is then told of success, but no STOPPING event
    // comes.
    control().lifecycle.push_back("xrRequestExitSession");
    if (control().ignoreExitRequests) return XR_SUCCESS;
    // Has to be set before the session stops, because endSession reads it to decide whether
    // EXITING follows.
    s->exitRequested = true;
    stop(*s);
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL enumerateReferenceSpaces(XrSession h, uint32_t capacity, uint32_t* count,
                                                        XrReferenceSpaceType* out) {
    Session* s = sessionOf(h);
    if (XrResult r = sessionCheck(s); r != XR_SUCCESS) return r;
    std::vector<XrReferenceSpaceType> t{XR_REFERENCE_SPACE_TYPE_VIEW, XR_REFERENCE_SPACE_TYPE_LOCAL};
    // With stageSpace off the stage is neither listed here nor accepted by createReferenceSpace,
    // which lets a test drive the application to its fallback.
    if (control().stageSpace) t.push_back(XR_REFERENCE_SPACE_TYPE_STAGE);
    return fill(capacity, count, out, t);
}

XRAPI_ATTR XrResult XRAPI_CALL createReferenceSpace(XrSession h, const XrReferenceSpaceCreateInfo* info, XrSpace* out) {
    Session* s = sessionOf(h);
    if (XrResult r = sessionCheck(s); r != XR_SUCCESS) return r;
    if (!info || !out || info->type != XR_TYPE_REFERENCE_SPACE_CREATE_INFO) return XR_ERROR_VALIDATION_FAILURE;
    // Serves two ends: it is the text logged for the test, and while null it means that the type
    // is not supported. A stage request with stageSpace off leaves it null.
    const char* name = nullptr;
    switch (info->referenceSpaceType) {
    case XR_REFERENCE_SPACE_TYPE_VIEW: name = "view"; break;
    case XR_REFERENCE_SPACE_TYPE_LOCAL: name = "local"; break;
    case XR_REFERENCE_SPACE_TYPE_STAGE:
        if (control().stageSpace) name = "stage";
        break;
    default: break;
    }
    if (!name) return XR_ERROR_REFERENCE_SPACE_UNSUPPORTED;
    auto sp = std::make_unique<Space>();
    sp->session = s;
    sp->refType = info->referenceSpaceType;
    sp->offset = info->poseInReferenceSpace;
    *out = reinterpret_cast<XrSpace>(sp.get());
    s->spaces.push_back(std::move(sp));
    control().referenceSpaces.push_back(name);
    return XR_SUCCESS;
}

// Spaces are found by walking the sessions that own them, so destroying a session makes its space
// handles invalid too.
Space* spaceOf(XrSpace h) {
    for (auto& i : gInstances)
        if (i->session)
            for (auto& sp : i->session->spaces)
                if ((void*)sp.get() == (void*)h) return sp.get();
    return nullptr;
}

XRAPI_ATTR XrResult XRAPI_CALL createActionSpace(XrSession h, const XrActionSpaceCreateInfo* info, XrSpace* out) {
    Session* s = sessionOf(h);
    if (XrResult r = sessionCheck(s); r != XR_SUCCESS) return r;
    if (!info || !out || info->type != XR_TYPE_ACTION_SPACE_CREATE_INFO) return XR_ERROR_VALIDATION_FAILURE;
    auto* a = reinterpret_cast<Action*>(info->action);
    if (!a || a->type != XR_ACTION_TYPE_POSE_INPUT) return XR_ERROR_ACTION_TYPE_MISMATCH;
    // A subaction path has to be one the action was created with, since only those are evaluated
    // at a sync. XR_NULL_PATH asks for the combined pose of all of them.
    if (info->subactionPath != XR_NULL_PATH &&
        std::find(a->subactions.begin(), a->subactions.end(), info->subactionPath) == a->subactions.end())
        return XR_ERROR_PATH_UNSUPPORTED;
    auto sp = std::make_unique<Space>();
    sp->session = s;
    sp->kind = Space::ActionPose;
    sp->action = a;
    sp->subaction = info->subactionPath;
    sp->offset = info->poseInActionSpace;
    *out = reinterpret_cast<XrSpace>(sp.get());
    s->spaces.push_back(std::move(sp));
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL destroySpace(XrSpace h) {
    Space* sp = spaceOf(h);
    if (!sp) return XR_ERROR_HANDLE_INVALID;
    // A reference to the session's own list: erasing the entry frees the space and with it the
    // handle.
    auto& v = sp->session->spaces;
    v.erase(std::find_if(v.begin(), v.end(), [&](auto& p) { return p.get() == sp; }));
    return XR_SUCCESS;
}

/// Where a space is in the runtime's own frame (the stage); false when it cannot be told.
bool worldPose(const Space& sp, XrPosef& out) {
    // A reference space can be told at any moment: the view follows the head as the Control has it
    // now, while local and stage share one origin, the identity pose. An action space depends on
    // the last sync instead.
    if (sp.kind == Space::Reference) {
        XrPosef base{{0, 0, 0, 1}, {0, 0, 0}};
        if (sp.refType == XR_REFERENCE_SPACE_TYPE_VIEW) base = headPose();
        out = compose(base, sp.offset);
        return true;
    }
    auto it = sp.action->state.find(sp.subaction);
    // Fails if the action has not been synced, is not bound under the current profile, was synced
    // without focus, or has no pose set by the test.
    if (it == sp.action->state.end() || !it->second.active || !it->second.poseValid) return false;
    out = compose(it->second.pose, sp.offset);
    return true;
}

XRAPI_ATTR XrResult XRAPI_CALL locateSpace(XrSpace space, XrSpace base, XrTime time, XrSpaceLocation* loc) {
    Space* s = spaceOf(space);
    Space* b = spaceOf(base);
    if (!s || !b) return XR_ERROR_HANDLE_INVALID;
    if (XrResult r = sessionCheck(s->session); r != XR_SUCCESS) return r;
    if (!loc || loc->type != XR_TYPE_SPACE_LOCATION) return XR_ERROR_VALIDATION_FAILURE;
    // Only the sign of the time is checked. The pose does not depend on it: nothing is predicted
    // or looked up in a history.
    if (time <= 0) return XR_ERROR_TIME_INVALID;
    XrPosef ps, pb;
    // Cleared first, so a space that cannot be placed is reported by XR_SUCCESS with no flags. The
    // caller has to look at the flags before using the pose.
    loc->locationFlags = 0;
    if (worldPose(*s, ps) && worldPose(*b, pb)) {
        // Both poses are in the runtime's frame; the inverse of the base takes the result into the
        // base's frame. With the head at (0, 1.6, 0) and a hand at (0.2, 1.2, -0.3), neither
        // rotated, the hand is at (0.2, -0.4, -0.3) in view space.
        loc->pose = compose(inverse(pb), ps);
        loc->locationFlags = XR_SPACE_LOCATION_ORIENTATION_VALID_BIT | XR_SPACE_LOCATION_POSITION_VALID_BIT |
                             XR_SPACE_LOCATION_ORIENTATION_TRACKED_BIT | XR_SPACE_LOCATION_POSITION_TRACKED_BIT;
    }
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL locateViews(XrSession h, const XrViewLocateInfo* info, XrViewState* state,
                                           uint32_t capacity, uint32_t* count, XrView* views) {
    Session* s = sessionOf(h);
    if (XrResult r = sessionCheck(s); r != XR_SUCCESS) return r;
    if (!info || !state || !count || info->type != XR_TYPE_VIEW_LOCATE_INFO) return XR_ERROR_VALIDATION_FAILURE;
    if (info->viewConfigurationType != XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO)
        return XR_ERROR_VIEW_CONFIGURATION_TYPE_UNSUPPORTED;
    Space* base = spaceOf(info->space);
    if (!base) return XR_ERROR_HANDLE_INVALID;
    *count = 2;
    // Does not go through fill, which would overwrite whole structures: only pose and fov are
    // written below, and the caller's type and next stay as they are.
    if (capacity == 0) return XR_SUCCESS;
    if (capacity < 2) return XR_ERROR_SIZE_INSUFFICIENT;
    XrPosef pb;
    worldPose(*base, pb);
    const XrPosef head = headPose();
    for (int eye = 0; eye < 2; ++eye) {
        // Each eye sits 0.032 metres from the middle of the head, the left one first, for 0.064
        // between them. The offset is composed with the head, so the eyes turn with it.
        const XrPosef offset{{0, 0, 0, 1}, {eye == 0 ? -0.032f : 0.032f, 0, 0}};
        views[eye].pose = compose(inverse(pb), compose(head, offset));
        // Angles in radians, in the order left, right, up, down. Left and down are negative, which
        // makes a symmetric view.
        views[eye].fov = {-0.8f, 0.8f, 0.7f, -0.7f};
    }
    state->viewStateFlags = XR_VIEW_STATE_ORIENTATION_VALID_BIT | XR_VIEW_STATE_POSITION_VALID_BIT |
                            XR_VIEW_STATE_ORIENTATION_TRACKED_BIT | XR_VIEW_STATE_POSITION_TRACKED_BIT;
    return XR_SUCCESS;
}

// Swapchains ------------------------------------------------------------------

XRAPI_ATTR XrResult XRAPI_CALL enumerateSwapchainFormats(XrSession h, uint32_t capacity, uint32_t* count, int64_t* out) {
    Session* s = sessionOf(h);
    if (XrResult r = sessionCheck(s); r != XR_SUCCESS) return r;
    // OpenXR lists formats from most to least preferred, so sRGB comes first. createSwapchain
    // accepts just these two, and a format added here has to be added there.
    return fill(capacity, count, out, std::vector<int64_t>{GL_SRGB8_ALPHA8, GL_RGBA8});
}

Swapchain* swapchainOf(XrSwapchain h) {
    for (auto& i : gInstances)
        if (i->session)
            for (auto& sc : i->session->swapchains)
                if ((void*)sc.get() == (void*)h) return sc.get();
    return nullptr;
}

XRAPI_ATTR XrResult XRAPI_CALL createSwapchain(XrSession h, const XrSwapchainCreateInfo* info, XrSwapchain* out) {
    Session* s = sessionOf(h);
    if (XrResult r = sessionCheck(s); r != XR_SUCCESS) return r;
    if (!info || !out || info->type != XR_TYPE_SWAPCHAIN_CREATE_INFO) return XR_ERROR_VALIDATION_FAILURE;
    if (info->format != GL_RGBA8 && info->format != GL_SRGB8_ALPHA8) return XR_ERROR_SWAPCHAIN_FORMAT_UNSUPPORTED;
    // The limits are the Control's at this moment: with the default maximum of 96 by 72, a width
    // of 100 is refused. The rest reflects that the images are plain 2D textures with one sample,
    // layer, face and mip level.
    if (info->width == 0 || info->height == 0 || int(info->width) > control().maxWidth ||
        int(info->height) > control().maxHeight || info->sampleCount != 1 || info->arraySize != 1 ||
        info->faceCount != 1 || info->mipCount != 1)
        return XR_ERROR_VALIDATION_FAILURE;
    auto sc = std::make_unique<Swapchain>();
    sc->session = s;
    sc->width = int(info->width);
    sc->height = int(info->height);
    // Sized first because glGenTextures writes three names into this memory. Three images let the
    // application hold up to three at a time.
    sc->images.resize(3);
    glGenTextures(3, sc->images.data());
    // Allocates storage without contents, so a pixel is undefined until the application draws it.
    // The textures are made in the context that is current, which must be the application's or one
    // that shares with it.
    for (GLuint t : sc->images) {
        glBindTexture(GL_TEXTURE_2D, t);
        glTexImage2D(GL_TEXTURE_2D, 0, GLint(info->format), sc->width, sc->height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    control().swapchainSizes.push_back({sc->width, sc->height});
    *out = reinterpret_cast<XrSwapchain>(sc.get());
    s->swapchains.push_back(std::move(sc));
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL destroySwapchain(XrSwapchain h) {
    Swapchain* sc = swapchainOf(h);
    if (!sc) return XR_ERROR_HANDLE_INVALID;
    // The list entry holds only texture names, so GL has to be told to free them before the entry
    // goes.
    glDeleteTextures(GLsizei(sc->images.size()), sc->images.data());
    auto& v = sc->session->swapchains;
    v.erase(std::find_if(v.begin(), v.end(), [&](auto& p) { return p.get() == sc; }));
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL enumerateSwapchainImages(XrSwapchain h, uint32_t capacity, uint32_t* count,
                                                        XrSwapchainImageBaseHeader* out) {
    Swapchain* sc = swapchainOf(h);
    if (!sc) return XR_ERROR_HANDLE_INVALID;
    if (!count) return XR_ERROR_VALIDATION_FAILURE;
    *count = uint32_t(sc->images.size());
    if (capacity == 0) return XR_SUCCESS;
    if (capacity < sc->images.size()) return XR_ERROR_SIZE_INSUFFICIENT;
    // The array arrives as its common base type, but its elements have the size of the OpenGL
    // structure, so it must be cast before it is indexed.
    auto* images = reinterpret_cast<XrSwapchainImageOpenGLKHR*>(out);
    for (size_t i = 0; i < sc->images.size(); ++i) {
        // The type is set by the caller and checked rather than written, which catches an
        // application that did not initialise its array.
        if (images[i].type != XR_TYPE_SWAPCHAIN_IMAGE_OPENGL_KHR) return XR_ERROR_VALIDATION_FAILURE;
        images[i].image = sc->images[i];
    }
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL acquireSwapchainImage(XrSwapchain h, const XrSwapchainImageAcquireInfo*, uint32_t* index) {
    Swapchain* sc = swapchainOf(h);
    if (!sc) return XR_ERROR_HANDLE_INVALID;
    if (!index) return XR_ERROR_VALIDATION_FAILURE;
    // All three images are out, so there is none left to give. The application has to release one
    // first.
    if (sc->acquired.size() >= sc->images.size()) return XR_ERROR_CALL_ORDER_INVALID;
    *index = sc->next;
    sc->acquired.push_back(sc->next);
    // Hands out the images in a fixed ring: 0, 1, 2, 0 and so on.
    sc->next = (sc->next + 1) % uint32_t(sc->images.size());
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL waitSwapchainImage(XrSwapchain h, const XrSwapchainImageWaitInfo* info) {
    Swapchain* sc = swapchainOf(h);
    if (!sc) return XR_ERROR_HANDLE_INVALID;
    if (!info) return XR_ERROR_VALIDATION_FAILURE;
    // There must be an acquired image, and one wait serves one release: a second wait before the
    // release is an error in the order of calls.
    if (sc->acquired.empty() || sc->waited) return XR_ERROR_CALL_ORDER_INVALID;
    // Nothing is ever in use by a compositor, so the wait is over at once and the timeout in info
    // is not read.
    sc->waited = true;
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL releaseSwapchainImage(XrSwapchain h, const XrSwapchainImageReleaseInfo*) {
    Swapchain* sc = swapchainOf(h);
    if (!sc) return XR_ERROR_HANDLE_INVALID;
    if (sc->acquired.empty() || !sc->waited) return XR_ERROR_CALL_ORDER_INVALID;
    // Releases the oldest acquired image, the one the wait was for. After acquiring 0 and 1, a
    // wait and a release leave 0 here and 1 still acquired. endFrame reads this index.
    sc->lastReleased = int(sc->acquired.front());
    sc->acquired.pop_front();
    // The next image in the queue needs a wait of its own before it can be released.
    sc->waited = false;
    return XR_SUCCESS;
}

// Frames ------------------------------------------------------------------------

XrTime period() { return XrTime(1e9 / std::max(control().refreshRate, 1.0f)); }

XRAPI_ATTR XrResult XRAPI_CALL waitFrame(XrSession h, const XrFrameWaitInfo*, XrFrameState* state) {
    Session* s = sessionOf(h);
    if (XrResult r = sessionCheck(s); r != XR_SUCCESS) return r;
    if (!state || state->type != XR_TYPE_FRAME_STATE) return XR_ERROR_VALIDATION_FAILURE;
    if (!s->running) return XR_ERROR_SESSION_NOT_RUNNING;
    // Runs before the state is read below, so an exit requested from the callback already shows in
    // this frame's shouldRender. waits is raised only afterwards, which is why the first call gets
    // 0.
    if (control().onWaitFrame) control().onWaitFrame(s->waits);
    ++s->waits;
    // The clock is simulated and moves one period per call, with no sleep. At 72 Hz a period is
    // 1e9 / 72, cut to 13888888 ns, so the first frame is predicted for 1013888888. Rates below 1
    // are treated as 1, which avoids a division by zero.
    s->time += period();
    state->predictedDisplayTime = s->time;
    state->predictedDisplayPeriod = period();
    // False in SYNCHRONIZED and STOPPING: the application goes on with its frame loop but need not
    // draw.
    state->shouldRender =
        s->state == XR_SESSION_STATE_VISIBLE || s->state == XR_SESSION_STATE_FOCUSED ? XR_TRUE : XR_FALSE;
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL beginFrame(XrSession h, const XrFrameBeginInfo*) {
    Session* s = sessionOf(h);
    if (XrResult r = sessionCheck(s); r != XR_SUCCESS) return r;
    if (!s->running) return XR_ERROR_SESSION_NOT_RUNNING;
    // A second begin without an end drops the earlier frame and starts a new one.
    // XR_FRAME_DISCARDED is a success code, so the application has to go on to xrEndFrame as
    // usual.
    const bool discarded = s->frameBegun;
    s->frameBegun = true;
    return discarded ? XR_FRAME_DISCARDED : XR_SUCCESS;
}

void readCentre(GLuint texture, int w, int h, unsigned char out[4]) {
    // The application's read framebuffer is remembered and put back at the end, since this runs in
    // its context and between its own draws.
    GLint oldRead = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &oldRead);
    // A texture cannot be read by glReadPixels directly, so it is attached to a framebuffer made
    // for this one read.
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Halves are rounded down: a 64 by 48 image is read at (32, 24). glReadPixels into memory
    // waits for the drawing to finish, so the value is that of the completed frame.
    glReadPixels(w / 2, h / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, out);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(oldRead));
    glDeleteFramebuffers(1, &fbo);
}

XRAPI_ATTR XrResult XRAPI_CALL endFrame(XrSession h, const XrFrameEndInfo* info) {
    Session* s = sessionOf(h);
    if (XrResult r = sessionCheck(s); r != XR_SUCCESS) return r;
    if (!info || info->type != XR_TYPE_FRAME_END_INFO) return XR_ERROR_VALIDATION_FAILURE;
    // Each xrEndFrame needs an xrBeginFrame of its own, because a successful end clears the flag.
    if (!s->frameBegun) return XR_ERROR_CALL_ORDER_INVALID;
    if (info->environmentBlendMode != XR_ENVIRONMENT_BLEND_MODE_OPAQUE) return XR_ERROR_ENVIRONMENT_BLEND_MODE_UNSUPPORTED;
    if (info->displayTime <= 0) return XR_ERROR_TIME_INVALID;
    // A frame may come without layers, for instance when shouldRender was false. It still counts
    // in framesEnded but adds nothing to viewsSubmitted.
    if (info->layerCount > 1) return XR_ERROR_LAYER_LIMIT_EXCEEDED;
    for (uint32_t i = 0; i < info->layerCount; ++i) {
        auto* base = info->layers[i];
        if (!base || base->type != XR_TYPE_COMPOSITION_LAYER_PROJECTION) return XR_ERROR_LAYER_INVALID;
        auto* layer = reinterpret_cast<const XrCompositionLayerProjection*>(base);
        if (layer->viewCount != 2 || !spaceOf(layer->space)) return XR_ERROR_VALIDATION_FAILURE;
        for (uint32_t v = 0; v < 2; ++v) {
            const auto& view = layer->views[v];
            Swapchain* sc = swapchainOf(view.subImage.swapchain);
            if (!sc) return XR_ERROR_HANDLE_INVALID;
            // An image has to have been released at least once, since the last one released is
            // what gets shown.
            if (sc->lastReleased < 0) return XR_ERROR_LAYER_INVALID;
            const auto& r = view.subImage.imageRect;
            // The rectangle must lie wholly inside the image. With a width of 64, an offset of 32
            // and an extent of 32 just fit; an offset of 33 is refused.
            if (r.offset.x < 0 || r.offset.y < 0 || r.extent.width <= 0 || r.extent.height <= 0 ||
                r.offset.x + r.extent.width > sc->width || r.offset.y + r.extent.height > sc->height)
                return XR_ERROR_SWAPCHAIN_RECT_INVALID;
            // Reads the middle of the whole image, whatever part imageRect covers, and stores it
            // by view index, so 0 is the left eye.
            if (control().readEyePixels)
                readCentre(sc->images[size_t(sc->lastReleased)], sc->width, sc->height, control().eyePixel[v]);
            ++control().viewsSubmitted;
        }
    }
    // Cleared only when the whole frame has been accepted. After a refusal the frame is still
    // begun, and a corrected xrEndFrame can follow.
    s->frameBegun = false;
    ++control().framesEnded;
    return XR_SUCCESS;
}

// Actions ------------------------------------------------------------------------

XRAPI_ATTR XrResult XRAPI_CALL stringToPath(XrInstance h, const char* str, XrPath* out) {
    Instance* in = instanceOf(h);
    if (!in) return XR_ERROR_HANDLE_INVALID;
    if (!str || !out) return XR_ERROR_VALIDATION_FAILURE;
    std::string s = str;
    // A path starts with a slash, does not end with one and has no empty component:
    // "/user/hand/left" passes, while "/user/", "user" and "/" alone do not.
    if (s.empty() || s[0] != '/' || s.back() == '/' || s.find("//") != std::string::npos) return XR_ERROR_PATH_FORMAT_INVALID;
    // Only lower-case letters, digits and a few marks are allowed. The cast matters because the
    // character functions are undefined for negative char values.
    for (char c : s)
        if (!(std::islower((unsigned char)c) || std::isdigit((unsigned char)c) || c == '/' || c == '_' || c == '-' ||
              c == '.'))
            return XR_ERROR_PATH_FORMAT_INVALID;
    *out = pathFor(*in, s);
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL pathToString(XrInstance h, XrPath p, uint32_t capacity, uint32_t* count, char* buffer) {
    Instance* in = instanceOf(h);
    if (!in) return XR_ERROR_HANDLE_INVALID;
    // Refuses XR_NULL_PATH and numbers this instance did not hand out, both of which give an empty
    // name.
    const std::string s = nameOf(*in, p);
    if (s.empty()) return XR_ERROR_PATH_INVALID;
    if (!count) return XR_ERROR_VALIDATION_FAILURE;
    *count = uint32_t(s.size() + 1);
    if (capacity == 0) return XR_SUCCESS;
    if (capacity < s.size() + 1) return XR_ERROR_SIZE_INSUFFICIENT;
    // The count and the copy include the closing zero: "/user/head" has 10 characters and needs a
    // buffer of 11.
    std::memcpy(buffer, s.c_str(), s.size() + 1);
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL createActionSet(XrInstance h, const XrActionSetCreateInfo* info, XrActionSet* out) {
    Instance* in = instanceOf(h);
    if (!in) return XR_ERROR_HANDLE_INVALID;
    if (!info || !out || info->type != XR_TYPE_ACTION_SET_CREATE_INFO) return XR_ERROR_VALIDATION_FAILURE;
    // Names must be unique among the sets that exist in this instance; one can be used again after
    // its set is destroyed.
    for (auto& s : in->actionSets)
        if (s->name == info->actionSetName) return XR_ERROR_NAME_DUPLICATED;
    auto set = std::make_unique<ActionSet>();
    set->instance = in;
    set->name = info->actionSetName;
    *out = reinterpret_cast<XrActionSet>(set.get());
    in->actionSets.push_back(std::move(set));
    return XR_SUCCESS;
}

ActionSet* actionSetOf(XrActionSet h) {
    for (auto& i : gInstances)
        for (auto& s : i->actionSets)
            if ((void*)s.get() == (void*)h) return s.get();
    return nullptr;
}
// Action handles are looked up over all sets of all instances, so destroying a set invalidates the
// handles of its actions as well.
Action* actionOf(XrAction h) {
    for (auto& i : gInstances)
        for (auto& s : i->actionSets)
            for (auto& a : s->actions)
                if ((void*)a.get() == (void*)h) return a.get();
    return nullptr;
}

XRAPI_ATTR XrResult XRAPI_CALL destroyActionSet(XrActionSet h) {
    ActionSet* set = actionSetOf(h);
    if (!set) return XR_ERROR_HANDLE_INVALID;
    Instance* in = set->instance;
    // Must run before the set is erased: it reads the set pointer through each action, and the
    // actions go with the set.
    for (auto& [profile, list] : in->suggestions)
        list.erase(std::remove_if(list.begin(), list.end(), [&](auto& b) { return b.first->set == set; }), list.end());
    in->actionSets.erase(std::find_if(in->actionSets.begin(), in->actionSets.end(), [&](auto& p) { return p.get() == set; }));
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL createAction(XrActionSet h, const XrActionCreateInfo* info, XrAction* out) {
    ActionSet* set = actionSetOf(h);
    if (!set) return XR_ERROR_HANDLE_INVALID;
    if (!info || !out || info->type != XR_TYPE_ACTION_CREATE_INFO) return XR_ERROR_VALIDATION_FAILURE;
    // Attaching fixes what a set contains, so new actions have to be created before it.
    if (set->attached) return XR_ERROR_ACTIONSETS_ALREADY_ATTACHED;
    // Names are unique within one set only; two sets may each have an action of the same name.
    for (auto& a : set->actions)
        if (a->name == info->actionName) return XR_ERROR_NAME_DUPLICATED;
    auto a = std::make_unique<Action>();
    a->set = set;
    a->name = info->actionName;
    a->type = info->actionType;
    // Only the four top-level paths below are accepted, and they are compared by name because path
    // numbers depend on the order in which strings were first used. On a refusal the new action is
    // freed and the set is unchanged.
    for (uint32_t i = 0; i < info->countSubactionPaths; ++i) {
        const std::string p = nameOf(*set->instance, info->subactionPaths[i]);
        if (p != "/user/hand/left" && p != "/user/hand/right" && p != "/user/gamepad" && p != "/user/head")
            return XR_ERROR_PATH_UNSUPPORTED;
        a->subactions.push_back(info->subactionPaths[i]);
    }
    *out = reinterpret_cast<XrAction>(a.get());
    set->actions.push_back(std::move(a));
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL destroyAction(XrAction h) {
    Action* a = actionOf(h);
    if (!a) return XR_ERROR_HANDLE_INVALID;
    // Bindings hold plain pointers to the action, and evaluate compares against them, so they are
    // removed before the object is freed.
    for (auto& [profile, list] : a->set->instance->suggestions)
        list.erase(std::remove_if(list.begin(), list.end(), [&](auto& b) { return b.first == a; }), list.end());
    auto& v = a->set->actions;
    v.erase(std::find_if(v.begin(), v.end(), [&](auto& p) { return p.get() == a; }));
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL suggestBindings(XrInstance h, const XrInteractionProfileSuggestedBinding* s) {
    Instance* in = instanceOf(h);
    if (!in) return XR_ERROR_HANDLE_INVALID;
    if (!s || s->type != XR_TYPE_INTERACTION_PROFILE_SUGGESTED_BINDING || s->countSuggestedBindings == 0)
        return XR_ERROR_VALIDATION_FAILURE;
    const std::string profile = nameOf(*in, s->interactionProfile);
    auto table = profileTable().find(profile);
    auto& refused = control().refusedProfiles;
    // A profile the runtime does not know and one the test wants refused are answered alike, so
    // the application cannot tell them apart. The profile's name is logged here, whereas a bad
    // binding below logs the binding's path.
    if (table == profileTable().end() || std::find(refused.begin(), refused.end(), profile) != refused.end()) {
        control().refusedSuggestions.push_back(profile);
        return XR_ERROR_PATH_UNSUPPORTED;
    }
    // Gathered apart from the stored suggestions, so one bad binding leaves what was accepted
    // earlier for this profile as it was.
    std::vector<std::pair<Action*, std::string>> list;
    for (uint32_t i = 0; i < s->countSuggestedBindings; ++i) {
        Action* a = actionOf(s->suggestedBindings[i].action);
        if (!a) return XR_ERROR_HANDLE_INVALID;
        if (a->set->attached) return XR_ERROR_ACTIONSETS_ALREADY_ATTACHED;
        const std::string path = nameOf(*in, s->suggestedBindings[i].binding);
        const auto& allowed = table->second;
        if (std::find(allowed.begin(), allowed.end(), path) == allowed.end()) {
            control().refusedSuggestions.push_back(path);
            return XR_ERROR_PATH_UNSUPPORTED;
        }
        list.push_back({a, path});
    }
    // Replaces the profile's earlier suggestion and does not add to it, so an application has to
    // give all bindings of a profile in one call.
    in->suggestions[profile] = std::move(list);
    control().acceptedProfiles.push_back(profile);
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL attachActionSets(XrSession h, const XrSessionActionSetsAttachInfo* info) {
    Session* s = sessionOf(h);
    if (XrResult r = sessionCheck(s); r != XR_SUCCESS) return r;
    if (!info || info->type != XR_TYPE_SESSION_ACTION_SETS_ATTACH_INFO || info->countActionSets == 0)
        return XR_ERROR_VALIDATION_FAILURE;
    // Allowed once in a session, so all sets have to be given together.
    if (!s->attached.empty()) return XR_ERROR_ACTIONSETS_ALREADY_ATTACHED;
    for (uint32_t i = 0; i < info->countActionSets; ++i) {
        ActionSet* set = actionSetOf(info->actionSets[i]);
        if (!set) return XR_ERROR_HANDLE_INVALID;
        set->attached = true;
        s->attached.push_back(set);
    }
    // The profiles in use become current now.
    if (!control().profiles.empty()) {
        // One event covers all top-level paths. It only says that something changed; the
        // application then asks getCurrentProfile about each path. With no profile set by the test
        // there is nothing to tell, and a later setProfile sends the event.
        XrEventDataInteractionProfileChanged e = xrStruct<XrEventDataInteractionProfileChanged>(XR_TYPE_EVENT_DATA_INTERACTION_PROFILE_CHANGED);
        e.session = h;
        pushEvent(*s->instance, &e, sizeof e);
    }
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL getCurrentProfile(XrSession h, XrPath top, XrInteractionProfileState* out) {
    Session* s = sessionOf(h);
    if (XrResult r = sessionCheck(s); r != XR_SUCCESS) return r;
    if (!out || out->type != XR_TYPE_INTERACTION_PROFILE_STATE) return XR_ERROR_VALIDATION_FAILURE;
    if (s->attached.empty()) return XR_ERROR_ACTIONSET_NOT_ATTACHED;
    Instance& in = *s->instance;
    const std::string name = nameOf(in, top);
    if (name.empty()) return XR_ERROR_PATH_INVALID;
    // The answer stays XR_NULL_PATH unless the test has set a profile for this path and the
    // application's bindings for that profile were accepted. evaluate asks for the same two
    // things, so a null profile goes with inactive actions.
    out->interactionProfile = XR_NULL_PATH;
    auto it = control().profiles.find(name);
    if (it != control().profiles.end() && in.suggestions.count(it->second))
        out->interactionProfile = pathFor(in, it->second);
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL syncActions(XrSession h, const XrActionsSyncInfo* info) {
    Session* s = sessionOf(h);
    if (XrResult r = sessionCheck(s); r != XR_SUCCESS) return r;
    if (!info || info->type != XR_TYPE_ACTIONS_SYNC_INFO) return XR_ERROR_VALIDATION_FAILURE;
    const bool focused = s->state == XR_SESSION_STATE_FOCUSED;
    // Only the sets named in this call are refreshed. Actions of other attached sets keep their
    // values and changed flags from the last sync that included them.
    for (uint32_t i = 0; i < info->countActiveActionSets; ++i) {
        ActionSet* set = actionSetOf(info->activeActionSets[i].actionSet);
        if (!set) return XR_ERROR_HANDLE_INVALID;
        if (!set->attached) return XR_ERROR_ACTIONSET_NOT_ATTACHED;
        for (auto& a : set->actions) syncAction(*s->instance, *a, focused);
    }
    // Not being focused is a success code, and the actions have still been updated, to inactive.
    return focused ? XR_SUCCESS : XR_SESSION_NOT_FOCUSED;
}

// The checks and the lookup shared by the four getters. On success v points at the stored
// snapshot, which the getter turns into its own structure; on failure v is left as it was.
XrResult stateOf(XrSession h, const XrActionStateGetInfo* info, XrActionType type, const Action::Value*& v) {
    // Stands in for an action that has not been synced. It is static because its address is handed
    // out and must outlive the call.
    static const Action::Value kNone{};
    Session* s = sessionOf(h);
    if (XrResult r = sessionCheck(s); r != XR_SUCCESS) return r;
    if (!info || info->type != XR_TYPE_ACTION_STATE_GET_INFO) return XR_ERROR_VALIDATION_FAILURE;
    Action* a = actionOf(info->action);
    if (!a) return XR_ERROR_HANDLE_INVALID;
    if (!a->set->attached) return XR_ERROR_ACTIONSET_NOT_ATTACHED;
    if (a->type != type) return XR_ERROR_ACTION_TYPE_MISMATCH;
    // Same rule as in createActionSpace: a path the action was not created with is an error, not
    // an inactive state.
    if (info->subactionPath != XR_NULL_PATH &&
        std::find(a->subactions.begin(), a->subactions.end(), info->subactionPath) == a->subactions.end())
        return XR_ERROR_PATH_UNSUPPORTED;
    auto it = a->state.find(info->subactionPath);
    v = it == a->state.end() ? &kNone : &it->second;
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL getBoolean(XrSession h, const XrActionStateGetInfo* info, XrActionStateBoolean* out) {
    const Action::Value* v = nullptr;
    if (XrResult r = stateOf(h, info, XR_ACTION_TYPE_BOOLEAN_INPUT, v); r != XR_SUCCESS) return r;
    out->isActive = v->active;
    // evaluate stores a boolean as exactly 0 or 1 in x, so the comparison with 0 needs no
    // tolerance.
    out->currentState = v->x != 0;
    out->changedSinceLastSync = v->changed;
    // The runtime does not record when a value changed, so the time is fixed at 0 in this getter
    // and in the two below it.
    out->lastChangeTime = 0;
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL getFloat(XrSession h, const XrActionStateGetInfo* info, XrActionStateFloat* out) {
    const Action::Value* v = nullptr;
    if (XrResult r = stateOf(h, info, XR_ACTION_TYPE_FLOAT_INPUT, v); r != XR_SUCCESS) return r;
    out->isActive = v->active;
    out->currentState = v->x;
    out->changedSinceLastSync = v->changed;
    out->lastChangeTime = 0;
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL getVector2f(XrSession h, const XrActionStateGetInfo* info, XrActionStateVector2f* out) {
    const Action::Value* v = nullptr;
    if (XrResult r = stateOf(h, info, XR_ACTION_TYPE_VECTOR2F_INPUT, v); r != XR_SUCCESS) return r;
    out->isActive = v->active;
    out->currentState = {v->x, v->y};
    out->changedSinceLastSync = v->changed;
    out->lastChangeTime = 0;
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL getPose(XrSession h, const XrActionStateGetInfo* info, XrActionStatePose* out) {
    const Action::Value* v = nullptr;
    if (XrResult r = stateOf(h, info, XR_ACTION_TYPE_POSE_INPUT, v); r != XR_SUCCESS) return r;
    // Only tells whether there is a pose. The pose itself comes from locateSpace, through a space
    // made by createActionSpace.
    out->isActive = v->active && v->poseValid;
    return XR_SUCCESS;
}

// Display refresh rate ------------------------------------------------------------

bool refreshOn(Session* s) { return s && s->instance->extensions.count(XR_FB_DISPLAY_REFRESH_RATE_EXTENSION_NAME); }

XRAPI_ATTR XrResult XRAPI_CALL enumerateRates(XrSession h, uint32_t capacity, uint32_t* count, float* out) {
    Session* s = sessionOf(h);
    if (XrResult r = sessionCheck(s); r != XR_SUCCESS) return r;
    // getProcAddr hands out this function whether or not the extension was enabled, so the check
    // has to be made in the call itself.
    if (!refreshOn(s)) return XR_ERROR_FUNCTION_UNSUPPORTED;
    return fill(capacity, count, out, control().refreshRates);
}

XRAPI_ATTR XrResult XRAPI_CALL getRate(XrSession h, float* out) {
    Session* s = sessionOf(h);
    if (XrResult r = sessionCheck(s); r != XR_SUCCESS) return r;
    if (!refreshOn(s)) return XR_ERROR_FUNCTION_UNSUPPORTED;
    if (!out) return XR_ERROR_VALIDATION_FAILURE;
    *out = control().refreshRate;
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL requestRate(XrSession h, float rate) {
    Session* s = sessionOf(h);
    if (XrResult r = sessionCheck(s); r != XR_SUCCESS) return r;
    if (!refreshOn(s)) return XR_ERROR_FUNCTION_UNSUPPORTED;
    // Logged before the rate is checked, so requests that are refused show up in the test as well.
    control().requestedRates.push_back(rate);
    const auto& rates = control().refreshRates;
    // The comparison is exact, so the application has to pass a value it got from enumerateRates.
    // 0 is not a rate but leaves the choice to the runtime, which takes the first in the list.
    if (rate != 0 && std::find(rates.begin(), rates.end(), rate) == rates.end())
        return XR_ERROR_DISPLAY_REFRESH_RATE_UNSUPPORTED_FB;
    XrEventDataDisplayRefreshRateChangedFB e = xrStruct<XrEventDataDisplayRefreshRateChangedFB>(XR_TYPE_EVENT_DATA_DISPLAY_REFRESH_RATE_CHANGED_FB);
    // The old rate has to be read before the next line replaces it. Going from 72 to 90 gives an
    // event with 72 as from and 90 as to, and waitFrame uses the new period from its next call.
    e.fromDisplayRefreshRate = control().refreshRate;
    control().refreshRate = rate == 0 ? rates.front() : rate;
    e.toDisplayRefreshRate = control().refreshRate;
    pushEvent(*s->instance, &e, sizeof e);
    return XR_SUCCESS;
}

// ---------------------------------------------------------------------------

XRAPI_ATTR XrResult XRAPI_CALL getProcAddr(XrInstance instance, const char* name, PFN_xrVoidFunction* out);

// One row of the table behind xrGetInstanceProcAddr, the only way for the loader to reach these
// functions.
struct Entry {
    const char* name;
    PFN_xrVoidFunction fn;
    bool global;  // callable without an instance
};

// The functions have different signatures, so each is cast to OpenXR's generic pointer type. The
// caller casts it back to the type that belongs to the name, so a name paired with the wrong
// function would not be caught by the compiler.
#define SENDERO_FN(n, f, g) {n, reinterpret_cast<PFN_xrVoidFunction>(f), g}
// A function that is not in this table does not exist for the application, so a new one needs a
// row here. The last column is true only for what has to work before there is an instance.
const Entry kEntries[] = {
    SENDERO_FN("xrGetInstanceProcAddr", getProcAddr, true),
    SENDERO_FN("xrEnumerateInstanceExtensionProperties", enumerateExtensions, true),
    SENDERO_FN("xrEnumerateApiLayerProperties", enumerateLayers, true),
    SENDERO_FN("xrCreateInstance", createInstance, true),
    SENDERO_FN("xrDestroyInstance", destroyInstance, false),
    SENDERO_FN("xrGetInstanceProperties", getInstanceProperties, false),
    SENDERO_FN("xrPollEvent", pollEvent, false),
    SENDERO_FN("xrResultToString", resultToString, false),
    SENDERO_FN("xrStructureTypeToString", structureTypeToString, false),
    SENDERO_FN("xrGetSystem", getSystem, false),
    SENDERO_FN("xrGetSystemProperties", getSystemProperties, false),
    SENDERO_FN("xrEnumerateEnvironmentBlendModes", enumerateBlendModes, false),
    SENDERO_FN("xrEnumerateViewConfigurations", enumerateViewConfigurations, false),
    SENDERO_FN("xrGetViewConfigurationProperties", getViewConfigurationProperties, false),
    SENDERO_FN("xrEnumerateViewConfigurationViews", enumerateViewConfigurationViews, false),
    SENDERO_FN("xrGetOpenGLGraphicsRequirementsKHR", getGlRequirements, false),
    SENDERO_FN("xrCreateSession", createSession, false),
    SENDERO_FN("xrDestroySession", destroySession, false),
    SENDERO_FN("xrBeginSession", beginSession, false),
    SENDERO_FN("xrEndSession", endSession, false),
    SENDERO_FN("xrRequestExitSession", requestExitSession, false),
    SENDERO_FN("xrEnumerateReferenceSpaces", enumerateReferenceSpaces, false),
    SENDERO_FN("xrCreateReferenceSpace", createReferenceSpace, false),
    SENDERO_FN("xrCreateActionSpace", createActionSpace, false),
    SENDERO_FN("xrDestroySpace", destroySpace, false),
    SENDERO_FN("xrLocateSpace", locateSpace, false),
    SENDERO_FN("xrLocateViews", locateViews, false),
    SENDERO_FN("xrEnumerateSwapchainFormats", enumerateSwapchainFormats, false),
    SENDERO_FN("xrCreateSwapchain", createSwapchain, false),
    SENDERO_FN("xrDestroySwapchain", destroySwapchain, false),
    SENDERO_FN("xrEnumerateSwapchainImages", enumerateSwapchainImages, false),
    SENDERO_FN("xrAcquireSwapchainImage", acquireSwapchainImage, false),
    SENDERO_FN("xrWaitSwapchainImage", waitSwapchainImage, false),
    SENDERO_FN("xrReleaseSwapchainImage", releaseSwapchainImage, false),
    SENDERO_FN("xrWaitFrame", waitFrame, false),
    SENDERO_FN("xrBeginFrame", beginFrame, false),
    SENDERO_FN("xrEndFrame", endFrame, false),
    SENDERO_FN("xrStringToPath", stringToPath, false),
    SENDERO_FN("xrPathToString", pathToString, false),
    SENDERO_FN("xrCreateActionSet", createActionSet, false),
    SENDERO_FN("xrDestroyActionSet", destroyActionSet, false),
    SENDERO_FN("xrCreateAction", createAction, false),
    SENDERO_FN("xrDestroyAction", destroyAction, false),
    SENDERO_FN("xrSuggestInteractionProfileBindings", suggestBindings, false),
    SENDERO_FN("xrAttachSessionActionSets", attachActionSets, false),
    SENDERO_FN("xrGetCurrentInteractionProfile", getCurrentProfile, false),
    SENDERO_FN("xrSyncActions", syncActions, false),
    SENDERO_FN("xrGetActionStateBoolean", getBoolean, false),
    SENDERO_FN("xrGetActionStateFloat", getFloat, false),
    SENDERO_FN("xrGetActionStateVector2f", getVector2f, false),
    SENDERO_FN("xrGetActionStatePose", getPose, false),
    SENDERO_FN("xrEnumerateDisplayRefreshRatesFB", enumerateRates, false),
    SENDERO_FN("xrGetDisplayRefreshRateFB", getRate, false),
    SENDERO_FN("xrRequestDisplayRefreshRateFB", requestRate, false),
};
#undef SENDERO_FN

XRAPI_ATTR XrResult XRAPI_CALL getProcAddr(XrInstance instance, const char* name, PFN_xrVoidFunction* out) {
    if (!name || !out) return XR_ERROR_VALIDATION_FAILURE;
    *out = nullptr;
    // A null instance is allowed at this point and sorted out per function below; a handle that is
    // not null has to be a live instance.
    if (instance != XR_NULL_HANDLE && !instanceOf(instance)) return XR_ERROR_HANDLE_INVALID;
    for (const Entry& e : kEntries) {
        if (std::strcmp(e.name, name) != 0) continue;
        // A function that needs an instance is refused as a bad handle when asked for without one,
        // while a name that is not in the table gives XR_ERROR_FUNCTION_UNSUPPORTED.
        if (instance == XR_NULL_HANDLE && !e.global) return XR_ERROR_HANDLE_INVALID;
        *out = e.fn;
        return XR_SUCCESS;
    }
    return XR_ERROR_FUNCTION_UNSUPPORTED;
}

}  // namespace

// The profile is stored in every case, but the event goes only to sessions that have attached
// their action sets. Before that, attachActionSets will send it. Inputs follow the new profile
// from the next xrSyncActions.
void Control::setProfile(const std::string& topLevel, const std::string& profile) {
    profiles[topLevel] = profile;
    for (auto& in : gInstances)
        if (in->session && !in->session->attached.empty()) {
            XrEventDataInteractionProfileChanged e = xrStruct<XrEventDataInteractionProfileChanged>(XR_TYPE_EVENT_DATA_INTERACTION_PROFILE_CHANGED);
            e.session = reinterpret_cast<XrSession>(in->session.get());
            pushEvent(*in, &e, sizeof e);
        }
}

void Control::loseSession() {
    for (auto& in : gInstances)
        if (in->session && !in->session->lost) {
            // The event is queued before lost is set. Polling works on the instance and does not
            // check for loss, so the application can still receive LOSS_PENDING after its session
            // calls have begun to fail.
            setState(*in->session, XR_SESSION_STATE_LOSS_PENDING);
            in->session->lost = true;
        }
}

// Plays the user's side, so it does not look at ignoreExitRequests and logs nothing in the
// lifecycle. Sessions that are not running are left alone; for the others EXITING follows once the
// application ends the session.
void Control::requestExit() {
    for (auto& in : gInstances)
        if (in->session && in->session->running) {
            in->session->exitRequested = true;
            stop(*in->session);
        }
}

void Control::reset() {
    // Kept over the reset because destroyInstance will still count down for each live instance;
    // starting again from 0 would take the count below zero. Everything else goes back to its
    // default, including the onWaitFrame callback and the logs.
    const int alive = instancesAlive;
    *this = Control{};
    instancesAlive = alive;
}

}  // namespace sendero::xrtest

extern "C" {

// Has C linkage, so the name is not mangled and can be found by plain symbol lookup as well as by
// linking.
__attribute__((visibility("default"))) sendero::xrtest::Control* sendero_xrtest_control() {
    return &sendero::xrtest::control();
}

__attribute__((visibility("default"))) XrResult xrNegotiateLoaderRuntimeInterface(const XrNegotiateLoaderInfo* info,
                                                                                   XrNegotiateRuntimeRequest* request) {
    // Type, version and size must all match before another member is read, since they are the only
    // evidence that both sides agree on the layout.
    if (!info || !request || info->structType != XR_LOADER_INTERFACE_STRUCT_LOADER_INFO || info->structVersion != 1 ||
        info->structSize != sizeof(XrNegotiateLoaderInfo))
        return XR_ERROR_INITIALIZATION_FAILED;
    if (request->structType != XR_LOADER_INTERFACE_STRUCT_RUNTIME_REQUEST || request->structVersion != 1 ||
        request->structSize != sizeof(XrNegotiateRuntimeRequest))
        return XR_ERROR_INITIALIZATION_FAILED;
    // This runtime speaks interface version 1 only, so 1 has to lie in the loader's range: 1 to 1
    // is accepted, 2 to 3 is not.
    if (info->minInterfaceVersion > 1 || info->maxInterfaceVersion < 1) return XR_ERROR_INITIALIZATION_FAILED;
    // Only the major number of the API version is compared, so minor and patch differences do not
    // stop the loader.
    if (XR_VERSION_MAJOR(info->minApiVersion) > 1 || XR_VERSION_MAJOR(info->maxApiVersion) < 1)
        return XR_ERROR_INITIALIZATION_FAILED;
    // Written after all the checks, so a refusal leaves the loader's request untouched.
    request->runtimeInterfaceVersion = 1;
    request->runtimeApiVersion = XR_CURRENT_API_VERSION;
    // The one pointer the loader needs: it gets the other functions by asking this one for them by
    // name.
    request->getInstanceProcAddr = sendero::xrtest::getProcAddr;
    return XR_SUCCESS;
}

}  // extern "C"

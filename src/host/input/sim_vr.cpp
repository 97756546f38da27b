/*
 * Holds the simulated headset's state in tables indexed by controller, or by device for poses.
 * Backends write through the setters and the world reads through the queries. Axes and poses can
 * be read back at once, while button changes wait for beginFrame() to commit them. Arguments
 * outside the tables are dropped by the setters and read as released, zero or a default pose.
 */
#include "host/input/sim_vr.h"

namespace sendero::host {

namespace {
// The casts to int let one test serve the different enums; a negative value is refused before it
// could become a huge size_t index.
template <class E> bool inRange(E v, int count) { return int(v) >= 0 && int(v) < count; }
}  // namespace

Controller SimVr::defaultController(HeadsetModel m) {
    return m == HeadsetModel::Go ? Controller::RTrackedRemote : Controller::RTouch;
}

float SimVr::defaultFrequency(HeadsetModel m) { return m == HeadsetModel::Go ? 72.0f : 90.0f; }

SimVr::SimVr(HeadsetModel model)
    : model_(model), active_(defaultController(model)), frequency_(defaultFrequency(model)) {
    for (auto& per : axis2D_) per.fill(Vec2(0, 0));
}

void SimVr::setHeadsetModel(HeadsetModel m) {
    model_ = m;
    // Each value follows the model until its own setter has been called. From Rift at 90, a change
    // to Go gives 72; after setDisplayFrequency(60), the same change leaves 60.
    if (!activeSet_) active_ = defaultController(m);
    if (!frequencySet_) frequency_ = defaultFrequency(m);
}

void SimVr::setButton(Controller c, Button b, bool down) {
    if (c == Controller::None || b == Button::None) return;
    if (!inRange(c, kControllerCount) || !inRange(b, kButtonCount)) return;
    buttons_[size_t(c)][size_t(b)].set(down);
}

void SimVr::setAxis1D(Controller c, Axis1D a, float value) {
    if (c == Controller::None || !inRange(c, kControllerCount) || !inRange(a, kAxis1DCount)) return;
    axis1D_[size_t(c)][size_t(a)] = value;
}

void SimVr::setAxis2D(Controller c, Axis2D a, Vec2 value) {
    if (c == Controller::None || !inRange(c, kControllerCount) || !inRange(a, kAxis2DCount)) return;
    axis2D_[size_t(c)][size_t(a)] = value;
}

void SimVr::setPose(TrackedDevice d, Pose p) {
    if (inRange(d, kDeviceCount)) poses_[size_t(d)] = p;
}

void SimVr::beginFrame() {
    // A fixed table of a few hundred flags: cheaper to sweep than to track.
    for (auto& per : buttons_)
        for (auto& e : per) e.commit();
}

// The one bounds check behind get, getDown and getUp, which read nullptr as false. The arguments
// run button then controller, the reverse of setButton and of the table's own order.
const EdgeState* SimVr::state(Button b, Controller c) const {
    if (c == Controller::None || b == Button::None) return nullptr;
    if (!inRange(c, kControllerCount) || !inRange(b, kButtonCount)) return nullptr;
    return &buttons_[size_t(c)][size_t(b)];
}

bool SimVr::get(Button b, Controller c) const {
    auto* e = state(b, c);
    return e && e->held;
}
bool SimVr::getDown(Button b, Controller c) const {
    auto* e = state(b, c);
    return e && e->down;
}
bool SimVr::getUp(Button b, Controller c) const {
    auto* e = state(b, c);
    return e && e->up;
}

float SimVr::axis1D(Axis1D a, Controller c) const {
    if (c == Controller::None || !inRange(c, kControllerCount) || !inRange(a, kAxis1DCount)) return 0.0f;
    return axis1D_[size_t(c)][size_t(a)];
}

Vec2 SimVr::axis2D(Axis2D a, Controller c) const {
    if (c == Controller::None || !inRange(c, kControllerCount) || !inRange(a, kAxis2DCount)) return {0, 0};
    return axis2D_[size_t(c)][size_t(a)];
}

void SimVr::setDisplayFrequency(float hz) {
    // Stored before anyone is told, so a listener that asks for the frequency already gets the new
    // one. The flag stops a later model change from replacing it.
    frequency_ = hz;
    frequencySet_ = true;
    if (onSetting) onSetting("displayFrequency", hz);
    events().setting("displayFrequency", hz);
}

void SimVr::setEyeTextureScale(float scale) {
    eyeScale_ = scale;
    if (onSetting) onSetting("eyeTextureScale", scale);
    events().setting("eyeTextureScale", scale);
}

Pose SimVr::trackedPose(TrackedDevice d) const {
    return inRange(d, kDeviceCount) ? poses_[size_t(d)] : Pose{};
}

}  // namespace sendero::host

/*
 * Turns the window's and headset's input reports into a JSON event list that can be written out as
 * a script. Each report is compared with the last value kept for the same control, and a change
 * goes through add(), which stamps it with the current frame. beginFrame() therefore has to run
 * before a frame's reports, and finish() after the last of them, so that the quit event closes the
 * list. write() saves the document as it stands at that moment.
 */
#include "host/input/recorder.h"

#include <cstdlib>
#include <fstream>

namespace sendero::host {

namespace {
using Json = nlohmann::ordered_json;

// The shortest decimal that reads back as the same 32-bit float: exact on replay, and readable.
Json num(float f) { return std::strtod(formatFloat(f).c_str(), nullptr); }
// With num(), a component of 0.1f is written as 0.1; widened straight to double it would print as
// 0.10000000149011612.
Json vec(Vec2 v) { return Json::array({num(v.x), num(v.y)}); }
Json vec(Vec3 v) { return Json::array({num(v.x), num(v.y), num(v.z)}); }
template <class E> Json name(E e) {
    const std::string* n = enumDesc(e).nameOf(int32_t(e));
    return n ? Json(*n) : Json(int32_t(e));
}
const char* deviceName(TrackedDevice d) {
    return d == TrackedDevice::Head ? "head" : d == TrackedDevice::Left ? "left" : "right";
}
// Stores v under k and tells whether that was news. The first report of a key counts as a change
// even when it is false or zero, so a key first seen as up still gets an event. The maps compare
// with std::less<>, so a string_view is looked up without building a string.
template <class M, class V> bool changed(M& m, std::string_view k, V v) {
    auto it = m.find(k);
    if (it != m.end() && it->second == v) return false;
    if (it == m.end()) m.emplace(std::string(k), v);
    else it->second = v;
    return true;
}
}  // namespace

InputRecorder::InputRecorder(HeadsetModel start) {
    doc_ = Json::object();
    doc_["hmd"] = name(start);
    doc_["events"] = Json::array();
}

void InputRecorder::add(const char* kind, Json value) {
    Json e = Json::object();
    e["frame"] = frame_;
    e[kind] = std::move(value);
    doc_["events"].push_back(std::move(e));
}

void InputRecorder::beginFrame(int frame, double dt) {
    frame_ = frame;
    // The frame number is taken before this return because later events need it even when the time
    // is unchanged. dt_ starts at -1, so the first real frame time is recorded.
    if (dt == dt_) return;
    dt_ = dt;
    // Frame times are doubles in the loop; written in full so the replay steps the same.
    add("frameTime", dt);
}

void InputRecorder::finish(int lastFrame) {
    frame_ = lastFrame;
    add("quit", true);
}

bool InputRecorder::write(const std::string& path, std::string& why) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // A failed open skips the dump and falls through to the same test that catches a failed write.
    if (out) out << doc_.dump(1) << '\n';
    if (!out) {
        why = "cannot write the recorded input";
        return false;
    }
    return true;
}

void InputRecorder::key(std::string_view n, bool down) {
    if (changed(keys_, n, down)) add("key", Json{{"name", std::string(n)}, {"down", down}});
}
void InputRecorder::axis(std::string_view n, float v) {
    if (changed(axes_, n, v)) add("axis", Json{{"name", std::string(n)}, {"value", num(v)}});
}
void InputRecorder::button(std::string_view n, bool down) {
    if (changed(buttons_, n, down)) add("button", Json{{"name", std::string(n)}, {"down", down}});
}
void InputRecorder::pointer(int b, bool down) {
    // The prefix keeps pointer buttons apart from named ones in the shared map: button 0 is stored
    // as "pointer 0".
    if (changed(buttons_, "pointer " + std::to_string(b), down)) add("pointer", Json{{"button", b}, {"down", down}});
}
void InputRecorder::pointerPosition(Vec2 p) {
    Json v = vec(p);
    if (changed(last_, "pointer", v)) add("pointer", Json{{"position", std::move(v)}});
}
void InputRecorder::vrButton(Controller c, Button b, bool down) {
    Json ev{{"controller", name(c)}, {"button", name(b)}, {"down", down}};
    // The key joins controller and button, so the same button on two controllers is tracked
    // separately. ev is moved from after the comparison, which works on copies.
    if (changed(last_, "vr " + ev["controller"].get<std::string>() + " " + ev["button"].get<std::string>(), Json(down)))
        add("vr", std::move(ev));
}
void InputRecorder::vrAxis1D(Controller c, Axis1D a, float v) {
    Json ev{{"controller", name(c)}, {"axis", name(a)}, {"value", num(v)}};
    if (changed(last_, "axis " + ev["controller"].get<std::string>() + " " + ev["axis"].get<std::string>(), ev["value"]))
        add("vrAxis", std::move(ev));
}
void InputRecorder::vrAxis2D(Controller c, Axis2D a, Vec2 v) {
    Json ev{{"controller", name(c)}, {"axis", name(a)}, {"value", vec(v)}};
    if (changed(last_, "axis " + ev["controller"].get<std::string>() + " " + ev["axis"].get<std::string>(), ev["value"]))
        add("vrAxis", std::move(ev));
}
void InputRecorder::pose(TrackedDevice d, Vec3 p, Vec3 r) {
    Json ev{{"device", deviceName(d)}, {"position", vec(p)}, {"rotation", vec(r)}};
    // Position and rotation are compared as one value, so a change in either writes both.
    Json key = Json::array({ev["position"], ev["rotation"]});
    if (changed(last_, std::string("pose ") + deviceName(d), key)) add("pose", std::move(ev));
}
void InputRecorder::activeController(Controller c) {
    if (changed(last_, "active", name(c))) add("activeController", name(c));
}
void InputRecorder::headset(HeadsetModel m) {
    if (changed(last_, "hmd", name(m))) add("hmd", name(m));
}

}  // namespace sendero::host

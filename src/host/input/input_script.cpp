/*
 * Reads a JSON input script into a list of events sorted by frame, and plays the events of a given
 * frame into the input state, the simulated headset and a sink. load() checks and reads the file
 * and hands its text to parse(), where Checker turns each JSON event into a typed action and
 * gathers the problems it meets. One problem is enough to refuse the whole script, so apply()
 * works on checked values alone. The sort by frame is what the binary search in apply() rests on,
 * and parse() also builds from it the table that frameTime() searches.
 */
#include "host/input/input_script.h"

#include "host/json_text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <fstream>
#include <initializer_list>
#include <system_error>

namespace sendero::host {

namespace {

using Json = nlohmann::ordered_json;
using namespace script;

// A broken 16 MiB file can hold a million problems; past this many the rest is
// summarised in one line.
constexpr size_t kMaxReported = 1000;

// event() takes an action's name from this list and action() picks the reader for it. A name added
// here needs its own branch in action(), which treats whatever is left over as quit.
constexpr std::string_view kActions[] = {"pose", "vr",   "vrAxis",           "key",  "axis",      "button",
                                         "pointer", "activeController", "call", "timeScale", "quit",
                                         "frameTime", "hmd"};

// Escapes a key for use in a JSON pointer, where a slash separates the steps: a/b~c becomes
// a~1b~0c. One pass over the input keeps the tildes it adds from being escaped again.
std::string token(std::string_view key) {
    std::string r;
    for (char c : key) {
        if (c == '~') r += "~0";
        else if (c == '/') r += "~1";
        else r += c;
    }
    return r;
}

// Writes the value on one line. The replace handler matters for strings that are not valid UTF-8:
// the default handler would throw while a message about them is being built.
std::string jsonText(const Json& v) { return v.dump(-1, ' ', false, Json::error_handler_t::replace); }
std::string jsonText(const std::string& s) { return jsonText(Json(s)); }

// Booleans show their value, since a message may be about which of the two was given. The default
// case covers signed, unsigned and floating numbers.
std::string kindOf(const Json& v) {
    switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return v.get<bool>() ? "true" : "false";
    case Json::value_t::string: return "a string";
    case Json::value_t::array: return "an array";
    case Json::value_t::object: return "an object";
    default: return "a number";
    }
}

// Checks values and converts them, reporting a problem and returning an empty result instead of
// throwing. Readers mostly go on after a failure, so that one run shows as many problems as it
// can. An empty result means the problem has been reported already, and callers pass it on without
// a message of their own.
class Checker {
public:
    Checker(const std::string& file, std::vector<std::string>& errors) : file_(file), errors_(errors) {}

    // Counts the problems past the reporting limit too, so it tells whether the script failed
    // whatever the list of messages holds.
    size_t failures() const { return failures_; }

    // ptr is the JSON pointer of the faulty value, such as /events/4/pose. The count goes up even
    // when the message is dropped, because finish() needs the full number.
    void fail(const std::string& ptr, const std::string& what) {
        if (failures_++ < kMaxReported) errors_.push_back("sendero: " + file_ + ": " + ptr + ": " + what);
    }
    // Call once, after the last check: with 1003 failures it adds a single line for the 3 that
    // were dropped.
    void finish() {
        if (failures_ > kMaxReported)
            errors_.push_back("sendero: " + file_ + ": " + std::to_string(failures_ - kMaxReported) +
                              " more problem(s) not shown");
    }

    /// Reports every key of `obj` outside `allowed`.
    void keys(const Json& obj, const std::string& ptr, std::initializer_list<std::string_view> allowed) {
        for (auto& [k, v] : obj.items())
            if (std::find(allowed.begin(), allowed.end(), k) == allowed.end())
                fail(ptr + "/" + token(k), "unknown key " + jsonText(k));
    }

    // Returns a pointer into obj, valid as long as obj is, or null once the missing key has been
    // reported. boolean(), number(), vec(), name(), enumName() and frame() take that null quietly,
    // so a missing key gives one message and not two.
    const Json* need(const Json& obj, const std::string& ptr, const char* key) {
        auto it = obj.find(key);
        if (it == obj.end()) {
            fail(ptr, std::string("missing \"") + key + "\"");
            return nullptr;
        }
        return &*it;
    }

    bool object(const Json& v, const std::string& ptr) {
        if (v.is_object()) return true;
        fail(ptr, "expected an object, got " + kindOf(v));
        return false;
    }

    std::optional<bool> boolean(const Json* v, const std::string& ptr) {
        if (!v) return std::nullopt;
        if (v->is_boolean()) return v->get<bool>();
        fail(ptr, "expected true or false, got " + kindOf(*v));
        return std::nullopt;
    }

    // Both bounds are inclusive. The default ones span the range of a float, so the narrowing at
    // the end cannot overflow.
    std::optional<float> number(const Json* v, const std::string& ptr, double lo = -FLT_MAX, double hi = FLT_MAX) {
        if (!v) return std::nullopt;
        if (!v->is_number()) {
            fail(ptr, "expected a number, got " + kindOf(*v));
            return std::nullopt;
        }
        double d = v->get<double>();
        // Written as a negated test so that NaN, for which each comparison is false, would be
        // refused too.
        if (!(d >= lo && d <= hi)) {
            // The order of the cases picks the wording. A size beyond float comes first, so 1e39
            // reads as too large even where 0..1 is asked for. After that, a value with no upper
            // bound of its own can only have failed the lower one.
            if (std::abs(d) > FLT_MAX) fail(ptr, jsonText(*v) + " is too large");
            else if (hi == FLT_MAX) fail(ptr, jsonText(*v) + " is below " + formatFloat(float(lo)));
            else fail(ptr, jsonText(*v) + " is outside " + formatFloat(float(lo)) + ".." + formatFloat(float(hi)));
            return std::nullopt;
        }
        return float(d);
    }

    template <int N> std::optional<glm::vec<N, float>> vec(const Json* v, const std::string& ptr,
                                                          double lo = -FLT_MAX, double hi = FLT_MAX) {
        if (!v) return std::nullopt;
        // The length must match exactly; elements are not filled in or cut off.
        if (!v->is_array() || v->size() != N) {
            fail(ptr, "expected an array of " + std::to_string(N) + " numbers, got " +
                          (v->is_array() ? "one of " + std::to_string(v->size()) : kindOf(*v)));
            return std::nullopt;
        }
        glm::vec<N, float> r(0.0f);
        bool ok = true;
        // Goes on after a bad element, so that each one is reported under its own index: in [1,
        // "a", null] both /1 and /2 get a message.
        for (int i = 0; i < N; ++i) {
            auto x = number(&(*v)[size_t(i)], ptr + "/" + std::to_string(i), lo, hi);
            if (x) r[i] = *x;
            else ok = false;
        }
        if (!ok) return std::nullopt;
        return r;
    }

    // Checks just that the name is a string with something in it. Axis and button names are taken
    // as they come, while key() compares its name with the known keys as well.
    std::optional<std::string> name(const Json* v, const std::string& ptr) {
        if (!v) return std::nullopt;
        if (!v->is_string()) {
            fail(ptr, "expected a name, got " + kindOf(*v));
            return std::nullopt;
        }
        const auto& s = v->get_ref<const std::string&>();
        if (s.empty()) {
            fail(ptr, "the name is empty");
            return std::nullopt;
        }
        return s;
    }

    /// An enumeration value by name; `what` names the kind in messages ("button").
    template <class E> std::optional<E> enumName(const Json* v, const std::string& ptr, const char* what) {
        if (!v) return std::nullopt;
        if (!v->is_string()) {
            fail(ptr, std::string("expected a ") + what + " name, got " + kindOf(*v));
            return std::nullopt;
        }
        const auto& s = v->get_ref<const std::string&>();
        // E{} is there for its type, which selects the description to look the name up in.
        if (auto x = enumDesc(E{}).valueOf(s)) return E(*x);
        fail(ptr, std::string("unknown ") + what + " " + jsonText(s));
        return std::nullopt;
    }

    // Takes whole numbers from 0 to kMaxFrame in either spelling: 3 and 3.0 are both frame 3,
    // while 3.5 is refused.
    std::optional<int> frame(const Json* v, const std::string& ptr) {
        if (!v) return std::nullopt;
        if (!v->is_number()) {
            fail(ptr, "expected a frame number, got " + kindOf(*v));
            return std::nullopt;
        }
        double d = v->get<double>();
        // Parsed integers without a minus sign are stored as unsigned, so a signed one is looked
        // at here for being negative. Large unsigned values go on to the upper limit below.
        if (v->is_number_integer() && !v->is_number_unsigned()) {
            if (v->get<int64_t>() < 0) {
                fail(ptr, "frame " + jsonText(*v) + " is negative");
                return std::nullopt;
            }
        } else if (v->is_number_float() && d != std::floor(d)) {
            fail(ptr, "frame " + jsonText(*v) + " is not a whole number");
            return std::nullopt;
        }
        if (d < 0) {
            fail(ptr, "frame " + jsonText(*v) + " is negative");
            return std::nullopt;
        }
        // Compared as a double, before the cast: turning a double outside the range of int into an
        // int is undefined, and 1e300 gets this far as a whole number.
        if (d > double(InputScript::kMaxFrame)) {
            fail(ptr, "frame " + jsonText(*v) + " is beyond the last allowed frame " +
                          std::to_string(InputScript::kMaxFrame));
            return std::nullopt;
        }
        return int(d);
    }

    // --- actions --------------------------------------------------------------

    std::optional<Action> pose(const Json& v, const std::string& p) {
        if (!object(v, p)) return std::nullopt;
        keys(v, p, {"device", "position", "rotation"});
        std::optional<TrackedDevice> dev;
        // A bad device does not end the reading, so faults in position and rotation are reported
        // along with it. The empty dev refuses the event at the end.
        if (const Json* d = need(v, p, "device")) {
            if (!d->is_string()) fail(p + "/device", "expected head, left or right, got " + kindOf(*d));
            else if (*d == "head") dev = TrackedDevice::Head;
            else if (*d == "left") dev = TrackedDevice::Left;
            else if (*d == "right") dev = TrackedDevice::Right;
            else fail(p + "/device", "unknown device " + jsonText(*d) + " (head, left or right)");
        }
        PoseEv e{};
        bool ok = true;
        // Stores the optional and tests it in one go. A part that was not given stays empty
        // without clearing ok, and apply() then leaves that part of the pose as it was.
        if (auto it = v.find("position"); it != v.end()) ok &= bool(e.position = vec<3>(&*it, p + "/position"));
        if (auto it = v.find("rotation"); it != v.end()) ok &= bool(e.rotation = vec<3>(&*it, p + "/rotation"));
        if (!v.contains("position") && !v.contains("rotation")) {
            fail(p, "missing \"position\" or \"rotation\"");
            ok = false;
        }
        if (!dev || !ok) return std::nullopt;
        e.device = *dev;
        return e;
    }

    // has names what the controller would lack in the message, buttons or axes.
    std::optional<Controller> padController(const Json& v, const std::string& p, const char* has) {
        auto c = enumName<Controller>(need(v, p, "controller"), p + "/controller", "controller");
        // An empty optional does not compare equal to a value, so a name that already failed gets
        // no second message and is returned empty.
        if (c == Controller::None) {
            fail(p + "/controller", std::string("controller \"None\" has no ") + has);
            return std::nullopt;
        }
        return c;
    }

    std::optional<Action> vrButton(const Json& v, const std::string& p) {
        if (!object(v, p)) return std::nullopt;
        keys(v, p, {"controller", "button", "down"});
        auto c = padController(v, p, "buttons");
        auto b = enumName<Button>(need(v, p, "button"), p + "/button", "button");
        // None is a valid name in the enumeration, so it passes enumName() and has to be refused
        // here. Clearing b lets down be checked before the event is dropped.
        if (b == Button::None) {
            fail(p + "/button", "button \"None\" cannot be pressed");
            b.reset();
        }
        auto d = boolean(need(v, p, "down"), p + "/down");
        if (!c || !b || !d) return std::nullopt;
        return VrButtonEv{*c, *b, *d};
    }

    std::optional<Action> vrAxis(const Json& v, const std::string& p) {
        if (!object(v, p)) return std::nullopt;
        keys(v, p, {"controller", "axis", "value"});
        auto c = padController(v, p, "axes");
        const Json* a = need(v, p, "axis");
        const Json* val = need(v, p, "value");
        // The axis name decides whether value is a number or a pair, so without it value cannot be
        // checked any further.
        if (!a) return std::nullopt;
        if (!a->is_string()) {
            fail(p + "/axis", "expected an axis name, got " + kindOf(*a));
            return std::nullopt;
        }
        const auto& an = a->get_ref<const std::string&>();
        // One-dimensional axes are looked up first, then two-dimensional ones. Each lookup settles
        // both the shape of value and the type of event.
        if (auto x = enumDesc(Axis1D{}).valueOf(an)) {
            // Caught ahead of number() so that the message can name the axis. A missing value is
            // null and falls through to number(), which returns empty with no second message.
            if (val && !val->is_number()) {
                fail(p + "/value", "axis " + an + " takes a number 0..1, got " + kindOf(*val));
                return std::nullopt;
            }
            auto f = number(val, p + "/value", 0.0, 1.0);
            if (!c || !f) return std::nullopt;
            return VrAxis1DEv{*c, Axis1D(*x), *f};
        }
        if (auto x = enumDesc(Axis2D{}).valueOf(an)) {
            if (val && !(val->is_array() && val->size() == 2)) {
                fail(p + "/value", "axis " + an + " takes an array of 2 numbers -1..1, got " +
                                       (val->is_array() ? "one of " + std::to_string(val->size()) : kindOf(*val)));
                return std::nullopt;
            }
            // Each component is bounded separately, so (1, 1) is allowed although its length is
            // above 1.
            auto xy = vec<2>(val, p + "/value", -1.0, 1.0);
            if (!c || !xy) return std::nullopt;
            return VrAxis2DEv{*c, Axis2D(*x), *xy};
        }
        fail(p + "/axis", "unknown axis " + jsonText(an));
        return std::nullopt;
    }

    std::optional<Action> key(const Json& v, const std::string& p) {
        if (!object(v, p)) return std::nullopt;
        keys(v, p, {"name", "down"});
        auto n = name(need(v, p, "name"), p + "/name");
        if (n && !isKeyName(*n)) {
            std::string lower = *n;
            // Lowers plain ASCII letters by hand, free of the locale. The result serves the hint
            // alone: a name with capitals is still refused, even when its lower-case form is a
            // key.
            for (char& ch : lower)
                if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
            fail(p + "/name", "unknown key " + jsonText(*n) +
                                  (lower != *n && isKeyName(lower) ? " (key names are lower-case: " + jsonText(lower) + ")"
                                                                   : ""));
            n.reset();
        }
        auto d = boolean(need(v, p, "down"), p + "/down");
        if (!n || !d) return std::nullopt;
        return KeyEv{*n, *d};
    }

    std::optional<Action> axis(const Json& v, const std::string& p) {
        if (!object(v, p)) return std::nullopt;
        keys(v, p, {"name", "value"});
        auto n = name(need(v, p, "name"), p + "/name");
        // Any value a float can hold is allowed; there is no limit of -1..1 as there is for a
        // controller's stick.
        auto f = number(need(v, p, "value"), p + "/value");
        if (!n || !f) return std::nullopt;
        return AxisEv{*n, *f};
    }

    std::optional<Action> button(const Json& v, const std::string& p) {
        if (!object(v, p)) return std::nullopt;
        keys(v, p, {"name", "down"});
        auto n = name(need(v, p, "name"), p + "/name");
        auto d = boolean(need(v, p, "down"), p + "/down");
        if (!n || !d) return std::nullopt;
        return ButtonEv{*n, *d};
    }

    // Accepts a button change, a move, or both in one event.
    std::optional<Action> pointer(const Json& v, const std::string& p) {
        if (!object(v, p)) return std::nullopt;
        keys(v, p, {"button", "down", "position"});
        PointerEv e;
        bool ok = true;
        const bool hasButton = v.contains("button"), hasDown = v.contains("down"), hasPos = v.contains("position");
        // Either of button and down makes the other required, so half a button change is reported
        // as a missing key.
        if (hasButton || hasDown) {
            const Json* b = need(v, p, "button");
            // The type is tested first, so 1.0 is refused as a button. An unsigned number too
            // large for int64_t comes out negative and fails the lower bound.
            if (b && !(b->is_number_integer() && b->get<int64_t>() >= 0 && b->get<int64_t>() < 3)) {
                fail(p + "/button", "expected pointer button 0, 1 or 2, got " +
                                        (b->is_number() ? jsonText(*b) : kindOf(*b)));
                ok = false;
            } else if (b) {
                e.button = int(b->get<int64_t>());
            }
            auto d = boolean(need(v, p, "down"), p + "/down");
            ok &= b && d;
            if (d) e.down = *d;
        }
        if (hasPos) ok &= bool(e.position = vec<2>(&v.at("position"), p + "/position"));
        if (!hasButton && !hasDown && !hasPos) {
            fail(p, "missing \"button\" and \"down\", or \"position\"");
            ok = false;
        }
        if (!ok) return std::nullopt;
        return e;
    }

    std::optional<Action> activeController(const Json& v, const std::string& p) {
        // The value is the name itself, with no object around it. None is accepted here, unlike in
        // padController().
        auto c = enumName<Controller>(&v, p, "controller");
        if (!c) return std::nullopt;
        return ActiveControllerEv{*c};
    }

    // Checks the shape of the call and nothing about its target: whether the object, component and
    // method exist is left to whoever takes the list from calls() or receives the call through the
    // sink.
    std::optional<Action> call(const Json& v, const std::string& p) {
        if (!object(v, p)) return std::nullopt;
        keys(v, p, {"object", "component", "method", "args"});
        ScriptCall c;
        bool ok = true;
        const std::pair<const char*, std::string*> parts[] = {
            {"object", &c.object}, {"component", &c.component}, {"method", &c.method}};
        // Fills the three required names in one loop, each through a pointer to its field, so that
        // all the missing ones are reported together.
        for (auto [key, out] : parts) {
            auto s = name(need(v, p, key), p + "/" + key);
            if (s) *out = *s;
            else ok = false;
        }
        if (auto it = v.find("args"); it != v.end()) {
            if (!it->is_array()) {
                fail(p + "/args", "expected an array, got " + kindOf(*it));
                ok = false;
            } else {
                // The arguments are kept as JSON, with their types unchecked at this point.
                c.args = *it;
            }
        }
        if (!ok) return std::nullopt;
        return c;
    }

    std::optional<Action> timeScale(const Json& v, const std::string& p) {
        // The upper limit is tested first to give it a message of its own. number() then deals
        // with other types and negative values; 0 is allowed.
        if (v.is_number() && v.get<double>() > InputScript::kMaxTimeScale) {
            fail(p, jsonText(v) + " is above " + formatFloat(InputScript::kMaxTimeScale) + ", the largest time scale");
            return std::nullopt;
        }
        auto f = number(&v, p, 0.0);
        if (!f) return std::nullopt;
        return TimeScaleEv{*f};
    }

    std::optional<Action> quit(const Json& v, const std::string& p) {
        // A false is refused instead of being taken as an event that does nothing.
        if (v.is_boolean() && v.get<bool>()) return QuitEv{};
        fail(p, "expected true, got " + kindOf(v));
        return std::nullopt;
    }

    std::optional<Action> frameTime(const Json& v, const std::string& p) {
        // A frame time the frame loop would take as is: above 0, at most 10 s (as --dt).
        if (!v.is_number() || !(v.get<double>() > 0) || v.get<double>() > 10) {
            fail(p, "expected a frame time in seconds above 0 (at most 10), got " + (v.is_number() ? jsonText(v) : kindOf(v)));
            return std::nullopt;
        }
        // Stays a double; number() would have narrowed it to float.
        return FrameTimeEv{v.get<double>()};
    }

    std::optional<Action> headset(const Json& v, const std::string& p) {
        auto m = enumName<HeadsetModel>(&v, p, "headset model");
        if (!m) return std::nullopt;
        return HeadsetEv{*m};
    }

    // kind must come from kActions, as event() sees to, because the last line has no test of its
    // own.
    std::optional<Action> action(std::string_view kind, const Json& v, const std::string& p) {
        if (kind == "frameTime") return frameTime(v, p);
        if (kind == "hmd") return headset(v, p);
        if (kind == "pose") return pose(v, p);
        if (kind == "vr") return vrButton(v, p);
        if (kind == "vrAxis") return vrAxis(v, p);
        if (kind == "key") return key(v, p);
        if (kind == "axis") return axis(v, p);
        if (kind == "button") return button(v, p);
        if (kind == "pointer") return pointer(v, p);
        if (kind == "activeController") return activeController(v, p);
        if (kind == "call") return call(v, p);
        if (kind == "timeScale") return timeScale(v, p);
        return quit(v, p);
    }

    // An event is a frame and exactly one action. Its place in the file is filled in by parse(),
    // so the index given here is a placeholder.
    std::optional<Event> event(const Json& ev, const std::string& p) {
        if (!object(ev, p)) return std::nullopt;
        // Holds views of the names in kActions, not of the keys in the JSON.
        std::vector<std::string_view> present;
        for (auto& [k, v] : ev.items()) {
            if (k == "frame") continue;
            auto it = std::find(std::begin(kActions), std::end(kActions), k);
            if (it == std::end(kActions)) fail(p + "/" + token(k), "unknown key " + jsonText(k));
            else present.push_back(*it);
        }
        // Read before the actions are counted, so a bad frame is reported even when the event
        // fails for having none or several.
        auto f = frame(need(ev, p, "frame"), p + "/frame");
        if (present.empty()) {
            std::string all;
            for (auto a : kActions) all += (all.empty() ? "" : ", ") + std::string(a);
            fail(p, "no action (one of " + all + ")");
            return std::nullopt;
        }
        if (present.size() > 1) {
            std::string names;
            for (auto a : present) names += (names.empty() ? "" : ", ") + std::string(a);
            fail(p, "more than one action (" + names + "); give each its own event");
            return std::nullopt;
        }
        auto a = action(present[0], ev.at(std::string(present[0])), p + "/" + std::string(present[0]));
        if (!f || !a) return std::nullopt;
        return Event{*f, std::move(*a), 0};
    }

private:
    const std::string& file_;
    std::vector<std::string>& errors_;
    size_t failures_ = 0;
};

// Joins several lambdas into one object with all their call operators, for std::visit to choose
// from by type. An action type with no matching lambda in apply() then stops the build instead of
// being skipped at run time.
template <class... F> struct Overload : F... { using F::operator()...; };
template <class... F> Overload(F...) -> Overload<F...>;

}  // namespace

std::optional<InputScript> InputScript::load(const std::filesystem::path& file, std::vector<std::string>& errors) {
    const std::string label = file.string();
    std::error_code ec;
    // Asked before opening, since on some systems a folder opens as a stream and fails only at the
    // first read. With the error code the call does not throw; on an error it returns false and
    // the open below does the reporting.
    if (std::filesystem::is_directory(file, ec)) {
        errors.push_back("sendero: " + label + ": is a folder, not an input script");
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        errors.push_back("sendero: " + label + ": cannot open the input script");
        return std::nullopt;
    }
    // Read at most one byte past the cap: the size of a pipe or device is unknown up front.
    std::string text;
    char buf[1 << 16];
    // The last read usually comes up short, which sets the stream's end and fail flags and ends
    // the loop; gcount() still tells how many bytes it brought.
    while (in && text.size() <= kMaxFileBytes) {
        in.read(buf, sizeof buf);
        text.append(buf, size_t(in.gcount()));
    }
    // bad() is set by a real read error, while reaching the end of the file sets other flags.
    if (in.bad()) {
        errors.push_back("sendero: " + label + ": cannot read the input script");
        return std::nullopt;
    }
    if (text.size() > kMaxFileBytes) {
        errors.push_back("sendero: " + label + ": the input script is larger than " +
                         std::to_string(kMaxFileBytes >> 20) + " MiB");
        return std::nullopt;
    }
    return parse(text, label, errors);
}

// Problems with size, depth or syntax end the reading at once with one message. Past those, the
// checks run through the whole document and the script is returned only if none of them failed.
// file serves as the label in messages and is not opened.
std::optional<InputScript> InputScript::parse(std::string_view text, const std::string& file,
                                              std::vector<std::string>& errors) {
    // Repeated from load() because text can also be passed in directly.
    if (text.size() > kMaxFileBytes) {
        errors.push_back("sendero: " + file + ": the input script is larger than " +
                         std::to_string(kMaxFileBytes >> 20) + " MiB");
        return std::nullopt;
    }
    JsonText read = readJsonText(text, kMaxDepth);
    if (read.tooDeep) {
        errors.push_back("sendero: " + file + ": line " + std::to_string(read.deepLine) + ": nested deeper than " +
                         std::to_string(kMaxDepth) + " levels");
        return std::nullopt;
    }
    if (!read.value) {
        // A syntax error, or a number beyond the range of a double (1e400).
        errors.push_back("sendero: " + file + ": " + read.error);
        return std::nullopt;
    }
    const Json& doc = *read.value;

    if (!doc.is_object()) {
        errors.push_back("sendero: " + file + ": expected an object at the top level, got " + kindOf(doc));
        return std::nullopt;
    }
    Checker ck(file, errors);
    InputScript s;
    // Duplicate keys count as failures like any other and share the reporting limit.
    for (const auto& d : read.duplicates) ck.fail(d.pointer, "duplicate key " + jsonText(d.key));
    ck.keys(doc, "", {"hmd", "events"});
    // Both hmd and events may be left out: an empty object is a valid script with no events.
    if (auto it = doc.find("hmd"); it != doc.end()) s.hmd_ = ck.enumName<HeadsetModel>(&*it, "/hmd", "headset model");
    if (auto it = doc.find("events"); it != doc.end()) {
        if (!it->is_array()) {
            ck.fail("/events", "expected an array, got " + kindOf(*it));
        } else {
            s.events_.reserve(it->size());
            for (size_t i = 0; i < it->size(); ++i)
                if (auto ev = ck.event((*it)[i], "/events/" + std::to_string(i))) {
                    // The place in the file, which has to survive the sort below for calls() to
                    // point at the right event. Failed events are not stored but still use up
                    // their number.
                    ev->index = int(i);
                    s.events_.push_back(std::move(*ev));
                }
        }
    }
    // Must come before the return below, or the line that sums up the dropped messages would be
    // lost.
    ck.finish();
    if (ck.failures() > 0) return std::nullopt;
    auto byFrame = [](const Event& a, const Event& b) { return a.frame < b.frame; };
    // The sort has to be stable, since events of one frame are applied in file order: a press and
    // a release of the same key on frame 5 must not change places.
    if (!std::is_sorted(s.events_.begin(), s.events_.end(), byFrame))
        std::stable_sort(s.events_.begin(), s.events_.end(), byFrame);
    for (const Event& e : s.events_)
        if (auto* ft = std::get_if<FrameTimeEv>(&e.action)) {
            // Keeps one entry per frame, in rising order, with the last one in the file winning:
            // 0.02 and then 0.01 on frame 10 leave 0.01.
            if (!s.frameTimes_.empty() && s.frameTimes_.back().first == e.frame) s.frameTimes_.back().second = ft->seconds;
            else s.frameTimes_.emplace_back(e.frame, ft->seconds);
        }
    return s;
}

// Applies the events of exactly this frame and keeps no record of having done so. A frame that is
// passed over loses its events, and calling twice for one frame applies them twice.
void InputScript::apply(int frame, InputState& input, SimVr& vr, ScriptSink& sink) const {
    auto first = std::lower_bound(events_.begin(), events_.end(), frame,
                                  [](const Event& e, int f) { return e.frame < f; });
    for (auto it = first; it != events_.end() && it->frame == frame; ++it) {
        std::visit(Overload{
                       [&](const PoseEv& e) {
                           // Starts from the device's present pose, so an event with a position
                           // alone keeps the rotation, and the other way round.
                           Pose p = vr.trackedPose(e.device);
                           if (e.position) p.position = *e.position;
                           if (e.rotation) p.rotation = eulerToQuat(*e.rotation);
                           vr.setPose(e.device, p);
                       },
                       [&](const VrButtonEv& e) { vr.setButton(e.controller, e.button, e.down); },
                       [&](const VrAxis1DEv& e) { vr.setAxis1D(e.controller, e.axis, e.value); },
                       [&](const VrAxis2DEv& e) { vr.setAxis2D(e.controller, e.axis, e.value); },
                       [&](const KeyEv& e) { input.setKey(e.name, e.down); },
                       [&](const AxisEv& e) { input.setAxis(e.name, e.value); },
                       [&](const ButtonEv& e) { input.setButton(e.name, e.down); },
                       [&](const PointerEv& e) {
                           // The position goes first, so that a press in the same event happens at
                           // the new place.
                           if (e.position) input.setPointerPosition(*e.position);
                           if (e.button) input.setPointer(*e.button, e.down);
                       },
                       [&](const ActiveControllerEv& e) { vr.setActiveController(e.controller); },
                       [&](const ScriptCall& e) { sink.call(e); },
                       [&](const TimeScaleEv& e) { sink.timeScale(e.scale); },
                       [&](const QuitEv&) { sink.quit(); },
                       [&](const FrameTimeEv&) {},  // the runner asks for it by frame
                       [&](const HeadsetEv& e) { vr.setHeadsetModel(e.model); },
                   },
                   it->action);
    }
}

std::optional<double> InputScript::frameTime(int frame) const {
    // Finds the first entry after the frame; the one before it is in force. With entries at 10 and
    // 50, frame 5 has none, frames 10 to 49 use the first, and 50 onwards use the second.
    auto it = std::upper_bound(frameTimes_.begin(), frameTimes_.end(), frame,
                               [](int f, const std::pair<int, double>& e) { return f < e.first; });
    if (it == frameTimes_.begin()) return std::nullopt;
    return std::prev(it)->second;
}

// The pointers lead into events_, so they hold only while this script exists and is not changed.
std::vector<std::pair<std::string, const ScriptCall*>> InputScript::calls() const {
    std::vector<std::pair<std::string, const ScriptCall*>> out;
    for (const Event& e : events_)
        if (auto* c = std::get_if<ScriptCall>(&e.action)) out.emplace_back("/events/" + std::to_string(e.index) + "/call", c);
    // Puts the calls back in file order after the sort by frame. The paths differ in the index
    // alone, so the shorter one has the smaller number; plain text order would place
    // /events/10/call before /events/9/call.
    std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.first.size() != b.first.size() ? a.first.size() < b.first.size() : a.first < b.first; });
    return out;
}

}  // namespace sendero::host

/*
 * Exercises the host's input: InputState holds keys, named buttons, axes and the pointer, SimVr
 * stands for a headset with its controllers, and InputScript turns a JSON text into timed events
 * that it plays into both. A frame has a fixed order: setters or InputScript::apply first, then
 * beginFrame on both stores, then the reads. Button edges are checked by one table run against
 * four kinds of button, so a rule changed for one kind alone shows up. The loading tests compare
 * error lists, which parse and load append to a vector owned by the caller while returning an
 * empty optional. The driving tests run a parsed script through drive() and compare the stores in
 * each frame, and the actions that reach a ScriptSink, with what the script lists.
 */
#include "host/input/input_script.h"
#include "host/input/input_state.h"
#include "host/input/sim_vr.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using namespace sendero;
using namespace sendero::host;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// ---------------------------------------------------------------------------
// Edge rules, the same for every kind of button the host knows.

struct Press {
    int frame;
    bool down;
};
// What one button answers in one frame. The fields are independent: held is the state at the end
// of the frame's changes, while down and up say whether such an edge happened in it, so down and
// up can both be true.
struct Seen {
    bool held, down, up;
    friend bool operator==(const Seen&, const Seen&) = default;
    // Lets a failed comparison print the three answers by name instead of raw bytes.
    friend std::ostream& operator<<(std::ostream& o, const Seen& s) {
        return o << "{held " << s.held << ", down " << s.down << ", up " << s.up << "}";
    }
};
// The length of frames also decides how many frames the test runs, so a press whose frame number
// is not below that length would never be applied.
struct EdgeCase {
    const char* name;
    std::vector<Press> presses;  // in the order they are set within a frame
    std::vector<Seen> frames;    // expected from frame 0 on
};

// kHeld is held without an edge, as in the frames after the one in which the press arrived.
constexpr Seen kIdle{false, false, false}, kHeld{true, false, false};

// In ReleaseReportedOnce the press at frame 1 gives held and down, frame 2 only held, the release
// at frame 3 only up, and frame 4 nothing. ReleaseAndPressInOneFrame is the harder case: the
// button is held before and after frame 2, yet both edges must show, so comparing the state at the
// two frame ends would not be enough. A set that doesn't change the current state, such as a
// release while idle, gives no edge.
const EdgeCase kEdgeCases[] = {
    {"PressHeldFromItsFrame", {{2, true}}, {kIdle, kIdle, {true, true, false}, kHeld, kHeld}},
    {"ReleaseReportedOnce", {{1, true}, {3, false}}, {kIdle, {true, true, false}, kHeld, {false, false, true}, kIdle}},
    {"PressAndReleaseInOneFrame", {{1, true}, {1, false}}, {kIdle, {false, true, true}, kIdle, kIdle}},
    {"ReleaseAndPressInOneFrame", {{0, true}, {2, false}, {2, true}}, {{true, true, false}, kHeld, {true, true, true}, kHeld}},
    {"SecondPressWhileHeldIsNoEdge", {{0, true}, {2, true}}, {{true, true, false}, kHeld, kHeld, kHeld}},
    {"ReleaseWhenNotHeldIsNoEdge", {{1, false}}, {kIdle, kIdle, kIdle}},
    {"IdleReleaseThenPressInOneFrame", {{1, false}, {1, true}}, {kIdle, {true, true, false}, kHeld}},
    {"PressAtFrameZero", {{0, true}, {0, true}}, {{true, true, false}, kHeld}},
};

/// One kind of button: how a backend sets it and how a behaviour reads it.
struct Target {
    // Becomes the second half of the generated test name, so it may hold only letters, digits and
    // underscores and must differ between targets.
    const char* name;
    // Takes both stores so that one signature fits all four kinds; each entry uses just the store
    // its button lives in.
    std::function<void(InputState&, SimVr&, bool)> set;
    std::function<Seen(const InputState&, const SimVr&)> read;
};

// Each read lambda must list held, down, up in the order of Seen's fields. All three are bool, so
// a swapped pair would still compile.
const Target kTargets[] = {
    {"Key", [](InputState& in, SimVr&, bool d) { in.setKey("escape", d); },
     [](const InputState& in, const SimVr&) { return Seen{in.key("escape"), in.keyDown("escape"), in.keyUp("escape")}; }},
    {"LegacyButton", [](InputState& in, SimVr&, bool d) { in.setButton("Fire1", d); },
     [](const InputState& in, const SimVr&) { return Seen{in.button("Fire1"), in.buttonDown("Fire1"), in.buttonUp("Fire1")}; }},
    {"Pointer", [](InputState& in, SimVr&, bool d) { in.setPointer(1, d); },
     [](const InputState& in, const SimVr&) { return Seen{in.pointer(1), in.pointerDown(1), in.pointerUp(1)}; }},
    {"VrButton", [](InputState&, SimVr& vr, bool d) { vr.setButton(Controller::LTouch, Button::PrimaryIndexTrigger, d); },
     [](const InputState&, const SimVr& vr) {
         // The getters take the button first and the controller second, the reverse of setButton.
         return Seen{vr.get(Button::PrimaryIndexTrigger, Controller::LTouch),
                     vr.getDown(Button::PrimaryIndexTrigger, Controller::LTouch),
                     vr.getUp(Button::PrimaryIndexTrigger, Controller::LTouch)};
     }},
};

// GoogleTest finds these overloads through the argument's namespace and uses them when it prints a
// parameter, which gives the case's name instead of a dump of its contents.
void PrintTo(const EdgeCase& c, std::ostream* o) { *o << c.name; }
void PrintTo(const Target& t, std::ostream* o) { *o << t.name; }

// The parameter is one pair out of the 8 edge cases and 4 targets, which makes 32 tests.
class EdgeRules : public ::testing::TestWithParam<std::tuple<EdgeCase, Target>> {};

// Plays one case frame by frame on fresh stores, so nothing carries over from another case.
TEST_P(EdgeRules, FrameByFrame) {
    const auto& [c, target] = GetParam();
    InputState in;
    SimVr vr;
    // Unrelated traffic in the same frames must not disturb the button under test.
    for (int f = 0; f < int(c.frames.size()); ++f) {
        // Down on even frames and up on odd ones, so a foreign edge falls in each frame the test
        // looks at.
        in.setKey("w", f % 2 == 0);
        // The same button as the VrButton target but on the other controller, which would show up
        // at once if state were kept per button and not per controller.
        vr.setButton(Controller::RTouch, Button::PrimaryIndexTrigger, f % 2 == 0);
        // Presses of one frame are applied in table order. That order matters: press then release
        // leaves the button up, release then press leaves it held.
        for (const Press& p : c.presses)
            if (p.frame == f) target.set(in, vr, p.down);
        // Publishes what was set since the previous call and drops the previous frame's edges. It
        // has to run once per frame, after the setters and before the reads; a second call would
        // wipe the down and up that the check expects.
        in.beginFrame();
        vr.beginFrame();
        EXPECT_EQ(target.read(in, vr), c.frames[size_t(f)]) << "frame " << f;
    }
}

// Combine pairs each edge case with each target, so a new row in either table is tested against
// the whole other table.
INSTANTIATE_TEST_SUITE_P(AllButtons, EdgeRules, ::testing::Combine(::testing::ValuesIn(kEdgeCases), ::testing::ValuesIn(kTargets)),
                         [](const auto& p) {
                             // Gives names such as PressHeldFromItsFrame_Key. The first part is
                             // made a std::string because two plain character pointers can't be
                             // joined with +.
                             return std::string(std::get<0>(p.param).name) + "_" + std::get<1>(p.param).name;
                         });

// Setters only queue a change, so behaviours that read during a frame see one steady state however
// late a backend delivers its input.
TEST(InputState, SetterChangesNothingUntilTheFrameBegins) {
    InputState in;
    in.setKey("q", true);
    EXPECT_FALSE(in.key("q"));
    EXPECT_FALSE(in.keyDown("q"));
    in.beginFrame();
    EXPECT_TRUE(in.keyDown("q"));
}

// Key names are folded to one case both when set and when asked for; names of legacy buttons are
// compared as written.
TEST(InputState, KeysIgnoreCaseOtherNamesDoNot) {
    InputState in;
    // Set in mixed case and read below in lower and upper case, so folding at only one end would
    // fail.
    in.setKey("Escape", true);
    in.setButton("Jump", true);
    in.beginFrame();
    EXPECT_TRUE(in.keyDown("escape"));
    EXPECT_TRUE(in.key("ESCAPE"));
    EXPECT_TRUE(in.button("Jump"));
    EXPECT_FALSE(in.button("jump"));
    // A key that was never set reads as not held instead of being an error.
    EXPECT_FALSE(in.key("space"));
}

// keyEvents() is the ordered counterpart of keyDown and keyUp: the flags can tell that space went
// down and up, the list also tells in which order and after which other key.
TEST(InputState, KeyPressesAndReleasesAreTheFramesGuiEventsInTheOrderTheyCame) {
    host::InputState in;
    auto events = [&] {
        std::vector<std::string> v;
        // Reads the list anew at each call, so the same helper shows whatever the last beginFrame
        // published.
        for (const GuiEvent& e : in.keyEvents()) v.push_back((e.type == GuiEvent::Type::KeyDown ? "down " : "up ") + e.key);
        return v;
    };
    in.setKey("W", true);  // lower-cased, as every key name
    in.setKey("space", true);
    in.setKey("space", false);
    EXPECT_TRUE(in.keyEvents().empty()) << "published with the frame";
    in.beginFrame();
    EXPECT_EQ(events(), (std::vector<std::string>{"down w", "down space", "up space"}));
    // The list belongs to one frame. It must be empty after this frame, both because a repeated
    // press is no edge and because the three earlier events must not linger.
    in.setKey("w", true);  // still held: no event
    in.beginFrame();
    EXPECT_TRUE(events().empty());
    in.setKey("w", false);
    in.beginFrame();
    EXPECT_EQ(events(), (std::vector<std::string>{"up w"}));
}

// Values are compared with exact equality on purpose: an axis returns the float it was given, with
// no smoothing, scaling or decay from frame to frame. That holds for "Mouse X" too, which keeps
// -7.5 until something sets it again.
TEST(InputState, AxesHoldTheirValueExactlyUntilChanged) {
    InputState in;
    in.setAxis("Horizontal", 0.1f);
    in.setAxis("Mouse X", -7.5f);
    for (int f = 0; f < 3; ++f) {
        in.beginFrame();
        EXPECT_EQ(in.axis("Horizontal"), 0.1f);
        EXPECT_EQ(in.axis("Mouse X"), -7.5f);
    }
    in.setAxis("Horizontal", 0.0f);
    in.beginFrame();
    EXPECT_EQ(in.axis("Horizontal"), 0.0f);
    // An axis that nobody has set reads as 0.
    EXPECT_EQ(in.axis("Vertical"), 0.0f);
}

// Pointer buttons run from 0 to 2. A number outside that range is dropped by the setter and
// answers false in the getters, and the position set next to it still takes effect.
TEST(InputState, PointerOutOfRangeIsIgnored) {
    InputState in;
    in.setPointer(-1, true);
    in.setPointer(3, true);
    in.setPointerPosition({12.5f, 400});
    in.beginFrame();
    // The valid buttons are in the list as well, to show that -1 and 3 were not clamped onto 0 or
    // 2.
    for (int b : {-1, 0, 1, 2, 3, 1000}) EXPECT_FALSE(in.pointer(b) || in.pointerDown(b) || in.pointerUp(b)) << b;
    EXPECT_EQ(in.pointerPosition(), Vec2(12.5f, 400));
}

// isKeyName is stricter than setKey: it wants the exact lower-case name, so "Escape" is refused
// here though setKey folds it. Function keys end at f15, a keypad name takes a single digit in
// brackets, and "shift" needs its side.
TEST(InputState, KeyNames) {
    for (const char* k : {"escape", "q", "e", "space", "w", "0", "f1", "f12", "f15", "left shift", "[5]", "return"})
        EXPECT_TRUE(isKeyName(k)) << k;
    for (const char* k : {"", "Escape", "esc", "f0", "f16", "fx", "[10]", "shift", "ab"}) EXPECT_FALSE(isKeyName(k)) << k;
}

// ---------------------------------------------------------------------------
// The simulated headset.

TEST(SimVr, AxesHoldPerControllerAndAxis) {
    // Each axis value is stored under its controller and its axis together. The reads below
    // therefore include the same axis on the other controller and another axis on the same one,
    // and both must stay at zero.
    SimVr vr;
    vr.setAxis1D(Controller::RTouch, Axis1D::PrimaryIndexTrigger, 0.8f);
    vr.setAxis2D(Controller::LTouch, Axis2D::PrimaryThumbstick, {1, -0.25f});
    for (int f = 0; f < 3; ++f) {
        vr.beginFrame();
        EXPECT_EQ(vr.axis1D(Axis1D::PrimaryIndexTrigger, Controller::RTouch), 0.8f);
        EXPECT_EQ(vr.axis1D(Axis1D::PrimaryIndexTrigger, Controller::LTouch), 0.0f);
        EXPECT_EQ(vr.axis1D(Axis1D::PrimaryHandTrigger, Controller::RTouch), 0.0f);
        EXPECT_EQ(vr.axis2D(Axis2D::PrimaryThumbstick, Controller::LTouch), Vec2(1, -0.25f));
        EXPECT_EQ(vr.axis2D(Axis2D::SecondaryThumbstick, Controller::LTouch), Vec2(0, 0));
        EXPECT_EQ(vr.axis2D(Axis2D::PrimaryThumbstick, Controller::RTouch), Vec2(0, 0));
    }
    // There is no beginFrame before the next read: a stick value is in force as soon as it is set,
    // unlike a key in InputState, which waits for the frame.
    vr.setAxis2D(Controller::LTouch, Axis2D::PrimaryThumbstick, {0, 0});
    EXPECT_EQ(vr.axis2D(Axis2D::PrimaryThumbstick, Controller::LTouch), Vec2(0, 0));
}

// A headset model with the active controller and display frequency that SimVr must report before
// anybody has set them.
struct ModelCase {
    HeadsetModel model;
    Controller active;
    float frequency;
};

// Looks the model's name up by its number in the enum's descriptor, so the test output needs no
// name table of its own.
void PrintTo(const ModelCase& m, std::ostream* o) { *o << enumDesc(HeadsetModel{}).nameOf(int32_t(m.model))->c_str(); }

class SimVrModel : public ::testing::TestWithParam<ModelCase> {};

TEST_P(SimVrModel, StartValues) {
    SimVr vr(GetParam().model);
    EXPECT_EQ(vr.headsetModel(), GetParam().model);
    EXPECT_EQ(vr.activeController(), GetParam().active);
    EXPECT_EQ(vr.displayFrequency(), GetParam().frequency);
    EXPECT_EQ(vr.eyeTextureScale(), 1.0f);
    // Changing the model later gives the same start values.
    SimVr other(GetParam().model == HeadsetModel::Go ? HeadsetModel::Rift : HeadsetModel::Go);
    // The object starts as a different model, so these values can't be right by chance: for Go it
    // begins as Rift and must move from 90 to 72 and from RTouch to RTrackedRemote.
    other.setHeadsetModel(GetParam().model);
    EXPECT_EQ(other.activeController(), GetParam().active);
    EXPECT_EQ(other.displayFrequency(), GetParam().frequency);
}

// None behaves like Rift here, so a SimVr without a named headset still has a usable controller
// and frequency.
INSTANTIATE_TEST_SUITE_P(Models, SimVrModel,
                         ::testing::Values(ModelCase{HeadsetModel::Rift, Controller::RTouch, 90},
                                           ModelCase{HeadsetModel::Go, Controller::RTrackedRemote, 72},
                                           ModelCase{HeadsetModel::None, Controller::RTouch, 90}),
                         [](const auto& p) { return enumDesc(HeadsetModel{}).nameOf(int32_t(p.param.model))->c_str(); });

// A model's start values fill in only what was never set. Without that rule the switch to Go would
// replace Gamepad with RTrackedRemote and 60 with 72.
TEST(SimVr, ModelChangeKeepsWhatWasSet) {
    SimVr vr(HeadsetModel::Rift);
    vr.setActiveController(Controller::Gamepad);
    vr.setDisplayFrequency(60);
    vr.setHeadsetModel(HeadsetModel::Go);
    EXPECT_EQ(vr.activeController(), Controller::Gamepad);
    EXPECT_EQ(vr.displayFrequency(), 60.0f);
}

// onSetting reports calls, not changes. A listener that wants changes only has to compare the
// values itself.
TEST(SimVr, EverySettingCallIsReportedRepeatsIncluded) {
    std::vector<std::pair<std::string, float>> seen;
    SimVr vr(HeadsetModel::Go);
    // The callback holds references to vr and seen, so both must live at least as long as calls to
    // the setters are made.
    vr.onSetting = [&](const char* n, float v) {
        // The value is already in force when the callback runs.
        EXPECT_EQ(std::string(n) == "displayFrequency" ? vr.displayFrequency() : vr.eyeTextureScale(), v);
        // The name is copied into a string, so the record doesn't depend on how long the passed
        // pointer stays valid.
        seen.emplace_back(n, v);
    };
    vr.setDisplayFrequency(72);  // the same as the start value: still reported
    vr.setDisplayFrequency(72);
    vr.setEyeTextureScale(1.0f);
    vr.setEyeTextureScale(1.5f);
    vr.setEyeTextureScale(1.0f);
    using P = std::pair<std::string, float>;
    // The list is compared in call order and includes both reports of 72 and the return to 1.0.
    EXPECT_THAT(seen, ElementsAre(P{"displayFrequency", 72}, P{"displayFrequency", 72}, P{"eyeTextureScale", 1.0f},
                                  P{"eyeTextureScale", 1.5f}, P{"eyeTextureScale", 1.0f}));
    EXPECT_EQ(vr.eyeTextureScale(), 1.0f);
}

// The callback is optional: with none assigned, the setters must store the value all the same.
TEST(SimVr, SettingsWithoutCallbackStillApply) {
    SimVr vr;
    vr.setEyeTextureScale(0.5f);
    vr.setDisplayFrequency(120);
    EXPECT_EQ(vr.eyeTextureScale(), 0.5f);
    EXPECT_EQ(vr.displayFrequency(), 120.0f);
}

// Numbers outside the enums can arrive through casts, so SimVr has to check them on both sides:
// setters ignore them, and getters answer false, zero or a pose at the origin. Nothing set here is
// valid, so nothing may read as set afterwards.
TEST(SimVr, NoneAndOutOfRangeAnswerNothing) {
    SimVr vr;
    vr.setButton(Controller::None, Button::One, true);
    vr.setButton(Controller::RTouch, Button::None, true);
    vr.setButton(Controller(99), Button::One, true);
    vr.setButton(Controller::RTouch, Button(-3), true);
    vr.setAxis1D(Controller::None, Axis1D::PrimaryIndexTrigger, 1);
    vr.setAxis1D(Controller::RTouch, Axis1D(17), 1);
    vr.setAxis2D(Controller(-1), Axis2D::PrimaryThumbstick, {1, 1});
    // The position is clearly not the origin, so that a write landing on a real device would be
    // caught by the last loop.
    vr.setPose(TrackedDevice(5), Pose{{1, 2, 3}, {1, 0, 0, 0}});
    vr.beginFrame();
    // RTouch is among the controllers because the refused writes to Button::None and Button(-3)
    // were aimed at it, and they must not have reached Button::One either.
    for (Controller c : {Controller::None, Controller(99), Controller(-1), Controller::RTouch})
        for (Button b : {Button::None, Button::One, Button(-3), Button(kButtonCount)}) {
            EXPECT_FALSE(vr.get(b, c) || vr.getDown(b, c) || vr.getUp(b, c)) << int(c) << " " << int(b);
        }
    EXPECT_EQ(vr.axis1D(Axis1D::PrimaryIndexTrigger, Controller::None), 0.0f);
    EXPECT_EQ(vr.axis1D(Axis1D(17), Controller::RTouch), 0.0f);
    EXPECT_EQ(vr.axis2D(Axis2D::PrimaryThumbstick, Controller(-1)), Vec2(0, 0));
    EXPECT_EQ(vr.axis2D(Axis2D(9), Controller::RTouch), Vec2(0, 0));
    EXPECT_EQ(vr.trackedPose(TrackedDevice(5)).position, Vec3(0, 0, 0));
    // The real devices must still be in their start pose, at the origin and without rotation.
    for (TrackedDevice d : {TrackedDevice::Head, TrackedDevice::Left, TrackedDevice::Right}) {
        EXPECT_EQ(vr.trackedPose(d).position, Vec3(0, 0, 0));
        EXPECT_EQ(vr.trackedPose(d).rotation, Quat(1, 0, 0, 0));
    }
}

// ---------------------------------------------------------------------------
// Script loading: every problem, each with its place.

struct BadScript {
    // One faulty script with the complete error lines it must give, in the order they are
    // reported.
    const char* name;
    const char* text;
    std::vector<std::string> errors;
};

// Wraps one event, or several joined by commas, into a whole script, so that generated tests only
// have to build the events.
std::string ev(const std::string& body) { return R"({"events": [)" + body + "]}"; }

// The place in a message is a JSON pointer with indexes from 0, so /events/3/vr/button is the
// "button" of the fourth event; the first row has three good events in front to prove the
// counting. Inside a pointer a slash in a key is written ~1 and a tilde ~0, which turns "a/b~c"
// into a~1b~0c. Problems with the text as a whole have no pointer. One mistake can give two lines:
// the misspelt "buton" is an unknown key and also leaves "button" missing.
const BadScript kBadScripts[] = {
    {"UnknownButton", R"({"events": [{"frame": 0, "quit": true}, {"frame": 1, "quit": true}, {"frame": 2, "quit": true},
        {"frame": 3, "vr": {"controller": "RTouch", "button": "Onee", "down": true}}]})",
     {R"(sendero: in.json: /events/3/vr/button: unknown button "Onee")"}},
    {"UnknownController", R"({"events": [{"frame": 0, "vr": {"controller": "RTuoch", "button": "One", "down": true}}]})",
     {R"(sendero: in.json: /events/0/vr/controller: unknown controller "RTuoch")"}},
    {"ControllerNoneHasNoButtons", R"({"events": [{"frame": 0, "vr": {"controller": "None", "button": "One", "down": true}}]})",
     {R"(sendero: in.json: /events/0/vr/controller: controller "None" has no buttons)"}},
    {"ButtonNoneCannotBePressed", R"({"events": [{"frame": 0, "vr": {"controller": "LTouch", "button": "None", "down": true}}]})",
     {R"(sendero: in.json: /events/0/vr/button: button "None" cannot be pressed)"}},
    {"MisspeltKeyInsideAction", R"({"events": [{"frame": 0, "vr": {"controller": "LTouch", "buton": "One", "down": true}}]})",
     {R"(sendero: in.json: /events/0/vr/buton: unknown key "buton")", R"(sendero: in.json: /events/0/vr: missing "button")"}},
    {"DownNotABoolean", R"({"events": [{"frame": 0, "key": {"name": "q", "down": "yes"}}]})",
     {"sendero: in.json: /events/0/key/down: expected true or false, got a string"}},
    {"UnknownTopLevelKey", R"({"hmdd": "Go", "events": []})", {R"(sendero: in.json: /hmdd: unknown key "hmdd")"}},
    {"UnknownHeadset", R"({"hmd": "Quest", "events": []})", {R"(sendero: in.json: /hmd: unknown headset model "Quest")"}},
    {"HeadsetNotAString", R"({"hmd": 7})", {"sendero: in.json: /hmd: expected a headset model name, got a number"}},
    {"EventsNotAnArray", R"({"events": {}})", {"sendero: in.json: /events: expected an array, got an object"}},
    {"TopLevelNotAnObject", R"([1, 2])", {"sendero: in.json: expected an object at the top level, got an array"}},
    {"EventNotAnObject", R"({"events": [3]})", {"sendero: in.json: /events/0: expected an object, got a number"}},
    {"UnknownEventKey", R"({"events": [{"frame": 0, "quit": true, "note": "x"}]})",
     {R"(sendero: in.json: /events/0/note: unknown key "note")"}},
    {"KeyWithSlashIsEscapedInPointer", R"({"events": [{"frame": 0, "quit": true, "a/b~c": 1}]})",
     {R"(sendero: in.json: /events/0/a~1b~0c: unknown key "a/b~c")"}},
    {"NegativeFrame", R"({"events": [{"frame": -1, "quit": true}]})", {"sendero: in.json: /events/0/frame: frame -1 is negative"}},
    {"FractionalFrame", R"({"events": [{"frame": 1.5, "quit": true}]})",
     {"sendero: in.json: /events/0/frame: frame 1.5 is not a whole number"}},
    {"FrameAsString", R"({"events": [{"frame": "3", "quit": true}]})",
     {"sendero: in.json: /events/0/frame: expected a frame number, got a string"}},
    {"FrameTooLarge", R"({"events": [{"frame": 5000000000, "quit": true}]})",
     {"sendero: in.json: /events/0/frame: frame 5000000000 is beyond the last allowed frame 1000000000"}},
    {"MissingFrame", R"({"events": [{"quit": true}]})", {R"(sendero: in.json: /events/0: missing "frame")"}},
    {"NoAction", R"({"events": [{"frame": 2}]})",
     {"sendero: in.json: /events/0: no action (one of pose, vr, vrAxis, key, axis, button, pointer, activeController, "
      "call, timeScale, quit, frameTime, hmd)"}},
    {"TwoActions", R"({"events": [{"frame": 2, "quit": true, "timeScale": 1}]})",
     {"sendero: in.json: /events/0: more than one action (quit, timeScale); give each its own event"}},
    {"TriggerGivenAnArray",
     R"({"events": [{"frame": 0, "vrAxis": {"controller": "RTouch", "axis": "PrimaryIndexTrigger", "value": [1, 0]}}]})",
     {"sendero: in.json: /events/0/vrAxis/value: axis PrimaryIndexTrigger takes a number 0..1, got an array"}},
    {"StickGivenANumber",
     R"({"events": [{"frame": 0, "vrAxis": {"controller": "RTouch", "axis": "PrimaryThumbstick", "value": 1}}]})",
     {"sendero: in.json: /events/0/vrAxis/value: axis PrimaryThumbstick takes an array of 2 numbers -1..1, got a number"}},
    {"StickGivenThreeNumbers",
     R"({"events": [{"frame": 0, "vrAxis": {"controller": "RTouch", "axis": "SecondaryThumbstick", "value": [1, 0, 0]}}]})",
     {"sendero: in.json: /events/0/vrAxis/value: axis SecondaryThumbstick takes an array of 2 numbers -1..1, got one of 3"}},
    {"TriggerOutOfRange",
     R"({"events": [{"frame": 0, "vrAxis": {"controller": "RTouch", "axis": "PrimaryHandTrigger", "value": 1.5}}]})",
     {"sendero: in.json: /events/0/vrAxis/value: 1.5 is outside 0..1"}},
    {"StickComponentOutOfRange",
     R"({"events": [{"frame": 0, "vrAxis": {"controller": "Gamepad", "axis": "PrimaryTouchpad", "value": [0, -2]}}]})",
     {"sendero: in.json: /events/0/vrAxis/value/1: -2 is outside -1..1"}},
    {"UnknownAxis", R"({"events": [{"frame": 0, "vrAxis": {"controller": "RTouch", "axis": "Trigger", "value": 1}}]})",
     {R"(sendero: in.json: /events/0/vrAxis/axis: unknown axis "Trigger")"}},
    {"UnknownKeyName", R"({"events": [{"frame": 0, "key": {"name": "esc", "down": true}}]})",
     {R"(sendero: in.json: /events/0/key/name: unknown key "esc")"}},
    {"KeyNameNotLowerCase", R"({"events": [{"frame": 0, "key": {"name": "Escape", "down": true}}]})",
     {R"(sendero: in.json: /events/0/key/name: unknown key "Escape" (key names are lower-case: "escape"))"}},
    {"EmptyButtonName", R"({"events": [{"frame": 0, "button": {"name": "", "down": true}}]})",
     {"sendero: in.json: /events/0/button/name: the name is empty"}},
    {"AxisValueNotANumber", R"({"events": [{"frame": 0, "axis": {"name": "Vertical", "value": null}}]})",
     {"sendero: in.json: /events/0/axis/value: expected a number, got null"}},
    {"UnknownDevice", R"({"events": [{"frame": 0, "pose": {"device": "torso", "position": [0, 0, 0]}}]})",
     {R"(sendero: in.json: /events/0/pose/device: unknown device "torso" (head, left or right))"}},
    {"PoseWithoutPositionOrRotation", R"({"events": [{"frame": 0, "pose": {"device": "head"}}]})",
     {R"(sendero: in.json: /events/0/pose: missing "position" or "rotation")"}},
    {"PositionOfTwo", R"({"events": [{"frame": 0, "pose": {"device": "left", "position": [0, 1]}}]})",
     {"sendero: in.json: /events/0/pose/position: expected an array of 3 numbers, got one of 2"}},
    {"RotationWithAString", R"({"events": [{"frame": 0, "pose": {"device": "left", "rotation": [0, "90", 0]}}]})",
     {"sendero: in.json: /events/0/pose/rotation/1: expected a number, got a string"}},
    {"PositionBeyondFloat", R"({"events": [{"frame": 0, "pose": {"device": "left", "position": [0, 1e40, 0]}}]})",
     {"sendero: in.json: /events/0/pose/position/1: 1e+40 is too large"}},
    {"PointerButtonThree", R"({"events": [{"frame": 0, "pointer": {"button": 3, "down": true}}]})",
     {"sendero: in.json: /events/0/pointer/button: expected pointer button 0, 1 or 2, got 3"}},
    {"PointerDownWithoutButton", R"({"events": [{"frame": 0, "pointer": {"down": true}}]})",
     {R"(sendero: in.json: /events/0/pointer: missing "button")"}},
    {"PointerEmpty", R"({"events": [{"frame": 0, "pointer": {}}]})",
     {R"(sendero: in.json: /events/0/pointer: missing "button" and "down", or "position")"}},
    {"UnknownActiveController", R"({"events": [{"frame": 0, "activeController": "Touch"}]})",
     {R"(sendero: in.json: /events/0/activeController: unknown controller "Touch")"}},
    {"CallWithoutMethodAndBadArgs", R"({"events": [{"frame": 0, "call": {"object": "Menu", "component": "Savegame", "args": 1}}]})",
     {R"(sendero: in.json: /events/0/call: missing "method")", "sendero: in.json: /events/0/call/args: expected an array, got a number"}},
    {"NegativeTimeScale", R"({"events": [{"frame": 0, "timeScale": -1}]})",
     {"sendero: in.json: /events/0/timeScale: -1 is below 0"}},
    {"QuitFalse", R"({"events": [{"frame": 0, "quit": false}]})", {"sendero: in.json: /events/0/quit: expected true, got false"}},
    // A frame at a huge scale would ask the frame loop for an endless catch-up.
    {"HugeTimeScale", R"({"events": [{"frame": 5, "timeScale": 3.4e38}]})",
     {"sendero: in.json: /events/0/timeScale: 3.4e+38 is above 100, the largest time scale"}},
    {"TimeScaleJustAboveTheCap", R"({"events": [{"frame": 0, "timeScale": 100.5}]})",
     {"sendero: in.json: /events/0/timeScale: 100.5 is above 100, the largest time scale"}},
    {"TimeScaleBeyondTheFloatRange", R"({"events": [{"frame": 0, "timeScale": 1e39}]})",
     {"sendero: in.json: /events/0/timeScale: 1e+39 is above 100, the largest time scale"}},
    {"AxisBeyondTheFloatRange", R"({"events": [{"frame": 0, "axis": {"name": "Horizontal", "value": -1e39}}]})",
     {"sendero: in.json: /events/0/axis/value: -1e+39 is too large"}},
    // Beyond a double: the parser refuses it, as it does in scene files.
    {"NumberBeyondADouble", R"({"events": [{"frame": 5, "timeScale": 1e400}]})",
     {"sendero: in.json: number overflow parsing '1e400'"}},
    // A key given twice would let the later value drop the earlier without a word.
    {"DuplicateKeyInAnEvent", R"({"events": [{"frame": 1, "quit": true, "frame": 2}]})",
     {R"(sendero: in.json: /events/0/frame: duplicate key "frame")"}},
    {"DuplicateKeyDroppingAWrongValue",
     R"({"events": [{"frame": 0, "key": {"name": "q", "down": "yes", "down": true}}]})",
     {R"(sendero: in.json: /events/0/key/down: duplicate key "down")"}},
    {"DuplicateTopLevelKeys", R"({"events": [], "hmd": "Go", "events": [], "hmd": "Rift"})",
     {R"(sendero: in.json: /events: duplicate key "events")", R"(sendero: in.json: /hmd: duplicate key "hmd")"}},
};

void PrintTo(const BadScript& b, std::ostream* o) { *o << b.name; }

class BadScripts : public ::testing::TestWithParam<BadScript> {};

// One problem is enough to refuse the whole script, so no caller can run the part that was right.
TEST_P(BadScripts, ReportsExactly) {
    std::vector<std::string> errors;
    auto s = InputScript::parse(GetParam().text, "in.json", errors);
    EXPECT_FALSE(s.has_value());
    // Compares the full list, so a needless follow-up message fails the test just as a missing one
    // does.
    EXPECT_EQ(errors, GetParam().errors);
}

INSTANTIATE_TEST_SUITE_P(Table, BadScripts, ::testing::ValuesIn(kBadScripts),
                         [](const auto& p) { return std::string(p.param.name); });

// Loading doesn't stop at the first problem, so the author of a script can mend it in one pass.
TEST(InputScriptLoad, EveryProblemInTheFileIsReported) {
    const std::string text = R"({
        "hmd": "Rfit",
        "events": [
            {"frame": 0,  "vr": {"controller": "RTouch", "button": "One", "down": true}},
            {"frame": -4, "key": {"name": "escape", "down": 1}},
            {"frame": 2,  "vrAxis": {"controller": "LTouch", "axis": "PrimaryThumbstick", "value": 0.5}},
            {"frame": 3,  "quit": true},
            {"frame": 4,  "pose": {"device": "head", "rotation": [0, 0], "scale": [1, 1, 1]}}
        ],
        "extra": true
    })";
    // Starts with a line in it to show that parse leaves the caller's earlier errors in place.
    std::vector<std::string> errors{"an earlier line"};
    EXPECT_FALSE(InputScript::parse(text, "dir/in.json", errors));
    // The order is not purely that of the text. Unknown keys of an object come before problems
    // with its known ones, so "extra" is reported first though it stands last, and "scale" comes
    // before "rotation". The events then follow in file order; the good ones, 0 and 3, give no
    // line but still count in the indexes.
    EXPECT_THAT(errors, ElementsAre("an earlier line",  // appended to, never cleared
                                    "sendero: dir/in.json: /extra: unknown key \"extra\"",
                                    "sendero: dir/in.json: /hmd: unknown headset model \"Rfit\"",
                                    "sendero: dir/in.json: /events/1/frame: frame -4 is negative",
                                    "sendero: dir/in.json: /events/1/key/down: expected true or false, got a number",
                                    "sendero: dir/in.json: /events/2/vrAxis/value: axis PrimaryThumbstick takes an array "
                                    "of 2 numbers -1..1, got a number",
                                    "sendero: dir/in.json: /events/4/pose/scale: unknown key \"scale\"",
                                    "sendero: dir/in.json: /events/4/pose/rotation: expected an array of 3 numbers, got "
                                    "one of 2"));
}

// The list is capped so that a broken file can't flood the output or grow the vector without
// bound.
TEST(InputScriptLoad, AVeryBrokenFileIsSummarisedPastAThousandLines) {
    std::string body;
    // Each event has exactly one problem, which makes 1500 in all: 1000 lines are kept and the
    // other 500 are counted in one closing line, so 1001 entries are expected.
    for (int i = 0; i < 1500; ++i) body += std::string(i ? "," : "") + R"({"frame": -1, "quit": true})";
    std::vector<std::string> errors;
    EXPECT_FALSE(InputScript::parse(ev(body), "in.json", errors));
    // Fatal on a wrong size, because the next lines index into the vector.
    ASSERT_EQ(errors.size(), 1001u);
    EXPECT_EQ(errors[999], "sendero: in.json: /events/999/frame: frame -1 is negative");
    EXPECT_EQ(errors[1000], "sendero: in.json: 500 more problem(s) not shown");
}

// The comma after the 0 on the second line is the mistake. The check ends at "column " because the
// exact column and the rest of the text are left to the parser.
TEST(InputScriptLoad, SyntaxErrorNamesFileAndLine) {
    std::vector<std::string> errors;
    EXPECT_FALSE(InputScript::parse("{\"events\": [\n  {\"frame\": 0,}\n]}", "in.json", errors));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], ::testing::StartsWith("sendero: in.json: parse error at line 2, column "));
}

TEST(InputScriptLoad, BadBytesAreAnErrorNotACrash) {
    // The three zero bytes need an explicit length, as the string would otherwise end at the first
    // one and be empty. The last entry is valid JSON and fails only because a script must be an
    // object.
    const std::string inputs[] = {
        std::string("{\"events\": [{\"frame\": 0, \"key\": {\"name\": \"\xff\xfe\", \"down\": true}}]}"),
        std::string("\0\0\0", 3), "", "{", "/* never closed", "{\"events\": [] } trailing", "\"just a string\"",
    };
    for (const auto& text : inputs) {
        std::vector<std::string> errors;
        EXPECT_FALSE(InputScript::parse(text, "in.json", errors)) << text;
        // Stops here when there is no error line, since errors[0] would then be out of bounds.
        ASSERT_FALSE(errors.empty()) << text;
        EXPECT_THAT(errors[0], ::testing::StartsWith("sendero: in.json: ")) << text;
    }
}

// The limit has to be enforced on the raw text, before a nested value exists. That is why the
// message names a line and not a JSON pointer.
TEST(InputScriptLoad, DeepNestingIsRefusedBeforeParsing) {
    // Deep enough to overflow the stack of anything that walks the value recursively.
    const std::string deep = R"({"events": [{"frame": 0, "call": {"object": "A", "component": "B", "method": "C", "args": )" +
                             std::string(2'000'000, '[');
    // The brackets are never closed, so the text is also a syntax error. That the depth message is
    // the only one shows that the text never got as far as the parser.
    std::vector<std::string> errors;
    EXPECT_FALSE(InputScript::parse(deep, "in.json", errors));
    EXPECT_THAT(errors, ElementsAre("sendero: in.json: line 1: nested deeper than 128 levels"));
}

// The depth check scans the text by itself and must agree with the parser on where comments and
// strings end. If it took brackets for part of a comment that the parser considers finished, the
// deep value would slip through.
TEST(InputScriptLoad, NoCommentOrStringHidesNestingFromTheCap) {
    // Each prefix once read differently by a bracket count than by the parser: a line
    // comment ended by a carriage return, comments and strings holding quotes and slashes.
    const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
    const struct {
        std::string prefix;
        int line;
    } cases[] = {
        {"//\r", 1},
        {"// a comment\r\n\n//\r", 3},
        {"/* \" // */ //\r", 1},
        {"/**/\n\n\n//\r\n//\r", 5},
    };
    for (const auto& c : cases) {
        std::vector<std::string> errors;
        EXPECT_FALSE(InputScript::parse(c.prefix + deep, "in.json", errors)) << c.prefix;
        EXPECT_THAT(errors, ElementsAre("sendero: in.json: line " + std::to_string(c.line) +
                                        ": nested deeper than 128 levels"))
            << c.prefix;
    }
    // The same comment ends where the parser ends it, so the script after it is read.
    std::vector<std::string> errors;
    // If only a newline ended the comment, the entire script would be swallowed by it and parsing
    // would fail.
    auto s = InputScript::parse("//\r{\"events\": [{\"frame\": 3, \"quit\": true}]}", "in.json", errors);
    ASSERT_TRUE(s) << ::testing::PrintToString(errors);
    EXPECT_EQ(s->lastFrame(), 3);
}

// Both ends of the range belong to it: 0, which stops time, and 100, the largest scale. The table
// of bad scripts holds the values just outside, -1 and 100.5.
TEST(InputScriptLoad, ATimeScaleUpToTheCapIsKept) {
    struct Sink final : ScriptSink {
        std::vector<float> scales;
        void call(const ScriptCall&) override {}
        void timeScale(float s) override { scales.push_back(s); }
        void quit() override {}
    } sink;
    std::vector<std::string> errors;
    auto s = InputScript::parse(R"({"events": [{"frame": 0, "timeScale": 0}, {"frame": 0, "timeScale": 100}]})", "in.json",
                                errors);
    ASSERT_TRUE(s) << ::testing::PrintToString(errors);
    InputState input;
    SimVr vr;
    // No beginFrame is needed here, because apply hands a time scale straight to the sink instead
    // of storing it for the frame.
    s->apply(0, input, vr, sink);
    EXPECT_THAT(sink.scales, ElementsAre(0.0f, 100.0f));
}

TEST(InputScriptLoad, BracketsInStringsAndCommentsDoNotCountAsNesting) {
    // 500 brackets are well beyond the limit of 128, so counting even one of the four runs would
    // refuse the script.
    const std::string many(500, '[');
    // The string holds an escaped quote between two runs of brackets. A scan that took it for the
    // end of the string would count the second run as nesting.
    const std::string text = "{\n// " + many + "\n/* " + many + " */ \"events\": [{\"frame\": 0, \"call\": {\"object\": \"" +
                             many + "\\\"" + many + "\", \"component\": \"B\", \"method\": \"C\"}}]}";
    std::vector<std::string> errors;
    auto s = InputScript::parse(text, "in.json", errors);
    EXPECT_TRUE(s) << ::testing::PrintToString(errors);
}

TEST(InputScriptLoad, NestingUpToTheCapIsAccepted) {
    // Top object, events array, the event, call, args: 5 levels, then 123 more.
    const int extra = InputScript::kMaxDepth - 5;
    // With a limit of 128 and 5 levels used by the surrounding script, this is 123 opening
    // brackets and as many closing ones, so the text reaches the limit exactly.
    const std::string args = std::string(size_t(extra), '[') + std::string(size_t(extra), ']');
    const std::string text = ev(R"({"frame": 0, "call": {"object": "A", "component": "B", "method": "C", "args": [)" +
                                args + "]}}");
    std::vector<std::string> errors;
    EXPECT_TRUE(InputScript::parse(text, "in.json", errors)) << ::testing::PrintToString(errors);
    // One more pair around the same args makes 129 levels, the first depth that is refused.
    const std::string deeper = ev(R"({"frame": 0, "call": {"object": "A", "component": "B", "method": "C", "args": [[)" +
                                  args + "]]}}");
    EXPECT_FALSE(InputScript::parse(deeper, "in.json", errors));
}

// Gives each test an empty folder of its own for the tests that need real files.
class ScriptFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run side by side out of each other's folder.
        // Tests within one process can share the name, since TearDown removes the folder before
        // the next one starts.
        dir_ = fs::temp_directory_path() / ("sendero_input_test_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    // Deletes the folder with whatever the test wrote into it.
    void TearDown() override { fs::remove_all(dir_); }
    // Returns the full path, which the tests also need for the expected messages.
    fs::path write(const std::string& name, const std::string& bytes) {
        fs::path p = dir_ / name;
        // Binary mode keeps the bytes as given, which the size test depends on. The stream is a
        // temporary, so it is flushed and closed at the end of this statement and the file is
        // complete before its path is returned.
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    fs::path dir_;
};

// load accepts the same comments as parse and puts the path it was given at the front of its
// messages, where parse takes a name from its caller.
TEST_F(ScriptFiles, LoadsWithCommentsAndNamesTheFileAsGiven) {
    auto p = write("in.json", "// scripted run\n{ /* the headset */ \"hmd\": \"Go\", \"events\": [{\"frame\": 7, \"quit\": true}]}");
    std::vector<std::string> errors;
    auto s = InputScript::load(p, errors);
    ASSERT_TRUE(s) << ::testing::PrintToString(errors);
    EXPECT_EQ(s->hmd(), HeadsetModel::Go);
    EXPECT_EQ(s->lastFrame(), 7);

    auto bad = write("bad.json", R"({"events": [{"frame": 0, "quit": 1}]})");
    EXPECT_FALSE(InputScript::load(bad, errors));
    // The vector was used for the successful load too, so a single entry also proves that a good
    // script adds no line.
    EXPECT_THAT(errors, ElementsAre("sendero: " + bad.string() + ": /events/0/quit: expected true, got a number"));
}

// A folder gets a message of its own instead of being reported as a file that can't be opened.
// Both calls write to one vector, so the order of the lines is the order of the loads.
TEST_F(ScriptFiles, UnreadableFilesAreErrors) {
    std::vector<std::string> errors;
    EXPECT_FALSE(InputScript::load(dir_ / "missing.json", errors));
    EXPECT_FALSE(InputScript::load(dir_, errors));
    EXPECT_THAT(errors, ElementsAre("sendero: " + (dir_ / "missing.json").string() + ": cannot open the input script",
                                    "sendero: " + dir_.string() + ": is a folder, not an input script"));
}

TEST_F(ScriptFiles, SizeCap) {
    // Exactly at the cap loads (padding is whitespace); one byte more is refused.
    std::string text = R"({"events": []})";
    // The padding is worked out from the length of the script itself, so the total is exactly
    // kMaxFileBytes. Spaces after the closing brace leave the JSON valid, which means only the
    // size can decide the outcome.
    text += std::string(InputScript::kMaxFileBytes - text.size(), ' ');
    std::vector<std::string> errors;
    EXPECT_TRUE(InputScript::load(write("full.json", text), errors)) << ::testing::PrintToString(errors);
    // One more space puts the file a single byte over the limit.
    auto over = write("over.json", text + " ");
    EXPECT_FALSE(InputScript::load(over, errors));
    EXPECT_THAT(errors, ElementsAre("sendero: " + over.string() + ": the input script is larger than 16 MiB"));
}

// ---------------------------------------------------------------------------
// Driving frames.

struct RecordingSink final : ScriptSink {
    // One line per action, in the order of arrival and with the frame in front, so a test can
    // check the timing and the order with one comparison.
    std::vector<std::string> log;
    // Sink calls don't carry a frame number, so whoever calls apply has to set this first.
    int frame = 0;
    void call(const ScriptCall& c) override {
        // Gives lines such as "50 call Menu/Savegame.SaveGame[]", with the arguments as JSON text
        // directly after the method name.
        log.push_back(std::to_string(frame) + " call " + c.object + "/" + c.component + "." + c.method + c.args.dump());
    }
    void timeScale(float s) override { log.push_back(std::to_string(frame) + " timeScale " + formatFloat(s)); }
    void quit() override { log.push_back(std::to_string(frame) + " quit"); }
};

/// Runs a script frame by frame as the runner does: events, then the frame begins,
/// then `look` plays the behaviours' part.
void drive(const InputScript& s, InputState& in, SimVr& vr, RecordingSink& sink, int frames,
           const std::function<void(int)>& look) {
    // Runs the number of frames asked for, even past a quit: the sink only records it, and ending
    // the loop is left to the caller.
    for (int f = 0; f < frames; ++f) {
        sink.frame = f;
        // Must come before both beginFrame calls. If it came after them, a button event for frame
        // 10 would be seen as an edge only in frame 11.
        s.apply(f, in, vr, sink);
        in.beginFrame();
        vr.beginFrame();
        look(f);
    }
}

// Follows one script with many kinds of event through all its frames and checks the state in each
// one, so a value that comes early, late or fails to last is caught.
TEST(InputScriptApply, TheContractExampleFrameByFrame) {
    // Listed out of frame order on purpose.
    const char* text = R"({
      "hmd": "Rift",
      "events": [
        {"frame": 0,  "pose": {"device": "right", "position": [0.2, 1.4, 0.3], "rotation": [-45, 0, 0]}},
        {"frame": 10, "vr": {"controller": "RTouch", "button": "One", "down": true}},
        {"frame": 20, "vr": {"controller": "RTouch", "button": "One", "down": false}},
        {"frame": 10, "vrAxis": {"controller": "LTouch", "axis": "PrimaryThumbstick", "value": [1, 0]}},
        {"frame": 10, "vrAxis": {"controller": "RTouch", "axis": "PrimaryIndexTrigger", "value": 0.8}},
        {"frame": 30, "key": {"name": "escape", "down": true}},
        {"frame": 31, "key": {"name": "escape", "down": false}},
        {"frame": 30, "axis": {"name": "Horizontal", "value": 1.0}},
        {"frame": 30, "button": {"name": "Fire1", "down": true}},
        {"frame": 30, "pointer": {"button": 0, "down": true}},
        {"frame": 40, "activeController": "RTrackedRemote"},
        {"frame": 50, "call": {"object": "Menu", "component": "Savegame", "method": "SaveGame", "args": []}},
        {"frame": 60, "timeScale": 0},
        {"frame": 90, "quit": true}
      ]
    })";
    std::vector<std::string> errors;
    auto s = InputScript::parse(text, "in.json", errors);
    ASSERT_TRUE(s) << ::testing::PrintToString(errors);
    EXPECT_EQ(s->hmd(), HeadsetModel::Rift);
    EXPECT_EQ(s->lastFrame(), 90);

    InputState in;
    // The script only names its headset; building the SimVr for it is up to the caller, before the
    // first frame is applied.
    SimVr vr(*s->hmd());
    RecordingSink sink;
    // 100 frames run past the last event at frame 90, which shows that the values also hold after
    // the script has ended.
    drive(*s, in, vr, sink, 100, [&](int f) {
        // Adds the frame number to each failure inside this lambda, which would otherwise look the
        // same for all 100 frames.
        SCOPED_TRACE("frame " + std::to_string(f));
        Pose right = vr.trackedPose(TrackedDevice::Right);
        // Set once at frame 0 and expected in each frame after it: a pose stays until another
        // event replaces it.
        EXPECT_EQ(right.position, Vec3(0.2f, 1.4f, 0.3f));
        // Pitched up by 45 degrees: forward leans towards +y.
        Vec3 fwd = forwardOf(right.rotation);
        // Without rotation forward is +z. Turned by 45 degrees it has equal parts of y and z, and
        // the sine and cosine of 45 degrees are both 0.7071.
        EXPECT_NEAR(fwd.y, 0.7071f, 1e-4f);
        EXPECT_NEAR(fwd.z, 0.7071f, 1e-4f);
        EXPECT_EQ(vr.trackedPose(TrackedDevice::Head).position, Vec3(0, 0, 0));

        // The press at 10 and the release at 20 make the button held in frames 10 to 19. In frame
        // 20 it is no longer held and only the up edge is reported.
        EXPECT_EQ(vr.getDown(Button::One, Controller::RTouch), f == 10);
        EXPECT_EQ(vr.get(Button::One, Controller::RTouch), f >= 10 && f < 20);
        EXPECT_EQ(vr.getUp(Button::One, Controller::RTouch), f == 20);
        EXPECT_FALSE(vr.get(Button::One, Controller::LTouch));
        // The script never resets the stick or the trigger, so both keep their value to the end.
        EXPECT_EQ(vr.axis2D(Axis2D::PrimaryThumbstick, Controller::LTouch), f >= 10 ? Vec2(1, 0) : Vec2(0, 0));
        EXPECT_EQ(vr.axis1D(Axis1D::PrimaryIndexTrigger, Controller::RTouch), f >= 10 ? 0.8f : 0.0f);

        EXPECT_EQ(in.keyDown("escape"), f == 30);
        // The release comes one frame after the press, so the key is held in frame 30 alone.
        EXPECT_EQ(in.key("escape"), f == 30);
        EXPECT_EQ(in.keyUp("escape"), f == 31);
        EXPECT_EQ(in.axis("Horizontal"), f >= 30 ? 1.0f : 0.0f);
        EXPECT_EQ(in.buttonDown("Fire1"), f == 30);
        // There is no release for Fire1 or the pointer, so they stay held while their down edges
        // last for one frame.
        EXPECT_EQ(in.button("Fire1"), f >= 30);
        EXPECT_EQ(in.pointerDown(0), f == 30);
        EXPECT_EQ(in.pointer(0), f >= 30);
        // Until the event at frame 40 the start value of the Rift applies.
        EXPECT_EQ(vr.activeController(), f >= 40 ? Controller::RTrackedRemote : Controller::RTouch);
    });
    // Only calls, time scales and quit go to the sink; the input events of the same script leave
    // no line in it.
    EXPECT_THAT(sink.log, ElementsAre("50 call Menu/Savegame.SaveGame[]", "60 timeScale 0", "90 quit"));
}

// Events are grouped by frame, but within a frame they keep the order of the file across all
// kinds. The event for frame 1 stands third in the text and still comes first in the log.
TEST(InputScriptApply, SameFrameEventsApplyInFileOrder) {
    const char* text = R"({"events": [
        {"frame": 3, "axis": {"name": "Vertical", "value": 0.5}},
        {"frame": 3, "call": {"object": "A", "component": "B", "method": "First", "args": [1, "two", [3]]}},
        {"frame": 1, "timeScale": 0.5},
        {"frame": 3, "axis": {"name": "Vertical", "value": -0.25}},
        {"frame": 3, "vr": {"controller": "Remote", "button": "Back", "down": true}},
        {"frame": 3, "quit": true},
        {"frame": 3, "vr": {"controller": "Remote", "button": "Back", "down": false}},
        {"frame": 3, "call": {"object": "A", "component": "B", "method": "Second"}},
        {"frame": 3, "timeScale": 2}
    ]})";
    std::vector<std::string> errors;
    auto s = InputScript::parse(text, "in.json", errors);
    ASSERT_TRUE(s) << ::testing::PrintToString(errors);
    // A script without "hmd" gives an empty optional, which is different from naming the model
    // "None".
    EXPECT_FALSE(s->hmd().has_value());
    InputState in;
    SimVr vr;
    RecordingSink sink;
    drive(*s, in, vr, sink, 5, [&](int f) {
        if (f != 3) return;
        // Two events set this axis in frame 3; the later one in the file wins.
        EXPECT_EQ(in.axis("Vertical"), -0.25f);
        // Pressed and released within the frame: both edges, not held.
        EXPECT_TRUE(vr.getDown(Button::Back, Controller::Remote));
        EXPECT_TRUE(vr.getUp(Button::Back, Controller::Remote));
        EXPECT_FALSE(vr.get(Button::Back, Controller::Remote));
    });
    // The quit doesn't cut its frame short: the call and the time scale listed after it still
    // arrive. A call without "args" is passed on with an empty array.
    EXPECT_THAT(sink.log, ElementsAre("1 timeScale 0.5", R"(3 call A/B.First[1,"two",[3]])", "3 quit", "3 call A/B.Second[]",
                                      "3 timeScale 2"));
}

// A pose event changes only the parts it names, so a script can move the head without repeating
// where it looks.
TEST(InputScriptApply, PartialPoseKeepsTheOtherPart) {
    const char* text = R"({"events": [
        {"frame": 0, "pose": {"device": "head", "position": [0, 1.7, 0], "rotation": [0, 90, 0]}},
        {"frame": 1, "pose": {"device": "head", "position": [0, 1.2, 0]}},
        {"frame": 2, "pose": {"device": "head", "rotation": [0, 180, 0]}}
    ]})";
    std::vector<std::string> errors;
    auto s = InputScript::parse(text, "in.json", errors);
    ASSERT_TRUE(s) << ::testing::PrintToString(errors);
    InputState in;
    SimVr vr;
    RecordingSink sink;
    // The expected rotations come from the same degrees through eulerToQuat, which is what makes
    // an exact comparison possible below.
    const Quat yaw90 = eulerToQuat({0, 90, 0}), yaw180 = eulerToQuat({0, 180, 0});
    drive(*s, in, vr, sink, 3, [&](int f) {
        Pose head = vr.trackedPose(TrackedDevice::Head);
        // Frame 2 gives only a rotation, so the height of 1.2 from frame 1 must remain.
        EXPECT_EQ(head.position.y, f == 0 ? 1.7f : 1.2f) << f;
        // Frame 1 gives only a position, so the yaw of 90 degrees from frame 0 must last through
        // it.
        EXPECT_EQ(head.rotation, f < 2 ? yaw90 : yaw180) << f;
    });
    // A positive yaw turns +z towards +x.
    EXPECT_NEAR(forwardOf(yaw90).x, 1.0f, 1e-6f);
}

// A pointer event may carry a position alone, or a position together with a button; in the second
// case both take effect in the same frame.
TEST(InputScriptApply, PointerPositionAndButtonTogether) {
    const char* text = R"({"events": [
        {"frame": 0, "pointer": {"position": [320, 240]}},
        {"frame": 1, "pointer": {"button": 2, "down": true, "position": [10, 20]}}
    ]})";
    std::vector<std::string> errors;
    auto s = InputScript::parse(text, "in.json", errors);
    ASSERT_TRUE(s) << ::testing::PrintToString(errors);
    InputState in;
    SimVr vr;
    RecordingSink sink;
    drive(*s, in, vr, sink, 2, [&](int f) {
        EXPECT_EQ(in.pointerPosition(), f == 0 ? Vec2(320, 240) : Vec2(10, 20));
        EXPECT_EQ(in.pointerDown(2), f == 1);
    });
}

// An empty object is a valid script with no events. Its lastFrame is -1, which lies below the
// first frame an event can have.
TEST(InputScriptApply, EmptyScriptAndFramesWithoutEvents) {
    std::vector<std::string> errors;
    auto s = InputScript::parse("{}", "in.json", errors);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->lastFrame(), -1);
    InputState in;
    SimVr vr;
    RecordingSink sink;
    // Asks for frames that have no events, among them a negative one and the largest allowed. The
    // last number is the largest 32-bit int, where working out the following frame as f + 1 would
    // overflow.
    for (int f : {-5, 0, 1, InputScript::kMaxFrame, 2147483647}) s->apply(f, in, vr, sink);
    EXPECT_TRUE(sink.log.empty());
}

TEST(InputScriptApply, LargeScriptAppliesExactlyEachFramesEvents) {
    // 100,000 events over 25,000 frames, listed in reverse frame order.
    std::string body;
    const int frames = 25'000;
    // Frames run backwards but the four calls inside a frame run forwards, so sorting by frame has
    // to leave the order of equal frames alone.
    for (int f = frames - 1; f >= 0; --f)
        for (int k = 0; k < 4; ++k)
            body += std::string(body.empty() ? "" : ",") + R"({"frame": )" + std::to_string(f) +
                    R"(, "call": {"object": "O", "component": "C", "method": "M", "args": [)" + std::to_string(k) + "]}}";
    std::vector<std::string> errors;
    auto s = InputScript::parse(ev(body), "in.json", errors);
    ASSERT_TRUE(s) << ::testing::PrintToString(errors);
    EXPECT_EQ(s->eventCount(), 100'000u);
    // The highest frame stands first in this text, so lastFrame can't simply be taken from the
    // last event listed.
    EXPECT_EQ(s->lastFrame(), frames - 1);
    InputState in;
    SimVr vr;
    RecordingSink sink;
    // The frames are picked with gaps, so apply has to find the events by their frame number and
    // can't rely on having been called for the frames between. The last entry is one past the end
    // and must give nothing.
    for (int f : {0, 1, 12'345, frames - 1, frames}) {
        // Emptied for each frame, so the check sees only what this one call to apply delivered.
        sink.log.clear();
        sink.frame = f;
        s->apply(f, in, vr, sink);
        if (f == frames) {
            EXPECT_TRUE(sink.log.empty());
            continue;
        }
        const std::string p = std::to_string(f) + " call O/C.M";
        // Exactly the four calls of this frame, in file order; one from a neighbouring frame would
        // make the list too long.
        EXPECT_THAT(sink.log, ElementsAre(p + "[0]", p + "[1]", p + "[2]", p + "[3]")) << f;
    }
}

}  // namespace

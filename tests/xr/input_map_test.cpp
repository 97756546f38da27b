// The rules that turn action states into the game's buttons, without a runtime.
#include "host/xr/xr_input.h"
#include "support/test_world.h"

#include <gtest/gtest.h>

#include <set>

namespace sendero::host::xr {
namespace {

using sendero::testing::ByName;

// One analog value per frame and what the button reports after it.
struct HysteresisCase {
    // Becomes part of the test's name through ByName, so it has to be unique in the table and made
    // of letters and digits.
    std::string name;
    std::vector<float> values;
    std::string expected;  // per frame: H held, D pressed (and held), U released, . nothing
};

// The edges are asked for first because a button that has just gone down also reports as held;
// with get in front, a press would come out as "H" instead of "D".
std::string run(ControllerMap& m, Controller c, Button b) {
    if (m.getDown(b, c)) return "D";
    if (m.getUp(b, c)) return "U";
    return m.get(b, c) ? "H" : ".";
}

class Hysteresis : public ::testing::TestWithParam<HysteresisCase> {};

// One map lives through all the values of a case, because what a value means depends on the
// button's state before it: 0.5 keeps a held trigger held but does not press a released one.
TEST_P(Hysteresis, TriggerValuesBecomePressHoldRelease) {
    ControllerMap m;
    ActionFrame f;
    f.profile[RightHand] = Profile::Touch;
    std::string got;
    for (float v : GetParam().values) {
        // The action is active, but its boolean state and changed flag stay false, so the press
        // and release edges can come from the value alone.
        f.at(RightHand, Act::Trigger) = {true, false, false, v};
        m.update(f);
        got += run(m, Controller::RTouch, Button::PrimaryIndexTrigger);
        // The axis passes the value through unchanged, whatever the button made of it.
        EXPECT_FLOAT_EQ(m.axis1D(Axis1D::PrimaryIndexTrigger, Controller::RTouch), v);
    }
    EXPECT_EQ(got, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Hysteresis,
    ::testing::Values(HysteresisCase{"PressesAtTheThreshold", {0.0f, 0.54f, 0.55f, 0.55f}, "..DH"},
                      HysteresisCase{"HeldDownToTheReleasePoint", {0.6f, 0.5f, 0.36f, 0.35f, 0.2f}, "DHHU."},
                      HysteresisCase{"NoChatterBetweenThePoints", {0.6f, 0.4f, 0.5f, 0.4f, 0.54f, 0.3f, 0.5f}, "DHHHHU."},
                      HysteresisCase{"PressAgainAfterRelease", {1.0f, 0.0f, 1.0f}, "DUD"}),
    ByName());

// A boolean action brings its own changed flag, and the map's down and up edges are expected to
// follow it.
TEST(ControllerMap, BooleanActionsUseTheirOwnEdges) {
    ControllerMap m;
    ActionFrame f;
    f.profile[LeftHand] = Profile::Touch;
    // Feeds one frame into the shared map and reads the button back, so the calls below form a
    // sequence and their order matters.
    auto press = [&](bool cur, bool changed) {
        f.at(LeftHand, Act::Lower) = {true, cur, changed};
        m.update(f);
        return run(m, Controller::LTouch, Button::One);
    };
    EXPECT_EQ(press(true, true), "D");
    EXPECT_EQ(press(true, false), "H");
    EXPECT_EQ(press(false, true), "U");
    EXPECT_EQ(press(false, false), ".");
    // X is the left hand's: the right Touch has nothing.
    EXPECT_EQ(press(true, true), "D");
    EXPECT_FALSE(m.get(Button::One, Controller::RTouch));
}

// Losing an action must look like letting go of the button, or the game would see it held for as
// long as the action stays away.
TEST(ControllerMap, AButtonHeldWhenItsActionGoesIsReleased) {
    ControllerMap m;
    ActionFrame f;
    f.profile[RightHand] = Profile::Touch;
    f.at(RightHand, Act::Lower) = {true, true, true};
    m.update(f);
    ASSERT_TRUE(m.get(Button::One, Controller::RTouch));
    f.at(RightHand, Act::Lower) = {};  // inactive: focus lost
    m.update(f);
    EXPECT_FALSE(m.get(Button::One, Controller::RTouch));
    EXPECT_TRUE(m.getUp(Button::One, Controller::RTouch));
    // The same inactive frame again: the release edge lasts for one update and is not repeated.
    m.update(f);
    EXPECT_FALSE(m.getUp(Button::One, Controller::RTouch));
}

struct PadCase {
    std::string name;
    float x, y;
    // At the centre the click itself still counts, though none of the four directions may report
    // it.
    Button expected;  // Button::None: the centre, no direction
};
class TouchpadDirection : public ::testing::TestWithParam<PadCase> {};

// Goes through a click in four frames: touch, press, slide, release. The direction is chosen at
// the press and kept until the release.
TEST_P(TouchpadDirection, ClickTakesTheDominantAxis) {
    const PadCase& c = GetParam();
    ControllerMap m;
    ActionFrame f;
    f.profile[RightHand] = Profile::Go;
    f.at(RightHand, Act::Trackpad) = {true, false, false, 0, c.x, c.y};
    m.update(f);  // touching without a click is no direction
    for (Button b : {Button::Up, Button::Down, Button::Left, Button::Right})
        EXPECT_FALSE(m.get(b, Controller::RTrackedRemote));
    f.at(RightHand, Act::TrackpadClick) = {true, true, true};
    m.update(f);
    for (Button b : {Button::Up, Button::Down, Button::Left, Button::Right}) {
        // Comparing with b == c.expected checks the three other directions as well, so a click
        // that set two of them at once would fail.
        EXPECT_EQ(m.get(b, Controller::RTrackedRemote), b == c.expected) << int(b);
        EXPECT_EQ(m.getDown(b, Controller::RTrackedRemote), b == c.expected) << int(b);
    }
    EXPECT_TRUE(m.getDown(Button::PrimaryTouchpad, Controller::RTrackedRemote));
    // The direction clicked holds while the finger slides, and ends with the click.
    f.at(RightHand, Act::Trackpad) = {true, false, false, 0, -c.x, -c.y};
    // Still clicked, with no change, while the finger is now at the opposite point. A map that
    // worked out the direction afresh in each frame would switch here, for example from Up to
    // Down.
    f.at(RightHand, Act::TrackpadClick) = {true, true, false};
    m.update(f);
    if (c.expected != Button::None) {
        EXPECT_TRUE(m.get(c.expected, Controller::RTrackedRemote));
    }
    f.at(RightHand, Act::TrackpadClick) = {true, false, true};
    m.update(f);
    if (c.expected != Button::None) {
        EXPECT_TRUE(m.getUp(c.expected, Controller::RTrackedRemote));
    }
}

// The larger of |x| and |y| picks the axis and its sign the direction: (0.7, -0.69) is Right by a
// margin of 0.01. An exact tie such as (0.5, 0.5) goes to the vertical axis. (0.2, -0.25) is too
// near the centre to count, while (-0.2, -0.5) is far enough out for Down.
INSTANTIATE_TEST_SUITE_P(Table, TouchpadDirection,
                         ::testing::Values(PadCase{"Up", 0.1f, 0.9f, Button::Up}, PadCase{"Down", -0.2f, -0.5f, Button::Down},
                                           PadCase{"Left", -0.8f, 0.3f, Button::Left},
                                           PadCase{"Right", 0.7f, -0.69f, Button::Right},
                                           PadCase{"CentreIsNone", 0.2f, -0.25f, Button::None},
                                           PadCase{"DiagonalGoesVertical", 0.5f, 0.5f, Button::Up}),
                         ByName());

TEST(Bindings, EachProfileSuggestsOnlyItsOwnPathsOncePerAction) {
    // What each profile has, from OpenXR's published interaction profile lists.
    const std::map<Profile, std::set<std::string>> inputs{
        {Profile::Touch,
         {"x/click", "y/click", "menu/click", "a/click", "b/click", "trigger/value", "squeeze/value", "thumbstick",
          "thumbstick/click", "grip/pose", "aim/pose"}},
        {Profile::Go, {"trigger/click", "back/click", "trackpad", "trackpad/click", "grip/pose", "aim/pose"}},
        {Profile::Simple, {"select/click", "menu/click", "grip/pose", "aim/pose"}},
    };
    for (const auto& [p, allowed] : inputs) {
        std::set<std::string> seen;
        for (const Binding& b : bindingsFor(p)) {
            const auto at = b.path.find("/input/");
            ASSERT_NE(at, std::string::npos) << b.path;
            // The 7 is the length of "/input/". "/user/hand/right/input/a/click" splits into
            // "/user/hand/right" and "a/click".
            const std::string top = b.path.substr(0, at), input = b.path.substr(at + 7);
            EXPECT_TRUE(top == "/user/hand/left" || top == "/user/hand/right") << b.path;
            EXPECT_TRUE(allowed.count(input)) << profilePath(p) << " has no " << b.path;
            // The key joins path and action, so one path may serve two different actions, but the
            // same pair listed twice makes insert report false and fails.
            EXPECT_TRUE(seen.insert(b.path + "#" + actions()[size_t(b.act)].name).second) << b.path;
        }
    }
    // Touch: no squeeze click, and A/B only on the right, X/Y/menu only on the left.
    for (const Binding& b : bindingsFor(Profile::Touch)) {
        EXPECT_EQ(b.path.find("squeeze/click"), std::string::npos);
        if (b.path.ends_with("/a/click") || b.path.ends_with("/b/click")) {
            // rfind with position 0 can match at the start alone, so a result of 0 means "begins
            // with". The hand needs this check of its own because the table above does not tell
            // left from right.
            EXPECT_EQ(b.path.rfind("/user/hand/right", 0), 0u);
        }
        if (b.path.ends_with("/x/click") || b.path.ends_with("/menu/click")) {
            EXPECT_EQ(b.path.rfind("/user/hand/left", 0), 0u);
        }
    }
    // The gamepad is held in no hand, so its paths have another root and it is left out of the
    // table above.
    for (const Binding& b : bindingsFor(Profile::Gamepad)) EXPECT_EQ(b.path.rfind("/user/gamepad/input/", 0), 0u);
}

TEST(HeadsetModel, ByProfileThenByPositionTracking) {
    using P = std::array<Profile, kTopCount>;
    // A known hand controller decides whatever the tracking says: Touch without position tracking
    // is still a Rift, and Go with it is still a Go. With no hand controller the tracking decides,
    // and a gamepad in the last slot does not change that.
    EXPECT_EQ(classify(P{Profile::Touch, Profile::Touch, Profile::None}, false), HeadsetModel::Rift);
    EXPECT_EQ(classify(P{Profile::None, Profile::Go, Profile::None}, true), HeadsetModel::Go);
    EXPECT_EQ(classify(P{Profile::None, Profile::None, Profile::None}, true), HeadsetModel::Rift);
    EXPECT_EQ(classify(P{Profile::None, Profile::None, Profile::Gamepad}, false), HeadsetModel::Go);
}

}  // namespace
}  // namespace sendero::host::xr

// The desktop headset: a key or mouse button reaches the right button of the right
// controller, the mouse turns the head while captured, and the headset can switch.
#include "host/input/desktop_vr.h"
#include "host/input/input_script.h"
#include "host/input/recorder.h"

#include <gtest/gtest.h>

namespace sendero::testing {
namespace {

using host::DesktopVr;

struct Rig {
    host::InputState input;
    host::SimVr vr{HeadsetModel::Rift};
    host::InputWriter out{input, &vr};
    DesktopVr desk{out, HeadsetModel::Rift};
    void frame() {
        input.beginFrame();
        vr.beginFrame();
    }
};

struct KeyCase {
    const char* name;
    const char* key;      // or "" for a pointer button
    int pointer;          // with key ""
    HeadsetModel model;
    const char* pick;     // "" keeps the default hand; "2" left, "3" right
    Controller controller;
    Button button;
};

class KeyReachesButton : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyReachesButton, OnTheActiveControllerOnly) {
    const KeyCase& c = GetParam();
    Rig r;
    if (c.model == HeadsetModel::Go) r.desk.key("h", true), r.desk.key("h", false);
    if (*c.pick) r.desk.key(c.pick, true), r.desk.key(c.pick, false);
    r.frame();
    ASSERT_EQ(r.vr.activeController(), c.controller);
    if (*c.key) r.desk.key(c.key, true);
    else r.desk.pointer(c.pointer, true);
    r.frame();
    EXPECT_TRUE(r.vr.getDown(c.button, c.controller));
    EXPECT_TRUE(r.vr.get(c.button, c.controller));
    for (Controller other : {Controller::LTouch, Controller::RTouch, Controller::LTrackedRemote, Controller::RTrackedRemote})
        if (other != c.controller) {
            EXPECT_FALSE(r.vr.get(c.button, other)) << *enumDesc(other).nameOf(int32_t(other));
        }
    r.frame();
    EXPECT_FALSE(r.vr.getDown(c.button, c.controller)) << "a held key presses once";
    EXPECT_TRUE(r.vr.get(c.button, c.controller));
    if (*c.key) r.desk.key(c.key, false);
    else r.desk.pointer(c.pointer, false);
    r.frame();
    EXPECT_TRUE(r.vr.getUp(c.button, c.controller));
    EXPECT_FALSE(r.vr.get(c.button, c.controller));
}

const KeyCase kKeys[] = {
    {"OneOnTheRightTouch", "f", 0, HeadsetModel::Rift, "", Controller::RTouch, Button::One},
    {"TwoOnTheLeftTouch", "r", 0, HeadsetModel::Rift, "2", Controller::LTouch, Button::Two},
    {"TriggerByMouse", "", 0, HeadsetModel::Rift, "", Controller::RTouch, Button::PrimaryIndexTrigger},
    {"TriggerByKey", "t", 0, HeadsetModel::Rift, "3", Controller::RTouch, Button::PrimaryIndexTrigger},
    {"GripByMouse", "", 1, HeadsetModel::Rift, "2", Controller::LTouch, Button::PrimaryHandTrigger},
    {"GripByKey", "g", 0, HeadsetModel::Rift, "", Controller::RTouch, Button::PrimaryHandTrigger},
    {"StickLeftIsTheDirectionButton", "left", 0, HeadsetModel::Rift, "", Controller::RTouch, Button::Left},
    {"StickLeftIsTheStickButton", "left", 0, HeadsetModel::Rift, "", Controller::RTouch, Button::PrimaryThumbstickLeft},
    {"StickClick", "c", 0, HeadsetModel::Rift, "", Controller::RTouch, Button::PrimaryThumbstick},
    {"Start", "return", 0, HeadsetModel::Rift, "", Controller::RTouch, Button::Start},
    {"GoTrigger", "", 0, HeadsetModel::Go, "", Controller::RTrackedRemote, Button::PrimaryIndexTrigger},
    {"GoTouchpadClick", "c", 0, HeadsetModel::Go, "", Controller::RTrackedRemote, Button::PrimaryTouchpad},
    {"GoBack", "b", 0, HeadsetModel::Go, "", Controller::RTrackedRemote, Button::Back},
    {"GoSwipeRight", "right", 0, HeadsetModel::Go, "", Controller::RTrackedRemote, Button::Right},
    {"GoLeftHand", "f", 0, HeadsetModel::Go, "2", Controller::LTrackedRemote, Button::One},
};
INSTANTIATE_TEST_SUITE_P(Table, KeyReachesButton, ::testing::ValuesIn(kKeys),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(DesktopVr, TriggersCarryAxisValuesWhileAnySourceHoldsThem) {
    Rig r;
    r.desk.pointer(0, true);
    r.desk.key("t", true);
    r.frame();
    EXPECT_EQ(r.vr.axis1D(Axis1D::PrimaryIndexTrigger, Controller::RTouch), 1.0f);
    r.desk.pointer(0, false);  // the key still holds it
    r.frame();
    EXPECT_EQ(r.vr.axis1D(Axis1D::PrimaryIndexTrigger, Controller::RTouch), 1.0f);
    EXPECT_FALSE(r.vr.getUp(Button::PrimaryIndexTrigger, Controller::RTouch));
    r.desk.key("t", false);
    r.frame();
    EXPECT_EQ(r.vr.axis1D(Axis1D::PrimaryIndexTrigger, Controller::RTouch), 0.0f);
    EXPECT_TRUE(r.vr.getUp(Button::PrimaryIndexTrigger, Controller::RTouch));
}

TEST(DesktopVr, ArrowsTiltTheStickAndOppositeOnesCancel) {
    Rig r;
    r.desk.key("up", true);
    r.desk.key("right", true);
    r.frame();
    EXPECT_EQ(r.vr.axis2D(Axis2D::PrimaryThumbstick, Controller::RTouch), Vec2(1, 1));
    r.desk.key("left", true);
    r.frame();
    EXPECT_EQ(r.vr.axis2D(Axis2D::PrimaryThumbstick, Controller::RTouch), Vec2(0, 1));
    r.desk.releaseAll();
    r.frame();
    EXPECT_EQ(r.vr.axis2D(Axis2D::PrimaryThumbstick, Controller::RTouch), Vec2(0, 0));
    EXPECT_FALSE(r.vr.get(Button::Up, Controller::RTouch));
}

TEST(DesktopVr, SwitchingHandsLetsGoOnTheOldController) {
    Rig r;
    r.desk.key("f", true);
    r.frame();
    ASSERT_TRUE(r.vr.get(Button::One, Controller::RTouch));
    r.desk.key("2", true);
    r.frame();
    EXPECT_FALSE(r.vr.get(Button::One, Controller::RTouch));
    EXPECT_TRUE(r.vr.getUp(Button::One, Controller::RTouch));
    EXPECT_FALSE(r.vr.get(Button::One, Controller::LTouch)) << "the held key is not carried over";
    EXPECT_EQ(r.vr.activeController(), Controller::LTouch);
}

TEST(DesktopVr, TheHeadsetSwitchesBetweenRiftAndGo) {
    Rig r;
    r.desk.key("h", true);
    EXPECT_EQ(r.vr.headsetModel(), HeadsetModel::Go);
    EXPECT_EQ(r.vr.activeController(), Controller::RTrackedRemote);
    r.desk.key("h", false);
    r.desk.key("g", true);  // a remote has no grip
    r.frame();
    EXPECT_FALSE(r.vr.get(Button::PrimaryHandTrigger, Controller::RTrackedRemote));
    r.desk.key("h", true);
    EXPECT_EQ(r.vr.headsetModel(), HeadsetModel::Rift);
    EXPECT_EQ(r.vr.activeController(), Controller::RTouch);
}

TEST(DesktopVr, TheMouseTurnsTheHeadOnlyWhileCapturedAndTheHandsFollow) {
    Rig r;
    r.desk.advance(0.1f);
    EXPECT_EQ(r.vr.trackedPose(TrackedDevice::Head).rotation, Quat(1, 0, 0, 0));
    r.desk.mouseMotion(600, 0);  // not captured: nothing
    r.desk.advance(0.1f);
    EXPECT_EQ(r.vr.trackedPose(TrackedDevice::Head).rotation, Quat(1, 0, 0, 0));

    r.desk.key("tab", true);
    ASSERT_TRUE(r.desk.captured());
    r.desk.mouseMotion(600, 0);  // 90 degrees to the right
    r.desk.advance(0.0f);
    const Vec3 fwd = forwardOf(r.vr.trackedPose(TrackedDevice::Head).rotation);
    EXPECT_NEAR(fwd.x, 1, 1e-5);
    EXPECT_NEAR(fwd.z, 0, 1e-5);
    // The right hand, 0.2 m to the right of the eyes, is now behind them (-z) and aims +x.
    const Pose right = r.vr.trackedPose(TrackedDevice::Right);
    EXPECT_NEAR(right.position.z, -0.2f, 1e-5);
    EXPECT_NEAR(forwardOf(right.rotation).x, 1, 1e-5);

    // Up is a look up; the pitch stops short of straight up.
    r.desk.mouseMotion(0, -10000);
    r.desk.advance(0.0f);
    EXPECT_GT(forwardOf(r.vr.trackedPose(TrackedDevice::Head).rotation).y, 0.99f);

    r.desk.releaseAll();
    EXPECT_FALSE(r.desk.captured()) << "losing the focus gives the mouse back";
}

TEST(DesktopVr, MoveKeysWalkTheHeadWhereItFacesOrMoveAPickedHand) {
    Rig r;
    r.desk.key("w", true);
    r.desk.advance(0.5f);
    EXPECT_NEAR(r.vr.trackedPose(TrackedDevice::Head).position.z, 0.5f, 1e-6);
    r.desk.key("w", false);
    r.desk.key("3", true);
    r.desk.key("e", true);
    r.desk.advance(0.25f);
    EXPECT_NEAR(r.vr.trackedPose(TrackedDevice::Head).position.z, 0.5f, 1e-6) << "the head stays";
    EXPECT_NEAR(r.vr.trackedPose(TrackedDevice::Right).position.y, -0.3f + 0.25f, 1e-6);
    EXPECT_NEAR(r.vr.trackedPose(TrackedDevice::Left).position.y, -0.3f, 1e-6);
}

TEST(DesktopVr, TheKeyHelpNamesEveryBinding) {
    const std::string help = DesktopVr::keyHelp();
    for (const char* k : {"tab", "w a s d", "q / e", "left button", "right button", "arrows", "f1", "escape", "f3",
                          "f5", "f11", "h "})
        EXPECT_NE(help.find(k), std::string::npos) << k;
}

TEST(InputRecorder, WritesOnlyChangesAtTheirFrames) {
    host::InputState in;
    host::SimVr vr;
    host::InputWriter out(in, &vr);
    host::InputRecorder rec(HeadsetModel::Rift);
    out.tap(&rec);
    rec.beginFrame(0, 0.5);
    out.key("w", true);
    out.key("w", true);  // a repeat
    rec.beginFrame(1, 0.5);
    out.vrButton(Controller::RTouch, Button::One, true);
    out.axis("Horizontal", 0.1f);
    rec.beginFrame(2, 0.25);
    rec.finish(2);
    const auto& ev = rec.script().at("events");
    ASSERT_EQ(ev.size(), 6u) << ev.dump();
    EXPECT_EQ(ev[0].dump(), R"({"frame":0,"frameTime":0.5})");
    EXPECT_EQ(ev[1].dump(), R"({"frame":0,"key":{"name":"w","down":true}})");
    EXPECT_EQ(ev[2].dump(), R"({"frame":1,"vr":{"controller":"RTouch","button":"One","down":true}})");
    EXPECT_EQ(ev[3].dump(), R"({"frame":1,"axis":{"name":"Horizontal","value":0.1}})");
    EXPECT_EQ(ev[4].dump(), R"({"frame":2,"frameTime":0.25})");
    EXPECT_EQ(ev[5].dump(), R"({"frame":2,"quit":true})");
    // It reads back as a script, with the frame times by frame.
    std::vector<std::string> errors;
    auto script = host::InputScript::parse(rec.script().dump(), "rec.json", errors);
    ASSERT_TRUE(script) << errors.front();
    EXPECT_EQ(script->frameTime(1), 0.5);
    EXPECT_EQ(script->frameTime(7), 0.25);
}

}  // namespace
}  // namespace sendero::testing

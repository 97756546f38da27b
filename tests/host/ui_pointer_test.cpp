// Pointing at UI panels in the world: the hand's ray and the index trigger, the mouse's
// ray and its left button, which panel a ray takes, one click a press, and what a click
// that fails or destroys its own panel leaves.
#include "support/test_world.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace sendero::testing {
namespace {

using ::testing::ElementsAre;

/// A click target whose operation throws.
class Thrower final : public Behaviour {
public:
    SENDERO_CLASS(Thrower);
    template <class V> void describe(V& v) { v.op("Boom", &Thrower::Boom); }
    void Boom() { throw std::runtime_error("boom"); }
};

/// A click target that destroys its own object.
class SelfDestruct final : public Behaviour {
public:
    SENDERO_CLASS(SelfDestruct);
    template <class V> void describe(V& v) { v.op("Go", &SelfDestruct::Go); }
    void Go() {
        if (Recorder::journal) Recorder::journal->push_back(gameObject().name() + ":gone");
        world().destroy(gameObject());
    }
};

void registerProbes(Registry& r) {
    r.add<Thrower>();
    r.add<SelfDestruct>();
}

/// A panel object at `pos` (metres) whose button pings its own Recorder.
std::string panel(const std::string& name, Vec3 pos, Vec2 size, const std::string& extra = "") {
    auto f = [](float v) { return formatFloat(v); };
    return R"({"name": ")" + name + R"(", "position": [)" + f(pos.x) + ", " + f(pos.y) + ", " + f(pos.z) + "]" + extra +
           R"(, "components": [{"type": "UiPanel", "size": [)" + f(size.x) + ", " + f(size.y) + R"(]},
        {"type": "UiImage", "color": [0.2, 0.2, 0.3, 1]}, {"type": "UiText", "text": ")" + name + R"("},
        {"type": "Recorder", "label": ")" + name + R"("},
        {"type": "UiButton", "onClick": [{"object": ")" + name + R"(", "component": "Recorder", "method": "Ping", "args": []}]}]})";
}

/// The rig at the origin (eye and hands there, looking along +z), a small panel 2 m ahead
/// and a wide one 4 m ahead behind it, and what a case adds.
std::string scene(const std::string& more = "") {
    return R"({"objects": [{"name": "Rig", "components": [{"type": "VrCameraRig"}]}, )" +
           panel("Near", {0, 0, 2}, {0.6f, 0.4f}) + ", " + panel("Far", {0, 0, 4}, {4, 2}) + more + "]}";
}

/// The pointer's x on the default 1280 x 720 screen for a ray `degrees` right of ahead,
/// with the default 60 degree field of view.
float pointerX(float degrees) {
    const float aspect = 1280.0f / 720.0f;
    const float ndc = std::tan(glm::radians(degrees)) / (std::tan(glm::radians(30.0f)) * aspect);
    return (ndc + 1) * 0.5f * 1280.0f;
}

class UiPointerTest : public ::testing::Test {
protected:
    UiPointerTest() : t(registerProbes) {}
    void open(const std::string& more = "") {
        ASSERT_TRUE(t.openScene(scene(more))) << joined(t.problems);
        t.step();
        t.journal.clear();
    }
    /// The right hand at the origin, turned by yaw and pitch (degrees, negative pitch up).
    void aim(float yaw, float pitch = 0) {
        t.vr.setPose(TrackedDevice::Right, Pose{{0, 0, 0}, eulerToQuat({pitch, yaw, 0})});
    }
    void trigger() {
        t.vr.setButton(Controller::RTouch, Button::PrimaryIndexTrigger, true);
        t.step();
        t.vr.setButton(Controller::RTouch, Button::PrimaryIndexTrigger, false);
        t.step();
    }
    void click(Vec2 at) {
        t.input.setPointerPosition(at);
        t.input.setPointer(0, true);
        t.step();
        t.input.setPointer(0, false);
        t.step();
    }
    /// What the clicks did: the journal without the frame's hooks.
    std::vector<std::string> clicks() const {
        std::vector<std::string> out;
        for (const std::string& e : t.journal) {
            const std::string what = e.substr(e.find(':') + 1);
            if (what == "ping" || what == "gone" || what == "destroy") out.push_back(e);
        }
        return out;
    }
    TestWorld t;
};

// The hand's ray takes the nearest panel it crosses; the wide one behind only where the
// near one is not.
TEST_F(UiPointerTest, TheTriggerClicksTheNearestPanelOnTheHandsRay) {
    open();
    aim(0);
    trigger();
    EXPECT_THAT(clicks(), ElementsAre("Near:ping"));
    t.journal.clear();
    aim(15);
    trigger();
    EXPECT_THAT(clicks(), ElementsAre("Far:ping"));
    t.journal.clear();
    aim(0, -60);  // up, over both
    trigger();
    EXPECT_THAT(clicks(), ElementsAre());
    EXPECT_THAT(errorLines(t), ElementsAre());
}

// The trigger of another controller, a held trigger and a pointing hand click nothing.
TEST_F(UiPointerTest, OnlyTheActiveControllersTriggerPressClicks) {
    open();
    aim(0);
    t.vr.setButton(Controller::LTouch, Button::PrimaryIndexTrigger, true);
    t.step();
    EXPECT_THAT(clicks(), ElementsAre()) << "the left hand is not the active controller";
    t.vr.setButton(Controller::RTouch, Button::PrimaryIndexTrigger, true);
    t.step(5);
    EXPECT_THAT(clicks(), ElementsAre("Near:ping")) << "a held trigger clicks once";
    t.vr.setButton(Controller::RTouch, Button::PrimaryIndexTrigger, false);
    t.vr.setActiveController(Controller::LTouch);
    t.vr.setPose(TrackedDevice::Left, Pose{{0, 0, 0}, eulerToQuat({0, 15, 0})});
    t.step();
    t.journal.clear();
    t.vr.setButton(Controller::LTouch, Button::PrimaryIndexTrigger, false);
    t.step();
    t.vr.setButton(Controller::LTouch, Button::PrimaryIndexTrigger, true);
    t.step();
    EXPECT_THAT(clicks(), ElementsAre("Far:ping")) << "the left hand's ray once it is the active one";
    // No headset, no hands: the mouse alone points.
    t.vr.setButton(Controller::LTouch, Button::PrimaryIndexTrigger, false);
    t.vr.setHeadsetModel(HeadsetModel::None);
    t.step();
    t.journal.clear();
    t.vr.setButton(Controller::LTouch, Button::PrimaryIndexTrigger, true);
    t.step();
    EXPECT_THAT(clicks(), ElementsAre());
    EXPECT_FALSE(t.world().pointer().view().laser);
}

// The mouse's ray goes from the eye through the pointer on a 1280 x 720 screen.
TEST_F(UiPointerTest, TheLeftButtonClicksThePanelUnderThePointer) {
    open();
    aim(0, -60);  // the hand points away: only the mouse clicks
    click({640, 360});
    EXPECT_THAT(clicks(), ElementsAre("Near:ping"));
    t.journal.clear();
    click({pointerX(15), 360});
    EXPECT_THAT(clicks(), ElementsAre("Far:ping"));
    t.journal.clear();
    click({pointerX(40), 360});  // beyond both
    click({-5, 360});             // off the screen
    t.input.setPointerPosition({640, 360});
    t.input.setPointer(1, true);  // the right button
    t.step();
    EXPECT_THAT(clicks(), ElementsAre());
    // The screen the program says, and the centre while the mouse turns the view.
    t.world().pointer().setScreen(640, 360);
    click({320, 180});
    EXPECT_THAT(clicks(), ElementsAre("Near:ping"));
    t.journal.clear();
    t.world().pointer().setCaptured(true);
    click({pointerX(15) / 2, 180});
    EXPECT_THAT(clicks(), ElementsAre("Near:ping")) << "captured: through the centre";
}

// The desktop headset's left button is both the trigger and pointer button 0: one press,
// one click, even when the two rays are on different panels (the free pointer's wins; the
// hand's while the mouse is captured).
TEST_F(UiPointerTest, OnePressClicksOnceWithBothRays) {
    open();
    auto both = [&](Vec2 at) {
        t.input.setPointerPosition(at);
        t.input.setPointer(0, true);
        t.vr.setButton(Controller::RTouch, Button::PrimaryIndexTrigger, true);
        t.step();
        t.input.setPointer(0, false);
        t.vr.setButton(Controller::RTouch, Button::PrimaryIndexTrigger, false);
        t.step();
    };
    aim(0);
    both({640, 360});
    EXPECT_THAT(clicks(), ElementsAre("Near:ping"));
    t.journal.clear();
    both({pointerX(15), 360});
    EXPECT_THAT(clicks(), ElementsAre("Far:ping"));
    t.journal.clear();
    t.world().pointer().setCaptured(true);
    aim(15);
    both({640, 360});
    EXPECT_THAT(clicks(), ElementsAre("Far:ping"));
    t.journal.clear();
    // A pointer on no panel leaves the click to the hand.
    t.world().pointer().setCaptured(false);
    aim(0);
    both({pointerX(40), 360});
    EXPECT_THAT(clicks(), ElementsAre("Near:ping"));
}

// Switched-off panels, a disabled panel or button, and panels seen from behind take no
// ray; the one behind them does.
TEST_F(UiPointerTest, InactiveDisabledAndBackFacingPanelsAreSkipped) {
    open(", " + panel("Hidden", {0, 0, 1}, {1, 1}, R"(, "active": false)") + ", " +
         panel("Backwards", {0, 0, 1.5f}, {1, 1}, R"(, "rotation": [0, 180, 0])") +
         R"(, {"name": "Off", "position": [0, 0, 1.2], "components": [{"type": "UiPanel", "enabled": false, "size": [1, 1]},
             {"type": "Recorder", "label": "Off"},
             {"type": "UiButton", "onClick": [{"object": "Off", "component": "Recorder", "method": "Ping", "args": []}]}]},
           {"name": "Mute", "position": [0, 0, 1.8], "components": [{"type": "UiPanel", "size": [1, 1]},
             {"type": "Recorder", "label": "Mute"},
             {"type": "UiButton", "enabled": false, "onClick": [{"object": "Mute", "component": "Recorder", "method": "Ping", "args": []}]}]})");
    aim(0);
    trigger();
    // The disabled button's panel still takes the ray: it is on top, and clicks nothing.
    EXPECT_THAT(clicks(), ElementsAre());
    EXPECT_TRUE(t.get<UiPanel>("Mute")->hovered);
    t.find("Mute")->setActive(false);
    trigger();
    EXPECT_THAT(clicks(), ElementsAre("Near:ping"));
    t.journal.clear();
    t.find("Hidden")->setActive(true);
    trigger();
    EXPECT_THAT(clicks(), ElementsAre("Hidden:ping"));
}

// Hover marks the panel under each ray, for this frame; the laser runs from the hand to
// where it meets a panel, or a short way when it meets none.
TEST_F(UiPointerTest, HoverAndLaserFollowTheRays) {
    open();
    aim(0);
    t.input.setPointerPosition({pointerX(15), 360});
    t.step();
    EXPECT_TRUE(t.get<UiPanel>("Near")->hovered);
    EXPECT_TRUE(t.get<UiPanel>("Far")->hovered);
    const host::PointerView& v = t.world().pointer().view();
    EXPECT_TRUE(v.laser);
    EXPECT_TRUE(v.hit);
    EXPECT_NEAR(v.to.z, 2, 1e-4);
    aim(0, -60);
    t.input.setPointerPosition({-1, -1});
    t.step();
    EXPECT_FALSE(t.get<UiPanel>("Near")->hovered);
    EXPECT_FALSE(t.get<UiPanel>("Far")->hovered);
    EXPECT_TRUE(v.laser);
    EXPECT_FALSE(v.hit);
    EXPECT_NEAR(glm::length(v.to - v.from), host::UiPointer::kLaserMiss, 1e-4);
    // No panel, no laser; the crosshair is the mouse look's, panels or not.
    t.find("Near")->setActive(false);
    t.find("Far")->setActive(false);
    t.step();
    EXPECT_FALSE(v.laser);
    EXPECT_FALSE(v.crosshair);
    t.world().pointer().setCaptured(true);
    t.step();
    EXPECT_TRUE(v.crosshair);
    t.world().pointer().setCaptured(false);
    t.step();
    EXPECT_FALSE(v.crosshair);
}

// A wall between the hand and a panel hides it; one the panel hangs on does not.
TEST_F(UiPointerTest, AWallInFrontHidesAPanel) {
    open(R"(, {"name": "Wall", "position": [0, 0, 3], "components": [{"type": "BoxCollider", "size": [10, 10, 0.2]}]})");
    aim(15);
    trigger();
    EXPECT_THAT(clicks(), ElementsAre()) << "the far panel is behind the wall";
    aim(0);
    trigger();
    EXPECT_THAT(clicks(), ElementsAre("Near:ping"));
    t.journal.clear();
    t.find("Wall")->node().setPosition({0, 0, 4.1f});  // its face 1 cm behind the far panel
    t.step();
    aim(15);
    trigger();
    EXPECT_THAT(clicks(), ElementsAre("Far:ping"));
}

// A call that fails or throws is an error line in the log; the calls after it run, the
// game goes on and the next click works.
TEST_F(UiPointerTest, AFailingCallIsLoggedAndTheGameGoesOn) {
    open(R"(, {"name": "Bad", "position": [0, 0, 1], "components": [{"type": "UiPanel", "size": [0.2, 0.2]},
             {"type": "Thrower"}, {"type": "Recorder", "label": "Bad"},
             {"type": "UiButton", "onClick": [{"object": "Bad", "component": "Thrower", "method": "Boom", "args": []},
                                              {"object": "Target", "component": "Recorder", "method": "Ping", "args": []},
                                              {"object": "Bad", "component": "Recorder", "method": "Ping", "args": []}]}]},
           {"name": "Target", "components": [{"type": "Recorder", "label": "Target"}]})");
    aim(0);
    trigger();
    EXPECT_THAT(errorLines(t), ElementsAre("error: UiButton on Bad: Thrower.Boom failed: boom"));
    EXPECT_THAT(clicks(), ElementsAre("Target:ping", "Bad:ping")) << "the calls after it run";
    t.logLines.clear();
    t.journal.clear();
    t.world().destroy(*t.find("Target"));
    t.step();
    t.journal.clear();
    trigger();
    EXPECT_THAT(errorLines(t), ElementsAre("error: UiButton on Bad: Thrower.Boom failed: boom",
                                           "error: UiButton on Bad: the object of a click call is gone"));
    EXPECT_THAT(clicks(), ElementsAre("Bad:ping"));
    t.journal.clear();
    t.find("Bad")->setActive(false);
    trigger();
    EXPECT_THAT(clicks(), ElementsAre("Near:ping"));
}

// A click that destroys the panel's own object: the button finishes its calls, the panel
// goes at the end of the frame, and later rays and presses pass where it was.
TEST_F(UiPointerTest, AButtonDestroyedByItsOwnClick) {
    open(R"(, {"name": "Once", "position": [0, 0, 1], "components": [{"type": "UiPanel", "size": [1, 1]},
             {"type": "SelfDestruct"}, {"type": "Recorder", "label": "Once"},
             {"type": "UiButton", "onClick": [{"object": "Once", "component": "SelfDestruct", "method": "Go", "args": []},
                                              {"object": "Once", "component": "Recorder", "method": "Ping", "args": []}]}]})");
    aim(0);
    t.vr.setButton(Controller::RTouch, Button::PrimaryIndexTrigger, true);
    t.input.setPointerPosition({640, 360});
    t.input.setPointer(0, true);
    t.step();
    EXPECT_THAT(clicks(), ElementsAre("Once:gone", "Once:ping", "Once:destroy"));
    EXPECT_EQ(t.find("Once"), nullptr);
    t.journal.clear();
    t.vr.setButton(Controller::RTouch, Button::PrimaryIndexTrigger, false);
    t.input.setPointer(0, false);
    t.step();
    trigger();
    EXPECT_THAT(clicks(), ElementsAre("Near:ping"));
    EXPECT_THAT(errorLines(t), ElementsAre());
}

// Size must be above 0: a located problem, as `sendero check` shows it.
TEST(UiPanelData, ASizeOfNothingIsALocatedProblem) {
    struct Case {
        const char* size;
        const char* problem;
    };
    const Case cases[] = {
        {"[0, 1]", "UiPanel.size: width and height must be above 0 (and finite), got [0.0, 1.0]"},
        {"[1, -2]", "UiPanel.size: width and height must be above 0 (and finite), got [1.0, -2.0]"},
        {"[1]", "UiPanel.size: "},
    };
    for (const Case& c : cases) {
        TestWorld t;
        EXPECT_FALSE(t.openScene(std::string(R"({"objects": [{"name": "P", "components": [{"type": "UiPanel", "size": )") +
                                 c.size + "}]}]}"))
            << c.size;
        ASSERT_EQ(t.problems.size(), 1u) << joined(t.problems);
        EXPECT_THAT(t.problems[0], ::testing::HasSubstr("/objects/0/components/0/size"));
        EXPECT_THAT(t.problems[0], ::testing::HasSubstr(c.problem));
    }
    TestWorld ok;
    EXPECT_TRUE(ok.openScene(R"({"objects": [{"name": "P", "components": [{"type": "UiPanel", "size": [0.5, 0.1]}]}]})"))
        << joined(ok.problems);
}

}  // namespace
}  // namespace sendero::testing

// The OpenXR backend against the test runtime: session, bindings, input, settings,
// the frame loop and what happens when the session goes.
#include "xr_fixture.h"

#include "support/test_world.h"

#include <algorithm>

namespace sendero::testing {
namespace {

using host::OpenXrVr;

// The basic path: open() prepares the session, and one frame() has to deliver one ended frame with
// two views, one for each eye.
TEST_F(XrFixture, OpensOnTheStageWithSwapchainsOfTheRecommendedSize) {
    ASSERT_TRUE(open()) << why;
    // The fixture's renderer is headless, so the session is bound to EGL.
    EXPECT_EQ(rt.graphicsBinding, "egl");
    EXPECT_EQ(rt.sessionsBegun, 1);  // READY was handled before the first frame
    EXPECT_NE(std::find(rt.referenceSpaces.begin(), rt.referenceSpaces.end(), "stage"), rt.referenceSpaces.end());
    frame();
    ASSERT_EQ(rt.swapchainSizes.size(), 2u);
    EXPECT_EQ(rt.swapchainSizes[0], std::make_pair(64, 48));
    EXPECT_EQ(rt.framesEnded, 1);
    EXPECT_EQ(rt.viewsSubmitted, 2);
    // The text after << is evaluated just when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(events.lines.empty()) << events.lines.front();
}

TEST_F(XrFixture, WithoutAStageTheLocalSpaceIsUsed) {
    // Has to be set before open(), which is when the reference space is chosen.
    rt.stageSpace = false;
    ASSERT_TRUE(open()) << why;
    EXPECT_EQ(std::count(rt.referenceSpaces.begin(), rt.referenceSpaces.end(), "stage"), 0);
    EXPECT_NE(std::find(rt.referenceSpaces.begin(), rt.referenceSpaces.end(), "local"), rt.referenceSpaces.end());
}

TEST_F(XrFixture, EveryProfileBindingIsAcceptedByARuntimeThatKnowsTheProfiles) {
    ASSERT_TRUE(open()) << why;
    std::vector<std::string> accepted = rt.acceptedProfiles;
    // The order in which profiles are suggested does not matter here, so the accepted ones are
    // sorted; the expected list is written in sorted order to match.
    std::sort(accepted.begin(), accepted.end());
    EXPECT_EQ(accepted, (std::vector<std::string>{"/interaction_profiles/khr/simple_controller", kPadProfile,
                                                  kGoProfile, kTouchProfile}));
    EXPECT_TRUE(rt.refusedSuggestions.empty()) << rt.refusedSuggestions.front();
}

// A runtime may turn down a profile it does not know. That costs one message naming the profile,
// not the session, and the Touch bindings go on working.
TEST_F(XrFixture, AProfileRefusedIsToldOnceAndTheOthersStillWork) {
    rt.refusedProfiles = {kPadProfile};
    ASSERT_TRUE(open()) << why;
    rt.inputs["/user/hand/right/input/a/click"] = 1;
    frame();
    // The second frame is there to show that the message is not repeated.
    frame();
    ASSERT_EQ(events.lines.size(), 1u);
    EXPECT_NE(events.lines[0].find(kPadProfile), std::string::npos) << events.lines[0];
    EXPECT_EQ(events.lines[0].rfind("sendero: ", 0), 0u);
    EXPECT_TRUE(vr->get(Button::One, Controller::RTouch));
    EXPECT_FALSE(vr->get(Button::One, Controller::Gamepad));
}

// Per frame: the runtime's trigger value, and the button as the game sees it.
TEST_F(XrFixture, TriggerPressHoldReleaseThroughTheRuntime) {
    ASSERT_TRUE(open()) << why;
    // Covers the press point of 0.55 and the release point of 0.35 from end to end: 0.5 and 0.36
    // hold after the press at 0.6, 0.3 releases, the next 0.5 is too low to press again, and 0.9
    // does.
    const std::vector<std::pair<float, const char*>> frames{{0.1f, "."}, {0.6f, "D"}, {0.5f, "H"}, {0.36f, "H"},
                                                            {0.3f, "U"}, {0.5f, "."}, {0.9f, "D"}};
    for (auto [value, expected] : frames) {
        rt.inputs["/user/hand/left/input/trigger/value"] = value;
        frame();
        const Controller c = Controller::LTouch;
        // Down and up are tested before held, because the frame of a press also counts as held.
        const std::string got = vr->getDown(Button::PrimaryIndexTrigger, c) ? "D"
                                : vr->getUp(Button::PrimaryIndexTrigger, c) ? "U"
                                : vr->get(Button::PrimaryIndexTrigger, c)   ? "H"
                                                                            : ".";
        EXPECT_EQ(got, expected) << "value " << value;
        EXPECT_FLOAT_EQ(vr->axis1D(Axis1D::PrimaryIndexTrigger, c), value);
        // The left trigger must not show up on the right controller.
        EXPECT_FALSE(vr->get(Button::PrimaryIndexTrigger, Controller::RTouch));
    }
}

TEST_F(XrFixture, ButtonsAndSticksMapPerHand) {
    ASSERT_TRUE(open()) << why;
    rt.inputs["/user/hand/left/input/x/click"] = 1;
    rt.inputs["/user/hand/right/input/b/click"] = 1;
    rt.inputs["/user/hand/left/input/thumbstick/x"] = 0.25f;
    rt.inputs["/user/hand/left/input/thumbstick/y"] = 0.75f;
    rt.inputs["/user/gamepad/input/a/click"] = 1;
    frame();
    EXPECT_TRUE(vr->getDown(Button::One, Controller::LTouch));
    EXPECT_TRUE(vr->getDown(Button::Two, Controller::RTouch));
    EXPECT_FALSE(vr->get(Button::One, Controller::RTouch));
    // The stick doubles as direction buttons: pushed up to 0.75, it also reports as
    // PrimaryThumbstickUp.
    EXPECT_TRUE(vr->get(Button::PrimaryThumbstickUp, Controller::LTouch));
    EXPECT_EQ(vr->axis2D(Axis2D::PrimaryThumbstick, Controller::LTouch), Vec2(0.25f, 0.75f));
    EXPECT_TRUE(vr->get(Button::One, Controller::Gamepad));
    // With both Touch controllers present, the right one is the active one.
    EXPECT_EQ(vr->activeController(), Controller::RTouch);
    EXPECT_EQ(vr->headsetModel(), HeadsetModel::Rift);
    rt.inputs["/user/hand/left/input/x/click"] = 0;
    frame();
    EXPECT_TRUE(vr->getUp(Button::One, Controller::LTouch));
    EXPECT_TRUE(vr->get(Button::Two, Controller::RTouch));
    // B is still pressed in the runtime, so it stays held, but its down edge belonged to the frame
    // before.
    EXPECT_FALSE(vr->getDown(Button::Two, Controller::RTouch));
}

// The profile bound to a hand decides which inputs count. Values set for controls the Go
// controller lacks must have no effect until a Touch controller takes its place.
TEST_F(XrFixture, AGoSessionLeavesTouchOnlyActionsInactive) {
    rt.profiles = {{"/user/hand/right", kGoProfile}};
    rt.positionTracking = false;
    ASSERT_TRUE(open()) << why;
    // Inputs a Go controller does not have, and its own.
    rt.inputs["/user/hand/right/input/a/click"] = 1;
    rt.inputs["/user/hand/right/input/squeeze/value"] = 1;
    rt.inputs["/user/hand/right/input/trigger/click"] = 1;
    // The click lands at (0.9, 0.1), where x is the larger, so the direction is Right and Up stays
    // off.
    rt.inputs["/user/hand/right/input/trackpad/x"] = 0.9f;
    rt.inputs["/user/hand/right/input/trackpad/y"] = 0.1f;
    rt.inputs["/user/hand/right/input/trackpad/click"] = 1;
    frame();
    EXPECT_EQ(vr->headsetModel(), HeadsetModel::Go);
    EXPECT_EQ(vr->activeController(), Controller::RTrackedRemote);
    for (Button b : {Button::One, Button::PrimaryHandTrigger, Button::PrimaryIndexTrigger})
        EXPECT_FALSE(vr->get(b, Controller::RTouch)) << int(b);
    EXPECT_EQ(vr->axis1D(Axis1D::PrimaryHandTrigger, Controller::RTrackedRemote), 0.0f);
    EXPECT_TRUE(vr->getDown(Button::PrimaryIndexTrigger, Controller::RTrackedRemote));
    EXPECT_TRUE(vr->getDown(Button::Right, Controller::RTrackedRemote));
    EXPECT_FALSE(vr->get(Button::Up, Controller::RTrackedRemote));

    // The player picks up Touch controllers: re-classified.
    rt.setProfile("/user/hand/right", kTouchProfile);
    // One frame is enough for the new profile to be noticed and the headset model worked out
    // again.
    frame();
    EXPECT_EQ(vr->headsetModel(), HeadsetModel::Rift);
    EXPECT_EQ(vr->activeController(), Controller::RTouch);
    // The A input has been 1 since the start of the test; it begins to count now that the hand has
    // a profile with an A button.
    EXPECT_TRUE(vr->get(Button::One, Controller::RTouch));
    // The Go remote's trigger was held when the remote went away. It has to end with an up edge,
    // or the game would wait for a release that does not come.
    EXPECT_TRUE(vr->getUp(Button::PrimaryIndexTrigger, Controller::RTrackedRemote));
}

TEST_F(XrFixture, RefreshRatesOnlyFromTheList) {
    rt.refreshRates = {72.0f, 90.0f};
    ASSERT_TRUE(open()) << why;
    EXPECT_EQ(vr->displayFrequency(), 72.0f);
    // The new rate is read after a frame has passed, not straight after the request.
    vr->setDisplayFrequency(90.0f);
    frame();
    EXPECT_EQ(vr->displayFrequency(), 90.0f);
    // Asked for twice on purpose: the refusal should be told once, though both requests are
    // recorded as settings.
    vr->setDisplayFrequency(120.0f);
    vr->setDisplayFrequency(120.0f);
    EXPECT_EQ(rt.requestedRates, std::vector<float>{90.0f});  // 120 was never asked for
    EXPECT_EQ(vr->displayFrequency(), 90.0f);
    ASSERT_EQ(events.lines.size(), 1u);  // the same refusal once
    EXPECT_NE(events.lines[0].find("120"), std::string::npos) << events.lines[0];
    // The message also lists the rates that can be had.
    EXPECT_NE(events.lines[0].find("72, 90"), std::string::npos) << events.lines[0];
    // Every request is a setting in the trace, repeats and refusals included.
    EXPECT_EQ(events.settings, (std::vector<std::string>{"displayFrequency=90.000000", "displayFrequency=120.000000",
                                                         "displayFrequency=120.000000"}));
}

// Without the extension there is no rate to ask the runtime for, so it is worked out from the time
// between frames, which takes at least one frame to learn. A request to change it ends as one
// message and does not reach the runtime.
TEST_F(XrFixture, WithoutTheRefreshExtensionTheRateComesFromTheFramePeriod) {
    rt.offerRefreshRate = false;
    rt.refreshRate = 90.0f;
    ASSERT_TRUE(open()) << why;
    frame();
    // Compared with a tolerance because OpenXR gives periods in whole nanoseconds: 11111111 ns
    // comes back as very slightly more than 90 Hz.
    EXPECT_NEAR(vr->displayFrequency(), 90.0f, 0.01f);
    vr->setDisplayFrequency(72.0f);
    EXPECT_TRUE(rt.requestedRates.empty());
    ASSERT_EQ(events.lines.size(), 1u);
    EXPECT_NEAR(vr->displayFrequency(), 90.0f, 0.01f);
}

// A new scale takes effect at the next frame, and swapchains are made again just when the
// resulting size differs from the present one.
TEST_F(XrFixture, EyeTextureScaleSizesTheNextSwapchainsWithinTheMaximum) {
    ASSERT_TRUE(open()) << why;
    frame();
    vr->setEyeTextureScale(1.25f);
    frame();
    vr->setEyeTextureScale(4.0f);  // beyond the maximum 96 x 72
    frame();
    vr->setEyeTextureScale(4.0f);  // the same size: no new swapchains
    frame();
    vr->setEyeTextureScale(0.0f);  // nothing left to draw into: a pixel at least
    frame();
    // Pairs, one entry for each eye. 64 x 48 at 1.25 is 80 x 60; at 4.0 it would be 256 x 192 and
    // is held to 96 x 72; at 0.0 it is raised to 1 x 1. The second 4.0 adds no pair.
    const std::vector<std::pair<int, int>> sizes{{64, 48}, {64, 48}, {80, 60}, {80, 60},
                                                 {96, 72}, {96, 72}, {1, 1},   {1, 1}};
    EXPECT_EQ(rt.swapchainSizes, sizes);
    // The scale reads back as it was asked for, not as the size limits turned it out.
    EXPECT_EQ(vr->eyeTextureScale(), 0.0f);
    EXPECT_EQ(events.settings.size(), 4u);
    // Five frames and ten views: no frame was dropped while the swapchains were replaced.
    EXPECT_EQ(rt.framesEnded, 5);
    EXPECT_EQ(rt.viewsSubmitted, 10);
}

TEST_F(XrFixture, ALostSessionFallsBackToTheSimulatedHeadsetWithOneLine) {
    ASSERT_TRUE(open()) << why;
    frame();
    // Set on the simulated headset while the real session is still running; it can be seen through
    // vr just after the fallback, and that is what the test looks for at its end.
    sim.setButton(Controller::RTouch, Button::Two, true);
    rt.loseSession();
    frame();
    // A second frame after the loss, so that a message given per frame would be caught.
    frame();
    EXPECT_TRUE(vr->fellBack());
    ASSERT_EQ(events.lines.size(), 1u);
    EXPECT_EQ(events.lines[0], "sendero: the headset's session was lost; using the simulated headset");
    EXPECT_EQ(rt.sessionsDestroyed, 1);
    // The instance goes together with the session; nothing of the runtime is kept once the
    // simulated headset has taken over.
    EXPECT_EQ(rt.instancesAlive, 0);
    EXPECT_TRUE(vr->get(Button::Two, Controller::RTouch));  // the simulated headset answers
    // Losing the headset is no reason to quit: the game plays on.
    EXPECT_FALSE(vr->exitRequested());
}

// Unlike a loss, this is an orderly end: the session is ended as well as destroyed, no message is
// given, and the game is told to quit.
TEST_F(XrFixture, TheRuntimeAskingToLeaveEndsTheSessionAndAsksToQuit) {
    ASSERT_TRUE(open()) << why;
    rt.inputs["/user/hand/right/input/a/click"] = 1;
    frame();
    ASSERT_TRUE(vr->get(Button::One, Controller::RTouch));
    rt.requestExit();
    frame();
    EXPECT_TRUE(vr->exitRequested());
    EXPECT_EQ(rt.sessionsEnded, 1);
    EXPECT_EQ(rt.sessionsDestroyed, 1);
    EXPECT_TRUE(events.lines.empty()) << events.lines.front();
    // The runtime's A input is still 1, but it must no longer reach the game once the session is
    // over.
    EXPECT_FALSE(vr->get(Button::One, Controller::RTouch));
}

TEST_F(XrFixture, AtQuitTheSessionIsAskedToLeaveEndedAtStoppingThenDestroyed) {
    ASSERT_TRUE(open()) << why;
    frame();
    // Destroying the backend is what runs the shutdown, so the calls are in the lifecycle list
    // when this returns.
    vr.reset();
    // The order is part of OpenXR's rules: a session may be ended just when the runtime has moved
    // it to the stopping state, which the exit request brings about, and the session goes before
    // its instance.
    EXPECT_EQ(rt.lifecycle,
              (std::vector<std::string>{"xrRequestExitSession", "xrEndSession", "xrDestroySession", "xrDestroyInstance"}));
    EXPECT_EQ(rt.sessionsEnded, 1);
    EXPECT_EQ(rt.instancesAlive, 0);
    EXPECT_TRUE(events.lines.empty()) << events.lines.front();
}

// Quitting must not hang on a runtime that does not answer. The wait ends by itself, and
// xrEndSession is left out because the stopping state was not reached.
TEST_F(XrFixture, AtQuitARuntimeThatNeverStopsTheSessionIsGivenFramesForABoundedTimeThenLeft) {
    ASSERT_TRUE(open()) << why;
    frame();
    rt.ignoreExitRequests = true;
    const int before = rt.framesEnded;
    vr.reset();
    EXPECT_EQ(rt.lifecycle, (std::vector<std::string>{"xrRequestExitSession", "xrDestroySession", "xrDestroyInstance"}));
    EXPECT_GT(rt.framesEnded, before) << "empty frames keep the runtime going while it is waited for";
    EXPECT_EQ(rt.sessionsEnded, 0);
    EXPECT_EQ(rt.instancesAlive, 0);
}

TEST_F(XrFixture, AtQuitASessionThatAlreadyWentIsNotAskedAgain) {
    // Both ways a session can go before quitting, each with a fresh open(). The list is cleared
    // first so that the counts belong to one pass.
    for (bool lost : {false, true}) {
        rt.lifecycle.clear();
        ASSERT_TRUE(open()) << why;
        frame();
        if (lost) rt.loseSession();
        else rt.requestExit();
        frame();
        ASSERT_TRUE(vr->fellBack());
        vr.reset();
        // The session was already destroyed when it went, so the reset adds neither an exit
        // request nor a second destroy.
        EXPECT_EQ(std::count(rt.lifecycle.begin(), rt.lifecycle.end(), "xrRequestExitSession"), 0) << lost;
        EXPECT_EQ(std::count(rt.lifecycle.begin(), rt.lifecycle.end(), "xrDestroySession"), 1) << lost;
    }
}

// Without a runtime, open() returns false and leaves one reason in why, without the "sendero: "
// prefix that event lines carry. No instance has been created by then.
TEST_F(XrFixture, NoRuntimeIsOneReasonAndNoSession) {
    setenv("XR_RUNTIME_JSON", "no-such-runtime.json", 1);
    EXPECT_FALSE(open());
    EXPECT_EQ(why, "no OpenXR runtime at XR_RUNTIME_JSON (no-such-runtime.json)");
    EXPECT_EQ(rt.instancesCreated, 0);
}

// The frame drawn into both eyes from the runtime's poses, in a world with a rig.
TEST_F(XrFixture, BothEyesAreDrawnFromTheHeadPose) {
    ASSERT_TRUE(open()) << why;
    // Wraps the fixture's renderer so that a world drawing through it draws for both eyes. The
    // world is told of it through adjustSetup, which is set before openScene.
    host::StereoRenderer stereo(*renderer, *vr, host::eyesDrawnBy(*renderer));
    TestWorld t;  // goes before the renderer it was given
    t.adjustSetup = [&](host::WorldSetup& s) {
        s.vr = vr.get();
        s.renderer = &stereo;
    };
    // A red box 3 m in front of the rig (+z), a green sky.
    ASSERT_TRUE(t.openScene(R"({"settings": {"ambient": [1, 1, 1, 1]}, "objects": [
        {"name": "Rig", "components": [{"type": "VrCameraRig"}, {"type": "Camera", "background": [0, 1, 0, 1]}]},
        {"name": "Box", "position": [0, 1.6, 3], "scale": [2, 2, 0.2],
         "components": [{"type": "MeshRenderer", "mesh": "box", "color": [1, 0, 0, 1]}]}]})"))
        << joined(t.problems);
    t.step(2);
    EXPECT_EQ(stereo.stereoFrames(), 2);
    for (int eye = 0; eye < 2; ++eye) {
        // The bounds leave room for shading: well over half red and hardly any green is the box
        // and not the sky.
        EXPECT_GT(rt.eyePixel[eye][0], 200) << "eye " << eye;
        EXPECT_LT(rt.eyePixel[eye][1], 50) << "eye " << eye;
    }
    // Head turned round (OpenXR's yaw of 180 degrees): the sky.
    rt.poses["/user/head"] = {{0, 1.6f, 0}, {0, 1, 0, 0}};
    // With the head turned, the box is behind the viewer, so both eyes should see green.
    t.step(1);
    for (int eye = 0; eye < 2; ++eye) EXPECT_GT(rt.eyePixel[eye][1], 200) << "eye " << eye;
    // The head anchor sits where the runtime put it, z mirrored into the game's frame.
    rt.poses["/user/head"] = {{0.1f, 1.5f, -0.4f}, {0, 0, 0, 1}};
    t.step(1);
    GameObject* head = t.find("Rig/TrackingSpace/CenterEyeAnchor");
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->node().localPosition(), Vec3(0.1f, 1.5f, 0.4f));
    // The mirror shows the left eye.
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    ASSERT_TRUE(renderer->readPixels(rgb, w, h));
    // The pixels are three bytes each, row by row, so the index is that of the red byte in the
    // middle of the picture. The head faces forward again by now, so the box is there.
    EXPECT_GT(rgb[(size_t(h / 2) * size_t(w) + size_t(w / 2)) * 3], 200);
}

// A UI panel in the world is drawn into each eye, where the rig's view meets it.
TEST_F(XrFixture, BothEyesDrawTheUiPanels) {
    // The same arrangement as for the box, with a blue panel at the head's default height of 1.6
    // in front of a green sky.
    ASSERT_TRUE(open()) << why;
    host::StereoRenderer stereo(*renderer, *vr, host::eyesDrawnBy(*renderer));
    TestWorld t;  // goes before the renderer it was given
    t.adjustSetup = [&](host::WorldSetup& s) {
        s.vr = vr.get();
        s.renderer = &stereo;
    };
    ASSERT_TRUE(t.openScene(R"({"objects": [
        {"name": "Rig", "components": [{"type": "VrCameraRig"}, {"type": "Camera", "background": [0, 1, 0, 1]}]},
        {"name": "Panel", "position": [0, 1.6, 3], "components": [{"type": "UiPanel", "size": [2, 2]},
            {"type": "UiImage", "color": [0, 0, 1, 1]}, {"type": "UiText", "text": "."}]}]})"))
        << joined(t.problems);
    t.step(2);
    EXPECT_EQ(stereo.stereoFrames(), 2);
    for (int eye = 0; eye < 2; ++eye) {
        // Index 2 is blue, the colour of the panel's image.
        EXPECT_GT(rt.eyePixel[eye][2], 200) << "eye " << eye;
        EXPECT_LT(rt.eyePixel[eye][1], 50) << "eye " << eye << ": the panel, not the sky";
    }
}

TEST_F(XrFixture, HandAnchorsFollowTheAimPose) {
    ASSERT_TRUE(open()) << why;
    // Both hands face straight ahead, so the test is about positions alone; z changes sign on the
    // way into the game's frame, -0.5 to 0.5.
    rt.poses["/user/hand/right/input/aim/pose"] = {{0.2f, 1.0f, -0.5f}, {0, 0, 0, 1}};
    rt.poses["/user/hand/left/input/grip/pose"] = {{-0.2f, 1.1f, -0.3f}, {0, 0, 0, 1}};  // no aim: the grip
    frame();
    EXPECT_EQ(vr->trackedPose(TrackedDevice::Right).position, Vec3(0.2f, 1.0f, 0.5f));
    // The left hand has a grip pose but no aim pose, and its anchor takes the grip instead of
    // staying without a position.
    EXPECT_EQ(vr->trackedPose(TrackedDevice::Left).position, Vec3(-0.2f, 1.1f, 0.3f));
    EXPECT_EQ(vr->trackedPose(TrackedDevice::Head).position, Vec3(0, 1.6f, 0));
}

}  // namespace
}  // namespace sendero::testing

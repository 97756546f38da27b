// The desktop headset: a key or mouse button reaches the right button of the right
// controller, the mouse turns the head while captured, and the headset can switch; a
// key acts either on the headset or in the game's legacy input, never on both.
#include "host/input/desktop_keys.h"
#include "host/input/desktop_vr.h"
#include "host/input/input_script.h"
#include "host/input/recorder.h"

#include <gtest/gtest.h>

namespace sendero::testing {
namespace {

using host::DesktopVr;

// Feeds key, mouse button and mouse motion events into the desktop input layer and reads back the
// simulated headset's buttons, axes and poses, along with the game's legacy input state. In Rig,
// desk turns an event into writes through out, which feeds input and vr, so those must be
// declared, and thus built, before it. Button edges are read after the next frame(), while poses
// are written by desk.advance(), so a test steps whichever it is about to read. KeysRig puts
// DesktopKeys in front, which decides whether a key goes to desk or to the game. The recorder test
// listens to a writer of the same kind.
struct Rig {
    host::InputState input;
    host::SimVr vr{HeadsetModel::Rift};
    host::InputWriter out{input, &vr};
    DesktopVr desk{out, HeadsetModel::Rift};
    // Events sent before this call show up as down or up edges after it, and a second call with no
    // new event clears the edges but keeps what is held. Both sides step together so that a test
    // can compare them within one frame.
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

// Sets up headset and hand, presses, holds for a second frame, then releases, checking the edge
// and the held state at each step. For GoLeftHand, "h" gives the Go, "2" its left remote, and "f"
// must then press One there and on none of the other three controllers in the loop.
TEST_P(KeyReachesButton, OnTheActiveControllerOnly) {
    const KeyCase& c = GetParam();
    Rig r;
    // The rig starts as a Rift, so one tap of "h" reaches the Go; the press switches and the
    // release does not switch back.
    if (c.model == HeadsetModel::Go) r.desk.key("h", true), r.desk.key("h", false);
    if (*c.pick) r.desk.key(c.pick, true), r.desk.key(c.pick, false);
    r.frame();
    // Stops here if the setup picked another controller, since the checks below would then say
    // nothing about the key.
    ASSERT_EQ(r.vr.activeController(), c.controller);
    if (*c.key) r.desk.key(c.key, true);
    else r.desk.pointer(c.pointer, true);
    r.frame();
    EXPECT_TRUE(r.vr.getDown(c.button, c.controller));
    EXPECT_TRUE(r.vr.get(c.button, c.controller));
    // Controller::Remote is not in this list because the arrows drive it as well as the active
    // controller, so the "left" and "right" rows could fail on it.
    for (Controller other : {Controller::LTouch, Controller::RTouch, Controller::LTrackedRemote, Controller::RTrackedRemote})
        if (other != c.controller) {
            EXPECT_FALSE(r.vr.get(c.button, other)) << *enumDesc(other).nameOf(int32_t(other));
        }
    // No event is sent between the two frames, so the down edge must go while the held state
    // stays.
    r.frame();
    EXPECT_FALSE(r.vr.getDown(c.button, c.controller)) << "a held key presses once";
    EXPECT_TRUE(r.vr.get(c.button, c.controller));
    if (*c.key) r.desk.key(c.key, false);
    else r.desk.pointer(c.pointer, false);
    r.frame();
    EXPECT_TRUE(r.vr.getUp(c.button, c.controller));
    EXPECT_FALSE(r.vr.get(c.button, c.controller));
}

// In rows with a key, the pointer number is unused. The two "left" rows press the same key on
// purpose of two ids: one press has to set both the plain direction button and the thumbstick
// direction button.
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
// The name field becomes part of the test's name, so it must be unique in the table and hold only
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Table, KeyReachesButton, ::testing::ValuesIn(kKeys),
                         [](const auto& param) { return std::string(param.param.name); });

// The mouse button and "t" both hold one trigger. The axis has to stay at 1 until the last of them
// is let go, and the release edge must come then and not earlier.
TEST(DesktopVr, TriggersCarryAxisValuesWhileAnySourceHoldsThem) {
    Rig r;
    r.desk.pointer(0, true);
    r.desk.key("t", true);
    r.frame();
    EXPECT_EQ(r.vr.axis1D(Axis1D::PrimaryIndexTrigger, Controller::RTouch), 1.0f);
    r.desk.pointer(0, false);  // the key still holds it
    r.frame();
    EXPECT_EQ(r.vr.axis1D(Axis1D::PrimaryIndexTrigger, Controller::RTouch), 1.0f);
    // Letting go of one of two sources must not look like a release to the game, or a trigger
    // still held would fire its release action.
    EXPECT_FALSE(r.vr.getUp(Button::PrimaryIndexTrigger, Controller::RTouch));
    r.desk.key("t", false);
    r.frame();
    EXPECT_EQ(r.vr.axis1D(Axis1D::PrimaryIndexTrigger, Controller::RTouch), 0.0f);
    EXPECT_TRUE(r.vr.getUp(Button::PrimaryIndexTrigger, Controller::RTouch));
}

// Each stick axis is the sum of its two arrows, and the axes are independent: up and right give
// (1, 1), not a vector scaled to length one. Adding left makes x = 1 - 1 = 0 and leaves y at 1.
TEST(DesktopVr, ArrowsTiltTheStickAndOppositeOnesCancel) {
    Rig r;
    r.desk.key("up", true);
    r.desk.key("right", true);
    r.frame();
    EXPECT_EQ(r.vr.axis2D(Axis2D::PrimaryThumbstick, Controller::RTouch), Vec2(1, 1));
    r.desk.key("left", true);
    r.frame();
    EXPECT_EQ(r.vr.axis2D(Axis2D::PrimaryThumbstick, Controller::RTouch), Vec2(0, 1));
    // Up, right and left are all still held here; releaseAll() has to clear them without a key
    // release for each.
    r.desk.releaseAll();
    r.frame();
    EXPECT_EQ(r.vr.axis2D(Axis2D::PrimaryThumbstick, Controller::RTouch), Vec2(0, 0));
    EXPECT_FALSE(r.vr.get(Button::Up, Controller::RTouch));
}

// The handheld remote has no keys of its own: the arrows are its pad, whatever hand is picked.
TEST(DesktopVr, ArrowsAreTheHandheldRemotesPadToo) {
    Rig r;
    r.desk.key("up", true);
    r.frame();
    EXPECT_TRUE(r.vr.getDown(Button::Up, Controller::Remote));
    // No release of "up" is ever sent in this test, so the remote's pad can only be cleared by the
    // change of hand.
    r.desk.key("2", true);  // the left hand picked: what was held is let go, on the remote too
    r.desk.key("2", false);
    r.frame();
    EXPECT_FALSE(r.vr.get(Button::Up, Controller::Remote));
    r.desk.key("left", true);
    r.frame();
    EXPECT_TRUE(r.vr.getDown(Button::Left, Controller::Remote));
    // The same press also lands on the picked Touch, so the arrows act on two controllers at once.
    EXPECT_TRUE(r.vr.get(Button::Left, Controller::LTouch));
    r.desk.key("left", false);
    r.frame();
    EXPECT_TRUE(r.vr.getUp(Button::Left, Controller::Remote));
}

TEST(DesktopVr, SwitchingHandsLetsGoOnTheOldController) {
    Rig r;
    r.desk.key("f", true);
    r.frame();
    ASSERT_TRUE(r.vr.get(Button::One, Controller::RTouch));
    // "f" is still down when the hand changes. The old controller must get a proper release edge,
    // or the game would see One held there for good.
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
    // Read without a frame() in between: the headset model and the active controller change at the
    // press itself, unlike the button states.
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

// Motion before the capture must be dropped, not saved up: the second advance() still finds the
// exact identity rotation.
TEST(DesktopVr, TheMouseTurnsTheHeadOnlyWhileCapturedAndTheHandsFollow) {
    Rig r;
    r.desk.advance(0.1f);
    EXPECT_EQ(r.vr.trackedPose(TrackedDevice::Head).rotation, Quat(1, 0, 0, 0));
    r.desk.mouseMotion(600, 0);  // not captured: nothing
    r.desk.advance(0.1f);
    EXPECT_EQ(r.vr.trackedPose(TrackedDevice::Head).rotation, Quat(1, 0, 0, 0));

    r.desk.key("tab", true);
    ASSERT_TRUE(r.desk.captured());
    // 600 units make 90 degrees, so one unit turns the head by 0.15 degrees.
    r.desk.mouseMotion(600, 0);  // 90 degrees to the right
    // A step of zero time still writes the poses, and the turn depends on the motion alone, not on
    // the time step.
    r.desk.advance(0.0f);
    // Forward is +z with the identity rotation, so a quarter turn to the right brings it to +x.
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
    // The y of the forward vector is the sine of the pitch, so more than 0.99 means the head looks
    // up by over about 82 degrees. A pitch that wrapped round with so large a motion would be
    // unlikely to end there.
    EXPECT_GT(forwardOf(r.vr.trackedPose(TrackedDevice::Head).rotation).y, 0.99f);

    r.desk.releaseAll();
    EXPECT_FALSE(r.desk.captured()) << "losing the focus gives the mouse back";
}

// A new level is met facing ahead: the turn, the walk and a swung hand of the last one are gone.
TEST(DesktopVr, RecentringFacesAheadWithTheHandsAtRest) {
    Rig r;
    r.desk.key("tab", true);
    r.desk.mouseMotion(600, -200);
    r.desk.key("w", true);
    r.desk.advance(0.5f);
    r.desk.key("w", false);
    r.desk.key("3", true);
    r.desk.key("d", true);
    r.desk.advance(0.5f);
    r.desk.key("d", false);
    // Makes sure the head really was turned, since otherwise the checks after recentre() could
    // pass without it doing anything.
    ASSERT_NE(r.vr.trackedPose(TrackedDevice::Head).rotation, Quat(1, 0, 0, 0));
    r.desk.recentre();
    // recentre() is followed by a step of zero time, which writes the new poses without moving
    // anything further.
    r.desk.advance(0.0f);
    const Pose head = r.vr.trackedPose(TrackedDevice::Head);
    EXPECT_EQ(head.rotation, Quat(1, 0, 0, 0));
    EXPECT_EQ(head.position, Vec3(0));
    EXPECT_EQ(r.vr.trackedPose(TrackedDevice::Right).position, DesktopVr::kRightHandRest);
    // Both hands go back although the right one is picked; the "z" key, in contrast, puts back
    // just the picked hand.
    EXPECT_EQ(r.vr.trackedPose(TrackedDevice::Left).position, DesktopVr::kLeftHandRest);
    EXPECT_TRUE(r.desk.captured()) << "the mouse still turns the head";
    EXPECT_EQ(r.desk.aim(), DesktopVr::Aim::Right) << "and the picked hand stays picked";
}

// The move keys act on whatever is picked. With the head picked, "w" for 0.5 s moves it 0.5 along
// z, a speed of 1 unit per second; after "3" the same kind of key moves the right hand alone, here
// 0.25 up in 0.25 s.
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
    // The head has moved along z only, so the hands' heights can be compared with their rest
    // heights directly.
    EXPECT_NEAR(r.vr.trackedPose(TrackedDevice::Right).position.y, DesktopVr::kRightHandRest.y + 0.25f, 1e-6);
    EXPECT_NEAR(r.vr.trackedPose(TrackedDevice::Left).position.y, DesktopVr::kLeftHandRest.y, 1e-6);
}

TEST(DesktopVr, ShiftSwingsAHandFastAndZBringsTheHandsBack) {
    Rig r;
    r.desk.key("left shift", true);
    r.desk.key("w", true);
    r.desk.advance(0.1f);
    EXPECT_NEAR(r.vr.trackedPose(TrackedDevice::Head).position.z, 0.1f, 1e-6) << "shift does not hurry the head";
    r.desk.key("3", true);  // picking a hand lets go of the keys held
    // Shift and "w" are pressed again because the pick has just dropped them; without this the
    // hand would not move.
    r.desk.key("left shift", true);
    r.desk.key("w", true);
    r.desk.advance(0.1f);
    const float swung = 0.1f * DesktopVr::kMoveSpeed * DesktopVr::kSwingFactor;
    // The hands are carried along by the head, so the expected z is the head's 0.1, plus the rest
    // offset, plus the swing itself.
    EXPECT_NEAR(r.vr.trackedPose(TrackedDevice::Right).position.z, 0.1f + DesktopVr::kRightHandRest.z + swung, 1e-5);
    r.desk.key("left shift", false);
    r.desk.advance(0.1f);
    // Shift counts step by step: the distance already swung stays, and this step adds 0.1 s at the
    // plain speed of 1, which is 0.1.
    EXPECT_NEAR(r.vr.trackedPose(TrackedDevice::Right).position.z, 0.1f + DesktopVr::kRightHandRest.z + swung + 0.1f, 1e-5)
        << "without shift the hand is back to its pace";
    r.desk.key("w", false);

    // Rest puts back the picked hand only; with the head picked, both.
    r.desk.key("2", true);
    r.desk.key("q", true);
    // Lowers the left hand by 0.2, which the next checks use to see whether "z" touches a hand
    // that is not picked.
    r.desk.advance(0.2f);
    r.desk.key("q", false);
    r.desk.key("3", true);
    r.desk.key("z", true);
    r.desk.advance(0);
    // Rest is relative to the head, so the hand returns to its offset from the walked position, z
    // = 0.1, and not to its first place in the world.
    EXPECT_NEAR(r.vr.trackedPose(TrackedDevice::Right).position.z, 0.1f + DesktopVr::kRightHandRest.z, 1e-6);
    EXPECT_NEAR(r.vr.trackedPose(TrackedDevice::Left).position.y, DesktopVr::kLeftHandRest.y - 0.2f, 1e-6);
    r.desk.key("1", true);
    r.desk.key("z", true);
    r.desk.advance(0);
    EXPECT_NEAR(r.vr.trackedPose(TrackedDevice::Left).position.y, DesktopVr::kLeftHandRest.y, 1e-6);
}

TEST(DesktopVr, TheKeyHelpNamesEveryBinding) {
    const std::string help = DesktopVr::keyHelp();
    // A plain substring search. The space after "h" matters, since "h" alone would already be
    // found in "shift". The list is kept by hand, so a new binding is checked only once its words
    // are added here.
    for (const char* k : {"tab", "w a s d", "q / e", "left button", "right button", "arrows", "f1", "escape", "f3",
                          "f5", "f11", "h ", "backspace", "shift", "z "})
        EXPECT_NE(help.find(k), std::string::npos) << k;
}

/// The window's keys shared between the headset and the game, as the window shares them.
struct KeysRig : Rig {
    host::DesktopKeys keys{out, &desk};
    // The key is a toggle: one call gives the keyboard to the game and the next gives it back to
    // the headset.
    void handOver() { keys.key(DesktopVr::kKeyboardKey, true), keys.key(DesktopVr::kKeyboardKey, false); }
    // Not a mere query: it lets half a second pass, so keys held on the headset really move the
    // head. It compares written poses, so the start poses must have been written by an advance()
    // before the first call.
    bool headMoved() {
        const Vec3 before = vr.trackedPose(TrackedDevice::Head).position;
        desk.advance(0.5f);
        return vr.trackedPose(TrackedDevice::Head).position != before;
    }
};

struct Landing {
    const char* name;
    const char* key;
    bool gameHasKeys;
    // Where the press lands: the game's key and axes, and the headset's button or pose.
    bool legacyKey;
    // Expected values of the game's "Horizontal" and "Vertical" axes while the key is held.
    float horizontal, vertical;
    int button;  // a Button on the right Touch, or -1 for none
    bool headMoves;
    bool captures;
};

// GoogleTest finds this overload by the argument's type and prints the case name on failure
// instead of the struct's raw bytes.
void PrintTo(const Landing& l, std::ostream* os) { *os << l.name; }

class KeyLands : public ::testing::TestWithParam<Landing> {};

// Presses one key and checks both sides at once, so a key that acts on the wrong side, or on both,
// fails. With the game holding the keyboard, "d" must give Horizontal 1 and no button or head
// movement; with the headset holding it, the head moves and the axis stays 0.
TEST_P(KeyLands, OnOneSideOnly) {
    const Landing& c = GetParam();
    KeysRig r;
    r.desk.advance(0);  // the start poses
    if (c.gameHasKeys) r.handOver();
    ASSERT_EQ(r.desk.gameHasKeyboard(), c.gameHasKeys);
    // Ends the frame that holds the hand-over, so that its tap of the switch key cannot be
    // mistaken for an edge of the key under test.
    r.frame();
    r.keys.key(c.key, true);
    // Has to run while the key is still down, because the head moves only during advance().
    const bool moved = r.headMoved();
    r.frame();
    EXPECT_EQ(r.input.key(c.key), c.legacyKey);
    EXPECT_EQ(r.input.keyDown(c.key), c.legacyKey);
    EXPECT_EQ(r.input.axis("Horizontal"), c.horizontal);
    EXPECT_EQ(r.input.axis("Vertical"), c.vertical);
    // With kNone no button in this list may be set; otherwise exactly the named one must be.
    for (Button b : {Button::One, Button::Two, Button::Start, Button::Back, Button::Up, Button::PrimaryIndexTrigger,
                     Button::PrimaryHandTrigger, Button::PrimaryThumbstick})
        EXPECT_EQ(r.vr.get(b, Controller::RTouch), int(b) == c.button) << *enumDesc(b).nameOf(int32_t(b));
    EXPECT_EQ(moved, c.headMoves);
    EXPECT_EQ(r.desk.captured(), c.captures);
    // These two checks matter for the "h" and "2" rows, where the game has the keys: neither may
    // switch the headset or pick a hand. A row with either key on the headset's side would fail
    // here.
    EXPECT_EQ(r.vr.headsetModel(), HeadsetModel::Rift);
    EXPECT_EQ(r.vr.activeController(), Controller::RTouch);

    // The release lands where the press did.
    r.keys.key(c.key, false);
    r.frame();
    EXPECT_EQ(r.input.keyUp(c.key), c.legacyKey);
    EXPECT_EQ(r.input.axis("Horizontal"), 0.0f);
    EXPECT_EQ(r.input.axis("Vertical"), 0.0f);
    EXPECT_FALSE(r.vr.get(Button::One, Controller::RTouch));
    // Lets another half second pass to show that the released key no longer moves the head.
    EXPECT_FALSE(r.headMoved());
}

constexpr int kNone = -1;
// Most keys change sides with gameHasKeys. "space" and "escape" reach the game in both states, and
// "backspace", the switch itself, reaches it in neither. "q" and "e" are seen by the game as keys
// but give no axis value, so both axes stay 0 in their rows.
const Landing kLandings[] = {
    // name                  key        game   legacy  H  V  button                         moves  captures
    {"WMovesTheHead", "w", false, false, 0, 0, kNone, true, false},
    {"WWalksTheGame", "w", true, true, 0, 1, kNone, false, false},
    {"SMovesTheHead", "s", false, false, 0, 0, kNone, true, false},
    {"SWalksTheGameBack", "s", true, true, 0, -1, kNone, false, false},
    {"DMovesTheHead", "d", false, false, 0, 0, kNone, true, false},
    {"DStepsTheGameAside", "d", true, true, 1, 0, kNone, false, false},
    {"QLowersTheHeadOnly", "q", false, false, 0, 0, kNone, true, false},
    {"QTurnsInTheGame", "q", true, true, 0, 0, kNone, false, false},
    {"ERaisesTheHeadOnly", "e", false, false, 0, 0, kNone, true, false},
    {"ETurnsInTheGame", "e", true, true, 0, 0, kNone, false, false},
    {"UpTiltsTheStick", "up", false, false, 0, 0, int(Button::Up), false, false},
    {"UpIsTheGamesVertical", "up", true, true, 0, 1, kNone, false, false},
    {"LeftIsTheGamesHorizontal", "left", true, true, -1, 0, kNone, false, false},
    {"FIsButtonOne", "f", false, false, 0, 0, int(Button::One), false, false},
    {"FIsTheGamesKey", "f", true, true, 0, 0, kNone, false, false},
    {"ReturnIsStart", "return", false, false, 0, 0, int(Button::Start), false, false},
    {"ReturnIsTheGamesKey", "return", true, true, 0, 0, kNone, false, false},
    {"TIsTheTrigger", "t", false, false, 0, 0, int(Button::PrimaryIndexTrigger), false, false},
    {"GIsTheGrip", "g", false, false, 0, 0, int(Button::PrimaryHandTrigger), false, false},
    {"CIsTheStickClick", "c", false, false, 0, 0, int(Button::PrimaryThumbstick), false, false},
    {"CIsTheGamesKey", "c", true, true, 0, 0, kNone, false, false},
    {"TabCapturesTheMouse", "tab", false, false, 0, 0, kNone, false, true},
    {"TabIsTheGamesKey", "tab", true, true, 0, 0, kNone, false, false},
    {"HIsTheGamesKey", "h", true, true, 0, 0, kNone, false, false},
    {"TwoIsTheGamesKey", "2", true, true, 0, 0, kNone, false, false},
    {"SpaceIsTheGamesEither", "space", false, true, 0, 0, kNone, false, false},
    {"SpaceIsTheGames", "space", true, true, 0, 0, kNone, false, false},
    {"EscapeReachesTheGame", "escape", false, true, 0, 0, kNone, false, false},
    {"EscapeReachesTheGameHandedOver", "escape", true, true, 0, 0, kNone, false, false},
    {"TheSwitchIsNobodysKey", "backspace", false, false, 0, 0, kNone, false, false},
    {"TheSwitchIsNobodysKeyHandedOver", "backspace", true, false, 0, 0, kNone, false, false},
};
INSTANTIATE_TEST_SUITE_P(Table, KeyLands, ::testing::ValuesIn(kLandings),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(DesktopKeys, AKeyHeldAcrossTheSwitchIsLetGoWhereItActed) {
    KeysRig r;
    r.desk.advance(0);
    // Held on the headset, handed over: the head stops and the game never sees it.
    r.keys.key("w", true);
    r.keys.key("f", true);
    ASSERT_TRUE(r.headMoved());
    r.frame();
    // Both keys are still down. The switch must let go of them on the headset, which then reports
    // a release of One at the next frame.
    r.handOver();
    EXPECT_FALSE(r.headMoved());
    r.frame();
    EXPECT_TRUE(r.vr.getUp(Button::One, Controller::RTouch));
    // The real releases arrive after the hand-over. The game never got these presses, so it must
    // not get a release without a press.
    r.keys.key("w", false);
    r.keys.key("f", false);
    r.frame();
    EXPECT_FALSE(r.input.keyUp("w")) << "its press went to the headset";
    EXPECT_EQ(r.input.axis("Vertical"), 0.0f);

    // Held in the game, handed back: the game lets go of the headset's keys, keeps the rest.
    r.keys.key("w", true);
    r.keys.key("space", true);
    r.frame();
    ASSERT_EQ(r.input.axis("Vertical"), 1.0f);
    // "w" means something to the headset and is released in the game by the switch; "space" does
    // not, so Jump stays held across it.
    r.handOver();
    r.frame();
    EXPECT_TRUE(r.input.keyUp("w"));
    EXPECT_EQ(r.input.axis("Vertical"), 0.0f);
    EXPECT_TRUE(r.input.button("Jump"));
    EXPECT_FALSE(r.headMoved()) << "a key pressed in the game does not walk the head";
    r.keys.key("w", false);
    r.keys.key("space", false);
    r.frame();
    // The game was already given this release at the switch, so the real one must not produce a
    // second edge.
    EXPECT_FALSE(r.input.keyUp("w"));
    EXPECT_TRUE(r.input.keyUp("space"));
    EXPECT_FALSE(r.input.button("Jump"));
}

TEST(DesktopKeys, TheMouseStaysWithTheHeadsetWhileTheGameHasTheKeys) {
    KeysRig r;
    // The mouse has to be captured before the hand-over, because "tab" is the game's key
    // afterwards. The capture itself outlasts the switch.
    r.keys.key("tab", true);
    r.keys.key("tab", false);
    r.handOver();
    r.keys.pointerMotion({10, 10}, 600, 0);
    // Unlike a key, a mouse button acts on both sides: it pulls the headset's trigger and sets the
    // game's "Fire1".
    r.keys.pointer(0, true, {10, 10});
    r.desk.advance(0);
    r.frame();
    EXPECT_NEAR(forwardOf(r.vr.trackedPose(TrackedDevice::Head).rotation).x, 1, 1e-5);
    EXPECT_TRUE(r.vr.get(Button::PrimaryIndexTrigger, Controller::RTouch));
    EXPECT_TRUE(r.input.button("Fire1"));
}

// The pointer filter sees the buttons first, while paused too; what it keeps reaches
// neither the game nor the headset, and a release whose press it kept is not the game's.
TEST(DesktopKeys, ThePointerFilterSeesTheButtonsFirstAlsoWhilePaused) {
    KeysRig r;
    std::vector<std::string> seen;
    bool keep = true;
    // Returning true keeps the event from everyone else. The flag is captured by reference, so
    // changing it below changes the answer for later events.
    r.keys.setPointerFilter([&](int b, bool down, Vec2 at) {
        seen.push_back(std::to_string(b) + (down ? " down at " : " up at ") + formatFloat(at.y));
        return keep;
    });
    r.keys.setGameInput(false);
    r.keys.pointer(0, true, {5, 40});
    r.keys.setGameInput(true);
    keep = false;
    // The filter now lets the release through and the game takes input again, yet the game must
    // not see it, because the filter kept the matching press.
    r.keys.pointer(0, false, {5, 41});
    r.frame();
    EXPECT_EQ(seen, (std::vector<std::string>{"0 down at 40", "0 up at 41"}));
    EXPECT_FALSE(r.input.pointerDown(0));
    EXPECT_FALSE(r.input.pointerUp(0)) << "its press was kept from the game";
    EXPECT_FALSE(r.vr.get(Button::PrimaryIndexTrigger, Controller::RTouch));
    // A fresh press that the filter passes on reaches the game, so the kept press has left nothing
    // blocked.
    r.keys.pointer(0, true, {5, 42});
    r.frame();
    EXPECT_TRUE(r.input.pointerDown(0)) << "passed on";
}

TEST(DesktopKeys, WithoutAHeadsetEveryKeyIsTheGames) {
    host::InputState in;
    // Built with no headset, so there is nothing to switch to, and even "backspace" arrives as an
    // ordinary key of the game.
    host::DesktopKeys keys(in);
    keys.key("w", true);
    keys.key("backspace", true);
    in.beginFrame();
    EXPECT_EQ(in.axis("Vertical"), 1.0f);
    EXPECT_TRUE(in.keyDown("backspace"));
}

TEST(InputRecorder, WritesOnlyChangesAtTheirFrames) {
    host::InputState in;
    host::SimVr vr;
    host::InputWriter out(in, &vr);
    host::InputRecorder rec(HeadsetModel::Rift);
    // From here on the recorder is told of what is written through out; the writes still reach the
    // input state and the headset.
    out.tap(&rec);
    // Opens frame 0 with a frame time of 0.5 s. Events are stamped with the frame opened last, so
    // this must come before the writes that belong to it.
    rec.beginFrame(0, 0.5);
    out.key("w", true);
    out.key("w", true);  // a repeat
    // The frame time is the same as before, so frame 1 gets no frameTime event; the 0.25 of frame
    // 2 does.
    rec.beginFrame(1, 0.5);
    out.vrButton(Controller::RTouch, Button::One, true);
    out.axis("Horizontal", 0.1f);
    rec.beginFrame(2, 0.25);
    rec.finish(2);
    const auto& ev = rec.script().at("events");
    // Two events for each frame: time and key, then button and axis, then time and quit. The
    // repeated press adds none. The check stops the test here because the lines below index up to
    // 5.
    ASSERT_EQ(ev.size(), 6u) << ev.dump();
    EXPECT_EQ(ev[0].dump(), R"({"frame":0,"frameTime":0.5})");
    EXPECT_EQ(ev[1].dump(), R"({"frame":0,"key":{"name":"w","down":true}})");
    EXPECT_EQ(ev[2].dump(), R"({"frame":1,"vr":{"controller":"RTouch","button":"One","down":true}})");
    // The float 0.1f has to be written as the short 0.1, not as the longer digits it gets when
    // widened to a double.
    EXPECT_EQ(ev[3].dump(), R"({"frame":1,"axis":{"name":"Horizontal","value":0.1}})");
    EXPECT_EQ(ev[4].dump(), R"({"frame":2,"frameTime":0.25})");
    EXPECT_EQ(ev[5].dump(), R"({"frame":2,"quit":true})");
    // It reads back as a script, with the frame times by frame.
    std::vector<std::string> errors;
    auto script = host::InputScript::parse(rec.script().dump(), "rec.json", errors);
    ASSERT_TRUE(script) << errors.front();
    // A frame with no time of its own takes the last one given before it: frame 1 has the 0.5 of
    // frame 0, and frame 7, beyond the end, keeps the 0.25 of frame 2.
    EXPECT_EQ(script->frameTime(1), 0.5);
    EXPECT_EQ(script->frameTime(7), 0.25);
}

}  // namespace
}  // namespace sendero::testing

// The window's play comfort without a window: the pause menu and overlays, reloading
// a scene from disk (a broken edit keeps the running one), and sessions on the
// desktop headset, the keyboard handed to the game and back, recorded and replayed
// into the same state dump.
#include "app/dump.h"
#include "app/play.h"
#include "app/play_shell.h"
#include "app/types.h"
#include "common/registry.h"
#include "host/headless.h"
#include "host/input/desktop_keys.h"
#include "host/input/desktop_vr.h"
#include "host/input/recorder.h"
#include "support/test_world.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>

namespace sendero::testing {
namespace {

using app::PlayShell;

// key() answers whether the shell kept the key, so false means the game gets it too. The press
// that pauses passes through; the later release and the keys pressed while paused are kept. A
// choice in the menu is stored as a request until take() collects it, which resets it to None.
TEST(PlayShell, EscapePausesAndTheMenuHasTheKeysUntilResumed) {
    PlayShell s;
    EXPECT_FALSE(s.key("escape", true)) << "the game sees the Escape that pauses (a text may skip on it)";
    EXPECT_TRUE(s.paused());
    EXPECT_NE(s.overlay().find("Paused"), std::string::npos);
    EXPECT_TRUE(s.key("escape", false));
    EXPECT_TRUE(s.key("w", true)) << "while paused no key reaches the game";
    EXPECT_TRUE(s.key("q", true));
    EXPECT_EQ(s.take(), PlayShell::Request::Quit);
    EXPECT_EQ(s.take(), PlayShell::Request::None) << "a request is taken once";
    EXPECT_TRUE(s.key("return", true));
    EXPECT_FALSE(s.paused());
    EXPECT_EQ(s.overlay(), "");
    EXPECT_FALSE(s.key("w", true));

    // Unlike q, r closes the menu itself, so the request is collected from a shell that is already
    // unpaused.
    s.key("escape", true);
    s.key("r", true);
    EXPECT_FALSE(s.paused()) << "reloading resumes";
    EXPECT_EQ(s.take(), PlayShell::Request::Reload);
}

// The pause menu's lines are clicked by their place in the overlay, the frame-time line
// above them included; a click elsewhere or while not paused does nothing.
TEST(PlayShell, TheMenusLinesAreClickable) {
    PlayShell s;
    EXPECT_FALSE(s.clickLine(3)) << "not paused";
    s.key("escape", true);
    // Paused / escape or return: resume / r: reload the level / m: back to the title / q: quit
    EXPECT_FALSE(s.clickLine(0));
    // Both sides of the range are tried: 9 is past the last of the five menu lines and -1 is
    // before the first, and neither counts as a choice.
    EXPECT_FALSE(s.clickLine(9));
    EXPECT_FALSE(s.clickLine(-1));
    // Lines count from 0 with the heading included, so 4 is quit, 3 is the title, 2 is reload and
    // 1 is resume.
    EXPECT_TRUE(s.clickLine(4));
    EXPECT_EQ(s.take(), PlayShell::Request::Quit);
    // Choosing quit leaves the menu up, which is why the next click can go straight to the title
    // line without another escape.
    EXPECT_TRUE(s.paused());
    EXPECT_TRUE(s.clickLine(3));
    EXPECT_EQ(s.take(), PlayShell::Request::Title);
    EXPECT_FALSE(s.paused()) << "the title menu is play again";
    s.key("escape", true);
    EXPECT_TRUE(s.clickLine(1));
    EXPECT_FALSE(s.paused()) << "resumed";
    // The extra line on top moves the menu down by one: reload, at 2 before, is now at 3. Without
    // that shift the same click would ask for the title.
    s.key("f3", true);  // the frame-time line goes first
    s.key("escape", true);
    EXPECT_TRUE(s.clickLine(3));
    EXPECT_FALSE(s.paused());
    EXPECT_EQ(s.take(), PlayShell::Request::Reload);
}

TEST(PlayShell, FunctionKeysToggleOverlaysAndAskForReloadAndFullscreen) {
    PlayShell s;
    EXPECT_TRUE(s.key("f1", true));
    // The release is kept from the game as well but does not toggle, so the help is still up on
    // the next line.
    EXPECT_TRUE(s.key("f1", false));
    EXPECT_EQ(s.overlay(), host::DesktopVr::keyHelp());
    s.key("f1", true);
    EXPECT_EQ(s.overlay(), "");
    s.key("f3", true);
    // Frame times are in seconds: 0.01 s is shown as 10.00 ms, and 1 / 0.01 gives 100 fps.
    s.frameTimed(0.01);
    EXPECT_EQ(s.overlay(), "10.00 ms  100 fps\n");
    // The frame-time line is switched off here so that the message further down is the whole
    // overlay and can be compared exactly.
    s.key("f3", true);
    s.key("f5", true);
    EXPECT_EQ(s.take(), PlayShell::Request::Reload);
    s.key("f11", true);
    EXPECT_EQ(s.take(), PlayShell::Request::Fullscreen);
    s.message("reload failed", 1);
    EXPECT_EQ(s.overlay(), "reload failed\n");
    // The message was given 1 second; one frame of 1.5 seconds outlasts it, so it is dropped at
    // once.
    s.frameTimed(1.5);
    EXPECT_EQ(s.overlay(), "") << "a message goes after its time";
}

TEST(PlayShell, WhileRecordingAReloadIsRefusedWithOneLineOnScreen) {
    // A reload reads the files again, which a replay of the recording cannot repeat.
    for (bool fromMenu : {false, true}) {
        // A fresh shell for each of the two ways to ask, f5 and the menu's r, so that neither
        // inherits a message or a pause from the other.
        PlayShell s;
        s.setRecording(true);
        if (fromMenu) {
            s.key("escape", true);
            s.key("r", true);
        } else {
            s.key("f5", true);
        }
        // A refusal is a request of its own rather than None, so the caller of take() can tell it
        // from nothing having been asked.
        EXPECT_EQ(s.take(), PlayShell::Request::ReloadRefused) << fromMenu;
        // The overlay is this one line even when the request came from the menu, so a refused r
        // closes the menu just as an accepted one does.
        EXPECT_EQ(s.overlay(), std::string(PlayShell::kNoReloadWhileRecording) + "\n") << fromMenu;
        EXPECT_EQ(s.take(), PlayShell::Request::None);
        s.frameTimed(5);
        EXPECT_EQ(s.overlay(), "") << "the line goes after a while";
        s.setRecording(false);
        s.key("f5", true);
        EXPECT_EQ(s.take(), PlayShell::Request::Reload) << "without a recording it reloads";
    }
    // Going back to the title is a scene change no input event replays either.
    PlayShell s;
    s.setRecording(true);
    s.key("escape", true);
    s.key("m", true);
    EXPECT_EQ(s.take(), PlayShell::Request::TitleRefused);
    // A refused return to the title also leaves nothing but its line on screen: the menu is gone.
    EXPECT_EQ(s.overlay(), std::string(PlayShell::kNoTitleWhileRecording) + "\n");
}

TEST(PlayShell, AChangeOfKeyboardOwnerIsOneLineOnScreen) {
    PlayShell s;
    // A new shell takes the keyboard as not belonging to the game, so passing false first is no
    // change.
    s.keyboardOwner(false);
    EXPECT_EQ(s.overlay(), "") << "no change, nothing said";
    s.keyboardOwner(true);
    EXPECT_EQ(s.overlay(), host::DesktopVr::keyboardNote(true) + "\n");
    EXPECT_NE(s.overlay().find("backspace"), std::string::npos);
    s.frameTimed(4);
    EXPECT_EQ(s.overlay(), "");
    // The owner may be reported again and again with the same value. After the note has run out, a
    // repeated true must not bring it back; a real change to false does.
    s.keyboardOwner(true);
    EXPECT_EQ(s.overlay(), "");
    s.keyboardOwner(false);
    EXPECT_EQ(s.overlay(), host::DesktopVr::keyboardNote(false) + "\n");
}

/// A headless run of a content folder, as the program makes it.
struct Game {
    // The setup below holds pointers to the registry and the store. Members are destroyed in
    // reverse order, so declaring play last makes it go first, while both are still there. For the
    // same reason a Game has to stay where it was made.
    Registry registry;
    host::MemoryStore store;
    std::unique_ptr<app::Play> play;
    // Without a script the input comes from feeds the test adds; with one it is a replay. The
    // script is kept as a bare pointer, so it must outlive the Game, and the replaying tests
    // declare it first. No scene is opened here: the caller adds its feed and then calls open().
    Game(const std::string& dir, const host::InputScript* script = nullptr) {
        app::registerAll(registry);
        std::vector<std::string> problems;
        auto content = host::Content::open(dir, registry, problems);
        // EXPECT and not ASSERT, because a fatal assertion returns from the function and does not
        // compile in a constructor.
        EXPECT_TRUE(content) << (problems.empty() ? "" : problems.front());
        app::PlaySetup s;
        s.registry = &registry;
        s.dir = dir;
        s.store = &store;
        s.script = script;
        s.scriptFile = "in.json";
        play = std::make_unique<app::Play>(std::move(s), std::move(content), HeadsetModel::Rift);
    }
};

TEST(Play, ABrokenEditKeepsTheRunningSceneAndAGoodOneReplacesIt) {
    TempDir dir;
    dir.write("catalogue.json", R"({"scenes": [{"name": "Hall"}]})");
    dir.write("scenes/Hall.json", R"({"objects": [{"name": "Lamp", "position": [1, 2, 3]}]})");
    Game g(dir.path().string());
    ASSERT_TRUE(g.play->open(0));
    // One frame is run so that the kept scene can be told from a newly loaded one: it stays at
    // frame 1, while a fresh load stands at 0.
    g.play->world().runFrame(1.0 / 72);

    // The misspelt key is deliberate, and the sound Desk beside it would show up if a failed
    // reload were applied in part.
    dir.write("scenes/Hall.json", R"({"objects": [{"name": "Lamp", "positon": [0, 0, 0]}, {"name": "Desk"}]})");
    std::vector<std::string> problems;
    EXPECT_FALSE(g.play->reload(problems));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("scenes/Hall.json: /objects/0/positon"), std::string::npos) << problems[0];
    ASSERT_NE(g.play->world().find("Lamp"), nullptr) << "the running scene stays";
    EXPECT_EQ(g.play->world().find("Desk"), nullptr);
    EXPECT_EQ(g.play->world().frame(), 1);
    g.play->world().runFrame(1.0 / 72);  // and goes on running

    // A catalogue that no longer has the scene keeps it too.
    dir.write("catalogue.json", R"({"scenes": [{"name": "Other"}]})");
    // Other is a real, loadable scene, so the missing name is the single problem to be told.
    dir.write("scenes/Other.json", R"({"objects": []})");
    problems.clear();
    EXPECT_FALSE(g.play->reload(problems));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("no scene named \"Hall\""), std::string::npos) << problems[0];
    EXPECT_NE(g.play->world().find("Lamp"), nullptr);

    // Hall was opened as index 0 and is now second. A reload going by index would land in Other,
    // which has no Desk.
    dir.write("catalogue.json", R"({"scenes": [{"name": "Other"}, {"name": "Hall"}]})");
    dir.write("scenes/Hall.json", R"({"objects": [{"name": "Lamp"}, {"name": "Desk"}]})");
    problems.clear();
    ASSERT_TRUE(g.play->reload(problems)) << problems.front();
    EXPECT_NE(g.play->world().find("Desk"), nullptr) << "the edit is seen";
    EXPECT_EQ(g.play->world().activeSceneIndex(), 1) << "found by name where the catalogue moved it";
    // A successful reload starts the frame count over.
    EXPECT_EQ(g.play->world().frame(), 0);
}

/// Drives the desktop headset from code, frame by frame, as the window would.
class ScriptedDesk final : public host::InputFeed {
public:
    ScriptedDesk(host::DesktopVr& vr, std::function<void(int, host::DesktopVr&)> at) : vr_(vr), at_(std::move(at)) {}
    // The scripted input goes in before the headset advances, so a key pressed at frame f already
    // acts in that frame's step.
    void sample(host::GameWorld& w) override {
        at_(w.frame(), vr_);
        vr_.advance(float(dt));
    }
    // sample() is not told the frame time, so the test sets it before each runFrame, to the same
    // value it passes there. Left at 0 the headset would advance by no time.
    double dt = 0;

private:
    // Held by reference: the headset must outlive the feed, which the test ensures by declaring it
    // first.
    host::DesktopVr& vr_;
    std::function<void(int, host::DesktopVr&)> at_;
};

// The floor is 1 thick and centred at -0.5, so its top lies at y = 0.
constexpr const char* kField = R"({"objects": [
    {"name": "Floor", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [100, 1, 100]}]},
    {"name": "Player", "tag": "Player", "position": [0, 1, 0], "components": [
        {"type": "CharacterCapsule", "height": 1.8, "radius": 0.3},
        {"type": "VrCameraRig"},
        {"type": "VRMovementOculus", "yourRig": {"object": "Player", "component": "CharacterCapsule"}},
        {"type": "VROculusTeleport", "teleportLine": {"object": "Line", "component": "LineArcSystem"},
         "teleportPoint": {"object": "Marker"}},
        {"type": "VROculusRotate", "RotationMode": "QuickStick"}]},
    {"name": "Line", "components": [{"type": "LineArcSystem"}]},
    {"name": "Marker", "active": false}]})";

// A live session is recorded and its end state dumped as text; a second Game, with no headset
// feeding it, then runs from the recording and must give the identical text.
TEST(Play, ASessionOnTheDesktopHeadsetReplaysToTheSameDump) {
    TempDir dir;
    dir.write("catalogue.json", R"({"scenes": [{"name": "Field"}]})");
    dir.write("scenes/Field.json", kField);
    constexpr int kFrames = 90;
    // Frame times as a window measures them: never quite the same twice.
    auto dtOf = [](int f) { return 1.0 / 72 + (f % 7) * 0.0007; };
    std::string recorded, live;
    {
        Game g(dir.path().string());
        host::DesktopVr desk(g.play->writer(), HeadsetModel::Rift);
        host::InputRecorder rec(HeadsetModel::Rift);
        // The recorder listens on the same writer the headset writes to, and is attached before
        // the scene opens so that it hears the session from its start.
        g.play->writer().tap(&rec);
        ScriptedDesk feed(desk, [](int f, host::DesktopVr& d) {
            if (f == 2) d.key("tab", true), d.key("tab", false);
            // Ten frames of motion, 2 to 11, add up to 30 across and 200 down.
            if (f >= 2 && f < 12) d.mouseMotion(3, 20);  // look down and a little right
            if (f == 14) d.key("w", true);
            if (f == 30) d.key("w", false);
            if (f == 32) d.key("f", true);  // aim the teleport...
            if (f == 40) d.key("f", false);  // ...and go
            if (f == 50) d.key("right", true);  // a snap turn
            if (f == 52) d.key("right", false);
            if (f == 60) d.pointer(0, true);
            if (f == 61) d.pointer(0, false);
        });
        g.play->addFeed(&feed);
        ASSERT_TRUE(g.play->open(0));
        for (int f = 0; f < kFrames; ++f) {
            feed.dt = dtOf(f);
            // beginFrame has to come before runFrame: the input is written during the run, and the
            // recorder must already know which frame and frame time it belongs to.
            rec.beginFrame(g.play->world().frame(), dtOf(f));
            g.play->world().runFrame(dtOf(f));
        }
        // finish() takes the index of the last frame, 89 for 90 frames, not the count.
        rec.finish(kFrames - 1);
        recorded = rec.script().dump(1);
        live = app::stateDump(g.play->world()).dump(1);
        // The session did something: the rig moved off its start and turned.
        const GameObject* player = g.play->world().find("Player");
        ASSERT_NE(player, nullptr);
        // An idle session would replay to the same dump trivially, so the rig must have gone more
        // than 1 unit from its starting position.
        EXPECT_GT(glm::length(player->node().position() - Vec3(0, 1, 0)), 1.0f);
    }
    std::vector<std::string> errors;
    // The script goes through its text form and back, so the comparison covers writing and parsing
    // as well as the input itself.
    auto script = host::InputScript::parse(recorded, "in.json", errors);
    ASSERT_TRUE(script) << errors.front();
    Game g(dir.path().string(), &*script);
    ASSERT_TRUE(g.play->open(0));
    int f = 0;
    // The frame times come from the recording, since other steps would lead to another end state.
    // The replay is expected to ask to quit after its last frame; the limit of 180 makes one that
    // does not fail the count below instead of looping forever.
    for (; f < kFrames * 2 && !g.play->world().quitRequested(); ++f) g.play->world().runFrame(*script->frameTime(f));
    EXPECT_EQ(f, kFrames) << "the replay ends where the session did";
    EXPECT_EQ(app::stateDump(g.play->world()).dump(1), live);
}

/// The window's keys from code, frame by frame, shared between the headset and the game.
class ScriptedKeys final : public host::InputFeed {
public:
    ScriptedKeys(host::DesktopKeys& keys, host::DesktopVr& vr, std::function<void(int, host::DesktopKeys&)> at)
        : keys_(keys), vr_(vr), at_(std::move(at)) {}
    // Keys go through DesktopKeys, which passes them to the headset or the game by the current
    // owner, but it is still the headset that has to be advanced, whoever has the keyboard.
    void sample(host::GameWorld& w) override {
        at_(w.frame(), keys_);
        vr_.advance(float(dt));
    }
    double dt = 0;

private:
    host::DesktopKeys& keys_;
    host::DesktopVr& vr_;
    std::function<void(int, host::DesktopKeys&)> at_;
};

constexpr const char* kCrypt = R"({"objects": [
    {"name": "Floor", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [100, 1, 100]}]},
    {"name": "Player", "tag": "Player", "position": [0, 1, 0], "components": [
        {"type": "CharacterCapsule", "height": 1.8, "radius": 0.3},
        {"type": "VrCameraRig"},
        {"type": "VRMovementOculus", "MovementMode": "Keyboard", "gravityInDebug": true,
         "yourRig": {"object": "Player", "component": "CharacterCapsule"}}]}]})";

// The switch key is pressed at frames 12 and 40, giving three stretches: headset, game, headset.
// Each uses a key whose effect shows in a different place, so a key reaching the wrong side, or
// both, fails one of the checks on the head or the rig.
TEST(Play, KeysHandedToTheGameAndBackActOnceAndReplayToTheSameDump) {
    TempDir dir;
    dir.write("catalogue.json", R"({"scenes": [{"name": "Crypt"}]})");
    dir.write("scenes/Crypt.json", kCrypt);
    constexpr int kFrames = 80;
    auto dtOf = [](int f) { return 1.0 / 72 + (f % 5) * 0.0009; };
    // Down and up within one frame, the shortest press there is; the turn and the switch must
    // still notice it, and act once.
    auto press = [](host::DesktopKeys& k, const char* key) { k.key(key, true), k.key(key, false); };
    std::string recorded, live;
    Vec3 headAfterQ{};
    {
        Game g(dir.path().string());
        host::DesktopVr desk(g.play->writer(), HeadsetModel::Rift);
        host::DesktopKeys keys(g.play->writer(), &desk);
        host::InputRecorder rec(HeadsetModel::Rift);
        g.play->writer().tap(&rec);
        ScriptedKeys feed(keys, desk, [&](int f, host::DesktopKeys& k) {
            if (f == 2) k.key("q", true);  // the headset's: the head goes down, the rig does not turn
            if (f == 10) k.key("q", false);
            if (f == 12) press(k, host::DesktopVr::kKeyboardKey);
            if (f == 14) k.key("w", true);  // the game's: the rig walks, the head stays
            if (f == 30) k.key("w", false);
            if (f == 32) press(k, "e");  // one turn
            if (f == 40) press(k, host::DesktopVr::kKeyboardKey);
            if (f == 42) k.key("d", true);  // the headset's again: the head steps right, the rig stays
            if (f == 50) k.key("d", false);
        });
        g.play->addFeed(&feed);
        ASSERT_TRUE(g.play->open(0));
        for (int f = 0; f < kFrames; ++f) {
            feed.dt = dtOf(f);
            rec.beginFrame(g.play->world().frame(), dtOf(f));
            g.play->world().runFrame(dtOf(f));
            // Frame 11 lies after q is released and before the keyboard changes hands, so this is
            // the effect of q alone.
            if (f == 11) headAfterQ = g.play->vr().trackedPose(TrackedDevice::Head).position;
        }
        rec.finish(kFrames - 1);
        recorded = rec.script().dump(1);
        live = app::stateDump(g.play->world()).dump(1);
        const GameObject* player = g.play->world().find("Player");
        ASSERT_NE(player, nullptr);
        EXPECT_LT(headAfterQ.y, -0.05f) << "q moved the head down";
        // A turn is 45 degrees, so an e that acted twice would leave the rig well outside the half
        // degree allowed.
        EXPECT_NEAR(player->node().eulerAngles().y, 45, 0.5f) << "one turn: the e handed over, not the q";
        const Vec3 rig = player->node().position();
        // The walk ends at frame 30, before the turn at 32, so it runs along z and leaves x near
        // 0. That is what lets the check on rig.x below show that d did not move the rig.
        EXPECT_GT(rig.z, 0.1f) << "w walked the rig";
        const Vec3 head = g.play->vr().trackedPose(TrackedDevice::Head).position;
        // The tracked head position does not include the rig's walk: the rig is past 0.1 in z
        // while the head stays at 0.
        EXPECT_NEAR(head.z, 0, 1e-6) << "and not the head";
        EXPECT_GT(head.x, 0.05f) << "d, given back, moved the head";
        EXPECT_NEAR(rig.x, 0, 1e-4) << "and did not step the rig aside";
    }
    std::vector<std::string> errors;
    auto script = host::InputScript::parse(recorded, "in.json", errors);
    ASSERT_TRUE(script) << errors.front();
    EXPECT_EQ(recorded.find("backspace"), std::string::npos) << "the switch itself reaches neither side";
    Game g(dir.path().string(), &*script);
    ASSERT_TRUE(g.play->open(0));
    int f = 0;
    // At most 160 frames, twice the session, so a replay that does not ask to quit fails the count
    // and does not hang.
    for (; f < kFrames * 2 && !g.play->world().quitRequested(); ++f) g.play->world().runFrame(*script->frameTime(f));
    EXPECT_EQ(f, kFrames);
    EXPECT_EQ(app::stateDump(g.play->world()).dump(1), live);
}

}  // namespace
}  // namespace sendero::testing

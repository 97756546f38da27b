// The whole game through the test runtime: under the validation layer, and an input
// script played through the runtime against the same script on the simulated headset.
#include "xr_fixture.h"

#include "app/cli.h"
#include "app/runner.h"
#include "../app/program.h"
#include "host/input/input_script.h"
#include "support/test_world.h"

#include <openxr/openxr.h>

#include <spawn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

// Tests here call runGame inside this process, so the game meets the same environment variables
// and the same test runtime state, rt, that the test has set up and later reads. One test judges a
// run by frame counts, the layer's log and the trace; another compares the state dumps of two
// runs; the last uses the sendero helper and checks its exit status and error text. The
// declaration is for posix_spawnp, which hands this environment on to Xvfb.
extern char** environ;

namespace sendero::testing {
namespace {

// Uses OpenXR's two-call pattern: the first call gives the count, the second fills the array. A
// failure of either call counts as "not installed", so the caller skips its test instead of
// failing.
bool layerInstalled(const char* name) {
    uint32_t n = 0;
    if (XR_FAILED(xrEnumerateApiLayerProperties(0, &n, nullptr))) return false;
    std::vector<XrApiLayerProperties> layers(n);
    // OpenXR requires the type of each output struct to be set before the call that fills it.
    for (auto& l : layers) l.type = XR_TYPE_API_LAYER_PROPERTIES;
    if (XR_FAILED(xrEnumerateApiLayerProperties(n, &n, layers.data()))) return false;
    for (auto& l : layers)
        if (std::string(l.layerName) == name) return true;
    return false;
}

// A file that cannot be opened reads as empty text, not as an error, so a caller that needs the
// file to exist has to check for that itself.
std::string readAll(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Arguments that do not parse record a test failure and return 2, so a caller expecting 0 fails as
// well, with the parser's message already printed.
int runGame(const std::vector<std::string>& args) {
    std::string error;
    auto o = app::parseArgs(args, error);
    EXPECT_TRUE(o) << error;
    return o ? app::runCommand(*o) : 2;
}

class GameThroughRuntime : public XrFixture {
protected:
    void SetUp() override {
        XrFixture::SetUp();
        // A skip inside XrFixture::SetUp returns from that function alone; without this check the
        // lines below would still run on a fixture that was not set up.
        if (IsSkipped()) return;
        renderer.reset();  // the game makes its own context
        rt.refreshRate = 90.0f;  // the simulated Rift's
    }
    // The wait-frame hook may hold references to a test's local variables, which are gone by now,
    // so it is cleared before the base teardown. The layer variables belong to the whole process
    // and would otherwise reach later tests. Doing it here also covers a test that left early on a
    // failed ASSERT.
    void TearDown() override {
        rt.onWaitFrame = nullptr;
        unsetenv("XR_ENABLE_API_LAYERS");
        unsetenv("XR_CORE_VALIDATION_EXPORT_TYPE");
        unsetenv("XR_CORE_VALIDATION_FILE_NAME");
        XrFixture::TearDown();
    }
    TempDir tmp;
};

/// A virtual X server for a window with a GLX context, stopped with the test.
class VirtualDisplay {
public:
    // Starts the server and waits for its display number. If the pipe, the spawn or the read
    // fails, name_ stays empty, and that is how the caller learns there is no display.
    VirtualDisplay() {
        int fds[2];
        if (pipe(fds) != 0) return;
        // The child inherits the write end under the same descriptor number, so the number can be
        // passed as text.
        const std::string fd = std::to_string(fds[1]);
        // -noreset: the server would otherwise reset when the first run closes its window and
        // refuse the next run for a moment.
        const char* argv[] = {"Xvfb",        "-displayfd", fd.c_str(), "-noreset", "-screen", "0",
                              "640x480x24", "-nolisten",  "tcp",      nullptr};
        // posix_spawnp returns its error, and pid_ cannot be relied on after one. It is set back
        // to 0 because the destructor sends a signal to any other value.
        if (posix_spawnp(&pid_, "Xvfb", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = 0;
        // The parent's copy of the write end has to go before the read: while it is open, a server
        // that exits without writing would leave the read waiting for ever instead of giving end
        // of file.
        close(fds[1]);
        // The zeroed buffer and the one byte held back keep the text null-terminated. A reply of
        // "99" and a newline is cut at the newline and becomes ":99".
        char buf[16] = {};
        // Xvfb writes the display's number once it accepts clients.
        if (pid_ && read(fds[0], buf, sizeof buf - 1) > 0) name_ = ":" + std::string(buf, std::strcspn(buf, "\n"));
        close(fds[0]);
    }
    ~VirtualDisplay() {
        if (pid_) {
            // The signal asks the server to stop; waitpid then blocks until it has, and leaves no
            // zombie process behind.
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& name() const { return name_; }

private:
    pid_t pid_ = 0;
    std::string name_;
};

// The window's GLX context, not the headless EGL one: the validation layer Debian ships
// does not know the EGL binding and refuses the session made with it.
TEST_F(GameThroughRuntime, TheBuiltInGameRunsCleanUnderTheValidationLayer) {
    if (!layerInstalled("XR_APILAYER_LUNARG_core_validation"))
        GTEST_SKIP() << "the OpenXR core validation layer is not installed";
    VirtualDisplay x;
    if (x.name().empty()) GTEST_SKIP() << "no Xvfb to open a window on";
    const auto log = tmp.path() / "validation.txt";
    // The loader reads these variables when an instance is created, so they have to be set before
    // the game runs.
    setenv("XR_ENABLE_API_LAYERS", "XR_APILAYER_LUNARG_core_validation", 1);
    setenv("XR_CORE_VALIDATION_EXPORT_TYPE", "text", 1);
    setenv("XR_CORE_VALIDATION_FILE_NAME", log.c_str(), 1);
    const char* oldDriver = std::getenv("SDL_VIDEODRIVER");
    // Copied because a later setenv may invalidate the pointer from getenv. After this, oldDriver
    // just tells whether there was a value to put back.
    const std::string driver = oldDriver ? oldDriver : "";
    setenv("DISPLAY", x.name().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    const int rc = runGame({"run", "--vr", "openxr", "--frames", "90", "--dt", "0.0138889", "--store",
                            (tmp.path() / "p.db").string(), "--trace", (tmp.path() / "trace.jsonl").string()});
    unsetenv("DISPLAY");
    if (oldDriver) setenv("SDL_VIDEODRIVER", driver.c_str(), 1);
    else unsetenv("SDL_VIDEODRIVER");
    // Shows that the session was made on the window's context; a headless one reports "egl".
    EXPECT_EQ(rt.graphicsBinding, "xlib");
    // The second run adds to the same counters, so the first run's totals are kept here and put
    // back before they are checked.
    const int drawn = rt.framesEnded, views = rt.viewsSubmitted;
    // In a window without --vr, a runtime that answers is the headset.
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("DISPLAY", x.name().c_str(), 1);
    EXPECT_EQ(runGame({"run", "--frames", "5", "--store", (tmp.path() / "p2.db").string()}), 0);
    // Five more frames at the runtime for five frames of game: the run without --vr did pick the
    // headset.
    EXPECT_EQ(rt.framesEnded - drawn, 5);
    unsetenv("DISPLAY");
    if (oldDriver) setenv("SDL_VIDEODRIVER", driver.c_str(), 1);
    else unsetenv("SDL_VIDEODRIVER");
    rt.framesEnded = drawn;
    rt.viewsSubmitted = views;
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(rt.framesEnded, 90);
    // Two views, one for each eye, in each of the 90 frames.
    EXPECT_EQ(rt.viewsSubmitted, 180);
    EXPECT_EQ(rt.instancesAlive, 0);
    const std::string text = readAll(log);
    EXPECT_EQ(text.find("VUID"), std::string::npos) << text.substr(0, 2000);
    EXPECT_EQ(text.find("Error"), std::string::npos) << text.substr(0, 2000);
    EXPECT_EQ(readAll(tmp.path() / "trace.jsonl").find("\"error\""), std::string::npos);
}

// The simulated headset's state as the runtime's inputs: what a player with Touch
// controllers doing the same would give.
void drive(const host::SimVr& v, xrtest::Control& rt) {
    auto pose = [](const Pose& p) {
        xrtest::PoseValue x;
        // The game's frame is OpenXR's with z mirrored.
        x.position[0] = p.position.x;
        x.position[1] = p.position.y;
        // Mirroring z negates the position's z and, for the rotation, the x and y parts of the
        // quaternion, while z and w stay. Position (0.2, 1.3, 0.3) becomes (0.2, 1.3, -0.3), and a
        // turn of (0, 0.259, 0, 0.966) becomes (0, -0.259, 0, 0.966).
        x.position[2] = -p.position.z;
        x.orientation[0] = -p.rotation.x;
        x.orientation[1] = -p.rotation.y;
        x.orientation[2] = p.rotation.z;
        x.orientation[3] = p.rotation.w;
        return x;
    };
    rt.poses["/user/head"] = pose(v.trackedPose(TrackedDevice::Head));
    rt.poses["/user/hand/left/input/aim/pose"] = pose(v.trackedPose(TrackedDevice::Left));
    rt.poses["/user/hand/right/input/aim/pose"] = pose(v.trackedPose(TrackedDevice::Right));
    for (auto [c, hand] : {std::pair{Controller::LTouch, "/user/hand/left/input/"},
                           std::pair{Controller::RTouch, "/user/hand/right/input/"}}) {
        const std::string h = hand;
        const bool left = c == Controller::LTouch;
        // Button::One is X on the left controller and A on the right; Button::Two is Y and B in
        // the same way.
        rt.inputs[h + (left ? "x/click" : "a/click")] = v.get(Button::One, c);
        rt.inputs[h + (left ? "y/click" : "b/click")] = v.get(Button::Two, c);
        if (left) rt.inputs[h + "menu/click"] = v.get(Button::Start, c);
        rt.inputs[h + "thumbstick/click"] = v.get(Button::PrimaryThumbstick, c);
        // Trigger and squeeze go over as values, without a click. The backend derives the press
        // from the value, so a script has to keep its button events in step with its axis events.
        rt.inputs[h + "trigger/value"] = v.axis1D(Axis1D::PrimaryIndexTrigger, c);
        rt.inputs[h + "squeeze/value"] = v.axis1D(Axis1D::PrimaryHandTrigger, c);
        const Vec2 s = v.axis2D(Axis2D::PrimaryThumbstick, c);
        rt.inputs[h + "thumbstick/x"] = s.x;
        rt.inputs[h + "thumbstick/y"] = s.y;
    }
}

// Swallows whatever a script asks for besides input, because the shadow headset has no game behind
// it to act on.
struct NoSink final : host::ScriptSink {
    void call(const host::ScriptCall&) override {}
    void timeScale(float) override {}
    void quit() override {}
};

// Plays one script twice, first on the simulated headset and then through the runtime, and
// requires the two state dumps to be equal byte for byte.
TEST_F(GameThroughRuntime, AnInputScriptGivesTheSameStateDumpAsTheSimulatedHeadset) {
    // Presses with trigger values that agree with them, a stick push, head and hand moves.
    const std::string script = R"({"hmd": "Rift", "events": [
        {"frame": 0, "pose": {"device": "head", "position": [0, 1.6, 0], "rotation": [0, 30, 0]}},
        {"frame": 0, "pose": {"device": "right", "position": [0.2, 1.3, 0.3], "rotation": [-30, 10, 0]}},
        {"frame": 0, "pose": {"device": "left", "position": [-0.2, 1.3, 0.3], "rotation": [0, -10, 5]}},
        {"frame": 5, "vr": {"controller": "RTouch", "button": "One", "down": true}},
        {"frame": 9, "vr": {"controller": "RTouch", "button": "One", "down": false}},
        {"frame": 12, "vrAxis": {"controller": "RTouch", "axis": "PrimaryIndexTrigger", "value": 0.9}},
        {"frame": 12, "vr": {"controller": "RTouch", "button": "PrimaryIndexTrigger", "down": true}},
        {"frame": 20, "vrAxis": {"controller": "RTouch", "axis": "PrimaryIndexTrigger", "value": 0.0}},
        {"frame": 20, "vr": {"controller": "RTouch", "button": "PrimaryIndexTrigger", "down": false}},
        {"frame": 24, "vrAxis": {"controller": "LTouch", "axis": "PrimaryThumbstick", "value": [0, 1]}},
        {"frame": 50, "vrAxis": {"controller": "LTouch", "axis": "PrimaryThumbstick", "value": [0, 0]}},
        {"frame": 60, "pose": {"device": "head", "position": [0.1, 1.55, 0.2], "rotation": [10, 90, 0]}}
    ]})";
    tmp.write("script.json", script);
    const std::string scriptFile = (tmp.path() / "script.json").string();
    // Both runs get the same arguments except for the tag in the file names. Separate stores keep
    // what the first run saves from changing the second.
    auto common = [&](const std::string& tag) {
        return std::vector<std::string>{"run", "--headless", "--frames", "80", "--input", scriptFile, "--store",
                                        (tmp.path() / (tag + ".db")).string(), "--dump",
                                        (tmp.path() / (tag + ".json")).string()};
    };
    auto simArgs = common("sim");
    simArgs.insert(simArgs.end(), {"--vr", "sim"});
    ASSERT_EQ(runGame(simArgs), 0);

    std::vector<std::string> errors;
    auto parsed = host::InputScript::parse(script, "script.json", errors);
    ASSERT_TRUE(parsed) << joined(errors);
    host::SimVr shadow;
    host::InputState keys;
    NoSink sink;
    // The runtime's frame number serves as the script's. Events are applied first and drive comes
    // last, so the runtime offers the state as it stands after this frame's events.
    rt.onWaitFrame = [&](int frame) {
        parsed->apply(frame, keys, shadow, sink);
        shadow.beginFrame();
        drive(shadow, rt);
    };
    auto xr = common("xr");
    xr.insert(xr.end(), {"--vr", "openxr"});
    ASSERT_EQ(runGame(xr), 0);
    EXPECT_EQ(rt.framesEnded, 80);
    const std::string a = readAll(tmp.path() / "sim.json"), b = readAll(tmp.path() / "xr.json");
    // Two missing dumps would both read as empty text and compare equal.
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, b);
}

// The program as a user runs it: no runtime is one line on standard error, and the game
// plays on the simulated headset.
TEST(OpenXrFallback, NoRuntimeIsOneLineAndTheGamePlays) {
    TempDir tmp;
    // env is placed after the "env" command in front of the program; line is the message expected,
    // without its newline.
    struct Case {
        std::string env, line;
    };
    // Points the loader's search for an active runtime at folders that this test does not create,
    // so a runtime configured on the machine is not found.
    const std::string config = "XDG_CONFIG_HOME=" + (tmp.path() / "config").string() +
                               " XDG_CONFIG_DIRS=" + (tmp.path() / "config-dirs").string();
    for (const Case& c : {Case{"XR_RUNTIME_JSON=nowhere.json",
                               "sendero: no OpenXR runtime at XR_RUNTIME_JSON (nowhere.json); using the simulated headset"},
                          Case{"-u XR_RUNTIME_JSON " + config,
                               "sendero: no OpenXR runtime is installed; using the simulated headset"}}) {
        const Result r = sendero({"run", "--headless", "--vr", "openxr", "--frames", "20", "--store",
                                  (tmp.path() / "p.db").string()},
                                 tmp.path(), "env " + c.env);
        EXPECT_EQ(r.status, 0) << r.err;
        // The whole of standard error is compared, so an additional line fails the test too.
        EXPECT_EQ(r.err, c.line + "\n");
    }
}

}  // namespace
}  // namespace sendero::testing

#pragma once
// The scripted side of the test runtime: what the headset reports and what it saw the
// application do. Tests link the runtime's library and reach this object directly; the
// loader opens the same library and so shares it.
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace sendero::xrtest {

struct PoseValue {
    float position[3] = {0, 0, 0};
    float orientation[4] = {0, 0, 0, 1};  // x, y, z, w
};

struct __attribute__((visibility("default"))) Control {
    // What the runtime offers; read when an instance or session is made.
    bool offerRefreshRate = true;
    std::vector<float> refreshRates{72.0f, 90.0f};
    float refreshRate = 72.0f;
    bool positionTracking = true;
    bool stageSpace = true;
    /// Profiles whose suggested bindings are refused whole.
    std::vector<std::string> refusedProfiles;
    int recommendedWidth = 64, recommendedHeight = 48;
    int maxWidth = 96, maxHeight = 72;
    /// Reads back each eye's centre pixel at xrEndFrame (a GPU stall a benchmark avoids).
    bool readEyePixels = true;
    /// A request to leave is taken but the session never stops (a runtime that hangs).
    bool ignoreExitRequests = false;

    // The live state: inputs by full path ("/user/hand/right/input/a/click"; a 2D input
    // by its "/x" and "/y"), poses by path ("/user/head" for the view, ".../aim/pose"),
    // and the interaction profile of each top-level path ("/user/hand/left").
    std::map<std::string, float> inputs;
    std::map<std::string, PoseValue> poses;
    std::map<std::string, std::string> profiles;
    /// Called at every xrWaitFrame with its count from 0, before it returns.
    std::function<void(int)> onWaitFrame;

    /// Changes a top-level path's profile, telling the session when one is running.
    void setProfile(const std::string& topLevel, const std::string& profile);
    /// The session is about to be lost: LOSS_PENDING, then every session call fails.
    void loseSession();
    /// The user asks the runtime to leave: the session goes through STOPPING to EXITING.
    void requestExit();

    // What the application did.
    std::vector<std::string> acceptedProfiles, refusedSuggestions;
    std::vector<std::string> referenceSpaces;  // "stage", "local", "view" as created
    std::vector<std::pair<int, int>> swapchainSizes;
    std::vector<float> requestedRates;
    std::string graphicsBinding;  // "egl" or "xlib"
    int framesEnded = 0, viewsSubmitted = 0, sessionsBegun = 0, sessionsEnded = 0, sessionsDestroyed = 0;
    int instancesCreated = 0, instancesAlive = 0;
    /// The lifecycle calls in the order made: xrRequestExitSession, xrEndSession,
    /// xrDestroySession, xrDestroyInstance.
    std::vector<std::string> lifecycle;
    /// The centre pixel (RGBA) of each eye's image in the last frame ended.
    unsigned char eyePixel[2][4] = {};

    /// Back to a fresh runtime's values (the state of a live instance is not touched).
    void reset();
};

}  // namespace sendero::xrtest

extern "C" sendero::xrtest::Control* sendero_xrtest_control();

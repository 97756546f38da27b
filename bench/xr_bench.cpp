// The frame's CPU cost of the headset's stereo path (both eyes drawn into the runtime's
// swapchains, the window mirroring the left eye) against the mono window path, on the
// heaviest built-in level, through the test runtime on a headless GL context (llvmpipe:
// drawing is CPU work here, so each frame ends with glFinish to count it).
#include "app/types.h"
#include "control.h"
#include "host/content.h"
#include "host/headless.h"
#include "host/input/input_state.h"
#include "host/input/sim_vr.h"
#include "host/physics/bullet_physics.h"
#include "host/render/gl_renderer.h"
#include "host/world.h"
#include "host/xr/openxr_vr.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

namespace sendero::bench {
namespace {

// The built-in level with the most drawn objects.
constexpr const char* kLevel = "Xeno3";  // 66 meshes, and second only to GreenHELL2 in BM_BuiltInGame
constexpr int kWarmup = 10;

class QuietEvents final : public host::WorldEvents {
public:
    void log(bool, std::string_view) override {}
    void scene(const std::string&, int, int, double) override {}
    void quit() override {}
    void hostError(std::string_view) override { ++errors; }
    int errors = 0;
};

void BM_LevelFrame(benchmark::State& state) {
    const bool stereo = state.range(0) == 1;
    setenv("XR_RUNTIME_JSON", SENDERO_TEST_XR_RUNTIME_JSON, 1);
    auto& rt = *sendero_xrtest_control();
    rt.reset();
    rt.profiles = {{"/user/hand/left", "/interaction_profiles/oculus/touch_controller"},
                   {"/user/hand/right", "/interaction_profiles/oculus/touch_controller"}};
    // A desktop headset's eyes: 2688 x 1600 for both.
    rt.recommendedWidth = 1344;
    rt.recommendedHeight = 1600;
    rt.maxWidth = 2688;
    rt.maxHeight = 3200;
    rt.refreshRate = 90;
    rt.readEyePixels = false;

    Registry registry;
    app::registerAll(registry);
    std::vector<std::string> problems;
    auto content = host::Content::open(SENDERO_SOURCE_DIR "/content", registry, problems);
    std::string why;
    auto ctx = host::render::makeHeadlessContext(1280, 720, why);
    auto gl = ctx ? host::GlRenderer::create(std::move(ctx), why) : nullptr;
    if (!content || !gl) {
        state.SkipWithError(("cannot start: " + why).c_str());
        return;
    }
    gl->setContent(content.get());
    host::SimVr sim;
    std::unique_ptr<host::OpenXrVr> vr;
    std::unique_ptr<host::StereoRenderer> eyes;
    if (stereo) {
        gl->makeCurrent();
        vr = host::OpenXrVr::open(sim, {}, why);
        if (!vr) {
            state.SkipWithError(("no headset: " + why).c_str());
            return;
        }
        eyes = std::make_unique<host::StereoRenderer>(*gl, *vr, host::eyesDrawnBy(*gl));
    }
    QuietEvents events;
    host::InputState input;
    host::MemoryStore store;
    host::BulletPhysics physics(content.get());
    host::WorldSetup s;
    s.registry = &registry;
    s.content = content.get();
    s.store = &store;
    s.input = &input;
    s.vr = vr ? static_cast<host::VrSystem*>(vr.get()) : &sim;
    s.physics = &physics;
    s.renderer = eyes ? static_cast<host::RenderSystem*>(eyes.get()) : gl.get();
    s.events = &events;
    host::GameWorld world(s);
    if (stereo) gl->attach(events);
    const auto index = content->indexOf(kLevel);
    if (!index || !world.openScene(*index)) {
        state.SkipWithError("the level does not open");
        return;
    }
    const double dt = 1.0 / 90.0;
    for (int i = 0; i < kWarmup; ++i) world.runFrame(dt);
    std::vector<double> frames;
    host::FrameTimes times;
    double finishing = 0;
    world.watchTimes(&times);
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        world.runFrame(dt);
        const auto t1 = std::chrono::steady_clock::now();
        gl->makeCurrent();
        glFinish();
        finishing += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t1).count();
        const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
        frames.push_back(us);
        state.SetIterationTime(us * 1e-6);
    }
    world.watchTimes(nullptr);
    // The frame's breakdown (means): drawing is what the renderer submits plus the wait for
    // llvmpipe to finish it; the rest is the game's own frame.
    if (times.frames > 0) {
        const double n = double(times.frames);
        state.counters["draw_us"] = (times.render + finishing) / n;
        state.counters["hooks_us"] = times.hooks / n;
        state.counters["physics_us"] = times.physics / n;
        state.counters["systems_us"] = (times.navigation + times.audio + times.otherSystems) / n;
    }
    std::sort(frames.begin(), frames.end());
    state.counters["frame_us"] = frames.empty() ? 0 : frames[frames.size() / 2];
    state.counters["eye_px"] = stereo ? 2.0 * 1344 * 1600 : 1280.0 * 720;
    if (stereo && eyes->stereoFrames() < int(frames.size())) state.SkipWithError("frames were not drawn in stereo");
    if (events.errors) state.SkipWithError("the level reported errors");
}
BENCHMARK(BM_LevelFrame)->ArgName("stereo")->Arg(0)->Arg(1)->Iterations(200)->Repetitions(3)->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace sendero::bench

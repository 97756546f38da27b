#pragma once
// A headset session against the test runtime, on a headless GL context.
#include "control.h"
#include "host/input/sim_vr.h"
#include "host/render/gl_renderer.h"
#include "host/xr/openxr_vr.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace sendero::testing {

inline const char* kTouchProfile = "/interaction_profiles/oculus/touch_controller";
inline const char* kGoProfile = "/interaction_profiles/oculus/go_controller";
inline const char* kPadProfile = "/interaction_profiles/microsoft/xbox_controller";

/// What the headset told the world.
class XrEvents final : public host::SystemEvents {
public:
    void hostError(std::string_view text) override { lines.emplace_back(text); }
    void setting(const char* name, float value) override { settings.push_back(std::string(name) + "=" + std::to_string(value)); }
    std::vector<std::string> lines, settings;
};

class XrFixture : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("XR_RUNTIME_JSON", SENDERO_TEST_XR_RUNTIME_JSON, 1);
        rt.reset();
        rt.profiles = {{"/user/hand/left", kTouchProfile}, {"/user/hand/right", kTouchProfile}, {"/user/gamepad", kPadProfile}};
        std::string glWhy;
        auto ctx = host::render::makeHeadlessContext(64, 48, glWhy);
        if (ctx) renderer = host::GlRenderer::create(std::move(ctx), glWhy);
        if (!renderer) GTEST_SKIP() << "no headless GL here: " << glWhy;
    }
    void TearDown() override {
        vr.reset();
        renderer.reset();
        unsetenv("XR_RUNTIME_JSON");
    }
    /// Opens the session (the runtime's settings as the test left them).
    bool open() {
        renderer->makeCurrent();
        vr = host::OpenXrVr::open(sim, {}, why);
        if (vr) vr->attach(events);
        eyes = host::eyesDrawnBy(*renderer);
        return vr != nullptr;
    }
    /// One frame without a world: input, then both eyes drawn and shown.
    void frame() {
        vr->beginFrame();
        if (vr->beginRender())
            for (int i = 0; i < 2; ++i) eyes.draw(vr->eye(i));
        vr->endRender();
    }

    xrtest::Control& rt = *sendero_xrtest_control();
    host::SimVr sim;
    std::unique_ptr<host::GlRenderer> renderer;
    std::unique_ptr<host::OpenXrVr> vr;
    XrEvents events;
    host::StereoRenderer::Eyes eyes;
    std::string why;
};

}  // namespace sendero::testing

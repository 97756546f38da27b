// The screen fade: overlay colours frame by frame for the enable fade, timed fades in
// and out, overlapping fades, and how its material shows in the state dump.
#include "support/test_world.h"

#include "locomotion/fade.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace sendero::testing {
namespace {

// Opens a one-object scene, steps it frame by frame and compares the quads the render recorder
// received with the expected fade. Head builds the scene, and overlay() runs frames until one
// draws nothing, so the length of its list is the fade's visible time in frames. The material is
// read separately, because it can hold an alpha that no drawn frame showed. Expected lengths and
// alphas rest on the 72 Hz step below.
constexpr float kDt = 1.0f / 72.0f;

/// A head object with a fade; the scene opens, nothing has run yet.
struct Head {
    TestWorld t;
    locomotion::VRFadeScript* fade = nullptr;

    // `fields` is raw JSON without a leading comma, spliced in after the type. A constructor
    // cannot use ASSERT, so a scene that fails to open is recorded as a failure and the lookup of
    // `fade` still runs.
    explicit Head(const std::string& fields = "") {
        std::string s = R"({"objects": [{"name": "Head", "components": [{"type": "VRFadeScript")" +
                        (fields.empty() ? "" : ", " + fields) + "}]}]}";
        EXPECT_TRUE(t.openScene(s)) << (t.problems.empty() ? "" : t.problems[0]);
        fade = t.get<locomotion::VRFadeScript>("Head");
    }
    const std::vector<ScreenQuad>& quads() { return t.world().renderRecorder().quads(); }
    /// Steps until a frame draws no overlay (at most maxFrames); the alpha of each frame drawn.
    std::vector<float> overlay(int maxFrames = 1000) {
        // The step comes before the look, so the empty frame that ends the loop has been run as
        // well: n alphas mean n + 1 steps. Reaching maxFrames is no failure here; the caller's
        // length check has to catch it.
        std::vector<float> out;
        for (int i = 0; i < maxFrames; ++i) {
            t.step(1);
            if (quads().empty()) break;
            EXPECT_EQ(quads().size(), 1u) << "one overlay a frame";
            EXPECT_EQ(quads()[0].shader, "Unlit/TransparentColor");
            out.push_back(quads()[0].color.a);
        }
        return out;
    }
    // Reads through the class's registered field, not the C++ member. The lookup is dereferenced
    // at once, so pass only registered names.
    Json dump(const char* field) {
        const ClassInfo& cls = fade->classInfo();
        return fieldToJson(*cls.field(field), cls.base(*fade));
    }
};

TEST(VRFadeScript, OpensAtTheColourAndClearsLinearlyOverTwoSeconds) {
    Head h;
    ASSERT_NE(h.fade, nullptr);
    EXPECT_EQ(h.dump("fadeMaterial"),
              Json::parse(R"({"shader": "Unlit/TransparentColor", "color": [0.01, 0.01, 0.01, 1]})"));
    EXPECT_EQ(h.dump("isFading"), true);
    h.t.step(1);
    ASSERT_EQ(h.quads().size(), 1u);
    EXPECT_EQ(h.quads()[0].color, (Rgba{0.01f, 0.01f, 0.01f, 1}));
    std::vector<float> rest = h.overlay();
    // 2 s at 72 frames a second: 144 steps, the last of which turns the overlay off.
    ASSERT_NEAR(double(rest.size() + 1), 144.0, 1.0);
    for (size_t k = 0; k < rest.size(); ++k)
        EXPECT_NEAR(rest[k], 1.0f - float(k + 1) * kDt / 2.0f, 1e-4f) << "frame " << k + 1;
    EXPECT_GT(rest.back(), 0.0f) << "the step reaching the end turns the overlay off before alpha 0 shows";
    EXPECT_EQ(h.dump("isFading"), false);
    // The ending step writes alpha 0 to the material, although the last drawn quad was still above
    // 0.
    EXPECT_NEAR(h.fade->fadeMaterial.color().a, 0.0f, 1e-6f);
}

// `frames` is the duration in steps, rounded up: 0.3 s is 21.6 steps, so the start frame and 21
// falling ones are drawn and step 22 ends the fade.
struct TimedCase {
    const char* name;
    float startAlpha;
    float duration;
    size_t frames;  // frames drawn with the overlay
};

class TimedFadeIn : public ::testing::TestWithParam<TimedCase> {};

TEST_P(TimedFadeIn, StartsFromTheColoursAlphaThenStepsDownByDtOverD) {
    const TimedCase& c = GetParam();
    // A short enable fade gets out of the way first (one frame).
    Head h("\"fadeTime\": 0.01, \"fadeColor\": [0.2, 0.3, 0.4, " + std::to_string(c.startAlpha) + "]");
    ASSERT_EQ(h.overlay().size(), 1u);
    h.fade->StartFadeIn(c.duration);
    std::vector<float> a = h.overlay();
    ASSERT_EQ(a.size(), c.frames);
    EXPECT_FLOAT_EQ(a[0], c.startAlpha);
    // Only the first frame uses the start alpha; the ramp then counts from 1. HalfAlphaStart goes
    // from 0.5 up to 1 - (1/72)/0.3 = 0.954 before it falls.
    for (size_t k = 1; k < a.size(); ++k)
        EXPECT_NEAR(a[k], 1.0f - float(k) * kDt / c.duration, 1e-4f) << "frame " << k;
    EXPECT_EQ(h.quads().size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, TimedFadeIn,
                         ::testing::Values(TimedCase{"TeleportBlink", 1.0f, 0.3f, 22},
                                           TimedCase{"HalfAlphaStart", 0.5f, 0.3f, 22},
                                           TimedCase{"OneSecond", 1.0f, 1.0f, 72}),
                         ByName());

TEST(VRFadeScript, FadeOutRisesFromClearLogsEachAlphaAndThenVanishes) {
    Head h("\"fadeTime\": 0.01");
    ASSERT_EQ(h.overlay().size(), 1u);
    h.t.logLines.clear();
    h.fade->StartFadeOut(1.0f);
    std::vector<float> a = h.overlay();
    ASSERT_NEAR(double(a.size()), 72.0, 1.0);
    EXPECT_EQ(a[0], 0.0f);
    for (size_t k = 1; k < a.size(); ++k) EXPECT_NEAR(a[k], float(k) * kDt, 1e-4f);
    EXPECT_LT(a.back(), 1.0f) << "a fade-out never draws full opacity";
    // Frame 0 draws alpha 0 without a line, frame k draws and logs k/72, and the closing step logs
    // 1 without drawing, so both counts agree.
    std::vector<std::string> lines = h.t.infoLines();
    ASSERT_EQ(lines.size(), a.size()) << "one line per step, the last included";
    for (size_t k = 0; k < lines.size(); ++k) EXPECT_NEAR(std::stof(lines[k]), float(k + 1) * kDt, 1e-4f) << lines[k];
    EXPECT_EQ(lines.back(), "1");
    EXPECT_FLOAT_EQ(h.fade->fadeMaterial.color().a, 1.0f);
}

TEST(VRFadeScript, ALaterFadeRestartsTheColourButTheFirstToEndTurnsTheOverlayOff) {
    Head h("\"fadeTime\": 0.01");
    ASSERT_EQ(h.overlay().size(), 1u);
    h.fade->StartFadeIn(1.0f);
    // These are the start frame and 35 falling ones, which leaves the first fade 36 frames to draw
    // when the second begins.
    h.t.step(36);
    ASSERT_EQ(h.quads().size(), 1u);
    EXPECT_NEAR(h.quads()[0].color.a, 1.0f - 35 * kDt, 1e-4f);
    h.fade->StartFadeIn(1.0f);
    std::vector<float> a = h.overlay();
    EXPECT_FLOAT_EQ(a[0], 1.0f) << "back to the start colour for a frame";
    ASSERT_NEAR(double(a.size()), 36.0, 1.0) << "the overlay ends with the first fade";
    // The later fade goes on writing the colour unseen until its own end.
    EXPECT_NEAR(h.fade->fadeMaterial.color().a, 1.0f - float(a.size()) * kDt, 2 * kDt);
    h.t.step(10);
    EXPECT_TRUE(h.quads().empty());
    // The empty frame that ended overlay() moved the second fade too: with 36 drawn frames it
    // stood at 36/72 then, and is at 46/72 here.
    EXPECT_NEAR(h.fade->fadeMaterial.color().a, 1.0f - float(a.size() + 10) * kDt, 2 * kDt);
    h.t.step(40);
    EXPECT_NEAR(h.fade->fadeMaterial.color().a, 0.0f, 1e-6f);
    EXPECT_TRUE(h.quads().empty());
}

TEST(VRFadeScript, ReEnablingStartsANewEnableFade) {
    Head h("\"fadeTime\": 0.1, \"fadeColor\": [0, 0, 0, 0.8]");
    EXPECT_EQ(h.overlay().size(), 8u);
    h.fade->setEnabled(false);
    h.t.step(3);
    EXPECT_TRUE(h.quads().empty());
    h.fade->setEnabled(true);
    std::vector<float> a = h.overlay();
    ASSERT_EQ(a.size(), 8u);
    EXPECT_FLOAT_EQ(a[0], 0.8f);
}

TEST(VRFadeScript, WiringStartsAFadeAndAZeroDurationShowsOneFrame) {
    Head h("\"fadeTime\": 0, \"fadeColor\": [0, 0, 0, 0.7]");
    EXPECT_EQ(h.overlay(), std::vector<float>{0.7f}) << "a fade of no time shows its start colour for one frame";
    EXPECT_FALSE(h.fade->isFading);
    h.fade->StartFadeOut(0);
    EXPECT_EQ(h.overlay(), std::vector<float>{0.0f});
    // The log was not cleared before, so the single line also shows that the enable fade wrote
    // none.
    EXPECT_EQ(h.t.infoLines(), std::vector<std::string>{"1"});
    EXPECT_EQ(invokeWiring(*h.t.find("Head"), "VRFadeScript", "StartFadeIn", Json::array({0.3})), "");
    EXPECT_EQ(h.overlay().size(), 22u);
}

}  // namespace
}  // namespace sendero::testing

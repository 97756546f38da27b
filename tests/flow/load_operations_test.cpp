// The fading level loader: the colour step, both thresholds, the asynchronous load with
// its progress lines, and the headset settings applied at start.
#include "support/test_world.h"

#include "common/components.h"
#include "flow/display_settings.h"
#include "flow/load_operations.h"

#include <gtest/gtest.h>

#include <cmath>

namespace sendero::testing {
namespace {

using flow::LoadOperations;

/// A scene with the overlay and the loader on one object, and a second scene to load.
std::string loaderScene(const std::string& overlayColor, const std::string& loaderFields, bool withImage = true) {
    // The image text ends in a comma because the loader follows it in the component list. Without
    // an image the colour is ignored and `myImage` is left out altogether, so the loader has no
    // overlay assigned.
    std::string image = withImage ? R"({"type": "UiImage", "color": )" + overlayColor + "}," : "";
    std::string ref = withImage ? R"(, "myImage": {"object": "Canvas", "component": "UiImage"})" : "";
    std::string fields = loaderFields.empty() ? "" : ", " + loaderFields;
    return R"({"objects": [{"name": "Canvas", "components": [)" + image + R"({"type": "LoadOperations")" + ref +
           fields + "}]}]}";
}

// Opens the menu scene and runs it past its start hooks, so that a test begins with a loader that
// has started and an empty log.
struct Loader {
    TestWorld t;
    explicit Loader(const std::string& overlayColor, const std::string& fields, bool withImage = true) {
        EXPECT_TRUE(t.openContent({{"catalogue.json", R"({"scenes": [{"name": "Menu"}, {"name": "Next"}]})"},
                                   {"scenes/Menu.json", loaderScene(overlayColor, fields, withImage)},
                                   {"scenes/Next.json", R"({"objects": [{"name": "Ground"}]})"}}))
            << joined(t.problems);
        t.step(1);  // started
        // Drops whatever was logged at start, so infoLines() holds what the test itself brings
        // about.
        t.logLines.clear();
    }
    // Looks the component up on each call and dereferences it unchecked. Canvas goes away once the
    // next scene has replaced this one, so neither accessor may be used after that.
    LoadOperations& ops() { return *t.get<LoadOperations>("Canvas"); }
    UiImage& image() { return *t.get<UiImage>("Canvas"); }
};

TEST(LoadOperations, EachFrameClosesItsShareOfTheDifferenceOnEveryChannel) {
    // A coloured overlay ends black: rgb moves with the alpha.
    Loader l("[1, 0.5, 0.25, 0]", R"("fadeSpeed": 1.5)");
    l.ops().FadeOut();
    l.t.step(1);
    // The share closed in one frame: 1.5 / 72, about 0.0208. The target is opaque black, so red
    // falls from 1 to about 0.979 and green from 0.5 to about 0.490, while alpha rises from 0 to
    // 0.0208.
    const float k = 1.5f * float(l.t.dt);
    Rgba c = l.image().color;
    EXPECT_FLOAT_EQ(c.r, 1 - k);
    EXPECT_FLOAT_EQ(c.g, 0.5f - 0.5f * k);
    EXPECT_FLOAT_EQ(c.b, 0.25f - 0.25f * k);
    EXPECT_FLOAT_EQ(c.a, k);
    EXPECT_EQ(l.t.infoLines(), std::vector<std::string>{"Fading Out"});
}

TEST(LoadOperations, DefaultFadesTakeAbout329FramesOutAnd219In) {
    Loader l("[0, 0, 0, 0]", R"("UseAsync": true, "LevelToLoad": 1)");
    l.ops().FadeOut();
    int frames = 0;
    // `async` is filled once the fade-out has ended and the load has begun. The limit keeps a fade
    // that does not end from hanging the test.
    while (!l.ops().async && frames < 1000) {
        l.t.step(1);
        ++frames;
    }
    // Each frame leaves 1 - 1.5/72 of the difference, about 0.9792. It takes 329 such steps to get
    // from 1 down to 0.001, the distance between the mark at 0.999 and full opacity.
    EXPECT_EQ(frames, 329);
    EXPECT_GE(double(l.image().color.a), 0.999);
    EXPECT_FALSE(l.ops().fadeout);

    // The fade-in from opaque, on a fresh overlay so the load does not end the scene.
    Loader in("[0, 0, 0, 1]", "");
    in.ops().FadeIn();
    frames = 0;
    while (in.ops().fadein && frames < 1000) {
        in.t.step(1);
        ++frames;
    }
    // The same factor as above, but the fade-in ends at 0.01, ten times as far from its target,
    // and gets there after 219 steps.
    EXPECT_EQ(frames, 219);
    EXPECT_LE(double(in.image().color.a), 0.01);
    EXPECT_GT(in.image().color.a, 0.0f) << "the approach never reaches its target; it stops at the threshold";
}

// One fade, one frame. With a speed of 0 the alpha stays where it was put, so the row tests the
// comparison with the mark and not the step before it.
struct Threshold {
    const char* name;
    float alpha;      // the overlay's alpha before the frame
    bool fadeOut;     // which fade runs
    float fadeSpeed;  // 0 keeps the colour where it is
    double dt;
    bool crosses;  // the fade ends in that one frame
    float alphaAfter;
};

class LoadOperationsThreshold : public ::testing::TestWithParam<Threshold> {};

TEST_P(LoadOperationsThreshold, EndsInTheFrameItsAlphaCrosses) {
    const Threshold& c = GetParam();
    // std::to_string writes six decimals, which is enough for the speeds in the table; the alpha
    // is set again below.
    Loader l("[0, 0, 0, " + std::to_string(c.alpha) + "]",
             R"("UseAsync": true, "LevelToLoad": 1, "fadeSpeed": )" + std::to_string(c.fadeSpeed));
    l.image().color.a = c.alpha;  // exactly, not through a decimal text
    // Changed after the Loader has run its first frame, so the special frame length applies to the
    // tested frame alone.
    l.t.dt = c.dt;
    if (c.fadeOut) l.ops().FadeOut();
    else l.ops().FadeIn();
    l.t.step(1);
    EXPECT_FLOAT_EQ(l.image().color.a, c.alphaAfter);
    if (c.fadeOut) {
        EXPECT_EQ(bool(l.ops().async), c.crosses) << "the load starts when the overlay is opaque";
        // The flag drops in the same frame in which the load begins, so the two can be checked as
        // opposites.
        EXPECT_EQ(l.ops().fadeout, !c.crosses);
    } else {
        EXPECT_EQ(l.ops().fadein, !c.crosses);
    }
}

// The long frames test the limit of the step: 1.5 x 1 s would be a share of 1.5, yet alpha stops
// at 1 and does not overshoot, and 2 x 0.5 s is exactly 1 and gives 0. At the clear mark the step
// is taken first, so 0.01 ends at about 0.00979. Both marks count as crossed when they are met
// exactly.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoadOperationsThreshold,
    ::testing::Values(Threshold{"AlreadyOpaqueLoadsInTheNextFrame", 1.0f, true, 1.5f, 1.0 / 72, true, 1.0f},
                      Threshold{"JustBelowTheOpaqueMarkWaits", 0.99899f, true, 0, 1.0 / 72, false, 0.99899f},
                      Threshold{"AtTheOpaqueMarkLoads", 0.999f, true, 0, 1.0 / 72, true, 0.999f},
                      Threshold{"LongFrameReachesOpaqueInOneStep", 0.0f, true, 1.5f, 1.0, true, 1.0f},
                      Threshold{"AtTheClearMarkEndsAfterOneStep", 0.01f, false, 1.5f, 1.0 / 72, true,
                                0.01f - 0.01f * 1.5f / 72},
                      Threshold{"JustAboveTheClearMarkGoesOn", 0.0101f, false, 0, 1.0 / 72, false, 0.0101f},
                      Threshold{"LongFrameReachesClearInOneStep", 1.0f, false, 2.0f, 0.5, true, 0.0f}),
    ByName{});

TEST(LoadOperations, WithoutUseAsyncLoadsAtOnceAndTouchesNothingElse) {
    // 7 is not an index in this catalogue of two scenes. Loading Next therefore shows that the
    // argument was used and not the field, and the field keeps its 7.
    Loader l("[0.2, 0.2, 0.2, 0.5]", R"("LevelToLoad": 7)");
    l.ops().LoadLevel(1);
    EXPECT_EQ(l.ops().LevelToLoad, 7);
    EXPECT_FLOAT_EQ(l.image().color.a, 0.5f);
    l.t.step(1);
    ASSERT_EQ(l.t.sceneEvents.size(), 2u);
    EXPECT_EQ(l.t.sceneEvents[1].name, "Next");
}

TEST(LoadOperations, WithUseAsyncOnlyRecordsTheIndexUntilAFadeOutEnds) {
    Loader l("[0, 0, 0, 1]", R"("UseAsync": true)");
    l.ops().LoadLevel(1);
    EXPECT_EQ(l.ops().LevelToLoad, 1);
    // The overlay is opaque from the start, yet ten frames pass without a load: it is the end of a
    // fade-out that starts one, not the alpha by itself.
    l.t.step(10);
    EXPECT_EQ(l.t.sceneEvents.size(), 1u);
    EXPECT_FALSE(l.ops().async);
}

TEST(LoadOperations, FadeOutLoadsAndLogsTheProgressEveryFrame) {
    // A speed of 72 at 72 frames a second makes the share 1, so the whole fade takes a single
    // frame.
    Loader l("[0, 0, 0, 0]", R"("UseAsync": true, "fadeSpeed": 72)");
    l.ops().LoadLevel(1);
    l.ops().FadeOut();
    l.t.step(1);  // one step to opaque (t = 1): the load begins
    ASSERT_TRUE(l.ops().async);
    // Remembered to measure how many frames the load takes.
    const int loadFrame = l.t.world().frame();
    l.t.step(6);
    // The list stops at 0.9 because the loader goes away with its scene when Next takes over. A
    // loader that is kept also logs the 1.
    EXPECT_EQ(l.t.infoLines(), (std::vector<std::string>{"Fading Out", "0.3", "0.6", "0.9"}));
    ASSERT_EQ(l.t.sceneEvents.size(), 2u);
    EXPECT_EQ(l.t.sceneEvents[1].name, "Next");
    EXPECT_LE(l.t.sceneEvents[1].frame - loadFrame, 5) << "headless loads complete within five frames";
    EXPECT_TRUE(l.t.problems.empty()) << joined(l.t.problems);
}

TEST(LoadOperations, ASecondFadeOutAfterTheLoadStartedBeginsASecondLoad) {
    // The overlay is already opaque, so each fade-out ends in the first frame it runs.
    Loader l("[0, 0, 0, 1]", R"("UseAsync": true, "LevelToLoad": 1)");
    l.ops().FadeOut();
    l.t.step(1);
    ASSERT_TRUE(l.ops().async);
    // Kept to compare identity only. It must not be dereferenced later, since the second load
    // takes its place in `async`.
    const AsyncLoad* first = l.ops().async.load.get();
    l.ops().FadeOut();  // a second call while the first is loading
    l.t.step(1);
    ASSERT_TRUE(l.ops().async);
    EXPECT_NE(l.ops().async.load.get(), first) << "nothing prevents a second load";
    // The first load's progress is logged before the second fade-out ends in that frame.
    EXPECT_EQ(l.t.infoLines(), (std::vector<std::string>{"Fading Out", "Fading Out", "0.3"}));
}

// Two equal worlds run in step, and one of them gets a second call halfway. Any effect of that
// call would show as a difference in alpha. After 20 frames both stand at about 0.34, so the fade
// is still running when they are compared.
TEST(LoadOperations, FadeOutWhileFadingOutChangesNothing) {
    Loader once("[0, 0, 0, 0]", "");
    Loader twice("[0, 0, 0, 0]", "");
    once.ops().FadeOut();
    twice.ops().FadeOut();
    for (int i = 0; i < 20; ++i) {
        if (i == 10) twice.ops().FadeOut();
        once.t.step(1);
        twice.t.step(1);
    }
    EXPECT_FLOAT_EQ(twice.image().color.a, once.image().color.a);
}

TEST(LoadOperations, FadeInTurnsARunningFadeOutAroundFromTheCurrentColour) {
    Loader l("[0, 0, 0, 0]", R"("fadeSpeed": 36)");  // half the difference a frame
    l.ops().FadeOut();
    l.t.step(2);
    // Half of the difference is closed each frame: 0, 0.5, 0.75.
    EXPECT_FLOAT_EQ(l.image().color.a, 0.75f);
    l.ops().FadeIn();
    l.t.step(1);
    // The fade-in goes on from 0.75 and halves it; a start from opaque would give 0.5.
    EXPECT_FLOAT_EQ(l.image().color.a, 0.375f);
    EXPECT_FALSE(l.ops().fadeout);
    // The alpha stayed below 0.999, so the fade-out that was turned around has not started a load.
    EXPECT_FALSE(l.ops().async);
}

TEST(LoadOperations, WithoutAnOverlaySaysSoOnceAndStillLoads) {
    TestWorld t;
    ASSERT_TRUE(t.openContent({{"catalogue.json", R"({"scenes": [{"name": "Menu"}, {"name": "Next"}]})"},
                               {"scenes/Menu.json", loaderScene("", R"("UseAsync": true, "LevelToLoad": 1)", false)},
                               {"scenes/Next.json", R"({"objects": []})"}}));
    // Three frames but one line in the log: the message belongs to the start and is not repeated
    // in each frame.
    t.step(3);
    EXPECT_EQ(t.infoLines(), std::vector<std::string>{"myImage was not assigned, loading without a fade"});
    t.get<LoadOperations>("Canvas")->FadeOut();
    t.step(1);
    EXPECT_TRUE(t.get<LoadOperations>("Canvas")->async) << "no overlay to wait for: the load begins at once";
    // Five frames are what a headless load may take at most. Canvas is gone afterwards, so the
    // loader is not looked up again.
    t.step(5);
    ASSERT_EQ(t.sceneEvents.size(), 2u);
    EXPECT_EQ(t.sceneEvents[1].name, "Next");
    EXPECT_TRUE(errorLines(t).empty()) << joined(errorLines(t));
}

TEST(LoadOperations, ScriptWiringReachesTheOperationsByName) {
    Loader l("[0, 0, 0, 0]", R"("UseAsync": true)");
    // Goes through the class description, where operations are found by name and take their
    // arguments as a JSON array with one entry per parameter; FadeOut gets an empty one.
    const ClassInfo& info = l.ops().classInfo();
    info.op("LoadLevel")->invoke(l.ops(), nlohmann::json::array({1}));
    info.op("FadeOut")->invoke(l.ops(), nlohmann::json::array());
    EXPECT_EQ(l.ops().LevelToLoad, 1);
    EXPECT_TRUE(l.ops().fadeout);
}

// ---------------------------------------------------------------------------
// Headset display settings

struct Applied {
    // Holds the settings in the order they were applied, repeats included, so a test can tell one
    // call from two with the same value.
    std::vector<std::pair<std::string, float>> calls;
    void attach(TestWorld& t) {
        // The callback keeps `this`, so the recorder has to stay where it is for as long as the
        // world reports settings.
        t.vr.onSetting = [this](const char* n, float v) { calls.emplace_back(n, v); };
    }
};

// `copies` is how many components of the class go on the one object. Each copy applies its setting
// for itself, so two on a Go give two calls.
struct RefreshCase {
    const char* name;
    HeadsetModel model;
    const char* cls;
    int copies;
    int expectedCalls;  // each of 72 Hz
};

class GoRefreshRateTest : public ::testing::TestWithParam<RefreshCase> {};

TEST_P(GoRefreshRateTest, Sets72HzOnlyOnTheGo) {
    const RefreshCase& c = GetParam();
    TestWorld t;
    // The model, and below it the recorder, are set up before the scene opens, so both are in
    // place when the start hooks run.
    t.vr.setHeadsetModel(c.model);
    const float before = t.vr.displayFrequency();
    Applied a;
    a.attach(t);
    std::string comps;
    // Writes the separator before each copy but the first, which keeps the JSON list valid for any
    // count.
    for (int i = 0; i < c.copies; ++i) comps += std::string(i ? ", " : "") + R"({"type": ")" + c.cls + "\"}";
    ASSERT_TRUE(t.openScene(R"({"objects": [{"name": "Settings", "components": [)" + comps + "]}]}"));
    // Three frames, while the table expects one call per copy: the rate is set once at start and
    // not again in each frame.
    t.step(3);
    ASSERT_EQ(int(a.calls.size()), c.expectedCalls);
    for (auto& [name, value] : a.calls) {
        EXPECT_EQ(name, "displayFrequency");
        EXPECT_EQ(value, 72.0f);
    }
    // Where no call is expected, the headset has to keep the rate it had before the scene opened.
    EXPECT_EQ(t.vr.displayFrequency(), c.expectedCalls ? 72.0f : before);
}

INSTANTIATE_TEST_SUITE_P(
    Models, GoRefreshRateTest,
    ::testing::Values(RefreshCase{"SetentaydosOnGo", HeadsetModel::Go, "Setentaydos", 1, 1},
                      RefreshCase{"SeventyTwoOnGo", HeadsetModel::Go, "SeventyTwo", 1, 1},
                      RefreshCase{"SetentaydosOnRift", HeadsetModel::Rift, "Setentaydos", 1, 0},
                      RefreshCase{"SeventyTwoOnRift", HeadsetModel::Rift, "SeventyTwo", 1, 0},
                      RefreshCase{"SetentaydosWithoutHeadset", HeadsetModel::None, "Setentaydos", 1, 0},
                      RefreshCase{"SeventyTwoWithoutHeadset", HeadsetModel::None, "SeventyTwo", 1, 0},
                      RefreshCase{"TwoOnGoApplyTwice", HeadsetModel::Go, "SeventyTwo", 2, 2}),
    ByName{});

TEST(RenderScale, EachSceneSetsItsScaleAndTheDefaultUndoesAnEarlierOne) {
    TestWorld t;
    Applied a;
    a.attach(t);
    ASSERT_TRUE(t.openContent(
        {{"catalogue.json", R"({"scenes": [{"name": "Sharp"}, {"name": "Plain"}]})"},
         {"scenes/Sharp.json",
          R"({"objects": [{"name": "S", "components": [{"type": "RenderScale", "m_RenderScale": 1.5}]}]})"},
         {"scenes/Plain.json", R"({"objects": [{"name": "S", "components": [{"type": "RenderScale"}]}]})"}}));
    t.step(1);
    EXPECT_EQ(t.vr.eyeTextureScale(), 1.5f);
    t.world().loadByIndex(1);
    // One frame to change the scene and one for the start hook of the new one.
    t.step(2);
    ASSERT_EQ(a.calls.size(), 2u);
    EXPECT_EQ(a.calls[0], (std::pair<std::string, float>{"eyeTextureScale", 1.5f}));
    // Plain leaves the field out and so gets the default. The headset still holds 1.5 from Sharp,
    // so skipping a value of 1.0 as "nothing to do" would leave the wrong scale in place.
    EXPECT_EQ(a.calls[1], (std::pair<std::string, float>{"eyeTextureScale", 1.0f})) << "1.0 is set, not skipped";
    EXPECT_EQ(t.vr.eyeTextureScale(), 1.0f);
}

}  // namespace
}  // namespace sendero::testing

namespace sendero::testing {
namespace {

TEST(LoadOperations, AKeptOverlayLogsTheWholeProgressAndFadesBackInAfterTheLoad) {
    TestWorld t;
    ASSERT_TRUE(
        t.openContent({{"catalogue.json", R"({"scenes": [{"name": "Menu"}, {"name": "Next"}]})"},
                       {"scenes/Menu.json", R"({"objects": [{"name": "Canvas", "components": [{"type": "KeepOnLoad"},
             {"type": "UiImage", "color": [0, 0, 0, 0]},
             {"type": "LoadOperations", "myImage": {"object": "Canvas"}, "UseAsync": true, "fadeSpeed": 36}]}]})"},
                       {"scenes/Next.json", R"({"objects": [{"name": "Ground"}]})"}}))
        << joined(t.problems);
    t.step(1);
    // KeepOnLoad carries Canvas over into the next scene, so this pointer may be used after the
    // load as well.
    auto* ops = t.get<LoadOperations>("Canvas");
    ops->LoadLevel(1);
    ops->FadeOut();
    int frames = 0;
    // Waits for all three: the new scene is open, the fade-in is over and the load has been let
    // go. Half the difference closes each frame, so the fade-out takes 10 frames (1/1024 is left)
    // and the fade-in 7 (1/128 is left), well within the limit of 100.
    while (frames < 100 && (t.sceneEvents.size() < 2 || ops->fadein || ops->async)) {
        t.step(1);
        ++frames;
    }
    ASSERT_EQ(t.sceneEvents.size(), 2u);
    EXPECT_EQ(t.sceneEvents[1].name, "Next");
    // The loader outlives the load here, so it logs the final 1 and then starts the fade-in by
    // itself; the test does not call FadeIn().
    EXPECT_EQ(t.infoLines(), (std::vector<std::string>{"Fading Out", "0.3", "0.6", "0.9", "1", "Fading In"}));
    EXPECT_LE(double(t.get<UiImage>("Canvas")->color.a), 0.01);
    EXPECT_NE(t.find("Ground"), nullptr);
    EXPECT_TRUE(t.problems.empty()) << joined(t.problems);
}

}  // namespace
}  // namespace sendero::testing

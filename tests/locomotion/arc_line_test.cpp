// The arc line: sample counts and ends of the smooth curve, the arc's apex, colours,
// hiding, and the test line drawn every physics step.
#include "support/test_world.h"

#include "common/components.h"
#include "locomotion/arc_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace sendero::testing {
namespace {

using locomotion::LineArcSystem;

// One smoothness input and the number of samples expected for the three control points used below,
// so `samples` is 3 times the rounded smoothness.
struct CountCase {
    const char* name;
    float smoothness;
    size_t samples;
};

class SmoothCurveCount : public ::testing::TestWithParam<CountCase> {};

// Checks each sample against the closed form of a quadratic curve through the three points'
// weights. With 3 samples t is 0, 0.5 and 1, so the middle one is a quarter of each end plus half
// the middle point: (4, 5.625, 0.325).
TEST_P(SmoothCurveCount, ThreeTimesTheRoundedSmoothnessFromStartExactlyToEndExactly) {
    const std::vector<Vec3> pts{{1, 2, 3}, {4, 9, -1}, {7, 2.5f, 0.3f}};
    std::vector<Vec3> s = LineArcSystem::MakeSmoothCurve(pts, GetParam().smoothness);
    // Must stop the test on a mismatch: front() and back() on an empty vector are undefined, and
    // one sample would make the divisor below 0.
    ASSERT_EQ(s.size(), GetParam().samples);
    // The ends are compared exactly, while the samples between them get a tolerance for float
    // rounding.
    EXPECT_EQ(s.front(), pts.front());
    EXPECT_EQ(s.back(), pts.back());
    for (size_t i = 0; i < s.size(); ++i) {
        float t = float(i) / float(s.size() - 1), u = 1 - t;
        Vec3 want = u * u * pts[0] + 2 * u * t * pts[1] + t * t * pts[2];
        EXPECT_NEAR(glm::length(s[i] - want), 0.0f, 1e-4f) << "sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SmoothCurveCount,
    ::testing::Values(CountCase{"ZeroCountsAsOne", 0, 3}, CountCase{"Negative", -4, 3}, CountCase{"One", 1, 3},
                      CountCase{"Ten", 10, 30}, CountCase{"HalfRoundsDownToEven", 2.5f, 6},
                      CountCase{"HalfRoundsUpToEven", 3.5f, 12}, CountCase{"JustAboveHalf", 2.51f, 9},
                      CountCase{"NotANumberCountsAsOne", std::numeric_limits<float>::quiet_NaN(), 3}),
    ByName());

TEST(MakeSmoothCurve, OtherControlPointCounts) {
    EXPECT_TRUE(LineArcSystem::MakeSmoothCurve({}, 5).empty());
    // One point: one sample at t = 0.
    EXPECT_EQ(LineArcSystem::MakeSmoothCurve({{1, 2, 3}}, 1), (std::vector<Vec3>{{1, 2, 3}}));
    // Two points: a straight segment, evenly sampled.
    std::vector<Vec3> s = LineArcSystem::MakeSmoothCurve({{0, 0, 0}, {3, 0, 0}}, 2);
    ASSERT_EQ(s.size(), 4u);
    // Four samples put t at 0, 1/3, 2/3 and 1, so along a segment of length 3 each x equals its
    // index.
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(s[i].x, float(i), 1e-5f);
    // A runaway value is capped rather than exhausting memory.
    EXPECT_EQ(LineArcSystem::MakeSmoothCurve({{0, 0, 0}}, std::numeric_limits<float>::infinity()).size(),
              size_t(LineArcSystem::kMaxSmoothness));
}

/// An arc object (moved away from the origin) with its line renderer.
struct Arc {
    // Owns the scene that the two raw pointers below point into, so they must not outlive it.
    TestWorld t;
    LineArcSystem* arc = nullptr;
    LineRenderer* line = nullptr;
    // `others` is pasted in front of the Arc object, so when it isn't empty it has to end with a
    // comma.
    explicit Arc(const std::string& fields, const std::string& others = "") {
        std::string s = R"({"objects": [)" + others + R"({"name": "Arc", "position": [3, 3, 3], "components": [
            {"type": "LineRenderer", "positions": [[9, 9, 9]]}, {"type": "LineArcSystem", )" + fields + "}]}]}";
        // EXPECT rather than ASSERT, because a fatal assertion returns from the function and can't
        // be used in a constructor.
        EXPECT_TRUE(t.openScene(s)) << (t.problems.empty() ? "" : t.problems[0]);
        arc = t.get<LineArcSystem>("Arc");
        line = t.get<LineRenderer>("Arc");
    }
};

TEST(LineArcSystem, HiddenAtStartThenAnArcWhoseApexIsHalfTheLift) {
    // No smoothness is set, and the default yields 3 samples. The middle control point is (5, 2,
    // 0), but the curve gives it only half the weight, so the drawn apex is at y = 1.
    Arc a(R"("AppogeePoint": 0.5, "curveOffset": [7, 2], "Alpha": 0.25)");
    ASSERT_TRUE(a.arc && a.line);
    EXPECT_TRUE(a.line->enabled());
    a.t.step(1);
    EXPECT_FALSE(a.line->enabled()) << "hidden until the first CreateLine";
    a.arc->CreateLine({0, 0, 0}, {10, 0, 0}, {1, 0.5f, 0, 1});
    EXPECT_TRUE(a.line->enabled());
    ASSERT_EQ(a.arc->thePoints.size(), 3u);
    EXPECT_EQ(a.arc->thePoints[1], (Vec3{5, 2, 0})) << "only the offset's y lifts the middle point";
    ASSERT_EQ(a.line->positions.size(), 3u);
    EXPECT_EQ(a.line->positions[0], (Vec3{0, 0, 0}));
    EXPECT_NEAR(glm::length(a.line->positions[1] - Vec3{5, 1, 0}), 0.0f, 1e-6f);
    EXPECT_EQ(a.line->positions[2], (Vec3{10, 0, 0}));
    EXPECT_EQ(a.line->color, (Rgba{1, 0.5f, 0, 0.25f})) << "the caller's alpha is replaced";
    // The scene places the object at (3, 3, 3), so this can hold only if CreateLine moved the
    // node.
    EXPECT_EQ(a.t.find("Arc")->node().position(), (Vec3{0, 0, 0})) << "the node follows the start";
    EXPECT_EQ(a.arc->cachedRenderer.get(), a.line);

    a.arc->HideLine();
    // Recolouring a hidden line must not bring it back.
    a.arc->SetColor({0, 1, 0, 0.75f});
    EXPECT_FALSE(a.line->enabled());
    EXPECT_EQ(a.line->color, (Rgba{0, 1, 0, 0.75f})) << "SetColor keeps its alpha";
    EXPECT_EQ(a.line->positions.size(), 3u) << "hiding keeps the points";
    a.t.step(2);
    EXPECT_FALSE(a.line->enabled());

    // The dump shows what a renderer would draw.
    const ClassInfo& cls = a.line->classInfo();
    EXPECT_EQ(fieldToJson(*cls.field("color"), cls.base(*a.line)), Json::parse("[0, 1, 0, 0.75]"));
    EXPECT_EQ(fieldToJson(*cls.field("positions"), cls.base(*a.line)).size(), 3u);
}

// With `Alpha` left out of the scene, the caller's alpha of 1 still gives way to 0.
TEST(LineArcSystem, AlphaZeroIsTransparentAndLerpIsUnclamped) {
    Arc a(R"("smoothness": 10)");
    a.t.step(1);
    a.arc->CreateLine({0, 1, 0}, {0, 1, 4}, {1, 1, 1, 1});
    EXPECT_EQ(a.line->color.a, 0.0f);
    EXPECT_EQ(a.line->positions.size(), 30u);
    // The 1.5 acts as a fraction of the way, not a length: 1.5 times (2, 0, -2) is (3, 0, -3),
    // past the second point.
    EXPECT_EQ(a.arc->LerpByDistance({0, 0, 0}, {2, 0, -2}, 1.5f), (Vec3{3, 0, -3}));
}

// CreateLine is never called here; stepping the world alone has to show the line and keep it up to
// date.
TEST(LineArcSystem, TestModeDrawsBetweenTheNodesEveryPhysicsStep) {
    Arc a(R"("TestMode": true, "smoothness": 2, "Alpha": 0.5, "TestColor": [0, 0, 1, 1],
             "LineStart": {"object": "From"}, "LineEnd": {"object": "To"})",
          R"({"name": "From", "position": [1, 0, 0]}, {"name": "To", "position": [1, 0, 6]}, )");
    a.t.step(3);
    EXPECT_TRUE(a.line->enabled());
    ASSERT_EQ(a.line->positions.size(), 6u);
    EXPECT_EQ(a.line->positions.front(), (Vec3{1, 0, 0}));
    EXPECT_EQ(a.line->positions.back(), (Vec3{1, 0, 6}));
    // `Alpha` replaces the alpha of `TestColor` too, 0.5 instead of 1.
    EXPECT_EQ(a.line->color, (Rgba{0, 0, 1, 0.5f}));
    // Moving an end node is enough: the next steps read its position again.
    a.t.find("To")->node().setPosition({-2, 0, 6});
    a.t.step(3);
    EXPECT_EQ(a.line->positions.back(), (Vec3{-2, 0, 6}));
}

}  // namespace
}  // namespace sendero::testing

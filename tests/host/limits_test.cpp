// The world's own limits: live objects, fixed steps a frame, and the time scale.
#include "support/test_world.h"

#include "combat/enemies.h"
#include "combat/guns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace sendero::testing {
namespace {

// Opens small scenes written as JSON text, runs them a chosen number of frames, and compares the
// world's counters, clock and reported problems with exact expected values. Single settings and
// values go through parameterized tables. Plain tests cover sequences where state carries over
// from one frame or call to the next, such as a refusal already reported or a backlog already
// dropped. Problem lines are compared as whole text, so a changed message wording fails these
// tests too.
int countOf(const std::vector<std::string>& lines, const std::string& line) {
    return int(std::count(lines.begin(), lines.end(), line));
}

/// A turret whose template is itself: without a cap the copies double every 2 s.
std::string selfSpawner(int cap) {
    return R"({"settings": {"maxLiveObjects": )" + std::to_string(cap) + R"(},
        "objects": [{"name": "Turret", "components": [{"type": "SpawnerTorreta", "Enemy": {"template": "Turret"}}]}],
        "templates": {"Turret": {"name": "Turret",
            "components": [{"type": "SpawnerTorreta", "Enemy": {"template": "Turret"}}]}}})";
}

// Both 20s are fixed text, so this line only matches a scene opened with selfSpawner(20).
std::string fullLine(TestWorld& t) {
    return "sendero: " + t.content->label("scenes/Test.json") +
           ": /settings/maxLiveObjects: spawning \"Turret\" refused: the world holds 20 objects, its limit is 20; "
           "further refusals in this scene are not reported";
}

TEST(ObjectLimit, ASelfSpawningTemplateStopsAtTheCapWithOneLineAndKeepsSpawning) {
    TestWorld t;
    ASSERT_TRUE(t.openScene(selfSpawner(20))) << joined(t.problems);
    t.step(72 * 20);  // 1, 2, 4 ... 16 by 9 s; 32 would be due at 11 s
    EXPECT_EQ(t.world().objectCount(), 20u);
    EXPECT_GT(t.world().refusedSpawns(), 0u);
    EXPECT_EQ(joined(t.problems), fullLine(t) + "\n");
    EXPECT_TRUE(errorLines(t).empty()) << "a refused spawn fails no hook: " << joined(errorLines(t));
    int enabled = 0;
    // The component is used without a null check. That holds because each object in this scene is
    // the placed turret or a copy of its template, and both carry a spawner.
    t.world().forEachObject([&](host::ObjectImpl& o) { enabled += o.getComponent<combat::SpawnerTorreta>()->enabled(); });
    EXPECT_EQ(enabled, 20) << "every spawner keeps running";

    // Room made by destruction is filled again: the cap is on live objects, not on spawns.
    int destroyed = 0;
    t.world().forEachObject([&](host::ObjectImpl& o) {
        // Spares the turret that find returns and stops after five, so exactly 15 spawners remain
        // to refill the world.
        if (destroyed < 5 && o.name() == "Turret" && &o != t.find("Turret")) {
            t.world().destroy(o);
            ++destroyed;
        }
    });
    t.step(1);
    EXPECT_EQ(t.world().objectCount(), 15u);
    // Three seconds outlast the 2 s doubling period, so the 15 remaining spawners have time to
    // fill five places and be refused again.
    t.step(72 * 3);
    EXPECT_EQ(t.world().objectCount(), 20u);
    EXPECT_EQ(t.problems.size(), 1u) << "still one line for the scene";

    // A new scene is a new situation: it is told again.
    t.world().loadByName("Test");
    t.step(72 * 20);
    EXPECT_EQ(t.world().objectCount(), 20u);
    // The count is two because the reloaded scene reaches the same cap and produces the identical
    // line; refusals before the reload added nothing after the first.
    EXPECT_EQ(countOf(t.problems, fullLine(t)), 2);
}

TEST(ObjectLimit, AGunAtTheCapHoldsFireWithoutFailing) {
    TestWorld t;
    ASSERT_TRUE(t.openScene(R"({"settings": {"maxLiveObjects": 12},
        "objects": [{"name": "Gun", "components": [{"type": "BoxCollider"},
            {"type": "disparador2", "projectile": {"template": "Shot"}}]}],
        "templates": {"Shot": {"name": "Shot", "components": [{"type": "RigidBody", "useGravity": false},
            {"type": "SphereCollider", "radius": 0.05}, {"type": "DestroyTimer", "timer": 0.5}]}}})"))
        << joined(t.problems);
    // Highest count seen after a frame. Equality with 12 shows both that the cap is reached and
    // that no sampled frame exceeds it. The gun itself is one of the 12, which leaves room for 11
    // shots.
    size_t most = 0;
    for (int f = 0; f < 200; ++f) {
        t.step(1);
        most = std::max(most, t.world().objectCount());
    }
    EXPECT_EQ(most, 12u);
    EXPECT_EQ(t.problems.size(), 1u) << joined(t.problems);
    EXPECT_TRUE(errorLines(t).empty()) << joined(errorLines(t));
    EXPECT_TRUE(t.get<combat::disparador2>("Gun")->enabled());
    // Shots live 36 frames and one comes a frame: the gun fires again whenever one goes.
    EXPECT_GT(t.world().refusedSpawns(), 100u);
    // If no expired shot were ever replaced, 11 tries would succeed and 189 be refused, so staying
    // below 189 proves the gun fires again. With about 11 successes in every 36 frames, 200 frames
    // give roughly 66 shots and 134 refusals.
    EXPECT_LT(t.world().refusedSpawns(), 200u - 11u);
}

TEST(ObjectLimit, ATemplateThatDoesNotFitWholeIsRefusedWholeAndLeavesNothing) {
    TestWorld t;
    // The spawners are off: they only hold the templates.
    ASSERT_TRUE(t.openScene(R"({"settings": {"maxLiveObjects": 4},
        "objects": [{"name": "A", "components": [{"type": "SpawnerTorreta", "enabled": false, "Enemy": {"template": "Trio"}}]},
                    {"name": "B", "components": [{"type": "SpawnerTorreta", "enabled": false, "Enemy": {"template": "Solo"}}]}],
        "templates": {"Trio": {"name": "Trio", "children": [{"name": "x"}, {"name": "y"}]},
                      "Solo": {"name": "Solo"}}})"))
        << joined(t.problems);
    const TemplateRef trio = t.get<combat::SpawnerTorreta>("A")->Enemy;
    const TemplateRef solo = t.get<combat::SpawnerTorreta>("B")->Enemy;
    // Both references must be set, so that the failed spawns below can be put down to the cap and
    // not to an empty template.
    ASSERT_TRUE(trio && solo);

    // Trio needs three places, its root and two children, and 2 + 3 is past 4. Two of its objects
    // would fit, yet none may be created.
    EXPECT_FALSE(t.world().spawn(trio, Vec3(0), Quat(1, 0, 0, 0)));
    EXPECT_EQ(t.world().objectCount(), 2u);
    EXPECT_EQ(t.find("Trio"), nullptr);
    ObjectRef a = t.world().spawn(solo, Vec3(0), Quat(1, 0, 0, 0));
    ObjectRef b = t.world().spawn(solo, Vec3(0), Quat(1, 0, 0, 0));
    EXPECT_TRUE(a && b) << "two single objects still fit";
    EXPECT_FALSE(t.world().spawn(solo, Vec3(0), Quat(1, 0, 0, 0)));
    EXPECT_EQ(t.world().objectCount(), 4u);
    // Refusals are counted per spawn call, not per object: Trio adds one although it has three
    // objects, and the third Solo adds the other.
    EXPECT_EQ(t.world().refusedSpawns(), 2u);
    EXPECT_EQ(joined(t.problems), "sendero: " + t.content->label("scenes/Test.json") +
                                      ": /settings/maxLiveObjects: spawning \"Trio\" refused: the world holds 2 objects, "
                                      "its limit is 4; further refusals in this scene are not reported\n");
    // Further frames must not bring in anything from the refused spawns.
    t.step(2);
    EXPECT_EQ(t.world().objectCount(), 4u);
}

// The value is raw JSON spliced into the scene without quotes, so a text case has to bring its
// own.
struct SettingCase {
    const char* name;
    const char* value;
    bool ok;
};

// GoogleTest finds this overload through the argument's namespace, so it must stay beside the type
// to be used in failure output.
void PrintTo(const SettingCase& c, std::ostream* os) { *os << c.name; }

class LimitSetting : public ::testing::TestWithParam<SettingCase> {};

TEST_P(LimitSetting, IsAWholeNumberUpToTheDefault) {
    const SettingCase& c = GetParam();
    TestWorld t;
    bool opened = t.openScene(std::string(R"({"settings": {"maxLiveObjects": )") + c.value + R"(}, "objects": []})");
    EXPECT_EQ(opened, c.ok) << joined(t.problems);
    if (c.ok) return;
    EXPECT_EQ(joined(t.problems), "sendero: " + t.content->label("scenes/Test.json") +
                                      ": /settings/maxLiveObjects: expected a whole number of objects from 1 to 1000000\n");
}

// Both ends are tested from each side: 1 and 1000000 open, 0 and 1000001 do not.
// 18446744073709551615 is the largest unsigned 64-bit value, so it must be refused without
// wrapping into the range.
INSTANTIATE_TEST_SUITE_P(Values, LimitSetting,
                         ::testing::Values(SettingCase{"One", "1", true}, SettingCase{"Default", "1000000", true},
                                           SettingCase{"Zero", "0", false}, SettingCase{"Negative", "-5", false},
                                           SettingCase{"AboveTheDefault", "1000001", false},
                                           SettingCase{"Huge", "18446744073709551615", false},
                                           SettingCase{"Fraction", "2.5", false},
                                           SettingCase{"Text", "\"many\"", false}),
                         ByName());

// ---------------------------------------------------------------------------
// Fixed steps a frame

struct StepCase {
    const char* name;
    double dt;
    float timeScale;
    // The length of this list also sets how many frames the test runs.
    std::vector<int> steps;  // fixed steps of successive frames
};

void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

class StepCap : public ::testing::TestWithParam<StepCase> {};

TEST_P(StepCap, AreAtMostEightAFrameAndTheBacklogIsDropped) {
    const StepCase& c = GetParam();
    TestWorld t;
    ASSERT_TRUE(t.openScene(R"({"objects": [{"name": "R", "components": [{"type": "Recorder", "label": "R"}]}]})"));
    t.dt = c.dt;
    t.step(1);  // the start pass comes first; fixed hooks run from the next frame
    // Set after the start frame, so that frame still runs at the normal scale.
    t.world().setTimeScale(c.timeScale);
    std::vector<int> got;
    for (size_t i = 0; i < c.steps.size(); ++i) {
        t.journal.clear();
        t.step(1);
        got.push_back(countOf(t.journal, "R:fixed"));
        // The world's own counter has to agree with the hook calls the recorder actually logged.
        EXPECT_EQ(t.world().fixedStepsLastFrame(), got.back());
    }
    EXPECT_EQ(got, c.steps);
    EXPECT_TRUE(std::isfinite(t.world().clock().time));
}

// The rows follow from a fixed step of 0.02 s: 0.1 s gives 5, 0.16 s gives 8, and 0.2 s is due 10
// but gets 8. At 1/72 s, about 0.0139, the start frame's time is carried over: 0.0278 gives one
// step and leaves 0.0078, then 0.0217 gives one and leaves 0.0017, then 0.0156 gives none.
INSTANTIATE_TEST_SUITE_P(
    Frames, StepCap,
    ::testing::Values(StepCase{"LongFrameUnchanged", 0.1, 1, {5, 5, 5}},
                      StepCase{"EightFitExactly", 0.16, 1, {8, 8}},
                      StepCase{"TenAreCutToEight", 0.2, 1, {8, 8}},
                      StepCase{"HugeScale", 1.0 / 72, 3.4e38f, {8, 8, 8}},
                      StepCase{"NormalFrames", 1.0 / 72, 1, {1, 1, 0, 1, 1}}),
    ByName());

TEST(StepBacklog, AfterADroppedBacklogFramesStepAsUsualInsteadOfCatchingUp) {
    TestWorld t;
    ASSERT_TRUE(t.openScene(R"({"objects": [{"name": "R", "components": [{"type": "Recorder", "label": "R"}]}]})"));
    t.dt = 0.1;
    t.step(1);
    t.world().setTimeScale(50);  // 5 s a frame: 250 steps due
    t.step(1);
    EXPECT_EQ(t.world().fixedStepsLastFrame(), 8);
    t.world().setTimeScale(1);
    t.journal.clear();
    t.step(2);
    // Two frames of 0.1 s are due 5 steps each. Had the 242 steps left over from the fast frame
    // been kept, both frames would run the full 8 and the count would be 16.
    EXPECT_EQ(countOf(t.journal, "R:fixed"), 10);
}

// ---------------------------------------------------------------------------
// The time scale

struct ScaleCase {
    const char* name;
    float value;
    float result;
    std::string line;  // empty: none
};

void PrintTo(const ScaleCase& c, std::ostream* os) { *os << c.name; }

class TimeScaleValue : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(TimeScaleValue, IsClampedOrRefusedWithOneLine) {
    const ScaleCase& c = GetParam();
    TestWorld t;
    ASSERT_TRUE(t.openScene(R"({"objects": []})"));
    // A starting scale that differs from the default and from both bounds makes "unchanged"
    // distinguishable from "clamped" in the NaN case.
    t.world().setTimeScale(0.5f);
    for (int i = 0; i < 3; ++i) t.world().setTimeScale(c.value);  // the same value again is not said again
    t.step(1);
    EXPECT_EQ(t.world().clock().timeScale, c.result);
    // The product is taken in double and narrowed once, and it uses the clamped scale, not the
    // requested one.
    EXPECT_FLOAT_EQ(t.world().clock().deltaTime, float(t.dt * double(c.result)));
    EXPECT_EQ(joined(t.problems), c.line.empty() ? "" : c.line + "\n");
}

constexpr float kInf = std::numeric_limits<float>::infinity();

// Both 0 and 100 are accepted silently, and infinities clamp like other values out of range. NaN
// has no nearer bound, so the earlier scale stays. NaN also never equals itself, so a plain
// equality test for a repeated value would report it three times where one line is expected.
INSTANTIATE_TEST_SUITE_P(
    Values, TimeScaleValue,
    ::testing::Values(ScaleCase{"Double", 2, 2, ""}, ScaleCase{"Paused", 0, 0, ""}, ScaleCase{"TheMost", 100, 100, ""},
                      ScaleCase{"Tiny", 1e-30f, 1e-30f, ""},
                      ScaleCase{"TooFast", 1000, 100, "sendero: time scale 1000 is outside 0 to 100; using 100"},
                      ScaleCase{"Absurd", 3.4e38f, 100, "sendero: time scale 3.4e+38 is outside 0 to 100; using 100"},
                      ScaleCase{"Infinite", kInf, 100, "sendero: time scale Infinity is outside 0 to 100; using 100"},
                      ScaleCase{"Negative", -1, 0, "sendero: time scale -1 is outside 0 to 100; using 0"},
                      ScaleCase{"NegativeInfinite", -kInf, 0, "sendero: time scale -Infinity is outside 0 to 100; using 0"},
                      ScaleCase{"NaN", std::numeric_limits<float>::quiet_NaN(), 0.5f,
                                "sendero: time scale NaN refused; it stays 0.5"}),
    ByName());

TEST(TimeScaleSetter, EachNewBadValueIsSaidAndTheClockStaysFinite) {
    TestWorld t;
    ASSERT_TRUE(t.openScene(R"({"objects": []})"));
    t.world().setTimeScale(1e9f);
    t.world().setTimeScale(1e9f);
    t.world().setTimeScale(-2);
    t.world().setTimeScale(1e9f);
    // Only the latest bad value counts as a repeat: 1e9 is reported, its repeat is silent, -2 is
    // reported, and 1e9 is reported again because -2 came between.
    EXPECT_EQ(t.problems.size(), 3u) << joined(t.problems);
    for (int i = 0; i < 10000; ++i) {
        t.world().setTimeScale(3.4e38f);
        t.world().runFrame(t.dt);
    }
    EXPECT_EQ(t.problems.size(), 4u) << joined(t.problems);
    EXPECT_TRUE(std::isfinite(t.world().clock().time));
    // Every frame advances by the clamped 100/72 s, about 1.389, for about 13888.9 s in total. The
    // clock keeps the whole scaled time even though fixed steps beyond eight a frame are dropped.
    EXPECT_NEAR(t.world().clock().timeExact, 10000 * 100 / 72.0, 1e-3);
}

}  // namespace
}  // namespace sendero::testing

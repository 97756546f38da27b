// Light flicker: the intensity follows the world's noise along the light's own row.
#include "support/test_world.h"

#include "common/components.h"
#include "environment/light_flicker.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace sendero::testing {
namespace {

using environment::Lightflicker;

// Lamps are named Lamp0, Lamp1 and so on, each with its own Light. `fields` is raw JSON applied to
// every flicker alike.
std::string lamps(const std::string& fields, int count = 1) {
    std::string objects;
    for (int i = 0; i < count; ++i)
        objects += std::string(i ? "," : "") + R"({"name": "Lamp)" + std::to_string(i) +
                   R"(", "components": [{"type": "Light"}, {"type": "Lightflicker")" +
                   (fields.empty() ? "" : ", " + fields) + "}]}";
    return R"({"objects": [)" + objects + "]}";
}

float intensity(TestWorld& t, int i = 0) { return t.get<Light>("Lamp" + std::to_string(i))->intensity; }

TEST(Lightflicker, FollowsItsNoiseRowWithinTheLimitsOverTime) {
    TestWorld t;
    ASSERT_TRUE(t.openScene(lamps("", 2)));
    // Both start outside the range on the wrong side, so the first frame sets them.
    float lo = 10, hi = -10;
    for (int f = 0; f < 720; ++f) {
        t.step(1);
        const Lightflicker& fl = *t.get<Lightflicker>("Lamp0");
        // The expected value is worked out afresh from the component's row and the current game
        // time. The noise is clamped, which keeps the result between the limits even if it strays
        // outside 0 to 1.
        const float n = std::clamp(t.world().random().perlin(fl.randomintensity, t.world().clock().time), 0.0f, 1.0f);
        // With the default limits, noise of 0.25 gives 0.5 + 2 * 0.25 = 1.0.
        ASSERT_FLOAT_EQ(intensity(t), 0.5f + 2.0f * n) << "frame " << f;
        ASSERT_GE(intensity(t), 0.5f);
        ASSERT_LE(intensity(t), 2.5f);
        lo = std::min(lo, intensity(t));
        hi = std::max(hi, intensity(t));
    }
    EXPECT_GT(hi - lo, 0.5f) << "ten seconds of noise wander well across the range";
    const float row0 = t.get<Lightflicker>("Lamp0")->randomintensity,
                row1 = t.get<Lightflicker>("Lamp1")->randomintensity;
    // Both lamps sample at the same time, so only a different row can set them apart.
    EXPECT_NE(row0, row1);
    for (float r : {row0, row1}) {
        EXPECT_GE(r, 0.0f);
        EXPECT_LE(r, 6.0f);
    }
    EXPECT_NE(intensity(t, 0), intensity(t, 1)) << "lights flicker out of step";
    EXPECT_EQ(t.get<Lightflicker>("Lamp0")->mylight.get(), t.get<Light>("Lamp0"));
}

TEST(Lightflicker, LimitsTheWrongWayRoundInvertTheFlicker) {
    // The same seed draws the same row: the inverted light mirrors the plain one.
    TestWorld plain, inverted;
    ASSERT_TRUE(plain.openScene(lamps(R"("minFlickerIntensity": 0.5, "maxFlickerIntensity": 2.5)")));
    ASSERT_TRUE(inverted.openScene(lamps(R"("minFlickerIntensity": 2.5, "maxFlickerIntensity": 0.5)")));
    for (int f = 0; f < 200; ++f) {
        // The two worlds advance in step, so both sample the noise at the same time.
        plain.step(1);
        inverted.step(1);
        // The noise term cancels: (0.5 + 2n) + (2.5 - 2n) = 3. For n = 0.25 the lights stand at
        // 1.0 and 2.0.
        ASSERT_NEAR(intensity(plain) + intensity(inverted), 3.0f, 1e-5f) << "frame " << f;
    }
}

TEST(Lightflicker, EqualLimitsHoldTheIntensity) {
    TestWorld t;
    ASSERT_TRUE(t.openScene(lamps(R"("minFlickerIntensity": 1.25, "maxFlickerIntensity": 1.25)")));
    for (int f = 0; f < 100; ++f) {
        t.step(1);
        // An exact comparison works because 1.25 has an exact binary form and the noise is
        // multiplied by zero.
        ASSERT_EQ(intensity(t), 1.25f);
    }
}

TEST(Lightflicker, StoppedGameTimeFreezesTheIntensity) {
    TestWorld t;
    ASSERT_TRUE(t.openScene(lamps("")));
    t.step(30);
    t.world().setTimeScale(0);
    t.step(1);
    // The reference is taken after one step at scale 0, so that step's own update is not counted
    // as a change. From there the row and the time are both fixed, and so is the noise.
    const float frozen = intensity(t);
    t.step(50);
    EXPECT_EQ(intensity(t), frozen);
}

TEST(Lightflicker, WithoutALightFailsOnceWithAClearLine) {
    TestWorld t;
    ASSERT_TRUE(t.openScene(R"({"objects": [{"name": "Lamp", "components": [{"type": "Lightflicker"}]}]})"));
    // Several frames are run so that an error repeated each frame would show up as extra lines.
    t.step(5);
    EXPECT_EQ(errorLines(t).size(), 1u) << joined(t.logLines);
}

}  // namespace
}  // namespace sendero::testing

// The Euler convention and the float text form the game writes.
#include "common/math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace sendero {
namespace {

void expectVec(Vec3 got, Vec3 want, float tol = 1e-4f) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

/// Angles compared on the circle.
void expectAngles(Vec3 got, Vec3 want, float tol = 1e-3f) {
    for (int i = 0; i < 3; ++i) {
        float d = std::fmod(std::abs(got[i] - want[i]), 360.0f);
        EXPECT_LT(std::min(d, 360.0f - d), tol) << "axis " << i << ": " << got[i] << " vs " << want[i];
    }
}

TEST(Euler, YawTurnsForwardTowardsPlusXAndNegativePitchLooksUp) {
    expectVec(forwardOf(eulerToQuat({0, 90, 0})), {1, 0, 0});
    expectVec(forwardOf(eulerToQuat({-90, 0, 0})), {0, 1, 0});
    expectVec(forwardOf(eulerToQuat({-45, 0, 0})), {0, std::sqrt(0.5f), std::sqrt(0.5f)});
    expectVec(upOf(eulerToQuat({0, 0, 90})), {-1, 0, 0});
    // Yaw is applied last: pitch then yaw.
    expectVec(forwardOf(eulerToQuat({-45, 90, 0})), {std::sqrt(0.5f), std::sqrt(0.5f), 0});
}

struct EulerCase {
    Vec3 in;
    Vec3 readBack;
};

class EulerRoundTrip : public ::testing::TestWithParam<EulerCase> {};

TEST_P(EulerRoundTrip, ReadsBackInZeroTo360WithXWithinNinety) {
    const EulerCase& c = GetParam();
    Vec3 e = quatToEuler(eulerToQuat(c.in));
    for (int i = 0; i < 3; ++i) {
        EXPECT_GE(e[i], 0.0f);
        EXPECT_LT(e[i], 360.0f);
    }
    EXPECT_TRUE(e.x <= 90.001f || e.x >= 269.999f) << e.x;
    expectAngles(e, c.readBack);
    // The angles read back give the same rotation.
    Quat a = eulerToQuat(c.in), b = eulerToQuat(e);
    EXPECT_NEAR(std::abs(glm::dot(a, b)), 1.0f, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EulerRoundTrip,
    ::testing::Values(EulerCase{{0, 0, 0}, {0, 0, 0}}, EulerCase{{0, -90, 0}, {0, 270, 0}},
                      EulerCase{{0, 450, 0}, {0, 90, 0}}, EulerCase{{-30, 45, 10}, {330, 45, 10}},
                      EulerCase{{30, 200, 350}, {30, 200, 350}}, EulerCase{{-90, 30, 0}, {270, 30, 0}},
                      // At a pole the roll folds into the yaw and z reads 0.
                      EulerCase{{90, 30, 20}, {90, 10, 0}}, EulerCase{{-90, 30, 20}, {270, 50, 0}},
                      // x beyond 90 flips to the other side.
                      EulerCase{{120, 0, 0}, {60, 180, 180}}));

TEST(Euler, LookRotationFacesTheDirection) {
    expectVec(forwardOf(lookRotation({3, 0, 0})), {1, 0, 0});
    expectVec(forwardOf(lookRotation({0, 0, -2})), {0, 0, -1});
    expectVec(upOf(lookRotation({1, 0, 1})), {0, 1, 0});
    expectVec(forwardOf(lookRotation({0, 5, 0})), {0, 1, 0});  // along up: still a valid rotation
    expectVec(forwardOf(lookRotation({0, 0, 0})), {0, 0, 1});
}

TEST(FormatFloat, ShortestTextThatReadsBackAsTheSameFloat) {
    EXPECT_EQ(formatFloat(45.0f), "45");
    EXPECT_EQ(formatFloat(0.9f), "0.9");
    EXPECT_EQ(formatFloat(0.0208f), "0.0208");
    EXPECT_EQ(formatFloat(-1.5f), "-1.5");
    EXPECT_EQ(formatFloat(0.0f), "0");
    for (float v : {1.0f / 3.0f, 0.1f + 0.2f, 123456.78f, 1e-7f, 3.4e38f}) {
        std::string s = formatFloat(v);
        EXPECT_EQ(std::strtof(s.c_str(), nullptr), v) << s;
    }
}

TEST(Wrap360, IsHalfOpen) {
    EXPECT_EQ(wrap360(360.0f), 0.0f);
    EXPECT_EQ(wrap360(-0.000001f), 0.0f);  // rounds up to 360, which wraps
    EXPECT_FLOAT_EQ(wrap360(-90.0f), 270.0f);
    EXPECT_FLOAT_EQ(wrap360(725.0f), 5.0f);
}

}  // namespace
}  // namespace sendero

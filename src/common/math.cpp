/*
 * Converts between Euler degrees and quaternions, builds look rotations and prints floats. The
 * Euler conversions work in double and narrow to float at the end; quatToEuler undoes the
 * yaw-pitch-roll order that eulerToQuat composes, passing each angle through wrap360.
 */
#include "common/math.h"

#include <charconv>
#include <cmath>

namespace sendero {

namespace {
constexpr double kDeg = 3.14159265358979323846 / 180.0;

glm::dquat axisAngle(double deg, glm::dvec3 axis) {
    double h = deg * kDeg * 0.5;
    return glm::dquat(std::cos(h), axis * std::sin(h));
}
}  // namespace

Quat eulerToQuat(Vec3 d) {
    glm::dquat q = axisAngle(d.y, {0, 1, 0}) * axisAngle(d.x, {1, 0, 0}) * axisAngle(d.z, {0, 0, 1});
    return Quat(glm::normalize(q));
}

float wrap360(float deg) {
    float r = std::fmod(deg, 360.0f);
    if (r < 0) r += 360.0f;
    // A tiny negative remainder such as -1e-6 rounds to exactly 360 when 360 is added, so this
    // brings it back to 0.
    if (r >= 360.0f) r -= 360.0f;
    return r;
}

Vec3 quatToEuler(Quat qf) {
    glm::dquat q = glm::normalize(glm::dquat(qf));
    glm::dmat3 m = glm::mat3_cast(q);
    // Columns of m are the rotated axes.
    glm::dvec3 right = m[0], up = m[1], fwd = m[2];
    double sx = -fwd.y;
    // Rounding can push the sine just past 1, where asin would return NaN.
    sx = sx > 1 ? 1 : (sx < -1 ? -1 : sx);
    double x = std::asin(sx);
    double y, z;
    if (std::abs(sx) > 0.9999995) {
        // Gimbal lock: fold the roll into the yaw.
        z = 0;
        // Here fwd.x and fwd.z nearly vanish, so yaw comes from the right axis: pitch 90, yaw 30,
        // roll 10 reads back as yaw 20, roll 0.
        y = std::atan2(-right.z, right.x);
    } else {
        y = std::atan2(fwd.x, fwd.z);
        z = std::atan2(right.y, up.y);
    }
    return {wrap360(float(x / kDeg)), wrap360(float(y / kDeg)), wrap360(float(z / kDeg))};
}

std::string formatFloat(float v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    char buf[64];
    // to_chars writes no terminator; res.ptr marks the end.
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

Quat lookRotation(Vec3 dir, Vec3 up) {
    float len = glm::length(dir);
    if (len < 1e-9f) return Quat(1, 0, 0, 0);
    Vec3 f = dir / len;
    Vec3 r = glm::cross(up, f);
    if (glm::length(r) < 1e-6f) {
        // Looking along the up axis: any right axis will do; keep it stable.
        r = glm::cross(Vec3(0, 0, 1), f);
        if (glm::length(r) < 1e-6f) r = glm::cross(Vec3(1, 0, 0), f);
    }
    r = glm::normalize(r);
    Vec3 u = glm::cross(f, r);
    glm::mat3 m(r, u, f);
    return glm::normalize(glm::quat_cast(m));
}

}  // namespace sendero

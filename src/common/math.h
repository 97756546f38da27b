#pragma once
// Shared value types: positions in metres (y up, +z forward), angles in degrees.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <string>

namespace sendero {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Quat = glm::quat;

struct Rgba {
    float r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

/// Rotation from Euler degrees: yaw about y applied last (q = qy * qx * qz).
Quat eulerToQuat(Vec3 degrees);
/// Euler degrees of a rotation, each in [0, 360); x lies within -90..90 (read as
/// 0..90 or 270..360) and z is 0 at the poles.
Vec3 quatToEuler(Quat q);
/// Wraps an angle into [0, 360).
float wrap360(float degrees);

/// Shortest text that reads back as the same 32-bit float ("45", "0.9", "0.0208").
std::string formatFloat(float v);

/// Look rotation along dir with the given up axis (identity for a zero direction).
Quat lookRotation(Vec3 dir, Vec3 up = Vec3(0, 1, 0));

inline Vec3 forwardOf(Quat q) { return q * Vec3(0, 0, 1); }
inline Vec3 upOf(Quat q) { return q * Vec3(0, 1, 0); }
inline Vec3 rightOf(Quat q) { return q * Vec3(1, 0, 0); }

}  // namespace sendero

// Markers that follow an aim with a short tween restarted every aiming frame: frame by
// frame, each closes the same share of what is left (dt / duration), on every frame.
#include "locomotion/rig.h"

#include "locomotion/blink.h"
#include "locomotion/teleport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

namespace sendero::testing {
namespace {

constexpr float kDt = 1.0f / 72.0f;

struct FollowCase {
    const char* name;
    std::string components;  // the aiming behaviour on Player
    std::string objects;     // its marker (and what the aim meets)
    std::string marker;      // the marker's path
    Vec3 target;             // where the aim puts the marker
};

/// The rig with its aiming behaviour, the hand at its origin pointing along +z, the
/// marker at the hand and the button held from the next frame on.
struct Aiming {
    Rig r;
    explicit Aiming(const FollowCase& c) : r(options(c)) {
        r.pose(TrackedDevice::Right, {0, 0, 0});
        r.settle();
        r.node(c.marker).setPosition({0, 1, 0});
        r.button(Controller::RTouch, Button::One, true);
    }
    static RigOptions options(const FollowCase& c) {
        RigOptions o;
        o.components = c.components;
        o.objects = c.objects;
        return o;
    }
};

void PrintTo(const FollowCase& c, std::ostream* os) { *os << c.name; }

class MarkerFollow : public ::testing::TestWithParam<FollowCase> {};

// The right hand sits at the rig's origin (0, 1, 0) pointing along +z; every marker
// starts at the hand, 10 m short of its target.
TEST_P(MarkerFollow, EachAimingFrameClosesDtOverTheGlideOfWhatIsLeft) {
    const FollowCase& c = GetParam();
    Aiming a(c);
    Rig& r = a.r;
    Node& marker = r.node(c.marker);
    const float keep = 1.0f - kDt / 0.05f;
    // The glide begun in the press frame first moves in the next one.
    for (int k = 0; k <= 12; ++k) {
        r.t.step(1);
        const float left = 10.0f * std::pow(keep, float(k));
        EXPECT_NEAR(glm::distance(marker.position(), c.target), left, 2e-3f) << "aiming frame " << k;
    }
    r.button(Controller::RTouch, Button::One, false);
    r.t.step(1);
}

TEST_P(MarkerFollow, AfterTenAimingFramesAHeldMarkerIsBeyondNinePointFourOfTen) {
    const FollowCase& c = GetParam();
    Aiming a(c);
    Rig& r = a.r;
    Node& marker = r.node(c.marker);
    float last = 0;
    for (int k = 0; k < 10; ++k) {
        r.t.step(1);
        const float now = marker.position().z;
        if (k > 0) {
            EXPECT_GT(now, last + 0.05f) << "it moves on every aiming frame, not every other one: " << k;
        }
        last = now;
    }
    EXPECT_GT(marker.position().z, 9.4f);
    EXPECT_LT(marker.position().z, 10.0f);
}

const char* kBlink = R"({"type": "VROculusBlink", "BlinkButton": "One", "BlinkMode": "HoldRelease",
                         "blinkPoint": {"object": "BlinkMarker"}})";
const char* kTeleport = R"({"type": "VROculusTeleport", "useArcTeleporter": false, "fadeTeleport": false,
                            "teleportLine": {"object": "Line", "component": "LineArcSystem"},
                            "teleportPoint": {"object": "Marker"}})";
// Its near face at z = 10.2: the marker stops 0.2 m short of it.
const char* kWallAndMarker = R"({"name": "Wall", "position": [0, 1, 10.7], "components": [{"type": "BoxCollider", "size": [10, 4, 1]}]},
    {"name": "Line", "components": [{"type": "LineArcSystem"}]}, {"name": "Marker", "active": false})";

INSTANTIATE_TEST_SUITE_P(
    Markers, MarkerFollow,
    ::testing::Values(FollowCase{"BlinkHoldRelease", kBlink, R"({"name": "BlinkMarker", "active": false})",
                                 "BlinkMarker", {0, 1, 10}},
                      FollowCase{"StraightRayTeleport", kTeleport, kWallAndMarker, "Marker", {0, 1, 10}}),
    ByName());

TEST(MarkerFollow, TheTeleportMarkerTurnsToFaceTheHandByDtOverATenthOfASecondAFrame) {
    RigOptions o;
    o.components = kTeleport;
    o.objects = kWallAndMarker;
    Rig r(o);
    r.pose(TrackedDevice::Right, {0, 0, 0});
    r.settle();
    Node& marker = r.node("Marker");
    // In front of the hand and gliding away from it along +z: facing the hand is a yaw of 180.
    marker.setPosition({0, 1, 5});
    marker.setEulerAngles({0, 90, 0});
    r.button(Controller::RTouch, Button::One, true);
    const float keep = 1.0f - kDt / 0.1f;
    for (int k = 0; k <= 12; ++k) {
        r.t.step(1);
        const float left = 90.0f * std::pow(keep, float(k));
        EXPECT_NEAR(marker.eulerAngles().y, 180.0f - left, 0.05f) << "aiming frame " << k;
    }
}

}  // namespace
}  // namespace sendero::testing

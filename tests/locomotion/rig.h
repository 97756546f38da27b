#pragma once
// A player rig for the locomotion tests: a floor, and an object "Player" with a
// character capsule, a camera rig and the movement core, plus whatever a test adds.
#include "support/test_world.h"

#include "locomotion/movement.h"

#include <string>

namespace sendero::testing {

struct RigOptions {
    std::string core;        ///< extra VRMovementOculus fields, JSON members without braces
    std::string components;  ///< further components of Player, JSON objects joined by commas
    std::string objects;     ///< further root objects, JSON objects joined by commas
    std::string player = R"("position": [0, 1, 0])";  ///< Player's own keys besides name and components
    std::string capsule = R"("height": 1.8, "radius": 0.3)";
    bool floor = true;  ///< a 100 m box whose top is at y = 0
    std::string templates;  ///< the scene's templates, JSON members without braces
};

/// JSON members without braces: those of `base` with `over`'s in their place and after
/// them (a scene gives each key once, so a test's overrides cannot simply follow defaults).
std::string membersWith(const std::string& base, const std::string& over);

class Rig {
public:
    explicit Rig(const RigOptions& o = {});

    TestWorld t;
    locomotion::VRMovementOculus* core = nullptr;

    Node& rig() { return t.find("Player")->node(); }
    Node& node(const std::string& path) { return t.find(path)->node(); }
    Node& head() { return node("Player/TrackingSpace/CenterEyeAnchor"); }
    Node& left() { return node("Player/TrackingSpace/LeftHandAnchor"); }
    Node& right() { return node("Player/TrackingSpace/RightHandAnchor"); }
    CharacterCapsule& capsule() { return *t.find("Player")->getComponent<CharacterCapsule>(); }

    /// A tracked pose local to the tracking space: Euler degrees as the scene format has them.
    void pose(TrackedDevice d, Vec3 position, Vec3 eulerDegrees = {0, 0, 0});
    void button(Controller c, Button b, bool down) { t.vr.setButton(c, b, down); }
    /// Steps the frames the core's start takes (it waits about a frame for the rig).
    void settle();
    float dt() const { return float(t.dt); }
};

}  // namespace sendero::testing

/*
 * Builds the scene text for a player rig out of JSON fragments, opens it in the test world and
 * then drives its inputs. The constructor joins the fragments with commas of its own, so an option
 * string must not begin or end with one. It steps no frame, which lets a test set poses before the
 * start; settle must follow before a test relies on the core's anchors.
 */
#include "locomotion/rig.h"

namespace sendero::testing {

std::string membersWith(const std::string& base, const std::string& over) {
    Json merged = Json::parse("{" + base + "}");
    const Json changes = Json::parse("{" + over + "}");
    // A key found in both takes its value from over. The merged object is then printed and its
    // outer braces cut off, so two empty inputs give an empty string.
    for (auto& [k, v] : changes.items()) merged[k] = v;
    const std::string text = merged.dump();
    return text.substr(1, text.size() - 2);
}

Rig::Rig(const RigOptions& o) {
    std::string objects;
    if (o.floor)
        objects += R"({"name": "Floor", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [100, 1, 100]}]}, )";
    std::string coreJson = R"({"type": "VRMovementOculus", "yourRig": {"object": "Player", "component": "CharacterCapsule"})";
    if (!o.core.empty()) coreJson += ", " + o.core;
    coreJson += "}";
    std::string comps = R"({"type": "CharacterCapsule", )" + o.capsule + R"(}, {"type": "VrCameraRig"}, )" + coreJson;
    if (!o.components.empty()) comps += ", " + o.components;
    objects += R"({"name": "Player", )" + (o.player.empty() ? "" : o.player + ", ") + R"("components": [)" + comps + "]}";
    if (!o.objects.empty()) objects += ", " + o.objects;
    std::string scene = R"({"objects": [)" + objects + "]";
    if (!o.templates.empty()) scene += R"(, "templates": {)" + o.templates + "}";
    scene += "}";
    EXPECT_TRUE(t.openScene(scene)) << (t.problems.empty() ? scene : t.problems[0]);
    core = t.get<locomotion::VRMovementOculus>("Player");
}

void Rig::pose(TrackedDevice d, Vec3 position, Vec3 eulerDegrees) {
    t.vr.setPose(d, Pose{position, eulerToQuat(eulerDegrees)});
}

void Rig::settle() {
    // Frame 0 starts the core and waits; frame 1 resumes it after the per-frame hooks.
    t.step(2);
    EXPECT_TRUE(core && core->canMove) << "the core's start has finished";
}

}  // namespace sendero::testing

// The built-in game's models. Each is made of a few simple parts so its size stays in
// kilobytes; the unit tiles are 1 m cubes that levels scale to the size they need.
#include "assets.h"
#include "gltf.h"

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <functional>

namespace assets {

namespace {

// Alpha is fixed at 1, so see-through materials such as the portal field, the water and the marker
// spell out their vec4 instead.
glm::vec4 rgb(float r, float g, float b) { return {r, g, b, 1}; }

using Maker = std::function<void(MeshBuilder&)>;

/// A unit slab (1 x 1 x 1, top at +0.5) whose top is made of strips of two tones.
Maker tile(const char* tex, glm::vec4 a, glm::vec4 b, int strips, float gap) {
    // Captured by value because the returned Maker runs after tile() has returned. For tex this
    // copies just the pointer, so the string must outlive the Maker; the literals in makeModels
    // do.
    return [=](MeshBuilder& m) {
        // Scaling b by 0.8 darkens the sides but scales alpha too; adding 0.2 brings an alpha of 1
        // back to 1.
        m.material({"body", b * 0.8f + glm::vec4(0, 0, 0, 0.2f), 0, 0.9f, tex});
        // The body spans y -0.5 to 0.46 and the strips fill 0.46 to 0.5, so a tile scaled by a
        // level still has its top at exactly half its height.
        m.box({0, -0.02f, 0}, {1, 0.96f, 1});
        // Both tones are registered ahead of the loop and their indices kept, so strips can
        // alternate without a new material for each one.
        const int top = m.material({"top", a, 0, 0.8f, tex});
        const int alt = m.material({"top2", b, 0, 0.8f, tex});
        // With 6 strips and a gap of 0.015, w is 0.1667, the first strip is centred at x -0.4167
        // and is 0.1517 wide. strips must be above zero and gap smaller than w, or the box width
        // stops being positive.
        const float w = 1.0f / float(strips);
        for (int i = 0; i < strips; ++i) {
            m.use(i % 2 ? alt : top);
            m.box({-0.5f + w * (float(i) + 0.5f), 0.48f, 0}, {w - gap, 0.04f, 1 - gap});
        }
    };
}

void crate(MeshBuilder& m) {
    m.material({"planks", rgb(0.62f, 0.45f, 0.25f), 0, 0.9f, "textures/wood.png"});
    m.box({0, 0, 0}, {0.92f, 0.92f, 0.92f});
    m.material({"frame", rgb(0.38f, 0.25f, 0.12f), 0, 0.9f, "textures/wood.png"});
    const float e = 0.46f, t = 0.1f;
    for (float a : {-e, e})
        for (float b : {-e, e}) {
            // The four (a, b) sign pairs place one beam along each axis per pass, giving the 12
            // edges of the cube. Beams centred at 0.46 and 0.1 thick reach 0.51, so they stand
            // 0.05 proud of the planks.
            m.box({a, 0, b}, {t, 1, t});
            m.box({a, b, 0}, {t, t, 1});
            m.box({0, a, b}, {1, t, t});
        }
    // The diagonal brace on two faces.
    for (float z : {-0.47f, 0.47f}) {
        // The angle is 45 degrees in radians. A brace 1.2 long then reaches about 0.42 in x and y,
        // just past the frame's inner edge at 0.41, so its ends meet the corners. In depth it
        // spans 0.45 to 0.49, rooted in the planks and behind the frame's face.
        m.setTransform(glm::rotate(glm::translate(glm::mat4(1), {0, 0, z}), 0.785398f, {0, 0, 1}));
        m.box({0, 0, 0}, {1.2f, 0.08f, 0.04f});
    }
    m.resetTransform();
}

void wall(MeshBuilder& m) {
    m.material({"stone", rgb(0.55f, 0.53f, 0.5f), 0, 0.95f, "textures/stone.png"});
    m.box({0, 0, 0}, {1, 1, 0.9f});
    m.material({"mortar", rgb(0.42f, 0.4f, 0.38f), 0, 1, ""});
    // Four courses 0.25 high, centred at y -0.375, -0.125, 0.125 and 0.375.
    for (int row = 0; row < 4; ++row) {
        const float y = -0.375f + 0.25f * float(row);
        // Odd rows move by half a brick, so upright joints don't line up from one course to the
        // next: even rows get joints at x -0.5, 0 and 0.5, odd rows at -0.25 and 0.25.
        const float shift = row % 2 ? 0.25f : 0.0f;
        for (int k = -1; k <= 2; ++k) {
            const float x = -0.5f + shift + 0.5f * float(k);
            // Drops the positions that fall off the block, such as -1 in even rows and -0.75 or
            // 0.75 in odd ones. The 0.05 of slack keeps the joints lying right on the edges.
            if (x < -0.55f || x > 0.55f) continue;
            for (float z : {-0.46f, 0.46f}) m.box({std::clamp(x, -0.5f, 0.5f), y, z}, {0.02f, 0.22f, 0.02f});
        }
        for (float z : {-0.46f, 0.46f}) m.box({0, y + 0.125f, z}, {1, 0.02f, 0.02f});
    }
}

void ramp(MeshBuilder& m) {
    m.material({"ramp", rgb(0.5f, 0.5f, 0.52f), 0.3f, 0.7f, "textures/metal.png"});
    m.wedge({0, 0, 0}, {1, 1, 1});
}

void pillar(MeshBuilder& m) {
    m.material({"stone", rgb(0.7f, 0.68f, 0.62f), 0, 0.9f, "textures/stone.png"});
    m.box({0, -0.45f, 0}, {0.8f, 0.1f, 0.8f});
    m.box({0, 0.45f, 0}, {0.8f, 0.1f, 0.8f});
    // The shaft starts at the top of the lower slab, y -0.4, and its 0.8 height ends at the
    // underside of the upper one.
    m.cylinder({0, -0.4f, 0}, 0.3f, 0.27f, 0.8f, 16, false);
}

void gun(MeshBuilder& m) {
    // Faces +z: the muzzle is at the front, the grip below the back.
    m.material({"body", rgb(0.2f, 0.22f, 0.25f), 0.8f, 0.4f, ""});
    m.box({0, 0, -0.02f}, {0.06f, 0.08f, 0.22f});
    m.box({0, -0.08f, -0.09f}, {0.045f, 0.12f, 0.05f});
    m.material({"barrel", rgb(0.1f, 0.1f, 0.11f), 0.9f, 0.3f, ""});
    // A quarter turn about x sends +y to +z and +z to -y, so an upright cylinder points forward.
    // The base given as (0, 0.05, -0.01) lands at y 0.01, z 0.05, inside the body, whose front is
    // at z 0.09.
    m.setTransform(glm::rotate(glm::mat4(1), 1.5708f, {1, 0, 0}));
    m.cylinder({0, 0.05f, -0.01f}, 0.018f, 0.018f, 0.14f, 12);
    // The glow strip is placed in the model's own axes, so the barrel's turn has to be undone
    // first.
    m.resetTransform();
    m.material({"glow", rgb(0.2f, 0.9f, 1.0f), 0, 0.2f, "", {0.2f, 0.9f, 1.0f}});
    m.box({0, 0.05f, -0.02f}, {0.02f, 0.02f, 0.12f});
}

void enemy(MeshBuilder& m) {
    // A crawler about 1.6 m tall, standing on its origin's floor (origin at its middle).
    m.material({"hide", rgb(0.45f, 0.12f, 0.1f), 0, 0.7f, ""});
    m.sphere({0, 0.05f, 0}, {0.45f, 0.5f, 0.55f}, 10, 14);
    m.material({"legs", rgb(0.25f, 0.07f, 0.06f), 0, 0.8f, ""});
    // The feet rest at y -0.8, half the height below the origin, so an enemy placed on a floor
    // needs its origin 0.8 above it.
    for (float x : {-0.3f, 0.3f})
        for (float z : {-0.25f, 0.25f}) m.cylinder({x, -0.8f, z}, 0.07f, 0.1f, 0.5f, 8);
    m.material({"eyes", rgb(1, 0.9f, 0.2f), 0, 0.2f, "", {1, 0.8f, 0.1f}});
    for (float x : {-0.16f, 0.16f}) m.sphere({x, 0.25f, 0.48f}, {0.08f, 0.08f, 0.06f}, 6, 8);
    m.material({"horns", rgb(0.9f, 0.85f, 0.75f), 0, 0.5f, ""});
    // A top radius of 0 makes a cone. Its tip at 0.45 + 0.35 = 0.8 sets the top of the 1.6 m
    // height.
    for (float x : {-0.22f, 0.22f}) m.cylinder({x, 0.45f, 0.1f}, 0.06f, 0, 0.35f, 8);
}

void drone(MeshBuilder& m) {
    m.material({"shell", rgb(0.3f, 0.35f, 0.4f), 0.6f, 0.4f, ""});
    m.sphere({0, 0, 0}, {0.35f, 0.18f, 0.35f}, 8, 14);
    m.material({"arms", rgb(0.15f, 0.15f, 0.18f), 0.6f, 0.5f, ""});
    m.box({0, 0, 0}, {1.0f, 0.04f, 0.08f});
    m.box({0, 0, 0}, {0.08f, 0.04f, 1.0f});
    m.material({"rotors", rgb(0.6f, 0.6f, 0.65f), 0.5f, 0.5f, ""});
    // The rotors sit over the arm ends at 0.5, so with their 0.18 radius the drone is 1.36 across,
    // wider than its arms.
    for (glm::vec3 p : {glm::vec3(0.5f, 0.04f, 0), glm::vec3(-0.5f, 0.04f, 0), glm::vec3(0, 0.04f, 0.5f),
                        glm::vec3(0, 0.04f, -0.5f)})
        m.cylinder(p, 0.18f, 0.18f, 0.01f, 12);
    m.material({"eye", rgb(1, 0.15f, 0.1f), 0, 0.2f, "", {1, 0.1f, 0.05f}});
    m.sphere({0, -0.02f, 0.33f}, {0.07f, 0.07f, 0.05f}, 6, 8);
}

void turret(MeshBuilder& m) {
    m.material({"base", rgb(0.35f, 0.37f, 0.35f), 0.7f, 0.5f, "textures/metal.png"});
    m.cylinder({0, -0.5f, 0}, 0.45f, 0.35f, 0.5f, 16);
    m.material({"head", rgb(0.55f, 0.5f, 0.2f), 0.6f, 0.4f, ""});
    // The head spans y 0 to 0.4 and rests on the base, which ends at y 0.
    m.box({0, 0.2f, 0}, {0.6f, 0.4f, 0.6f});
    m.material({"barrel", rgb(0.1f, 0.1f, 0.1f), 0.9f, 0.3f, ""});
    m.setTransform(glm::rotate(glm::mat4(1), 1.5708f, {1, 0, 0}));
    // Given in pre-turn axes: y becomes forward and -z becomes up, so both barrels start at z 0.2
    // inside the head, at height 0.2, and run out to z 0.7.
    for (float x : {-0.12f, 0.12f}) m.cylinder({x, 0.2f, -0.2f}, 0.06f, 0.06f, 0.5f, 10);
    m.resetTransform();
}

void portal(MeshBuilder& m) {
    // An exit door 2 m wide and 3 m tall, standing on its origin.
    m.material({"frame", rgb(0.3f, 0.3f, 0.34f), 0.5f, 0.6f, "textures/stone.png"});
    // Posts centred at 1.15 and 0.3 wide have their inner faces at x 1, which leaves the 2 m
    // opening that the field fills. The lintel starts at y 3 and covers both posts.
    m.box({-1.15f, 1.5f, 0}, {0.3f, 3, 0.4f});
    m.box({1.15f, 1.5f, 0}, {0.3f, 3, 0.4f});
    m.box({0, 3.15f, 0}, {2.6f, 0.3f, 0.4f});
    m.material({"field", {0.3f, 0.8f, 1.0f, 0.6f}, 0, 0.1f, "", {0.2f, 0.6f, 1.0f}});
    m.box({0, 1.5f, 0}, {2, 3, 0.05f});
}

void platform(MeshBuilder& m) {
    m.material({"deck", rgb(0.45f, 0.47f, 0.5f), 0.7f, 0.5f, "textures/metal.png"});
    m.box({0, 0, 0}, {1, 1, 1});
    m.material({"rim", rgb(0.85f, 0.65f, 0.1f), 0.3f, 0.6f, ""});
    // Strips 0.02 wide centred at 0.49 end flush with the deck's sides. They rise 0.01 above its
    // top, so the rim doesn't share a plane with the deck.
    for (float s : {-0.49f, 0.49f}) {
        m.box({s, 0.5f, 0}, {0.02f, 0.02f, 1});
        m.box({0, 0.5f, s}, {1, 0.02f, 0.02f});
    }
}

void water(MeshBuilder& m) {
    m.material({"water", {0.15f, 0.4f, 0.6f, 0.75f}, 0.1f, 0.1f, "textures/water.png"});
    // The ripple is baked into the mesh and keeps within 0.04 of the rest height.
    m.grid({10, 10}, 20, [](float x, float z) { return 0.04f * std::sin(x * 1.7f) * std::cos(z * 1.3f); });
}

void debris(MeshBuilder& m) {
    m.material({"rock", rgb(0.45f, 0.42f, 0.38f), 0, 1, "textures/stone.png"});
    m.sphere({0, 0, 0}, {0.3f, 0.22f, 0.26f}, 5, 7, 0.5f, 7);
    m.material({"plank", rgb(0.5f, 0.36f, 0.2f), 0, 0.9f, "textures/wood.png"});
    // The turn is about the origin, not the plank's centre, so it also swings the 0.25 offset
    // round, to about x 0.23, z -0.10.
    m.setTransform(glm::rotate(glm::mat4(1), 0.4f, {0, 1, 0}));
    m.box({0.25f, 0.05f, 0}, {0.6f, 0.05f, 0.15f});
    m.resetTransform();
}

void tree(MeshBuilder& m) {
    m.material({"bark", rgb(0.35f, 0.24f, 0.13f), 0, 1, "textures/wood.png"});
    // The origin is at the foot of the trunk, not the middle as in the unit tiles. The cones
    // overlap, 1.4 to 3.2 and 2.4 to 3.9, hiding the trunk's top at 2.
    m.cylinder({0, 0, 0}, 0.2f, 0.14f, 2.0f, 8);
    m.material({"leaves", rgb(0.15f, 0.45f, 0.15f), 0, 0.9f, "textures/grass.png"});
    m.cylinder({0, 1.4f, 0}, 1.2f, 0, 1.8f, 10);
    m.cylinder({0, 2.4f, 0}, 0.9f, 0, 1.5f, 10);
}

void checkpoint(MeshBuilder& m) {
    m.material({"post", rgb(0.3f, 0.3f, 0.3f), 0.6f, 0.5f, ""});
    m.cylinder({0, 0, 0}, 0.1f, 0.08f, 1.4f, 10);
    m.material({"light", rgb(0.3f, 1.0f, 0.4f), 0, 0.2f, "", {0.2f, 1.0f, 0.3f}});
    // The lamp's bottom is at 1.37, slightly below the post's top at 1.4, so no gap shows.
    m.sphere({0, 1.55f, 0}, {0.18f, 0.18f, 0.18f}, 8, 10);
}

void marker(MeshBuilder& m) {
    m.material({"ring", {0.2f, 1.0f, 0.4f, 0.8f}, 0, 0.3f, "", {0.1f, 0.8f, 0.3f}});
    m.cylinder({0, 0, 0}, 0.4f, 0.4f, 0.03f, 20);
}

void bullet(MeshBuilder& m) {
    m.material({"bolt", rgb(1.0f, 0.8f, 0.3f), 0, 0.2f, "", {1, 0.7f, 0.2f}});
    // Stretched along z, the way the gun's muzzle faces.
    m.sphere({0, 0, 0}, {0.08f, 0.08f, 0.16f}, 6, 8);
}

void hand(MeshBuilder& m) {
    // A controller held in a fist: the handle below the anchor, angled back, a ring around
    // the top and a glowing nub ahead (+z), so a player sees where the hand points.
    m.material({"handle", rgb(0.16f, 0.17f, 0.2f), 0.3f, 0.6f, ""});
    // A positive turn about x swings points below the origin towards -z, which angles the handle's
    // foot back by about 20 degrees.
    m.setTransform(glm::rotate(glm::mat4(1), 0.35f, {1, 0, 0}));
    m.cylinder({0, -0.11f, 0.0f}, 0.02f, 0.018f, 0.1f, 10);
    m.resetTransform();
    m.material({"ring", rgb(0.35f, 0.37f, 0.42f), 0.5f, 0.4f, ""});
    m.box({0, 0, 0.01f}, {0.06f, 0.018f, 0.07f});
    m.material({"pointer", rgb(0.3f, 0.8f, 1.0f), 0, 0.2f, "", {0.3f, 0.8f, 1.0f}});
    m.box({0, 0.004f, 0.06f}, {0.014f, 0.014f, 0.05f});
}

}  // namespace

// The directory must exist already; main creates it. The materials name their images as
// "textures/...", relative to this directory, where main has makeTextures put them. Returns false
// at the first failed write, leaving the models written before it in place.
bool makeModels(const std::filesystem::path& dir, std::string& why) {
    // Names become file names, so they must be unique or a later model would overwrite an earlier
    // one. The tile() calls run here and return makers; the plain functions convert to Maker.
    const std::pair<const char*, Maker> models[] = {
        {"tile_wood", tile("textures/wood.png", rgb(0.6f, 0.42f, 0.24f), rgb(0.52f, 0.36f, 0.2f), 6, 0.015f)},
        {"tile_metal", tile("textures/metal.png", rgb(0.55f, 0.57f, 0.6f), rgb(0.45f, 0.47f, 0.5f), 2, 0.03f)},
        {"tile_grass", tile("textures/grass.png", rgb(0.28f, 0.5f, 0.2f), rgb(0.24f, 0.45f, 0.18f), 3, 0.0f)},
        {"tile_stone", tile("textures/stone.png", rgb(0.5f, 0.5f, 0.48f), rgb(0.44f, 0.44f, 0.43f), 4, 0.02f)},
        {"wall", wall},
        {"ramp", ramp},
        {"crate", crate},
        {"pillar", pillar},
        {"gun", gun},
        {"enemy", enemy},
        {"drone", drone},
        {"turret", turret},
        {"portal", portal},
        {"platform", platform},
        {"water", water},
        {"debris", debris},
        {"tree", tree},
        {"checkpoint", checkpoint},
        {"marker", marker},
        {"bullet", bullet},
        {"hand", hand},
    };
    for (const auto& [name, make] : models) {
        // A fresh builder per model keeps materials, geometry and any leftover transform from
        // reaching the next one.
        MeshBuilder m;
        make(m);
        if (!m.write(dir / (std::string(name) + ".gltf"), why)) return false;
    }
    return true;
}

}  // namespace assets

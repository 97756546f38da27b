// The GL renderer drawn headless into small frames, judged by chosen pixels (whole
// images change with Mesa versions); the built-in meshes and the model reader on the
// CPU; the window's keyboard and mouse as input, from synthetic SDL events.
#include "app/types.h"
#include "host/content.h"
#include "host/render/gl_renderer.h"
#include "host/render/meshes.h"
#include "host/render/sdl_input.h"
#include "host/render/window.h"
#include "host/world.h"
#include "support/test_world.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

namespace sendero::testing {
namespace {

using host::GlRenderer;
using ::testing::HasSubstr;

// Every pixel position below is worked out for this size: the centre is (80, 45), and readPixels
// must give back exactly these dimensions.
constexpr int kW = 160, kH = 90;

// Channels are ints rather than bytes so that near() can subtract them and get a negative
// difference.
struct Px {
    int r = 0, g = 0, b = 0;
};
std::ostream& operator<<(std::ostream& o, const Px& p) { return o << "(" << p.r << ", " << p.g << ", " << p.b << ")"; }

/// Each channel within tol of the wanted one.
::testing::AssertionResult near(Px got, Px want, int tol = 3) {
    // The tolerance is inclusive and per channel: with tol 3, 252 passes for a wanted 255 and 251
    // does not.
    if (std::abs(got.r - want.r) <= tol && std::abs(got.g - want.g) <= tol && std::abs(got.b - want.b) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel " << got << ", wanted " << want << " within " << tol;
}

std::string join(const std::vector<std::string>& v) {
    std::string s;
    for (auto& l : v) s += l + "\n";
    return s;
}

// A camera 5 m back from the origin looking along +z, over a blue background.
const char* kCamera = R"({"name": "Cam", "position": [0, 0, -5],
    "components": [{"type": "Camera", "background": [0, 0, 1, 1]}]})";

// The default ambient is full white, so without lights a surface shows its own colour unchanged. A
// caller that passes settings replaces the whole object, so it must repeat the ambient if it still
// wants that.
std::string scene(const std::string& objects, const std::string& settings = R"({"ambient": [1, 1, 1, 1]})") {
    return R"({"settings": )" + settings + R"(, "objects": [)" + objects + "]}";
}

// pos and color are JSON arrays as text. extra goes in straight after the position, so it has to
// begin with a comma, as in ", \"scale\": [40, 40, 1]".
std::string box(const std::string& name, const std::string& pos, const std::string& color,
                const std::string& extra = "") {
    return R"({"name": ")" + name + R"(", "position": )" + pos + extra +
           R"(, "components": [{"type": "MeshRenderer", "mesh": "box", "color": )" + color + "}]}";
}

// Holds one registry, content folder, renderer and world per test. A test calls open() once to
// write the scene and draw its first frame, then changes the world and calls step(), after which
// at() and center() read the newest frame. Types that a scene names must be in the registry before
// open().
class RenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Filled by whichever of the two steps fails, the context or the renderer. A skip here
        // keeps the test body from running, so tests may take renderer as set.
        std::string why;
        auto ctx = host::render::makeHeadlessContext(kW, kH, why);
        if (ctx) renderer = GlRenderer::create(std::move(ctx), why);
        if (!renderer) GTEST_SKIP() << "no headless GL here: " << why;
        app::registerAll(registry);
    }
    void TearDown() override {
        world.reset();  // before the renderer it tells about components
    }

    /// A one-scene game from scene text, its first frame rendered. The content folder is
    /// game/ of the temporary folder; files may be written beside it ("../x").
    void open(const std::string& sceneText, const std::map<std::string, std::string>& files = {},
              host::RenderSystem* shownTo = nullptr, host::PhysicsSystem* physics = nullptr) {
        dir.write("game/catalogue.json", R"({"scenes": [{"name": "Test"}]})");
        dir.write("game/scenes/Test.json", sceneText);
        // Written after the default catalogue and scene, so an entry with the same name replaces
        // them. The test with two scenes brings its own catalogue.json this way.
        for (auto& [rel, text] : files) dir.write("game/" + rel, text);
        content = host::Content::open(dir.path() / "game", registry, problems);
        ASSERT_TRUE(content) << join(problems);
        // The renderer gets the content before the world opens a scene that may name model files.
        renderer->setContent(content.get());
        host::WorldSetup s;
        s.registry = &registry;
        s.content = content.get();
        // A wrapper in shownTo stands between world and renderer, but step() still reads pixels
        // from the renderer itself, so the wrapper has to pass the drawing on to it.
        s.renderer = shownTo ? shownTo : renderer.get();
        s.physics = physics;
        world = std::make_unique<host::GameWorld>(s);
        ASSERT_TRUE(world->openScene(0));
        // The first frame is already drawn when open() returns, so anything that should affect it,
        // such as setDrawDebugLines, has to be set earlier.
        step();
    }
    void step() {
        // A fixed step makes time countable in frames: 72 steps are one second, whatever the real
        // time taken.
        world->runFrame(1.0 / 72.0);
        int w = 0, h = 0;
        ASSERT_TRUE(renderer->readPixels(pixels, w, h));
        ASSERT_EQ(w, kW);
        ASSERT_EQ(h, kH);
    }
    /// From the top left.
    Px at(int x, int y) const {
        // Rows run from the top, three bytes a pixel without padding: (2, 2) starts at byte (2 *
        // 160 + 2) * 3 = 966. x must be in 0..kW-1 and y in 0..kH-1.
        const uint8_t* p = pixels.data() + (size_t(y) * kW + size_t(x)) * 3;
        return {p[0], p[1], p[2]};
    }
    Px center() const { return at(kW / 2, kH / 2); }

    Registry registry;
    TempDir dir;
    std::vector<std::string> problems;
    std::unique_ptr<host::Content> content;
    std::unique_ptr<GlRenderer> renderer;
    // Declared after content and renderer, both of which it was given as plain pointers, so that
    // it is also destroyed before them.
    std::unique_ptr<host::GameWorld> world;
    std::vector<uint8_t> pixels;
};

// kBlue is the background that kCamera sets, so a blue pixel means nothing was drawn there.
const Px kBlue{0, 0, 255}, kRed{255, 0, 0}, kGreen{0, 255, 0}, kWhite{255, 255, 255}, kBlack{0, 0, 0};

TEST_F(RenderTest, ARedBoxInTheMiddleOverTheCameraBackground) {
    // The box's front face is 4.5 m from the camera, where the view reaches about 2.6 m up from
    // its middle, so the half-metre to its edge is about 9 pixels. It covers the centre and stays
    // far from the corners.
    open(scene(std::string(kCamera) + "," + box("Box", "[0, 0, 0]", "[1, 0, 0, 1]")));
    EXPECT_TRUE(near(center(), kRed));
    EXPECT_TRUE(near(at(2, 2), kBlue));
    EXPECT_TRUE(near(at(kW - 3, kH - 3), kBlue));
    // Exactly one, because open() steps once and neither setup nor opening the scene may draw a
    // frame by itself.
    EXPECT_EQ(renderer->framesRendered(), 1);
}

TEST_F(RenderTest, TheProgramsOverlayDimsTheViewAndDrawsItsTextUntilCleared) {
    open(scene(kCamera));
    ASSERT_TRUE(near(at(2, kH - 3), kBlue));
    renderer->setOverlay("MMMMMMMM\nMMMMMMMM\nMMMMMMMM");
    step();
    EXPECT_TRUE(near(at(2, kH - 3), Px{0, 0, 64}, 2)) << "dimmed to 25 %";
    // Text: bright pixels where the background alone would be dim.
    int bright = 0;
    // The background has no red, dimmed or not, so any pixel with red above 128 must be text. Only
    // the top half is counted, as the text starts there.
    for (int y = 0; y < kH / 2; ++y)
        for (int x = 0; x < kW; ++x)
            if (at(x, y).r > 128) ++bright;
    EXPECT_GT(bright, 20);
    // Drawn again while paused, the overlay is not stacked on itself.
    renderer->redraw();
    int w = 0, h = 0;
    ASSERT_TRUE(renderer->readPixels(pixels, w, h));
    EXPECT_TRUE(near(at(2, kH - 3), Px{0, 0, 64}, 2));
    renderer->setOverlay("");
    step();
    EXPECT_TRUE(near(at(2, kH - 3), kBlue));

    // A passing note leaves the view alone but for a band of its own at the bottom.
    renderer->setOverlay("MM", false);
    step();
    EXPECT_TRUE(near(at(2, 2), kBlue)) << "the top is not dimmed";
    EXPECT_TRUE(near(at(2, kH - 3), kBlue)) << "nor the bottom corners";
    int noteBright = 0, topBright = 0;
    // Splits the bright pixels at row 45, so one pass shows both that the note is there and that
    // it stays out of the top half.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (at(x, y).r > 128) ++(y < kH / 2 ? topBright : noteBright);
    EXPECT_GT(noteBright, 5) << "the note is in the bottom half";
    EXPECT_EQ(topBright, 0);
}

// Where things land on screen: +x is right, +y is up, the camera looks along its +z.
struct Placement {
    const char* name;
    const char* cameraRotation;
    const char* boxPosition;
    int x, y;        // a pixel that shows the box
    int emptyX, emptyY;  // one that does not
};
// With a vertical view of 60 degrees, a box 6 m ahead sees 6 * tan 30 = 3.46 m from middle to
// edge, which is 45 pixels. 2 m sideways or up is then 26 pixels: x = 80 + 26 = 106, or y = 45 -
// 26 = 19. The empty pixel is the mirrored one, 54 or 71, so a flipped axis fails both checks. In
// the pitch case 5.2 m ahead * tan 30 is 3 m up, which puts the box in the centre.
const Placement kPlacements[] = {
    {"RightOfTheCameraIsRightInTheFrame", "[0, 0, 0]", "[2, 0, 1]", 106, 45, 54, 45},
    {"AboveIsUp", "[0, 0, 0]", "[0, 2, 1]", 80, 19, 80, 71},
    {"YawTurnsTowardsPlusX", "[0, 90, 0]", "[6, 0, -5]", 80, 45, 10, 45},
    {"NegativePitchLooksUp", "[-30, 0, 0]", "[0, 3, 0.2]", 80, 45, 80, 85},
};
// GoogleTest finds this by argument type and prints the case's name in messages instead of the
// bytes of the struct.
void PrintTo(const Placement& c, std::ostream* o) { *o << c.name; }
class RenderPlacement : public RenderTest, public ::testing::WithParamInterface<Placement> {};

TEST_P(RenderPlacement, BoxShowsWhereItShould) {
    const Placement& c = GetParam();
    // The camera is written out here because kCamera has no rotation to fill in. The box needs
    // only its centre near the chosen pixel, as it is several pixels wide.
    open(scene(std::string(R"({"name": "Cam", "position": [0, 0, -5], "rotation": )") + c.cameraRotation +
               R"(, "components": [{"type": "Camera", "background": [0, 0, 1, 1]}]},)" +
               box("Box", c.boxPosition, "[1, 0, 0, 1]")));
    EXPECT_TRUE(near(at(c.x, c.y), kRed)) << "box pixel";
    EXPECT_TRUE(near(at(c.emptyX, c.emptyY), kBlue)) << "empty pixel";
}
INSTANTIATE_TEST_SUITE_P(Render, RenderPlacement, ::testing::ValuesIn(kPlacements),
                         ByName());

TEST_F(RenderTest, FogTurnsFarObjectsToTheFogColourOnlyWhenEnabled) {
    // The far box is 40 m wide but 84.5 m away, so it spans about 18 pixels either side of the
    // centre. It leaves both the corner and the near box at x = 33 uncovered.
    const std::string objects = std::string(kCamera) + "," +
                                box("Far", "[0, 0, 80]", "[1, 1, 1, 1]", R"(, "scale": [40, 40, 1])") + "," +
                                box("Near", "[-3, 0, 0]", "[1, 1, 1, 1]", R"(, "scale": [0.5, 0.5, 0.5])");
    open(scene(objects, R"({"ambient": [1, 1, 1, 1], "fog": {"enabled": true, "color": [0, 1, 0, 1], "density": 0.1}})"));
    EXPECT_TRUE(near(center(), kGreen, 4)) << "far box in fog";
    const Px nearBox = at(33, 45);  // 5.6 m away: partly fogged
    // The bounds are wide on purpose of the check: the red must lie clearly between unfogged 255
    // and fully fogged 0, without fixing the exact falloff.
    EXPECT_GT(nearBox.r, 100);
    EXPECT_LT(nearBox.r, 200);
    // White and the fog colour both have full green, so mixing them lowers only red and blue.
    EXPECT_EQ(nearBox.g, 255);
    EXPECT_TRUE(near(at(2, 2), kBlue)) << "the background is not fogged";

    // Behaviours change the live fog; the next frame follows it.
    world->settings().fog.enabled = false;
    step();
    EXPECT_TRUE(near(center(), kWhite));
    EXPECT_TRUE(near(at(33, 45), kWhite));
}

struct Lighting {
    const char* name;
    const char* ambient;
    const char* light;  // an object, or empty
    Px want;
    int tol;
};
// The box's visible face looks towards -z, and an unrotated directional light shines along +z
// straight onto it; turned by 180 degrees it lights only the far side. Half intensity gives 255 *
// 0.5, about 128. The bulb at z = -2 is 1.5 m before the face at z = -0.5: with range 10 it loses
// little and gives 244, with range 1 it does not reach. In the case that adds up, red comes from
// the sun and green from the bulb, so each can be read apart.
const Lighting kLightings[] = {
    {"NoLightNoAmbientIsBlack", "[0, 0, 0, 1]", "", kBlack, 2},
    {"AmbientAlone", "[0.5, 0.5, 0.5, 1]", "", {128, 128, 128}, 2},
    {"DirectionalAlongTheViewLightsTheFacingSide", "[0, 0, 0, 1]",
     R"({"name": "Sun", "components": [{"type": "Light", "kind": "directional"}]})", kWhite, 2},
    {"DirectionalFromBehindLeavesItDark", "[0, 0, 0, 1]",
     R"({"name": "Sun", "rotation": [0, 180, 0], "components": [{"type": "Light", "kind": "directional"}]})", kBlack, 2},
    {"ColourAndIntensityScale", "[0, 0, 0, 1]",
     R"({"name": "Sun", "components": [{"type": "Light", "kind": "directional", "color": [1, 0, 0, 1], "intensity": 0.5}]})",
     {128, 0, 0}, 2},
    {"PointLightInRange", "[0, 0, 0, 1]",
     R"({"name": "Bulb", "position": [0, 0, -2], "components": [{"type": "Light", "range": 10}]})", {244, 244, 244}, 6},
    {"DirectionalAndPointAddUp", "[0, 0, 0, 1]",
     R"({"name": "Sun", "components": [{"type": "Light", "kind": "directional", "color": [1, 0, 0, 1], "intensity": 0.5}]},
        {"name": "Bulb", "position": [0, 0, -2], "components": [{"type": "Light", "color": [0, 1, 0, 1]}]})",
     {128, 244, 0}, 6},
    {"PointLightOutOfRange", "[0, 0, 0, 1]",
     R"({"name": "Bulb", "position": [0, 0, -2], "components": [{"type": "Light", "range": 1}]})", kBlack, 2},
    {"SwitchedOffLight", "[0, 0, 0, 1]",
     R"({"name": "Sun", "components": [{"type": "Light", "kind": "directional", "enabled": false}]})", kBlack, 2},
};
void PrintTo(const Lighting& c, std::ostream* o) { *o << c.name; }
class RenderLighting : public RenderTest, public ::testing::WithParamInterface<Lighting> {};

TEST_P(RenderLighting, FacingSideOfAWhiteBox) {
    const Lighting& c = GetParam();
    std::string objects = std::string(kCamera) + "," + box("Box", "[0, 0, 0]", "[1, 1, 1, 1]");
    // An empty light adds neither an object nor the comma before it, which keeps the scene valid
    // JSON.
    if (*c.light) objects += std::string(",") + c.light;
    // This replaces the default settings, so the ambient of the case is the only light besides its
    // own objects.
    open(scene(objects, std::string(R"({"ambient": )") + c.ambient + "}"));
    EXPECT_TRUE(near(center(), c.want, c.tol));
}
INSTANTIATE_TEST_SUITE_P(Render, RenderLighting, ::testing::ValuesIn(kLightings),
                         ByName());

// The rig stands before the green box, the camera before the red one.
const std::string kTwoBoxes = box("Red", "[0, 0, 0]", "[1, 0, 0, 1]") + "," + box("Green", "[20, 0, 0]", "[0, 1, 0, 1]");
// Sets no background, so a frame seen from the rig has the default one, (26, 26, 31), in its
// corner. That tells it apart from kCamera's blue.
const std::string kRig = R"({"name": "Player", "position": [20, 0, -5], "components": [{"type": "VrCameraRig"}]})";
struct ViewSource {
    const char* name;
    std::string objects;
    Px center, corner;
};
// The centre tells which viewpoint was used and the corner whose background. In the first case the
// camera comes earlier in the scene and still loses to the rig; in the second, choosing the later
// camera would show green.
const ViewSource kViewSources[] = {
    {"TheRigsEyeWins", std::string(kCamera) + "," + kTwoBoxes + "," + kRig, kGreen, {26, 26, 31}},
    {"ThenTheFirstCamera",
     std::string(kCamera) + "," + kTwoBoxes +
         R"(, {"name": "Second", "position": [20, 0, -5], "components": [{"type": "Camera"}]})",
     kRed, kBlue},
    // No camera at all: from (0, 1, -10) along +z, over the default background.
    {"ElseADefaultView", box("Up", "[0, 1, 0]", "[1, 0, 0, 1]"), kRed, {26, 26, 31}},
};
void PrintTo(const ViewSource& c, std::ostream* o) { *o << c.name; }
class RenderView : public RenderTest, public ::testing::WithParamInterface<ViewSource> {};

TEST_P(RenderView, CentreAndCorner) {
    open(scene(GetParam().objects));
    EXPECT_TRUE(near(center(), GetParam().center));
    EXPECT_TRUE(near(at(2, 2), GetParam().corner));
}
INSTANTIATE_TEST_SUITE_P(Render, RenderView, ::testing::ValuesIn(kViewSources),
                         ByName());

TEST_F(RenderTest, OnlyLiveRenderersAreDrawn) {
    // The two green boxes stand at z = -1, between the camera and the red one, so if either were
    // drawn the centre would be green.
    open(scene(std::string(kCamera) + "," + box("Box", "[0, 0, 0]", "[1, 0, 0, 1]") + "," +
               R"({"name": "Off", "position": [0, 0, -1], "components": [
                   {"type": "MeshRenderer", "mesh": "box", "color": [0, 1, 0, 1], "enabled": false}]},
                  {"name": "Hidden", "active": false, "position": [0, 0, -1], "components": [
                   {"type": "MeshRenderer", "mesh": "box", "color": [0, 1, 0, 1]}]})"));
    EXPECT_TRUE(near(center(), kRed)) << "a switched-off renderer or object in front draws nothing";

    GameObject* b = world->find("Box");
    ASSERT_TRUE(b);
    // Switched at the object first and at the component further down, since either alone must stop
    // the drawing and either must bring it back.
    b->setActive(false);
    step();
    EXPECT_TRUE(near(center(), kBlue));
    b->setActive(true);
    step();
    EXPECT_TRUE(near(center(), kRed));
    b->getComponent<MeshRenderer>()->setEnabled(false);
    step();
    EXPECT_TRUE(near(center(), kBlue));
    // Enabled again before the destroy, so that the blue at the end can only come from the object
    // being gone.
    b->getComponent<MeshRenderer>()->setEnabled(true);
    world->destroy(*b);
    // Destruction takes effect after the frame in which it was asked for, so one frame is run
    // without looking at its pixels before the one that is checked.
    world->runFrame(1.0 / 72.0);  // still there in the frame of the request
    step();
    EXPECT_TRUE(near(center(), kBlue));
}

/// Holds a collider by reference and touches it every frame it is there.
class ColliderWatcher final : public Behaviour {
public:
    SENDERO_CLASS(ColliderWatcher);
    // Set by the test after the scene is open, so it is empty in the first frame and nothing is
    // recorded then.
    Ref<Collider> held;
    std::vector<int> seen;  // frames in which the reference was there
    template <class V> void describe(V& v) { v.field("held", held); }
    void onUpdate() override {
        // get() gives null once the collider is gone, so a frame number is added only while the
        // reference resolves and the collider is enabled.
        if (Collider* c = held.get()) {
            if (c->enabled()) seen.push_back(time().frameCount);
        }
    }
};

/// Passes everything on to the renderer except what says a component has gone, as a
/// system with a missed notification would.
class Forgetful final : public host::RenderSystem {
public:
    // Keeps only a reference, so the wrapped renderer has to outlive this object.
    explicit Forgetful(host::RenderSystem& to) : to_(to) {}
    void watchSettings(const SceneSettings* s) override { to_.watchSettings(s); }
    void sceneOpened(const SceneSettings& s) override { to_.sceneOpened(s); }
    void sceneLive() override { to_.sceneLive(); }
    void componentAwake(Component& c) override { to_.componentAwake(c); }
    void componentState(Component& c, bool live) override {
        // Live components are reported on; the report that one is no longer live is dropped. The
        // renderer therefore has to find out by itself that what it holds is gone.
        if (live) to_.componentState(c, live);
    }
    void renderFrame() override { to_.renderFrame(); }
    void renderOverlays(const host::Overlays& o) override { to_.renderOverlays(o); }

private:
    host::RenderSystem& to_;
};

TEST_F(RenderTest, AnObjectWhoseColliderABehaviourTheRendererAndThePhysicsHoldIsGoneForAllOfThem) {
    // Has to come before open(), because the scene text names this type.
    registry.add<ColliderWatcher>();
    // This wrapper and the physics are locals, so they end with the test body, before TearDown()
    // would release the world that points to them.
    Forgetful forgetful(*renderer);
    host::BulletPhysics physics;
    open(scene(std::string(kCamera) + "," +
               R"({"name": "Target", "components": [
                   {"type": "MeshRenderer", "mesh": "box", "color": [1, 0, 0, 1]},
                   {"type": "SphereCollider", "radius": 0.5}]},
                  {"name": "Watcher", "components": [{"type": "ColliderWatcher"}]})"),
         {}, &forgetful, &physics);
    GameObject* target = world->find("Target");
    ASSERT_TRUE(target);
    auto* watcher = world->find("Watcher")->getComponent<ColliderWatcher>();
    // A third holder, outside the world and the renderer, to check that a plain reference in a
    // test follows the same rule.
    Ref<Collider> mine(target->getComponent<Collider>());
    watcher->held = mine;
    const Vec3 eye(0, 0, -5), ahead(0, 0, 1);
    RaycastHit hit;
    // The ray starts at the camera and meets the 0.5 m sphere after 4.5 m, well within the 10 m
    // limit. This first hit proves that the miss at the end means something.
    ASSERT_TRUE(world->physics().raycast(eye, ahead, 10, &hit));
    EXPECT_EQ(hit.collider, mine.get());
    step();
    EXPECT_TRUE(near(center(), kRed));

    world->destroy(*target);
    step();
    // Read after the step, so it is the number of the frame that just ran, the last one in which
    // the target existed.
    const int destroyedIn = world->clock().frameCount;
    EXPECT_TRUE(near(center(), kRed)) << "still drawn in the frame of the request";
    ASSERT_FALSE(watcher->seen.empty());
    EXPECT_EQ(watcher->seen.back(), destroyedIn) << "still there for the behaviour in that frame";

    // What takes its memory now must not be mistaken for it by anyone holding it.
    GameObject& other = world->createObject("Other");
    other.addComponent<SphereCollider>();
    other.node().setPosition({0, 0, 20});
    for (int i = 0; i < 3; ++i) step();
    EXPECT_TRUE(near(center(), kBlue)) << "the renderer, never told, drops what it held";
    EXPECT_EQ(watcher->seen.back(), destroyedIn) << "absent for the behaviour after that frame";
    // Both references read as empty although nobody cleared them.
    EXPECT_FALSE(mine);
    EXPECT_FALSE(watcher->held);
    // Using a reference whose target is gone throws instead of touching freed memory. The cast to
    // void only silences the unused value.
    EXPECT_THROW((void)mine->isTrigger, MissingReference);
    EXPECT_FALSE(world->physics().raycast(eye, ahead, 10, &hit)) << "the physics no longer has it";
    world.reset();  // before the physics and the wrapper it was given, which end here
}

TEST_F(RenderTest, ImagesTintTheFrameLinesShowTheirColourHalfClearBoxesBlend) {
    open(scene(std::string(kCamera) + "," + box("Box", "[0, 0, 0]", "[1, 0, 0, 0.5]") + "," +
               R"({"name": "Line", "components": [{"type": "LineRenderer", "width": 0.2, "color": [0, 1, 0, 1],
                   "positions": [[-5, 1, 0], [5, 1, 0]]}]},
                  {"name": "Fade", "components": [{"type": "UiImage", "color": [0, 0, 0, 0.5]}]})"));
    // Half-clear red over blue, then half-black over all of it.
    EXPECT_TRUE(near(center(), {64, 0, 64}, 3));
    EXPECT_TRUE(near(at(2, 2), {0, 0, 128}, 3));
    // The line crosses the frame 1 m above the box's centre.
    const int lineY = int((1.0 - (1.0 / 5.0) / std::tan(glm::radians(30.0))) / 2.0 * kH);
    // Full green, halved to 128 by the black image that is drawn over the lines too.
    EXPECT_TRUE(near(at(20, lineY), {0, 128, 0}, 3));
}

TEST_F(RenderTest, AScreenFadeCoversTheFrameItWasDrawnIn) {
    // The fade's first colour is set when it starts; the frame is drawn with it.
    open(scene(std::string(kCamera) + "," + box("Box", "[0, 0, 0]", "[1, 0, 0, 1]") + "," +
               R"({"name": "Head", "components": [{"type": "VRFadeScript", "fadeTime": 10, "fadeColor": [0, 1, 0, 1]}]})"));
    EXPECT_TRUE(near(center(), kGreen, 3)) << "the overlay hides the box";
    EXPECT_TRUE(near(at(2, 2), kGreen, 3));
    // 360 steps of 1/72 s are 5 s of the 10 s fade. Half green over the red box then gives about
    // (128, 128, 0); the wider tolerance allows for a frame more or less.
    for (int i = 0; i < 360; ++i) step();  // half the fade: alpha about 0.5
    EXPECT_TRUE(near(center(), {128, 128, 0}, 6));
}

TEST_F(RenderTest, TextIsDrawnFromTheTop) {
    open(scene(std::string(kCamera) + R"(, {"name": "Title", "components": [
        {"type": "UiText", "text": "MMMM", "fontSize": 30, "color": [1, 1, 1, 1]}]})"));
    int lit = 0;
    for (int y = 0; y < kH / 2; ++y)
        for (int x = 0; x < kW; ++x) lit += at(x, y).r > 128;
    // No lit pixel at all is taken as a missing font and skips the test, so the check below only
    // judges how much text there is.
    if (lit == 0) GTEST_SKIP() << "no UI font on this machine";
    EXPECT_GT(lit, 50);
    // Looks along one whole row near the bottom edge, which has to stay plain background.
    for (int x = 0; x < kW; ++x) EXPECT_TRUE(near(at(x, kH - 2), kBlue)) << "text below the top half at " << x;
}

/// A 2 m square facing -z at the origin, red, as glTF with its data in a .bin beside it.
std::map<std::string, std::string> quadModel(size_t indexCount = 6) {
    const float pos[] = {-1, -1, 0, -1, 1, 0, 1, 1, 0, 1, -1, 0};
    const float nrm[] = {0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1};
    const uint16_t idx[] = {0, 1, 2, 0, 2, 3};
    // Four vertices of three floats are 48 bytes, twice, and six 16-bit indices are 12, together
    // 108. The offsets 48 and 96 below and the lengths in the JSON repeat these sizes and have to
    // change with them.
    std::string bin(sizeof pos + sizeof nrm + sizeof idx, '\0');
    std::memcpy(bin.data(), pos, sizeof pos);
    std::memcpy(bin.data() + 48, nrm, sizeof nrm);
    std::memcpy(bin.data() + 96, idx, sizeof idx);
    std::ostringstream g;
    g << R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}], "nodes": [{"mesh": 0}],
      "meshes": [{"primitives": [{"attributes": {"POSITION": 0, "NORMAL": 1}, "indices": 2, "material": 0}]}],
      "materials": [{"pbrMetallicRoughness": {"baseColorFactor": [1, 0, 0, 1]}}],
      "buffers": [{"uri": "quad.bin", "byteLength": 108}],
      "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 48}, {"buffer": 0, "byteOffset": 48, "byteLength": 48},
                      {"buffer": 0, "byteOffset": 96, "byteLength": 12}],
      "accessors": [{"bufferView": 0, "componentType": 5126, "count": 4, "type": "VEC3", "min": [-1, -1, 0], "max": [1, 1, 0]},
                    {"bufferView": 1, "componentType": 5126, "count": 4, "type": "VEC3"},
                    {"bufferView": 2, "componentType": 5123, "count": )"
      << indexCount << R"(, "type": "SCALAR"}]})";
    return {{"models/quad.gltf", g.str()}, {"models/quad.bin", bin}};
}

TEST_F(RenderTest, ModelFilesAreDrawnAndUnreadableOnesDrawNothing) {
    std::string why;
    // Asks for a file that is not there just to read the reason: one particular text means model
    // reading is not built in, and any other failure is expected here.
    if (!host::render::loadModel("none.gltf", why) && why == "this build reads no model files") GTEST_SKIP() << why;
    auto files = quadModel();
    files["models/broken.gltf"] = quadModel(60).at("models/quad.gltf");  // indices past the buffer
    // A good model, but outside the content folder.
    files["../outside.gltf"] = files.at("models/quad.gltf");
    // The data file is put outside as well, so the model there is complete and only its place can
    // be the reason it is not drawn.
    files["../quad.bin"] = files.at("models/quad.bin");
    std::string objects = std::string(kCamera) + R"(, {"name": "Quad", "components": [
        {"type": "MeshRenderer", "mesh": "models/quad.gltf", "color": [1, 1, 1, 1]}]})";
    // The bad models stand at z = -2, between the camera and the good quad, so anything drawn for
    // one of them would hide the red centre.
    for (const char* bad : {"models/broken.gltf", "models/missing.glb", "../outside.gltf"})
        objects += std::string(R"(, {"name": "Bad", "position": [0, 0, -2], "components": [
            {"type": "MeshRenderer", "mesh": ")") + bad + R"(", "color": [0, 1, 0, 1]}]})";
    open(scene(objects), files);
    EXPECT_TRUE(near(center(), kRed)) << "the model's material colour, its front towards the camera";
    EXPECT_TRUE(near(at(2, 2), kBlue));
}

TEST_F(RenderTest, AModelNoSceneOfTheLastFourDrewLeavesTheGpuAndComesBackWhenDrawnAgain) {
    std::string why;
    if (!host::render::loadModel("none.gltf", why) && why == "this build reads no model files") GTEST_SKIP() << why;
    auto files = quadModel();
    // Takes the place of the one-scene catalogue that open() writes first. Scene 0 is the one with
    // the quad, scene 1 has only the camera.
    files["catalogue.json"] = R"({"scenes": [{"name": "Test"}, {"name": "Empty"}]})";
    files["scenes/Empty.json"] = scene(kCamera);
    open(scene(std::string(kCamera) + R"(, {"name": "Quad", "components": [
        {"type": "MeshRenderer", "mesh": "models/quad.gltf", "color": [1, 1, 1, 1]}]})"),
         files);
    ASSERT_TRUE(near(center(), kRed));
    // After the first scene and three empty ones, the one that drew the quad is still among the
    // last four, so the model stays. Opening the same empty scene again counts each time.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(world->openScene(1));
        step();
        EXPECT_TRUE(renderer->holdsModel("models/quad.gltf")) << "a return soon after finds it: " << i;
    }
    // The fourth empty scene pushes the quad's scene out of the last four, and the model is let
    // go.
    ASSERT_TRUE(world->openScene(1));
    step();
    EXPECT_FALSE(renderer->holdsModel("models/quad.gltf"));
    ASSERT_TRUE(world->openScene(0));
    step();
    EXPECT_TRUE(near(center(), kRed)) << "uploaded again";
    // Dropping the model and loading it again must not be reported as a problem.
    EXPECT_TRUE(problems.empty()) << join(problems);
}

TEST_F(RenderTest, NoScreenshotBeforeTheFirstFrame) {
    std::string why;
    // open() is not called, so the renderer exists but has drawn nothing. It has to give the
    // reason and leave no file behind.
    EXPECT_FALSE(renderer->writeScreenshot((dir.path() / "s.png").string(), why));
    EXPECT_EQ(why, "no frame was rendered");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "s.png"));
}

// ---------------------------------------------------------------------------
// Geometry on the CPU.

struct Shape {
    const char* name;
    // Half the size along each axis around the origin: the capsule is 2 m tall, the plane 10 m by
    // 10 m and flat.
    Vec3 halfExtent;
    // True for solids around the origin, where outward means away from the middle. For the flat
    // plane that says nothing, so its faces are checked to point up instead.
    bool closed;
};
const Shape kShapes[] = {
    {"box", {0.5f, 0.5f, 0.5f}, true},
    {"sphere", {0.5f, 0.5f, 0.5f}, true},
    {"capsule", {0.5f, 1.0f, 0.5f}, true},
    {"plane", {5, 0, 5}, false},
};
void PrintTo(const Shape& c, std::ostream* o) { *o << c.name; }
class BuiltinMesh : public ::testing::TestWithParam<Shape> {};

TEST_P(BuiltinMesh, FillsItsBoundsAndFacesOutward) {
    const Shape& s = GetParam();
    auto m = host::render::builtinMesh(s.name);
    ASSERT_TRUE(m);
    ASSERT_FALSE(m->indices.empty());
    ASSERT_EQ(m->indices.size() % 3, 0u);
    // Started the wrong way round, so the first vertex sets both bounds.
    Vec3 lo(1e9f), hi(-1e9f);
    for (auto& v : m->vertices) {
        lo = glm::min(lo, v.position);
        hi = glm::max(hi, v.position);
        // Unit length matters because the facing test below sums the normals, and lighting works
        // from them.
        EXPECT_NEAR(glm::length(v.normal), 1.0f, 1e-4f);
    }
    for (int a = 0; a < 3; ++a) {
        EXPECT_NEAR(hi[a], s.halfExtent[a], 1e-4f) << "axis " << a;
        EXPECT_NEAR(lo[a], -s.halfExtent[a], 1e-4f) << "axis " << a;
    }
    for (size_t t = 0; t < m->indices.size(); t += 3) {
        ASSERT_LT(m->indices[t + 2], m->vertices.size());
        const auto& a = m->vertices[m->indices[t]];
        const auto& b = m->vertices[m->indices[t + 1]];
        const auto& c = m->vertices[m->indices[t + 2]];
        // By the right-hand rule this points to the side from which a, b, c run counter-clockwise;
        // its length is twice the triangle's area.
        const Vec3 face = glm::cross(b.position - a.position, c.position - a.position);
        // Where a ring of vertices meets in one point, triangles can have no area and so no
        // direction to judge.
        if (glm::length(face) < 1e-9f) continue;  // a sliver at a pole
        // Counter-clockwise from outside: along the corner normals, away from the middle.
        EXPECT_GT(glm::dot(face, a.normal + b.normal + c.normal), 0) << "triangle " << t / 3;
        // The closed shapes are convex and centred on the origin, so the middle of an outward face
        // and its direction point the same way.
        const Vec3 mid = (a.position + b.position + c.position) / 3.0f;
        if (s.closed) EXPECT_GT(glm::dot(face, mid), 0) << "triangle " << t / 3;
        else EXPECT_GT(face.y, 0);
    }
}
INSTANTIATE_TEST_SUITE_P(Render, BuiltinMesh, ::testing::ValuesIn(kShapes),
                         ByName());

TEST(BuiltinMesh, OtherNamesAreNotBuiltIn) {
    // Names are matched exactly: there is no alias for the box, a path is not one, and the capital
    // in "Box" is enough to refuse it.
    EXPECT_FALSE(host::render::builtinMesh("cube"));
    EXPECT_FALSE(host::render::builtinMesh("models/box.glb"));
    EXPECT_FALSE(host::render::isBuiltinMesh("Box"));
}

// Compared as a whole with the reason loadModel gives, so it has to match that text to the letter.
const char* kNoModels = "this build reads no model files";

TEST(ModelFile, ReadsTrianglesMirroredIntoThisWorldAndRefusesBrokenData) {
    TempDir d;
    for (auto& [rel, text] : quadModel()) d.write(rel, text);
    std::string why;
    auto m = host::render::loadModel(d.path() / "models/quad.gltf", why);
    // Only this reason skips the test; with any other, the assertion below fails and shows it.
    if (why == kNoModels) GTEST_SKIP() << why;
    ASSERT_TRUE(m) << why;
    ASSERT_EQ(m->vertices.size(), 4u);
    ASSERT_EQ(m->indices.size(), 6u);
    // glTF's +x is this world's -x; the faces still wind counter-clockwise from outside.
    EXPECT_EQ(m->vertices[0].position, Vec3(1, -1, 0));
    // The vertex colour comes from the material's base colour, since the file has no colours of
    // its own.
    EXPECT_EQ(m->vertices[0].color, Vec3(1, 0, 0));
    for (size_t t = 0; t < 6; t += 3) {
        const Vec3 a = m->vertices[m->indices[t]].position, b = m->vertices[m->indices[t + 1]].position,
                   c = m->vertices[m->indices[t + 2]].position;
        // Mirroring one axis turns every triangle over, so the reader has to swap the winding as
        // well. If it mirrored only the positions, this would come out positive.
        EXPECT_LT(glm::cross(b - a, c - a).z, 0) << "faces -z";
        EXPECT_EQ(m->vertices[m->indices[t]].normal, Vec3(0, 0, -1));
    }

    struct Bad {
        const char* what;
        std::string gltf;
    };
    const std::string good = quadModel().at("models/quad.gltf");
    auto edit = [&](const std::string& from, const std::string& to) {
        std::string s = good;
        // Replaces the first match only. If from is no longer in the model text, find() gives npos
        // and replace() throws, so a case cannot quietly turn into a test of the good file.
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    // Each case breaks one thing: 40 positions need 480 bytes of a 48-byte view, a view from 96 of
    // 1200 bytes runs past the 108 there are, accessor 9 does not exist among three, and a node
    // that is its own child would make a plain walk never end.
    const Bad bads[] = {
        {"indices past the buffer", quadModel(60).at("models/quad.gltf")},
        {"positions past the buffer", edit(R"("count": 4, "type": "VEC3", "min")", R"("count": 40, "type": "VEC3", "min")")},
        {"a view past the buffer", edit(R"("byteOffset": 96, "byteLength": 12)", R"("byteOffset": 96, "byteLength": 1200)")},
        {"a missing accessor", edit(R"("POSITION": 0)", R"("POSITION": 9)")},
        {"a node cycle", edit(R"("nodes": [{"mesh": 0}])", R"("nodes": [{"mesh": 0, "children": [0]}])")},
        {"not JSON", "{"},
    };
    for (const Bad& b : bads) {
        // Written beside the good quad.bin, so the data can be found and only the JSON can be at
        // fault.
        d.write("models/bad.gltf", b.gltf);
        // Emptied for each case, so that a reason left by the one before cannot pass for a new
        // one.
        why.clear();
        EXPECT_FALSE(host::render::loadModel(d.path() / "models/bad.gltf", why)) << b.what;
        EXPECT_FALSE(why.empty()) << b.what;
    }
    // An index naming a vertex that is not there.
    std::string bin = quadModel().at("models/quad.bin");
    const uint16_t far = 7;
    // Byte 98 is the second index: the indices start at 96 and take two bytes each. It turns from
    // 1 into 7 while only vertices 0 to 3 exist. The JSON is the good one, so the sizes all fit
    // and only a check of the values can notice.
    std::memcpy(bin.data() + 98, &far, 2);
    d.write("models/quad.bin", bin);
    EXPECT_FALSE(host::render::loadModel(d.path() / "models/quad.gltf", why));
    EXPECT_THAT(why, HasSubstr("index"));
    EXPECT_FALSE(host::render::loadModel(d.path() / "models/none.glb", why));
}

// ---------------------------------------------------------------------------
// The window's keyboard and mouse.

TEST(DesktopKeys, SdlKeysGetTheNamesTheInputStateKnows) {
    // Covers the groups that need their own naming: left and right modifiers, the number pad in
    // brackets apart from the main digits, and the two Enter keys with different names.
    const std::pair<SDL_Keycode, const char*> cases[] = {
        {SDLK_ESCAPE, "escape"},    {SDLK_SPACE, "space"},       {SDLK_w, "w"},
        {SDLK_0, "0"},              {SDLK_LSHIFT, "left shift"}, {SDLK_RCTRL, "right ctrl"},
        {SDLK_PAGEUP, "page up"},   {SDLK_CAPSLOCK, "caps lock"}, {SDLK_KP_0, "[0]"},
        {SDLK_KP_7, "[7]"},         {SDLK_KP_PLUS, "[+]"},       {SDLK_F1, "f1"},
        {SDLK_F12, "f12"},          {SDLK_F15, "f15"},           {SDLK_RETURN, "return"},
        {SDLK_KP_ENTER, "enter"},   {SDLK_BACKQUOTE, "`"},       {SDLK_PRINTSCREEN, "print screen"},
    };
    for (auto [key, name] : cases) {
        EXPECT_EQ(host::render::keyNameOf(key), name);
        // The name must also be known on the receiving side; matching only the expected text would
        // not show that the two agree.
        EXPECT_TRUE(host::isKeyName(name)) << name;
    }
    // SDL's letter codes are the ASCII ones and follow each other, so a plain count goes through
    // the alphabet.
    for (SDL_Keycode k = SDLK_a; k <= SDLK_z; ++k) EXPECT_TRUE(host::isKeyName(host::render::keyNameOf(k)));
    // A key without a counterpart gets an empty name.
    EXPECT_EQ(host::render::keyNameOf(SDLK_MENU), "");
}

SDL_Event keyEvent(SDL_Keycode k, bool down, bool repeat = false) {
    SDL_Event e;
    // Clears the whole union, so the fields a test does not set are zero and not leftovers from
    // the stack.
    std::memset(&e, 0, sizeof e);
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = k;
    e.key.repeat = repeat ? 1 : 0;
    return e;
}

SDL_Event mouseEvent(uint8_t button, bool down, int x, int y) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    return e;
}

// Only the kind of window event is set; the window id stays zero.
SDL_Event windowEvent(SDL_WindowEventID id) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_WINDOWEVENT;
    e.window.event = uint8_t(id);
    return e;
}

TEST(DesktopKeys, KeysAndMouseBecomeKeysAxesButtonsAndPointers) {
    host::InputState in;
    host::render::DesktopInput desk(in);
    // Events are handed over first and become visible with the next beginFrame(). The 720 is the
    // window height, needed to turn SDL's y, counted from the top, into one counted from the
    // bottom.
    desk.handle(keyEvent(SDLK_d, true), 720);
    desk.handle(keyEvent(SDLK_UP, true), 720);
    desk.handle(keyEvent(SDLK_SPACE, true), 720);
    in.beginFrame();
    EXPECT_TRUE(in.keyDown("d"));
    EXPECT_EQ(in.axis("Horizontal"), 1.0f);
    EXPECT_EQ(in.axis("Vertical"), 1.0f);
    EXPECT_TRUE(in.buttonDown("Jump"));
    EXPECT_FALSE(in.button("Fire1"));

    // Opposite keys cancel; the arrow and the letter of one direction do not add up.
    desk.handle(keyEvent(SDLK_a, true), 720);
    desk.handle(keyEvent(SDLK_w, true), 720);
    desk.handle(keyEvent(SDLK_d, true, true), 720);  // a repeat is no new press
    // d, up and space are still held from the frame before, so now a meets d and w joins up.
    in.beginFrame();
    EXPECT_EQ(in.axis("Horizontal"), 0.0f);
    EXPECT_EQ(in.axis("Vertical"), 1.0f);
    EXPECT_FALSE(in.keyDown("d"));
    EXPECT_TRUE(in.key("d"));
    EXPECT_TRUE(in.button("Jump"));
    EXPECT_FALSE(in.buttonDown("Jump"));

    desk.handle(keyEvent(SDLK_d, false), 720);
    desk.handle(keyEvent(SDLK_UP, false), 720);
    desk.handle(keyEvent(SDLK_w, false), 720);
    // With d, up and w let go, a is the one still held sideways and s the only one for the
    // vertical axis, so both read -1.
    desk.handle(keyEvent(SDLK_s, true), 720);
    in.beginFrame();
    EXPECT_TRUE(in.keyUp("d"));
    EXPECT_EQ(in.axis("Horizontal"), -1.0f);
    EXPECT_EQ(in.axis("Vertical"), -1.0f);

    // Fire1: the left button or left ctrl; a press and release in one frame are both seen.
    desk.handle(mouseEvent(SDL_BUTTON_LEFT, true, 100, 20), 720);
    desk.handle(mouseEvent(SDL_BUTTON_LEFT, false, 100, 20), 720);
    // Pressed and not released, so pointer 1 stays held until the focus is lost below.
    desk.handle(mouseEvent(SDL_BUTTON_RIGHT, true, 100, 20), 720);
    in.beginFrame();
    EXPECT_TRUE(in.buttonDown("Fire1"));
    EXPECT_TRUE(in.buttonUp("Fire1"));
    EXPECT_TRUE(in.pointerDown(0));
    EXPECT_TRUE(in.pointerUp(0));
    EXPECT_TRUE(in.pointer(1));
    EXPECT_FALSE(in.pointer(2));
    // 720 - 20 = 700, while x is passed on as it is.
    EXPECT_EQ(in.pointerPosition(), Vec2(100, 700)) << "from the bottom left";
    desk.handle(keyEvent(SDLK_LCTRL, true), 720);
    in.beginFrame();
    // A new press, as the mouse button that also stands for Fire1 was released in the frame
    // before.
    EXPECT_TRUE(in.buttonDown("Fire1"));

    // Losing the focus lets go of everything held; closing asks to quit.
    EXPECT_FALSE(desk.closeRequested());
    // At this point a, s, space, left ctrl and the right mouse button are held, and no release is
    // ever sent for them, as happens when another window takes the focus.
    desk.handle(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST), 720);
    in.beginFrame();
    EXPECT_FALSE(in.key("a"));
    EXPECT_FALSE(in.button("Fire1"));
    EXPECT_FALSE(in.button("Jump"));
    EXPECT_FALSE(in.pointer(1));
    EXPECT_EQ(in.axis("Horizontal"), 0.0f);
    desk.handle(windowEvent(SDL_WINDOWEVENT_CLOSE), 720);
    EXPECT_TRUE(desk.closeRequested());
}

// what means something different for each type: the axis, the id of the removed device, or
// otherwise the button. value counts for axis motion only.
SDL_Event padEvent(Uint32 type, int what, int value = 0) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = type;
    if (type == SDL_CONTROLLERAXISMOTION) {
        e.caxis.axis = uint8_t(what);
        e.caxis.value = Sint16(value);
    } else if (type == SDL_CONTROLLERDEVICEREMOVED) {
        e.cdevice.which = what;
    } else {
        e.cbutton.button = uint8_t(what);
    }
    return e;
}

// A gamepad plugged into the computer walks a level made for the runtime's gamepad.
TEST(DesktopKeys, AGamepadIsTheRuntimesGamepad) {
    host::InputState in;
    host::SimVr vr{HeadsetModel::Rift};
    // The writer passes input on to both states, the desktop's and the headset's; the headset
    // emulation and the event reader are built on top of it and refer to what is declared above.
    host::InputWriter out{in, &vr};
    host::DesktopVr headset{out, HeadsetModel::Rift};
    host::render::DesktopInput desk(out, &headset);
    // Both states take over their input at the start of a frame, so they are moved on together.
    auto frame = [&] {
        in.beginFrame();
        vr.beginFrame();
    };
    const Vec2 rest(0);
    // A stick resting a little off centre reads as centred; pushed up it reads up (SDL's y is down).
    desk.handle(padEvent(SDL_CONTROLLERAXISMOTION, SDL_CONTROLLER_AXIS_LEFTX, 2000), 720);
    desk.handle(padEvent(SDL_CONTROLLERAXISMOTION, SDL_CONTROLLER_AXIS_LEFTY, -3000), 720);
    frame();
    EXPECT_EQ(vr.axis2D(Axis2D::PrimaryThumbstick, Controller::Gamepad), rest);
    desk.handle(padEvent(SDL_CONTROLLERAXISMOTION, SDL_CONTROLLER_AXIS_LEFTY, -32768), 720);
    desk.handle(padEvent(SDL_CONTROLLERAXISMOTION, SDL_CONTROLLER_AXIS_RIGHTX, 32767), 720);
    desk.handle(padEvent(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_LEFTSHOULDER), 720);
    desk.handle(padEvent(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_A), 720);
    frame();
    // Still exactly 0 sideways, although the stick last reported 2000 there, and exactly 1 up from
    // SDL's lowest value.
    EXPECT_EQ(vr.axis2D(Axis2D::PrimaryThumbstick, Controller::Gamepad), Vec2(0, 1));
    EXPECT_EQ(vr.axis2D(Axis2D::SecondaryThumbstick, Controller::Gamepad), Vec2(1, 0));
    EXPECT_TRUE(vr.getDown(Button::PrimaryShoulder, Controller::Gamepad));
    EXPECT_TRUE(vr.getDown(Button::One, Controller::Gamepad));
    EXPECT_FALSE(vr.get(Button::One, Controller::RTouch)) << "the hands are the keys' and the mouse's";
    desk.handle(padEvent(SDL_CONTROLLERBUTTONUP, SDL_CONTROLLER_BUTTON_LEFTSHOULDER), 720);
    frame();
    EXPECT_TRUE(vr.getUp(Button::PrimaryShoulder, Controller::Gamepad));

    // Unplugged with a button held and the stick pushed: nothing stays held.
    desk.handle(padEvent(SDL_CONTROLLERDEVICEREMOVED, 7), 720);
    frame();
    EXPECT_FALSE(vr.get(Button::One, Controller::Gamepad));
    EXPECT_EQ(vr.axis2D(Axis2D::PrimaryThumbstick, Controller::Gamepad), rest);
    EXPECT_EQ(vr.axis2D(Axis2D::SecondaryThumbstick, Controller::Gamepad), rest);

    // The window losing the focus lets go of the gamepad too.
    desk.handle(padEvent(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_DPAD_UP), 720);
    desk.handle(padEvent(SDL_CONTROLLERAXISMOTION, SDL_CONTROLLER_AXIS_LEFTX, -32768), 720);
    frame();
    ASSERT_TRUE(vr.get(Button::Up, Controller::Gamepad));
    EXPECT_EQ(vr.axis2D(Axis2D::PrimaryThumbstick, Controller::Gamepad), Vec2(-1, 0));
    desk.handle(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST), 720);
    frame();
    EXPECT_FALSE(vr.get(Button::Up, Controller::Gamepad));
    EXPECT_EQ(vr.axis2D(Axis2D::PrimaryThumbstick, Controller::Gamepad), rest);
}

TEST(DesktopWindow, NoWindowWithoutARealDisplay) {
    // The test environment names SDL's offscreen driver.
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    // With a real driver this would open a window, so the test runs only where the environment
    // rules that out.
    if (!driver || std::string(driver) != "offscreen") GTEST_SKIP() << "SDL_VIDEODRIVER is not offscreen";
    EXPECT_FALSE(host::render::displayNamed());
    // Filled beforehand, so that finding it empty shows open() cleared it: having no display is
    // not reported as an error.
    std::string why = "x";
    EXPECT_EQ(host::render::DesktopWindow::open("t", 64, 64, why), nullptr);
    EXPECT_EQ(why, "");
}

// ---------------------------------------------------------------------------
// What behaviours draw over the frame beside screen quads: GUI labels and debug lines.

class Overlayer final : public Behaviour {
public:
    SENDERO_CLASS(Overlayer);
    template <class V> void describe(V&) {}
    // A red line across the view, 1 m in front of the camera.
    void onUpdate() override { host().render().drawDebugLine({-5, 0, -4}, {5, 0, -4}, {1, 0, 0, 1}); }
    void onGui() override { host().render().guiLabel({10, 10, 60, 20}, "MMMMMMMM"); }
};

TEST_F(RenderTest, AGuiLabelIsWhiteTextFromItsTopLeftCutAtItsRectangle) {
    registry.add<Overlayer>();
    open(scene(std::string(kCamera) + R"(, {"name": "O", "components": [{"type": "Overlayer"}]})"));
    // Looks for the strongest red in each area: the blue background has none, so any red is either
    // white text or the debug line.
    int inside = 0, beyond = 0, below = 0;
    for (int y = 10; y < 30; ++y)
        for (int x = 10; x < 70; ++x) inside = std::max(inside, at(x, y).r);
    // Starts at 72, two pixels past the right edge at 10 + 60 = 70. Eight wide letters do not fit,
    // so without the cut some would land here.
    for (int y = 10; y < 30; ++y)
        for (int x = 72; x < kW; ++x) beyond = std::max(beyond, at(x, y).r);
    // From two pixels under the rectangle's lower edge at 30 down to the bottom. This takes in the
    // middle row, where the red debug line would show if it were drawn.
    for (int y = 32; y < kH; ++y)
        for (int x = 0; x < kW; ++x) below = std::max(below, at(x, y).r);
    EXPECT_GT(inside, 200) << "the text is drawn";
    EXPECT_EQ(beyond, 0) << "cut at the rectangle's right edge";
    EXPECT_EQ(below, 0) << "nothing below it, and no debug line headless";
}

TEST_F(RenderTest, DebugLinesAreDrawnWhereDebugDrawingIsShownForOneFrame) {
    registry.add<Overlayer>();
    // Set before open(), because that already draws the first frame.
    renderer->setDrawDebugLines(true);
    open(scene(std::string(kCamera) + R"(, {"name": "O", "components": [{"type": "Overlayer"}]})"));
    auto redAcrossTheMiddle = [&] {
        int red = 0;
        // Searches seven rows, 42 to 48, in one column, since the thin line may land a row away
        // from the exact middle.
        for (int y = kH / 2 - 3; y <= kH / 2 + 3; ++y) red = std::max(red, at(kW / 4, y).r);
        return red;
    };
    EXPECT_GT(redAcrossTheMiddle(), 200) << "across the middle of the view";
    // A disabled behaviour gets no update and asks for no line, so one that was kept from the
    // frame before would be seen here.
    world->find("O")->getComponent<Overlayer>()->setEnabled(false);
    step();
    EXPECT_EQ(redAcrossTheMiddle(), 0) << "gone the frame nobody draws it";
}

}  // namespace
}  // namespace sendero::testing

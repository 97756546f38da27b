// The world as the owner of the frame: which system hears of which host class, the
// input feeds' place in the frame, the headset serving camera rigs, and systems that
// outlive the world they served.
#include "host/audio/openal_audio.h"
#include "host/render/gl_context.h"
#include "host/render/gl_renderer.h"
#include "support/test_world.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace sendero::testing {
namespace {

using host::SystemTag;
using ::testing::ElementsAre;

/// Notes the classes it is told of, by notice.
class Listener final : public host::HostSystem {
public:
    explicit Listener(SystemTag tag) : HostSystem(uint32_t(tag)) {}
    void componentAwake(Component& c) override { awake.insert(c.classInfo().name); }
    void componentState(Component& c, bool live) override {
        (live ? on : off).insert(c.classInfo().name);
    }
    void componentDestroyed(Component& c) override { destroyed.insert(c.classInfo().name); }
    std::set<std::string> awake, on, off, destroyed;
};

/// One object of every host class that a system keeps state for.
const char* kEveryHostClass = R"({"objects": [
    {"name": "A", "components": [{"type": "BoxCollider"}, {"type": "SphereCollider"}, {"type": "CapsuleCollider"},
        {"type": "RigidBody"}, {"type": "NavAgent"}, {"type": "NavMeshSource"}]},
    {"name": "B", "components": [{"type": "CharacterCapsule"}, {"type": "Camera"}, {"type": "MeshRenderer"},
        {"type": "Light"}, {"type": "AudioSource"}, {"type": "LineRenderer"}, {"type": "AnimationPlayer", "enabled": true},
        {"type": "UiImage"}, {"type": "UiText"}, {"type": "UiButton"}, {"type": "UiPanel"}]},
    {"name": "Rig", "components": [{"type": "VrCameraRig"}]}]})";

struct RouteCase {
    const char* name;
    SystemTag tag;
    std::set<std::string> classes;
};

class Routing : public ::testing::TestWithParam<RouteCase> {};

// A class missing from a system's list would never reach it (a collider without a body,
// a camera the listener does not follow); one too many costs every notice a cast.
TEST_P(Routing, EachSystemHearsOfItsClassesOnly) {
    const RouteCase& c = GetParam();
    Listener listener(c.tag);
    TestWorld t;
    t.extraSystems = {&listener};
    ASSERT_TRUE(t.openScene(kEveryHostClass)) << joined(t.problems);
    t.step();
    EXPECT_EQ(listener.awake, c.classes);
    EXPECT_EQ(listener.on, c.classes);
    t.world().destroy(*t.find("A"));
    t.world().destroy(*t.find("B"));
    t.world().destroy(*t.find("Rig"));
    t.step();
    EXPECT_EQ(listener.destroyed, c.classes);
    EXPECT_EQ(listener.off, c.classes) << "switched off as its object goes, then freed";
}

INSTANTIATE_TEST_SUITE_P(
    HostClasses, Routing,
    ::testing::Values(
        RouteCase{"Physics", SystemTag::Physics,
                  {"BoxCollider", "SphereCollider", "CapsuleCollider", "RigidBody", "NavAgent", "CharacterCapsule"}},
        RouteCase{"Navigation", SystemTag::Navigation, {"NavAgent", "NavMeshSource"}},
        RouteCase{"Audio", SystemTag::Audio, {"AudioSource", "Camera", "VrCameraRig"}},
        RouteCase{"Animation", SystemTag::Animation, {"AnimationPlayer"}},
        RouteCase{"Vr", SystemTag::Vr, {"VrCameraRig"}},
        RouteCase{"Render", SystemTag::Render,
                  {"Camera", "MeshRenderer", "Light", "LineRenderer", "UiImage", "UiText", "UiPanel", "VrCameraRig"}},
        RouteCase{"Input", SystemTag::Input, {}},
        RouteCase{"Pointer", SystemTag::Pointer, {"Camera", "UiPanel", "VrCameraRig"}}),
    ByName{});

// Systems tell their classes apart by the class byte alone: a host class registered
// without its own would be ignored by every system that serves it.
TEST(ClassBytes, EachHostClassCarriesItsOwnAndBehavioursNone) {
    TestWorld t;
    int hostClasses = 0;
    for (const auto& ci : t.registry.all()) {
        const host::HostClass k = host::hostClassOf(*ci);
        if (ci->isBehaviour) {
            EXPECT_EQ(k, host::HostClass::None) << ci->name;
            continue;
        }
        ++hostClasses;
        EXPECT_EQ(std::string(host::hostClassName(k)), ci->name);
    }
    EXPECT_GT(hostClasses, 0);
}

/// Sets a key in its frames and notes what it sees when.
class KeyFeed final : public host::InputFeed {
public:
    void sample(host::GameWorld& w) override {
        seen.push_back("sample " + std::to_string(w.frame()) + " t=" + formatFloat(float(w.clock().timeExact)));
        if (input) input->setKey("space", w.frame() == 1);
    }
    void clockStarted(host::GameWorld& w) override {
        seen.push_back("clock " + std::to_string(w.frame()) + " t=" + formatFloat(float(w.clock().timeExact)) +
                       (input && input->keyDown("space") ? " down" : ""));
    }
    host::InputState* input = nullptr;
    std::vector<std::string> seen;
};

/// Notes, in its update, whether space went down this frame.
class SpaceWatcher final : public Behaviour {
public:
    SENDERO_CLASS(SpaceWatcher);
    template <class V> void describe(V&) {}
    void onUpdate() override {
        if (services().input().keyDown("space")) downAt.push_back(services().clock().frameCount);
    }
    static inline std::vector<int> downAt;
};

// A feed runs before the edges are published, so a press is the frame's own; work that
// waits for the clock sees the frame's time and the press.
TEST(InputFeeds, SampleBeforeEdgesAndClockAfter) {
    KeyFeed feed;
    TestWorld t([](Registry& r) { r.add<SpaceWatcher>(); });
    feed.input = &t.input;
    t.extraFeeds = {&feed};
    t.dt = 0.5;
    SpaceWatcher::downAt.clear();
    ASSERT_TRUE(t.openScene(R"({"objects": [{"name": "W", "components": [{"type": "SpaceWatcher"}]}]})"));
    t.step(3);
    EXPECT_THAT(feed.seen, ElementsAre("sample 0 t=0", "clock 0 t=0.5", "sample 1 t=0.5", "clock 1 t=1 down",
                                       "sample 2 t=1", "clock 2 t=1.5"));
    EXPECT_THAT(SpaceWatcher::downAt, ElementsAre(1));
}

/// The frames the world said ended, with the objects alive then.
class EndWatch final : public host::WorldEvents {
public:
    void log(bool, std::string_view) override {}
    void scene(const std::string& name, int, int frame, double) override { scenes.push_back(name + "@" + std::to_string(frame)); }
    void quit() override {}
    void hostError(std::string_view) override {}
    void frameEnded(int frame) override {
        ended.push_back(std::to_string(frame) + ":" + std::to_string(world->objectCount()) + ":" + world->activeSceneName());
    }
    host::GameWorld* world = nullptr;
    std::vector<std::string> ended, scenes;
};

// ---------------------------------------------------------------------------
// Systems outliving the world they served: a program's devices, a test's caches. What
// they kept of the world that went would be freed memory (AddressSanitizer catches it).

/// Worlds made one after another on the test world's content, with the given backends.
host::WorldSetup setupOn(TestWorld& t) {
    host::WorldSetup s;
    s.registry = &t.registry;
    s.content = t.content.get();
    return s;
}

TEST(SystemsAcrossWorlds, AudioStopsTheSoundsOfAWorldThatWent) {
    std::string why;
    auto audio = host::OpenAlAudio::openLoopback({}, why);
    if (!audio) GTEST_SKIP() << "no loopback audio here: " << why;
    TestWorld t;
    ASSERT_TRUE(t.openContent({{"catalogue.json", R"({"scenes": [{"name": "Test"}]})"},
                               {"sounds/a.wav", tinyWav()},
                               {"scenes/Test.json", R"({"objects": [{"name": "Ear", "components": [{"type": "Camera"}]},
                                   {"name": "S", "components": [{"type": "AudioSource", "clip": {"clip": "sounds/a.wav"},
                                   "loop": true, "playOnAwake": true}]}]})"}}))
        << joined(t.problems);
    for (int round = 0; round < 2; ++round) {
        host::WorldSetup s = setupOn(t);
        s.audio = audio.get();
        host::GameWorld w(s);
        ASSERT_TRUE(w.openScene(0));
        w.runFrame(1.0 / 72.0);
        EXPECT_EQ(audio->voices(), 1u) << "round " << round << ": only this world's loop plays";
    }
    EXPECT_EQ(audio->voices(), 0u) << "the last world's loop stops with it";
}

TEST(SystemsAcrossWorlds, TheRendererDrawsNothingOfAWorldThatWent) {
    std::string why;
    auto ctx = host::render::makeHeadlessContext(32, 32, why);
    std::unique_ptr<host::GlRenderer> renderer;
    if (ctx) renderer = host::GlRenderer::create(std::move(ctx), why);
    if (!renderer) GTEST_SKIP() << "no headless GL here: " << why;
    TestWorld t;
    ASSERT_TRUE(t.openScene(R"({"objects": [{"name": "Cam", "position": [0, 0, -5], "components": [{"type": "Camera"}]},
        {"name": "Box", "components": [{"type": "MeshRenderer", "mesh": "box"}, {"type": "UiText", "text": "hi"}]}]})",
                            {"Empty"}));
    renderer->setContent(t.content.get());
    {
        host::WorldSetup s = setupOn(t);
        s.renderer = renderer.get();
        host::GameWorld w(s);
        ASSERT_TRUE(w.openScene(0));
        w.runFrame(1.0 / 72.0);
    }
    host::WorldSetup s = setupOn(t);
    s.renderer = renderer.get();
    host::GameWorld next(s);
    ASSERT_TRUE(next.openScene(1));
    next.runFrame(1.0 / 72.0);
    EXPECT_EQ(renderer->framesRendered(), 2);
}

// The end of a frame comes after its destruction and before a requested scene change:
// the runner's periodic dumps show the frame's own result.
TEST(FrameEnd, AfterDestructionBeforeTheSceneChange) {
    TestWorld t;
    ASSERT_TRUE(t.openScene(R"({"objects": [{"name": "A"}, {"name": "B"}]})", {"Next"}));
    EndWatch watch;
    host::WorldSetup s;
    s.registry = &t.registry;
    s.content = t.content.get();
    s.events = &watch;
    host::GameWorld w(s);
    watch.world = &w;
    ASSERT_TRUE(w.openScene(0));
    w.runFrame(0.1);
    w.destroy(*w.find("A"));
    w.loadByName("Next");
    w.runFrame(0.1);
    w.runFrame(0.1);
    EXPECT_THAT(watch.ended, ElementsAre("0:2:Test", "1:1:Test", "2:1:Next"));
    EXPECT_THAT(watch.scenes, ElementsAre("Test@0", "Next@2"));
}

const char* kRigScene = R"({"objects": [{"name": "Rig", "components": [{"type": "VrCameraRig"}]}]})";

// The headset writes its poses into every rig it serves, whatever backend it is.
TEST(CameraRig, TheHeadsetPlacesTheAnchorsEveryFrame) {
    TestWorld t;
    ASSERT_TRUE(t.openScene(kRigScene));
    t.vr.setPose(TrackedDevice::Head, Pose{{0, 1.7f, 0}, Quat(1, 0, 0, 0)});
    t.vr.setPose(TrackedDevice::Right, Pose{{0.3f, 1.2f, 0.2f}, Quat(1, 0, 0, 0)});
    t.step();
    EXPECT_EQ(t.find("Rig/TrackingSpace/CenterEyeAnchor")->node().localPosition(), Vec3(0, 1.7f, 0));
    EXPECT_EQ(t.find("Rig/TrackingSpace/RightHandAnchor")->node().localPosition(), Vec3(0.3f, 1.2f, 0.2f));
    EXPECT_EQ(t.find("Rig/TrackingSpace/LeftHandAnchor")->node().localPosition(), Vec3(0, 0, 0));
    t.vr.setPose(TrackedDevice::Head, Pose{{0, 1.5f, 0}, Quat(1, 0, 0, 0)});
    t.step();
    EXPECT_EQ(t.find("Rig/TrackingSpace/CenterEyeAnchor")->node().localPosition(), Vec3(0, 1.5f, 0));
}

// A rig added to a live object is served too; one destroyed is not (the headset would
// write into freed anchors: AddressSanitizer catches it).
TEST(CameraRig, AddedRigsAreServedAndDestroyedOnesDropped) {
    TestWorld t;
    ASSERT_TRUE(t.openScene(R"({"objects": [{"name": "Late"}, {"name": "Doomed", "components": [{"type": "VrCameraRig"}]}]})"));
    t.step();
    ASSERT_TRUE(t.find("Late")->addComponent("VrCameraRig"));
    t.world().destroy(*t.find("Doomed"));
    t.vr.setPose(TrackedDevice::Head, Pose{{0, 2, 0}, Quat(1, 0, 0, 0)});
    t.step(3);
    EXPECT_EQ(t.find("Doomed"), nullptr);
    EXPECT_EQ(t.find("Late/TrackingSpace/CenterEyeAnchor")->node().localPosition(), Vec3(0, 2, 0));
}

// The test world keeps its headset across worlds, as a program keeps its backends across
// restarts: a rig of a world that went must not be placed by the next one.
TEST(CameraRig, AHeadsetOutlivingItsWorldForgetsItsRigs) {
    TestWorld t;
    ASSERT_TRUE(t.openScene(kRigScene));
    t.step();
    ASSERT_TRUE(t.openScene(R"({"objects": [{"name": "Empty"}]})"));  // a new world, the same headset
    t.vr.setPose(TrackedDevice::Head, Pose{{0, 1, 0}, Quat(1, 0, 0, 0)});
    t.step(2);
    EXPECT_NE(t.find("Empty"), nullptr);
    EXPECT_EQ(t.find("Rig"), nullptr);
}

}  // namespace
}  // namespace sendero::testing

// Scene changes (immediate, asynchronous, unknown, quitting) and node placement.
#include "support/test_world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>

namespace sendero::testing {
namespace {

/// Journals its lifecycle hooks and updates as "label:hook"; a test may act from any hook.
class Watcher final : public Behaviour {
public:
    SENDERO_CLASS(Watcher);
    std::string label = "w";
    template <class V> void describe(V& v) {
        v.field("label", label);
        v.op("Ping", &Watcher::Ping);
    }
    // One function shared by every Watcher in the process. A test that sets it gets calls from all
    // of them, so a function that cares which object is acting must look at the label.
    static inline std::function<void(Watcher&, std::string_view)> act;
    void hook(const char* h) {
        // The journal entry is written before act runs, so whatever act sets off is journaled
        // after the hook that caused it.
        if (Recorder::journal) Recorder::journal->push_back(label + ":" + h);
        if (act) act(*this, h);
    }
    void onCreate() override { hook("create"); }
    void onEnable() override { hook("enable"); }
    void onStart() override { hook("start"); }
    void onUpdate() override { hook("update"); }
    void onDisable() override { hook("disable"); }
    void onDestroy() override { hook("destroy"); }
    void Ping() { hook("ping"); }

    using Behaviour::invoke;
    using Behaviour::scenes;
    using Behaviour::world;
    using Behaviour::startRoutine;
    using Behaviour::time;
};

// Name and label are pasted into the JSON as they are, without escaping, so pass plain words only:
// a quote or a backslash would break the document.
std::string oneObject(const std::string& name, const std::string& label) {
    return R"({"objects": [{"name": ")" + name + R"(", "components": [{"type": "Watcher", "label": ")" + label +
           R"("}]}]})";
}

/// Three scenes: One (index 0, object A), Two (1, object B), Three (2, object C).
class SceneTest : public ::testing::Test {
protected:
    // Watcher has to be registered before content is opened, because the scene files refer to it
    // by its type name.
    SceneTest() : t([](Registry& r) { r.add<Watcher>(); }) { Watcher::act = nullptr; }
    // The destructor body runs before the member t is destroyed. Lambdas in act often hold
    // references to the locals of a test that has already returned, so act must be empty before
    // the world goes down.
    ~SceneTest() override { Watcher::act = nullptr; }

    // A failed ASSERT here returns from this helper, not from the calling test. Build indices
    // follow the order of the catalogue: One is 0, Two is 1, Three is 2.
    void open() {
        ASSERT_TRUE(t.openContent({{"catalogue.json", R"({"scenes": [{"name": "One"}, {"name": "Two"}, {"name": "Three"}]})"},
                                   {"scenes/One.json", oneObject("A", "A")},
                                   {"scenes/Two.json", oneObject("B", "B")},
                                   {"scenes/Three.json", oneObject("C", "C")}}))
            << joined(t.problems);
    }
    /// Runs frames 0..n-1, marking each frame's start in the journal as "@n".
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            // The number comes from the world's own counter, so a later call carries on from the
            // last: frames(3) marks @0 to @2, and frames(1) after it marks @3. Events between two
            // marks include the work done at the end of the first mark's frame.
            t.journal.push_back("@" + std::to_string(t.world().frame()));
            t.step();
        }
    }
    /// Runs f in A's update of frame `frame`.
    void inUpdateOf(int frame, std::function<void(Watcher&)> f) {
        // This replaces whatever act held before. A test that needs a second reaction has to wrap
        // the old function, as the destroy-hook test below does.
        Watcher::act = [frame, f = std::move(f)](Watcher& w, std::string_view h) {
            // Matching the exact frame makes f run once, even when a reload brings a new A into
            // being. Objects labelled B or C don't trigger it.
            if (w.label == "A" && h == "update" && w.time().frameCount == frame) f(w);
        };
    }
    // Each event becomes "name index @frame", for instance "Two 1 @3", so a whole history can be
    // compared as text.
    std::vector<std::string> sceneEvents() const {
        std::vector<std::string> out;
        for (auto& e : t.sceneEvents) out.push_back(e.name + " " + std::to_string(e.index) + " @" + std::to_string(e.frame));
        return out;
    }

    TestWorld t;
};

// ---------------------------------------------------------------------------
// Immediate loads: at the end of the frame of the request; the new scene's first frame
// is the next one.

struct LoadCase {
    const char* name;
    std::function<void(Scenes&)> request;  // in A's update of frame 2
    std::string scene;
    int index;
    // How many problems the requests report. It is nonzero for a case that also names an unknown
    // scene while a good request is pending.
    size_t problems;
};

// GoogleTest finds PrintTo by argument-dependent lookup and uses it for the parameter in its
// messages; without it a struct like this is shown as raw bytes.
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

// All of a case's requests are made within one update. The expected scene therefore shows which of
// them survives until the end of that frame.
const LoadCase kLoadCases[] = {
    {"ByName", [](Scenes& s) { s.loadByName("Two"); }, "Two", 1, 0},
    {"ByIndex", [](Scenes& s) { s.loadByIndex(2); }, "Three", 2, 0},
    {"LastRequestWins",
     [](Scenes& s) {
         s.loadByName("Two");
         s.loadByIndex(2);
     },
     "Three", 2, 0},
    {"LastRequestWinsWhateverItsKind",
     [](Scenes& s) {
         s.loadByIndex(2);
         s.loadByName("Two");
     },
     "Two", 1, 0},
    {"AnUnknownLaterRequestChangesNothing",
     [](Scenes& s) {
         s.loadByName("Two");
         // The unknown name costs one problem, but the request for Two made just before stays
         // pending and is carried out.
         s.loadByName("Nowhere");
     },
     "Two", 1, 1},
    {"ImmediateBeatsAsynchronous",
     [](Scenes& s) {
         s.loadAsyncByName("Three");
         s.loadByName("Two");
     },
     "Two", 1, 0},
    {"ImmediateBeatsALaterAsynchronous",
     [](Scenes& s) {
         s.loadByName("Two");
         // Being later does not help the asynchronous request: the immediate switch at the end of
         // this frame settles it.
         s.loadAsyncByIndex(2);
     },
     "Two", 1, 0},
};

class Load : public SceneTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(Load, TakesEffectAtTheEndOfTheFrame) {
    const LoadCase& c = GetParam();
    open();
    // The request is made in the middle of frame 2, while A is still being updated, so the journal
    // can show that the switch waits for the frame to finish.
    inUpdateOf(2, [&](Watcher& w) { c.request(w.scenes()); });
    frames(5);
    // The cases lead to scene Two or scene Three, whose objects are B and C.
    const std::string n = c.scene == "Two" ? "B" : "C";
    // A's teardown and the new object's create and enable all fall before "@3", at the end of
    // frame 2. The start hook waits for frame 3, just before the first update.
    EXPECT_EQ(joined(t.journal),
              joined({"A:create", "A:enable", "@0", "A:start", "A:update", "@1", "A:update", "@2", "A:update",
                      "A:disable", "A:destroy", n + ":create", n + ":enable", "@3", n + ":start", n + ":update", "@4",
                      n + ":update"}));
    // The scene event carries frame 3, the first frame the new scene plays, although its objects
    // were created at the end of frame 2.
    EXPECT_EQ(joined(sceneEvents()), joined({"One 0 @0", c.scene + " " + std::to_string(c.index) + " @3"}));
    EXPECT_EQ(t.world().activeSceneName(), c.scene);
    EXPECT_EQ(t.world().activeSceneIndex(), c.index);
    EXPECT_EQ(t.find("A"), nullptr);
    EXPECT_NE(t.find(n), nullptr);
    EXPECT_EQ(t.problems.size(), c.problems);
}

INSTANTIATE_TEST_SUITE_P(Cases, Load, ::testing::ValuesIn(kLoadCases),
                         ByName());

TEST_F(SceneTest, LoadingTheActiveSceneAgainRebuildsIt) {
    open();
    // The rebuilt A gets its first update in frame 1, which doesn't match frame 0, so the scene is
    // not loaded over and over.
    inUpdateOf(0, [](Watcher& w) { w.scenes().loadByIndex(0); });
    // Taken before the reload, to tell the old A from the new one, which has the same name and
    // path.
    Ref<GameObject> old = t.find("A");
    frames(2);
    EXPECT_EQ(joined(t.journal), joined({"A:create", "A:enable", "@0", "A:start", "A:update", "A:disable",
                                         "A:destroy", "A:create", "A:enable", "@1", "A:start", "A:update"}));
    // The reference belongs to the destroyed object and must not pass over to the new A, although
    // looking up "A" finds something again.
    EXPECT_FALSE(old);
    EXPECT_NE(t.find("A"), nullptr);
    EXPECT_EQ(joined(sceneEvents()), joined({"One 0 @0", "One 0 @1"}));
}

TEST_F(SceneTest, TheOldScenesRoutinesAndDelayedCallsDoNotFollowIntoTheNewOne) {
    open();
    inUpdateOf(1, [](Watcher& w) {
        w.invoke("Ping", 0.1f);
        // The lambda captures nothing and gets the Watcher as a parameter. The lambda object is
        // gone at the end of this statement, and a coroutine that resumed later would read
        // captures through a dead object.
        w.startRoutine([](Watcher& self) -> Routine {
            co_await wait(0.1f);
            self.hook("routine");
        }(w));
        w.scenes().loadByName("Two");
    });
    // Both were asked for in frame 1 and would be due 7.2 frame times later, in frame 9. Thirty
    // frames leave ample room for a stray one to show up.
    t.step(30);
    for (auto& l : t.journal) {
        EXPECT_EQ(l.find("ping"), std::string::npos) << l;
        EXPECT_EQ(l.find("routine"), std::string::npos) << l;
    }
    // A quiet journal could also mean entries that are still queued, so the scheduler's own counts
    // must be zero as well.
    EXPECT_EQ(t.world().scheduler().waitingRoutines(), 0u);
    EXPECT_EQ(t.world().scheduler().pendingCalls(), 0u);
}

TEST_F(SceneTest, WhatTheOldScenesDestroyHooksMakeGoesWithIt) {
    open();
    inUpdateOf(0, [](Watcher& w) { w.scenes().loadByName("Two"); });
    // The current act is copied into inner before the assignment replaces it, so the load request
    // made by inUpdateOf still fires.
    Watcher::act = [inner = Watcher::act](Watcher& w, std::string_view h) {
        inner(w, h);
        // The object created here keeps the default label "w". Its own destroy hook therefore
        // fails the label check and does not create another one.
        if (w.label == "A" && h == "destroy") w.world().createObject("Leftover").addComponent<Watcher>();
    };
    frames(2);
    EXPECT_EQ(t.find("Leftover"), nullptr);
    EXPECT_NE(t.find("B"), nullptr);
    // B must be the only root left; an object made during teardown may not slip into the new
    // scene.
    EXPECT_EQ(t.world().roots().size(), 1u);
    // The leftover is created and enabled, then disabled and destroyed, all before B exists. It
    // gets no start or update because no frame runs in between.
    EXPECT_EQ(joined(t.journal), joined({"A:create", "A:enable", "@0", "A:start", "A:update", "A:disable", "A:destroy",
                                         "w:create", "w:enable", "w:disable", "w:destroy", "B:create", "B:enable",
                                         "@1", "B:start", "B:update"}));
}

// ---------------------------------------------------------------------------
// Requests the catalogue cannot serve: one "sendero: " problem, and the game stays.

struct UnknownCase {
    const char* name;
    // Immediate requests return nothing to hold, so their cases hand back a null pointer; the
    // asynchronous ones hand back the load's handle.
    std::function<std::shared_ptr<AsyncLoad>(Scenes&)> request;
    // Text that must occur somewhere in the problem, including the name or index that was asked
    // for.
    const char* says;
};

void PrintTo(const UnknownCase& c, std::ostream* os) { *os << c.name; }

// Names match case and all, so "two" does not find Two. Index 3 is the first one past the end, as
// the catalogue's indices are 0 to 2.
const UnknownCase kUnknownCases[] = {
    {"Name", [](Scenes& s) { s.loadByName("Nowhere"); return std::shared_ptr<AsyncLoad>(); }, "no scene named \"Nowhere\""},
    {"NameInAnotherCase", [](Scenes& s) { s.loadByName("two"); return std::shared_ptr<AsyncLoad>(); }, "no scene named \"two\""},
    {"Index", [](Scenes& s) { s.loadByIndex(3); return std::shared_ptr<AsyncLoad>(); }, "no scene at build index 3"},
    {"NegativeIndex", [](Scenes& s) { s.loadByIndex(-1); return std::shared_ptr<AsyncLoad>(); }, "no scene at build index -1"},
    {"AsyncName", [](Scenes& s) { return s.loadAsyncByName("Nowhere"); }, "no scene named \"Nowhere\""},
    {"AsyncIndex", [](Scenes& s) { return s.loadAsyncByIndex(9); }, "no scene at build index 9"},
};

class UnknownScene : public SceneTest, public ::testing::WithParamInterface<UnknownCase> {};

TEST_P(UnknownScene, ChangesNothing) {
    const UnknownCase& c = GetParam();
    open();
    std::shared_ptr<AsyncLoad> h;
    inUpdateOf(1, [&](Watcher& w) { h = c.request(w.scenes()); });
    // An asynchronous load asked for in frame 1 would switch at the end of frame 4, so eight
    // frames are enough to see that none is under way.
    frames(8);
    ASSERT_EQ(t.problems.size(), 1u) << joined(t.problems);
    // rfind with position 0 can match only at the very start, which makes this a prefix check.
    EXPECT_EQ(t.problems[0].rfind("sendero: ", 0), 0u) << t.problems[0];
    EXPECT_NE(t.problems[0].find(c.says), std::string::npos) << t.problems[0];
    EXPECT_NE(t.problems[0].find("staying in \"One\""), std::string::npos) << t.problems[0];
    EXPECT_EQ(joined(sceneEvents()), joined({"One 0 @0"}));
    EXPECT_EQ(t.world().activeSceneName(), "One");
    EXPECT_EQ(t.journal.back(), "A:update") << "the game goes on";
    // A failed load does not count as done and its progress stays at 0. Code that waits on a
    // handle has to look at failed() too, or it would wait for a completion that does not come.
    if (h) {
        EXPECT_TRUE(h->failed());
        EXPECT_FALSE(h->isDone());
        EXPECT_EQ(h->progress(), 0.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, UnknownScene, ::testing::ValuesIn(kUnknownCases),
                         ByName());

// ---------------------------------------------------------------------------
// Asynchronous loads: requested in frame n, progress 0.3, 0.6, 0.9 at the ends of frames
// n .. n + 2, done at the end of n + 3 with the switch; n + 4 is the new scene's first.

TEST_F(SceneTest, AsynchronousLoadReportsProgressAndSwitchesOnTheFourthFrameEnd) {
    open();
    std::shared_ptr<AsyncLoad> h;
    std::vector<std::string> seen;
    // Captures h by reference, and it dereferences it, so h must be assigned before the first
    // call. The update below does that before it looks.
    auto look = [&](const char* when) {
        seen.push_back(std::string(when) + " " + formatFloat(h->progress()) + (h->isDone() ? " done" : "") + " in " +
                       t.world().activeSceneName());
    };
    inUpdateOf(2, [&](Watcher& w) {
        h = w.scenes().loadAsyncByName("Three");
        look("asked");
    });
    frames(3);  // 0..2
    // Stops the test here if no handle was returned, since look would go on to dereference it.
    ASSERT_TRUE(h);
    look("end of 2");
    // Looking after every single frame pins down each step: 0.6 after frame 3, 0.9 after frame 4,
    // and done after frame 5 together with the change of scene.
    for (int f = 3; f <= 5; ++f) {
        frames(1);
        look(("end of " + std::to_string(f)).c_str());
    }
    EXPECT_EQ(joined(seen), joined({"asked 0 in One", "end of 2 0.3 in One", "end of 3 0.6 in One",
                                    "end of 4 0.9 in One", "end of 5 1 done in Three"}));
    EXPECT_EQ(h->progress(), 1.0f);
    EXPECT_FALSE(h->failed());
    // The switch happens at the end of frame 5, and the event is stamped 6, the new scene's first
    // frame, just as for an immediate load.
    EXPECT_EQ(joined(sceneEvents()), joined({"One 0 @0", "Three 2 @6"}));
    frames(1);
    // The last nine entries cover frames 5 and 6 whole, marks included. A still updates in frame
    // 5, so the old scene plays right up to the switch.
    std::vector<std::string> tail(t.journal.end() - 9, t.journal.end());
    EXPECT_EQ(joined(tail), joined({"@5", "A:update", "A:disable", "A:destroy", "C:create", "C:enable", "@6",
                                    "C:start", "C:update"}));
    EXPECT_TRUE(t.problems.empty()) << joined(t.problems);
}

TEST_F(SceneTest, AnImmediateLoadDuringAnAsynchronousOneWins) {
    open();
    std::shared_ptr<AsyncLoad> h;
    // Asked for in frame 1, this load is due to switch at the end of frame 4.
    inUpdateOf(1, [&](Watcher& w) { h = w.scenes().loadAsyncByIndex(2); });
    t.step(3);  // frames 0..2
    // Called between frames, not from a hook. The request waits for the end of the next frame, 3,
    // so Two's first frame is 4.
    t.world().loadByName("Two");
    t.step();  // frame 3: the immediate request wins before the asynchronous one is due
    EXPECT_EQ(t.world().activeSceneName(), "Two");
    EXPECT_EQ(joined(sceneEvents()), joined({"One 0 @0", "Two 1 @4"}));
    // These frames pass the end of frame 4, where the asynchronous load would have switched to
    // Three.
    t.step(6);
    EXPECT_EQ(t.world().activeSceneName(), "Two") << "the abandoned load never switches";
}

// ---------------------------------------------------------------------------
// Quitting

TEST_F(SceneTest, QuitIsReportedOnceAndTheFrameCompletes) {
    // One scene with two objects: B updates after A, so B's entry can show whether the frame went
    // on after A asked to quit.
    ASSERT_TRUE(t.openContent({{"catalogue.json", R"({"scenes": [{"name": "One"}]})"},
                               {"scenes/One.json", R"({"objects": [
                                   {"name": "A", "components": [{"type": "Watcher", "label": "A"}]},
                                   {"name": "B", "components": [{"type": "Watcher", "label": "B"}]}]})"}}));
    inUpdateOf(1, [](Watcher& w) {
        // Two requests in the same update must reach the host as one, which the count of quits
        // checks below.
        w.scenes().quit();
        w.scenes().quit();
    });
    t.step();
    EXPECT_FALSE(t.world().quitRequested());
    // Drops the entries of loading and frame 0, so that the comparison covers the quitting frame
    // alone.
    t.journal.clear();
    t.step();
    EXPECT_TRUE(t.world().quitRequested());
    EXPECT_EQ(t.quits, 1);
    EXPECT_EQ(joined(t.journal), joined({"A:update", "B:update"}));
    EXPECT_EQ(t.world().sceneCount(), 1);
}

// ---------------------------------------------------------------------------
// Node placement

constexpr float kEps = 1e-4f;

::testing::AssertionResult near(Vec3 got, Vec3 want, float eps = kEps) {
    // Compares each component by absolute difference. A NaN fails the less-than-or-equal test and
    // so counts as a mismatch.
    if (glm::all(glm::lessThanEqual(glm::abs(got - want), Vec3(eps)))) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got.x << ", " << got.y << ", " << got.z << "), want (" << want.x
                                         << ", " << want.y << ", " << want.z << ")";
}

/// Angles compared on the circle, so 359.99995 is 0; a NaN wanted angle is any.
::testing::AssertionResult sameAngles(Vec3 got, Vec3 want) {
    for (int i = 0; i < 3; ++i) {
        // A NaN in the wanted angles marks a component that has no fixed value, such as the yaw
        // when looking straight up.
        if (std::isnan(want[i])) continue;
        // The shorter way round counts: for 359.99995 against 0 the difference d is 359.99995, and
        // 360 - d is 0.00005, well within the tolerance of 0.01 degrees.
        float d = std::fmod(std::fabs(got[i] - want[i]), 360.0f);
        if (std::min(d, 360.0f - d) > 1e-2f)
            return ::testing::AssertionFailure() << "got (" << got.x << ", " << got.y << ", " << got.z << "), want ("
                                                 << want.x << ", " << want.y << ", " << want.z << ")";
    }
    return ::testing::AssertionSuccess();
}

// The range angles are read back in: all of them from 0 up to but not including 360, and the pitch
// x no further than 90 from level, which means 0 to 90 or 270 to 360.
bool inRange(Vec3 e) {
    for (int i = 0; i < 3; ++i)
        if (!(e[i] >= 0 && e[i] < 360)) return false;
    return e.x <= 90 || e.x >= 270;
}

class NodeTest : public ::testing::Test {
protected:
    // EXPECT is used because ASSERT returns from the function, which a constructor does not allow.
    NodeTest() { EXPECT_TRUE(t.openScene(R"({"objects": []})")) << joined(t.problems); }
    Node& make(const char* name, Vec3 pos = Vec3(0), Vec3 euler = Vec3(0), Vec3 scale = Vec3(1), Node* parent = nullptr) {
        Node& n = t.world().createObject(name).node();
        // The false keeps the local values instead of the world placement. Together with the
        // writes that follow, it makes pos, euler and scale exactly the node's values relative to
        // its parent.
        if (parent) n.setParent(parent, false);
        n.setLocalPosition(pos);
        n.setLocalEulerAngles(euler);
        n.setLocalScale(scale);
        return n;
    }
    TestWorld t;
};

// Sine and cosine of 45 degrees, about 0.7071.
const float kH = std::sqrt(0.5f);

struct EulerCase {
    const char* name;
    Vec3 set;
    Vec3 forward, up;
    // What eulerAngles() gives back. It can differ from the angles set while meaning the same
    // rotation.
    Vec3 reads;
};

void PrintTo(const EulerCase& c, std::ostream* os) { *os << c.name; }

// Roll is applied first, then pitch, then yaw. For -45, 90, 0 the pitch lifts forward from (0, 0,
// 1) to (0, kH, kH), and the yaw, which takes +Z to +X, makes it (kH, kH, 0). At the poles yaw and
// roll turn about the same line: straight down leaves yaw minus roll, 40 - 30 = 10, and straight
// up leaves yaw plus roll, 0 + 30 = 30.
const EulerCase kEulerCases[] = {
    {"Identity", {0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 0, 0}},
    {"PositiveYawTurnsForwardToPlusX", {0, 90, 0}, {1, 0, 0}, {0, 1, 0}, {0, 90, 0}},
    {"NegativeYawReadsBackBelow360", {0, -90, 0}, {-1, 0, 0}, {0, 1, 0}, {0, 270, 0}},
    {"YawWrapsAbove360", {0, 450, 0}, {1, 0, 0}, {0, 1, 0}, {0, 90, 0}},
    {"NegativePitchLooksUp", {-30, 0, 0}, {0, 0.5f, std::sqrt(0.75f)}, {0, std::sqrt(0.75f), -0.5f}, {330, 0, 0}},
    {"PositivePitchLooksDown", {30, 0, 0}, {0, -0.5f, std::sqrt(0.75f)}, {0, std::sqrt(0.75f), 0.5f}, {30, 0, 0}},
    {"PitchThenYaw", {-45, 90, 0}, {kH, kH, 0}, {-kH, kH, 0}, {315, 90, 0}},
    {"RollTurnsUpToMinusX", {0, 0, 90}, {0, 0, 1}, {-1, 0, 0}, {0, 0, 90}},
    {"AllThree", {-30, 90, 90}, {std::sqrt(0.75f), 0.5f, 0}, {0, 0, 1}, {330, 90, 90}},
    // Past the vertical: read back as pitch 60 facing the other way, upside down.
    {"PitchBeyond90", {120, 0, 0}, {0, -std::sqrt(0.75f), -0.5f}, {0, -0.5f, std::sqrt(0.75f)}, {60, 180, 180}},
    // At the poles the roll folds into the yaw and reads back as 0.
    {"StraightDownWithRoll", {90, 40, 30}, {0, -1, 0}, {std::sin(glm::radians(10.0f)), 0, std::cos(glm::radians(10.0f))},
     {90, 10, 0}},
    {"StraightUpWithRoll", {-90, 0, 30}, {0, 1, 0}, {-0.5f, 0, -std::sqrt(0.75f)}, {270, 30, 0}},
};

class Euler : public NodeTest, public ::testing::WithParamInterface<EulerCase> {};

TEST_P(Euler, Convention) {
    const EulerCase& c = GetParam();
    Node& n = make("N");
    n.setEulerAngles(c.set);
    EXPECT_TRUE(near(n.forward(), c.forward));
    EXPECT_TRUE(near(n.up(), c.up));
    Vec3 e = n.eulerAngles();
    EXPECT_TRUE(sameAngles(e, c.reads));
    EXPECT_TRUE(inRange(e)) << e.x << " " << e.y << " " << e.z;
    // What is read back sets the same rotation again.
    Node& m = make("M");
    // The second node is judged by its axes and not by its angles, because several sets of angles
    // describe one rotation: 120, 0, 0 and 60, 180, 180 do.
    m.setEulerAngles(e);
    EXPECT_TRUE(near(m.forward(), c.forward));
    EXPECT_TRUE(near(m.up(), c.up));
}

INSTANTIATE_TEST_SUITE_P(Cases, Euler, ::testing::ValuesIn(kEulerCases),
                         ByName());

struct PlacementCase {
    const char* name;
    // The parent is a root, so its local values are also its world values.
    Vec3 parentPos, parentEuler, parentScale;
    Vec3 childPos, childEuler, childScale;
    Vec3 worldPos, worldForward, worldEuler, lossy;
};

void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

// A child's position is scaled, then turned, then moved by its parent. In ParentMovedTurnedScaled,
// (1, 0, 0) doubles to (2, 0, 0), the yaw of 90 takes it to (0, 0, -2), and adding (1, 2, 3) gives
// (1, 2, 1).
const PlacementCase kPlacementCases[] = {
    {"Translated", {1, 2, 3}, {0, 0, 0}, {1, 1, 1}, {0, 1, 0}, {0, 0, 0}, {1, 1, 1},
     {1, 3, 3}, {0, 0, 1}, {0, 0, 0}, {1, 1, 1}},
    {"ParentTurned", {0, 0, 0}, {0, 90, 0}, {1, 1, 1}, {0, 0, 1}, {0, 0, 0}, {1, 1, 1},
     {1, 0, 0}, {1, 0, 0}, {0, 90, 0}, {1, 1, 1}},
    {"ParentScaled", {0, 0, 0}, {0, 0, 0}, {2, 2, 2}, {1, 0, 0}, {0, 0, 0}, {3, 1, 1},
     {2, 0, 0}, {0, 0, 1}, {0, 0, 0}, {6, 2, 2}},
    {"ParentMovedTurnedScaled", {1, 2, 3}, {0, 90, 0}, {2, 2, 2}, {1, 0, 0}, {0, 0, 0}, {1, 1, 1},
     {1, 2, 1}, {1, 0, 0}, {0, 90, 0}, {2, 2, 2}},
    {"TurnsAddUp", {0, 0, 0}, {0, 90, 0}, {1, 1, 1}, {0, 0, 0}, {0, 90, 0}, {1, 1, 1},
     {0, 0, 0}, {0, 0, -1}, {0, 180, 0}, {1, 1, 1}},
    {"ParentPitchedUp", {0, 0, 0}, {-90, 0, 0}, {1, 1, 1}, {0, 0, 2}, {0, 0, 0}, {1, 1, 1},
     {0, 2, 0}, {0, 1, 0}, {270, 0, 0}, {1, 1, 1}},
};

class Placement : public NodeTest, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(Placement, ChildInWorldSpace) {
    const PlacementCase& c = GetParam();
    Node& p = make("P", c.parentPos, c.parentEuler, c.parentScale);
    Node& ch = make("C", c.childPos, c.childEuler, c.childScale, &p);
    EXPECT_TRUE(near(ch.position(), c.worldPos));
    EXPECT_TRUE(near(ch.forward(), c.worldForward));
    EXPECT_TRUE(sameAngles(ch.eulerAngles(), c.worldEuler));
    EXPECT_TRUE(near(ch.lossyScale(), c.lossy));
    // The parent's point conversion and the child's own position have to agree, in both
    // directions.
    EXPECT_TRUE(near(p.transformPoint(c.childPos), c.worldPos));
    EXPECT_TRUE(near(p.inverseTransformPoint(c.worldPos), c.childPos));
    EXPECT_TRUE(near(ch.localPosition(), c.childPos));

    // Writing world values lands on the same local ones.
    Node& twin = make("T", Vec3(9), Vec3(10, 20, 30), c.childScale, &p);
    // The twin starts somewhere else under the same parent, so its local values can match the
    // child's only if the world values are converted back through the parent.
    twin.setPosition(c.worldPos);
    twin.setRotation(ch.rotation());
    EXPECT_TRUE(near(twin.localPosition(), c.childPos));
    EXPECT_TRUE(sameAngles(twin.localEulerAngles(), ch.localEulerAngles()));

    // Moving the parent carries the child along.
    uint64_t v = ch.placementVersion();
    // Only the parent is written from here on; the child's local values stay as they were.
    p.setPosition(p.position() + Vec3(0, 10, 0));
    EXPECT_TRUE(near(ch.position(), c.worldPos + Vec3(0, 10, 0)));
    // The version must change for a child whose ancestor moved, or anyone comparing versions would
    // keep a stale world placement. The check asks for a different number, not for a particular
    // step.
    EXPECT_NE(ch.placementVersion(), v);
}

INSTANTIATE_TEST_SUITE_P(Cases, Placement, ::testing::ValuesIn(kPlacementCases),
                         ByName());

struct TransformCase {
    const char* name;
    Vec3 pos, euler, scale;
    Vec3 local, world, worldDirection;  // worldDirection: the local point as a direction
};

void PrintTo(const TransformCase& c, std::ostream* os) { *os << c.name; }

// TurnedAndScaled shows the difference: the point (1, 0, 0) becomes (1, 2, 1) after scale, turn
// and move, while as a direction it is just turned, to (0, 0, -1). In PitchedUpAndScaled the
// direction keeps its length of 4 although the scale is one half.
const TransformCase kTransformCases[] = {
    {"Identity", {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}},
    {"Moved", {1, 2, 3}, {0, 0, 0}, {1, 1, 1}, {1, 0, 0}, {2, 2, 3}, {1, 0, 0}},
    {"TurnedAndScaled", {1, 2, 3}, {0, 90, 0}, {2, 2, 2}, {1, 0, 0}, {1, 2, 1}, {0, 0, -1}},
    {"UnevenScale", {0, 0, 0}, {0, 0, 0}, {1, 2, 3}, {1, 1, 1}, {1, 2, 3}, {1, 1, 1}},
    {"PitchedUpAndScaled", {0, 1, 0}, {-90, 0, 0}, {0.5f, 0.5f, 0.5f}, {0, 0, 4}, {0, 3, 0}, {0, 4, 0}},
};

class Transform : public NodeTest, public ::testing::WithParamInterface<TransformCase> {};

TEST_P(Transform, PointsAndDirections) {
    const TransformCase& c = GetParam();
    Node& n = make("N", c.pos, c.euler, c.scale);
    EXPECT_TRUE(near(n.transformPoint(c.local), c.world));
    EXPECT_TRUE(near(n.inverseTransformPoint(c.world), c.local));
    EXPECT_TRUE(near(n.transformDirection(c.local), c.worldDirection)) << "directions ignore scale";
    EXPECT_TRUE(near(n.inverseTransformDirection(c.worldDirection), c.local));
}

INSTANTIATE_TEST_SUITE_P(Cases, Transform, ::testing::ValuesIn(kTransformCases),
                         ByName());

// Other and None move the node while its world placement stays; OtherKeepingLocal lets the node
// jump and keeps its values relative to the parent.
enum class NewParent { Other, None, OtherKeepingLocal };

struct ReparentCase {
    const char* name;
    NewParent to;
};

void PrintTo(const ReparentCase& c, std::ostream* os) { *os << c.name; }

const ReparentCase kReparentCases[] = {
    {"ToAnotherParentKeepingWorld", NewParent::Other},
    {"ToTheRootKeepingWorld", NewParent::None},
    {"ToAnotherParentKeepingLocal", NewParent::OtherKeepingLocal},
};

class Reparent : public NodeTest, public ::testing::WithParamInterface<ReparentCase> {};

TEST_P(Reparent, Placement) {
    const ReparentCase& c = GetParam();
    // Both parents are scaled evenly, so a turned child can keep its world scale exactly. C starts
    // at world (1, 2, 1), turned by 180 degrees, with scale 2.
    Node& a = make("A", {1, 2, 3}, {0, 90, 0}, {2, 2, 2});
    Node& b = make("B", {-4, 0, 1}, {30, -45, 0}, {0.5f, 0.5f, 0.5f});
    Node& ch = make("C", {1, 0, 0}, {0, 90, 0}, {1, 1, 1}, &a);
    // Copied by value before the move, because the same node is read again afterwards.
    const Vec3 wp = ch.position(), wf = ch.forward(), wu = ch.up(), ws = ch.lossyScale();
    const Vec3 lp = ch.localPosition(), le = ch.localEulerAngles(), ls = ch.localScale();
    switch (c.to) {
        case NewParent::Other:
            // Without a second argument setParent keeps the world placement. Under B, whose scale
            // is 0.5, C needs a local scale of 4 to stay at 2.
            ch.setParent(&b);
            EXPECT_EQ(ch.parent(), &b);
            EXPECT_EQ(t.find("B/C"), &ch.gameObject());
            EXPECT_TRUE(near(ch.lossyScale(), ws));
            break;
        case NewParent::None:
            ch.setParent(nullptr);
            EXPECT_EQ(ch.parent(), nullptr);
            EXPECT_EQ(t.find("C"), &ch.gameObject()) << "a root now";
            EXPECT_EQ(t.find("A/C"), nullptr);
            // A root has no parent to convert through, so its local values must equal the old
            // world values.
            EXPECT_TRUE(near(ch.localPosition(), wp));
            EXPECT_TRUE(near(ch.localScale(), ws));
            break;
        case NewParent::OtherKeepingLocal:
            ch.setParent(&b, false);
            EXPECT_TRUE(near(ch.localPosition(), lp));
            EXPECT_TRUE(sameAngles(ch.localEulerAngles(), le));
            EXPECT_TRUE(near(ch.localScale(), ls));
            EXPECT_TRUE(near(ch.position(), b.transformPoint(lp)));
            // The expected direction is built by hand: the old local turn applied to +Z, then B's
            // rotation on top.
            EXPECT_TRUE(near(ch.forward(), b.rotation() * (eulerToQuat(le) * Vec3(0, 0, 1))));
            EXPECT_EQ(a.childCount(), 0);
            // Leaves before the shared checks below, which expect the world placement to be
            // unchanged; here it has moved on purpose.
            return;
    }
    EXPECT_TRUE(near(ch.position(), wp));
    EXPECT_TRUE(near(ch.forward(), wf));
    EXPECT_TRUE(near(ch.up(), wu));
    EXPECT_EQ(a.childCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, Reparent, ::testing::ValuesIn(kReparentCases),
                         ByName());

TEST_F(NodeTest, AnObjectCannotBeParentedUnderItsOwnChild) {
    Node& a = make("A");
    Node& b = make("B", {1, 0, 0}, {}, {1, 1, 1}, &a);
    Node& c = make("C", {}, {}, {1, 1, 1}, &b);
    // C is a grandchild, so the check has to walk the whole chain of ancestors and not just the
    // direct parent.
    EXPECT_THROW(a.setParent(&c), std::invalid_argument);
    EXPECT_THROW(a.setParent(&a), std::invalid_argument);
    // The refused calls must leave the tree as it was, with A still a root and the path down to C
    // intact.
    EXPECT_EQ(a.parent(), nullptr);
    EXPECT_EQ(t.find("A/B/C"), &c.gameObject());
}

struct LookCase {
    const char* name;
    Vec3 parentEuler;  // the looking node is a child at the parent's origin
    // All in world space, even when the looking node has a turned parent.
    Vec3 from, target, up;
    Vec3 forward, euler;
};

void PrintTo(const LookCase& c, std::ostream* os) { *os << c.name; }

// In WithAnotherUp the node faces +Z with its up along +X; a roll of 90 would turn up to -X, so
// the answer is 270. In UnderATurnedParent the world angles come out as 0, so the local rotation
// has to undo the parent's yaw of 90.
const LookCase kLookCases[] = {
    {"AlongPlusX", {0, 0, 0}, {0, 0, 0}, {5, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 90, 0}},
    {"UpAndAhead", {0, 0, 0}, {0, 0, 0}, {0, 1, 1}, {0, 1, 0}, {0, kH, kH}, {315, 0, 0}},
    {"Behind", {0, 0, 0}, {1, 1, 1}, {1, 1, -4}, {0, 1, 0}, {0, 0, -1}, {0, 180, 0}},
    {"DownAndLeft", {0, 0, 0}, {0, 2, 0}, {-1, 1, 0}, {0, 1, 0}, {-kH, -kH, 0}, {45, 270, 0}},
    {"WithAnotherUp", {0, 0, 0}, {0, 0, 0}, {0, 0, 3}, {1, 0, 0}, {0, 0, 1}, {0, 0, 270}},
    // Straight along the up axis the heading is free; the pole rule still holds.
    {"StraightUp", {0, 0, 0}, {0, 0, 0}, {0, 3, 0}, {0, 1, 0}, {0, 1, 0}, {270, NAN, 0}},
    {"UnderATurnedParent", {0, 90, 0}, {0, 0, 0}, {0, 0, 5}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}},
};

class LookAt : public NodeTest, public ::testing::WithParamInterface<LookCase> {};

TEST_P(LookAt, PointsForwardAtTheTarget) {
    const LookCase& c = GetParam();
    Node& p = make("P", c.from, c.parentEuler);
    Node& n = make("N", {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, &p);
    n.lookAt(c.target, c.up);
    EXPECT_TRUE(near(n.forward(), c.forward));
    EXPECT_TRUE(sameAngles(n.eulerAngles(), c.euler)) << n.eulerAngles().x << " " << n.eulerAngles().y << " "
                                                      << n.eulerAngles().z;
    // These two matter most for StraightUp, where the view direction and the given up are parallel
    // and their cross product is zero: the result must still be a proper rotation.
    EXPECT_NEAR(glm::dot(n.up(), n.forward()), 0.0f, kEps);
    EXPECT_NEAR(glm::length(n.up()), 1.0f, kEps);
}

INSTANTIATE_TEST_SUITE_P(Cases, LookAt, ::testing::ValuesIn(kLookCases),
                         ByName());

TEST_F(NodeTest, LookingAtItsOwnPositionChangesNothing) {
    Node& n = make("N", {1, 2, 3}, {10, 20, 30});
    Quat before = n.rotation();
    // From and target coincide, so there is no direction to normalise, and the rotation has to
    // stay as it was.
    n.lookAt({1, 2, 3});
    // A quaternion and its negative describe the same rotation, hence the absolute value of the
    // dot product.
    EXPECT_FLOAT_EQ(std::fabs(glm::dot(n.rotation(), before)), 1.0f);
}

}  // namespace
}  // namespace sendero::testing

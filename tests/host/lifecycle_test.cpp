// Lifecycle hooks in order, weak references, and hooks that fail.
#include "support/test_world.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace sendero::testing {
namespace {

/// Journals its lifecycle hooks and updates as "label:hook"; a test may act from any hook.
class Probe final : public Behaviour {
public:
    SENDERO_CLASS(Probe);
    // A Probe added in code without scene data keeps this default, which is why one case expects
    // "new:create".
    std::string label = "new";
    bool late = false;         // journal the after-update hook too
    std::string throwIn;       // a hook that throws (after it is journalled)
    TemplateRef prefab;
    ObjectRef other;
    bool useOther = false;     // reads other's name every update

    template <class V> void describe(V& v) {
        v.field("label", label);
        v.field("late", late);
        v.field("throwIn", throwIn);
        v.field("prefab", prefab);
        v.field("other", other);
        v.field("useOther", useOther);
    }

    // One action shared by all Probes, because scene loading creates the instances and a test has
    // no chance to set a callback on each beforehand. Tests tell the instances apart by label.
    static inline std::function<void(Probe&, std::string_view)> act;

    // The order matters: the line is journalled first, then the test's action runs, and the throw
    // comes last. A failing hook therefore still shows in the journal.
    void hook(const char* h) {
        if (Recorder::journal) Recorder::journal->push_back(label + ":" + h);
        if (act) act(*this, h);
        if (throwIn == h) throw std::runtime_error("boom");
    }
    void onCreate() override { hook("create"); }
    void onEnable() override { hook("enable"); }
    void onStart() override { hook("start"); }
    void onUpdate() override {
        hook("update");
        // Reading through a reference whose object is gone throws MissingReference. "update" is
        // already journalled by then, so the failing call is visible.
        if (useOther) (void)other->name();
    }
    void onLateUpdate() override {
        // With late off, neither the journal nor the test's action hears of this hook, which keeps
        // most expected journals short.
        if (late) hook("late");
    }
    void onDisable() override { hook("disable"); }
    void onDestroy() override { hook("destroy"); }

    using Behaviour::world;
};

/// Another class with an update hook, so it gets its own bucket; it switches its own
/// object off when it starts.
class Sleeper final : public Behaviour {
public:
    SENDERO_CLASS(Sleeper);
    std::string label = "sleeper";
    template <class V> void describe(V& v) { v.field("label", label); }
    // Unlike Probe's hook, this neither runs the test's action nor throws.
    void note(const char* h) {
        if (Recorder::journal) Recorder::journal->push_back(label + ":" + h);
    }
    void onEnable() override { note("enable"); }
    void onStart() override {
        note("start");
        // Disables this behaviour from inside its own start hook, so it gets no update in that
        // frame: the journal reads "S:start", "S:disable".
        gameObject().setActive(false);
    }
    void onUpdate() override { note("update"); }
    void onDisable() override { note("disable"); }
};

// Passed to TestWorld so that scene data can name these two classes as component types.
void addProbe(Registry& r) {
    r.add<Probe>();
    r.add<Sleeper>();
}

// Takes the objects as comma-separated JSON without the enclosing brackets. Each scene also gets
// the template "Spawned", whose Probe is labelled S, so "S:" lines in the spawn cases come from
// spawned instances.
std::string scene(const std::string& objects) {
    return R"({"objects": [)" + objects +
           R"(], "templates": {"Spawned": {"name": "Spawned", "components": [{"type": "Probe", "label": "S"}]}}})";
}

/// Names table cases in test names.
struct ByHook {
    template <class T> std::string operator()(const ::testing::TestParamInfo<T>& c) const { return c.param.hook; }
};


/// Resets the hook action around each test, so no test sees another's.
class ProbeTest : public ::testing::Test {
protected:
    // Actions capture a test's locals by reference, so one left set would refer to dead objects
    // once that test has returned.
    ProbeTest() { Probe::act = nullptr; }
    ~ProbeTest() override { Probe::act = nullptr; }
};

// ---------------------------------------------------------------------------
// Hook order, as whole journals. "@n" marks the start of frame n (before anything
// the case does between frames); lines before "@0" come from loading the scene.

using Between = std::function<void(TestWorld&, int frame)>;
using During = std::function<void(TestWorld&, Probe&, std::string_view hook)>;

// An empty before or during means that nothing is done at that point. The journal must match
// completely, so a hook that is missing, extra or out of order fails the case.
struct LifeCase {
    const char* name;
    std::string objects;
    int frames;
    Between before;  // runs between frames, just before frame n
    During during;   // runs inside every Probe hook, after it is journalled
    std::vector<std::string> journal;
};

// GoogleTest finds this overload by argument lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const LifeCase& c, std::ostream* os) { *os << c.name; }

// Throws with the path in the message, so a mistyped path in a case is named rather than ending in
// a null dereference.
GameObject& obj(TestWorld& t, const char* path) {
    GameObject* o = t.find(path);
    if (!o) throw std::logic_error(std::string("no object ") + path);
    return *o;
}
// The object must carry a Probe, since the result of getComponent is dereferenced directly.
Probe& probe(TestWorld& t, const char* path) { return *obj(t, path).getComponent<Probe>(); }

// Has to stay above the table: both are initialised at run time in order of definition, and the
// table copies this string.
const std::string kA = R"({"name": "A", "components": [{"type": "Probe", "label": "A"}]})";

// Within a frame the journals show starts first, then updates, then late updates, and last the
// disable and destroy hooks of whatever was destroyed. In "Enabled", A starts in frame 0 and only
// updates in frame 1.
const LifeCase kLifeCases[] = {
    {"Enabled", kA, 2, {}, {},
     {"A:create", "A:enable", "@0", "A:start", "A:update", "@1", "A:update"}},

    {"DisabledInSceneEnabledLater",
     R"({"name": "A", "components": [{"type": "Probe", "label": "A", "enabled": false}]})", 4,
     [](TestWorld& t, int f) {
         // Create already ran at load although the behaviour was disabled. Enabling it runs the
         // enable hook at once, between frames, and the start hook follows in frame 2's step.
         if (f == 2) probe(t, "A").setEnabled(true);
     },
     {},
     {"A:create", "@0", "@1", "@2", "A:enable", "A:start", "A:update", "@3", "A:update"}},

    {"InactiveObjectSwitchedOnLater",
     R"({"name": "A", "active": false, "components": [{"type": "Probe", "label": "A"}]})", 3,
     [](TestWorld& t, int f) {
         // On an inactive object even create is held back until the object is first switched on.
         if (f == 1) obj(t, "A").setActive(true);
     },
     {},
     {"@0", "@1", "A:create", "A:enable", "A:start", "A:update", "@2", "A:update"}},

    {"DisabledBeforeTheFirstFrame", kA, 3,
     [](TestWorld& t, int f) {
         // Disabled after enable but before any step, so start is still owed. It comes with the
         // second enable in frame 2, while create is not repeated.
         if (f == 0) probe(t, "A").setEnabled(false);
         if (f == 2) probe(t, "A").setEnabled(true);
     },
     {},
     {"A:create", "A:enable", "@0", "A:disable", "@1", "@2", "A:enable", "A:start", "A:update"}},

    {"DestroyedMidFrameByAnother",
     R"({"name": "B", "components": [{"type": "Probe", "label": "B"}]},)" + kA, 3, {},
     [](TestWorld& t, Probe& p, std::string_view h) {
         // B updates before A, yet A still gets its update in frame 1, because destroy only marks
         // the object and removal waits for the end of the frame. The frame test makes B ask only
         // once.
         if (p.label == "B" && h == "update" && t.world().frame() == 1) t.world().destroy(obj(t, "A"));
     },
     {"B:create", "B:enable", "A:create", "A:enable", "@0", "B:start", "A:start", "B:update", "A:update",
      "@1", "B:update", "A:update", "A:disable", "A:destroy", "@2", "B:update"}},

    {"DestroysItselfAndStillGetsTheFramesLaterHooks",
     R"({"name": "A", "components": [{"type": "Probe", "label": "A", "late": true}]})", 3, {},
     [](TestWorld& t, Probe& p, std::string_view h) {
         // The Probe has late on, so the journal can show that the late hook still runs after the
         // destroy request and before disable and destroy.
         if (h == "update" && t.world().frame() == 1) p.world().destroy(p.gameObject());
     },
     {"A:create", "A:enable", "@0", "A:start", "A:update", "A:late", "@1", "A:update", "A:late", "A:disable",
      "A:destroy", "@2"}},

    {"SpawnedInTheUpdatePassStartsNextFrame",
     R"({"name": "A", "components": [{"type": "Probe", "label": "A", "prefab": {"template": "Spawned"}}]})", 3, {},
     [](TestWorld& t, Probe& p, std::string_view h) {
         // Spawning runs create and enable inside the call, so "S:enable" appears in frame 1.
         // Start and the first update wait for frame 2.
         if (p.label == "A" && h == "update" && t.world().frame() == 1)
             p.world().spawn(p.prefab, Vec3(0), Quat(1, 0, 0, 0));
     },
     {"A:create", "A:enable", "@0", "A:start", "A:update", "@1", "A:update", "S:create", "S:enable", "@2",
      "S:start", "A:update", "S:update"}},

    {"SpawnedInTheStartPassStartsNextFrame",
     R"({"name": "A", "components": [{"type": "Probe", "label": "A", "prefab": {"template": "Spawned"}}]})", 2, {},
     [](TestWorld&, Probe& p, std::string_view h) {
         // The new Probe is not added to the start pass already running: A updates in frame 0, and
         // S starts in frame 1. The label test keeps S's own start hook from spawning in turn.
         if (p.label == "A" && h == "start") p.world().spawn(p.prefab, Vec3(0), Quat(1, 0, 0, 0));
     },
     {"A:create", "A:enable", "@0", "A:start", "S:create", "S:enable", "A:update", "@1", "S:start", "A:update",
      "S:update"}},

    // Like a start loader: the first behaviour switches its own object off when it starts.
    // The second has not started; it starts once the object is back, the first never again.
    {"StartHookSwitchesItsObjectOff",
     R"({"name": "L", "components": [{"type": "Probe", "label": "A"}, {"type": "Probe", "label": "B"}]})", 4,
     [](TestWorld& t, int f) {
         if (f == 2) obj(t, "L").setActive(true);
     },
     [](TestWorld&, Probe& p, std::string_view h) {
         // Both disable hooks run inside this call, before B's turn in the start pass. B is then
         // skipped, so "B:start" is first seen in frame 2.
         if (p.label == "A" && h == "start") p.gameObject().setActive(false);
     },
     {"A:create", "A:enable", "B:create", "B:enable", "@0", "A:start", "A:disable", "B:disable", "@1", "@2",
      "A:enable", "B:enable", "B:start", "A:update", "B:update", "@3", "A:update", "B:update"}},

    {"ReenabledAfterStartDoesNotStartAgain", kA, 3,
     [](TestWorld& t, int f) {
         // Start already ran in frame 0, so unlike in DisabledBeforeTheFirstFrame the enable in
         // frame 2 is followed directly by an update.
         if (f == 1) probe(t, "A").setEnabled(false);
         if (f == 2) probe(t, "A").setEnabled(true);
     },
     {},
     {"A:create", "A:enable", "@0", "A:start", "A:update", "@1", "A:disable", "@2", "A:enable", "A:update"}},

    {"ChildOfAnInactiveParent",
     R"({"name": "P", "active": false, "components": [{"type": "Probe", "label": "P"}],
         "children": [{"name": "C", "components": [{"type": "Probe", "label": "C"}]}]})", 2,
     [](TestWorld& t, int f) {
         // Activation works down the tree: P gets both create and enable before C gets its create.
         if (f == 1) obj(t, "P").setActive(true);
     },
     {},
     {"@0", "@1", "P:create", "P:enable", "C:create", "C:enable", "P:start", "C:start", "P:update", "C:update"}},

    {"ParentSwitchedOffAndOn",
     R"({"name": "P", "components": [{"type": "Probe", "label": "P"}],
         "children": [{"name": "C", "components": [{"type": "Probe", "label": "C"}]},
                      {"name": "D", "active": false, "components": [{"type": "Probe", "label": "D"}]}]})", 3,
     [](TestWorld& t, int f) {
         // D has its own active flag off, so switching P off and on never reaches it and no "D:"
         // line is expected.
         if (f == 1) obj(t, "P").setActive(false);
         if (f == 2) obj(t, "P").setActive(true);
     },
     {},
     {"P:create", "P:enable", "C:create", "C:enable", "@0", "P:start", "C:start", "P:update", "C:update", "@1",
      "P:disable", "C:disable", "@2", "P:enable", "C:enable", "P:update", "C:update"}},

    {"DisabledBehaviourIsCreatedOnceAndNothingElse",
     R"({"name": "A", "components": [{"type": "Probe", "label": "A", "enabled": false}]})", 4,
     [](TestWorld& t, int f) {
         // Switching the object off and on gives no hooks while the behaviour itself is disabled.
         // Enable and start come only in frame 3, when both switches are on.
         if (f == 1) obj(t, "A").setActive(false);
         if (f == 2) obj(t, "A").setActive(true);
         if (f == 3) probe(t, "A").setEnabled(true);
     },
     {},
     {"A:create", "@0", "@1", "@2", "@3", "A:enable", "A:start", "A:update"}},

    {"NoHooksWhileSwitchedOff", kA, 4,
     [](TestWorld& t, int f) {
         // Two switches go off but only one disable is expected: the object going inactive already
         // ran it, and the behaviour's own switch finds nothing left to undo.
         if (f == 1) {
             obj(t, "A").setActive(false);
             probe(t, "A").setEnabled(false);
         }
         // Enabling a behaviour on an inactive object is only remembered; the enable hook runs
         // once the object returns in frame 3.
         if (f == 2) probe(t, "A").setEnabled(true);
         if (f == 3) obj(t, "A").setActive(true);
     },
     {},
     {"A:create", "A:enable", "@0", "A:start", "A:update", "@1", "A:disable", "@2", "@3", "A:enable", "A:update"}},

    // A switch-off inside the create hook comes before any enable: nothing to undo yet.
    {"DisablesItselfInItsCreateHook", kA, 2,
     [](TestWorld& t, int f) {
         if (f == 1) probe(t, "A").setEnabled(true);
     },
     [](TestWorld&, Probe& p, std::string_view h) {
         // The enable that would follow create is dropped. Create does not run again in frame 1,
         // so this action cannot switch the behaviour off a second time.
         if (h == "create") p.setEnabled(false);
     },
     {"A:create", "@0", "@1", "A:enable", "A:start", "A:update"}},

    {"SwitchesItsObjectOffInItsCreateHook", kA, 2,
     [](TestWorld& t, int f) {
         if (f == 1) obj(t, "A").setActive(true);
     },
     [](TestWorld&, Probe& p, std::string_view h) {
         // Same outcome through the object's switch: activation stops after create and picks up at
         // enable in frame 1.
         if (h == "create") p.gameObject().setActive(false);
     },
     {"A:create", "@0", "@1", "A:enable", "A:start", "A:update"}},

    // A behaviour added by another's create hook is created and enabled once.
    {"AddedByACreateHookWhileActivating", kA, 1, {},
     [](TestWorld&, Probe& p, std::string_view h) {
         // Adding a component to an object being activated runs its create and enable inside the
         // call, so both come before "A:enable". Starts and updates then follow that order too,
         // with "new" ahead of A. The label test keeps the added Probe from adding another.
         if (p.label == "A" && h == "create") p.gameObject().addComponent<Probe>();
     },
     {"A:create", "new:create", "new:enable", "A:enable", "@0", "new:start", "A:start", "new:update", "A:update"}},

    // The first behaviour of its class to join the update pass does so while another
    // class's bucket is running; that bucket goes on with the rest of its behaviours.
    {"FirstOfItsClassWokenDuringTheUpdatePass",
     R"({"name": "W", "components": [{"type": "Probe", "label": "W1"}, {"type": "Probe", "label": "W2"}]},
        {"name": "S", "components": [{"type": "Sleeper", "label": "S"}]})", 3, {},
     [](TestWorld& t, Probe& p, std::string_view h) {
         // S switched itself off when it started in frame 0, so it is not started again here. It
         // is enabled between the updates of W1 and W2, but its own first update comes in frame 2.
         if (p.label == "W1" && h == "update" && t.world().frame() == 1) obj(t, "S").setActive(true);
     },
     {"W1:create", "W1:enable", "W2:create", "W2:enable", "S:enable", "@0", "W1:start", "W2:start", "S:start",
      "S:disable", "W1:update", "W2:update", "@1", "W1:update", "S:enable", "W2:update", "@2", "W1:update",
      "W2:update", "S:update"}},

    {"DestroyedWhileSwitchedOff", kA, 3,
     [](TestWorld& t, int f) {
         if (f == 1) obj(t, "A").setActive(false);
         // A was disabled in frame 1, so its destruction runs the destroy hook alone, with no
         // second disable.
         if (f == 2) t.world().destroy(obj(t, "A"));
     },
     {},
     {"A:create", "A:enable", "@0", "A:start", "A:update", "@1", "A:disable", "@2", "A:destroy"}},

    // What a destroy hook destroys goes in the same frame.
    {"DestroyHookDestroysAnother",
     kA + R"(, {"name": "B", "components": [{"type": "Probe", "label": "B"}]})", 3,
     [](TestWorld& t, int f) {
         if (f == 1) t.world().destroy(obj(t, "A"));
     },
     [](TestWorld& t, Probe& p, std::string_view h) {
         // Runs while the end-of-frame destruction is under way. B is taken in that same round
         // with its own disable and destroy, so "@2" has nothing after it.
         if (p.label == "A" && h == "destroy") p.world().destroy(obj(t, "B"));
     },
     {"A:create", "A:enable", "B:create", "B:enable", "@0", "A:start", "B:start", "A:update", "B:update", "@1",
      "A:update", "B:update", "A:disable", "A:destroy", "B:disable", "B:destroy", "@2"}},

    {"NeverActiveObjectDestroyedGetsNoHooks",
     R"({"name": "A", "active": false, "components": [{"type": "Probe", "label": "A"}]})", 2,
     [](TestWorld& t, int f) {
         // Create never ran on this object, so there is nothing for a destroy hook to match.
         if (f == 1) t.world().destroy(obj(t, "A"));
     },
     {},
     {"@0", "@1"}},

    {"DestroyedParentTakesItsChildren",
     R"({"name": "P", "components": [{"type": "Probe", "label": "P"}],
         "children": [{"name": "C", "components": [{"type": "Probe", "label": "C"}]}]})", 3,
     [](TestWorld& t, int f) {
         // Requested before frame 1's step, so both still update in that frame. All disable hooks
         // of the tree then run before the first destroy hook: P and C are disabled, then P and C
         // are destroyed.
         if (f == 1) t.world().destroy(obj(t, "P"));
     },
     {},
     {"P:create", "P:enable", "C:create", "C:enable", "@0", "P:start", "C:start", "P:update", "C:update", "@1",
      "P:update", "C:update", "P:disable", "C:disable", "P:destroy", "C:destroy", "@2"}},

    {"ReparentedUnderAnInactiveObjectAndBack",
     kA + R"(, {"name": "H", "active": false})", 3,
     [](TestWorld& t, int f) {
         // What counts is whether the object is active through its parents: moving A under H
         // disables it, and moving it back to the root enables it. The path changes with the move,
         // hence "H/A" on the next line.
         if (f == 1) obj(t, "A").node().setParent(&obj(t, "H").node());
         if (f == 2) obj(t, "H/A").node().setParent(nullptr);
     },
     {},
     {"A:create", "A:enable", "@0", "A:start", "A:update", "@1", "A:disable", "@2", "A:enable", "A:update"}},
};

class Lifecycle : public ProbeTest, public ::testing::WithParamInterface<LifeCase> {};

TEST_P(Lifecycle, HookOrder) {
    const LifeCase& c = GetParam();
    TestWorld t(addProbe);
    // Set before the scene opens, because create and enable hooks already run during loading. The
    // lambda refers to t and c, which both outlive the steps below.
    if (c.during) Probe::act = [&](Probe& p, std::string_view h) { c.during(t, p, h); };
    ASSERT_TRUE(t.openScene(scene(c.objects))) << joined(t.problems);
    for (int f = 0; f < c.frames; ++f) {
        // The marker goes in ahead of the case's own action, so hooks triggered between frames are
        // listed after "@n".
        t.journal.push_back("@" + std::to_string(f));
        if (c.before) c.before(t, f);
        t.step();
    }
    EXPECT_EQ(joined(t.journal), joined(c.journal));
    EXPECT_TRUE(t.problems.empty()) << joined(t.problems);
    // No case in the table makes a hook fail, so an error line means that something went wrong
    // even if the journal matches.
    EXPECT_TRUE(errorLines(t).empty()) << joined(t.logLines);
}

INSTANTIATE_TEST_SUITE_P(Cases, Lifecycle, ::testing::ValuesIn(kLifeCases),
                         ByName());

// ---------------------------------------------------------------------------
// Hooks that throw: one error line naming class, object and hook; the behaviour is
// switched off (its disable hook runs only if its enable hook did) and the game goes on.

struct FailCase {
    // Used three ways: as the Probe's throwIn value, as the test's name and, with its first letter
    // raised, in the expected error line.
    const char* hook;
    Between before;
    std::vector<std::string> journal;
};

void PrintTo(const FailCase& c, std::ostream* os) { *os << c.hook; }

// Each case runs two frames. A throw in create leaves no disable line, because enable never ran,
// while a throw in enable itself is still followed by disable. "disable" and "destroy" need an
// action in frame 1 to make their hook run at all.
const FailCase kFailCases[] = {
    {"create", {}, {"A:create", "@0", "@1"}},
    {"enable", {}, {"A:create", "A:enable", "A:disable", "@0", "@1"}},
    {"start", {}, {"A:create", "A:enable", "@0", "A:start", "A:disable", "@1"}},
    {"update", {}, {"A:create", "A:enable", "@0", "A:start", "A:update", "A:disable", "@1"}},
    {"disable",
     [](TestWorld& t, int f) {
         if (f == 1) probe(t, "A").setEnabled(false);
     },
     {"A:create", "A:enable", "@0", "A:start", "A:update", "@1", "A:disable"}},
    {"destroy",
     [](TestWorld& t, int f) {
         if (f == 1) t.world().destroy(obj(t, "A"));
     },
     {"A:create", "A:enable", "@0", "A:start", "A:update", "@1", "A:update", "A:disable", "A:destroy"}},
};

class FailingHook : public ProbeTest, public ::testing::WithParamInterface<FailCase> {};

TEST_P(FailingHook, IsLoggedOnceAndSwitchesTheBehaviourOff) {
    const FailCase& c = GetParam();
    TestWorld t(addProbe);
    // Builds the name used in the log from the lower-case hook: for "create", 'c' - 'a' + 'A'
    // gives 'C', and with the rest of the word this makes "onCreate".
    std::string hookName = std::string("on") + char(c.hook[0] - 'a' + 'A') + (c.hook + 1);
    ASSERT_TRUE(t.openScene(scene(R"({"name": "A", "components": [{"type": "Probe", "label": "A", "throwIn": ")" +
                                  std::string(c.hook) + R"("}]},
        {"name": "B", "components": [{"type": "Probe", "label": "B"}]})")))
        << joined(t.problems);
    Probe::act = nullptr;
    for (int f = 0; f < 2; ++f) {
        t.journal.push_back("@" + std::to_string(f));
        if (c.before) c.before(t, f);
        t.step();
    }
    std::vector<std::string> mine;
    // Leaves out the bystander's lines but keeps the "@n" markers, which the expected journals
    // contain.
    for (auto& l : t.journal)
        if (l[0] != 'B') mine.push_back(l);
    EXPECT_EQ(joined(mine), joined(c.journal));
    // Comparing the whole joined text also proves that there is exactly one line, so a failing
    // hook is not reported again in the second frame.
    EXPECT_EQ(joined(errorLines(t)), "error: Probe on A: " + hookName + ": boom; the behaviour is disabled\n");
    // In the destroy case A is gone by now, and looking it up would throw.
    if (std::string(c.hook) != "destroy") {
        EXPECT_FALSE(probe(t, "A").enabled());
    }
    // The bystander never noticed.
    EXPECT_EQ(t.journal.back(), std::string(c.hook) == "destroy" ? "A:destroy" : "B:update");
}

INSTANTIATE_TEST_SUITE_P(Hooks, FailingHook, ::testing::ValuesIn(kFailCases),
                         ByHook());

// ---------------------------------------------------------------------------
// Weak references

TEST_F(ProbeTest, RefsArePresentUntilTheEndOfTheDestroyFrameAndAbsentAfter) {
    TestWorld t(addProbe);
    ASSERT_TRUE(t.openScene(scene(R"(
        {"name": "P", "components": [{"type": "Probe", "label": "P", "late": true}],
         "children": [{"name": "C", "components": [{"type": "Probe", "label": "C"}],
                       "children": [{"name": "G"}]}]},
        {"name": "Q", "components": [{"type": "Probe", "label": "Q", "late": true}]})")))
        << joined(t.problems);
    t.step();

    // The references cover the destroyed root, an object two levels down, a node and a component
    // held by its base class. Q is not destroyed and serves as the counter-check.
    Ref<GameObject> parent = t.find("P");
    Ref<GameObject> grandchild = t.find("P/C/G");
    Ref<Node> childNode = &t.find("P/C")->node();
    Ref<Component> childProbe = t.get<Probe>("P/C");
    Ref<Probe> survivor = t.get<Probe>("Q");
    ASSERT_TRUE(parent && grandchild && childNode && childProbe && survivor);

    auto allPresent = [&] { return parent && grandchild && childNode && childProbe; };
    std::vector<std::string> seen;
    // P asks for its own destruction during its update, and each later late or destroy hook then
    // records whether all four references still hold. C has late off, so it reports only from its
    // destroy hook.
    Probe::act = [&](Probe& p, std::string_view h) {
        if (p.label == "P" && h == "update") p.world().destroy(p.gameObject());
        if (h == "late" || h == "destroy")
            seen.push_back(p.label + ":" + std::string(h) + (allPresent() ? " present" : " absent"));
    };
    t.step();
    Probe::act = nullptr;

    // Later hooks of the same frame, the destroy hooks included, still see everything.
    EXPECT_EQ(joined(seen), joined({"P:late present", "Q:late present", "P:destroy present", "C:destroy present"}));
    EXPECT_FALSE(parent);
    EXPECT_FALSE(grandchild) << "a destroyed parent takes its children";
    EXPECT_FALSE(childNode);
    EXPECT_FALSE(childProbe);
    EXPECT_TRUE(survivor);
    // A dead reference can be asked in two ways: get() gives null, while access through -> or *
    // throws, as checked below.
    EXPECT_EQ(parent.get(), nullptr);
    EXPECT_EQ(t.find("P"), nullptr);
    EXPECT_THROW((void)parent->name(), MissingReference);
    EXPECT_THROW((void)childNode->position(), MissingReference);
    EXPECT_THROW((void)*childProbe, MissingReference);
    EXPECT_THROW((void)Ref<GameObject>()->name(), MissingReference) << "an unset reference throws too";
    // P, C and G went together, which leaves Q as the only object.
    EXPECT_EQ(t.world().objectCount(), 1u);
}

TEST_F(ProbeTest, DestroyRequestIsVisibleAndTheObjectFindableUntilTheEndOfTheFrame) {
    TestWorld t(addProbe);
    ASSERT_TRUE(t.openScene(scene(R"({"name": "A", "components": [{"type": "Probe", "label": "A", "late": true}]})")));
    t.step();
    // Both start false, so the test also fails if the late hook never runs after the request.
    bool requested = false, findable = false;
    Probe::act = [&](Probe& p, std::string_view h) {
        if (h == "update") p.world().destroy(p.gameObject());
        if (h == "late") {
            requested = p.gameObject().destroyRequested();
            findable = p.world().find("A") == &p.gameObject();
        }
    };
    t.step();
    EXPECT_TRUE(requested);
    EXPECT_TRUE(findable);
    EXPECT_EQ(t.find("A"), nullptr);
}

TEST_F(ProbeTest, DelayedDestructionHappensAtTheEndOfTheFrameItFallsDue) {
    TestWorld t(addProbe);
    ASSERT_TRUE(t.openScene(scene(kA)));
    Probe::act = [&](Probe& p, std::string_view h) {
        // The start hook runs in frame 0 at game time 1/72 s, and one second more makes 73/72 s.
        // Frame 71 is at 72/72 s, so the object must outlive it.
        if (h == "start") p.world().destroy(p.gameObject(), 1.0f);  // at 1/72 s: due at 73/72 s
    };
    t.step(72);  // frames 0..71
    ASSERT_NE(t.find("A"), nullptr);
    t.journal.clear();
    t.step();  // frame 72, game time 73/72
    EXPECT_EQ(joined(t.journal), joined({"A:update", "A:disable", "A:destroy"}));
    EXPECT_EQ(t.find("A"), nullptr);
}

TEST_F(ProbeTest, UsingADeadReferenceIsLoggedOnceAndOnlyThatBehaviourStops) {
    TestWorld t(addProbe);
    ASSERT_TRUE(t.openScene(scene(R"(
        {"name": "Target"},
        {"name": "Holder", "components": [
            {"type": "Probe", "label": "H", "other": {"object": "Target"}, "useOther": true},
            {"type": "Probe", "label": "B"}]})")))
        << joined(t.problems);
    t.step();
    // Asked for between frames, so Target is still there when H reads it in frame 1 and is removed
    // at the end of that step.
    t.world().destroy(*t.find("Target"));
    t.journal.clear();
    t.step();  // frame 1: Target is gone only at its end
    EXPECT_EQ(joined(t.journal), joined({"H:update", "B:update"}));
    EXPECT_TRUE(errorLines(t).empty());
    t.journal.clear();
    // In the first of these frames H journals its update, fails on the read and is disabled at
    // once. B, on the same object, updates in all three.
    t.step(3);
    EXPECT_EQ(joined(t.journal), joined({"H:update", "H:disable", "B:update", "B:update", "B:update"}));
    ASSERT_EQ(errorLines(t).size(), 1u) << joined(t.logLines);
    const std::string line = errorLines(t)[0];
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test.
    EXPECT_EQ(line.rfind("error: Probe on Holder: onUpdate: ", 0), 0u) << line;
    EXPECT_NE(line.find("the behaviour is disabled"), std::string::npos) << line;
    // The line names what the designer has to look at: the reference gone by now.
    EXPECT_NE(line.find("(unset: other)"), std::string::npos) << line;
    EXPECT_FALSE(t.get<Probe>("Holder")->enabled());
}

}  // namespace
}  // namespace sendero::testing

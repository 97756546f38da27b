// Routines and delayed calls: when they resume against frames, game time and the time
// scale, and when they stop.
#include "support/test_world.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace sendero::testing {
namespace {

/// Journals what it does as "<frame>:<what>" (frame from the clock); tests drive it from
/// its hooks.
class Agent final : public Behaviour {
public:
    SENDERO_CLASS(Agent);
    std::string label = "agent";
    bool noisy = false;  // journal update and after-update hooks
    template <class V> void describe(V& v) {
        v.field("label", label);
        v.field("noisy", noisy);
        v.op("Tick", &Agent::Tick);
        // Registered through privOp, yet it can still be scheduled by name, which the delayed-call
        // cases rely on.
        v.privOp("Secret", &Agent::Secret);
        v.op("Boom", &Agent::Boom);
        // Returns a Routine, so calling it by name has to start that routine as well.
        v.op("Stroll", &Agent::Stroll);
        // Takes an argument, which a delayed call has no way to supply; it is here to be refused.
        v.op("Take", &Agent::Take);
    }

    // Shared by all Agents. Unlike note, a hook by itself leaves nothing in the journal, so tests
    // see only what they ask for.
    static inline std::function<void(Agent&, std::string_view)> act;

    void note(const std::string& what) {
        // The frame number is the clock's at the moment of the note. Between frames that is still
        // the frame just finished.
        if (Recorder::journal) Recorder::journal->push_back(std::to_string(time().frameCount) + ":" + what);
    }
    void hook(const char* h) {
        if (act) act(*this, h);
    }
    void onCreate() override { hook("create"); }
    void onStart() override { hook("start"); }
    void onUpdate() override {
        // Noted before the hook runs, so anything a test starts from the hook appears after
        // "update" in the same frame.
        if (noisy) note("update");
        hook("update");
    }
    void onLateUpdate() override {
        if (noisy) note("late");
        hook("late");
    }
    // Noted whether or not the agent is noisy. Tests that switch off, destroy or break an agent
    // must expect this line or filter it out.
    void onDisable() override { note("disable"); }

    void Tick() { note("tick"); }
    void Secret() { note("secret"); }
    void Boom() {
        note("boom");
        throw std::runtime_error("bad call");
    }
    void Take(int) {}
    Routine Stroll() {
        note("stroll begins");
        // Half a second is 36 frames at 72 per second: begun in frame 18, it ends in frame 54.
        co_await wait(0.5f);
        note("stroll ends");
    }

    using Behaviour::cancelInvoke;
    using Behaviour::invoke;
    using Behaviour::invokeRepeating;
    using Behaviour::isInvoking;
    using Behaviour::startRoutine;
    using Behaviour::stopAllRoutines;
    using Behaviour::stopRoutine;
    using Behaviour::time;
    using Behaviour::world;
};

void addAgent(Registry& r) { r.add<Agent>(); }

/// Waits each of the given times in turn and notes "<what> <i>" after the i-th.
Routine waits(Agent& a, std::vector<float> seconds, std::string what) {
    // The vector and the string are taken by value, so the coroutine's frame owns copies that last
    // through the waits. References to the caller's temporaries would dangle after the first one.
    // The agent is a reference and has to outlive the routine.
    for (size_t i = 0; i < seconds.size(); ++i) {
        co_await wait(seconds[i]);
        a.note(what + " " + std::to_string(i));
    }
}

/// Throws after its wait, or in its first step when given no wait.
Routine waitThenThrow(Agent& a, float seconds) {
    // With 0 seconds no suspension comes before the throw, so the error happens while the routine
    // is being started.
    if (seconds > 0) co_await wait(seconds);
    a.note("about to throw");
    throw std::runtime_error("bad step");
}

// Wraps a list of object definitions in a scene. Several objects can be passed in one string if
// the commas between them are included.
std::string scene(const std::string& objects) { return R"({"objects": [)" + objects + "]}"; }
const std::string kOne = R"({"name": "A", "components": [{"type": "Agent"}]})";


class AgentTest : public ::testing::Test {
protected:
    // Act is static and outlives a test. Clearing it before and after keeps a function that refers
    // to a finished test's locals from being called in the next one.
    AgentTest() { Agent::act = nullptr; }
    ~AgentTest() override { Agent::act = nullptr; }
    // Dereferences without a check, so the path must lead to an existing object that has an Agent.
    Agent& agent(TestWorld& t, const char* path = "A") { return *t.get<Agent>(path); }
};

// ---------------------------------------------------------------------------
// wait(seconds): the first frame whose game time is at least start + N.

struct WaitCase {
    const char* name;
    double dt;
    float timeScale;
    std::string startIn;  // "create" (at load, game time 0) or "start" / "update" of frame 0..
    // Compared with the clock's frame count, which is also 0 while the scene is loading, so the
    // create cases use 0 too.
    int startFrame;
    std::vector<float> seconds;
    // Counted from frame 0 of the run, not from the start of the wait, with one entry for each of
    // the seconds.
    std::vector<int> frames;  // the frame each wait ends in
};

void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }

// Two seconds from frame 5: the start is at 6/72, the end at 150/72, and that is frame 149. At
// half time scale frame n has game time (n + 1) / 144, so one second from 1/144 is reached at
// 145/144, in frame 144.
const WaitCase kWaitCases[] = {
    // At 1/72 s, frame n has game time (n + 1) / 72.
    {"OneSecondAt72", 1.0 / 72, 1, "update", 0, {1.0f}, {72}},
    {"TwoSecondsAt72", 1.0 / 72, 1, "update", 5, {2.0f}, {149}},
    {"OneSecondFromTheLoadAt72", 1.0 / 72, 1, "create", 0, {1.0f}, {71}},
    {"OneSecondFromTheStartHookAt72", 1.0 / 72, 1, "start", 0, {1.0f}, {72}},
    {"OneSecondAt60", 1.0 / 60, 1, "update", 0, {1.0f}, {60}},
    {"TwoSecondsAt60", 1.0 / 60, 1, "update", 3, {2.0f}, {123}},
    {"OneSecondFromTheLoadAt60", 1.0 / 60, 1, "create", 0, {1.0f}, {59}},
    // 7.2 frame times: the 8th frame is the first with enough time passed.
    {"PartFramesRoundUp", 1.0 / 72, 1, "update", 0, {0.1f}, {8}},
    {"ExactFrameMultipleLandsOnIt", 1.0 / 72, 1, "update", 0, {float(3.0 / 72)}, {3}},
    // The second wait starts when the first ends, at that frame's game time.
    {"ChainedWaits", 1.0 / 72, 1, "update", 0, {1.0f, 1.0f, 0.5f}, {72, 144, 180}},
    // Zero from a hook before the pass: due now, so this frame's pass; from inside
    // the pass: the next frame.
    {"ZeroSeconds", 1.0 / 72, 1, "update", 4, {0.0f, 0.0f, 0.0f}, {4, 5, 6}},
    {"HalfTimeScale", 1.0 / 72, 0.5f, "update", 0, {1.0f}, {144}},
    {"DoubleTimeScale", 1.0 / 72, 2.0f, "update", 0, {1.0f}, {36}},
};

class Wait : public AgentTest, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(Wait, ResumesInTheFirstFrameWithEnoughGameTime) {
    const WaitCase& c = GetParam();
    TestWorld t(addAgent);
    t.dt = c.dt;
    // Set before the scene is opened, because the create hook already runs during the load.
    Agent::act = [&](Agent& a, std::string_view h) {
        if (h == c.startIn && a.time().frameCount == c.startFrame) a.startRoutine(waits(a, c.seconds, "woke"));
    };
    ASSERT_TRUE(t.openScene(scene(kOne))) << joined(t.problems);
    // Set before the first step, so that the scale applies to every frame of the run.
    t.world().setTimeScale(c.timeScale);
    // The five extra frames would show a wait that ended late or a routine that resumed once too
    // often.
    t.step(c.frames.back() + 5);
    std::vector<std::string> expected;
    for (size_t i = 0; i < c.frames.size(); ++i) expected.push_back(std::to_string(c.frames[i]) + ":woke " + std::to_string(i));
    EXPECT_EQ(joined(t.journal), joined(expected));
    // A routine that has run to its end must give up its place in the scheduler.
    EXPECT_EQ(t.world().scheduler().waitingRoutines(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, Wait, ::testing::ValuesIn(kWaitCases),
                         ByName());

// ---------------------------------------------------------------------------
// Physics steps: while physics time + step <= game time (+ 1e-6 s), at the start of
// the frame, with the step as the clock's frame time.

class Stepper final : public Behaviour {
public:
    SENDERO_CLASS(Stepper);
    template <class V> void describe(V&) {}
    // Points at the running test's vector and is used without a check, so it must be set before a
    // world with a Stepper takes a physics step.
    static inline std::vector<int>* stepsByFrame;
    // Once false it stays false, so one wrong step anywhere in the run is enough to fail the check
    // at the end.
    static inline bool clockRight = true;
    void onFixedUpdate() override {
        const Clock& c = time();
        auto& v = *stepsByFrame;
        // Frames without a step don't get here. Growing the vector fills such gaps with 0, while
        // frames after the last step have no entry at all.
        if (v.size() <= size_t(c.frameCount)) v.resize(size_t(c.frameCount) + 1, 0);
        ++v[size_t(c.frameCount)];
        clockRight = clockRight && c.inFixedStep && c.deltaTime == c.fixedDeltaTime;
    }
};

struct StepCase {
    const char* name;
    double dt;
    float timeScale;
    // Kept as text because it is pasted straight into the scene's JSON settings.
    const char* fixedTimestep;
    int frames;
    // The total over the run, the first frame that had a step (-1 if none had), and the largest
    // number of steps within one frame.
    int steps, firstStepFrame, mostInAFrame;
};

void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

const StepCase kStepCases[] = {
    {"At72", 1.0 / 72, 1, "0.02", 72, 50, 1, 1},
    {"At30", 1.0 / 30, 1, "0.02", 30, 50, 0, 2},
    {"At72Doubled", 1.0 / 72, 2, "0.02", 72, 100, 0, 2},
    {"CoarseStep", 1.0 / 72, 1, "0.1", 72, 10, 7, 1},
    {"StepEqualToTheFrame", 1.0 / 50, 1, "0.02", 50, 50, 0, 1},
    {"Paused", 1.0 / 72, 0, "0.02", 72, 0, -1, 0},
};

class FixedSteps : public AgentTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(FixedSteps, KeepPhysicsTimeWithinAStepOfGameTime) {
    const StepCase& c = GetParam();
    std::vector<int> byFrame;
    // The counters are static, so they are set up afresh here, before the world exists.
    Stepper::stepsByFrame = &byFrame;
    Stepper::clockRight = true;
    TestWorld t([](Registry& r) { r.add<Stepper>(); });
    t.dt = c.dt;
    ASSERT_TRUE(t.openScene(std::string(R"({"settings": {"fixedTimestep": )") + c.fixedTimestep +
                            R"(}, "objects": [{"name": "S", "components": [{"type": "Stepper"}]}]})"))
        << joined(t.problems);
    t.world().setTimeScale(c.timeScale);
    t.step(c.frames);
    int total = 0, most = 0, first = -1;
    for (size_t f = 0; f < byFrame.size(); ++f) {
        total += byFrame[f];
        most = std::max(most, byFrame[f]);
        // Keeps the first frame with a step; the value -1 marks that none has been found yet.
        if (first < 0 && byFrame[f] > 0) first = int(f);
    }
    EXPECT_EQ(total, c.steps);
    EXPECT_EQ(first, c.firstStepFrame);
    EXPECT_EQ(most, c.mostInAFrame);
    EXPECT_TRUE(Stepper::clockRight) << "inside a step the clock's frame time is the step";
    // The steps replace the clock's frame time while they run. Afterwards it must be the frame's
    // own again, scaled by the time scale, or updates would see the step length.
    EXPECT_FLOAT_EQ(t.world().clock().deltaTime, float(c.dt * c.timeScale)) << "and the frame's own after it";
    // The vector is a local of this test, so the static pointer must not keep its address.
    Stepper::stepsByFrame = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Cases, FixedSteps, ::testing::ValuesIn(kStepCases), ByName());

// ---------------------------------------------------------------------------
// End of frame and next frame

TEST_F(AgentTest, EndOfFrameRunsAfterTheAfterUpdateHooksAndNextFrameAfterTheNextUpdates) {
    TestWorld t(addAgent);
    Agent::act = [&](Agent& a, std::string_view h) {
        // The update hook runs in every frame; the check on the frame starts the routine once.
        if (h != "update" || a.time().frameCount != 1) return;
        // The agent is a parameter and not a capture, because the lambda object is gone after this
        // statement while the coroutine goes on using its parameters.
        a.startRoutine([](Agent& self) -> Routine {
            self.note("first step");
            co_await endOfFrame();
            self.note("end of frame");
            co_await nextFrame();
            self.note("next frame");
            co_await endOfFrame();
            self.note("end of frame again");
        }(a));
    };
    ASSERT_TRUE(t.openScene(scene(R"({"name": "A", "components": [{"type": "Agent", "noisy": true}]})")));
    t.step(4);
    // Frame 2 shows the order within a frame: the update hooks, then routines waiting for the next
    // frame, then the after-update hooks, and last those waiting for the end of the frame.
    EXPECT_EQ(joined(t.journal), joined({"0:update", "0:late",                                 //
                                         "1:update", "1:first step", "1:late", "1:end of frame",  //
                                         "2:update", "2:next frame", "2:late", "2:end of frame again",
                                         "3:update", "3:late"}));
}

struct NextFrameCase {
    const char* name;
    std::string startIn;  // hook the routine starts in, in frame 0 (or at load for "create")
    int frame;            // where its nextFrame wait ends
};

void PrintTo(const NextFrameCase& c, std::ostream* os) { *os << c.name; }

// While loading, no frame has run yet, so the next one is frame 0. From a hook inside frame 0 it
// is frame 1, whether the hook comes before or after the pass that resumes routines.
const NextFrameCase kNextFrameCases[] = {
    {"FromTheLoad", "create", 0},
    {"FromTheStartHook", "start", 1},
    {"FromTheUpdateHook", "update", 1},
    {"FromTheAfterUpdateHook", "late", 1},
};

class NextFrame : public AgentTest, public ::testing::WithParamInterface<NextFrameCase> {};

TEST_P(NextFrame, ResumesInTheFollowingFrame) {
    const NextFrameCase& c = GetParam();
    TestWorld t(addAgent);
    // The update and late hooks come back every frame, so this flag keeps the test to one routine.
    bool started = false;
    Agent::act = [&](Agent& a, std::string_view h) {
        if (h != c.startIn || started) return;
        started = true;
        a.startRoutine([](Agent& self) -> Routine {
            co_await nextFrame();
            self.note("resumed");
            co_await nextFrame();
            self.note("resumed again");
        }(a));
    };
    ASSERT_TRUE(t.openScene(scene(kOne)));
    t.step(4);
    // The second wait starts inside the pass that ended the first, and must not end in that same
    // pass: it takes one more frame.
    EXPECT_EQ(joined(t.journal),
              joined({std::to_string(c.frame) + ":resumed", std::to_string(c.frame + 1) + ":resumed again"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, NextFrame, ::testing::ValuesIn(kNextFrameCases),
                         ByName());

// ---------------------------------------------------------------------------
// Time scale 0

TEST_F(AgentTest, TimeScaleZeroHoldsEveryWaitAndDelayedCallButNotFrameWaits) {
    TestWorld t(addAgent);
    int frameWaits = 0;
    Agent::act = [&](Agent& a, std::string_view h) {
        if (h != "update" || a.time().frameCount != 0) return;
        a.startRoutine(waits(a, {1.0f}, "woke"));
        a.invoke("Tick", 0.5f);                  // due 37/72 s: frame 36 unpaused
        a.invokeRepeating("Secret", 0.25f, 1);   // due 19/72 s: frame 18
        // Loops without end and counts its resumptions through a reference, so the test can tell
        // frame waits from waits on game time.
        a.startRoutine([](int& n) -> Routine {
            for (;;) {
                co_await nextFrame();
                ++n;
            }
        }(frameWaits));
    };
    ASSERT_TRUE(t.openScene(scene(kOne)));
    t.step(10);                     // frames 0..9: game time 10/72
    // Takes effect from frame 10 on. Game time then stands at 10/72 s, short of the earliest due
    // time of 19/72 s.
    t.world().setTimeScale(0);
    const int waitsBefore = frameWaits;
    t.step(100);                    // frames 10..109 add nothing
    EXPECT_TRUE(t.journal.empty()) << joined(t.journal);
    EXPECT_EQ(frameWaits - waitsBefore, 100) << "frame waits go on while time stands still";
    // A hundred frames at scale 0 have added nothing to the game time.
    EXPECT_FLOAT_EQ(t.world().clock().time, 10.0f / 72);
    t.world().setTimeScale(1);      // frame f >= 110 has game time (f - 99) / 72
    t.step(81);
    // With time (f - 99) / 72, the due times 19/72, 37/72 and 73/72 fall in frames 118, 136 and
    // 172. The repeating call comes again one second after its first due time, at 91/72, which is
    // frame 190, the last one stepped.
    EXPECT_EQ(joined(t.journal), joined({"118:secret", "136:tick", "172:woke 0", "190:secret"}));
}

// ---------------------------------------------------------------------------
// What stops a routine

struct StopCase {
    const char* name;
    // The handle belongs to the first of two routines. Cases that ignore it act on the object, its
    // parent or the whole behaviour.
    std::function<void(TestWorld&, Agent&, RoutineHandle first)> act;  // between frames 9 and 10
    std::vector<std::string> journal;  // routine lines only
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

// Both routines start in frame 0 at game time 1/72 and wait one second, so left alone they end in
// frame 72, in the order they were started.
const StopCase kStopCases[] = {
    {"Nothing", [](TestWorld&, Agent&, RoutineHandle) {}, {"72:first 0", "72:second 0"}},
    {"ItsObjectDestroyed", [](TestWorld& t, Agent& a, RoutineHandle) { t.world().destroy(a.gameObject()); }, {}},
    {"ItsObjectSwitchedOffAndOn",
     [](TestWorld&, Agent& a, RoutineHandle) {
         a.gameObject().setActive(false);
         // Switching the object on again does not bring back routines that were stopped when it
         // went off.
         a.gameObject().setActive(true);
     },
     {}},
    {"ItsParentSwitchedOff", [](TestWorld& t, Agent&, RoutineHandle) { t.find("P")->setActive(false); }, {}},
    {"StopRoutine", [](TestWorld&, Agent& a, RoutineHandle h) { a.stopRoutine(h); }, {"72:second 0"}},
    // The stopped routine's slot goes to the next one started; the stale handle must
    // not stop that one.
    {"StaleHandle",
     [](TestWorld&, Agent& a, RoutineHandle h) {
         a.stopRoutine(h);
         a.startRoutine(waits(a, {0.1f}, "third"));  // at 10/72 s: due in frame 17
         // The handle is used a second time after its routine was stopped. Both the third routine
         // and the second must still finish.
         a.stopRoutine(h);
     },
     {"17:third 0", "72:second 0"}},
    {"StopAllRoutines", [](TestWorld&, Agent& a, RoutineHandle) { a.stopAllRoutines(); }, {}},
    // Only the object's switch stops routines; the behaviour's own does not.
    {"TheBehaviourDisabled", [](TestWorld&, Agent& a, RoutineHandle) { a.setEnabled(false); },
     {"72:first 0", "72:second 0"}},
};

class RoutineStop : public AgentTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(RoutineStop, Case) {
    const StopCase& c = GetParam();
    TestWorld t(addAgent);
    // The agent sits on a child, so that one case can switch off the parent and leave the child's
    // own switch alone.
    ASSERT_TRUE(t.openScene(scene(R"({"name": "P", "children": [{"name": "A", "components": [{"type": "Agent"}]}]})")));
    Agent& a = agent(t, "P/A");
    RoutineHandle first;
    Agent::act = [&](Agent& self, std::string_view h) {
        // The start hook comes in frame 0 and does not repeat, so exactly two routines are
        // started.
        if (h != "start") return;
        first = self.startRoutine(waits(self, {1.0f}, "first"));
        self.startRoutine(waits(self, {1.0f}, "second"));
    };
    t.step(10);
    // Makes sure both are waiting before the case acts; otherwise an empty journal could pass for
    // a successful stop.
    ASSERT_EQ(t.world().scheduler().waitingRoutines(), 2u);
    c.act(t, a, first);
    t.step(100);
    std::vector<std::string> got;
    // Several cases switch off or destroy the agent, which notes "disable". Those lines are left
    // out because the cases are about routines.
    for (auto& l : t.journal)
        if (l.find("disable") == std::string::npos) got.push_back(l);
    EXPECT_EQ(joined(got), joined(c.journal));
    EXPECT_EQ(t.world().scheduler().waitingRoutines(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, RoutineStop, ::testing::ValuesIn(kStopCases),
                         ByName());

TEST_F(AgentTest, ARoutineThatSwitchesItsOwnObjectOffStopsThere) {
    TestWorld t(addAgent);
    Agent::act = [&](Agent& a, std::string_view h) {
        if (h != "start") return;
        a.startRoutine([](Agent& self) -> Routine {
            co_await wait(0.1f);
            self.note("switching off");
            // The routine is running while its own object goes off. It must be gone at its next
            // wait, and "never" must not appear even after the object is switched on again.
            self.gameObject().setActive(false);
            co_await wait(0.1f);
            self.note("never");
        }(a));
    };
    ASSERT_TRUE(t.openScene(scene(kOne)));
    t.step(10);
    // Frame 9 has passed by now, one after the switch-off in frame 8. The 30 frames that follow
    // are far more than the second wait of 0.1 s would need.
    t.find("A")->setActive(true);
    t.step(30);
    EXPECT_EQ(joined(t.journal), joined({"8:switching off", "8:disable"}));
    EXPECT_EQ(t.world().scheduler().waitingRoutines(), 0u);
}

TEST_F(AgentTest, ARoutineThatThrowsIsLoggedAndItsBehaviourDisabledWithItsRoutines) {
    TestWorld t(addAgent);
    Agent::act = [&](Agent& a, std::string_view h) {
        if (h != "start") return;
        a.startRoutine(waitThenThrow(a, 0.1f));
        // Due in frame 36, well after the throw in frame 8 and well within the 60 frames stepped,
        // so its absence shows that it was stopped.
        a.startRoutine(waits(a, {0.5f}, "other"));
    };
    ASSERT_TRUE(t.openScene(scene(kOne)));
    t.step(60);
    EXPECT_EQ(joined(t.journal), joined({"8:about to throw", "8:disable"}))
        << "the behaviour's other routines go with it";
    // Comparing the joined text also proves that this is the only error line. The message names
    // the class, the object, where the error arose and what was thrown.
    EXPECT_EQ(joined(errorLines(t)), "error: Agent on A: routine: bad step; the behaviour is disabled\n");
    // Disabling a behaviour by hand leaves its routines running, as the cases above show; an error
    // both disables it and drops them.
    EXPECT_FALSE(agent(t).enabled());
    EXPECT_EQ(t.world().scheduler().waitingRoutines(), 0u);
}

TEST_F(AgentTest, ARoutineThatThrowsInItsFirstStepIsLoggedToo) {
    TestWorld t(addAgent);
    Agent::act = [&](Agent& a, std::string_view h) {
        // With 0 seconds the error arises inside the call to startRoutine, in the middle of a
        // hook. It must be handled as in a later step: logged once, with the behaviour disabled in
        // the same frame.
        if (h == "start") a.startRoutine(waitThenThrow(a, 0));
    };
    ASSERT_TRUE(t.openScene(scene(kOne)));
    t.step(3);
    EXPECT_EQ(joined(t.journal), joined({"0:about to throw", "0:disable"}));
    EXPECT_EQ(errorLines(t).size(), 1u);
}

// One routine per frame, each waiting 6 s: 432 of them wait at any time at 72 frames
// per second, and from frame 432 on one finishes every frame, in the order started.
TEST_F(AgentTest, FourHundredThirtyTwoWaitingRoutinesAllResumeInOrder) {
    TestWorld t(addAgent);
    std::vector<std::pair<int, int>> resumed;  // (started, resumed) frames
    Agent::act = [&](Agent& a, std::string_view h) {
        if (h != "update") return;
        a.startRoutine([](Agent& self, std::vector<std::pair<int, int>>& out) -> Routine {
            // Read before the wait, so each result pairs the frame a routine began in with the one
            // it resumed in.
            int started = self.time().frameCount;
            co_await wait(6.0f);
            out.emplace_back(started, self.time().frameCount);
        }(a, resumed));
    };
    ASSERT_TRUE(t.openScene(scene(kOne)));
    // The first routine starts at 1/72 s and is due at 433/72 s, which is frame 432, so none has
    // finished after frame 431.
    t.step(432);  // frames 0..431
    EXPECT_TRUE(resumed.empty());
    EXPECT_EQ(t.world().scheduler().waitingRoutines(), 432u);
    for (int f = 432; f < 432 + 100; ++f) {
        t.step();
        ASSERT_EQ(resumed.size(), size_t(f - 431)) << "frame " << f;
        EXPECT_EQ(resumed.back(), std::make_pair(f - 432, f));
        // In each of these frames one routine finishes and a new one starts, so the number waiting
        // stays the same.
        EXPECT_EQ(t.world().scheduler().waitingRoutines(), 432u);
    }
    // Switched off, they all stop; back on, the timeline starts over.
    t.find("A")->setActive(false);
    EXPECT_EQ(t.world().scheduler().waitingRoutines(), 0u);
    // Frames 532 to 536 pass with the object off: no updates, so no new routines.
    t.step(5);
    t.find("A")->setActive(true);
    size_t before = resumed.size();
    t.step(432);
    // None of the 432 stopped routines has resumed, and the first new one, started in frame 537,
    // is not due before frame 969.
    EXPECT_EQ(resumed.size(), before);
    t.step();
    ASSERT_EQ(resumed.size(), before + 1);
    EXPECT_EQ(resumed.back(), std::make_pair(537, 969));
}

// ---------------------------------------------------------------------------
// Delayed calls by operation name

struct InvokeCase {
    const char* name;
    std::function<void(Agent&)> schedule;  // in frame 0's update (game time 1/72)
    int frames;
    std::vector<std::string> journal;
};

void PrintTo(const InvokeCase& c, std::ostream* os) { *os << c.name; }

// Scheduled at 1/72 s, a delay of 0.5 s is due at 37/72 s, which is frame 36. A period of 0.25 s
// adds 18 frames each time, giving 54, 72 and 90.
const InvokeCase kInvokeCases[] = {
    {"Once", [](Agent& a) { a.invoke("Tick", 0.5f); }, 60, {"36:tick"}},
    {"PrivateOperation", [](Agent& a) { a.invoke("Secret", 1.0f); }, 80, {"72:secret"}},
    {"ZeroDelayRunsInThisFramesPass", [](Agent& a) { a.invoke("Tick", 0); }, 3, {"0:tick"}},
    {"NegativeDelayIsZero", [](Agent& a) { a.invoke("Tick", -3); }, 3, {"0:tick"}},
    {"Repeating", [](Agent& a) { a.invokeRepeating("Tick", 0.5f, 0.25f); }, 91,
     {"36:tick", "54:tick", "72:tick", "90:tick"}},
    // The period counts from when each call was due, not from the frame it ran in
    // (7.2 frame times apart: frames 0, 8, 15, 22, 29, 36).
    {"RepeatingKeepsItsPeriod", [](Agent& a) { a.invokeRepeating("Tick", 0, 0.1f); }, 37,
     {"0:tick", "8:tick", "15:tick", "22:tick", "29:tick", "36:tick"}},
    // A zero period comes back once per frame, never twice in one.
    {"RepeatingWithZeroPeriod", [](Agent& a) { a.invokeRepeating("Tick", 0, 0); }, 4,
     {"0:tick", "1:tick", "2:tick", "3:tick"}},
    {"RoutineOperationStartsTheRoutine", [](Agent& a) { a.invoke("Stroll", 0.25f); }, 60,
     {"18:stroll begins", "54:stroll ends"}},
    {"InDueOrder",
     [](Agent& a) {
         a.invoke("Tick", 0.5f);
         a.invoke("Secret", 0.25f);
         // Due at the same time as the Secret call above but scheduled after it, so it runs
         // second. The Tick scheduled first of all runs last, because its due time is later.
         a.invoke("Tick", 0.25f);
     },
     40, {"18:secret", "18:tick", "36:tick"}},
    {"CancelByName",
     [](Agent& a) {
         a.invoke("Tick", 0.25f);
         a.invokeRepeating("Tick", 0.25f, 0.25f);
         a.invoke("Secret", 0.5f);
         // Takes out both the single and the repeating Tick, and leaves calls of other operations
         // alone.
         a.cancelInvoke("Tick");
     },
     40, {"36:secret"}},
    {"CancelAll",
     [](Agent& a) {
         a.invoke("Tick", 0.25f);
         a.invokeRepeating("Secret", 0.25f, 0.25f);
         a.cancelInvoke();
         a.invoke("Tick", 0.5f);  // made after the cancel: stays
     },
     40, {"36:tick"}},
};

class Invoke : public AgentTest, public ::testing::WithParamInterface<InvokeCase> {};

TEST_P(Invoke, RunsByName) {
    const InvokeCase& c = GetParam();
    TestWorld t(addAgent);
    Agent::act = [&](Agent& a, std::string_view h) {
        // Limited to frame 0, because the update hook would otherwise schedule the same calls
        // again in every frame.
        if (h == "update" && a.time().frameCount == 0) c.schedule(a);
    };
    ASSERT_TRUE(t.openScene(scene(kOne)));
    t.step(c.frames);
    EXPECT_EQ(joined(t.journal), joined(c.journal));
    // Scheduling and cancelling valid operations, private ones included, must not write anything
    // to the log.
    EXPECT_TRUE(t.logLines.empty()) << joined(t.logLines);
}

INSTANTIATE_TEST_SUITE_P(Cases, Invoke, ::testing::ValuesIn(kInvokeCases),
                         ByName());

TEST_F(AgentTest, APrivateOperationOfTheRecorderCanBeCalledLaterByName) {
    TestWorld t;
    ASSERT_TRUE(t.openScene(R"({"objects": [{"name": "R", "components": [{"type": "Recorder", "label": "r"}]}]})"));
    t.step();  // game time 1/72
    // Here the period is passed directly to the world: -1 makes a single call, while 0.25 in the
    // next line repeats.
    t.world().invoke(*t.get<Recorder>("R"), "Hidden", 0.25f, -1);
    t.world().invoke(*t.get<Recorder>("R"), "Ping", 0.25f, 0.25f);
    t.step(40);
    std::vector<std::string> calls;  // each with the number of updates before it
    int updates = 0;
    for (auto& l : t.journal) {
        // Counting updates places each call within its frame. Frame 18 holds the 19th update, so
        // "after 19" means the call came after that frame's update and not before it.
        if (l == "r:update") ++updates;
        if (l == "r:hidden" || l == "r:ping") calls.push_back(l + " after " + std::to_string(updates));
    }
    // Due at 19/72 and 37/72 s: frames 18 and 36, after those frames' updates.
    EXPECT_EQ(joined(calls), joined({"r:hidden after 19", "r:ping after 19", "r:ping after 37"}));
}

TEST_F(AgentTest, IsInvokingTracksPendingCallsByName) {
    TestWorld t(addAgent);
    ASSERT_TRUE(t.openScene(scene(kOne)));
    t.step();
    Agent& a = agent(t);
    // Made between frames at 1/72 s and due 7.2 frame times later, in frame 8. The ten steps below
    // run frames 1 to 10 and so include it.
    a.invoke("Tick", 0.1f);
    a.invokeRepeating("Secret", 0.1f, 0.1f);
    EXPECT_TRUE(a.isInvoking("Tick"));
    EXPECT_TRUE(a.isInvoking("Secret"));
    EXPECT_FALSE(a.isInvoking("Boom"));
    t.step(10);
    EXPECT_FALSE(a.isInvoking("Tick")) << "a single call is no longer pending once it ran";
    // The repeating call has run as well by now, but its next due time keeps it pending until it
    // is cancelled.
    EXPECT_TRUE(a.isInvoking("Secret"));
    a.cancelInvoke("Secret");
    EXPECT_FALSE(a.isInvoking("Secret"));
    EXPECT_EQ(t.world().scheduler().pendingCalls(), 0u);
}

TEST_F(AgentTest, CallsOfUnknownOperationsOrOnesWithArgumentsAreLoggedNotScheduled) {
    TestWorld t(addAgent);
    ASSERT_TRUE(t.openScene(scene(kOne)));
    t.step();
    Agent& a = agent(t);
    // The name is checked when the call is made, so the error is there and nothing is queued
    // before another frame runs.
    a.invoke("Nope", 0.1f);
    a.invokeRepeating("Take", 0.1f, 0.1f);
    EXPECT_EQ(t.world().scheduler().pendingCalls(), 0u);
    ASSERT_EQ(errorLines(t).size(), 2u) << joined(t.logLines);
    EXPECT_NE(errorLines(t)[0].find("\"Nope\""), std::string::npos) << errorLines(t)[0];
    EXPECT_NE(errorLines(t)[1].find("Agent.Take"), std::string::npos) << errorLines(t)[1];
    // A call that is refused does not count as an error of the behaviour, in contrast to an
    // operation that throws when it runs.
    EXPECT_TRUE(a.enabled());
}

TEST_F(AgentTest, DelayedCallsSurviveTheObjectSwitchAndGoWithTheBehaviour) {
    TestWorld t(addAgent);
    ASSERT_TRUE(t.openScene(scene(kOne + R"(, {"name": "B", "components": [{"type": "Agent"}]})")));
    t.step();  // game time 1/72
    agent(t, "A").invoke("Tick", 0.5f);
    agent(t, "B").invoke("Tick", 0.5f);
    // Off during frames 1 to 10 and on again before the call is due in frame 36. Routines would
    // have been lost; delayed calls stay.
    t.find("A")->setActive(false);
    t.step(10);
    t.find("A")->setActive(true);
    // Requested between frames 10 and 11. B's disable line carries frame 11, so the destruction is
    // carried out in the next frame and not inside this call.
    t.world().destroy(*t.find("B"));
    t.step(40);
    EXPECT_EQ(joined(t.journal), joined({"0:disable", "11:disable", "36:tick"}));
    EXPECT_EQ(t.world().scheduler().pendingCalls(), 0u);
}

TEST_F(AgentTest, ADelayedCallThatThrowsIsLoggedOnceAndItsBehaviourDisabledWithItsCalls) {
    TestWorld t(addAgent);
    Agent::act = [&](Agent& a, std::string_view h) {
        if (h == "start") {
            // First due in frame 8, where it throws. With a period of 0.1 s it would come back
            // several times within the 60 frames if it were kept.
            a.invokeRepeating("Boom", 0.1f, 0.1f);
            a.invoke("Tick", 0.5f);
        }
    };
    ASSERT_TRUE(t.openScene(scene(kOne)));
    t.step(60);
    EXPECT_EQ(joined(t.journal), joined({"8:boom", "8:disable"}))
        << "neither the failed repeating call nor the behaviour's other calls come back";
    EXPECT_EQ(joined(errorLines(t)), "error: Agent on A: Boom: bad call; the behaviour is disabled\n");
    EXPECT_FALSE(agent(t).enabled());
    // The repeating call and the pending Tick are both removed from the queue, not merely skipped
    // because the behaviour is disabled.
    EXPECT_EQ(t.world().scheduler().pendingCalls(), 0u);
}

}  // namespace
}  // namespace sendero::testing

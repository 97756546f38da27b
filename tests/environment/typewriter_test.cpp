// Typewriter text: the start delay, one character per interval, the cursor's own blink,
// the Escape skip, disabling and enabling again.
#include "support/test_world.h"

#include "common/components.h"
#include "environment/typewriter.h"

#include <gtest/gtest.h>

#include <set>

namespace sendero::testing {
namespace {

using environment::TextTypewriterEffect;

struct Typer {
    TestWorld t;
    // Text and fields go into the JSON unescaped, so a quote or backslash must already be escaped
    // by the caller. Without `withText` the scene names no UiText at all.
    explicit Typer(const std::string& text, const std::string& fields = "", bool withText = true) {
        t.dt = 1.0 / 64;  // exact in binary, so the due times land on frames
        const std::string el = withText ? R"({"type": "UiText", "text": ")" + text + R"("}, )" : "";
        EXPECT_TRUE(t.openScene(R"({"objects": [{"name": "Sign", "components": [)" + el +
                                R"({"type": "TextTypewriterEffect")" + (fields.empty() ? "" : ", " + fields) + "}]}]}"))
            << joined(t.problems);
    }
    TextTypewriterEffect& fx() { return *t.get<TextTypewriterEffect>("Sign"); }
    const std::string& shown() { return t.get<UiText>("Sign")->text; }
    double now() { return t.world().clock().timeExact; }
    /// Steps until game time has reached `seconds`.
    void runTo(double seconds) {
        while (now() < seconds - 1e-9) t.step(1);
    }
    // The key is down for exactly one step. The release is set afterwards and is seen by the next
    // step.
    void pressEscape() {
        t.input.setKey("escape", true);
        t.step(1);
        t.input.setKey("escape", false);
    }
    /// The times at which the printed part grew, up to `until`.
    std::vector<double> growth(double until) {
        // Growth is measured from the length at the call, so characters already printed are not
        // counted. Several characters arriving in one step give a single time.
        std::vector<double> at;
        size_t len = fx().t1.size();
        while (now() < until) {
            t.step(1);
            if (fx().t1.size() != len) at.push_back(now());
            len = fx().t1.size();
        }
        return at;
    }
};

TEST(TextTypewriterEffect, WaitsThenPrintsOneCharacterPerIntervalThenBlinksAtTheEnd) {
    Typer w("Hello");
    std::set<std::string> duringDelay;
    // Stops at 1.984375 s, one frame short of the delay, so the next step is the one that prints.
    while (w.now() < 2.0 - 1.0 / 64 - 1e-9) {  // up to the frame before the delay ends
        w.t.step(1);
        duringDelay.insert(w.shown());
        ASSERT_TRUE(w.fx().t1.empty());
    }
    EXPECT_EQ(duringDelay, (std::set<std::string>{"", "_"}))
        << "the cursor flashes while waiting: " << *duringDelay.begin();

    // Nothing has been printed yet, so the list holds one entry for each of the five letters.
    const std::vector<double> at = w.growth(3.0);
    ASSERT_EQ(at.size(), 5u);
    EXPECT_NEAR(at[0], 2.0, 1e-9) << "the first character comes at the start delay";
    // 0.1 s is 6.4 frames, and characters can only appear on whole frames, hence the tolerance of
    // one frame.
    for (size_t i = 1; i < at.size(); ++i) EXPECT_NEAR(at[i] - at[i - 1], 0.1, 1.0 / 64) << "character " << i;
    EXPECT_EQ(w.fx().t1, "Hello");
    // `n` is the index of the last printed character, so five letters end at 4.
    EXPECT_EQ(w.fx().n, 4);

    // Complete: the cursor goes on and off every half second.
    std::vector<double> toggles;
    std::string last = w.shown();
    // Every frame is checked, so a partial text appearing after completion would fail at once.
    while (w.now() < 5.0) {
        w.t.step(1);
        ASSERT_TRUE(w.shown() == "Hello" || w.shown() == "Hello_") << w.shown();
        if (w.shown() != last) toggles.push_back(w.now());
        last = w.shown();
    }
    ASSERT_GE(toggles.size(), 4u);
    // Half a second is exactly 32 frames, so the blink needs no frame of slack, unlike the
    // characters.
    for (size_t i = 1; i < toggles.size(); ++i) EXPECT_NEAR(toggles[i] - toggles[i - 1], 0.5, 1e-9);
}

TEST(TextTypewriterEffect, APrintedCharacterCarriesTheCursorOnlyInTheCursorPhase) {
    // Blinks at 0 (shown), 0.5 (hidden), 1.0 ...; printing from 0.25, a character every 0.1 s.
    Typer w("Hello", R"("StartDelay": 0.25)");
    w.runTo(0.25);
    EXPECT_EQ(w.shown(), "H") << "after the blink at 0 the phase hides the cursor";
    w.runTo(0.5);
    EXPECT_EQ(w.shown(), "Hel") << "the blink hides it and turns the phase";
    // 0.578125 is 37 frames, past the earliest time for the fourth character: 0.25 + 3 * 0.1 =
    // 0.55 s. The phase turned at 0.5, so this one carries the cursor.
    w.runTo(0.578125);  // the fourth character's frame
    EXPECT_EQ(w.shown(), "Hell_");
}

struct Skip {
    const char* name;
    double pressAt;
    bool esc;
    std::string afterPress;  // the text shown right after the press
};

class TypewriterEscape : public ::testing::TestWithParam<Skip> {};

TEST_P(TypewriterEscape, SkipsToTheWholeTextOnceAndNeverPrintsItTwice) {
    const Skip& c = GetParam();
    Typer w("Hello", std::string(R"("ESC": )") + (c.esc ? "true" : "false"));
    // Stops a frame early because the press itself takes a step. For 2.15 that is 2.140625, and
    // Escape is seen at 2.15625.
    w.runTo(c.pressAt - 1.0 / 64);
    w.pressEscape();
    EXPECT_EQ(w.shown(), c.afterPress);
    // With the skip ignored, printing has to finish first, or partial texts would enter the set
    // below.
    if (!c.esc) w.runTo(3.0);  // printing goes on to the end
    // From then on: only the text, with or without the cursor.
    std::set<std::string> later;
    while (w.now() < 6.0) {
        w.t.step(1);
        later.insert(w.shown());
    }
    // Both forms must turn up, so the cursor still blinks after the skip. A second printing would
    // add a partial text such as "H".
    EXPECT_EQ(later, (std::set<std::string>{"Hello", "Hello_"}));
    EXPECT_EQ(w.fx().t1, "Hello");
}

// The moments cover the three states Escape can meet, and the last case shows that the press
// changes nothing when the option is off: two letters stand printed at that time.
INSTANTIATE_TEST_SUITE_P(Cases, TypewriterEscape,
                         ::testing::Values(Skip{"WhilePrinting", 2.15, true, "Hello"},
                                           Skip{"DuringTheStartDelay", 1.0 + 1.0 / 64, true, "Hello"},
                                           Skip{"AfterCompletion", 3.2, true, "Hello"},
                                           Skip{"IgnoredWithEscOff", 2.15, false, "He"}),
                         ByName{});

TEST(TextTypewriterEffect, EscapeDuringTheDelayCancelsThePendingStart) {
    Typer w("Hello", R"("Cursor": false)");
    w.runTo(0.5);
    w.pressEscape();
    // The delayed start is a pending call named "Delay". Were it left in place, the text would be
    // printed again at 2.0 s.
    EXPECT_FALSE(w.t.world().invoker().pending(w.fx(), "Delay"));
    w.runTo(3.0);
    EXPECT_EQ(w.shown(), "Hello");
    // `n` keeps its initial -1, which separates a text shown by the skip from one that was
    // printed.
    EXPECT_EQ(w.fx().n, -1) << "nothing was printed by the routine";
}

TEST(TextTypewriterEffect, DisablingMidwayKeepsTheTextAndEnablingPrintsAfreshAfterTheDelay) {
    Typer w("Hello", R"("Cursor": false)");
    // Letters are due at about 2.0, 2.1 and 2.2 s, so three are out by now.
    w.runTo(2.25);
    ASSERT_EQ(w.fx().t1, "Hel");
    w.fx().setEnabled(false);
    EXPECT_EQ(w.shown(), "Hel") << "the element keeps what it showed";
    // Only the effect's own progress is reset; the element is left alone.
    EXPECT_TRUE(w.fx().t1.empty());
    EXPECT_EQ(w.fx().n, -1);
    // Long enough for the remaining letters to have come, had the routine gone on.
    w.runTo(4.0);
    EXPECT_EQ(w.shown(), "Hel") << "nothing runs while disabled";
    w.fx().setEnabled(true);
    const double enabledAt = w.now();
    const std::vector<double> at = w.growth(enabledAt + 3.0);
    ASSERT_EQ(at.size(), 5u);
    // The full delay counts again from the moment of enabling. Five growth times show that
    // printing restarts at the first letter and does not resume at the fourth.
    EXPECT_NEAR(at[0] - enabledAt, 2.0, 1.0 / 64 + 1e-9);
    EXPECT_EQ(w.shown(), "Hello");
}

struct Speed {
    const char* name;
    int speed;
    float interval;
    double stepApart;  // seconds between characters; 0: all in one pass
};

class TypewriterSpeed : public ::testing::TestWithParam<Speed> {};

// The interval is 60 / speed: 600 gives 0.1 s and 1200 gives 0.05 s. Zero and negative speeds give
// an interval of 0.
TEST_P(TypewriterSpeed, SetsTheIntervalFromCharactersPerMinute) {
    const Speed& c = GetParam();
    Typer w("abcd", R"("Cursor": false, "StartDelay": 0.5, "Speed": )" + std::to_string(c.speed));
    // The interval is set up by the component itself, so one step has to run before it is read.
    w.t.step(1);
    EXPECT_FLOAT_EQ(w.fx().interval, c.interval);
    const std::vector<double> at = w.growth(2.0);
    if (c.stepApart == 0) {
        // All four characters arrive in the same step, which counts as one growth.
        ASSERT_EQ(at.size(), 1u);
        EXPECT_NEAR(at[0], 0.5, 1e-9);
    } else {
        ASSERT_EQ(at.size(), 4u);
        for (size_t i = 1; i < at.size(); ++i) EXPECT_NEAR(at[i] - at[i - 1], c.stepApart, 1.0 / 64);
    }
    EXPECT_EQ(w.shown(), "abcd");
    // A speed of zero or below is accepted input and must not log an error.
    EXPECT_TRUE(errorLines(w.t).empty()) << joined(w.t.logLines);
}

INSTANTIATE_TEST_SUITE_P(Cases, TypewriterSpeed,
                         ::testing::Values(Speed{"Default", 600, 0.1f, 0.1}, Speed{"Double", 1200, 0.05f, 0.05},
                                           Speed{"ZeroPrintsAllAtOnce", 0, 0.0f, 0},
                                           Speed{"NegativePrintsAllAtOnce", -60, 0.0f, 0}),
                         ByName{});

TEST(TextTypewriterEffect, OneCharacterIsPrintedThenCompletesOnTheNextPass) {
    Typer w("X", R"("StartDelay": 0)");
    w.t.step(1);
    EXPECT_EQ(w.fx().t1, "X");
    // The letter is out, but completion is only noticed on the next pass, one interval of 0.1 s
    // later; the extra frame covers rounding up to a whole frame.
    w.runTo(0.1 + 1.0 / 64);
    EXPECT_EQ(w.shown(), "X_") << "complete: the text with the cursor";
}

TEST(TextTypewriterEffect, WithoutTheCursorNothingEverShowsIt) {
    Typer w("Hey", R"("Cursor": false)");
    // Four seconds cover the start delay, the printing and a good while of the completed state,
    // where the cursor would otherwise blink.
    while (w.now() < 4.0) {
        w.t.step(1);
        ASSERT_EQ(w.shown().find('_'), std::string::npos) << w.shown();
    }
    EXPECT_EQ(w.shown(), "Hey");
}

TEST(TextTypewriterEffect, EmptyTextSaysSoAndOnlyTheCursorFlashes) {
    Typer w("", "", false);  // attaching the behaviour added an empty text element
    ASSERT_NE(w.t.get<UiText>("Sign"), nullptr);
    std::set<std::string> seen;
    while (w.now() < 4.0) {
        w.t.step(1);
        seen.insert(w.shown());
    }
    // The list is compared whole, so the message must come once and no other line may join it.
    EXPECT_EQ(w.t.infoLines(), std::vector<std::string>{"Text doesn't contain any characters!"});
    EXPECT_EQ(seen, (std::set<std::string>{"", "_"}));
    EXPECT_FALSE(w.fx().ok);
    // The interval is worked out even though `ok` stays false.
    EXPECT_FLOAT_EQ(w.fx().interval, 0.1f);
    w.pressEscape();  // not set up: Escape does nothing
    EXPECT_TRUE(w.fx().t1.empty());
}

TEST(TextTypewriterEffect, PrintsWholeCharactersOfAccentedText) {
    // The inverted mark and the accented letter take two bytes each in UTF-8. Cutting by bytes
    // would show broken halves between the steps listed below.
    Typer w("¡Sí!", R"("Cursor": false, "StartDelay": 0)");
    std::vector<std::string> steps;
    while (w.now() < 1.0) {
        w.t.step(1);
        // Only changes are recorded. With no delay the first step already prints, so the list does
        // not open with an empty string.
        if (steps.empty() || steps.back() != w.shown()) steps.push_back(w.shown());
    }
    EXPECT_EQ(steps, (std::vector<std::string>{"¡", "¡S", "¡Sí", "¡Sí!"}));
}

}  // namespace
}  // namespace sendero::testing

namespace sendero::testing {
namespace {

TEST(TextTypewriterEffect, SwitchedOnByATimerWithNoDelayStillPrintsItsText) {
    // The activator switches the caption on from its routine, between the frame's hooks;
    // a start delay of 0 must not fire before the start hook has taken the text.
    TestWorld t;
    ASSERT_TRUE(t.openScene(R"({"objects": [
        {"name": "Timer", "components": [{"type": "ActivatorObject1SEC", "objectToActivate": {"object": "Caption"}}]},
        {"name": "Caption", "active": false, "components": [{"type": "UiText", "text": "Go"},
            {"type": "TextTypewriterEffect", "StartDelay": 0, "Cursor": false}]}]})"));
    t.step(72 * 2);
    EXPECT_EQ(t.get<UiText>("Caption")->text, "Go");
    // The element held "Go" from the start, so the shown text alone proves little. `t1` is filled
    // by the effect and shows that the text was really taken and printed.
    EXPECT_EQ(t.get<environment::TextTypewriterEffect>("Caption")->t1, "Go");
}

}  // namespace
}  // namespace sendero::testing

#pragma once
// A text element printing the text it was given letter by letter after a start delay,
// with an optional flashing "_" cursor and an Escape skip to the whole text. Letters
// are whole UTF-8 characters, so accented text never shows half a character.
#include "common/behaviour.h"
#include "common/components.h"

#include <string>

namespace sendero::environment {

class TextTypewriterEffect final : public Behaviour {
public:
    SENDERO_CLASS(TextTypewriterEffect);
    static constexpr const char* kCursor = "_";

    float StartDelay = 2;  ///< [Units: s]
    int32_t Speed = 600;   ///< [Units: characters per minute] [Limit: 0 or less prints the whole text at once]
    bool ESC = true;
    float interval = 0.1f;  ///< per character, 60 / Speed [Units: s]
    std::string t1;         ///< printed so far
    std::string t2;         ///< the whole text, taken from the element at start
    Ref<UiText> text;
    int32_t n = -1;  ///< index of the last printed character
    RoutineHandle routine;
    bool Cursor = true;
    bool _cursor = true;          ///< the next blink shows the cursor
    float CursorInterval = 0.5f;  ///< blink period [Units: s] [Limit: > 0]
    bool ok = false;

    template <class V> void describe(V& v) {
        v.about(
            "Prints the text of the UiText beside it letter by letter after a start delay, with a flashing cursor and "
            "an Escape skip");
        v.field("StartDelay", StartDelay)
            .group("Speed")
            .hint("Delay before the text starts appear (in seconds)")
            .about("[Units: s]");
        v.field("Speed", Speed)
            .group("Speed")
            .hint("Speed of printing (symbols per minute)")
            .about("[Units: characters per minute] [Limit: 0 or less prints the whole text at once]");
        v.field("ESC", ESC)
            .about("Escape shows the whole text at once")
            .group("Speed")
            .hint("When checked, allows to immediately interrupt printing and show whole text if user press ESC");
        v.field("interval", interval).priv().about("per character, 60 / Speed [Units: s]");
        v.field("t1", t1).priv().about("printed so far");
        v.field("t2", t2).priv().about("the whole text, taken from the element at start");
        v.field("text", text).priv().about("the UiText on its own object");
        v.field("n", n).priv().about("index of the last printed character");
        v.field("routine", routine).priv().about("the printing routine, once started");
        v.field("Cursor", Cursor)
            .group("Cursor")
            .hint("Show flashing cursor")
            .about("a flashing \"_\" follows the text");
        v.field("_cursor", _cursor).priv().about("the next blink shows the cursor");
        v.field("CursorInterval", CursorInterval)
            .group("Cursor")
            .hint("Cursor flashing interval")
            .about("blink period [Units: s] [Limit: > 0]");
        v.field("ok", ok).priv().about("the whole text is shown");
        v.requireComponent(UiText::kClassName);
        v.privOp("SetText", &TextTypewriterEffect::SetText);
        v.privOp("Delay", &TextTypewriterEffect::Delay);
        v.privOp("CursorInterruption", &TextTypewriterEffect::CursorInterruption);
    }

    void onEnable() override;
    void onStart() override;
    void onUpdate() override;
    void onDisable() override;

    /// The printing routine, made but not started.
    Routine SetText();
    /// Starts the routine made on enabling ("Delay", after StartDelay).
    void Delay();
    /// One blink ("CursorInterruption", repeated every CursorInterval).
    void CursorInterruption();

private:
    void show(const std::string& s);
    void showWithCursor() { show(t1 + kCursor); }
    Routine pending_;  // made on enabling, started by Delay
};

}  // namespace sendero::environment

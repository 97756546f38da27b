#include "environment/typewriter.h"

namespace sendero::environment {

namespace {
/// Bytes of the UTF-8 character starting at s[i]; a stray byte counts as one.
size_t charBytes(const std::string& s, size_t i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    if (i + len > s.size()) return 1;
    for (size_t k = 1; k < len; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
    return len;
}

int32_t charCount(const std::string& s) {
    int32_t count = 0;
    for (size_t i = 0; i < s.size(); i += charBytes(s, i)) ++count;
    return count;
}
}  // namespace

void TextTypewriterEffect::show(const std::string& s) {
    // Without an element (set-up failed) there is nothing to show the text on.
    if (UiText* t = text.get()) t->text = s;
}

void TextTypewriterEffect::onEnable() {
    pending_ = SetText();
    invoke("Delay", StartDelay);
    if (Cursor) invokeRepeating("CursorInterruption", 0, CursorInterval);
}

void TextTypewriterEffect::onStart() {
    text = getComponent<UiText>();
    if (!text) {
        log().info("This object does not contain text component!");
        return;
    }
    t2 = text->text;
    if (t2.empty()) {
        log().info("Text doesn't contain any characters!");
        return;
    }
    text->text.clear();
    // A speed of 0 or less has no interval: the routine prints everything in one pass.
    interval = Speed > 0 ? 60.0f / float(Speed) : 0.0f;
    ok = true;
}

Routine TextTypewriterEffect::SetText() {
    for (;;) {
        const int32_t length = charCount(t2);
        if (n >= length - 1 || t1.size() >= t2.size()) {
            if (Cursor) showWithCursor();
            co_return;
        }
        // t1 is always the first n + 1 characters of t2, so the next one starts at its end.
        size_t bytes = charBytes(t2, t1.size());
        int32_t next = n + 1;
        if (Speed <= 0) {
            bytes = t2.size() - t1.size();
            next = length - 1;
        }
        t1.append(t2, t1.size(), bytes);
        n = next;
        show(t1);
        if (_cursor && Cursor) showWithCursor();
        co_await wait(interval);
    }
}

void TextTypewriterEffect::Delay() {
    if (pending_) routine = startRoutine(std::move(pending_));
}

void TextTypewriterEffect::CursorInterruption() {
    if (_cursor) showWithCursor();
    else show(t1);
    _cursor = !_cursor;
}

void TextTypewriterEffect::onUpdate() {
    if (!ESC || !ok || !input().keyDown("escape")) return;
    stopRoutine(routine);
    // Skipping during the start delay also drops the pending start, which would
    // otherwise print the text a second time behind the whole text.
    cancelInvoke("Delay");
    pending_ = Routine();
    t1 = t2;
    show(t1);
}

void TextTypewriterEffect::onDisable() {
    stopRoutine(routine);
    cancelInvoke();
    pending_ = Routine();
    t1.clear();
    n = -1;
}

}  // namespace sendero::environment

/*
 * Holds keys, buttons, pointer buttons and axes by name or number, and turns changes made between
 * frames into per-frame state. Setters for keys, buttons and pointer buttons queue into a slot and
 * put it on the shared busy list; beginFrame() commits the listed slots, and the queries read only
 * committed flags. Axis values skip that stage and are readable as soon as they are set. Slots are
 * never erased, and map nodes keep their address, so the pointers in the busy list stay valid as
 * tables grow.
 */
#include "host/input/input_state.h"

#include <algorithm>
#include <array>

namespace sendero::host {

namespace {

constexpr std::array<std::string_view, 42> kNamedKeys = {
    "space", "escape", "return", "enter", "tab", "backspace", "delete", "insert", "home", "end",
    "page up", "page down", "up", "down", "left", "right", "left shift", "right shift", "left ctrl",
    "right ctrl", "left alt", "right alt", "caps lock", "-", "=", "[", "]", ";", "'", ",", ".", "/",
    "\\", "`", "[.]", "[/]", "[*]", "[-]", "[+]", "[=]", "pause", "print screen",
};

bool hasUpper(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

std::string lower(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return r;
}

}  // namespace

// Matching is exact and case-sensitive: "q" passes and "Q" fails, although setKey() folds case
// itself.
bool isKeyName(std::string_view n) {
    if (n.size() == 1 && ((n[0] >= 'a' && n[0] <= 'z') || (n[0] >= '0' && n[0] <= '9'))) return true;
    // Keypad digits "[0]".."[9]".
    if (n.size() == 3 && n[0] == '[' && n[2] == ']' && n[1] >= '0' && n[1] <= '9') return true;
    // Function keys "f1".."f15".
    if (n.size() >= 2 && n.size() <= 3 && n[0] == 'f' && n[1] >= '1' && n[1] <= '9') {
        if (n.size() == 2) return true;
        // Two digits must start with 1: "f12" passes, while "f16" and "f20" fail.
        return n[1] == '1' && n[2] >= '0' && n[2] <= '5';
    }
    return std::find(kNamedKeys.begin(), kNamedKeys.end(), n) != kNamedKeys.end();
}

InputState::Slot& InputState::entry(Table& t, std::string_view name) {
    auto it = t.find(name);
    if (it == t.end()) it = t.emplace(std::string(name), Slot{}).first;
    return it->second;
}

// Unlike entry(), a lookup never inserts, so querying an unknown name yields null and the table
// does not grow.
const EdgeState* InputState::find(const Table& t, std::string_view name) {
    auto it = t.find(name);
    return it == t.end() ? nullptr : &it->second.s;
}

// Keys are stored in lower case, so a temporary string is built only when the name has capitals.
const EdgeState* InputState::findKey(std::string_view name) const {
    if (!hasUpper(name)) return find(keys_, name);
    return find(keys_, lower(name));
}

void InputState::set(Slot& slot, bool down) {
    slot.s.set(down);
    // The listed flag keeps a slot from entering the list twice when it changes several times in a
    // frame.
    if (!slot.listed && slot.s.busy()) {
        slot.listed = true;
        busy_.push_back(&slot);
    }
}

void InputState::setKey(std::string_view name, bool down) {
    const bool upper = hasUpper(name);
    Slot& slot = upper ? entry(keys_, lower(name)) : entry(keys_, name);
    // Must run before set(), which overwrites next(). Comparing with the queued state rather than
    // held drops repeats, yet a press and release within one frame still yields both events.
    if (slot.s.next() != down)
        pendingKeys_.push_back({down ? GuiEvent::Type::KeyDown : GuiEvent::Type::KeyUp, upper ? lower(name) : std::string(name)});
    set(slot, down);
}

void InputState::setButton(std::string_view name, bool down) {
    set(entry(buttons_, name), down);
}

void InputState::setAxis(std::string_view name, float value) {
    auto it = axes_.find(name);
    if (it == axes_.end()) axes_.emplace(std::string(name), value);
    else it->second = value;
}

void InputState::setPointer(int button, bool down) {
    if (button < 0 || button >= kPointerButtons) return;
    set(pointer_[size_t(button)], down);
}

// A press is committed with down true, so the slot stays listed; the next call clears down and, if
// nothing else changed, drops it while held remains true.
void InputState::beginFrame() {
    // An entry stays listed while it reports an edge, so the next frame clears it.
    size_t keep = 0;
    for (Slot* slot : busy_) {
        slot->s.commit();
        // Compacts in place: keep never passes the slot being read.
        if (slot->s.busy()) busy_[keep++] = slot;
        else slot->listed = false;
    }
    busy_.resize(keep);
    // Last frame's events move to the pending vector and are cleared there, so both buffers are
    // reused.
    keyEvents_.swap(pendingKeys_);
    pendingKeys_.clear();
}

float InputState::axis(std::string_view name) const {
    auto it = axes_.find(name);
    return it == axes_.end() ? 0.0f : it->second;
}

bool InputState::button(std::string_view name) const {
    auto* e = find(buttons_, name);
    return e && e->held;
}
bool InputState::buttonDown(std::string_view name) const {
    auto* e = find(buttons_, name);
    return e && e->down;
}
bool InputState::buttonUp(std::string_view name) const {
    auto* e = find(buttons_, name);
    return e && e->up;
}
bool InputState::key(std::string_view name) const {
    auto* e = findKey(name);
    return e && e->held;
}
bool InputState::keyDown(std::string_view name) const {
    auto* e = findKey(name);
    return e && e->down;
}
bool InputState::keyUp(std::string_view name) const {
    auto* e = findKey(name);
    return e && e->up;
}
bool InputState::pointer(int b) const { return b >= 0 && b < kPointerButtons && pointer_[size_t(b)].s.held; }
bool InputState::pointerDown(int b) const { return b >= 0 && b < kPointerButtons && pointer_[size_t(b)].s.down; }
bool InputState::pointerUp(int b) const { return b >= 0 && b < kPointerButtons && pointer_[size_t(b)].s.up; }

}  // namespace sendero::host

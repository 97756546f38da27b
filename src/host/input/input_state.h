#pragma once
// Desktop-style input as behaviours query it. Backends (the input script, the
// window's keyboard and mouse) call the setters between frames; beginFrame()
// then makes those changes this frame's state, so every query in a frame sees
// the same answer.
#include "common/input.h"
#include "host/systems.h"

#include <array>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace sendero::host {

/// One button's held state and this frame's edges. set() only queues; commit()
/// publishes, so a press and a release inside one frame report both edges.
struct EdgeState {
    bool held = false, down = false, up = false;

    void set(bool d) {
        if (d && !next_) pendDown_ = true;
        else if (!d && next_) pendUp_ = true;
        next_ = d;
    }
    void commit() {
        down = pendDown_;
        up = pendUp_;
        held = next_;
        pendDown_ = pendUp_ = false;
    }
    /// Held as of the last set (what the next commit publishes).
    bool next() const { return next_; }
    /// Something to publish or to clear at the next commit.
    bool busy() const { return down || up || pendDown_ || pendUp_ || held != next_; }

private:
    bool next_ = false, pendDown_ = false, pendUp_ = false;
};

/// The key names the host knows ("escape", "q", "space", "left shift", "f1", ...).
bool isKeyName(std::string_view name);

class InputState final : public InputSystem {
public:
    InputState() = default;
    // Holds pointers into itself (the pending list).
    InputState(const InputState&) = delete;
    InputState& operator=(const InputState&) = delete;

    /// Key names are matched without regard to ASCII case.
    void setKey(std::string_view name, bool down);
    void setButton(std::string_view name, bool down);
    void setAxis(std::string_view name, float value);
    /// Buttons 0..2; others are ignored.
    void setPointer(int button, bool down);
    void setPointerPosition(Vec2 p) { pointerPos_ = p; }
    /// Publishes what was set since the last call as this frame's state.
    void beginFrame() override;

    float axis(std::string_view name) const override;
    bool button(std::string_view name) const override;
    bool buttonDown(std::string_view name) const override;
    bool buttonUp(std::string_view name) const override;
    bool key(std::string_view name) const override;
    bool keyDown(std::string_view name) const override;
    bool keyUp(std::string_view name) const override;
    bool pointer(int button) const override;
    bool pointerDown(int button) const override;
    bool pointerUp(int button) const override;
    Vec2 pointerPosition() const override { return pointerPos_; }
    const std::vector<GuiEvent>& keyEvents() const override { return keyEvents_; }

    static constexpr int kPointerButtons = 3;

private:
    struct Slot {
        EdgeState s;
        bool listed = false;  // in busy_
    };
    using Table = std::map<std::string, Slot, std::less<>>;
    static Slot& entry(Table& t, std::string_view name);
    static const EdgeState* find(const Table& t, std::string_view name);
    const EdgeState* findKey(std::string_view name) const;
    void set(Slot& slot, bool down);

    Table keys_, buttons_;
    std::map<std::string, float, std::less<>> axes_;
    std::array<Slot, kPointerButtons> pointer_{};
    Vec2 pointerPos_{0, 0};
    // Entries with something to publish or clear: beginFrame costs what changed,
    // not how many names were ever seen.
    std::vector<Slot*> busy_;
    // Key presses and releases in the order they were set, published with the frame.
    std::vector<GuiEvent> pendingKeys_, keyEvents_;
};

}  // namespace sendero::host

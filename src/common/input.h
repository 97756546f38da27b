#pragma once
// Legacy desktop input: named axes and buttons, keys by lower-case name, pointer buttons.
#include "common/math.h"

#include <string_view>

namespace sendero {

class Input {
public:
    virtual ~Input() = default;
    /// "Horizontal", "Vertical": -1..1, as set; no smoothing, no dead zone.
    virtual float axis(std::string_view name) const = 0;
    virtual bool button(std::string_view name) const = 0;
    virtual bool buttonDown(std::string_view name) const = 0;
    virtual bool buttonUp(std::string_view name) const = 0;
    virtual bool key(std::string_view name) const = 0;
    virtual bool keyDown(std::string_view name) const = 0;
    virtual bool keyUp(std::string_view name) const = 0;
    virtual bool pointer(int button) const = 0;
    virtual bool pointerDown(int button) const = 0;
    virtual bool pointerUp(int button) const = 0;
    virtual Vec2 pointerPosition() const = 0;
};

}  // namespace sendero

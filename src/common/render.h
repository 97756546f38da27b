#pragma once
// What behaviours draw with beyond their components: shaders found by name, materials
// made from them, and overlays drawn over the view after the camera has rendered.
#include "common/math.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace sendero {

/// A shader the host knows, by name.
struct Shader {
    std::string name;
};

/// A handle to a material: copies share one colour, so whoever draws with it sees what
/// a behaviour last wrote. An empty handle is "none" (never made, or destroyed).
class Material {
public:
    Material() = default;
    explicit Material(const Shader& shader, Rgba color = {1, 1, 1, 1})
        : state_(std::make_shared<State>(State{shader.name, color})) {}

    explicit operator bool() const { return bool(state_); }
    /// The shader's name; empty for none.
    const std::string& shader() const {
        static const std::string none;
        return state_ ? state_->shader : none;
    }
    /// White for none, so drawing with it is harmless.
    Rgba color() const { return state_ ? state_->color : Rgba{1, 1, 1, 1}; }
    void setColor(Rgba c) {
        if (state_) state_->color = c;
    }
    /// Drops this handle; other copies keep the material.
    void reset() { state_.reset(); }
    bool sameAs(const Material& o) const { return state_ == o.state_; }

private:
    struct State {
        std::string shader;
        Rgba color;
    };
    std::shared_ptr<State> state_;
};

/// A flat colour over the whole viewport, drawn this frame after the camera.
struct ScreenQuad {
    std::string shader;
    Rgba color{1, 1, 1, 1};
};

/// A rectangle on the screen in pixels, from the top left corner.
struct ScreenRect {
    float x = 0, y = 0, width = 0, height = 0;
};

/// What a GUI pass handles: a key pressed or released, or a pass that only draws.
struct GuiEvent {
    enum class Type { Repaint, KeyDown, KeyUp };
    Type type = Type::Repaint;
    std::string key;  ///< key events: the key's name as the input has it ("space", "w", "escape")
    bool isKey() const { return type != Type::Repaint; }
};

/// A text label drawn in a GUI pass, over the frame.
struct GuiLabel {
    ScreenRect rect;
    std::string text;
};

/// A line in world space for one frame, shown where debug drawing is shown (the window).
struct DebugLine {
    Vec3 from{0, 0, 0}, to{0, 0, 0};
    Rgba color{1, 1, 1, 1};
};

class Render {
public:
    virtual ~Render() = default;
    /// The shader of that name, or none.
    virtual std::optional<Shader> findShader(std::string_view name) const = 0;
    /// A new material drawing with the shader; none when the shader is none.
    virtual Material makeMaterial(const std::optional<Shader>& shader) = 0;
    /// Covers the viewport with the material in the colour for this frame only
    /// (an orthographic unit square over the view; call it after the camera has rendered).
    virtual void drawScreenQuad(const Material& m, Rgba color) = 0;
    /// A debugging line in the world for this frame only.
    virtual void drawDebugLine(Vec3 from, Vec3 to, Rgba color) = 0;

    /// The event the running GUI pass handles (a repaint outside the GUI passes).
    virtual const GuiEvent& guiEvent() const = 0;
    /// A text label in the running GUI pass, shown over this frame.
    virtual void guiLabel(ScreenRect rect, std::string_view text) = 0;
};

}  // namespace sendero

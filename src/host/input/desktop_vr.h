#pragma once
// The desktop headset: keys and mouse acting as the player's head and hands. The
// mouse turns the head (or aims a picked hand) while it is captured; keys move the
// picked device in the tracking space and press the buttons of the active
// controller. Everything goes out through an InputWriter, as the script's events
// would, so a recorded session replays the same.
#include "host/input/input_writer.h"

#include <array>
#include <set>
#include <string>
#include <string_view>

namespace sendero::host {

class DesktopVr {
public:
    /// What the mouse and the movement keys act on.
    enum class Aim { Head, Left, Right };

    static constexpr float kMoveSpeed = 1.0f;      ///< device moves [Units: m/s]
    static constexpr float kSwingFactor = 5.0f;    ///< a hand moved with shift held goes this much faster
    static constexpr float kMouseDegrees = 0.15f;  ///< turn per pixel of mouse motion [Units: degrees]
    static constexpr float kPitchLimit = 89.0f;    ///< [Units: degrees]
    /// Where the hands sit before they are moved: below and ahead of the eyes, low in
    /// a 70-degree view but inside it, so the player sees them. [Units: m, tracking space]
    static constexpr Vec3 kLeftHandRest{-0.2f, -0.22f, 0.4f};
    static constexpr Vec3 kRightHandRest{0.2f, -0.22f, 0.4f};

    /// Hands the keyboard to the game and back to the headset.
    static constexpr const char* kKeyboardKey = "backspace";

    DesktopVr(InputWriter& out, HeadsetModel model);

    /// A key by its input-state name; true when the headset took it, and then it is
    /// the headset's alone. While the game has the keyboard only kKeyboardKey is taken.
    bool key(std::string_view name, bool down);
    /// Whether the mapping takes this key while the headset has the keyboard.
    static bool uses(std::string_view name);
    bool gameHasKeyboard() const { return gameKeys_; }
    /// Pointer buttons 0 (left), 1 (right), 2 (middle).
    void pointer(int button, bool down);
    /// Relative motion in pixels (y down); turns only while captured.
    void mouseMotion(float dx, float dy);
    /// Lets go of everything held and of the mouse.
    void releaseAll();
    /// Held movement keys move the picked device; the poses go out when they changed
    /// (and once at the first call).
    void advance(float dt);

    /// Head and hands back to where they start, facing ahead: a new level is met looking
    /// the way it was made to be, not where the mouse last turned the head.
    void recentre();

    bool captured() const { return captured_; }
    void setCaptured(bool on) { captured_ = on; }
    Aim aim() const { return aim_; }
    HeadsetModel model() const { return model_; }
    /// The controller whose buttons the keys press.
    Controller active() const;

    /// The key table, one binding a line, for `--help-keys` and the F1 overlay.
    static std::string keyHelp();
    /// The line shown when the keyboard changes hands.
    static std::string keyboardNote(bool game);

private:
    struct Device {
        Vec3 position{0, 0, 0};
        float yaw = 0, pitch = 0;  // degrees; a hand's are relative to the head
    };
    void press(Button b, bool down);
    void releaseButtons();
    void releaseKeys();
    void trigger(Axis1D a, Button b, bool down, int source);
    void stick();
    void switchHeadset();
    void pick(Aim a);
    void restHands();
    void writePoses();

    InputWriter& out_;
    HeadsetModel model_;
    Aim aim_ = Aim::Head;
    bool captured_ = false;
    Device head_, left_, right_;
    std::set<std::string, std::less<>> held_;  // mapped keys held now
    std::array<int, 2> triggerSources_{};      // index trigger, hand trigger: bit per key or button holding it
    bool posesSent_ = false, moved_ = false;
    bool gameKeys_ = false;  // the game has the keyboard
};

}  // namespace sendero::host

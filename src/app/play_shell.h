#pragma once
// What the window offers around the game: the key overlay (F1), the pause menu
// (Escape), frame times (F3), reloading the scene (F5) and fullscreen (F11). It
// only decides; the runner does what it asks.
#include <string>

namespace sendero::app {

class PlayShell {
public:
    /// ReloadRefused: a reload was asked for while recording, and refused on screen; the
    /// runner tells its log.
    /// Title: back to the title menu (build index 0); TitleRefused as ReloadRefused.
    enum class Request { None, Reload, ReloadRefused, Title, TitleRefused, Quit, Fullscreen };
    /// The line shown and logged for a reload refused while recording.
    static constexpr const char* kNoReloadWhileRecording =
        "no reload while recording: the recorded input could not replay it";
    static constexpr const char* kNoTitleWhileRecording =
        "no return to the title while recording: the recorded input could not replay it";

    /// The session is being recorded (--record). A reload reads the content again from
    /// disk, which a replay cannot do the same, so it is refused while recording.
    void setRecording(bool on) { recording_ = on; }

    /// A key the window saw, before the game does; true keeps it from the game. Escape
    /// still reaches the game when it opens the pause (a text may skip on it).
    bool key(const std::string& name, bool down);
    /// A click on line `line` (0 the first) of the overlay: while paused, a menu item acts
    /// as its key does. True when it was an item.
    bool clickLine(int line);
    /// What the runner should do next; taken once.
    Request take();

    bool paused() const { return paused_; }
    bool helpShown() const { return help_; }
    bool statsShown() const { return stats_; }
    /// Wall-clock seconds of the last frame, for the frame-time line.
    void frameTimed(double seconds);
    /// Shown under the menus for a while: a reload's outcome.
    void message(std::string text, double seconds = 8);
    /// Who has the keyboard now, the game or the desktop headset; a change is told on screen.
    void keyboardOwner(bool game);
    /// The overlay text now; empty for none.
    std::string overlay() const;

    static std::string pauseMenu();

private:
    bool paused_ = false, help_ = false, stats_ = false;
    bool gameKeys_ = false;
    bool recording_ = false;
    Request request_ = Request::None;
    double smoothed_ = 0;
    std::string message_;
    double messageLeft_ = 0;
};

}  // namespace sendero::app

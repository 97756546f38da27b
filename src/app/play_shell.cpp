/*
 * Keeps the state of the window's overlay and turns keys and clicks into a single pending request,
 * where a later one replaces an earlier one. A click is traced back to a line of the overlay text
 * and replayed as that item's key, so both follow the same path. The caller collects the request
 * with take() and reports frame times, which also make messages run out.
 */
#include "app/play_shell.h"

#include "host/input/desktop_vr.h"

#include <cstdio>
#include <sstream>

namespace sendero::app {

// clickLine() finds an item by the word its line starts with, so a key changed here must change
// there and in key() too.
std::string PlayShell::pauseMenu() {
    return "Paused\n"
           "escape or return: resume\n"
           "r: reload the level\n"
           "m: back to the title menu\n"
           "q: quit\n";
}

bool PlayShell::key(const std::string& k, bool down) {
    if (k == "f1" || k == "f3" || k == "f5" || k == "f11") {
        if (!down) return true;
        if (k == "f1") help_ = !help_;
        else if (k == "f3") stats_ = !stats_;
        else if (k == "f5") request_ = Request::Reload;
        else request_ = Request::Fullscreen;
        return true;
    }
    if (!paused_) {
        if (k == "escape" && down) paused_ = true;
        return false;
    }
    // The menu has the keys while paused.
    if (!down) return true;
    if (k == "escape" || k == "return") paused_ = false;
    else if (k == "r") {
        paused_ = false;
        request_ = Request::Reload;
    } else if (k == "m") {
        paused_ = false;
        request_ = Request::Title;
    } else if (k == "q") request_ = Request::Quit;
    return true;
}

bool PlayShell::clickLine(int line) {
    if (!paused_ || line < 0) return false;
    std::stringstream ss(overlay());
    std::string text;
    for (int i = 0; std::getline(ss, text); ++i)
        if (i == line) break;
    if (ss.fail()) return false;
    // The item's line starts with its keys.
    for (const char* k : {"escape", "r", "m", "q"})
        if (text.rfind(std::string(k) + ":", 0) == 0 || text.rfind(std::string(k) + " or", 0) == 0) return key(k, true);
    return false;
}

PlayShell::Request PlayShell::take() {
    Request r = request_;
    // Cleared even when the request is then refused, so a refusal is reported once.
    request_ = Request::None;
    if (r == Request::Reload && recording_) {
        message(kNoReloadWhileRecording, 4);
        r = Request::ReloadRefused;
    } else if (r == Request::Title && recording_) {
        message(kNoTitleWhileRecording, 4);
        r = Request::TitleRefused;
    }
    return r;
}

void PlayShell::frameTimed(double seconds) {
    // A new frame weighs one tenth: after 10 ms, a frame of 20 ms gives 11 ms. Zero means no frame
    // yet, so the first is taken whole.
    smoothed_ = smoothed_ == 0 ? seconds : smoothed_ * 0.9 + seconds * 0.1;
    // A message given 0 seconds is not counted down and stays until another replaces it.
    if (messageLeft_ > 0 && (messageLeft_ -= seconds) <= 0) message_.clear();
}

void PlayShell::message(std::string text, double seconds) {
    message_ = std::move(text);
    messageLeft_ = seconds;
}

void PlayShell::keyboardOwner(bool game) {
    // gameKeys_ starts false, so a first report that the desktop headset has the keyboard shows
    // nothing.
    if (game == gameKeys_) return;
    gameKeys_ = game;
    message(host::DesktopVr::keyboardNote(game), 3);
}

std::string PlayShell::overlay() const {
    std::string out;
    if (stats_) {
        char line[96];
        std::snprintf(line, sizeof line, "%.2f ms  %.0f fps\n", smoothed_ * 1000, smoothed_ > 0 ? 1 / smoothed_ : 0.0);
        out += line;
    }
    if (paused_) out += pauseMenu();
    if (help_) out += host::DesktopVr::keyHelp();
    if (!message_.empty()) out += message_ + "\n";
    return out;
}

}  // namespace sendero::app

/*
 * Opens a desktop window with an OpenGL 3.3 core context and feeds its SDL events to the host's
 * input. Opening sets up video, then gamepads, window and context, and the destructor undoes
 * whichever of these were reached. Input flows only after connect: each pump drains the event
 * queue into a DesktopInput, which translates keys, mouse and gamepads and passes them to its
 * DesktopKeys. The same pump then matches SDL's relative mouse mode to the headset's capture state
 * and reports whether closing was requested.
 */
#include "host/render/window.h"

#include "host/render/sdl_input.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace sendero::host::render {

namespace {
// Built by appending: g++ 12 at -O3 warns falsely (-Wrestrict) on "literal" + string.
std::string numbered(const char* prefix, int n, const char* suffix = "") {
    std::string s(prefix);
    s += std::to_string(n);
    s += suffix;
    return s;
}
}  // namespace

// The range tests count on SDL giving consecutive codes within each range, so SDLK_KP_3 becomes
// "[3]".
std::string keyNameOf(SDL_Keycode k) {
    if (k >= SDLK_a && k <= SDLK_z) return std::string(1, char('a' + (k - SDLK_a)));
    if (k >= SDLK_0 && k <= SDLK_9) return std::string(1, char('0' + (k - SDLK_0)));
    if (k >= SDLK_F1 && k <= SDLK_F12) return numbered("f", 1 + (k - SDLK_F1));
    // A range of its own, because SDL's codes for F13 onwards do not follow on from F12.
    if (k >= SDLK_F13 && k <= SDLK_F15) return numbered("f", 13 + (k - SDLK_F13));
    if (k >= SDLK_KP_1 && k <= SDLK_KP_9) return numbered("[", 1 + (k - SDLK_KP_1), "]");
    switch (k) {
    // SDL places keypad 0 after keypad 9, so it cannot share the range above.
    case SDLK_KP_0: return "[0]";
    case SDLK_SPACE: return "space";
    case SDLK_ESCAPE: return "escape";
    case SDLK_RETURN: return "return";
    case SDLK_KP_ENTER: return "enter";
    case SDLK_TAB: return "tab";
    case SDLK_BACKSPACE: return "backspace";
    case SDLK_DELETE: return "delete";
    case SDLK_INSERT: return "insert";
    case SDLK_HOME: return "home";
    case SDLK_END: return "end";
    case SDLK_PAGEUP: return "page up";
    case SDLK_PAGEDOWN: return "page down";
    case SDLK_UP: return "up";
    case SDLK_DOWN: return "down";
    case SDLK_LEFT: return "left";
    case SDLK_RIGHT: return "right";
    case SDLK_LSHIFT: return "left shift";
    case SDLK_RSHIFT: return "right shift";
    case SDLK_LCTRL: return "left ctrl";
    case SDLK_RCTRL: return "right ctrl";
    case SDLK_LALT: return "left alt";
    case SDLK_RALT: return "right alt";
    case SDLK_CAPSLOCK: return "caps lock";
    case SDLK_MINUS: return "-";
    case SDLK_EQUALS: return "=";
    case SDLK_LEFTBRACKET: return "[";
    case SDLK_RIGHTBRACKET: return "]";
    case SDLK_SEMICOLON: return ";";
    case SDLK_QUOTE: return "'";
    case SDLK_COMMA: return ",";
    case SDLK_PERIOD: return ".";
    case SDLK_SLASH: return "/";
    case SDLK_BACKSLASH: return "\\";
    case SDLK_BACKQUOTE: return "`";
    case SDLK_KP_PERIOD: return "[.]";
    case SDLK_KP_DIVIDE: return "[/]";
    case SDLK_KP_MULTIPLY: return "[*]";
    case SDLK_KP_MINUS: return "[-]";
    case SDLK_KP_PLUS: return "[+]";
    case SDLK_KP_EQUALS: return "[=]";
    case SDLK_PAUSE: return "pause";
    case SDLK_PRINTSCREEN: return "print screen";
    default: return {};
    }
}

namespace {

// Sticks rest a little off centre; below this they read as centred.
constexpr float kStickDeadZone = 0.15f;

// Maps a raw axis to -1..1, rescaled so that output starts from 0 at the edge of the dead zone
// instead of jumping: 0.575 gives (0.575 - 0.15) / 0.85 = 0.5, and full tilt still gives 1.
float stickAxis(Sint16 raw) {
    // The clamp matters at -32768, which would otherwise fall just below -1.
    const float v = std::clamp(float(raw) / 32767.0f, -1.0f, 1.0f);
    if (std::abs(v) < kStickDeadZone) return 0;
    return (v - std::copysign(kStickDeadZone, v)) / (1 - kStickDeadZone);
}

// Button::None marks a button with no counterpart here, and handle drops it.
Button padButton(Uint8 b) {
    switch (b) {
    case SDL_CONTROLLER_BUTTON_A: return Button::One;
    case SDL_CONTROLLER_BUTTON_B: return Button::Two;
    case SDL_CONTROLLER_BUTTON_X: return Button::Three;
    case SDL_CONTROLLER_BUTTON_Y: return Button::Four;
    case SDL_CONTROLLER_BUTTON_START: return Button::Start;
    case SDL_CONTROLLER_BUTTON_BACK: return Button::Back;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK: return Button::PrimaryThumbstick;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return Button::SecondaryThumbstick;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return Button::PrimaryShoulder;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return Button::SecondaryShoulder;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return Button::Up;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return Button::Down;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return Button::Left;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return Button::Right;
    default: return Button::None;
    }
}

}  // namespace

// Needs SDL's gamepad subsystem still running, so the owner must destroy this before quitting it.
DesktopInput::~DesktopInput() {
    for (auto& [id, pad] : pads_) SDL_GameControllerClose(pad);
}

void DesktopInput::gamepadAxis(const SDL_ControllerAxisEvent& e) {
    // The axis number indexes padAxes_, so one past its end must not get through.
    if (e.axis >= SDL_CONTROLLER_AXIS_MAX) return;
    // An SDL event carries one axis while a stick is sent as a pair, so the last value of each is
    // kept. The array is shared by every open pad.
    padAxes_[e.axis] = e.value;
    auto stick = [&](int x, int y) { return Vec2(stickAxis(padAxes_[x]), -stickAxis(padAxes_[y])); };  // SDL's y is down
    switch (e.axis) {
    case SDL_CONTROLLER_AXIS_LEFTX:
    case SDL_CONTROLLER_AXIS_LEFTY:
        keys_.gamepadStick(Axis2D::PrimaryThumbstick, stick(SDL_CONTROLLER_AXIS_LEFTX, SDL_CONTROLLER_AXIS_LEFTY));
        break;
    case SDL_CONTROLLER_AXIS_RIGHTX:
    case SDL_CONTROLLER_AXIS_RIGHTY:
        keys_.gamepadStick(Axis2D::SecondaryThumbstick, stick(SDL_CONTROLLER_AXIS_RIGHTX, SDL_CONTROLLER_AXIS_RIGHTY));
        break;
    default: break;  // the analog triggers: nothing reads a gamepad's
    }
}

void DesktopInput::handle(const SDL_Event& e, int windowHeight) {
    switch (e.type) {
    case SDL_QUIT: close_ = true; break;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) close_ = true;
        else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) releaseAll();
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        // A held key makes SDL send further key-downs, and only the first is a press.
        if (e.key.repeat) return;
        keys_.key(keyNameOf(e.key.keysym.sym), e.type == SDL_KEYDOWN);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        // Buttons are renumbered 0 left, 1 right, 2 middle; others go on as -1.
        const int b = e.button.button == SDL_BUTTON_LEFT    ? 0
                      : e.button.button == SDL_BUTTON_RIGHT ? 1
                      : e.button.button == SDL_BUTTON_MIDDLE ? 2
                                                             : -1;
        // In a window 600 high, SDL's y of 10 becomes 590.
        keys_.pointer(b, e.type == SDL_MOUSEBUTTONDOWN, Vec2(float(e.button.x), float(windowHeight - e.button.y)));
        break;
    }
    case SDL_MOUSEMOTION:
        // The position is flipped but the relative motion is not: its y still grows downwards.
        keys_.pointerMotion(Vec2(float(e.motion.x), float(windowHeight - e.motion.y)), float(e.motion.xrel),
                            float(e.motion.yrel));
        break;
    case SDL_CONTROLLERDEVICEADDED:
        // For this event `which` is a device index, while the removal event carries an instance
        // id, so the map is keyed by the id.
        if (SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which)) {
            const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
            // Opening a pad again only raises SDL's reference count, and this close takes the
            // extra reference back.
            if (!pads_.emplace(id, pad).second) SDL_GameControllerClose(pad);  // opened already
        }
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        if (auto it = pads_.find(e.cdevice.which); it != pads_.end()) {
            SDL_GameControllerClose(it->second);
            pads_.erase(it);
        }
        // What it held is let go, not left pressed for ever.
        for (Sint16& a : padAxes_) a = 0;
        keys_.releaseGamepad();
        break;
    case SDL_CONTROLLERAXISMOTION: gamepadAxis(e.caxis); break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        if (Button b = padButton(e.cbutton.button); b != Button::None)
            keys_.gamepadButton(b, e.type == SDL_CONTROLLERBUTTONDOWN);
        break;
    default: break;
    }
}

// A variable set to an empty string counts as not set.
bool displayNamed() {
    if (const char* d = std::getenv("SDL_VIDEODRIVER"); d && (!std::strcmp(d, "offscreen") || !std::strcmp(d, "dummy")))
        return false;
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

std::string whyNoWindow() {
    // Tested before displayNamed, which is also false for these drivers and would lead to the
    // wrong reason.
    if (const char* d = std::getenv("SDL_VIDEODRIVER"); d && (!std::strcmp(d, "offscreen") || !std::strcmp(d, "dummy")))
        return std::string("SDL_VIDEODRIVER is ") + d;
    if (!displayNamed()) return "neither DISPLAY nor WAYLAND_DISPLAY is set";
    return "the display named by DISPLAY or WAYLAND_DISPLAY cannot be opened";
}

// On nullptr, an empty `why` means no usable display, for which whyNoWindow has the words; a
// filled one means the window or its context failed.
std::unique_ptr<DesktopWindow> DesktopWindow::open(const std::string& title, int width, int height,
                                                   std::string& why) {
    why.clear();
    if (!displayNamed()) return nullptr;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;  // the named display cannot be reached
    // From here the destructor cleans up on every early return. It quits the video subsystem, so
    // the object must not exist before that has started.
    std::unique_ptr<DesktopWindow> w(new DesktopWindow());
    const char* driver = SDL_GetCurrentVideoDriver();
    // SDL may pick one of these drivers itself, and neither shows a window.
    if (!driver || !std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy")) return nullptr;
    // Without gamepads the window still plays, by keys and mouse.
    w->pads_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    // SDL reads these attributes when it creates the window and context, so they must be set
    // first.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);  // frames are drawn into the renderer's own buffer
    w->window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                  SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!w->window_) {
        why = std::string("cannot open a window: ") + SDL_GetError();
        return nullptr;
    }
    w->context_ = SDL_GL_CreateContext(w->window_);
    if (!w->context_) {
        why = std::string("cannot make a GL 3.3 context for the window: ") + SDL_GetError();
        return nullptr;
    }
    SDL_GL_MakeCurrent(w->window_, w->context_);
    // The interval applies to the current context, so this follows SDL_GL_MakeCurrent.
    SDL_GL_SetSwapInterval(1);  // vsync where the driver offers it
    return w;
}

// Runs for half-opened windows too, hence the null checks. The context goes before the window it
// was made for.
DesktopWindow::~DesktopWindow() {
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
    input_.reset();  // closes the gamepads before their subsystem goes
    if (pads_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void DesktopWindow::makeCurrent() { SDL_GL_MakeCurrent(window_, context_); }

void DesktopWindow::drawableSize(int& width, int& height) { SDL_GL_GetDrawableSize(window_, &width, &height); }

void DesktopWindow::present() { SDL_GL_SwapWindow(window_); }

// Must come before the other input setters, which do nothing without input_. `vr` may be null, and
// otherwise is used again on each pump, so it must stay alive.
void DesktopWindow::connect(InputWriter& out, DesktopVr* vr, std::function<bool(const std::string&, bool)> filter) {
    input_ = std::make_unique<DesktopInput>(out, vr);
    input_->setKeyFilter(std::move(filter));
    vr_ = vr;
}

void DesktopWindow::setPointerFilter(std::function<bool(int, bool, Vec2)> filter) {
    if (input_) input_->setPointerFilter(std::move(filter));
}

void DesktopWindow::setGameInput(bool on) {
    if (input_) input_->setGameInput(on);
    // The pointer itself is freed by the next pump, which sees the capture gone. Turning input on
    // again does not capture it anew.
    if (!on && vr_) vr_->setCaptured(false);
}

bool DesktopWindow::pump() {
    // Unconnected, the window asks to go on and leaves SDL's events in the queue.
    if (!input_) return true;
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    for (SDL_Event e; SDL_PollEvent(&e);) input_->handle(e, h);
    // Mouse look holds the pointer in the window; losing the focus gave it back.
    const bool capture = vr_ && vr_->captured() && (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS);
    // SDL is called only on a change. If the headset still reports capture when the focus returns,
    // the mouse is taken again.
    if (capture != captured_) {
        SDL_SetRelativeMouseMode(capture ? SDL_TRUE : SDL_FALSE);
        captured_ = capture;
    }
    // False from the first close request on, since nothing resets it.
    return !input_->closeRequested();
}

void DesktopWindow::toggleFullscreen() {
    const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    // The desktop kind of fullscreen keeps the display's current mode.
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

// In screen units, as mouse events are; drawableSize counts pixels, which can be more on a
// high-DPI display.
void DesktopWindow::windowSize(int& width, int& height) { SDL_GetWindowSize(window_, &width, &height); }

double DesktopWindow::refreshRate() {
    SDL_DisplayMode mode;
    // SDL reports a rate of 0 when it is unknown, so the fallback covers that as well as a failed
    // call.
    if (SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0) return mode.refresh_rate;
    return 60.0;
}

}  // namespace sendero::host::render

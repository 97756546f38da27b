#pragma once
// The input script: scripted input events by frame (JSON, comments allowed).
// Loading checks the whole file and reports every problem; a loaded script is
// indexed by frame so applying one frame costs only that frame's events.
#include "common/vr.h"
#include "host/input/input_state.h"
#include "host/input/sim_vr.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace sendero::host {

/// A `call` event: a public operation of a behaviour by name, as scene wiring writes it.
struct ScriptCall {
    std::string object, component, method;
    nlohmann::ordered_json args = nlohmann::ordered_json::array();
};

/// What a script does beyond input: the runner resolves calls and owns time and quitting.
struct ScriptSink {
    virtual void call(const ScriptCall&) = 0;
    virtual void timeScale(float) = 0;
    virtual void quit() = 0;
    virtual ~ScriptSink() = default;
};

namespace script {
struct PoseEv { TrackedDevice device; std::optional<Vec3> position, rotation; };  // rotation: Euler degrees
struct VrButtonEv { Controller controller; Button button; bool down; };
struct VrAxis1DEv { Controller controller; Axis1D axis; float value; };
struct VrAxis2DEv { Controller controller; Axis2D axis; Vec2 value; };
struct KeyEv { std::string name; bool down; };
struct AxisEv { std::string name; float value; };
struct ButtonEv { std::string name; bool down; };
struct PointerEv { std::optional<int> button; bool down = false; std::optional<Vec2> position; };
struct ActiveControllerEv { Controller controller; };
struct TimeScaleEv { float scale; };
struct QuitEv {};
struct FrameTimeEv { double seconds; };
struct HeadsetEv { HeadsetModel model; };
using Action = std::variant<PoseEv, VrButtonEv, VrAxis1DEv, VrAxis2DEv, KeyEv, AxisEv, ButtonEv, PointerEv,
                            ActiveControllerEv, ScriptCall, TimeScaleEv, QuitEv, FrameTimeEv, HeadsetEv>;
struct Event {
    int frame = 0;
    Action action;
    int index = 0;  ///< its place in the file's events
};
}  // namespace script

class InputScript {
public:
    static constexpr std::uintmax_t kMaxFileBytes = 16u << 20;
    static constexpr int kMaxDepth = 128;
    static constexpr int kMaxFrame = 1'000'000'000;
    /// A frame at a larger scale would ask the frame loop for a near-endless catch-up.
    static constexpr float kMaxTimeScale = 100.0f;

    /// Reads and checks a script file. On any problem returns nothing and appends
    /// one line per problem: "sendero: <file>: <json pointer>: <what is wrong>".
    static std::optional<InputScript> load(const std::filesystem::path& file, std::vector<std::string>& errors);
    /// The same from text already in memory; `file` names it in the messages.
    static std::optional<InputScript> parse(std::string_view text, const std::string& file,
                                            std::vector<std::string>& errors);

    /// The headset model the script asks for, if it names one.
    std::optional<HeadsetModel> hmd() const { return hmd_; }
    /// The highest frame of any event; -1 for a script without events.
    int lastFrame() const { return events_.empty() ? -1 : events_.back().frame; }
    size_t eventCount() const { return events_.size(); }
    /// The frame time a `frameTime` event set for this frame (it holds until changed);
    /// nothing before the first one.
    std::optional<double> frameTime(int frame) const;
    /// Every `call` event with its JSON pointer in the file, in file order.
    std::vector<std::pair<std::string, const ScriptCall*>> calls() const;

    /// Applies every event of `frame` in file order. Call it before the frame's
    /// InputState::beginFrame() and SimVr::beginFrame(), so its presses and
    /// releases are that frame's edges. Sink calls happen in the same order, during
    /// this call.
    void apply(int frame, InputState& input, SimVr& vr, ScriptSink& sink) const;

private:
    std::optional<HeadsetModel> hmd_;
    std::vector<script::Event> events_;  // by frame, file order within a frame
    std::vector<std::pair<int, double>> frameTimes_;  // by frame, the last of a frame winning
};

}  // namespace sendero::host

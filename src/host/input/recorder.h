#pragma once
// Writes down a live session as an input script: every change the window and the
// desktop headset made, at the frame it was made, with each frame's time, so
// `--input` replays it into the same trace and state dump.
#include "host/input/input_writer.h"

#include <nlohmann/json.hpp>

#include <array>
#include <map>
#include <string>

namespace sendero::host {

class InputRecorder final : public InputTap {
public:
    explicit InputRecorder(HeadsetModel start);

    /// Changes from here on belong to this frame, run with this frame time.
    void beginFrame(int frame, double dt);
    /// The session ended after this frame: the script quits there too.
    void finish(int lastFrame);
    const nlohmann::ordered_json& script() const { return doc_; }
    /// False with why when the file cannot be written.
    bool write(const std::string& path, std::string& why) const;

    void key(std::string_view name, bool down) override;
    void axis(std::string_view name, float value) override;
    void button(std::string_view name, bool down) override;
    void pointer(int button, bool down) override;
    void pointerPosition(Vec2 p) override;
    void vrButton(Controller c, Button b, bool down) override;
    void vrAxis1D(Controller c, Axis1D a, float value) override;
    void vrAxis2D(Controller c, Axis2D a, Vec2 value) override;
    void pose(TrackedDevice d, Vec3 position, Vec3 rotation) override;
    void activeController(Controller c) override;
    void headset(HeadsetModel m) override;

private:
    void add(const char* kind, nlohmann::ordered_json value);

    nlohmann::ordered_json doc_;
    int frame_ = 0;
    double dt_ = -1;
    // The last value written of each thing: a repeat is no event.
    std::map<std::string, bool, std::less<>> keys_, buttons_;
    std::map<std::string, float, std::less<>> axes_;
    std::map<std::string, nlohmann::ordered_json, std::less<>> last_;
};

}  // namespace sendero::host

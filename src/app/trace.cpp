/*
 * Reports a run in two places: log lines, scene messages and host errors go to the standard
 * streams, and events go to the trace file as one JSON object per line. The event methods build a
 * small object and pass it to write, which adds the frame and time. Those come from the attached
 * world unless the caller supplies them, as scene does. State dumps take a separate path, from
 * frameEnded into numbered files.
 */
#include "app/trace.h"

#include "app/dump.h"
#include <nlohmann/json.hpp>

#include <cmath>
#include <iostream>

namespace sendero::app {

RunEvents::RunEvents(const std::string& traceFile, bool verbose) : wantTrace_(!traceFile.empty()), verbose_(verbose) {
    if (wantTrace_) trace_.open(traceFile, std::ios::out | std::ios::trunc);
}

void RunEvents::write(Json event, int frame, double time) {
    if (!trace_.is_open()) return;
    Json line = Json::object();
    line["frame"] = frame;
    line["time"] = time;
    // The event's keys are copied last, so an event with its own "frame" or "time" key would
    // replace the values set above.
    for (auto& [k, v] : event.items()) line[k] = v;
    // Text from outside (a file or folder name in an error, a store key) need not be
    // UTF-8; it is written with U+FFFD in place of the bytes that are not.
    trace_ << line.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
}

void RunEvents::write(Json event) {
    // Until attach has supplied a world, events are stamped with frame 0 and time 0.
    int frame = world_ ? world_->eventFrame() : 0;
    double time = world_ ? world_->clock().timeExact : 0.0;
    write(std::move(event), frame, time);
}

void RunEvents::log(bool error, std::string_view text) {
    if (error) std::cerr << text << '\n';
    else std::cout << text << '\n';
    write(Json{{"type", "log"}, {"level", error ? "error" : "info"}, {"text", std::string(text)}});
}

void RunEvents::scene(const std::string& name, int index, int frame, double time) {
    if (verbose_) std::cerr << "sendero: scene \"" << name << "\" (" << index << ") from frame " << frame << '\n';
    write(Json{{"type", "scene"}, {"name", name}, {"index", index}}, frame, time);
}

void RunEvents::quit() { write(Json{{"type", "quit"}}); }

void RunEvents::hostError(std::string_view text) {
    std::cerr << text << '\n';
    write(Json{{"type", "error"}, {"text", std::string(text)}});
}

void RunEvents::sound(const std::string& object, const std::string& clip, bool oneShot, bool loop) {
    write(Json{{"type", "sound"}, {"object", object}, {"clip", clip}, {"mode", oneShot ? "oneshot" : "play"}, {"loop", loop}});
}

void RunEvents::setting(const char* name, float value) {
    // Widening the float directly would carry its rounding error into the trace, where 0.1f would
    // show as 0.10000000149011612; the value is therefore read back from its formatted text.
    write(Json{{"type", "setting"}, {"name", name}, {"value", std::strtod(formatFloat(value).c_str(), nullptr)}});
}

void RunEvents::frameEnded(int frame) {
    // The interval is tested before the remainder is taken, so an interval of 0 never divides.
    // With an interval of 50, frames 50 and 100 are dumped and 51 is not.
    if (dumpPath_.empty() || dumpEvery_ <= 0 || !world_ || frame % dumpEvery_ != 0) return;
    Json d = stateDump(*world_);
    d["frame"] = frame;  // stateDump names the last finished frame; this one is still ending
    writeJsonFile(dumpPath_ + "." + std::to_string(frame), d);
}

void RunEvents::flush() {
    std::cout.flush();
    if (trace_.is_open()) trace_.flush();
}

}  // namespace sendero::app

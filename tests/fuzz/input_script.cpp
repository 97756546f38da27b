// The input script parser, and applying what it accepted to the simulated devices.
#include "fuzz_support.h"

#include "host/input/input_script.h"

#include <algorithm>

using namespace sendero;

namespace {

struct NullSink final : host::ScriptSink {
    void call(const host::ScriptCall&) override {}
    void timeScale(float) override {}
    void quit() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> errors;
    auto script = host::InputScript::parse(fuzz::text(data, size), "fuzz.json", errors);
    if (!script) {
        if (errors.empty()) fuzz::broken("a script was refused without a problem line");
        for (const std::string& e : errors)
            if (e.rfind("sendero: fuzz.json: ", 0) != 0) fuzz::broken("a problem line does not name the file: " + e);
        return 0;
    }
    if (!errors.empty()) fuzz::broken("a script was accepted with problems: " + errors.front());
    host::InputState input;
    host::SimVr vr(script->hmd().value_or(HeadsetModel::Rift));
    NullSink sink;
    // Frames may reach a billion; the first few cover every kind of event.
    const int last = std::min(script->lastFrame(), 256);
    for (int f = 0; f <= last; ++f) {
        script->apply(f, input, vr, sink);
        input.beginFrame();
        vr.beginFrame();
    }
    return 0;
}

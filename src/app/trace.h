#pragma once
// What a run shows: the game's log on the standard streams and the trace file.
#include "host/world.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

namespace sendero::app {

class RunEvents final : public host::WorldEvents {
public:
    /// traceFile empty: no trace.
    RunEvents(const std::string& traceFile, bool verbose);
    bool traceOpen() const { return !wantTrace_ || trace_.is_open(); }
    void attach(const host::GameWorld* w) { world_ = w; }
    /// A state dump to path.N at the end of every frame N that is a multiple of every.
    void dumpEvery(std::string path, int every) {
        dumpPath_ = std::move(path);
        dumpEvery_ = every;
    }

    void log(bool error, std::string_view text) override;
    void scene(const std::string& name, int index, int frame, double time) override;
    void quit() override;
    void hostError(std::string_view text) override;
    void sound(const std::string& object, const std::string& clip, bool oneShot, bool loop) override;
    void setting(const char* name, float value) override;
    void frameEnded(int frame) override;
    void flush();

private:
    void write(Json event, int frame, double time);
    void write(Json event);

    bool wantTrace_;
    std::ofstream trace_;
    bool verbose_;
    const host::GameWorld* world_ = nullptr;
    std::string dumpPath_;
    int dumpEvery_ = 0;
};

}  // namespace sendero::app

#pragma once
// The `sendero` command line.
#include <optional>
#include <string>
#include <vector>

namespace sendero::app {

struct Options {
    std::string command = "play";  ///< play (no sub-command), run, check, classes
    std::string content;           ///< empty: the built-in content
    std::optional<std::string> sceneName;
    std::optional<int> sceneIndex;
    bool headless = false;
    std::string vr = "sim";
    bool vrGiven = false;  ///< --vr was on the command line (a window then tries a headset first otherwise)
    std::optional<std::string> hmd;
    std::string input;
    std::optional<long> frames;
    std::optional<double> dt;
    std::string store;
    std::string trace;
    std::string dump;
    long dumpEvery = 0;
    std::string screenshot;
    uint64_t seed = 1;
    bool verbose = false;
    bool json = false;
};

/// Parses the arguments after the program name; nullopt with a message when they are bad.
std::optional<Options> parseArgs(const std::vector<std::string>& args, std::string& error);

std::string usage();

}  // namespace sendero::app

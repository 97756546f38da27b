#pragma once
// The `sendero` command line.
#include <optional>
#include <string>
#include <vector>

namespace sendero::app {

struct Options {
    std::string command = "play";  ///< play (no sub-command), run, check, classes, help, version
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
    std::string record;     ///< run: write the session's input as a script here
    bool helpKeys = false;  ///< run: print the desktop key mapping
    std::string checkInput; ///< check: an input script to check against the content
};

/// Parses the arguments after the program name; nullopt with a message when they are bad.
std::optional<Options> parseArgs(const std::vector<std::string>& args, std::string& error);

/// The whole help: every command and option with its meaning and default, the exit
/// codes and where saves go.
std::string usage();
/// The program's version and those of the libraries it was built with.
std::string versionText();

}  // namespace sendero::app

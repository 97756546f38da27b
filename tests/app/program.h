#pragma once
// Runs the built `sendero` program from outside, as a user would, for the app tests.
#include <filesystem>
#include <string>
#include <vector>

namespace sendero::testing {

struct Result {
    int status = -1;
    std::string out, err;
};

/// A file's bytes; empty when it cannot be read.
std::string readFile(const std::filesystem::path& p);
/// Runs the program in `cwd`, with shell environment assignments (`env`) before it, and
/// collects its exit status and both streams.
Result sendero(const std::vector<std::string>& args, const std::filesystem::path& cwd, const std::string& env = "");

}  // namespace sendero::testing

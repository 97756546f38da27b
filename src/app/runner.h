#pragma once
#include "app/cli.h"

#include <cstddef>
#include <string>
#include <vector>

namespace sendero {
class Registry;
}

namespace sendero::app {

/// Runs a parsed command; returns the process exit status.
int runCommand(const Options& o);

/// What `sendero check` finds in a content folder.
struct CheckReport {
    std::vector<std::string> problems;  ///< each once, in the order found
    std::vector<std::string> warnings;  ///< what loads but will fail when it runs; the same
    std::vector<std::string> notes;     ///< companions that attaching added
    size_t scenes = 0, sharedTemplates = 0;
};
/// Loads every scene of the folder's catalogue and every shared template and resolves
/// everything they name, as `sendero check` does, printing nothing; it neither exits nor
/// throws on bad content, so it can be called on any folder (a fuzzer's too).
CheckReport checkContent(const std::string& dir);
/// The same with a class table the caller keeps (a fuzzer checks many folders with one).
CheckReport checkContent(const std::string& dir, const Registry& registry);

/// The content folder the program ships with.
std::string builtinContentDir();

}  // namespace sendero::app

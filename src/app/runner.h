#pragma once
#include "app/cli.h"

namespace sendero::app {

/// Runs a parsed command; returns the process exit status.
int runCommand(const Options& o);

/// The content folder the program ships with.
std::string builtinContentDir();

}  // namespace sendero::app

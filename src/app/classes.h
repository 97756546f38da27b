#pragma once
#include "common/registry.h"

#include <ostream>

namespace sendero::app {

/// Every class as `sendero classes --json` prints it; `described` (with --verbose) adds
/// each class's and field's description, what it needs beside it, and which fields are
/// required or read by nothing.
Json classesJson(const Registry& r, bool described = false);
/// The same as readable text.
void printClasses(const Registry& r, std::ostream& out);

}  // namespace sendero::app

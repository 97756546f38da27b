#pragma once
#include "common/registry.h"

#include <ostream>

namespace sendero::app {

/// Every class as `sendero classes --json` prints it.
Json classesJson(const Registry& r);
/// The same as readable text.
void printClasses(const Registry& r, std::ostream& out);

}  // namespace sendero::app

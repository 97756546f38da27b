#pragma once
// The state dump: every object of the scene with every field of every component.
#include "host/world.h"

namespace sendero::app {

Json stateDump(const host::GameWorld& w);
/// Writes a dump (or any JSON) indented; false when the file cannot be written.
bool writeJsonFile(const std::string& path, const Json& j);

}  // namespace sendero::app

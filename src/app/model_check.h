#pragma once
// `sendero check` for model files: each one a mesh collider or a mesh renderer names is
// read by the reader the run would use, under the same limits.
#include "common/describe.h"
#include "host/content.h"

#include <string>
#include <vector>

namespace sendero::app {

/// Adds one line per model that the objects (scene objects, template roots, with their
/// children) name and that cannot be used, worded as the run tells it.
void checkModels(const host::Content& content, const std::vector<const Json*>& objects,
                 std::vector<std::string>& problems);

}  // namespace sendero::app

#pragma once
// How content problems are written: one line, "sendero: <file>: <json pointer>: <what>".
#include "common/near_names.h"

#include <string>
#include <string_view>
#include <vector>

namespace sendero::host {

/// Control characters (a key may hold a newline) written as escapes, so a problem stays one line.
std::string oneLine(const std::string& s);
/// A problem line; an empty pointer (a whole file, a template file's own object) is left out.
std::string problem(const std::string& file, const std::string& pointer, const std::string& what);
/// A key as a JSON pointer step ("~" and "/" escaped).
std::string escapePointer(std::string_view key);
using sendero::closestName;
using sendero::didYouMean;

}  // namespace sendero::host

#pragma once
// How content problems are written: one line, "sendero: <file>: <json pointer>: <what>".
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
/// The candidate nearest to a misspelt name (a few edits away, case aside); empty when
/// none is near enough to be what was meant.
std::string closestName(std::string_view name, const std::vector<std::string>& candidates);
/// " (did you mean \"X\"?)" for the nearest candidate, or nothing.
std::string didYouMean(std::string_view name, const std::vector<std::string>& candidates);

}  // namespace sendero::host

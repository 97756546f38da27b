#pragma once
// Near misses of names: what a designer most likely meant by a misspelt class, field,
// value or object name.
#include <string>
#include <string_view>
#include <vector>

namespace sendero {

/// The candidate nearest to a misspelt name (a few edits away, case aside); empty when
/// none is near enough to be what was meant.
std::string closestName(std::string_view name, const std::vector<std::string>& candidates);
/// " (did you mean \"X\"?)" for the nearest candidate, or nothing.
std::string didYouMean(std::string_view name, const std::vector<std::string>& candidates);

}  // namespace sendero

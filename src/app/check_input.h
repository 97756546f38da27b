#pragma once
// `sendero check --input FILE`: an input script's calls against the content.
#include <string>
#include <vector>

namespace sendero {
class Registry;
}

namespace sendero::app {

/// Reads the script and checks each `call` event: an object at its path in some scene of
/// the catalogue (or a template's copy), a component of the class on it, a public
/// operation of that name that scene wiring may call, with as many arguments as it
/// takes. One located line per problem, the script's own problems included.
std::vector<std::string> checkInputScript(const std::string& file, const std::string& contentDir,
                                          const Registry& registry);

}  // namespace sendero::app

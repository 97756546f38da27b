#include "assets.h"
namespace assets {
bool makeLevels(const std::filesystem::path&, const std::filesystem::path&, std::string&) { return true; }
}

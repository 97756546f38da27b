#pragma once
#include <string_view>

namespace sendero {

/// The game's log: informational lines as written, error-level lines apart.
class Log {
public:
    virtual ~Log() = default;
    virtual void info(std::string_view line) = 0;
    virtual void error(std::string_view line) = 0;
};

}  // namespace sendero

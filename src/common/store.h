#pragma once
// The progress store: integers by string key that outlive the application.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace sendero {

class ProgressStore {
public:
    virtual ~ProgressStore() = default;
    /// The value under key, or def when the key is absent.
    virtual int32_t getInt(std::string_view key, int32_t def = 0) const = 0;
    /// Replaces the value; kept in memory until flush().
    virtual void setInt(std::string_view key, int32_t value) = 0;
    virtual bool hasKey(std::string_view key) const = 0;
    /// Writes every pending change durably, at once. False when the medium refuses:
    /// the changes stay pending for the next flush, and the store has told the user.
    virtual bool flush() = 0;
    /// Every entry, for the state dump.
    virtual std::map<std::string, int32_t> entries() const = 0;
};

}  // namespace sendero

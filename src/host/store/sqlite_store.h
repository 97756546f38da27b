#pragma once
// The progress store kept in one SQLite file (WAL, synchronous=FULL).
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>

#include "common/store.h"

struct sqlite3;

namespace sendero::host {

/// Thrown by flush() when SQLite refuses the write; the pending changes stay pending.
struct StoreError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// `$XDG_DATA_HOME/sendero/progress.db`, else `$HOME/.local/share/sendero/progress.db`.
std::filesystem::path defaultStorePath();

class SqliteStore final : public ProgressStore {
public:
    using Report = std::function<void(const std::string&)>;

    /// Never fails: a damaged file is kept aside under a new name and a fresh store is
    /// started; when no file can be used at all the store lives in memory only. Each
    /// such event is told through report as one line.
    static std::unique_ptr<SqliteStore> open(const std::filesystem::path& file, Report report);

    ~SqliteStore() override;  ///< flushes what is pending; a failure goes to report
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    int32_t getInt(std::string_view key, int32_t def = 0) const override;
    void setInt(std::string_view key, int32_t value) override;
    bool hasKey(std::string_view key) const override;
    void flush() override;
    std::map<std::string, int32_t> entries() const override;

    /// False when the values live in memory only and will not outlive the run.
    bool persistent() const { return db_ != nullptr; }

private:
    SqliteStore(std::string file, sqlite3* db, std::map<std::string, int32_t, std::less<>> values,
                Report report);

    std::string file_;  ///< as given, for messages
    sqlite3* db_;       ///< null for the in-memory fallback
    std::map<std::string, int32_t, std::less<>> values_;  ///< stored values with pending changes applied
    std::set<std::string, std::less<>> pending_;          ///< keys changed since the last flush
    Report report_;
};

}  // namespace sendero::host

#pragma once
// The progress store kept in one SQLite file (WAL, synchronous=FULL).
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "common/store.h"

struct sqlite3;

namespace sendero::host {

/// `$XDG_DATA_HOME/sendero/progress.db`, else `$HOME/.local/share/sendero/progress.db`.
std::filesystem::path defaultStorePath();

/// Why `file` cannot be a store a user names: empty for a regular file (or a link to
/// one) and for a new name in an existing folder.
std::string storePlaceProblem(const std::filesystem::path& file);

/// Whether open() may create the store's folder: only for a place the program chose.
enum class StoreFolder { MustExist, Create };

class SqliteStore final : public ProgressStore {
public:
    using Report = std::function<void(const std::string&)>;

    /// Never fails: a damaged file is kept aside under a new name and a fresh store is
    /// started; rows that are no text key with a 32-bit value are copied aside with the
    /// file and dropped, the others kept; when no file can be used at all the store lives
    /// in memory only. Each such event is told through report as one line.
    static std::unique_ptr<SqliteStore> open(const std::filesystem::path& file, Report report,
                                             StoreFolder folder = StoreFolder::MustExist);

    ~SqliteStore() override;  ///< flushes what is pending
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    int32_t getInt(std::string_view key, int32_t def = 0) const override;
    void setInt(std::string_view key, int32_t value) override;
    bool hasKey(std::string_view key) const override;
    /// A refused write is told once (until a write succeeds again) and stays pending.
    bool flush() override;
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
    bool failing_ = false;  ///< the last write was refused and has been told
};

}  // namespace sendero::host

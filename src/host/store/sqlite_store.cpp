#include "host/store/sqlite_store.h"

#include <sqlite3.h>

#include <cstdlib>
#include <limits>
#include <optional>
#include <utility>

namespace fs = std::filesystem;

namespace sendero::host {
namespace {

using Values = std::map<std::string, int32_t, std::less<>>;

/// An SQLite failure; damaged means the file is not a usable store (as opposed to
/// one that cannot be reached: missing rights, a lock, a full disk).
struct SqlError : std::runtime_error {
    SqlError(std::string what, bool isDamage) : std::runtime_error(oneLine(std::move(what))), damaged(isDamage) {}
    bool damaged;

    // Reports are single lines; an integrity check answers in several.
    static std::string oneLine(std::string s) {
        for (char& c : s)
            if (c == '\n' || c == '\r') c = ' ';
        return s;
    }
};

SqlError damage(const std::string& why) { return SqlError(why, true); }

void check(sqlite3* db, int rc) {
    if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE) return;
    const int primary = rc & 0xff;
    throw SqlError(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc),
                   primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB);
}

class Stmt {
public:
    Stmt(sqlite3* db, const char* sql) : db_(db) { check(db, sqlite3_prepare_v2(db, sql, -1, &s_, nullptr)); }
    ~Stmt() { sqlite3_finalize(s_); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    /// True while there is a row to read.
    bool step() {
        const int rc = sqlite3_step(s_);
        check(db_, rc);
        return rc == SQLITE_ROW;
    }
    std::string text(int col) const {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, col));
        return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(s_, col))) : std::string();
    }
    sqlite3_stmt* get() const { return s_; }

private:
    sqlite3* db_;
    sqlite3_stmt* s_ = nullptr;
};

void exec(sqlite3* db, const char* sql) {
    Stmt s(db, sql);
    while (s.step()) {
    }
}

struct Connection {
    sqlite3* db = nullptr;
    ~Connection() { sqlite3_close_v2(db); }
};

/// Accepts an empty database or one holding exactly our table (true then); anything
/// else belongs to someone else or is broken, and must not be written into.
bool checkShape(sqlite3* db) {
    Stmt objects(db, "SELECT type, name FROM sqlite_master");
    while (objects.step()) {
        const std::string type = objects.text(0), name = objects.text(1);
        if (!(type == "table" && name == "progress") && !(type == "index" && name == "sqlite_autoindex_progress_1"))
            throw damage("not a progress store: it holds " + type + " '" + name + "'");
    }
    Stmt columns(db, "SELECT name, type, pk FROM pragma_table_info('progress')");
    std::string shape;
    while (columns.step()) shape += columns.text(0) + " " + columns.text(1) + " " + columns.text(2) + ";";
    if (!shape.empty() && shape != "key TEXT 1;value INTEGER 0;")
        throw damage("the progress table has the wrong columns");
    return !shape.empty();
}

Values load(sqlite3* db) {
    Values values;
    Stmt rows(db, "SELECT key, value FROM progress");
    while (rows.step()) {
        const sqlite3_int64 v = sqlite3_column_int64(rows.get(), 1);
        if (sqlite3_column_type(rows.get(), 0) != SQLITE_TEXT || sqlite3_column_type(rows.get(), 1) != SQLITE_INTEGER ||
            v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
            throw damage("a row is not a text key with a 32-bit integer value");
        values.emplace(rows.text(0), static_cast<int32_t>(v));
    }
    return values;
}

struct Opened {
    sqlite3* db;
    Values values;
};

/// Opens file as a store, creating it when absent; throws SqlError.
Opened openFile(const fs::path& file) {
    std::error_code ec;
    if (file.has_parent_path() && !fs::create_directories(file.parent_path(), ec) && ec)
        throw SqlError("cannot create " + file.parent_path().string() + ": " + ec.message(), false);

    Connection c;
    const int rc = sqlite3_open_v2(file.c_str(), &c.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    check(c.db, rc);
    sqlite3_busy_timeout(c.db, 2000);  // another running copy of the game may hold the lock briefly
    // Until the file is known to be a sound store, closing must not fold a WAL into it:
    // a damaged file is kept aside byte for byte.
    sqlite3_db_config(c.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    {
        Stmt q(c.db, "PRAGMA quick_check(1)");
        if (q.step() && q.text(0) != "ok") throw damage(q.text(0));
    }
    Values values = checkShape(c.db) ? load(c.db) : Values{};
    // Only now may the file change: switching to WAL rewrites its header.
    exec(c.db, "PRAGMA journal_mode=WAL");
    exec(c.db, "PRAGMA synchronous=FULL");
    exec(c.db, "CREATE TABLE IF NOT EXISTS progress(key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL)");
    sqlite3_db_config(c.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    return {std::exchange(c.db, nullptr), std::move(values)};
}

/// Renames file and its companions to the first `<file>.corrupt-N` whose names are all
/// free; companions go first so that a fresh store never meets a stale WAL or journal.
std::optional<fs::path> keepAside(const fs::path& file, std::error_code& ec) {
    static constexpr const char* kCompanions[] = {"-wal", "-shm", "-journal", ""};
    const auto with = [](fs::path p, const char* suffix) { return p += suffix; };
    const auto present = [](const fs::path& p) {
        std::error_code ignored;
        return fs::exists(fs::symlink_status(p, ignored));
    };
    for (int n = 1;; ++n) {
        const fs::path kept = with(file, (".corrupt-" + std::to_string(n)).c_str());
        bool taken = false;
        for (const char* c : kCompanions) taken = taken || present(with(kept, c));
        if (taken) continue;
        for (const char* c : kCompanions) {
            if (!present(with(file, c))) continue;
            fs::rename(with(file, c), with(kept, c), ec);
            if (ec) return std::nullopt;
        }
        return kept;
    }
}

}  // namespace

fs::path defaultStorePath() {
    const auto var = [](const char* name) {
        const char* v = std::getenv(name);
        return v ? fs::path(v) : fs::path();
    };
    fs::path base = var("XDG_DATA_HOME");
    if (!base.is_absolute()) {  // an empty or relative value counts as unset
        const fs::path home = var("HOME");
        base = home.empty() ? fs::path() : home / ".local" / "share";
    }
    return base / "sendero" / "progress.db";
}

std::unique_ptr<SqliteStore> SqliteStore::open(const fs::path& file, Report report) {
    if (!report) report = [](const std::string&) {};
    const std::string where = "sendero: " + file.string() + ": ";
    const std::string unkept = "; values will not be kept after this run";
    const auto make = [&](sqlite3* db, Values values) {
        return std::unique_ptr<SqliteStore>(new SqliteStore(file.string(), db, std::move(values), report));
    };

    std::string why;
    try {
        auto [db, values] = openFile(file);
        return make(db, std::move(values));
    } catch (const SqlError& e) {
        if (!e.damaged) {
            report(where + "cannot open the progress store (" + e.what() + ")" + unkept);
            return make(nullptr, {});
        }
        why = where + "progress store is damaged (" + e.what() + ")";
    }

    std::error_code ec;
    const auto kept = keepAside(file, ec);
    if (!kept) {
        report(why + " and cannot be kept aside (" + ec.message() + ")" + unkept);
        return make(nullptr, {});
    }
    try {
        auto [db, values] = openFile(file);
        report(why + "; kept it as " + kept->string() + " and started a fresh one");
        return make(db, std::move(values));
    } catch (const SqlError& e) {
        report(why + "; kept it as " + kept->string() + ", but a fresh one cannot be opened (" + e.what() + ")" +
               unkept);
        return make(nullptr, {});
    }
}

SqliteStore::SqliteStore(std::string file, sqlite3* db, Values values, Report report)
    : file_(std::move(file)), db_(db), values_(std::move(values)), report_(std::move(report)) {}

SqliteStore::~SqliteStore() {
    try {
        flush();
    } catch (const std::exception& e) {
        try {
            report_(std::string(e.what()) + "; the last changes are lost");
        } catch (...) {
        }
    }
    sqlite3_close_v2(db_);
}

int32_t SqliteStore::getInt(std::string_view key, int32_t def) const {
    const auto it = values_.find(key);
    return it == values_.end() ? def : it->second;
}

void SqliteStore::setInt(std::string_view key, int32_t value) {
    values_.insert_or_assign(std::string(key), value);
    pending_.emplace(key);
}

bool SqliteStore::hasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

std::map<std::string, int32_t> SqliteStore::entries() const { return {values_.begin(), values_.end()}; }

void SqliteStore::flush() {
    if (pending_.empty()) return;
    if (!db_) {  // the in-memory fallback has nowhere to write; open() said so
        pending_.clear();
        return;
    }
    try {
        exec(db_, "BEGIN IMMEDIATE");
        try {
            Stmt put(db_,
                     "INSERT INTO progress(key, value) VALUES(?1, ?2) "
                     "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
            for (const std::string& key : pending_) {
                sqlite3_bind_text(put.get(), 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
                sqlite3_bind_int(put.get(), 2, values_.find(key)->second);
                put.step();
                sqlite3_reset(put.get());
            }
            exec(db_, "COMMIT");
        } catch (...) {
            if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    } catch (const SqlError& e) {
        throw StoreError("sendero: " + file_ + ": cannot save progress (" + e.what() + ")");
    }
    pending_.clear();
}

}  // namespace sendero::host

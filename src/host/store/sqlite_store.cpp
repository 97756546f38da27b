#include "host/store/sqlite_store.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace sendero::host {
namespace {

using Values = std::map<std::string, int32_t, std::less<>>;

/// An SQLite failure; damaged means the file is not a usable store (as opposed to
/// one that cannot be reached: missing rights, a lock, a full disk).
struct SqlError : std::runtime_error {
    SqlError(std::string what, bool isDamage, int rc = SQLITE_ERROR)
        : std::runtime_error(oneLine(std::move(what))), damaged(isDamage), code(rc) {}
    bool damaged;
    int code;  ///< SQLite's primary result code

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
    throw SqlError(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc), primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB,
                   primary);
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

// What the game can read back: a text key with a 32-bit integer value.
constexpr const char* kReadableRow =
    "typeof(key) = 'text' AND typeof(value) = 'integer' AND value BETWEEN -2147483648 AND 2147483647";

/// A key as a message may show it: on one line, not too long.
std::string shownKey(std::string key) {
    if (key.size() > 40) key = key.substr(0, 37) + "...";
    for (char& c : key)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return "\"" + key + "\"";
}

struct Loaded {
    Values values;
    std::vector<std::string> unreadable;  ///< how each row that cannot be read is shown
};

Loaded load(sqlite3* db) {
    Loaded out;
    Stmt rows(db, (std::string("SELECT key, value, ") + kReadableRow + " FROM progress").c_str());
    while (rows.step()) {
        if (sqlite3_column_int(rows.get(), 2)) {
            out.values.emplace(rows.text(0), static_cast<int32_t>(sqlite3_column_int64(rows.get(), 1)));
            continue;
        }
        const int keyType = sqlite3_column_type(rows.get(), 0);
        out.unreadable.push_back(keyType == SQLITE_TEXT   ? shownKey(rows.text(0))
                                 : keyType == SQLITE_NULL ? std::string("a row without a key")
                                                          : std::string("a key that is no text"));
    }
    return out;
}

struct Opened {
    sqlite3* db;
    Values values;
    std::vector<std::string> unreadable;
};

/// Whether a refusal may pass by itself: another copy of the game holding the lock, a
/// full or failing disk, missing rights.
bool passing(int code) {
    return code == SQLITE_BUSY || code == SQLITE_LOCKED || code == SQLITE_FULL || code == SQLITE_IOERR ||
           code == SQLITE_NOMEM || code == SQLITE_CANTOPEN || code == SQLITE_PERM || code == SQLITE_READONLY ||
           code == SQLITE_AUTH;
}

/// A save as flush() makes one, rolled back, then the file read afresh as the next
/// statement reads it: a file that cannot take a save is no store to play on, since no
/// progress could ever be kept in it. Refusals that may pass are the saves' to tell;
/// the file's own (its pages, its header, its header saying it is read-only) are damage.
void trialWrite(sqlite3* db, const fs::path& file) {
    try {
        exec(db, "BEGIN IMMEDIATE");
        try {
            exec(db, "INSERT INTO progress(key, value) VALUES(char(1) || 'trial write', 0) "
                     "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
        } catch (...) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
        exec(db, "ROLLBACK");
        // A rollback drops the schema read so far; reading it again checks the header anew.
        exec(db, "SELECT count(*) FROM progress");
    } catch (const SqlError& e) {
        const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
        const bool ours = ::access(file.c_str(), W_OK) == 0 && ::access(folder.c_str(), W_OK) == 0;
        if (e.damaged || !passing(e.code) || (e.code == SQLITE_READONLY && ours))
            throw damage(std::string("it cannot take a save: ") + e.what());
    }
}

/// Opens file as a store, creating it when absent; throws SqlError.
Opened openFile(const fs::path& file, StoreFolder folder) {
    std::error_code ec;
    if (folder == StoreFolder::Create && file.has_parent_path() && !fs::create_directories(file.parent_path(), ec) && ec)
        throw SqlError("cannot create " + file.parent_path().string() + ": " + ec.message(), false);
    // SQLite would put its journal beside a device or a link to nothing.
    if (std::string problem = storePlaceProblem(file); !problem.empty()) throw SqlError(problem, false);

    Connection c;
    const int rc = sqlite3_open_v2(file.c_str(), &c.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    check(c.db, rc);
    sqlite3_busy_timeout(c.db, 2000);  // another running copy of the game may hold the lock briefly
    // Until the file is known to be a sound store, closing must not fold a WAL into it:
    // a damaged file is kept aside byte for byte.
    sqlite3_db_config(c.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    {
        // The full check: a quick one passes a table whose index has lost rows, and every
        // later save into it fails.
        Stmt q(c.db, "PRAGMA integrity_check(1)");
        if (q.step() && q.text(0) != "ok") throw damage(q.text(0));
    }
    Loaded loaded = checkShape(c.db) ? load(c.db) : Loaded{};
    // Only now may the file change: switching to WAL rewrites its header.
    exec(c.db, "PRAGMA journal_mode=WAL");
    exec(c.db, "PRAGMA synchronous=FULL");
    exec(c.db, "CREATE TABLE IF NOT EXISTS progress(key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL)");
    trialWrite(c.db, file);
    sqlite3_db_config(c.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    return {std::exchange(c.db, nullptr), std::move(loaded.values), std::move(loaded.unreadable)};
}

constexpr const char* kCompanions[] = {"-wal", "-shm", "-journal", ""};

fs::path with(fs::path p, const char* suffix) { return p += suffix; }

bool present(const fs::path& p) {
    std::error_code ignored;
    return fs::exists(fs::symlink_status(p, ignored));
}

/// The first `<file>.corrupt-N` whose names, companions included, are all free.
fs::path asideName(const fs::path& file) {
    for (int n = 1;; ++n) {
        const fs::path kept = with(file, (".corrupt-" + std::to_string(n)).c_str());
        bool taken = false;
        for (const char* c : kCompanions) taken = taken || present(with(kept, c));
        if (!taken) return kept;
    }
}

/// Renames file and its companions to a free `<file>.corrupt-N`; companions go first so
/// that a fresh store never meets a stale WAL or journal.
std::optional<fs::path> keepAside(const fs::path& file, std::error_code& ec) {
    const fs::path kept = asideName(file);
    for (const char* c : kCompanions) {
        if (!present(with(file, c))) continue;
        fs::rename(with(file, c), with(kept, c), ec);
        if (ec) return std::nullopt;
    }
    return kept;
}

/// Copies the store's pages as they are into a new file, through a connection of the
/// copy's own: copying through the store's connection (VACUUM INTO attaches the copy to
/// it) leaves a connection to a file with a strange header unable to save.
void copyPages(sqlite3* db, const fs::path& copy) {
    Connection to;
    check(to.db, sqlite3_open_v2(copy.c_str(), &to.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr));
    sqlite3_backup* b = sqlite3_backup_init(to.db, "main", db, "main");
    if (!b) throw SqlError(sqlite3_errmsg(to.db), false, sqlite3_errcode(to.db) & 0xff);
    const int rc = sqlite3_backup_step(b, -1);
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE) throw SqlError(sqlite3_errstr(rc), false, rc & 0xff);
}

/// Copies the store aside as it is, then drops the rows the game cannot read; tells
/// what was done as the rest of one line.
std::string dropUnreadable(sqlite3* db, const fs::path& file, const std::vector<std::string>& unreadable,
                           size_t kept) {
    std::string shown;
    for (size_t i = 0; i < unreadable.size() && i < 5; ++i) shown += (i ? ", " : "") + unreadable[i];
    if (unreadable.size() > 5) shown += " and " + std::to_string(unreadable.size() - 5) + " more";
    std::string line = std::to_string(unreadable.size()) + (unreadable.size() == 1 ? " row" : " rows") +
                       " of the progress store cannot be read (" + shown + ": not a text key with a 32-bit integer value); ";
    const std::string others = std::to_string(kept) + (kept == 1 ? " other value is" : " other values are") + " kept";
    const fs::path copy = asideName(file);
    try {
        copyPages(db, copy);
    } catch (const SqlError& e) {
        std::error_code ignored;
        fs::remove(copy, ignored);
        return line + "left them in the file, since no copy could be kept (" + e.what() + "); " + others;
    }
    try {
        exec(db, (std::string("DELETE FROM progress WHERE NOT (") + kReadableRow + ")").c_str());
    } catch (const SqlError&) {
        std::error_code ignored;
        fs::remove(copy, ignored);  // nothing was dropped: no copy is kept for it
        throw;
    }
    return line + "kept a copy as " + copy.string() + " and dropped them; " + others;
}

}  // namespace

std::string storePlaceProblem(const fs::path& file) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(file, ec))) {
        const fs::file_status target = fs::status(file, ec);
        if (fs::is_regular_file(target)) return {};
        if (!fs::exists(target)) return "this is a link to nothing";
        if (fs::is_directory(target)) return "this is a folder";
        return "this is not a regular file";
    }
    const fs::path parent = file.has_parent_path() ? file.parent_path() : fs::path(".");
    const fs::file_status folder = fs::status(parent, ec);
    if (!fs::exists(folder)) return "the folder " + parent.string() + " does not exist";
    if (!fs::is_directory(folder)) return parent.string() + " is not a folder";
    return {};
}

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

std::unique_ptr<SqliteStore> SqliteStore::open(const fs::path& file, Report report, StoreFolder folder) {
    if (!report) report = [](const std::string&) {};
    const std::string where = "sendero: " + file.string() + ": ";
    const std::string unkept = "; values will not be kept after this run";
    const auto make = [&](Opened& o) {
        if (!o.unreadable.empty()) {
            std::string told;
            try {
                told = dropUnreadable(o.db, file, o.unreadable, o.values.size());
            } catch (const SqlError& e) {
                if (e.damaged) {  // the file is kept aside as a damaged one
                    sqlite3_close_v2(std::exchange(o.db, nullptr));
                    throw;
                }
                told = "rows of the progress store cannot be read, nor dropped (" + std::string(e.what()) + ")";
            }
            report(where + told);
        }
        return std::unique_ptr<SqliteStore>(new SqliteStore(file.string(), o.db, std::move(o.values), report));
    };
    const auto inMemory = [&] {
        Opened none{nullptr, {}, {}};
        return make(none);
    };

    std::string why;
    try {
        Opened o = openFile(file, folder);
        return make(o);
    } catch (const SqlError& e) {
        if (!e.damaged) {
            report(where + "cannot open the progress store (" + e.what() + ")" + unkept);
            return inMemory();
        }
        why = where + "progress store is damaged (" + e.what() + ")";
    }

    std::error_code ec;
    const auto kept = keepAside(file, ec);
    if (!kept) {
        report(why + " and cannot be kept aside (" + ec.message() + ")" + unkept);
        return inMemory();
    }
    try {
        Opened o = openFile(file, folder);
        report(why + "; kept it as " + kept->string() + " and started a fresh one");
        return make(o);
    } catch (const SqlError& e) {
        report(why + "; kept it as " + kept->string() + ", but a fresh one cannot be opened (" + e.what() + ")" +
               unkept);
        return inMemory();
    }
}

SqliteStore::SqliteStore(std::string file, sqlite3* db, Values values, Report report)
    : file_(std::move(file)), db_(db), values_(std::move(values)), report_(std::move(report)) {}

SqliteStore::~SqliteStore() {
    try {
        flush();
    } catch (...) {  // a report that throws must not end the program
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

bool SqliteStore::flush() {
    if (pending_.empty()) return true;
    if (!db_) {  // the in-memory fallback has nowhere to write; open() said so
        pending_.clear();
        return true;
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
        // A full disk refuses every save of the run: one line, and each later save tries again.
        if (!failing_)
            report_("sendero: " + file_ + ": cannot save progress (" + e.what() +
                    "); the changes are kept in memory until a later save succeeds");
        failing_ = true;
        return false;
    }
    pending_.clear();
    failing_ = false;
    return true;
}

}  // namespace sendero::host

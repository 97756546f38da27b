#include "host/store/sqlite_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>

namespace fs = std::filesystem;
using sendero::host::SqliteStore;
using sendero::host::StoreError;

namespace {

std::string readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

std::string randomBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng());
    return s;
}

/// Runs statements on the file through a connection of its own, as another program would.
void sql(const fs::path& file, const std::string& statements) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* err = nullptr;
    const int rc = sqlite3_exec(db, statements.c_str(), nullptr, nullptr, &err);
    EXPECT_EQ(rc, SQLITE_OK) << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(db);
}

int queryInt(const fs::path& file, const char* query) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, query, -1, &s, nullptr);
    const int n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
    sqlite3_finalize(s);
    sqlite3_close(db);
    return n;
}

int rowCount(const fs::path& file) { return queryInt(file, "SELECT count(*) FROM progress"); }

/// Runs work in a child process, waits until it has finished, and kills it with SIGKILL
/// at once, so that nothing of its own clean-up runs. False when work failed.
bool runThenKill(const std::function<void()>& work) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    const pid_t pid = fork();
    if (pid == -1) return false;
    if (pid == 0) {
        close(fds[0]);
        try {
            work();
        } catch (...) {
            _exit(1);
        }
        const char byte = 1;
        if (write(fds[1], &byte, 1) != 1) _exit(1);
        for (;;) pause();
    }
    close(fds[1]);
    char byte = 0;
    const ssize_t got = read(fds[0], &byte, 1);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    close(fds[0]);
    return got == 1 && WIFSIGNALED(status);
}

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "sendero-store-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        file = dir / "data" / "progress.db";  // the parent does not exist yet: open creates it
    }
    void TearDown() override { fs::remove_all(dir); }

    std::unique_ptr<SqliteStore> open(const fs::path& at) {
        return SqliteStore::open(at, [this](const std::string& line) { reports.push_back(line); });
    }
    std::unique_ptr<SqliteStore> open() { return open(file); }

    fs::path dir, file;
    std::vector<std::string> reports;
};

TEST_F(StoreTest, AbsentKeyGivesTheDefault) {
    auto store = open();
    EXPECT_EQ(store->getInt("missing"), 0);
    EXPECT_EQ(store->getInt("missing", -7), -7);
    EXPECT_FALSE(store->hasKey("missing"));
    EXPECT_TRUE(store->entries().empty());
    EXPECT_TRUE(store->persistent());
    EXPECT_TRUE(reports.empty());
}

TEST_F(StoreTest, ValuesOutliveTheStoreAfterFlush) {
    const std::map<std::string, int32_t> expected = {
        {"Level", 3}, {"min", INT32_MIN}, {"max", INT32_MAX}, {"zero", 0}};
    {
        auto store = open();
        store->setInt("Level", 1);
        store->setInt("Level", 3);  // the last write wins
        for (const auto& [k, v] : expected)
            if (k != "Level") store->setInt(k, v);
        EXPECT_EQ(store->getInt("Level", 99), 3);
        EXPECT_TRUE(store->hasKey("zero"));
        EXPECT_EQ(store->entries(), expected);
        store->flush();
        store->flush();  // nothing pending: harmless
    }
    auto reopened = open();
    EXPECT_EQ(reopened->entries(), expected);
    EXPECT_EQ(reopened->getInt("min", 5), INT32_MIN);
    EXPECT_TRUE(reports.empty());
}

TEST_F(StoreTest, ChangesStayInMemoryUntilFlushAndTheDestructorFlushes) {
    auto writer = open();
    writer->setInt("Level", 4);
    EXPECT_FALSE(open()->hasKey("Level")) << "setInt alone must not reach the file";
    writer.reset();
    EXPECT_EQ(open()->getInt("Level"), 4);
    EXPECT_TRUE(reports.empty());
}

TEST_F(StoreTest, RefusedFlushWritesNothingAndKeepsTheChangesPending) {
    auto store = open();
    store->setInt("a", 1);
    store->setInt("b", 2);
    sql(file, "CREATE TRIGGER refuse BEFORE INSERT ON progress WHEN NEW.key = 'b' "
              "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_THROW(store->flush(), StoreError);
    EXPECT_EQ(rowCount(file), 0) << "a flush is one transaction: all or nothing";
    EXPECT_EQ(store->getInt("b"), 2);

    sql(file, "DROP TRIGGER refuse");
    store->flush();  // the same changes, still pending
    EXPECT_EQ(rowCount(file), 2);

    store->setInt("b", 3);
    sql(file, "CREATE TRIGGER refuse BEFORE UPDATE ON progress BEGIN SELECT RAISE(ABORT, 'refused'); END");
    store.reset();  // the destructor must swallow the failure and say so
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("cannot save progress"), std::string::npos) << reports[0];
    EXPECT_EQ(reports[0].find('\n'), std::string::npos);
}

TEST_F(StoreTest, FlushedValueSurvivesKillRightAfter) {
    for (int32_t value : {11, -5, 0, 123456, INT32_MAX}) {
        SCOPED_TRACE(value);
        ASSERT_TRUE(runThenKill([&] {
            auto store = SqliteStore::open(file, {});
            store->setInt("Level", value);
            store->flush();
            store->setInt("unflushed", 1);
            // Leaked on purpose: the kill comes before any destructor could flush.
            static_cast<void>(store.release());
        }));

        auto store = open();
        EXPECT_EQ(store->getInt("Level", -1), value);
        EXPECT_FALSE(store->hasKey("unflushed"));
    }
    EXPECT_TRUE(reports.empty());
}

struct Damage {
    const char* name;
    void (*make)(const fs::path& file);
};

void truncatedStore(const fs::path& file) {
    {
        auto store = SqliteStore::open(file, {});
        for (int i = 0; i < 2000; ++i) store->setInt("key number " + std::to_string(i), i);
    }
    ASSERT_FALSE(fs::exists(fs::path(file) += "-wal"));  // all of it is in the main file now
    fs::resize_file(file, fs::file_size(file) / 2 + 100);
}

/// Table rows intact, the key index garbled: only an integrity check finds it before a
/// write goes wrong.
void damagedIndex(const fs::path& file) {
    {
        auto store = SqliteStore::open(file, {});
        for (int i = 0; i < 50; ++i) store->setInt("key " + std::to_string(i), i);
    }
    const int page = queryInt(file, "PRAGMA page_size");
    const int root = queryInt(file, "SELECT rootpage FROM sqlite_master WHERE name = 'sqlite_autoindex_progress_1'");
    ASSERT_GT(root, 1);
    std::string bytes = readBytes(file);
    bytes.replace(static_cast<size_t>((root - 1) * page), 64, randomBytes(64, 4));
    writeBytes(file, bytes);
}

const Damage kDamages[] = {
    {"random bytes", [](const fs::path& f) { writeBytes(f, randomBytes(8192, 1)); }},
    {"a text file", [](const fs::path& f) { writeBytes(f, "Level=3\nScore=10\n"); }},
    {"a truncated store", truncatedStore},
    {"a store with a garbled key index", damagedIndex},
    {"a database of another program",
     [](const fs::path& f) { sql(f, "CREATE TABLE scores(name TEXT, points INTEGER); INSERT INTO scores VALUES('a', 1)"); }},
    {"a progress table of another shape",
     [](const fs::path& f) { sql(f, "CREATE TABLE progress(key TEXT PRIMARY KEY, value TEXT, extra BLOB)"); }},
    {"an out-of-range value",
     [](const fs::path& f) {
         sql(f, "CREATE TABLE progress(key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL);"
                "INSERT INTO progress VALUES('big', 4294967296)");
     }},
    {"a database of another program, killed with its WAL unmerged",
     [](const fs::path& f) {
         ASSERT_TRUE(runThenKill([&] {
             sqlite3* db = nullptr;
             sqlite3_open(f.c_str(), &db);
             sqlite3_exec(db, "PRAGMA journal_mode=WAL; CREATE TABLE scores(name TEXT); INSERT INTO scores VALUES('a')",
                          nullptr, nullptr, nullptr);
         }));
         ASSERT_GT(fs::file_size(fs::path(f) += "-wal"), 0u);
     }},
    {"random bytes with a WAL beside them",
     [](const fs::path& f) {
         writeBytes(f, randomBytes(4096, 2));
         writeBytes(fs::path(f) += "-wal", randomBytes(5000, 3));
     }},
};

TEST_F(StoreTest, DamagedFileIsKeptAsideAndAFreshStoreStarts) {
    for (const Damage& d : kDamages) {
        SCOPED_TRACE(d.name);
        fs::remove_all(file.parent_path());
        fs::create_directories(file.parent_path());
        reports.clear();
        d.make(file);
        if (testing::Test::HasFatalFailure()) return;
        const std::string original = readBytes(file);
        const fs::path wal = fs::path(file) += "-wal";
        const std::optional<std::string> originalWal =
            fs::exists(wal) ? std::optional(readBytes(wal)) : std::nullopt;
        const fs::path kept = fs::path(file) += ".corrupt-1";

        {
            auto store = open();
            EXPECT_TRUE(store->persistent());
            EXPECT_TRUE(store->entries().empty());
            store->setInt("Level", 2);
        }
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].find('\n'), std::string::npos);
        EXPECT_EQ(reports[0].rfind("sendero: " + file.string() + ": progress store is damaged (", 0), 0u)
            << reports[0];
        EXPECT_NE(reports[0].find("kept it as " + kept.string()), std::string::npos) << reports[0];
        EXPECT_TRUE(readBytes(kept) == original) << "the kept file differs from the damaged one";
        if (originalWal) {
            EXPECT_TRUE(readBytes(fs::path(kept) += "-wal") == *originalWal) << "the WAL was not kept as it was";
        }

        EXPECT_EQ(open()->getInt("Level"), 2) << "the fresh store is a working one";
        EXPECT_EQ(reports.size(), 1u);
    }
}

TEST_F(StoreTest, ASecondDamageDoesNotOverwriteTheFirstKeptFile) {
    fs::create_directories(file.parent_path());
    writeBytes(file, "first damage");
    open();
    writeBytes(file, "second damage");
    writeBytes(fs::path(file) += ".corrupt-2-shm", "someone else's");  // a taken name, even as a companion
    open();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_NE(reports[1].find(".corrupt-3"), std::string::npos) << reports[1];
    EXPECT_EQ(readBytes(fs::path(file) += ".corrupt-1"), "first damage");
    EXPECT_EQ(readBytes(fs::path(file) += ".corrupt-2-shm"), "someone else's");
    EXPECT_EQ(readBytes(fs::path(file) += ".corrupt-3"), "second damage");
}

TEST_F(StoreTest, KeysAreStoredLiterally) {
    const std::map<std::string, int32_t> expected = {
        {"it's", 1},
        {"\"quoted\"", 2},
        {"'); DROP TABLE progress; --", 3},
        {"x' OR '1'='1", 4},
        {"", 5},
        {"a", 6},
        {std::string("a\0b", 3), 7},
        {"\xc3\xbcnic\xc3\xb6" "de", 8},
        {"%_*?", 9},
    };
    {
        auto store = open();
        for (const auto& [k, v] : expected) store->setInt(k, v);
        store->flush();
    }
    EXPECT_EQ(open()->entries(), expected);
    EXPECT_TRUE(reports.empty());
}

TEST_F(StoreTest, UnusablePlaceFallsBackToMemoryWithOneLine) {
    writeBytes(dir / "plain-file", "x");
    fs::create_directories(dir / "a-folder.db");
    for (const fs::path& at : {dir / "plain-file" / "progress.db", dir / "a-folder.db"}) {
        SCOPED_TRACE(at.string());
        reports.clear();
        auto store = open(at);
        EXPECT_FALSE(store->persistent());
        store->setInt("Level", 3);
        EXPECT_NO_THROW(store->flush());
        EXPECT_EQ(store->getInt("Level"), 3);
        store.reset();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_NE(reports[0].find("values will not be kept"), std::string::npos) << reports[0];
        EXPECT_EQ(reports[0].find("damaged"), std::string::npos) << "a place we cannot use is not damage";
    }
    EXPECT_EQ(readBytes(dir / "plain-file"), "x");
    EXPECT_TRUE(fs::is_empty(dir / "a-folder.db"));
}

TEST(DefaultStorePath, FollowsXdgThenHome) {
    const auto saved = [](const char* n) -> std::optional<std::string> {
        const char* v = getenv(n);
        return v ? std::optional<std::string>(v) : std::nullopt;
    };
    const auto restore = [](const char* n, const std::optional<std::string>& v) {
        v ? setenv(n, v->c_str(), 1) : unsetenv(n);
    };
    const auto xdg = saved("XDG_DATA_HOME"), home = saved("HOME");

    struct Case {
        const char* xdg;  // null: unset
        const char* expected;
    };
    for (const Case& c : {Case{"/xdg-data", "/xdg-data/sendero/progress.db"},
                          Case{nullptr, "/user-home/.local/share/sendero/progress.db"},
                          Case{"", "/user-home/.local/share/sendero/progress.db"},
                          Case{"relative", "/user-home/.local/share/sendero/progress.db"}}) {
        SCOPED_TRACE(c.xdg ? c.xdg : "(unset)");
        setenv("HOME", "/user-home", 1);
        c.xdg ? setenv("XDG_DATA_HOME", c.xdg, 1) : unsetenv("XDG_DATA_HOME");
        EXPECT_EQ(sendero::host::defaultStorePath(), fs::path(c.expected));
    }
    restore("XDG_DATA_HOME", xdg);
    restore("HOME", home);
}

}  // namespace

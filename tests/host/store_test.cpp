/*
 * Exercises an SQLite-backed store of integer values on real files: plain use, saves that are
 * refused, writers killed at random, damaged files and places where no store can be opened. Each
 * StoreTest case works in its own temporary folder and opens stores through the fixture, whose
 * callback gathers their report lines in reports. Results are judged from outside the store under
 * test, by opening a second one, querying the file over a separate SQLite connection or comparing
 * raw bytes. A change reaches the file only at a flush or in the store's destructor, so the scopes
 * and resets around stores decide what a later check sees. Crash cases fork a writer, which tells
 * its progress through a pipe before the parent kills it.
 */
#include "host/store/sqlite_store.h"

#include "support/file_limit.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <random>
#include <thread>

namespace fs = std::filesystem;
using sendero::host::SqliteStore;
using sendero::host::StoreFolder;
using sendero::testing::FileSizeLimit;

namespace {

// Copies the stream to its end, NUL bytes included. A file that cannot be opened gives an empty
// string and no error, so a caller that relies on the content has to check for that itself.
std::string readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the whole content. The stream is a temporary, so it is closed, and its bytes are
// written out, before the next statement runs. The parent folder must exist already; a failed
// write is not reported.
void writeBytes(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// The standard fixes the output of mt19937 for a given seed, so the same seed gives the same bytes
// in every run and a failure on them repeats.
std::string randomBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng());
    return s;
}

/// Runs statements on the file through a connection of its own, as another program would.
void sql(const fs::path& file, const std::string& statements) {
    sqlite3* db = nullptr;
    // A failed ASSERT returns from this helper only, not from the test that called it.
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* err = nullptr;
    const int rc = sqlite3_exec(db, statements.c_str(), nullptr, nullptr, &err);
    EXPECT_EQ(rc, SQLITE_OK) << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(db);
}

// Gives the first column of the first row, or -1 when there is no row or the query fails. If
// prepare fails, s stays null; step then returns an error code and finalize does nothing, so no
// separate check is needed.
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

// A missing table gives -1, so it cannot pass for an empty one.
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
        // An exception must not leave the child's branch, or the child would carry on as a second
        // copy of the test program. _exit also skips destructors and exit handlers inherited from
        // the parent.
        try {
            work();
        } catch (...) {
            _exit(1);
        }
        const char byte = 1;
        if (write(fds[1], &byte, 1) != 1) _exit(1);
        // Keeps the process, and whatever work left open, as it is until the signal arrives.
        for (;;) pause();
    }
    // The parent has to drop its own write end. Otherwise a child that dies before writing would
    // leave the pipe open, and the read below would wait for ever instead of returning 0.
    close(fds[1]);
    char byte = 0;
    const ssize_t got = read(fds[0], &byte, 1);
    // A child that has already exited remains a zombie until waitpid, so pid cannot have passed to
    // another process by now.
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    close(fds[0]);
    // Both halves count: the byte shows that work finished, and the signal shows that the child
    // did not end by itself.
    return got == 1 && WIFSIGNALED(status);
}

// GoogleTest builds a new fixture object for each test, so neither the folder nor the report lines
// carry over from one test to the next.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "sendero-store-XXXXXX").string();
        // mkdtemp writes the chosen name over the X characters, hence the modifiable string;
        // pattern holds the real path only after this call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        file = dir / "data" / "progress.db";  // the parent does not exist yet: open creates it
    }
    void TearDown() override { fs::remove_all(dir); }

    std::unique_ptr<SqliteStore> open(const fs::path& at, StoreFolder folder = StoreFolder::Create) {
        // The callback refers to this fixture and can still be called from a store's destructor,
        // so a store must not outlive the test body that opened it.
        return SqliteStore::open(at, [this](const std::string& line) { reports.push_back(line); }, folder);
    }
    std::unique_ptr<SqliteStore> open() { return open(file); }

    fs::path dir, file;
    // Lines of all stores opened through the fixture, in order. Tests that loop over several cases
    // clear it themselves.
    std::vector<std::string> reports;
};

TEST_F(StoreTest, AbsentKeyGivesTheDefault) {
    auto store = open();
    EXPECT_EQ(store->getInt("missing"), 0);
    EXPECT_EQ(store->getInt("missing", -7), -7);
    EXPECT_FALSE(store->hasKey("missing"));
    // Asking for a missing key must not create it.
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
        // Level is skipped because it was set twice above; its 3 has to come from the overwrite.
        for (const auto& [k, v] : expected)
            if (k != "Level") store->setInt(k, v);
        EXPECT_EQ(store->getInt("Level", 99), 3);
        // A stored 0 is a value, not an absent key, although getInt would give 0 for both.
        EXPECT_TRUE(store->hasKey("zero"));
        EXPECT_EQ(store->entries(), expected);
        store->flush();
        store->flush();  // nothing pending: harmless
    }
    auto reopened = open();
    EXPECT_EQ(reopened->entries(), expected);
    // The default of 5 would show up here if the lowest value were taken for a missing one.
    EXPECT_EQ(reopened->getInt("min", 5), INT32_MIN);
    EXPECT_TRUE(reports.empty());
}

TEST_F(StoreTest, ChangesStayInMemoryUntilFlushAndTheDestructorFlushes) {
    auto writer = open();
    writer->setInt("Level", 4);
    // This second store reads the file while writer is still alive with its change pending, and is
    // gone again at the end of the statement.
    EXPECT_FALSE(open()->hasKey("Level")) << "setInt alone must not reach the file";
    writer.reset();
    EXPECT_EQ(open()->getInt("Level"), 4);
    EXPECT_TRUE(reports.empty());
}

TEST_F(StoreTest, RefusedFlushWritesNothingKeepsTheChangesPendingAndIsToldOnce) {
    auto store = open();
    store->setInt("a", 1);
    store->setInt("b", 2);
    // Only b is refused. RAISE(ABORT) undoes just the failing statement, so if a goes in first,
    // its row disappears only when the store rolls back the whole transaction. That is what the
    // count of 0 below checks.
    sql(file, "CREATE TRIGGER refuse BEFORE INSERT ON progress WHEN NEW.key = 'b' "
              "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_FALSE(store->flush());
    EXPECT_EQ(rowCount(file), 0) << "a flush is one transaction: all or nothing";
    EXPECT_EQ(store->getInt("b"), 2);
    store->setInt("c", 3);
    // A second failure with one more change pending. The comparison with a one-element vector
    // shows that it added no line.
    EXPECT_FALSE(store->flush());
    EXPECT_EQ(reports, std::vector<std::string>{"sendero: " + file.string() +
                                                ": cannot save progress (refused); the changes are kept in memory "
                                                "until a later save succeeds"})
        << "a medium that keeps refusing is told once";

    sql(file, "DROP TRIGGER refuse");
    EXPECT_TRUE(store->flush());  // the same changes, still pending
    // The three rows are a, b and c: the two from the first refused flush and the one set between
    // the failures.
    EXPECT_EQ(rowCount(file), 3);

    // Refused again after a success: a new failure, told again, also by the destructor.
    store->setInt("b", 4);
    // The row for b exists by now, so this refusal has to hang on UPDATE; a trigger on INSERT for
    // a new row would not describe this save.
    sql(file, "CREATE TRIGGER refuse BEFORE UPDATE ON progress BEGIN SELECT RAISE(ABORT, 'refused'); END");
    store.reset();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1], reports[0]);
}

TEST_F(StoreTest, AFullDiskIsToldOnceAndTheSavesGoThroughOnceThereIsRoomAgain) {
    auto store = open();
    store->setInt("Level", 1);
    // One save goes through before the limit applies, so the file and its table exist and the
    // failures below are those of a store already in use.
    ASSERT_TRUE(store->flush());
    const std::string big(2000, 'k');
    {
        // The limit is 65536 bytes, while the 100 keys set below take over 200000 bytes, so a
        // transaction holding them all cannot fit.
        FileSizeLimit full(64 << 10);
        for (int i = 0; i < 100; ++i) store->setInt(big + std::to_string(i), i);
        EXPECT_FALSE(store->flush());
        // 58 more failing saves, with Level going from 2 to 59. Each tries the large keys again,
        // since they are still pending, and none may add a report line.
        for (int save = 2; save < 60; ++save) {
            store->setInt("Level", save);
            EXPECT_FALSE(store->flush());
        }
        EXPECT_EQ(store->getInt("Level"), 59) << "the game reads back what it set";
    }
    EXPECT_EQ(reports, std::vector<std::string>{"sendero: " + file.string() +
                                                ": cannot save progress (disk I/O error); the changes are kept in "
                                                "memory until a later save succeeds"});
    // The limit ended with the scope above. This one flush has to write everything gathered during
    // the failures.
    EXPECT_TRUE(store->flush());
    store.reset();
    auto reopened = open();
    EXPECT_EQ(reopened->getInt("Level"), 59);
    // The 100 large keys and Level.
    EXPECT_EQ(reopened->entries().size(), 101u);
    EXPECT_EQ(reports.size(), 1u);
}

TEST_F(StoreTest, FlushedValueSurvivesKillRightAfter) {
    // The rounds share one file, so each value has to replace the one before it. None of them is
    // -1, the default used below, so a lost value cannot pass for a saved one.
    for (int32_t value : {11, -5, 0, 123456, INT32_MAX}) {
        SCOPED_TRACE(value);
        ASSERT_TRUE(runThenKill([&] {
            // The child is given no report callback: lines pushed onto its copy of reports would
            // never reach the parent's. A failed save still shows, because the parent then reads
            // back the wrong value.
            auto store = SqliteStore::open(file, {}, StoreFolder::Create);
            store->setInt("Level", value);
            store->flush();
            // Set after the flush, so it exists only in the child's memory and must vanish with
            // it.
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

/// The seed of a randomised test: SENDERO_TEST_SEED when set, so a failure can be replayed.
unsigned testSeed() {
    const char* given = getenv("SENDERO_TEST_SEED");
    // strtoul gives 0 for text that does not begin with a number, so such a setting means seed 0,
    // not a random one.
    const unsigned seed = given ? unsigned(std::strtoul(given, nullptr, 10)) : std::random_device{}();
    std::cout << "seed " << seed << " (SENDERO_TEST_SEED=" << seed << " replays it)\n";
    return seed;
}

// A game saving as fast as it can is killed at random moments, over and over: after each
// kill the store opens clean and holds the last save the game was told succeeded, or
// the one it was making, never an older one, and every key of a save from the same one.
TEST_F(StoreTest, SavesSurviveKillsAtRandomMoments) {
    const unsigned seed = testSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> wait(0, 4000);  // microseconds: from before the open to many saves in
    int32_t stored = 0;                                 // what the last round left
    int kills = 0, advanced = 0;
    // All rounds use the same file, so each writer has to open what the previous kill left behind.
    for (int round = 0; round < 300; ++round) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t pid = fork();
        ASSERT_NE(pid, -1);
        if (pid == 0) {
            close(fds[0]);
            auto store = SqliteStore::open(file, {}, StoreFolder::Create);
            // Counting goes on from the value in the file; an empty store gives 0, so the first
            // save is 1. The numbers thus keep rising across rounds, which lets the parent compare
            // them.
            for (int32_t n = store->getInt("Level") + 1;; ++n) {
                // One save writes several keys; they must land together.
                store->setInt("Level", n);
                store->setInt("Score", n * 3);
                // The keys of one save can all be worked out from n. For n = 10 they are Level 10,
                // Score 30, Check 3 = 10 and Last check 3, so a mix of two saves gives itself
                // away.
                store->setInt("Check " + std::to_string(n % 7), n);
                store->setInt("Last check", n % 7);
                // The exit codes 3 and 4 tell a failed flush from a failed write to the pipe; they
                // appear in the status printed when the parent finds that the writer ended by
                // itself.
                if (!store->flush()) _exit(3);
                // Sent only after flush has succeeded, so every number in the pipe stands for a
                // finished save.
                if (write(fds[1], &n, sizeof n) != sizeof n) _exit(4);  // told "saved"
            }
        }
        // With the parent's write end closed, the loop that drains the pipe after the kill ends at
        // end of file; otherwise it would block.
        close(fds[1]);
        // Every other writer is first let through one save, so the rounds move the store on
        // however slow a loaded machine is; the others may die anywhere, in the open too.
        int32_t told = stored, n = 0;
        // Even rounds block here until the first save is told. Odd rounds skip the read, and told
        // keeps the value of the last round.
        if (round % 2 == 0 && read(fds[0], &n, sizeof n) == sizeof n) told = n;
        std::this_thread::sleep_for(std::chrono::microseconds(wait(rng)));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        // Fails if the writer left through one of its _exit calls, that is, if a save or a write
        // to the pipe failed without any kill.
        ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round << ": the writer ended by itself, status " << status;
        ++kills;
        while (read(fds[0], &n, sizeof n) == sizeof n) told = n;
        close(fds[0]);

        auto store = open();
        ASSERT_TRUE(reports.empty()) << "round " << round << ": " << reports.front();
        const int32_t level = store->getInt("Level");
        ASSERT_GE(level, told) << "round " << round << ": a save the game was told of is lost";
        // The kill can fall between the commit and the write to the pipe. With 12 as the last
        // number told, the file may hold 12 or 13; 14 would need a save after one that was never
        // told.
        ASSERT_LE(level, told + 1) << "round " << round << ": a value nobody saved";
        ASSERT_GE(level, stored) << "round " << round;
        // Level 0 means that no writer has finished a save yet, so the other keys need not exist.
        if (level > 0) {
            ASSERT_EQ(store->getInt("Score", -1), level * 3) << "round " << round << ": half a save";
            ASSERT_EQ(store->getInt("Last check", -1), level % 7) << "round " << round;
            ASSERT_EQ(store->getInt("Check " + std::to_string(level % 7), -1), level) << "round " << round;
        }
        // Adds 1 when this round moved the store on, else 0.
        advanced += level > stored;
        stored = level;
    }
    EXPECT_EQ(kills, 300);
    // Rounds 0, 2 and so on up to 298 wait for a save before the kill, which makes 150 rounds sure
    // to advance. Each adds at least 1 to Level, hence the same bound for stored.
    EXPECT_GE(advanced, 150) << "the kills came too early to test saves";
    EXPECT_GE(stored, 150);
}

// One way to spoil a file. make is a plain function pointer, so the lambdas in the table cannot
// capture anything and get the path as their argument.
struct Damage {
    const char* name;
    void (*make)(const fs::path& file);
};

void truncatedStore(const fs::path& file) {
    {
        auto store = SqliteStore::open(file, {});
        // Enough rows to spread over many pages, so that half the file leaves out real data.
        for (int i = 0; i < 2000; ++i) store->setInt("key number " + std::to_string(i), i);
    }
    // The += appends to the file name, where / would name something inside it. It works on a copy
    // because file is const.
    ASSERT_FALSE(fs::exists(fs::path(file) += "-wal"));  // all of it is in the main file now
    // The extra 100 bytes put the cut inside a page. A file of 8 pages of 4096 bytes would end at
    // 16484, which is 100 bytes into its fifth page.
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
    // SQLite creates this index by itself for the table's text primary key; its root page is found
    // through the schema table.
    const int root = queryInt(file, "SELECT rootpage FROM sqlite_master WHERE name = 'sqlite_autoindex_progress_1'");
    // Page 1 holds the file header and the schema, so garbling it would be another kind of damage.
    // The check also catches the -1 of a failed query.
    ASSERT_GT(root, 1);
    std::string bytes = readBytes(file);
    // Pages are numbered from 1, so root page 3 with pages of 4096 bytes starts at byte 8192.
    // Exactly 64 bytes replace 64, which leaves the file size and the position of every other page
    // unchanged.
    bytes.replace(static_cast<size_t>((root - 1) * page), 64, randomBytes(64, 4));
    writeBytes(file, bytes);
}

// Every entry must lead to the same outcome: one report, the file kept aside and an empty store.
// Sound databases are among them, because a file without the expected progress table counts as
// damaged too. The folder exists and is empty when make runs.
const Damage kDamages[] = {
    {"random bytes", [](const fs::path& f) { writeBytes(f, randomBytes(8192, 1)); }},
    {"a text file", [](const fs::path& f) { writeBytes(f, "Level=3\nScore=10\n"); }},
    {"a truncated store", truncatedStore},
    {"a store with a garbled key index", damagedIndex},
    {"a database of another program",
     [](const fs::path& f) { sql(f, "CREATE TABLE scores(name TEXT, points INTEGER); INSERT INTO scores VALUES('a', 1)"); }},
    {"a progress table of another shape",
     [](const fs::path& f) { sql(f, "CREATE TABLE progress(key TEXT PRIMARY KEY, value TEXT, extra BLOB)"); }},
    {"a database of another program, killed with its WAL unmerged",
     [](const fs::path& f) {
         // An orderly close of the last connection would merge the WAL into the main file and
         // delete it; the kill leaves it behind.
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
        // Starting from an empty folder makes .corrupt-1 the first free name in every case.
        fs::remove_all(file.parent_path());
        fs::create_directories(file.parent_path());
        reports.clear();
        d.make(file);
        // A failed ASSERT in make returns only from make, so the test has to stop here itself.
        if (testing::Test::HasFatalFailure()) return;
        // The contents are read before the store opens, because open moves the file away and a
        // fresh one takes its name.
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
        // rfind with position 0 can match only at the start, which makes this a prefix test. The
        // reason in the brackets differs from case to case and is not compared.
        EXPECT_EQ(reports[0].rfind("sendero: " + file.string() + ": progress store is damaged (", 0), 0u)
            << reports[0];
        EXPECT_NE(reports[0].find("kept it as " + kept.string()), std::string::npos) << reports[0];
        // Comparing inside EXPECT_TRUE keeps kilobytes of binary data out of the failure message.
        EXPECT_TRUE(readBytes(kept) == original) << "the kept file differs from the damaged one";
        if (originalWal) {
            EXPECT_TRUE(readBytes(fs::path(kept) += "-wal") == *originalWal) << "the WAL was not kept as it was";
        }

        EXPECT_EQ(open()->getInt("Level"), 2) << "the fresh store is a working one";
        EXPECT_EQ(reports.size(), 1u);
    }
}

// Files the fuzzer found that a quick check passes but whose every save failed: one with
// damaged pages, one whose index lost a row (a save left it worse, so the next start
// could not drop its unreadable row). Open sets each aside, and saves go through after.
TEST_F(StoreTest, AFileThatPassesAQuickCheckButCannotTakeASaveIsKeptAside) {
    struct Case {
        const char* input;
        const char* why;
    };
    for (const Case& c : {Case{"damaged-but-accepted.db", "database disk image is malformed"},
                          Case{"index-missing-a-row.db", "row 1 missing from index sqlite_autoindex_progress_1"}}) {
        SCOPED_TRACE(c.input);
        fs::remove_all(file.parent_path());
        fs::create_directories(file.parent_path());
        reports.clear();
        // The inputs are copied into the test folder, so opening and setting aside never touch the
        // files in the source tree.
        const std::string original = readBytes(fs::path(SENDERO_SOURCE_DIR) / "tests/fuzz/regressions/store_open" / c.input);
        // readBytes gives an empty string for a missing input, and the test would then run on an
        // empty file.
        ASSERT_FALSE(original.empty());
        writeBytes(file, original);
        const fs::path kept = fs::path(file) += ".corrupt-1";
        {
            auto store = open();
            EXPECT_TRUE(store->persistent());
            store->setInt("Level", 4);
            // The point of the case: a check at open that missed the damage would show up as a
            // failed save here.
            EXPECT_TRUE(store->flush());
        }
        EXPECT_EQ(reports, std::vector<std::string>{"sendero: " + file.string() + ": progress store is damaged (" + c.why +
                                                    "); kept it as " + kept.string() + " and started a fresh one"});
        EXPECT_TRUE(readBytes(kept) == original) << "the kept file differs from the damaged one";
        auto again = open();
        EXPECT_EQ(again->entries(), (std::map<std::string, int32_t>{{"Level", 4}}));
        EXPECT_EQ(reports.size(), 1u) << (reports.size() > 1 ? reports[1] : "");
    }
}

TEST_F(StoreTest, ASecondDamageDoesNotOverwriteTheFirstKeptFile) {
    fs::create_directories(file.parent_path());
    writeBytes(file, "first damage");
    // The returned store is dropped at once; opening alone is enough to set the damaged file
    // aside.
    open();
    writeBytes(file, "second damage");
    writeBytes(fs::path(file) += ".corrupt-2-shm", "someone else's");  // a taken name, even as a companion
    open();
    ASSERT_EQ(reports.size(), 2u);
    // The first damage took number 1 and the companion file blocks number 2, so the search has to
    // arrive at 3.
    EXPECT_NE(reports[1].find(".corrupt-3"), std::string::npos) << reports[1];
    EXPECT_EQ(readBytes(fs::path(file) += ".corrupt-1"), "first damage");
    EXPECT_EQ(readBytes(fs::path(file) += ".corrupt-2-shm"), "someone else's");
    EXPECT_EQ(readBytes(fs::path(file) += ".corrupt-3"), "second damage");
}

// One row the game cannot read back must not take the other saved values with it.
TEST_F(StoreTest, UnreadableRowsAreCopiedAsideAndDroppedAndTheOthersKept) {
    struct Case {
        const char* name;
        const char* insert;  // the bad rows, after 300 good ones
        // Control characters appear as ?, which keeps the report on one line, and at most five
        // keys are named: seven bad rows give b1 to b5 "and 2 more".
        const char* shown;   // how the line names them
        int bad;
    };
    // SQLite accepts all these rows, since a column type does not force the type of a value:
    // 'three' stays text and 0.5 stays real, and this table allows NULL. The two large numbers lie
    // just outside what int32_t can hold; 4294967296 would turn into 0 if it were merely cut to 32
    // bits.
    const Case cases[] = {
        {"a text value", "INSERT INTO progress VALUES('Level', 'three')", "\"Level\"", 1},
        {"a value beyond 32 bits", "INSERT INTO progress VALUES('big', 4294967296)", "\"big\"", 1},
        {"one below the 32-bit range", "INSERT INTO progress VALUES('low', -2147483649)", "\"low\"", 1},
        {"a real value", "INSERT INTO progress VALUES('half', 0.5)", "\"half\"", 1},
        {"a missing value", "INSERT INTO progress VALUES('none', NULL)", "\"none\"", 1},
        {"a key that is no text", "INSERT INTO progress VALUES(x'00ff', 1)", "a key that is no text", 1},
        {"a key on two lines, and a blob value",
         "INSERT INTO progress VALUES('two' || char(10) || 'lines', x'01')", "\"two?lines\"", 1},
        {"seven bad rows",
         "INSERT INTO progress VALUES('b1', 'x'), ('b2', 'x'), ('b3', 'x'), ('b4', 'x'), ('b5', 'x'), ('b6', 'x'),"
         " ('b7', 'x')",
         "\"b1\", \"b2\", \"b3\", \"b4\", \"b5\" and 2 more", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(file.parent_path());
        fs::create_directories(file.parent_path());
        reports.clear();
        std::string rows = "CREATE TABLE progress(key TEXT PRIMARY KEY, value INTEGER); INSERT INTO progress VALUES";
        std::map<std::string, int32_t> good;
        for (int i = 0; i < 300; ++i) {
            // The values run from -1000 to 1093, so both signs have to come through the clean-up.
            good["key " + std::to_string(i)] = i * 7 - 1000;
            rows += std::string(i ? "," : "") + "('key " + std::to_string(i) + "', " + std::to_string(i * 7 - 1000) + ")";
        }
        sql(file, rows + ";" + c.insert);
        const fs::path copy = fs::path(file) += ".corrupt-1";

        auto store = open();
        EXPECT_TRUE(store->persistent());
        EXPECT_EQ(store->entries(), good);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0], "sendero: " + file.string() + ": " + std::to_string(c.bad) +
                                  (c.bad == 1 ? " row" : " rows") + " of the progress store cannot be read (" +
                                  c.shown + ": not a text key with a 32-bit integer value); kept a copy as " +
                                  copy.string() + " and dropped them; 300 other values are kept");
        EXPECT_EQ(rowCount(copy), 300 + c.bad) << "the copy holds the file as it was";
        store->setInt("after", 1);
        // Closing the store saves "after" before the file is opened again.
        store.reset();

        auto again = open();
        // The 300 good rows and "after".
        EXPECT_EQ(again->entries().size(), 301u);
        EXPECT_EQ(reports.size(), 1u) << "dropped once, not told at every start";
        EXPECT_FALSE(fs::exists(fs::path(file) += ".corrupt-2"));
    }
}

// A header naming no text encoding SQLite knows: reading works, but copying the file
// aside through the store's own connection left that connection unable to save.
TEST_F(StoreTest, AnUnreadableRowInAFileWithAStrangeHeaderIsDroppedAndSavesGoThrough) {
    fs::create_directories(file.parent_path());
    sql(file, "CREATE TABLE progress(key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL);"
              "INSERT INTO progress VALUES('a', 4294967296), ('Level', 2);");
    std::string bytes = readBytes(file);
    ASSERT_GT(bytes.size(), 100u);
    // The explicit length is needed because the literal begins with NUL bytes and would otherwise
    // give an empty string. The field is a big-endian number, here 96, while SQLite knows only 1,
    // 2 and 3.
    bytes.replace(56, 4, std::string("\0\0\0\x60", 4));  // the text encoding field
    writeBytes(file, bytes);
    const fs::path copy = fs::path(file) += ".corrupt-1";
    {
        auto store = open();
        EXPECT_TRUE(store->persistent());
        EXPECT_EQ(store->entries(), (std::map<std::string, int32_t>{{"Level", 2}}));
        store->setInt("Level", 3);
        EXPECT_TRUE(store->flush());
    }
    EXPECT_EQ(reports, std::vector<std::string>{"sendero: " + file.string() +
                                                ": 1 row of the progress store cannot be read (\"a\": not a text key with a "
                                                "32-bit integer value); kept a copy as " + copy.string() +
                                                " and dropped them; 1 other value is kept"});
    EXPECT_EQ(rowCount(copy), 2) << "the copy holds the file as it was";
    EXPECT_EQ(open()->entries(), (std::map<std::string, int32_t>{{"Level", 3}}));
    EXPECT_EQ(reports.size(), 1u) << (reports.size() > 1 ? reports[1] : "");
}

TEST_F(StoreTest, KeysAreStoredLiterally) {
    // Quotes and SQL text would break a statement built by pasting the key in. A key cut at its
    // NUL byte would turn "a\0b" into "a", and one of the values 6 and 7 would be lost. The last
    // umlaut key is written as two literals because the hex escape would otherwise swallow the d
    // and e after it.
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

TEST_F(StoreTest, UnusablePlaceFallsBackToMemoryWithOneLineAndLeavesNothingBeside) {
    fs::create_directories(dir / "place");
    const fs::path place = dir / "place";
    writeBytes(place / "plain-file", "x");
    fs::create_directories(place / "a-folder.db");
    // Opening a FIFO can block until someone opens the other end, so a store that does not look at
    // the kind of file first could hang here.
    ASSERT_EQ(mkfifo((place / "fifo.db").c_str(), 0600), 0);
    // Creating a database through this link would make nothing-here appear, which the listing
    // would show.
    fs::create_symlink(place / "nothing-here", place / "dangling.db");
    struct Case {
        fs::path at;
        StoreFolder folder;
        // The expected reason in full, or "*" when only the start of the line is compared.
        std::string why;
    };
    const Case cases[] = {
        {place / "plain-file" / "progress.db", StoreFolder::Create, "*"},
        {place / "plain-file" / "progress.db", StoreFolder::MustExist, (place / "plain-file").string() + " is not a folder"},
        {place / "a-folder.db", StoreFolder::Create, "this is a folder"},
        {place / "fifo.db", StoreFolder::Create, "this is not a regular file"},
        {place / "dangling.db", StoreFolder::Create, "this is a link to nothing"},
        {place / "no" / "such" / "progress.db", StoreFolder::MustExist,
         "the folder " + (place / "no" / "such").string() + " does not exist"},
    };
    const auto listing = [&] {
        std::vector<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(place)) names.push_back(e.path().string());
        // Directory order is unspecified; sorting makes two listings comparable.
        std::sort(names.begin(), names.end());
        return names;
    };
    const auto before = listing();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at.string());
        reports.clear();
        auto store = open(c.at, c.folder);
        EXPECT_FALSE(store->persistent());
        store->setInt("Level", 3);
        // In memory there is nothing to write, and flush still reports success; persistent is what
        // tells the caller that values will be lost.
        EXPECT_TRUE(store->flush());
        EXPECT_EQ(store->getInt("Level"), 3);
        store.reset();
        // Counted after the store is gone, so a second line from the destructor would be noticed.
        ASSERT_EQ(reports.size(), 1u);
        const std::string head = "sendero: " + c.at.string() + ": cannot open the progress store (";
        EXPECT_EQ(reports[0].rfind(head, 0), 0u) << reports[0];
        if (c.why != "*") {
            EXPECT_EQ(reports[0], head + c.why + "); values will not be kept after this run");
        }
        EXPECT_EQ(listing(), before) << "no journal, no folder";
    }
    EXPECT_EQ(readBytes(place / "plain-file"), "x");
}

TEST(DefaultStorePath, FollowsXdgThenHome) {
    // Copies the text, since a later setenv may invalidate the pointer from getenv, and keeps
    // unset apart from empty.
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
    // Only an absolute XDG_DATA_HOME is used; unset, empty and relative ones all fall back to
    // HOME.
    for (const Case& c : {Case{"/xdg-data", "/xdg-data/sendero/progress.db"},
                          Case{nullptr, "/user-home/.local/share/sendero/progress.db"},
                          Case{"", "/user-home/.local/share/sendero/progress.db"},
                          Case{"relative", "/user-home/.local/share/sendero/progress.db"}}) {
        SCOPED_TRACE(c.xdg ? c.xdg : "(unset)");
        setenv("HOME", "/user-home", 1);
        c.xdg ? setenv("XDG_DATA_HOME", c.xdg, 1) : unsetenv("XDG_DATA_HOME");
        EXPECT_EQ(sendero::host::defaultStorePath(), fs::path(c.expected));
    }
    // The environment belongs to the whole process, so later tests would see the changes. The loop
    // uses EXPECT, which does not return early, so a mismatch still reaches these lines.
    restore("XDG_DATA_HOME", xdg);
    restore("HOME", home);
}

}  // namespace

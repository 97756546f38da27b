// The progress store as `sendero run` users meet it: what --store accepts, the folder it
// may make, and a disk that fills while the game saves.
#include "app/program.h"
#include "support/file_limit.h"
#include "support/test_world.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace sendero::testing {
namespace {

namespace fs = std::filesystem;

// Paths of everything below dir at any depth, relative to it. Directory iteration has no fixed
// order, so the names are sorted to let two snapshots be compared with ==. Only names count; a
// change to a file's contents goes unnoticed.
std::vector<std::string> listing(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir)) names.push_back(fs::relative(e.path(), dir).string());
    std::sort(names.begin(), names.end());
    return names;
}

/// One scene, `Hall`, with the given objects.
void writeGame(const TempDir& cwd, const std::string& objects) {
    cwd.write("c/catalogue.json", R"({"scenes": [{"name": "Hall"}]})");
    // objects is spliced in between the brackets, so it must be comma-separated JSON objects
    // without brackets of its own.
    cwd.write("c/scenes/Hall.json", R"({"objects": [)" + objects + "]}");
}

TEST(StoreOption, RefusesWhatIsNoFileAndMakesNoFolderAndNoJournal) {
    TempDir cwd;
    writeGame(cwd, R"({"name": "Save", "components": [{"type": "Savegame2"}]})");
    fs::create_directories(cwd.path() / "saves");
    ASSERT_EQ(mkfifo((cwd.path() / "pipe.db").c_str(), 0600), 0);
    // The target is relative to the link's own folder and is never created, so the link dangles.
    fs::create_symlink("gone.db", cwd.path() / "link.db");
    struct Case {
        const char* store;
        const char* why;
    };
    const Case cases[] = {
        {"/dev/null", "this is not a regular file"},
        {"pipe.db", "this is not a regular file"},
        {"saves", "this is a folder"},
        {"link.db", "this is a link to nothing"},
        {"no/such/p.db", "the folder no/such does not exist"},
        {"c/catalogue.json/p.db", "c/catalogue.json is not a folder"},
    };
    // Taken after the setup and compared after each case, so a refused run that left a database, a
    // journal, a folder or the link's target gone.db behind would show up as an extra name.
    const auto before = listing(cwd.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.store);
        Result r = sendero({"run", "--headless", "--content", "c", "--store", c.store, "--frames", "2"}, cwd.path());
        EXPECT_EQ(r.status, 2);
        // The scene's Savegame2 prints a line when it saves, so empty output also shows that the
        // game did not get that far.
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, std::string("sendero: ") + c.store +
                             ": --store needs a regular file or a new file in an existing folder (" + c.why + ")\n");
        EXPECT_EQ(listing(cwd.path()), before);
    }
}

TEST(StoreOption, TakesAFileOrANewNameInAnExistingFolder) {
    TempDir cwd;
    writeGame(cwd, R"({"name": "Save", "components": [{"type": "Savegame2"}]})");
    fs::create_directories(cwd.path() / "saves");
    // The repeated name makes the second run open the file that the first one created. The last
    // name has no folder part at all.
    for (const char* store : {"saves/p.db", "saves/p.db", "p.db"}) {  // new, then existing
        SCOPED_TRACE(store);
        Result r = sendero({"run", "--headless", "--content", "c", "--store", store, "--frames", "2"}, cwd.path());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, "Game saved!\n");
        EXPECT_TRUE(fs::is_regular_file(cwd.path() / store));
    }
}

TEST(StoreOption, TheDefaultPlaceMakesItsOwnFolder) {
    TempDir cwd;
    writeGame(cwd, R"({"name": "Save", "components": [{"type": "Savegame2"}]})");
    // The test does not create this folder, so the program has to make both data-home and the
    // sendero folder inside it.
    const fs::path data = cwd.path() / "data-home";
    Result r = sendero({"run", "--headless", "--content", "c", "--frames", "2"}, cwd.path(),
                       "XDG_DATA_HOME='" + data.string() + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(fs::is_regular_file(data / "sendero" / "progress.db"));
}

// A run through 30 scenes, each saving its checkpoint, while the disk fills: one line, the
// checkpoints stay working, the run ends as usual.
TEST(StoreOption, ADiskThatFillsMidRunIsOneLineAndTheRunGoesOn) {
    // Each scene's start loader opens the next one, so every save writes a new value.
    const std::vector<std::string> names = {
        "Bitgun", "Complex", "Complex01", "Complex2", "Complex3", "Complex4", "Complex5", "Complex6",
        "Dark", "Dungeon", "Fortaleza", "Green1", "Green2", "GreenHELL", "GreenHELL2", "GreenHELL3",
        "GreenHELL4", "Inicio", "Intro", "MenuExtras", "Open", "Outro", "Waterfalls", "Waterfalls2",
        "Waterfalls3", "Xeno1", "Xeno2", "Xeno3", "Xeno4", "XenoINTRO"};
    TempDir cwd;
    std::string catalogue;
    for (size_t i = 0; i < names.size(); ++i) {
        catalogue += std::string(i ? "," : "") + R"({"name": ")" + names[i] + R"("})";
        std::string objects = R"({"name": "Check", "components": [{"type": "Savegame2"}]})";
        // A component whose type is a scene's name opens that scene: Bitgun holds one of type
        // Complex, Complex one of type Complex01. The last scene gets none, so the run stays
        // there.
        if (i + 1 < names.size()) objects += R"(, {"name": "Next", "components": [{"type": ")" + names[i + 1] + R"("}]})";
        cwd.write("c/scenes/" + names[i] + ".json", R"({"objects": [)" + objects + "]}");
    }
    cwd.write("c/catalogue.json", R"({"scenes": [)" + catalogue + "]}");
    Result r;
    {
        // 48 << 10 is 49152 bytes. The block confines the limit to this one run, and r is declared
        // outside it to outlive it.
        FileSizeLimit full(48 << 10);  // the store's files may not grow past it
        // 40 frames for 30 scenes leave some to spare after the last scene change.
        r = sendero({"run", "--headless", "--content", "c", "--store", "p.db", "--frames", "40", "--dump", "d.json"},
                    cwd.path());
    }
    EXPECT_EQ(r.status, 0);
    // The whole stream is compared, so a second failing save that printed the message again would
    // fail the test.
    EXPECT_EQ(r.err,
              "sendero: p.db: cannot save progress (disk I/O error); the changes are kept in memory until a later "
              "save succeeds\n");
    std::istringstream out(r.out);
    int saved = 0;
    for (std::string line; std::getline(out, line); ++saved) EXPECT_EQ(line, "Game saved!");
    EXPECT_GT(saved, 0);
    // Between 1 and 29 successful saves means that the disk filled partway, neither before the
    // first save nor after the last.
    EXPECT_LT(saved, 30) << "the disk never filled";
    const Json dump = Json::parse(readFile(cwd.path() / "d.json"));
    EXPECT_EQ(dump.at("scene").at("name"), "XenoINTRO");
    // 29 is the zero-based position of XenoINTRO among the 30 names. The store reports it although
    // saving to disk had failed by then, so the value comes from memory.
    EXPECT_EQ(dump.at("store").at("Level"), 29);
    // Object 0 is Check and its component 0 the Savegame2, which a failed save must not switch
    // off.
    EXPECT_TRUE(dump.at("objects").at(0).at("components").at(0).at("enabled").get<bool>());
}

}  // namespace
}  // namespace sendero::testing

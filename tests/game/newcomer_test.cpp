// The built-in game as a newcomer meets it: a player who stops to read each level's hint
// before touching anything is not caught in that time, and a level never starts again
// on its own.
#include "app/program.h"
#include "support/test_world.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

namespace sendero::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path kContent = fs::path(SENDERO_SOURCE_DIR) / "content";

// Long enough to read a hint of two lines and look around once.
constexpr int kReadingFrames = 5 * 72;

TEST(Newcomer, StandingStillToReadTheHintIsSafeInEveryLevel) {
    const json cat = json::parse(readFile(kContent / "catalogue.json"));
    for (const json& entry : cat["scenes"]) {
        const std::string name = entry["name"];
        SCOPED_TRACE(name);
        TempDir dir;
        const Result r = sendero({"run", "--headless", "--scene", name, "--frames", std::to_string(kReadingFrames),
                                  "--trace", "t.jsonl", "--store", "p.db"},
                                 dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
        std::ifstream in(dir.path() / "t.jsonl");
        int starts = 0;
        for (std::string line; std::getline(in, line);) {
            const json e = json::parse(line);
            if (e["type"] == "scene" && e["name"] == name) ++starts;
            if (e["type"] == "log" && e["level"] == "error") ADD_FAILURE() << line;
        }
        EXPECT_EQ(starts, 1) << "the level began again within " << kReadingFrames << " frames of standing still";
    }
}

}  // namespace
}  // namespace sendero::testing

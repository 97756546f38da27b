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

// A newcomer is slower than the autoplay: after doing the first thing the level asks, there
// is still time to look round before the level acts on its own. In Xeno4 the crawler that
// wakes behind the player took a player who stood to shoot the two drones ahead; the outro
// quit before its save panel could be found and clicked.
TEST(Newcomer, HasTimeToLookRoundAfterTheFirstTask) {
    struct Case {
        const char* scene;
        const char* events;  // what the player does first
        int frames;          // how long the player then stands there
    };
    const Case cases[] = {
        {"Xeno4",
         R"({"frame": 3, "pose": {"device": "right", "position": [0.25, -0.4, 0.35], "rotation": [-1.5, 0, 0]}},
            {"frame": 20, "vr": {"controller": "RTouch", "button": "PrimaryIndexTrigger", "down": true}},
            {"frame": 22, "vr": {"controller": "RTouch", "button": "PrimaryIndexTrigger", "down": false}},
            {"frame": 60, "vr": {"controller": "RTouch", "button": "PrimaryIndexTrigger", "down": true}},
            {"frame": 62, "vr": {"controller": "RTouch", "button": "PrimaryIndexTrigger", "down": false}},
            {"frame": 100, "vr": {"controller": "RTouch", "button": "PrimaryIndexTrigger", "down": true}},
            {"frame": 102, "vr": {"controller": "RTouch", "button": "PrimaryIndexTrigger", "down": false}})",
         8 * 72},
        {"Outro", R"({"frame": 3, "pose": {"device": "right", "position": [0.25, -0.4, 0.35], "rotation": [0, 0, 0]}})", 8 * 72},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        TempDir dir;
        dir.write("in.json", std::string(R"({"events": [)") + c.events + R"(, {"frame": )" + std::to_string(c.frames) +
                                 R"(, "quit": true}]})");
        const Result r = sendero({"run", "--headless", "--scene", c.scene, "--input", "in.json", "--trace", "t.jsonl", "--store",
                                  "p.db", "--dump", "d.json"},
                                 dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
        std::ifstream in(dir.path() / "t.jsonl");
        int starts = 0, quitsBefore = 0;
        for (std::string line; std::getline(in, line);) {
            const json e = json::parse(line);
            if (e["type"] == "scene" && e["name"] == c.scene) ++starts;
            if (e["type"] == "quit" && e["frame"].get<int>() < c.frames) ++quitsBefore;
        }
        EXPECT_EQ(starts, 1) << "the level began again";
        EXPECT_EQ(quitsBefore, 0) << "the game quit";
        const json dump = json::parse(readFile(dir.path() / "d.json"));
        EXPECT_EQ(dump["frame"], c.frames) << "the run lasted as long as the player stood there";
    }
}

}  // namespace
}  // namespace sendero::testing

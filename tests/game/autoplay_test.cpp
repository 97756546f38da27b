// The built-in game from outside: the autoplay script plays the chain from the menu to the
// outro as a player would, the menu's continue door goes to the saved level, and every
// class that scene data may name is used by some level.
#include "app/program.h"
#include "support/test_world.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <functional>
#include <fstream>
#include <set>
#include <sstream>

namespace sendero::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path kContent = fs::path(SENDERO_SOURCE_DIR) / "content";

std::vector<json> traceOf(const fs::path& file) {
    std::vector<json> out;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) out.push_back(json::parse(line));
    return out;
}

/// The scenes the trace shows becoming active, in order.
std::vector<std::string> scenesOf(const std::vector<json>& trace) {
    std::vector<std::string> out;
    for (const json& e : trace)
        if (e["type"] == "scene") out.push_back(e["name"]);
    return out;
}

int indexOf(const std::string& scene) {
    const json cat = json::parse(readFile(kContent / "catalogue.json"));
    for (size_t i = 0; i < cat["scenes"].size(); ++i)
        if (cat["scenes"][i]["name"] == scene) return int(i);
    return -1;
}

// One run of the whole chain serves the checks below; it takes well under a second.
class Autoplay : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        result_ = new Result(sendero({"run", "--headless", "--input", (kContent / "autoplay.json").string(), "--trace",
                                      "t.jsonl", "--store", "p.db", "--dump", "d.json"},
                                     dir_->path()));
        trace_ = new std::vector<json>(traceOf(dir_->path() / "t.jsonl"));
    }
    static void TearDownTestSuite() {
        delete trace_;
        delete result_;
        delete dir_;
    }
    static TempDir* dir_;
    static Result* result_;
    static std::vector<json>* trace_;
};
TempDir* Autoplay::dir_ = nullptr;
Result* Autoplay::result_ = nullptr;
std::vector<json>* Autoplay::trace_ = nullptr;

TEST_F(Autoplay, PlaysTheChainFromTheMenuToTheOutroWithoutARestart) {
    ASSERT_EQ(result_->status, 0) << result_->err;
    EXPECT_EQ(result_->err, "");
    // The extras first and back, then a new game; every level once, through its exit: a
    // level that caught the player would show twice.
    const std::vector<std::string> want = {
        "Inicio",   "MenuExtras", "Inicio",      "Intro",     "level 2",    "Green1",     "Green2",   "GreenHELL",
        "GreenHELL2", "GreenHELL3", "GreenHELL4", "Open",      "Waterfalls", "Waterfalls2", "Waterfalls3", "Dark",
        "Dungeon",  "Fortaleza",  "Bitgun",      "Complex",   "Complex01",  "Complex2",   "Complex3", "Complex4",
        "Complex5", "Complex6",   "XenoINTRO",   "Xeno1",     "Xeno2",      "Xeno3",      "Xeno4",    "Outro"};
    EXPECT_EQ(scenesOf(*trace_), want);
    for (const json& e : *trace_) EXPECT_NE(e["type"], "error") << e.dump();
}

TEST_F(Autoplay, EveryLevelWithACheckpointSavesItOnArrival) {
    const std::set<std::string> without = {"Inicio", "MenuExtras", "Intro", "XenoINTRO", "Outro"};
    std::string scene;
    std::set<std::string> saved, visited;
    for (const json& e : *trace_) {
        if (e["type"] == "scene") visited.insert(scene = e["name"]);
        if (e["type"] == "log" && e["text"] == "Game saved!") saved.insert(scene);
    }
    for (const std::string& s : visited) EXPECT_EQ(saved.count(s), without.count(s) ? 0u : 1u) << s;
    // The last checkpoint of the run is the last level's, and it is in the store file.
    const json dump = json::parse(readFile(dir_->path() / "d.json"));
    EXPECT_EQ(dump["store"]["Level"], indexOf("Xeno4"));
}

TEST_F(Autoplay, EndsByTheOutroAskingToQuit) {
    ASSERT_FALSE(trace_->empty());
    EXPECT_EQ(trace_->back()["type"], "quit");
    const json dump = json::parse(readFile(dir_->path() / "d.json"));
    EXPECT_EQ(dump["scene"]["name"], "Outro");
    EXPECT_EQ(dump["frame"], trace_->back()["frame"]) << "the run ends with the frame that asked to quit";
}

TEST_F(Autoplay, UsesTheGunsAndTheLocomotionOnTheWay) {
    // The shots and steps are heard: each kind of sound the run should make, at least once.
    // A surface's steps pick one of its clips at random, so a kind is the clip's name
    // without its number.
    std::set<std::string> kinds;
    for (const json& e : *trace_) {
        if (e["type"] != "sound") continue;
        std::string c = e["clip"];
        const size_t dot = c.rfind('.');
        size_t end = dot;
        while (end > 0 && std::isdigit(static_cast<unsigned char>(c[end - 1]))) --end;
        kinds.insert(c.substr(0, end) + c.substr(dot));
    }
    for (const char* c : {"sounds/shot.wav", "sounds/portal.wav", "sounds/chime.ogg", "sounds/step_wood.wav",
                          "sounds/step_metal.wav", "sounds/step_concrete.wav", "sounds/step_water.wav",
                          "sounds/step_grass.wav", "sounds/beep.wav"})
        EXPECT_EQ(kinds.count(c), 1u) << c;
}

TEST(Continue, TheMenuDoorLoadsTheSavedLevel) {
    // A store that holds the level reached; the player walks into the left door.
    TempDir dir;
    const int saved = indexOf("Complex3");
    ASSERT_GT(saved, 0);
    dir.write("walk.json", R"({"events": [
        {"frame": 3, "pose": {"device": "right", "position": [0.25, -0.4, 0.35], "rotation": [0, -28, 0]}},
        {"frame": 3, "vrAxis": {"controller": "RTouch", "axis": "PrimaryHandTrigger", "value": 1}},
        {"frame": 3, "vr": {"controller": "RTouch", "button": "PrimaryHandTrigger", "down": true}},
        {"frame": 300, "quit": true}]})");
    Result first = sendero({"run", "--headless", "--scene", "Complex3", "--frames", "3", "--store", "p.db"}, dir.path());
    ASSERT_EQ(first.status, 0) << first.err;
    Result r = sendero({"run", "--headless", "--input", "walk.json", "--store", "p.db", "--trace", "t.jsonl"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const auto trace = traceOf(dir.path() / "t.jsonl");
    const std::vector<std::string> want = {"Inicio", "Complex3"};
    EXPECT_EQ(scenesOf(trace), want);
    EXPECT_NE(r.out.find("Game loaded!"), std::string::npos) << r.out;
}

// The menu's floating panels do what its doors do: CONTINUE (the hand's ray and the
// trigger) loads the saved level, EXTRAS (the mouse) the extras; the extras' panel goes
// back to the menu, the outro's saves.
TEST(Continue, TheMenuPanelsClickLikeTheDoors) {
    struct Case {
        const char* name;
        const char* scene;
        const char* events;
        std::vector<std::string> scenes;
        const char* said;
    };
    const Case cases[] = {
        {"continue", "Inicio",
         R"({"frame": 3, "pose": {"device": "right", "position": [0.25, -0.4, 0.35], "rotation": [-3.5, -37.6, 0]}},
            {"frame": 5, "vr": {"controller": "RTouch", "button": "PrimaryIndexTrigger", "down": true}})",
         {"Inicio", "Complex3"}, "Game loaded!"},
        {"extras", "Inicio",
         R"({"frame": 3, "pointer": {"position": [979, 292]}}, {"frame": 5, "pointer": {"button": 0, "down": true}})",
         {"Inicio", "MenuExtras"}, "Fading Out"},
        {"back from the extras", "MenuExtras",
         R"({"frame": 3, "pose": {"device": "right", "position": [0.25, -0.4, 0.35], "rotation": [-4.6, -38.4, 0]}},
            {"frame": 5, "vr": {"controller": "RTouch", "button": "PrimaryIndexTrigger", "down": true}})",
         {"MenuExtras", "Inicio"}, "Fading Out"},
        {"outro", "Outro",
         R"({"frame": 3, "pose": {"device": "right", "position": [0.25, -0.4, 0.35], "rotation": [2, 0, 0]}},
            {"frame": 5, "vr": {"controller": "RTouch", "button": "PrimaryIndexTrigger", "down": true}})",
         {"Outro"}, "Game saved!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("click.json", std::string(R"({"events": [)") + c.events + R"(, {"frame": 300, "quit": true}]})");
        Result first = sendero({"run", "--headless", "--scene", "Complex3", "--frames", "3", "--store", "p.db"}, dir.path());
        ASSERT_EQ(first.status, 0) << first.err;
        Result r = sendero({"run", "--headless", "--scene", c.scene, "--input", "click.json", "--store", "p.db", "--trace",
                            "t.jsonl"},
                           dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(scenesOf(traceOf(dir.path() / "t.jsonl")), c.scenes);
        EXPECT_NE(r.out.find(c.said), std::string::npos) << r.out;
    }
}

// Off the edge of a level and down: the player is back where the level began, by the
// fall volume's teleport or by the level starting again.
TEST(Falling, OffTheEdgeBringsThePlayerBackToTheStart) {
    struct Case {
        const char* scene;
        bool restarts;  // the level loads itself again instead of moving the player
    };
    const Case cases[] = {{"level 2", false}, {"Green2", true}, {"Complex01", false}, {"Waterfalls2", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        TempDir dir;
        // After the start's notice has cleared, walk sideways off the start for half a
        // second, then let go.
        dir.write("off.json", R"({"events": [
            {"frame": 300, "pose": {"device": "right", "position": [0.25, -0.4, 0.35], "rotation": [0, 90, 0]}},
            {"frame": 300, "vrAxis": {"controller": "RTouch", "axis": "PrimaryHandTrigger", "value": 1}},
            {"frame": 300, "vr": {"controller": "RTouch", "button": "PrimaryHandTrigger", "down": true}},
            {"frame": 357, "vr": {"controller": "RTouch", "button": "PrimaryHandTrigger", "down": false}},
            {"frame": 900, "quit": true}]})");
        Result r = sendero({"run", "--headless", "--scene", c.scene, "--input", "off.json", "--store", "p.db", "--trace",
                            "t.jsonl", "--dump", "d.json", "--dump-every", "30"},
                           dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
        auto object = [](const json& dump, const std::string& path) {
            for (const json& o : dump["objects"])
                if (o["path"] == path) return o;
            return json();
        };
        EXPECT_LT(object(json::parse(readFile(dir.path() / "d.json.390")), "Player")["position"][1].get<double>(), 0)
            << "falling by then";
        const auto scenes = scenesOf(traceOf(dir.path() / "t.jsonl"));
        EXPECT_EQ(scenes, std::vector<std::string>(c.restarts ? 2 : 1, c.scene));
        const json last = json::parse(readFile(dir.path() / "d.json"));
        const json end = object(last, "Player")["position"];
        EXPECT_NEAR(end[0].get<double>(), 0, 0.5);
        EXPECT_NEAR(end[1].get<double>(), 1.7, 0.1) << "standing on the start";
        EXPECT_NEAR(end[2].get<double>(), 0, 0.5);
        // The beacon round the start shows its notice again as the player lands back on it;
        // the notice clears itself again rather than staying on the screen.
        EXPECT_EQ(object(last, "Checkpoint/Saved")["active"], false);
    }
}

// Past a level's second beacon, which saves again, a fall still brings the player back to
// the level's start. Complex5 as far as its second beacon (the bubbles popped on the
// way), then a walk off the side of the hall.
TEST(Falling, PastTheSecondBeaconAFallStillLeadsBackToTheStart) {
    TempDir dir;
    dir.write("in.json", R"({"events": [
        {"frame": 3, "pose": {"device": "right", "position": [0.0, -0.4, 0.45], "rotation": [0.0, 0.0, 0.0]}},
        {"frame": 5, "button": {"name": "Fire1", "down": true}},
        {"frame": 7, "button": {"name": "Fire1", "down": false}},
        {"frame": 27, "pose": {"device": "right", "position": [0.25, -0.4, 0.35], "rotation": [0.0, 0.0, 0.0]}},
        {"frame": 27, "vrAxis": {"controller": "RTouch", "axis": "PrimaryHandTrigger", "value": 1.0}},
        {"frame": 27, "vr": {"controller": "RTouch", "button": "PrimaryHandTrigger", "down": true}},
        {"frame": 249, "vr": {"controller": "RTouch", "button": "PrimaryHandTrigger", "down": false}},
        {"frame": 249, "vrAxis": {"controller": "RTouch", "axis": "PrimaryHandTrigger", "value": 0.0}},
        {"frame": 249, "pose": {"device": "right", "position": [-0.2, -0.4, 0.4], "rotation": [0.0, -26.57, 0.0]}},
        {"frame": 251, "button": {"name": "Fire1", "down": true}},
        {"frame": 253, "button": {"name": "Fire1", "down": false}},
        {"frame": 273, "pose": {"device": "right", "position": [0.18, -0.4, 0.41], "rotation": [0.0, 23.96, 0.0]}},
        {"frame": 275, "button": {"name": "Fire1", "down": true}},
        {"frame": 277, "button": {"name": "Fire1", "down": false}},
        {"frame": 297, "pose": {"device": "right", "position": [0.25, -0.4, 0.35], "rotation": [0.0, 0.0, 0.0]}},
        {"frame": 297, "vrAxis": {"controller": "RTouch", "axis": "PrimaryHandTrigger", "value": 1.0}},
        {"frame": 297, "vr": {"controller": "RTouch", "button": "PrimaryHandTrigger", "down": true}},
        {"frame": 393, "vr": {"controller": "RTouch", "button": "PrimaryHandTrigger", "down": false}},
        {"frame": 393, "vrAxis": {"controller": "RTouch", "axis": "PrimaryHandTrigger", "value": 0.0}},
        {"frame": 393, "pose": {"device": "right", "position": [0.0, -0.4, 0.45], "rotation": [4.83, 0.0, 0.0]}},
        {"frame": 395, "button": {"name": "Fire1", "down": true}},
        {"frame": 397, "button": {"name": "Fire1", "down": false}},
        {"frame": 417, "pose": {"device": "right", "position": [0.25, -0.4, 0.35], "rotation": [0.0, 0.0, 0.0]}},
        {"frame": 417, "vrAxis": {"controller": "RTouch", "axis": "PrimaryHandTrigger", "value": 1.0}},
        {"frame": 417, "vr": {"controller": "RTouch", "button": "PrimaryHandTrigger", "down": true}},
        {"frame": 465, "vr": {"controller": "RTouch", "button": "PrimaryHandTrigger", "down": false}},
        {"frame": 465, "vrAxis": {"controller": "RTouch", "axis": "PrimaryHandTrigger", "value": 0.0}},
        {"frame": 485, "pose": {"device": "right", "position": [0.25, -0.4, 0.35], "rotation": [0.0, 0.0, 0.0]}},
        {"frame": 485, "vrAxis": {"controller": "RTouch", "axis": "PrimaryHandTrigger", "value": 1.0}},
        {"frame": 485, "vr": {"controller": "RTouch", "button": "PrimaryHandTrigger", "down": true}},
        {"frame": 581, "vr": {"controller": "RTouch", "button": "PrimaryHandTrigger", "down": false}},
        {"frame": 581, "vrAxis": {"controller": "RTouch", "axis": "PrimaryHandTrigger", "value": 0.0}},
        {"frame": 600, "pose": {"device": "right", "position": [0.25, -0.4, 0.35], "rotation": [0, -90, 0]}},
        {"frame": 600, "vrAxis": {"controller": "RTouch", "axis": "PrimaryHandTrigger", "value": 1}},
        {"frame": 600, "vr": {"controller": "RTouch", "button": "PrimaryHandTrigger", "down": true}},
        {"frame": 660, "vr": {"controller": "RTouch", "button": "PrimaryHandTrigger", "down": false}},
        {"frame": 660, "vrAxis": {"controller": "RTouch", "axis": "PrimaryHandTrigger", "value": 0}},
        {"frame": 1000, "quit": true}
    ]})");
    Result r = sendero({"run", "--headless", "--scene", "Complex5", "--input", "in.json", "--store", "p.db", "--trace", "t.jsonl",
                        "--dump", "d.json", "--dump-every", "90"},
                       dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const auto trace = traceOf(dir.path() / "t.jsonl");
    EXPECT_EQ(scenesOf(trace), std::vector<std::string>{"Complex5"}) << "nothing caught the player";
    int saves = 0;
    for (const json& e : trace) saves += e["type"] == "log" && e["text"] == "Game saved!";
    EXPECT_EQ(saves, 2) << "the start and the second beacon";
    auto player = [&](const std::string& file) {
        const json dump = json::parse(readFile(dir.path() / file));
        for (const json& o : dump["objects"])
            if (o["path"] == "Player") return o["position"];
        return json();
    };
    EXPECT_LT(player("d.json.720")[1].get<double>(), 0) << "falling by then";
    const json end = player("d.json");
    EXPECT_NEAR(end[0].get<double>(), 0, 0.5);
    EXPECT_NEAR(end[1].get<double>(), 1.7, 0.1) << "standing at the start";
    EXPECT_NEAR(end[2].get<double>(), 0, 0.5);
}

// Walking straight on without doing what the level asks does not get the player out: the
// gate and the bubble hold until they are shot.
TEST(Puzzles, TheWayIsShutUntilItIsOpened) {
    struct Case {
        const char* scene;
        double blockedBefore;  // the player gets no further along +z than this
    };
    const Case cases[] = {{"Bitgun", 10.0}, {"Complex5", 8.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        TempDir dir;
        dir.write("walk.json", R"({"events": [
            {"frame": 3, "pose": {"device": "right", "position": [0.25, -0.4, 0.35], "rotation": [0, 0, 0]}},
            {"frame": 3, "vrAxis": {"controller": "RTouch", "axis": "PrimaryHandTrigger", "value": 1}},
            {"frame": 3, "vr": {"controller": "RTouch", "button": "PrimaryHandTrigger", "down": true}},
            {"frame": 400, "quit": true}]})");
        Result r = sendero({"run", "--headless", "--scene", c.scene, "--input", "walk.json", "--store", "p.db", "--trace",
                            "t.jsonl", "--dump", "d.json"},
                           dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(scenesOf(traceOf(dir.path() / "t.jsonl")), std::vector<std::string>{c.scene});
        const json dump = json::parse(readFile(dir.path() / "d.json"));
        double z = 1e9;
        for (const json& o : dump["objects"])
            if (o["path"] == "Player") z = o["position"][2].get<double>();
        EXPECT_LT(z, c.blockedBefore);
    }
}

// A walk held on past the end of a hall, or across it, stops at a wall instead of going
// on into the void.
TEST(Walls, AWalkPastTheHallStopsAtItsWall) {
    struct Case {
        const char* scene;
        float heading;  // the hand's yaw from the start [Units: degrees]
        int release;    // the frame the grip is let go
        double x0, x1, z0, z1;  // where the walk ends up
    };
    const Case cases[] = {
        {"GreenHELL4", 0, 400, -0.5, 0.5, 12.5, 14.0},  // the first hall's end
        {"GreenHELL4", 60, 100, 2.0, 3.0, 0.0, 5.0},    // its side, short of the turret's line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scene) + " heading " + std::to_string(c.heading));
        TempDir dir;
        const std::string yaw = std::to_string(c.heading);
        dir.write("walk.json", R"({"events": [
            {"frame": 3, "pose": {"device": "right", "position": [0.25, -0.4, 0.35], "rotation": [0, )" + yaw + R"(, 0]}},
            {"frame": 3, "vrAxis": {"controller": "RTouch", "axis": "PrimaryHandTrigger", "value": 1}},
            {"frame": 3, "vr": {"controller": "RTouch", "button": "PrimaryHandTrigger", "down": true}},
            {"frame": )" + std::to_string(c.release) + R"(, "vr": {"controller": "RTouch", "button": "PrimaryHandTrigger", "down": false}},
            {"frame": 400, "quit": true}]})");
        Result r = sendero({"run", "--headless", "--scene", c.scene, "--input", "walk.json", "--store", "p.db", "--trace",
                            "t.jsonl", "--dump", "d.json", "--dump-every", "20"},
                           dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(scenesOf(traceOf(dir.path() / "t.jsonl")), std::vector<std::string>{c.scene}) << "nothing caught the player";
        auto player = [&](const std::string& file) {
            const json dump = json::parse(readFile(dir.path() / file));
            for (const json& o : dump["objects"])
                if (o["path"] == "Player") return o["position"];
            return json::array({0, -100, 0});
        };
        for (int f = 20; f < 400; f += 20)
            EXPECT_NEAR(player("d.json." + std::to_string(f))[1].get<double>(), 1.7, 0.1) << "on the floor at frame " << f;
        const json end = player("d.json");
        EXPECT_GT(end[0].get<double>(), c.x0);
        EXPECT_LT(end[0].get<double>(), c.x1);
        EXPECT_GT(end[2].get<double>(), c.z0);
        EXPECT_LT(end[2].get<double>(), c.z1);
    }
}

// What a level's presentation and environment do to a player who tries them, read from the
// dumps of a short run of that level alone.
TEST(LevelFeatures, DoWhatTheHintsPromise) {
    using Dumps = std::function<json(int)>;
    auto object = [](const json& dump, const std::string& path) {
        for (const json& o : dump["objects"])
            if (o["path"] == path) return o;
        return json();
    };
    auto field = [](const json& o, const std::string& type, const std::string& name) {
        for (const json& c : o["components"])
            if (c["type"] == type) return c["fields"][name];
        return json();
    };
    struct Case {
        const char* scene;
        const char* events;  // the input script's events
        int frames;
        std::function<void(const Dumps&)> check;
    };
    const char* walkOffSideways = R"(
        {"frame": 3, "pose": {"device": "right", "position": [0.25, -0.4, 0.35], "rotation": [0, 90, 0]}},
        {"frame": 3, "vrAxis": {"controller": "RTouch", "axis": "PrimaryHandTrigger", "value": 1}},
        {"frame": 3, "vr": {"controller": "RTouch", "button": "PrimaryHandTrigger", "down": true}},
        {"frame": 60, "vr": {"controller": "RTouch", "button": "PrimaryHandTrigger", "down": false}})";
    const Case cases[] = {
        {"Waterfalls2", walkOffSideways, 300,
         [&](const Dumps& at) {
             // Below the pool's surface the view is murky; back on the start it is clear again.
             EXPECT_LT(object(at(200), "Player")["position"][1].get<double>(), -2);
             EXPECT_NEAR(at(200)["fog"]["density"].get<double>(), 0.3, 1e-6);
             EXPECT_NEAR(object(at(300), "Player")["position"][1].get<double>(), 1.7, 0.1);
             EXPECT_NEAR(at(300)["fog"]["density"].get<double>(), 0.03, 1e-6);
         }},
        {"Waterfalls2", "", 600,
         [&](const Dumps& at) {
             // A tap of B does nothing here: the hint saying to hold it stays until the
             // first hop, however long the player takes to read it.
             EXPECT_EQ(object(at(600), "Hint")["active"], true);
         }},
        {"Waterfalls", "", 300,
         [&](const Dumps& at) {
             // The debris bobs and drifts, staying on the water.
             const json a = object(at(60), "Debris0")["position"], b = object(at(300), "Debris0")["position"];
             EXPECT_GT(std::abs(a[0].get<double>() - b[0].get<double>()) + std::abs(a[1].get<double>() - b[1].get<double>()), 0.05);
             EXPECT_NEAR(b[1].get<double>(), 0.5, 1.0);
         }},
        {"Intro", "", 200,
         [&](const Dumps& at) {
             const std::string whole = "The path ends where the valley begins.";
             const std::string early = field(object(at(20), "Line1"), "UiText", "text");
             const std::string late = field(object(at(200), "Line1"), "UiText", "text");
             EXPECT_LT(early.size(), whole.size() / 2) << early;
             EXPECT_EQ(late.substr(0, whole.size()), whole);
         }},
        {"Dark", "", 120,
         [&](const Dumps& at) {
             // A lamp wavers between its limits.
             const double a = field(object(at(30), "Lamp0"), "Light", "intensity");
             const double b = field(object(at(120), "Lamp0"), "Light", "intensity");
             EXPECT_NE(a, b);
             for (double v : {a, b}) {
                 EXPECT_GE(v, 0.6);
                 EXPECT_LE(v, 1.6);
             }
         }},
        {"Xeno3", R"({"frame": 3, "pose": {"device": "right", "position": [0.25, -0.4, 0.35], "rotation": [0, 0, 0]}},
                     {"frame": 150, "vrAxis": {"controller": "RTouch", "axis": "PrimaryHandTrigger", "value": 1}},
                     {"frame": 150, "vr": {"controller": "RTouch", "button": "PrimaryHandTrigger", "down": true}},
                     {"frame": 395, "vr": {"controller": "RTouch", "button": "PrimaryHandTrigger", "down": false}},
                     {"frame": 395, "vrAxis": {"controller": "RTouch", "axis": "PrimaryHandTrigger", "value": 0}})",
         650,
         [&](const Dumps& at) {
             // Over the first bridge onto the second nest's plate: its three critters land in
             // the nest and stay there, none thrown over the rim.
             const json d = at(650);
             EXPECT_NEAR(object(d, "Player")["position"][2].get<double>(), 19, 1.5);
             EXPECT_TRUE(object(d, "Bridge2")["activeInHierarchy"].get<bool>());
             for (int i = 0; i < 3; ++i) {
                 const json p = object(d, "Critters2/Critter" + std::to_string(i))["position"];
                 SCOPED_TRACE(i);
                 ASSERT_TRUE(p.is_array());
                 EXPECT_LT(std::abs(p[0].get<double>() - 6), 1.8);
                 EXPECT_LT(std::abs(p[2].get<double>() - 18), 1.8);
                 EXPECT_GT(p[1].get<double>(), 0);
             }
         }},
        {"Fortaleza", R"({"frame": 3, "axis": {"name": "Horizontal", "value": -1}},
                         {"frame": 30, "axis": {"name": "Horizontal", "value": 0}})",
         200,
         [&](const Dumps& at) {
             // Stepping aside into the draught lifts the player off the yard, below the walls' top.
             for (int f : {100, 200}) {
                 const double y = object(at(f), "Player")["position"][1].get<double>();
                 EXPECT_GT(y, 1.7 + 1) << f;
                 EXPECT_LT(y - 1.7, 4) << f;
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        TempDir dir;
        std::string events = c.events;
        events += std::string(events.empty() ? "" : ",") + R"({"frame": )" + std::to_string(c.frames) + R"(, "quit": true})";
        dir.write("in.json", "{\"events\": [" + events + "]}");
        Result r = sendero({"run", "--headless", "--scene", c.scene, "--input", "in.json", "--store", "p.db", "--dump", "d.json",
                            "--dump-every", "10"},
                           dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
        c.check([&](int frame) {
            const fs::path f = frame == c.frames ? dir.path() / "d.json" : dir.path() / ("d.json." + std::to_string(frame));
            return json::parse(readFile(f));
        });
    }
}

TEST(Content, EveryClassIsUsedByABuiltInLevel) {
    TempDir dir;
    Result r = sendero({"classes", "--json"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    std::set<std::string> unused;
    const json listing = json::parse(r.out);
    for (const json& c : listing["classes"]) unused.insert(c["name"].get<std::string>());
    ASSERT_FALSE(unused.empty()) << r.out;
    const std::function<void(const json&)> walk = [&](const json& v) {
        if (v.is_object()) {
            if (v.contains("type") && v["type"].is_string()) unused.erase(v["type"].get<std::string>());
            for (const auto& [k, x] : v.items()) walk(x);
        } else if (v.is_array()) {
            for (const auto& x : v) walk(x);
        }
    };
    for (const auto& e : fs::recursive_directory_iterator(kContent))
        if (e.path().extension() == ".json" && e.path().parent_path().filename() != "models")
            walk(json::parse(readFile(e.path()), nullptr, true, true));
    std::string names;
    for (const std::string& n : unused) names += " " + n;
    EXPECT_TRUE(unused.empty()) << "classes no built-in level uses:" << names;
}

}  // namespace
}  // namespace sendero::testing

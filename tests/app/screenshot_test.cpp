// `sendero run --screenshot` from outside: the PNG of the last frame, its failures, and
// that headless runs without one never start EGL.
#include "app/program.h"
#include "support/test_world.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <filesystem>
#include <sstream>

namespace sendero::testing {
namespace {

namespace fs = std::filesystem;

bool noHeadlessGl(const Result& r) { return r.err.find("sendero: cannot render headless") != std::string::npos; }

TEST(Screenshot, AHeadlessRunWritesThePngOfItsLastFrame) {
    TempDir cwd;
    // Past the menu's opening fade from dark.
    Result r = sendero({"run", "--headless", "--frames", "60", "--store", "p.db", "--screenshot", "x.png"}, cwd.path());
    if (noHeadlessGl(r)) GTEST_SKIP() << r.err;
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string png = readFile(cwd.path() / "x.png");
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    int w = 0, h = 0, comp = 0;
    unsigned char* px = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(png.data()), int(png.size()), &w,
                                              &h, &comp, 3);
    ASSERT_TRUE(px) << "the file decodes";
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 720);
    // The first built-in scene, the menu hall: the camera's background above, its wooden
    // floor below (rows written from the top).
    auto at = [&](int x, int y) {
        const unsigned char* p = px + (size_t(y) * size_t(w) + size_t(x)) * 3;
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    const auto sky = at(5, 60), floor = at(640, 700);
    EXPECT_NEAR(sky[0], 26, 2);
    EXPECT_NEAR(sky[2], 31, 2);
    EXPECT_GT(floor[0], floor[1]) << "brown floor";
    EXPECT_GT(floor[1], floor[2]);
    stbi_image_free(px);
}

TEST(Screenshot, WhatCannotBeWrittenIsOneLineAndExitOne) {
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{"--frames", "0", "--screenshot", "x.png"}, "sendero: x.png: no frame was rendered\n"},
        {{"--frames", "1", "--screenshot", "no/such/dir/x.png"}, "sendero: no/such/dir/x.png: cannot write the screenshot\n"},
    };
    for (const Case& c : cases) {
        TempDir cwd;
        std::vector<std::string> args = {"run", "--headless", "--store", "p.db"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result r = sendero(args, cwd.path());
        if (noHeadlessGl(r)) GTEST_SKIP() << r.err;
        EXPECT_EQ(r.status, 1) << c.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(fs::exists(cwd.path() / "x.png"));
    }
}

TEST(Screenshot, HeadlessRunsWithoutOneNeverStartEgl) {
    // The dynamic loader names every library it loads; EGL comes in only when asked for.
    TempDir cwd;
    Result with = sendero({"run", "--headless", "--frames", "1", "--store", "p.db", "--screenshot", "x.png"}, cwd.path(),
                          "LD_DEBUG=files");
    if (noHeadlessGl(with)) GTEST_SKIP() << "no headless GL here";
    if (with.err.find("file=libEGL") == std::string::npos) GTEST_SKIP() << "the loader does not report its loads";
    Result without = sendero({"run", "--headless", "--frames", "1", "--store", "p.db"}, cwd.path(), "LD_DEBUG=files");
    EXPECT_EQ(without.status, 0);
    EXPECT_EQ(without.err.find("file=libEGL"), std::string::npos);
}


// A panel in the world: its background and text where it stands, not over the view; the
// mouse and the hand's trigger click its button (a script's pointer, pose and trigger).
TEST(Screenshot, APanelIsDrawnInTheWorldAndClickedByThePointerAndTheHand) {
    TempDir cwd;
    cwd.write("c/catalogue.json", R"({"scenes": [{"name": "Menu"}]})");
    // The eye at the origin looking along +z; the panel 2 m ahead, 1 m by 0.5 m, left of
    // the centre; the view's background is dark blue.
    cwd.write("c/scenes/Menu.json", R"({"objects": [
        {"name": "Rig", "components": [{"type": "VrCameraRig"}, {"type": "Camera", "background": [0, 0, 0.2, 1]}]},
        {"name": "Save", "position": [-0.6, 0, 2], "components": [
            {"type": "UiPanel", "size": [1, 0.5]}, {"type": "UiImage", "color": [0.8, 0, 0, 1]},
            {"type": "UiText", "text": "SAVE", "fontSize": 60, "color": [1, 1, 1, 1]},
            {"type": "Savegame"},
            {"type": "UiButton", "onClick": [{"object": "Save", "component": "Savegame", "method": "SaveGame", "args": []}]}]}]})");
    // x of a point 0.6 m left at 2 m on the 1280 x 720 frame (60 degrees high).
    cwd.write("in.json", R"({"events": [
        {"frame": 1, "pointer": {"position": [453, 360]}},
        {"frame": 2, "pointer": {"button": 0, "down": true}},
        {"frame": 3, "pointer": {"button": 0, "down": false}},
        {"frame": 4, "pose": {"device": "right", "position": [-0.6, 0, 0], "rotation": [0, 0, 0]}},
        {"frame": 6, "vr": {"controller": "RTouch", "button": "PrimaryIndexTrigger", "down": true}},
        {"frame": 7, "vr": {"controller": "RTouch", "button": "PrimaryIndexTrigger", "down": false}},
        {"frame": 7, "pointer": {"position": [1200, 700]}},
        {"frame": 7, "pose": {"device": "right", "rotation": [-60, 0, 0]}}]})");
    Result r = sendero({"run", "--headless", "--content", "c", "--input", "in.json", "--frames", "9", "--store", "p.db",
                        "--trace", "t.jsonl", "--screenshot", "x.png"},
                       cwd.path());
    if (noHeadlessGl(r)) GTEST_SKIP() << r.err;
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> saves;
    std::stringstream trace(readFile(cwd.path() / "t.jsonl"));
    for (std::string line; std::getline(trace, line);)
        if (line.find("Game saved!") != std::string::npos) saves.push_back(line.substr(0, line.find(",\"time\"")));
    ASSERT_EQ(saves.size(), 2u) << readFile(cwd.path() / "t.jsonl");
    EXPECT_NE(saves[0].find("\"frame\":2"), std::string::npos) << saves[0];
    EXPECT_NE(saves[1].find("\"frame\":6"), std::string::npos) << saves[1];

    const std::string png = readFile(cwd.path() / "x.png");
    int w = 0, h = 0, comp = 0;
    unsigned char* px = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(png.data()), int(png.size()), &w,
                                              &h, &comp, 3);
    ASSERT_TRUE(px);
    auto at = [&](int x, int y) {
        const unsigned char* p = px + (size_t(y) * size_t(w) + size_t(x)) * 3;
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    // The panel spans x 297..609, y 282..438; its text sits in the middle.
    const auto bg = at(320, 300), sky = at(800, 360), top = at(640, 40);
    EXPECT_GT(bg[0], 150) << "red background";
    EXPECT_LT(bg[2], 60);
    EXPECT_LT(sky[0], 10) << "the view's background beside it";
    EXPECT_GT(sky[2], 40);
    EXPECT_LT(top[0], 10) << "no text over the view";
    int white = 0;
    for (int y = 330; y < 390; ++y)
        for (int x = 400; x < 510; ++x)
            if (auto c = at(x, y); c[0] > 200 && c[1] > 200 && c[2] > 200) ++white;
    EXPECT_GT(white, 100) << "the text on the panel";
    stbi_image_free(px);
}

}  // namespace
}  // namespace sendero::testing

// `sendero run --screenshot` from outside: the PNG of the last frame, its failures, and
// that headless runs without one never start EGL.
#include "app/program.h"
#include "support/test_world.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <filesystem>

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

}  // namespace
}  // namespace sendero::testing

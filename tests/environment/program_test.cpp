// The presentation behaviours seen from outside, through `sendero run`: what the state
// dump shows frame by frame (fog, overlay colour, light intensity, text) and what the
// renderer draws with the fog a behaviour wrote.
#include "app/program.h"
#include "support/test_world.h"

#include <gtest/gtest.h>
#include <stb_image.h>
#include <nlohmann/json.hpp>

#include <array>
#include <filesystem>

#ifndef SENDERO_SCENES
#error "SENDERO_SCENES names tests/scenes"
#endif

namespace sendero::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

/// Runs a scene case of tests/scenes with its own input and arguments, dumping every
/// `every` frames; the dumps by frame.
std::map<int, Json> runCase(const std::string& name, int every, TempDir& cwd) {
    const fs::path dir = fs::path(SENDERO_SCENES) / name;
    // The store and the dump names are relative, so they land in the caller's temporary directory,
    // where the loop below looks for them.
    std::vector<std::string> args = {
        "run",    "--headless", "--content",    (dir / "content").string(), "--store", "p.db",
        "--dump", "d.json",     "--dump-every", std::to_string(every)};
    if (fs::exists(dir / "input.json")) {
        args.push_back("--input");
        args.push_back((dir / "input.json").string());
    }
    // One argument per line, blank lines skipped. Lines are not split at spaces, so an option and
    // its value need a line each.
    std::istringstream extra(readFile(dir / "args.txt"));
    for (std::string line; std::getline(extra, line);)
        if (!line.empty()) args.push_back(line);
    Result r = sendero(args, cwd.path());
    // A failed run is recorded but not fatal here: the dumps that were written are still returned,
    // and the caller checks their number where it matters.
    EXPECT_EQ(r.status, 0) << r.err;
    std::map<int, Json> dumps;
    for (auto& e : fs::directory_iterator(cwd.path())) {
        const std::string f = e.path().filename().string();
        // A match at position 0 makes this a prefix test. "d.json.12" then leaves "12" after seven
        // characters, which becomes key 12.
        if (f.rfind("d.json.", 0) != 0) continue;
        // Directory order is unspecified. The integer keys put the frames in numeric order, so 10
        // follows 9 and not 1.
        dumps[std::stoi(f.substr(7))] = Json::parse(readFile(e.path()));
    }
    return dumps;
}

// The result points into `dump` and is valid only as long as that lives. It is null when the
// object or the component is not there, and the first match wins.
const Json* component(const Json& dump, const std::string& path, const std::string& type) {
    for (auto& o : dump["objects"])
        if (o["path"] == path)
            for (auto& c : o["components"])
                if (c["type"] == type) return &c;
    return nullptr;
}

// Same lifetime as above: the pointer belongs to the dump passed in.
const Json* object(const Json& dump, const std::string& path) {
    for (auto& o : dump["objects"])
        if (o["path"] == path) return &o;
    return nullptr;
}

TEST(PresentationRun, TheFogFollowsTheCameraThroughTheWaterSurfaceInTheDump) {
    TempDir cwd;
    auto dumps = runCase("underwater-fog", 1, cwd);
    ASSERT_EQ(dumps.size(), 144u);
    int below = 0, above = 0;
    for (auto& [frame, d] : dumps) {
        // Frame 0 has no earlier frame to take the camera height from.
        if (frame == 0) continue;
        // The fog is decided in the update pass, before the animation moves the camera on:
        // from where the previous frame left it.
        const double y = (*object(dumps[frame - 1], "Camera"))["position"][1].get<double>();
        const Json& fog = d["fog"];
        if (y < 0) {
            ++below;
            EXPECT_EQ(fog["color"], Json::parse("[0.05, 0.2, 0.35, 1]")) << "frame " << frame;
            // The dump's decimal text parses to the same double as the literal, so no tolerance is
            // needed.
            EXPECT_EQ(fog["density"], 0.2) << "frame " << frame;
            EXPECT_TRUE(fog["enabled"].get<bool>());
        } else {
            ++above;
            EXPECT_EQ(fog["color"], Json::parse("[0.6, 0.65, 0.7, 1]")) << "frame " << frame;
            EXPECT_EQ(fog["density"], 0.01) << "frame " << frame;
        }
    }
    // Without these counts the loop could pass with the camera on one side of the surface
    // throughout.
    EXPECT_GT(below, 3);
    EXPECT_GT(above, 3);
}

TEST(PresentationRun, TheKeptOverlayDarkensAndLightensFrameByFrame) {
    TempDir cwd;
    auto dumps = runCase("fading-loader-async", 1, cwd);
    // The list below is filled in frame order and indexed as if by frame, so the run has to reach
    // frame 29 and dump each frame from 0.
    ASSERT_EQ(dumps.count(29), 1u);
    std::vector<double> alpha;
    for (auto& [frame, d] : dumps)
        alpha.push_back((*component(d, "Loader", "UiImage"))["fields"]["color"][3].get<double>());
    // Half the difference each frame from frame 2: dark by frame 11, then lighter from 15 on.
    EXPECT_EQ(alpha[1], 0.0);
    // From here alpha is 1 - 0.5^(frame - 1): 0.5, then 0.75, and 1 - 1/1024 = 0.99902 by frame
    // 11, which just passes the 0.999 below.
    EXPECT_NEAR(alpha[2], 0.5, 1e-6);
    EXPECT_NEAR(alpha[3], 0.75, 1e-6);
    EXPECT_GE(alpha[11], 0.999);
    EXPECT_NEAR(alpha[15], alpha[14] / 2, 1e-6) << "the fade-in starts in the new scene's first frame";
    // Fifteen halvings from frame 15 to 29 bring 1 down to about 0.00003.
    EXPECT_LE(alpha[29], 0.01);
    EXPECT_EQ(dumps[14]["scene"]["name"], "Menu");
    EXPECT_EQ(dumps[15]["scene"]["name"], "Cavern");
}

TEST(PresentationRun, LightsStayWithinTheirLimitsAndWaver) {
    TempDir cwd;
    auto dumps = runCase("flickering-lights", 4, cwd);
    struct Lamp {
        const char* path;
        double lo, hi;
        // Distinct intensities met so far; a light stuck at one value would leave a single entry.
        std::set<double> seen;
    } lamps[] = {{"Torch1", 0.5, 2.5, {}}, {"Torch2", 0.8, 1.6, {}}, {"Lamp", 0, 2, {}}};
    for (auto& [frame, d] : dumps)
        for (Lamp& l : lamps) {
            const double i = (*component(d, l.path, "Light"))["fields"]["intensity"].get<double>();
            EXPECT_GE(i, l.lo) << l.path << " frame " << frame;
            EXPECT_LE(i, l.hi) << l.path << " frame " << frame;
            l.seen.insert(i);
        }
    // Staying within limits alone would also pass for a steady light, so each lamp must show more
    // than ten different values.
    for (Lamp& l : lamps) EXPECT_GT(l.seen.size(), 10u) << l.path;
}

TEST(PresentationRun, TheCrateBobsByItsDistanceAndDriftsSteadily) {
    TempDir cwd;
    // Dumps are six frames apart. Six of them span 36 frames, the half second used below.
    auto dumps = runCase("floating-debris", 6, cwd);
    double lo = 1e9, hi = -1e9;
    std::vector<double> xs;
    for (auto& [frame, d] : dumps) {
        const Json& p = (*object(d, "Crate"))["position"];
        lo = std::min(lo, p[1].get<double>());
        hi = std::max(hi, p[1].get<double>());
        xs.push_back(p[0].get<double>());
    }
    // verticalDistance 0.3 at verticalSpeed 1: from its start height 0.2 up to 0.5 and back.
    EXPECT_NEAR(lo, 0.2, 0.02);
    EXPECT_NEAR(hi, 0.5, 0.02);
    // Every half second (25 physics steps) the same way along x.
    std::vector<double> half;
    // A half second holds a whole number of physics steps, so the drift between samples is even.
    // One dump interval does not, and would take in a varying number of steps.
    for (size_t i = 0; i < xs.size(); i += 6) half.push_back(xs[i]);
    // Two samples give the reference step; a third is needed for the loop to compare anything.
    ASSERT_GE(half.size(), 3u);
    const double step = half[1] - half[0];
    // A crate that stands still would have equal steps of zero, so a real drift is required first.
    EXPECT_GT(std::abs(step), 1e-3);
    for (size_t i = 2; i < half.size(); ++i) EXPECT_NEAR(half[i] - half[i - 1], step, 1e-4) << "half second " << i;
}

TEST(PresentationRun, TheCaptionGrowsLetterByLetterUntilEscapeShowsItWhole) {
    TempDir cwd;
    auto dumps = runCase("typewriter-intro", 1, cwd);
    const std::string whole = "Year 2187. The station went silent.";
    std::string before;
    for (auto& [frame, d] : dumps) {
        std::string shown = (*component(d, "Caption", "UiText"))["fields"]["text"].get<std::string>();
        // The caption ends in a full stop, so a trailing underscore can only be the cursor.
        if (!shown.empty() && shown.back() == '_') shown.pop_back();
        if (frame < 150) {
            // What is shown must be a prefix of the whole text, and an empty caption counts as
            // one.
            EXPECT_EQ(whole.compare(0, shown.size(), shown), 0) << "frame " << frame << ": " << shown;
            EXPECT_GE(shown.size(), before.size()) << "frame " << frame;
            EXPECT_LE(shown.size(), before.size() + 1) << "one character at a time, frame " << frame;
            // Holds the printed part without its cursor; after the loop it is the last text before
            // frame 150.
            before = shown;
        } else {
            EXPECT_EQ(shown, whole) << "frame " << frame;
        }
    }
    EXPECT_LT(before.size(), whole.size()) << "Escape came before the end";
    // Escape must cut into printing that is well under way, not into the start delay.
    EXPECT_GT(before.size(), 10u);
}

TEST(PresentationRun, TheRendererDrawsTheFogABehaviourWrote) {
    // A far wall under water: the thick blue fog hides it; above water it shows through.
    auto pixel = [](float cameraY) {
        TempDir cwd;
        cwd.write("content/catalogue.json", R"({"scenes": [{"name": "Lake"}]})");
        // The scene's own fog is off, so fog in the picture can only come from the Underwater
        // component.
        cwd.write("content/scenes/Lake.json", R"({"settings": {"fog": {"enabled": false}}, "objects": [
            {"name": "Water"},
            {"name": "Wall", "position": [0, 0, 40], "components": [{"type": "MeshRenderer", "mesh": "box", "color": [1, 1, 0, 1]}],
             "scale": [200, 200, 1]},
            {"name": "Eye", "position": [0, )" + std::to_string(cameraY) +
                                                  R"(, 0], "components": [{"type": "Camera"},
                {"type": "Underwater", "waterPlane": {"object": "Water"}, "fogColor": [0, 0, 1, 1], "density": 0.5}]}]})");
        Result r = sendero(
            {"run", "--headless", "--content", "content", "--frames", "3", "--store", "p.db", "--screenshot", "x.png"},
            cwd.path());
        // Minus one cannot be a colour value, so it marks a picture that was not obtained.
        std::array<int, 3> out{-1, -1, -1};
        // Checked before the status, so a machine that cannot render leads to a skip and not to a
        // failure.
        if (r.err.find("cannot render headless") != std::string::npos) return out;
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string png = readFile(cwd.path() / "x.png");
        int w = 0, h = 0, comp = 0;
        // The final 3 asks for three channels whatever the file holds, which fixes the stride used
        // below.
        unsigned char* px = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(png.data()), int(png.size()),
                                                  &w, &h, &comp, 3);
        if (!px) return out;
        // The centre pixel: in a 4 by 4 picture, (2 * 4 + 2) * 3 = byte 30.
        const unsigned char* p = px + (size_t(h / 2) * size_t(w) + size_t(w / 2)) * 3;
        // The colours are copied out before the buffer is freed.
        out = {p[0], p[1], p[2]};
        stbi_image_free(px);
        return out;
    };
    const auto under = pixel(-1), above = pixel(1);
    if (under[0] < 0) GTEST_SKIP() << "no headless GL here";
    EXPECT_LT(under[0], 10);
    EXPECT_GT(under[2], 245) << "the fog's blue";
    EXPECT_GT(above[0], 40) << "the wall's dim yellow shows above water";
    EXPECT_GT(above[1], 40);
    // The wall has no blue of its own, so a low blue value tells it apart from the fog.
    EXPECT_LT(above[2], 20);
}

}  // namespace
}  // namespace sendero::testing

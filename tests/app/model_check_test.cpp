// Models past what one file may make, seen from outside: `sendero check` reads every
// model a mesh collider or renderer names and tells each one that cannot be used, in the
// words the run uses when it meets them.
#include "app/program.h"
#include "host/render/meshes.h"
#include "support/model_files.h"
#include "support/test_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace sendero::testing {
namespace {

const std::string kIndicesPast =
    "makes more than 12582912 triangle indices once its nodes are placed (the most one model may make)";

std::vector<std::string> sortedLines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    std::sort(out.begin(), out.end());
    return out;
}

/// A scene drawing and colliding with the flooding model (on a child too) and with a sound
/// quad, and a template naming a model that is not there.
void writeGame(const TempDir& cwd) {
    const Gltf flood = instancedFlood();
    flood.write(cwd, "c/models/flood");
    Gltf("quad", 4, 6, R"([{"mesh": 0}])", "[0]").write(cwd, "c/models/quad");
    cwd.write("c/catalogue.json", R"({"scenes": [{"name": "Hall"}]})");
    cwd.write("c/scenes/Hall.json", R"({"objects": [
        {"name": "Rock", "components": [{"type": "MeshCollider", "mesh": "models/flood.gltf"},
                                        {"type": "MeshRenderer", "mesh": "models/flood.gltf"}]},
        {"name": "Floor", "components": [{"type": "MeshCollider", "mesh": "models/quad.gltf"},
                                         {"type": "MeshRenderer", "mesh": "models/quad.gltf"}],
         "children": [{"name": "Pebble", "components": [{"type": "MeshCollider", "mesh": "models/flood.gltf"}]}]}],
        "templates": {"Boulder": {"name": "Boulder", "components": [{"type": "MeshCollider", "mesh": "models/gone.obj"}]}}})");
}

TEST(ModelCheck, EveryUnusableModelIsOneLineNamingItsFileAndTheLimit) {
    TempDir cwd;
    writeGame(cwd);
    Result r = sendero({"check", "--content", "c"}, cwd.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    std::vector<std::string> expected = {"sendero: c/models/flood.gltf: cannot use it as a collision mesh: " + kIndicesPast,
                                         "sendero: c/scenes/Hall.json: /templates/Boulder/components/0/mesh: MeshCollider.mesh: "
                                         "model \"models/gone.obj\" not found"};
    if (host::render::readsModels())  // a build without a glTF reader draws no models at all
        expected.push_back("sendero: c/models/flood.gltf: cannot draw it: " + kIndicesPast);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sortedLines(r.err), expected);
}

TEST(ModelCheck, TheRunTellsTheSameLineAndGoesOn) {
    TempDir cwd;
    writeGame(cwd);
    Result r = sendero({"run", "--headless", "--content", "c", "--store", "p.db", "--frames", "3"}, cwd.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "sendero: c/models/flood.gltf: cannot use it as a collision mesh: " + kIndicesPast + "\n");
}

TEST(ModelCheck, ARendererTellsTheModelsItCannotDraw) {
    TempDir cwd;
    writeGame(cwd);
    Result r = sendero({"run", "--headless", "--content", "c", "--store", "p.db", "--frames", "2", "--screenshot", "x.png"},
                       cwd.path());
    if (r.err.find("sendero: cannot render headless") != std::string::npos) GTEST_SKIP() << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(sortedLines(r.err),
              (std::vector<std::string>{"sendero: c/models/flood.gltf: cannot draw it: " + kIndicesPast,
                                        "sendero: c/models/flood.gltf: cannot use it as a collision mesh: " + kIndicesPast}));
}

}  // namespace
}  // namespace sendero::testing

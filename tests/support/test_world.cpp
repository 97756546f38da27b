/*
 * Gives tests a game world to run in: scene files are written to a temporary folder, opened as
 * content, and a world is built over them. openScene wraps one scene's JSON in a catalogue and
 * hands it to openContent, which builds the world through makeWorld and opens the scene; step then
 * runs frames of dt, so it needs a scene opened first. The fixture is also the world's event
 * receiver, so log lines and scene changes collect in lists that tests read back.
 */
#include "support/test_world.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace sendero::testing {

namespace fs = std::filesystem;

std::vector<std::string>* Recorder::journal = nullptr;

namespace {
// Tests never open a real window or sound card, whoever runs them.
struct QuietDevices {
    // Runs before main, ahead of any device being opened. The final 0 keeps a value that is
    // already set, so a driver can still be chosen from outside.
    QuietDevices() {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        setenv("ALSOFT_DRIVERS", "null", 0);
    }
} quietDevices;
}  // namespace

std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (auto& x : v) s += x + "\n";
    return s;
}

std::vector<std::string> errorLines(const TestWorld& t) {
    std::vector<std::string> out;
    for (auto& l : t.logLines)
        if (l.rfind("error: ", 0) == 0) out.push_back(l);
    return out;
}

// Eight mono 16-bit samples at 8000 Hz, written low byte first as WAV requires. They take 16
// bytes, so the RIFF size is 36 + 16 = 52.
std::string tinyWav() {
    auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    const uint16_t samples[] = {0, 8000, 16000, 8000, 0, 0xE0C0, 0xC180, 0xE0C0};
    std::string data;
    for (uint16_t x : samples) data += u16(x);
    return "RIFF" + u32(uint32_t(36 + data.size())) + "WAVE" + "fmt " + u32(16) + u16(1) + u16(1) + u32(8000) +
           u32(16000) + u16(2) + u16(16) + "data" + u32(uint32_t(data.size())) + data;
}

TempDir::TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "sendero-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so tmpl then holds the real name.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot make a temporary folder");
    path_ = tmpl;
}

TempDir::~TempDir() {
    // The error code keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

void TempDir::write(const std::string& rel, const std::string& text) const {
    fs::path p = path_ / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

TestWorld::TestWorld(std::function<void(Registry&)> extra) {
    app::registerAll(registry);
    registry.add<Recorder>();
    if (extra) extra(registry);
    Recorder::journal = &journal;
}

TestWorld::~TestWorld() {
    world_.reset();
    // A later TestWorld may have taken the journal over; its pointer must stay.
    if (Recorder::journal == &journal) Recorder::journal = nullptr;
}

void TestWorld::makeWorld() {
    // The old world holds a pointer to physics, so it has to go before physics is replaced.
    world_.reset();
    physics = std::make_unique<host::BulletPhysics>(content.get());
    host::WorldSetup s;
    s.registry = &registry;
    s.content = content.get();
    s.store = &store;
    s.vr = vrOverride ? vrOverride : &vr;
    s.renderer = renderer;
    s.input = &input;
    s.navigation = &navigation;
    s.physics = physics.get();
    s.events = this;
    s.systems = extraSystems;
    s.feeds = extraFeeds;
    world_ = std::make_unique<host::GameWorld>(s);
}

bool TestWorld::openContent(const std::map<std::string, std::string>& files, int firstScene) {
    for (auto& [rel, text] : files) dir.write(rel, text);
    content = host::Content::open(dir.path(), registry, problems);
    if (!content) return false;
    makeWorld();
    return world_->openScene(firstScene);
}

bool TestWorld::openScene(const std::string& sceneJson, const std::vector<std::string>& others) {
    std::string cat = R"({"scenes": [{"name": "Test"})";
    std::map<std::string, std::string> files{{"scenes/Test.json", sceneJson}};
    for (auto& o : others) {
        cat += R"(, {"name": ")" + o + "\"}";
        files["scenes/" + o + ".json"] = R"({"objects": [{"name": ")" + o + R"(-root"}]})";
    }
    files["catalogue.json"] = cat + "]}";
    return openContent(files, 0);
}

void TestWorld::step(int frames) {
    for (int i = 0; i < frames; ++i) world_->runFrame(dt);
}

void TestWorld::log(bool error, std::string_view text) {
    logLines.push_back((error ? "error: " : "info: ") + std::string(text));
}

void TestWorld::scene(const std::string& name, int index, int frame, double) {
    sceneEvents.push_back({name, index, frame});
}

std::vector<std::string> TestWorld::infoLines() const {
    std::vector<std::string> out;
    for (auto& l : logLines)
        if (l.rfind("info: ", 0) == 0) out.push_back(l.substr(6));
    return out;
}

}  // namespace sendero::testing

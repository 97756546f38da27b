/*
 * Runs benchmark scenes in a game world and reduces the samples taken from it to single figures. A
 * BenchWorld keeps one content store and its optional services for life, while the world on top of
 * them can be replaced. Scene text is parsed, checked against the world and then opened, and an
 * error counted by CountingEvents up to that point makes the open fail. After stepping frames, a
 * workload can ask checkClean whether anything went wrong.
 */
#include "bench_world.h"

#include "app/types.h"
#include "host/scene_builder.h"

#include <algorithm>
#include <filesystem>
#include <utility>

namespace sendero::bench {

namespace {
template <int... K> void addCountdowns(Registry& r, std::integer_sequence<int, K...>) {
    (r.add<Countdown<K>>(), ...);
}
}  // namespace

const Registry& benchRegistry() {
    // Built once, on first use, so the pointer handed to each world stays valid from then on.
    static const Registry r = [] {
        Registry reg;
        app::registerAll(reg);
        addCountdowns(reg, std::make_integer_sequence<int, kCountdownClasses>{});
        reg.add<MarkFirst>();
        reg.add<MarkLast>();
        reg.add<Idle>();
        reg.add<Shot>();
        reg.add<Spawner>();
        reg.add<CallScheduler>();
        reg.add<Looper>();
        return reg;
    }();
    return r;
}

void CountingEvents::log(bool error, std::string_view text) {
    if (!error) return;
    // The count is tested before it rises, so the first message is kept and later ones only add to
    // the number.
    if (!errors++) firstError = text;
}

void CountingEvents::frameEnded(int) { marks.frameEnd = nowNs(); }

void CountingEvents::hostError(std::string_view text) {
    if (!errors++) firstError = text;
}

BenchWorld::BenchWorld(double frameTime, const BenchServices& services) : dt(frameTime) {
    // Scenes come as text: the folder is only a label and is never read.
    content_ = host::Content::bare(std::filesystem::temp_directory_path(), benchRegistry());
    if (services.bullet) physics_ = std::make_unique<host::BulletPhysics>(content_.get(), services.physics);
    if (services.navigation) nav_ = std::make_unique<host::RecastNavigation>();
    if (services.vr) vr_ = std::make_unique<host::SimVr>();
    resetWorld();
}

void BenchWorld::resetWorld() {
    // The old world goes before its successor is built, so the two never use the same services at
    // once. doc_ stays, which lets reopen load it into the new world.
    world_.reset();
    host::WorldSetup s;
    s.registry = &benchRegistry();
    s.content = content_.get();
    s.events = &events_;
    s.physics = physics_.get();
    s.navigation = nav_.get();
    s.vr = vr_.get();
    world_ = std::make_unique<host::GameWorld>(s);
}

// doc_ is declared after world_ and would be destroyed first, so the world is ended here while its
// document still exists.
BenchWorld::~BenchWorld() { world_.reset(); }

bool BenchWorld::open(const std::string& sceneJson, std::string& why) {
    std::vector<std::string> problems;
    auto doc = content_->sceneFromText(sceneJson, "bench.json", problems);
    if (doc) {
        const auto& p = host::checkScene(*world_, *doc);
        problems.insert(problems.end(), p.begin(), p.end());
    }
    // Stored even when null, so after a failed parse reopen fails too instead of opening an older
    // scene.
    doc_ = doc;
    return openDoc(problems, why);
}

bool BenchWorld::reopen(std::string& why) {
    std::vector<std::string> problems;
    return openDoc(problems, why);
}

bool BenchWorld::openDoc(std::vector<std::string>& problems, std::string& why) {
    // The error count is not reset between opens, so an error from an earlier scene fails this one
    // as well.
    if (doc_ && problems.empty() && world_->openScene(*doc_, 0, &problems) && events_.errors == 0) return true;
    why = !problems.empty() ? problems.front() : events_.errors ? events_.firstError : "scene cannot be opened";
    return false;
}

void BenchWorld::step(int frames) {
    for (int i = 0; i < frames; ++i) world_->runFrame(dt);
}

bool openOrSkip(benchmark::State& state, BenchWorld& w, const std::string& sceneJson) {
    std::string why;
    if (w.open(sceneJson, why)) return true;
    state.SkipWithError(why.c_str());
    return false;
}

bool reopenOrSkip(benchmark::State& state, BenchWorld& w) {
    std::string why;
    if (w.reopen(why)) return true;
    state.SkipWithError(why.c_str());
    return false;
}

bool checkClean(benchmark::State& state, const BenchWorld& w) {
    if (w.events().errors == 0) return true;
    state.SkipWithError(w.events().firstError.c_str());
    return false;
}

double Samples::median() {
    if (v_.empty()) return 0;
    // Index size / 2 is the upper middle: of 1, 2, 3, 4 it picks 3. nth_element reorders the
    // samples, so their frame order is lost.
    auto mid = v_.begin() + long(v_.size() / 2);
    std::nth_element(v_.begin(), mid, v_.end());
    return *mid;
}

double Samples::mean() const {
    if (v_.empty()) return 0;
    double sum = 0;
    for (double x : v_) sum += x;
    return sum / double(v_.size());
}

std::string sceneText(const std::string& objectsJson, const std::string& templatesJson) {
    std::string s = "{\n  \"format\": 1,\n";
    if (!templatesJson.empty()) s += "  \"templates\": {" + templatesJson + "},\n";
    s += "  \"objects\": [" + objectsJson + "\n  ]\n}\n";
    return s;
}

std::string objectJson(const std::string& name, const std::string& componentsJson) {
    return "\n    {\"name\": \"" + name + "\", \"components\": [" + componentsJson + "]}";
}

}  // namespace sendero::bench

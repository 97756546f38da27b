#pragma once
// A small world for tests: the real registry (plus test classes), content written to
// a temporary folder or given as text, scripted input, fixed frame time.
#include "app/types.h"
#include "common/behaviour.h"
#include "host/content.h"
#include "host/headless.h"
#include "host/input/input_state.h"
#include "host/input/sim_vr.h"
#include "host/navigation/recast_navigation.h"
#include "host/physics/bullet_physics.h"
#include "host/world.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sendero::testing {

/// Lines joined with newlines, for whole-journal comparisons that print well.
std::string joined(const std::vector<std::string>& v);
/// The error-level lines of a test world's log ("error: ...").
std::vector<std::string> errorLines(const class TestWorld& t);
/// Names parameterised cases by their `name` member.
struct ByName {
    template <class T> std::string operator()(const ::testing::TestParamInfo<T>& c) const { return c.param.name; }
};

/// A valid mono 16-bit WAV of a few samples, for content that names a clip.
std::string tinyWav();

/// A temporary folder, removed with its contents.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }
    void write(const std::string& rel, const std::string& text) const;

private:
    std::filesystem::path path_;
};

/// Records the hooks it receives as "label:hook" lines in a shared journal.
class Recorder final : public Behaviour {
public:
    SENDERO_CLASS(Recorder);
    std::string label;
    int updates = 0;
    static std::vector<std::string>* journal;

    template <class V> void describe(V& v) {
        v.field("label", label);
        v.field("updates", updates).priv();
        v.op("Ping", &Recorder::Ping);
        v.privOp("Hidden", &Recorder::Hidden);
    }
    void note(const char* hook) {
        if (journal) journal->push_back(label + ":" + hook);
    }
    void onCreate() override { note("create"); }
    void onStart() override { note("start"); }
    void onEnable() override { note("enable"); }
    void onDisable() override { note("disable"); }
    void onDestroy() override { note("destroy"); }
    void onUpdate() override {
        ++updates;
        note("update");
    }
    void onLateUpdate() override { note("late"); }
    void onFixedUpdate() override { note("fixed"); }
    void Ping() { note("ping"); }
    void Hidden() { note("hidden"); }
};

class TestWorld final : public host::WorldEvents {
public:
    /// extra registers further test classes.
    explicit TestWorld(std::function<void(Registry&)> extra = {});
    ~TestWorld() override;

    /// Writes files (path relative to the content folder -> text) and opens the content;
    /// the first scene of the catalogue is opened. False (with problems kept) when it cannot.
    bool openContent(const std::map<std::string, std::string>& files, int firstScene = 0);
    /// A one-scene game from scene text (the catalogue holds "Test" only, plus `others`).
    bool openScene(const std::string& sceneJson, const std::vector<std::string>& others = {});

    void step(int frames = 1);
    host::GameWorld& world() { return *world_; }
    GameObject* find(const std::string& path) { return world_->find(path); }
    template <class T> T* get(const std::string& path) {
        GameObject* o = find(path);
        return o ? o->getComponent<T>() : nullptr;
    }

    // What happened.
    std::vector<std::string> logLines;  ///< "info: text" / "error: text"
    std::vector<std::string> problems;  ///< content and host errors ("sendero: ...")
    struct SceneEvent {
        std::string name;
        int index, frame;
    };
    std::vector<SceneEvent> sceneEvents;
    int quits = 0;
    std::vector<std::string> infoLines() const;
    std::vector<std::string> journal;  ///< Recorder hooks

    host::InputState input;
    host::SimVr vr;
    host::MemoryStore store;
    host::RecastNavigation navigation;  ///< outlives the worlds, so its mesh cache spans them
    std::unique_ptr<host::BulletPhysics> physics;  ///< made with the world, on its content
    Registry registry;
    /// Further systems and input feeds the next world is made with (set before opening).
    std::vector<host::HostSystem*> extraSystems;
    std::vector<host::InputFeed*> extraFeeds;
    /// A headset in place of the simulated one, and a renderer (none: nothing is drawn).
    host::VrSystem* vrOverride = nullptr;
    host::RenderSystem* renderer = nullptr;
    double dt = 1.0 / 72.0;
    TempDir dir;
    std::unique_ptr<host::Content> content;

    // WorldEvents
    void log(bool error, std::string_view text) override;
    void scene(const std::string& name, int index, int frame, double time) override;
    void quit() override { ++quits; }
    void hostError(std::string_view text) override { problems.emplace_back(text); }

private:
    void makeWorld();
    std::unique_ptr<host::GameWorld> world_;
};

}  // namespace sendero::testing

#pragma once
// One run of the game: the content, the backends chosen for it and the world that
// runs on them. A reload reads the content again and opens the current scene from
// it in a fresh world; when the new content has problems the running world stays.
#include "app/cli.h"
#include "host/audio/openal_audio.h"
#include "host/content.h"
#include "host/input/input_script.h"
#include "host/input/input_state.h"
#include "host/input/input_writer.h"
#include "host/input/sim_vr.h"
#include "host/world.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sendero {
class Registry;
class ProgressStore;
}
namespace sendero::host {
class BulletPhysics;
class GlRenderer;
class OpenXrVr;
class StereoRenderer;
class RecastNavigation;
}

namespace sendero::app {

class ScriptFeed;

struct PlaySetup {
    const Registry* registry = nullptr;
    std::string dir;  ///< the content folder
    ProgressStore* store = nullptr;
    host::GlRenderer* renderer = nullptr;       ///< null: nothing is drawn
    host::WorldEvents* events = nullptr;
    std::unique_ptr<host::OpenAlAudio> audio;  ///< null: the silent stand-in
    const host::InputScript* script = nullptr;
    std::string scriptFile;
    uint64_t seed = 1;
    /// Told of each new world before its scene opens, and of none before one goes (the
    /// trace reads the frame and time of the world it is told of).
    std::function<void(const host::GameWorld*)> worldChanged;
};

class Play {
public:
    Play(PlaySetup setup, std::unique_ptr<host::Content> content, HeadsetModel model);
    ~Play();
    Play(const Play&) = delete;
    Play& operator=(const Play&) = delete;

    /// A real headset for every world from now on, drawn through the stereo wrapper; the
    /// simulated headset (vr()) stands in once it goes.
    void useHeadset(std::unique_ptr<host::OpenXrVr> xr, std::unique_ptr<host::StereoRenderer> stereo);
    host::OpenXrVr* headset() { return xr_.get(); }
    /// A feed sampled before the script's (the window).
    void addFeed(host::InputFeed* f) { feeds_.push_back(f); }
    /// Opens a scene by build index in a fresh world; false when it does not load.
    bool open(int buildIndex);
    /// Reads the content folder again and opens the current scene from it. False, with
    /// one line per problem, when the folder or the scene has problems: the running
    /// world is left as it was.
    bool reload(std::vector<std::string>& problems);

    host::GameWorld& world() { return *world_; }
    const host::GameWorld& world() const { return *world_; }
    host::InputState& input() { return input_; }
    host::SimVr& vr() { return vr_; }
    host::InputWriter& writer() { return writer_; }
    const host::Content& content() const { return *content_; }

private:
    void build();

    PlaySetup setup_;
    std::unique_ptr<host::Content> content_;
    host::InputState input_;
    host::SimVr vr_;
    host::InputWriter writer_{input_, &vr_};
    std::unique_ptr<host::RecastNavigation> navigation_;
    std::unique_ptr<host::BulletPhysics> physics_;
    std::unique_ptr<ScriptFeed> script_;
    std::vector<host::InputFeed*> feeds_;
    std::unique_ptr<host::OpenXrVr> xr_;
    std::unique_ptr<host::StereoRenderer> stereo_;
    std::unique_ptr<host::GameWorld> world_;
};

}  // namespace sendero::app

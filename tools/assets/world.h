#pragma once
// Building blocks of the built-in levels and of their part of the autoplay script.
#include <nlohmann/json.hpp>

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace assets {

using J = nlohmann::ordered_json;

J v3(float x, float y, float z);
J rgba(float r, float g, float b, float a = 1);
J objRef(const std::string& path);
J objRef(const std::string& path, const std::string& component);
J clip(const std::string& file);
J clips(std::initializer_list<const char*> files);
J tmpl(const std::string& name);
J comp(const std::string& type, J fields = J::object());
J object(const std::string& name, J position, J components, J children = J::array());

enum class Surface { Wood, Metal, Grass, Stone, Water };

/// The player rig's options: the core's mode and what rides on the rig.
struct RigOptions {
    RigOptions& with(const std::string& m) { mode = m; return *this; }
    RigOptions& riding(J e) { extra = std::move(e); return *this; }
    RigOptions& coreFields(J c) { core = std::move(c); return *this; }
    RigOptions& armed(const std::string& g) { gun = g; return *this; }
    RigOptions& steps(const std::string& t) { terrainSteps = t; return *this; }
    RigOptions& onHead(J e) { head = std::move(e); return *this; }
    /// The rig walks by the first-person controller instead of the VR movement core.
    RigOptions& firstPerson(J fields = J::object()) { fps = std::move(fields); return *this; }
    std::string mode = "Grounded";
    float yaw = 0;
    J extra = J::array();       ///< further behaviours on the rig object
    J core = J::object();       ///< further core fields
    J head = J::array();        ///< further behaviours on the camera's object
    J fps = nullptr;            ///< the first-person controller's fields, when it walks the rig
    std::string gun;            ///< "" | "Dispara" | "disparador"
    std::string terrainSteps = "grass";  ///< grass | water: the steps of untagged ground
    bool aimLine = false;                ///< the level gets the arc line and marker a teleport aims with
};

struct Scene {
    explicit Scene(std::string n) : id(std::move(n)) {}
    std::string id;
    J settings = J::object();
    J objects = J::array();
    J templates = J::object();

    /// The root object of that name (added earlier).
    J& root(const std::string& n) {
        for (J& o : objects)
            if (o["name"] == n) return o;
        throw std::runtime_error("no root object " + n);
    }
    J& add(J o) {
        objects.push_back(std::move(o));
        return objects.back();
    }
    /// A floor whose top centre is `top`; tagged and drawn by its surface.
    J& floor(const std::string& name, J top, float sx, float sz, Surface s, bool walkable = false, float thick = 1);
    void sun(float pitch = 50, float yaw = -30, float intensity = 1);
    /// The settings, the sun (pitch, yaw, intensity; empty for the default), the music and
    /// the hint every level opens with.
    void opening(J sceneSettings, const std::vector<float>& sunAngles, const std::string& musicClip, float volume,
                 const std::string& hintText);
    void opening(J sceneSettings, const std::vector<float>& sunAngles, const std::string& musicClip,
                 const std::string& hintText) {
        opening(std::move(sceneSettings), sunAngles, musicClip, 0.35f, hintText);
    }
    void music(const std::string& clipFile, float volume = 0.35f);
    void hint(const std::string& name, const std::string& text, int size = 22, bool active = true);
    /// The rig at `spawn` (eye height), an empty "Spawn" where falls lead back to.
    void player(J spawn, const RigOptions& o);
    /// A portal at `pos` facing -z; walking in switches on a child with `loader`.
    void exitPortal(J pos, float yaw, const std::string& loader, const std::string& name = "Exit",
                    J color = rgba(1, 1, 1));
    /// A beacon whose volume saves the level when the player touches it.
    void checkpoint(J pos);
    /// A trigger slab under the level: whatever falls in goes back to Spawn.
    void abyss(float y, float size = 200);
    void teleportAim();  ///< the arc line and the marker an arc teleport needs
    /// What most levels end with: the rig at the origin, a checkpoint beacon at `beacon`, the
    /// fall volume at `abyssY`, and the exit to `loader`.
    void standardRig(const RigOptions& rig, J beacon, float abyssY, J exit, float exitYaw, const std::string& loader);
    /// A crawler chasing the player on the navigation mesh; touching it restarts the level.
    J crawler(const std::string& name, J pos, bool stoppedByNoise = false, const std::string& stopper = "");
};

/// One level's part of the autoplay script, in frames from the level's first frame.
class Play {
public:
    int t = 3;  ///< the core takes two frames to find its rig
    std::vector<std::pair<int, J>> events;

    void wait(int frames) { t += frames; }
    void at(J e) { events.push_back({t, std::move(e)}); }
    void button(const std::string& controller, const std::string& b, bool down);
    void press(const std::string& controller, const std::string& b, int holdFrames = 2);
    void axis1(const std::string& controller, const std::string& a, float v);
    void axis2(const std::string& controller, const std::string& a, float x, float y);
    void pose(const std::string& device, J position, J rotation);
    /// The right hand pointing at yaw (relative to the rig) and pitch (negative is up).
    void aim(float yaw, float pitch = 0);
    /// Holds the grip fully for `frames` frames (walk or fly where the hand points).
    void walk(int frames);
    void key(const std::string& name, bool down);
    void legacyAxis(const std::string& name, float v);
    void pointer(int b, bool down);
    void legacyButton(const std::string& name, bool down);
    void shoot();  ///< one pull of the right index trigger
    void snapTurn(bool right);
    /// One teleport with A: the hand aimed at yaw and pitch, A held `aimFrames` frames and
    /// let go, then `settle` frames for the fade, the nudge and the drop onto the floor.
    void teleport(float yaw, float pitch, int aimFrames, int settle);
    /// Right hand positions in the tracking space, one a frame, from `from` to `to` in
    /// `frames` steps (a flick, a pull).
    void sweep(J from, J to, int frames);
    /// One pull of the world: the grip held while the right hand comes back 60 cm, then
    /// the hand reaches ahead again with the grip let go.
    void pull();
    /// A throw teleport with A: a seed taken into the hand, swung forward and let go; A
    /// again once it has landed goes there.
    void throwSeed();
};

/// A rig that arc-teleports with the scene's "AimLine" and "Marker"; `fields` are the
/// teleport's own settings.
RigOptions teleporting(J fields = J::object());

/// `n` teleports straight ahead with the hand pitched at `pitch`, aiming `aimFrames`
/// frames and settling `settle` frames after each, then a walk of `walkAfter` metres.
Play hops(int n, float pitch, int aimFrames, float walkAfter, int settle = 40);

/// A level's script that walks straight ahead `metres` (and a little more) to the exit.
Play walkOn(float metres);

/// Six shots with the hand pitched at `pitch`, then the walk of walkOn(metres).
Play shootThenWalk(float pitch, float metres);

/// Frames a walk from rest needs to cover `metres` with the built-in rig's speed.
int walkFrames(float metres);

/// A floating UI panel at `pos`, turned by `yaw`, `size` metres wide and high: its
/// background, its label and a button making `click` (one wiring call).
J uiPanel(const std::string& name, J pos, float yaw, float width, float height, const std::string& label, int fontSize,
          J background, J click);
/// One wiring call: object, component, method, no arguments.
J wiringCall(const std::string& object, const std::string& component, const std::string& method,
             J args = J::array());

}  // namespace assets

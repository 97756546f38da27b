#pragma once
// Building blocks for levels of several stages: lanes of floor between corners, gates that
// open a while after a plate is stepped on, a second checkpoint along the way, hints that
// change as the player gets on, and a script helper that walks from corner to corner.
#include "world.h"

#include <string>
#include <vector>

namespace assets {

/// An axis-aligned strip of floor from (x0, z0) to (x1, z1) at height `top`, `width` wide
/// and reaching `width` / 2 past both ends so that lanes meeting at a corner overlap.
J& lane(Scene& s, const std::string& name, float x0, float z0, float x1, float z1, float top, float width, Surface surface,
        bool walkable = false);

/// A block of the wall model with a collider, centred at c.
J block(const std::string& name, J c, float sx, float sy, float sz);

/// A trigger volume at c of size `size` carrying `behaviours`.
J triggerZone(const std::string& name, J c, J size, J behaviours, J children = J::array());

/// A point light; with lo < hi it wavers between the two like a flame.
J pointLamp(const std::string& name, J pos, J color, float intensity, float range, float lo = 0, float hi = 0);

/// A door (a wall block centred at `door`) and a plate at `plate` (floor height) before it:
/// stepping on the plate beeps and the door is gone four seconds later. The door spans x,
/// or z with `acrossX` (a way that runs along x).
void plateGate(Scene& s, const std::string& name, J plate, J door, float doorWidth, float doorHeight, float doorDepth = 0.6f,
               bool acrossX = false);

/// A second save point along the way: a beacon whose own volume, 3 m across, saves the level.
void waypointSave(Scene& s, const std::string& name, J pos);

/// A volume that, entered by the player, shows the hint `next` and hides `current`.
void hintSwap(Scene& s, const std::string& name, J c, J size, const std::string& current, const std::string& next);

/// A volume that shows the hint `next` and hides every one of `others`: a player back at
/// the start after a fall, or one who skipped a volume, still sees one hint at a time.
void hintStage(Scene& s, const std::string& name, J c, J size, const std::string& next,
               const std::vector<std::string>& others);

/// A volume that plays `clipFile` once each time the player walks into it.
void soundSpot(Scene& s, const std::string& name, J c, J size, const std::string& clipFile);

/// The scripted player's idea of where the rig stands and which way it faces (yaw 0 is +z,
/// 90 is +x), so a level's script can walk from corner to corner.
struct Course {
    Play& p;
    float x = 0, z = 0, yaw = 0;
    bool moving = false;  ///< the core has walked before: the next walk is at full speed at once
    explicit Course(Play& play, float x0 = 0, float z0 = 0, float yaw0 = 0) : p(play), x(x0), z(z0), yaw(yaw0) {}
    /// Points the hand at (x1, z1) and holds the grip until the rig is there.
    void walkTo(float x1, float z1, int extraFrames = 0);
    /// Snap turns (45 degrees each, right when positive) on the stick.
    void snap(int turns);
    /// `n` blinks with B along the world heading `heading` (the hand level), each
    /// `distance` metres from the hand; with `hold` the button is held to aim and let go.
    void blink(float heading, int n, float distance, bool hold = false);
    /// The hand's yaw relative to the rig that points at (x1, z1).
    float yawTo(float x1, float z1) const;
};

/// The scripted player flying (the core in Flight): straight lines from point to point.
struct Flyer {
    Play& p;
    float x, y, z;
    bool moving = false;
    Flyer(Play& play, float x0, float y0, float z0) : p(play), x(x0), y(y0), z(z0) {}
    /// Points the hand at (x1, y1, z1) (the rig's eye there) and holds the grip until it is.
    void flyTo(float x1, float y1, float z1, int extraFrames = 0);
};

}  // namespace assets

#pragma once
// Building blocks of the longer levels from the gun range to the last stand: the scripted
// player's whereabouts (for walking, aiming and teleport hops), hints that change as the
// player gets on, a second checkpoint, locks to shoot and doors that open a while later.
#include "world.h"

#include <string>

namespace assets::stages {

struct Point {
    float x = 0, y = 0, z = 0;
};

/// The scripted player of one level: where the rig stands, so walks, shots and hops can
/// be given as places. The rig keeps facing +z (the levels turn by the hand, not the rig).
class Mover {
public:
    explicit Mover(Play& p, float x = 0, float z = 0, float floorY = 0) : p_(p), at_{x, floorY + kEye, z} {}
    Point at() const { return at_; }
    /// Holds the grip with the hand pointing at (x, z) until the rig is there. The core
    /// keeps its speed between walks, so only the first walk of a level speeds up.
    void walkTo(float x, float z, int extra = 0);
    /// The right hand pointed at a point of the world.
    void aimAt(float x, float y, float z);
    /// `shots` pulls of the trigger at a point of the world.
    void shootAt(float x, float y, float z, int shots = 1);
    /// A walk to (x, z) with the trigger pulled every `every` frames on the way: the gun
    /// points where the rig goes.
    void walkFiring(float x, float z, int every = 12);
    /// Where an arc from the hand at (yaw, pitch) meets a floor whose top is at `floorY`.
    Point arcLanding(float yaw, float pitch, float floorY) const;
    /// Where the straight beam from the hand at (yaw, pitch) meets a floor at `floorY`.
    Point beamLanding(float yaw, float pitch, float floorY) const;
    /// A teleport with A: aimed for `aimFrames`, let go, and `settle` frames for the fade
    /// and the drop; the rig is then above `landing`.
    void hop(float yaw, float pitch, Point landing, int aimFrames = 6, int settle = 40);
    /// Stands still (reading, waiting for a door or a wave).
    void wait(int frames) { p_.wait(frames); }
    Play& play() { return p_; }

    static constexpr float kEye = 1.7f;

private:
    Point hand() const;
    Play& p_;
    Point at_;
    bool moving_ = false;
};

/// The hand's direction at (yaw, pitch) degrees, pitch negative upwards.
Point direction(float yaw, float pitch);

/// A volume that, once the player walks in, shows `text` and hides the hint at `hide`
/// (a path; empty for none). The new hint is the zone's child "Text".
J hintZone(const std::string& name, J centre, J size, const std::string& text, const std::string& hide, int fontSize = 20);

/// A second beacon further on: touching it saves the level again. A fall or a catch still
/// brings the player back to the level's start, as in every level; `fallsHere` makes later
/// falls lead back to the beacon instead (the level's "Abyss" switched off and one leading
/// to the beacon switched on), which no built-in level uses.
void secondCheckpoint(Scene& s, J pos, float abyssY, bool fallsHere = false);

/// A target that, hit by a shot, switches `opens` off (a gate, a bar) with a beep.
J lockTarget(const std::string& name, J pos, const std::string& opens, J colour);

/// Switched on, it grinds `door` open four seconds later.
J slowOpener(const std::string& name, const std::string& door);

/// Switched on, it switches `target` on eight seconds later (two four-second steps: the
/// child "Release" in between).
J countdown(const std::string& name, const std::string& target);

/// A trigger plate on the floor at (x, z) switching `target` on as the player steps on it.
void plate(Scene& s, const std::string& name, float x, float y, float z, const std::string& target);

}  // namespace assets::stages

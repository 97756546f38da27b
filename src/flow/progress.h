#pragma once
// The reached level: the active scene's build index under "Level" in the progress store.
#include "common/behaviour.h"

namespace sendero::flow {

class ProgressBase : public Behaviour {
public:
    template <class V> void describe(V&) {}

protected:
    /// Stores the active scene's build index, flushes, then says so (only once it is written).
    void saveProgress();
    /// Requests the saved level (0 when none), then says so.
    void loadProgress();
};

class Savegame final : public ProgressBase {
public:
    SENDERO_CLASS(Savegame);
    template <class V> void describe(V& v) {
        v.about("Stores the active scene's build index under \"Level\" when scene wiring calls SaveGame");
        v.op("SaveGame", &Savegame::SaveGame);
    }
    void SaveGame() { saveProgress(); }
};

class Savegame2 final : public ProgressBase {
public:
    SENDERO_CLASS(Savegame2);
    template <class V> void describe(V& v) { v.about("Stores the active scene's build index under \"Level\" when it starts"); }
    void onStart() override { saveProgress(); }
};

class Loadgame final : public ProgressBase {
public:
    SENDERO_CLASS(Loadgame);
    template <class V> void describe(V& v) {
        v.about("Loads the level stored under \"Level\" (0 when none) when scene wiring calls LoadGame");
        v.op("LoadGame", &Loadgame::LoadGame);
    }
    void LoadGame() { loadProgress(); }
};

class Loadgame2 final : public ProgressBase {
public:
    SENDERO_CLASS(Loadgame2);
    template <class V> void describe(V& v) { v.about("Loads the level stored under \"Level\" (0 when none) when it starts"); }
    void onStart() override { loadProgress(); }
};

}  // namespace sendero::flow

#pragma once
// Level changes: start loaders (one class per scene they load), the "Player" volume
// that loads "Green2", a countdown into "level 2", and quitting.
#include "common/behaviour.h"
#include "common/components.h"
#include "common/fixed_string.h"

#include <string_view>

namespace sendero::flow {

/// Loads its scene by name as soon as it starts.
template <FixedString Scene> class StartLoader : public Behaviour {
public:
    template <class V> void describe(V& v) { v.about("Loads the scene \"" + std::string(Scene.view()) + "\" as soon as it starts"); }
    void onStart() override { scenes().loadByName(Scene.view()); }
};

#define SENDERO_START_LOADER(Name)              \
    class Name final : public StartLoader<#Name> { \
    public:                                     \
        SENDERO_CLASS(Name);                    \
    };

SENDERO_START_LOADER(Bitgun)
SENDERO_START_LOADER(Complex)
SENDERO_START_LOADER(Complex01)
SENDERO_START_LOADER(Complex2)
SENDERO_START_LOADER(Complex3)
SENDERO_START_LOADER(Complex4)
SENDERO_START_LOADER(Complex5)
SENDERO_START_LOADER(Complex6)
SENDERO_START_LOADER(Dark)
SENDERO_START_LOADER(Dungeon)
SENDERO_START_LOADER(Fortaleza)
SENDERO_START_LOADER(Green1)
SENDERO_START_LOADER(Green2)
SENDERO_START_LOADER(GreenHELL)
SENDERO_START_LOADER(GreenHELL2)
SENDERO_START_LOADER(GreenHELL3)
SENDERO_START_LOADER(GreenHELL4)
SENDERO_START_LOADER(Inicio)
SENDERO_START_LOADER(Intro)
SENDERO_START_LOADER(MenuExtras)
SENDERO_START_LOADER(Open)
SENDERO_START_LOADER(Outro)
SENDERO_START_LOADER(Waterfalls)
SENDERO_START_LOADER(Waterfalls2)
SENDERO_START_LOADER(Waterfalls3)
SENDERO_START_LOADER(Xeno1)
SENDERO_START_LOADER(Xeno2)
SENDERO_START_LOADER(Xeno3)
SENDERO_START_LOADER(Xeno4)
SENDERO_START_LOADER(XenoINTRO)
#undef SENDERO_START_LOADER

/// A trigger volume that loads "Green2" when an object tagged "Player" enters.
class Green2Collider final : public Behaviour {
public:
    SENDERO_CLASS(Green2Collider);
    template <class V> void describe(V& v) {
        v.about("Loads \"Green2\" when a collider tagged \"Player\" enters its trigger");
        v.template needs<Collider>("Collider (the trigger volume)");
    }
    void onTriggerEnter(Collider& other) override {
        if (other.gameObject().compareTag("Player")) scenes().loadByName("Green2");
    }
};

/// Counts its timer down in scaled game time, then loads "level 2" every frame.
class SceneonTimer final : public Behaviour {
public:
    SENDERO_CLASS(SceneonTimer);
    float timer = 10.0f;  ///< the time still to wait [Units: s] [Limit: any; 0 or less loads at the first update]

    template <class V> void describe(V& v) {
        v.about("Counts timer down in game time, then loads \"level 2\"");
        v.field("timer", timer).about("seconds still to wait; 0 or less loads at the first update");
    }
    void onUpdate() override {
        timer -= time().deltaTime;
        if (timer > 0) return;
        scenes().loadByName("level 2");
    }
};

/// Asks the application to quit, every frame.
class exit final : public Behaviour {
public:
    SENDERO_CLASS(exit);
    template <class V> void describe(V& v) { v.about("Asks the application to quit, every frame"); }
    void onUpdate() override { scenes().quit(); }
};

}  // namespace sendero::flow

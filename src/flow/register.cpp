/*
 * Adds the concrete flow behaviours to the caller's registry, one call per class.
 */
#include "flow/register.h"

#include "flow/display_settings.h"
#include "flow/load_operations.h"
#include "flow/loaders.h"
#include "flow/progress.h"

namespace sendero::flow {

// The shared bases StartLoader, GoRefreshRate and ProgressBase are not added, only final classes.
void registerTypes(Registry& r) {
    // A class made with SENDERO_START_LOADER also needs its own line here, since the macro defines
    // it but adds nothing to the registry.
    r.add<Bitgun>();
    r.add<Complex>();
    r.add<Complex01>();
    r.add<Complex2>();
    r.add<Complex3>();
    r.add<Complex4>();
    r.add<Complex5>();
    r.add<Complex6>();
    r.add<Dark>();
    r.add<Dungeon>();
    r.add<Fortaleza>();
    r.add<Green1>();
    r.add<Green2>();
    r.add<GreenHELL>();
    r.add<GreenHELL2>();
    r.add<GreenHELL3>();
    r.add<GreenHELL4>();
    r.add<Inicio>();
    r.add<Intro>();
    r.add<MenuExtras>();
    r.add<Open>();
    r.add<Outro>();
    r.add<Waterfalls>();
    r.add<Waterfalls2>();
    r.add<Waterfalls3>();
    r.add<Xeno1>();
    r.add<Xeno2>();
    r.add<Xeno3>();
    r.add<Xeno4>();
    r.add<XenoINTRO>();
    r.add<Green2Collider>();
    r.add<SceneonTimer>();
    r.add<exit>();
    r.add<Savegame>();
    r.add<Savegame2>();
    r.add<Loadgame>();
    r.add<Loadgame2>();
    r.add<LoadOperations>();
    r.add<RenderScale>();
    // Both inherit the same 72 Hz behaviour unchanged, yet are added as separate types.
    r.add<Setentaydos>();
    r.add<SeventyTwo>();
}

}  // namespace sendero::flow

#include "flow/progress.h"

namespace sendero::flow {

namespace {
constexpr const char* kLevelKey = "Level";
}

void ProgressBase::saveProgress() {
    store().setInt(kLevelKey, scenes().activeSceneIndex());
    // A refused write is the store's to report and retry; the game must not claim it.
    if (store().flush()) log().info("Game saved!");
}

void ProgressBase::loadProgress() {
    scenes().loadByIndex(store().getInt(kLevelKey, 0));
    log().info("Game loaded!");
}

}  // namespace sendero::flow

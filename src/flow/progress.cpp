#include "flow/progress.h"

namespace sendero::flow {

namespace {
constexpr const char* kLevelKey = "Level";
}

void ProgressBase::saveProgress() {
    store().setInt(kLevelKey, scenes().activeSceneIndex());
    store().flush();
    log().info("Game saved!");
}

void ProgressBase::loadProgress() {
    scenes().loadByIndex(store().getInt(kLevelKey, 0));
    log().info("Game loaded!");
}

}  // namespace sendero::flow

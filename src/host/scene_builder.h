#pragma once
// Turns scene and template objects (JSON) into live objects of a world.
#include "host/content.h"
#include "host/world.h"

#include <string>
#include <vector>

namespace sendero::host {

/// Builds the objects of a JSON array detached from the world (no hooks run);
/// problems are added to `problems`. The caller makes them live or discards them.
std::vector<ObjectImpl*> buildObjects(GameWorld& w, const Json& objects, const std::string& file,
                                      const std::string& pointer, const TemplateScope& scope,
                                      std::vector<std::string>& problems, size_t maxObjects,
                                      std::vector<std::string>* warnings = nullptr,
                                      std::vector<std::string>* notes = nullptr);

/// Builds one detached copy of a template.
std::vector<ObjectImpl*> buildTemplate(GameWorld& w, const TemplateAsset& t, std::vector<std::string>& problems);

/// A detached copy of a sound template made from its spawn plan, with no JSON read and
/// no text built; nullptr when the template has no plan (the caller builds it instead).
ObjectImpl* spawnFromPlan(GameWorld& w, const TemplateAsset& t);

/// Checks a template once (by building and discarding a copy); its problems stay cached.
/// Templates it refers to are checked first, without recursion, however long the chain.
const std::vector<std::string>& checkTemplate(GameWorld& w, const TemplateAsset& t);

/// A scene's "objects" (an empty array when it has none), by reference: a copy of a
/// hostile document would be made recursively.
const Json& sceneObjects(const SceneDoc& doc);

/// Checks a scene document once; its problems stay cached.
const std::vector<std::string>& checkScene(GameWorld& w, SceneDoc& doc);

}  // namespace sendero::host

#pragma once
// Content on disk: the scene catalogue, scene files, templates and asset paths.
// Loading is strict and reports every problem as "sendero: <file>: <pointer>: ...".
#include "common/assets.h"
#include "common/describe.h"
#include "common/host.h"
#include "common/registry.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sendero::host {

/// Limits on what a content file may hold, so hostile files are refused quickly.
struct ContentLimits {
    size_t maxFileBytes = 32u << 20;
    int maxDepth = 256;           ///< JSON nesting
    size_t maxObjects = 100000;   ///< per scene or template
    /// Parsed catalogue scenes kept for the next load, the most recently opened first: the
    /// current level, the one before it (a back-and-forth, a return to the menu) and two
    /// more. Each is its JSON tree and its templates, some tens of KiB for a level.
    size_t cachedScenes = 4;
    /// Decoded clips kept for the next loads, the most recently asked for first, up to this
    /// many bytes of samples (8 s of mono music at 22,050 Hz is 350 KiB). Clips in use
    /// stay in any case, shared with the components that name them.
    size_t cachedClipBytes = 1u << 20;
};

/// Reads a JSON file with comments; nullopt with problems added when it cannot.
std::optional<Json> readJsonFile(const std::filesystem::path& file, const std::string& label,
                                 const ContentLimits& limits, std::vector<std::string>& problems);
/// Parses JSON text under the same limits. A key given twice in one object is a problem,
/// but the document is still returned so that the rest of it can be checked.
std::optional<Json> parseJsonText(std::string_view text, const std::string& label, const ContentLimits& limits,
                                  std::vector<std::string>& problems);

class Content;
struct SceneDoc;
struct SceneTemplates;

/// Templates visible from one scene: its own, then the content's shared ones.
struct TemplateScope {
    Content* content = nullptr;
    SceneTemplates* scene = nullptr;  ///< its scene's templates; null for a shared template
};

}  // namespace sendero::host

namespace sendero {
class TemplateAsset {
public:
    std::string name;
    std::string file;     ///< label for messages
    std::string pointer;  ///< where the object sits in its file
    std::shared_ptr<const Json> document;
    const Json* object = nullptr;
    host::TemplateScope scope;
    std::vector<std::string> readProblems;  ///< of its file, found while reading it
    // Checked once, on first use.
    mutable bool checked = false, checking = false;
    mutable std::vector<std::string> problems;
    /// What loads but will fail when it runs, and the companions attaching added (found by the check).
    mutable std::vector<std::string> warnings, notes;
    mutable std::string cause;  ///< the problem a reference to it quotes
    /// How to make a copy without reading the JSON again; made on first spawn when the
    /// template allows it (see scene_builder.cpp).
    mutable std::shared_ptr<const struct SpawnPlan> plan;
    mutable bool planned = false;
};
}  // namespace sendero

namespace sendero::host {
using sendero::TemplateAsset;


/// The templates of one scene document. A pointer to any of them shares ownership of
/// all (they may name each other) and not of the document, so a template that an object
/// kept across a scene change still finds its siblings after the cache let the scene go.
struct SceneTemplates : std::enable_shared_from_this<SceneTemplates> {
    std::map<std::string, TemplateAsset, std::less<>> byName;
    /// The named one, sharing the whole table; null when there is none.
    std::shared_ptr<TemplateAsset> find(std::string_view name);
};

struct SceneDoc {
    std::string name;
    std::string file;  ///< label for messages
    std::shared_ptr<const Json> document;
    SceneSettings settings;
    /// Its templates by name, each sharing ownership of `table`.
    std::map<std::string, std::shared_ptr<TemplateAsset>, std::less<>> templates;
    std::shared_ptr<SceneTemplates> table;
    bool checked = false;
    std::vector<std::string> problems;  ///< of the last check
    std::vector<std::string> warnings, notes;  ///< of the last check: see TemplateAsset
};

class Content {
public:
    struct Entry {
        std::string name;
        std::string file;  ///< relative to the content folder
    };

    /// Opens a content folder and reads its catalogue.
    static std::unique_ptr<Content> open(const std::filesystem::path& dir, const Registry& registry,
                                         std::vector<std::string>& problems, ContentLimits limits = {});
    /// Content without a catalogue (tests build scenes from text).
    static std::unique_ptr<Content> bare(const std::filesystem::path& dir, const Registry& registry);

    const std::vector<Entry>& scenes() const { return scenes_; }
    std::optional<int> indexOf(std::string_view name) const;
    const Registry& registry() const { return registry_; }
    const ContentLimits& limits() const { return limits_; }
    const std::filesystem::path& dir() const { return dir_; }

    /// The parsed scene at a build index; null with problems when it cannot be read. The
    /// last `ContentLimits::cachedScenes` clean ones are kept, so opening one of them
    /// again neither reads nor checks it again.
    std::shared_ptr<SceneDoc> scene(int index, std::vector<std::string>& problems);
    /// Build indices of the scenes kept, the most recently asked for first.
    std::vector<int> cachedScenes() const;
    /// A scene document from text (tests) or a file outside the catalogue; not cached
    /// (the caller keeps it).
    std::shared_ptr<SceneDoc> sceneFromText(std::string_view text, const std::string& label,
                                            std::vector<std::string>& problems);
    /// A template of the content's templates folder.
    std::shared_ptr<TemplateAsset> sharedTemplate(std::string_view name, std::string& why);
    std::vector<std::string> sharedTemplateNames() const;
    /// A template visible from a scope.
    std::shared_ptr<TemplateAsset> findTemplate(const TemplateScope& scope, std::string_view name, std::string& why);
    /// A clip by content path, decoded once while anything holds it (see cachedClipBytes).
    std::optional<ClipRef> clip(std::string_view path, std::string& why);
    /// Paths of the clips kept for the next loads, the most recently asked for first.
    std::vector<std::string> cachedClips() const;

    /// A content-relative path resolved inside the folder; nullopt with why when it leaves it.
    std::optional<std::filesystem::path> resolve(std::string_view rel, std::string& why) const;
    /// How a content file is named in messages.
    std::string label(const std::string& rel) const;

private:
    Content(std::filesystem::path dir, const Registry& r, ContentLimits l);
    std::shared_ptr<SceneDoc> parseScene(const Json& doc, std::shared_ptr<const Json> keep, const std::string& label,
                                         std::vector<std::string>& problems);

    std::filesystem::path dir_;
    std::filesystem::path canonicalDir_;
    const Registry& registry_;
    ContentLimits limits_;
    std::vector<Entry> scenes_;
    std::map<std::string, int, std::less<>> byName_;  ///< the first entry of each name
    std::vector<std::pair<int, std::shared_ptr<SceneDoc>>> sceneCache_;  ///< most recent first
    std::map<std::string, std::shared_ptr<TemplateAsset>, std::less<>> sharedTemplates_;
    std::map<std::string, std::weak_ptr<const AudioClip>, std::less<>> clips_;  ///< while anything holds them
    std::vector<ClipRef> recentClips_;  ///< most recent first, within cachedClipBytes
    void keepClip(const ClipRef& c);
};

/// Model paths of mesh components, which are only read when the mesh is first drawn or
/// simulated: each must name a file inside the content folder. A run reports a bad one
/// when it meets it; `check` reports every one, located, up front.
std::vector<std::string> assetProblems(const Content& content, const SceneDoc& doc);
std::vector<std::string> assetProblems(const Content& content, const TemplateAsset& t);

}  // namespace sendero::host

/*
 * Turns a content folder into checked data: the catalogue gives scene names and build indices, and
 * scenes, templates and clips are read when first asked for. Relative paths go through resolve,
 * which refuses those that leave the folder, and JSON passes readJsonFile and parseJsonText before
 * it is interpreted. Flaws are appended to a caller's list as labelled problems, so success is
 * often judged by whether that list grew. Scenes and templates point into their parsed JSON tree
 * and share its ownership. The caches differ: scenes by count, clips by bytes, shared templates by
 * name. The model checks at the end walk the same trees without building objects.
 */
#include "host/content.h"

#include "host/audio/clip.h"
#include "host/json_text.h"
#include "host/problems.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>

namespace sendero::host {

namespace fs = std::filesystem;

namespace {

/// A size limit as people read it; a limit below a MiB would otherwise read "0 MiB".
std::string sizeText(size_t bytes) {
    // Shortened only when nothing is lost: 3145728 reads "3 MiB", while 1572864 stays "1572864
    // bytes".
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes) + " bytes";
}

/// A number that fits a 32-bit float (1e39 would become infinity).
bool readFloat(const Json& v, float& out) {
    if (!v.is_number()) return false;
    const double d = v.get<double>();
    // Compared as a double, before narrowing, because converting a value outside float's range is
    // undefined. On failure out keeps what it held, so a setting stays at its default.
    if (!std::isfinite(d) || std::abs(d) > double(std::numeric_limits<float>::max())) return false;
    out = float(d);
    return true;
}

// Needs exactly n elements. The destination must be n floats in a row: callers pass the address of
// a first member such as gravity.x, so those members have to stay adjacent and in this order. A
// bad element stops the loop with the earlier ones already written.
bool readFloats(const Json& v, float* out, int n) {
    if (!v.is_array() || int(v.size()) != n) return false;
    for (int i = 0; i < n; ++i)
        if (!readFloat(v[i], out[i])) return false;
    return true;
}

}  // namespace

// Returns nothing when the text is too large, too deep or malformed, and adds one problem for it.
// Duplicate keys add problems too but the value still comes back, so a caller that wants a
// flawless document must also compare the size of the list before and after.
std::optional<Json> parseJsonText(std::string_view text, const std::string& label, const ContentLimits& limits,
                                  std::vector<std::string>& problems) {
    // Repeats the limit readJsonFile applies to files, because sceneFromText arrives here with
    // text that never was a file.
    if (text.size() > limits.maxFileBytes) {
        problems.push_back(problem(label, "", "file is larger than " + sizeText(limits.maxFileBytes)));
        return std::nullopt;
    }
    JsonText read = readJsonText(text, limits.maxDepth);
    if (read.tooDeep) {
        problems.push_back(problem(label, "", "nesting deeper than " + std::to_string(limits.maxDepth) + " levels"));
        return std::nullopt;
    }
    if (!read.value) {
        problems.push_back(problem(label, "", read.error));
        return std::nullopt;
    }
    for (const auto& d : read.duplicates) problems.push_back(problem(label, d.pointer, "duplicate key \"" + d.key + "\""));
    // A member of a local variable is not moved implicitly on return; without the move the whole
    // tree would be copied.
    return std::move(read.value);
}

// Opens file but names label in its messages. An empty result has always added a problem, here or
// in parseJsonText.
std::optional<Json> readJsonFile(const fs::path& file, const std::string& label, const ContentLimits& limits,
                                 std::vector<std::string>& problems) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) {
        problems.push_back(problem(label, "", "file not found"));
        return std::nullopt;
    }
    // Asked before reading, so an oversized file is never loaded into memory. On error file_size
    // returns the largest possible value, which would pass for a huge file; ec therefore chooses
    // the message.
    auto size = fs::file_size(file, ec);
    if (ec || size > limits.maxFileBytes) {
        problems.push_back(problem(label, "", ec ? "cannot read the file" : "file is larger than " + sizeText(limits.maxFileBytes)));
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A failed open sets failbit but not eofbit. Without this test its empty text would go to the
    // parser as if the file were empty.
    if (!in && !in.eof()) {
        problems.push_back(problem(label, "", "cannot read the file"));
        return std::nullopt;
    }
    return parseJsonText(text, label, limits, problems);
}

// Two forms of the folder are kept: dir_ as given, for readable labels, and canonicalDir_,
// absolute and with links followed, as the base resolve compares against.
Content::Content(fs::path dir, const Registry& r, ContentLimits l) : dir_(std::move(dir)), registry_(r), limits_(l) {
    std::error_code ec;
    canonicalDir_ = fs::weakly_canonical(fs::absolute(dir_, ec), ec);
}

// Reads no catalogue, so there are no scenes: indexOf finds no name and scene refuses every index.
// Text scenes, shared templates and clips still work against the folder, under the default limits.
std::unique_ptr<Content> Content::bare(const fs::path& dir, const Registry& registry) {
    return std::unique_ptr<Content>(new Content(dir, registry, {}));
}

// Goes on past a bad entry so one call reports as many flaws as it can, yet returns null if there
// was even one. A catalogue that opens therefore has unique names and no unknown keys.
std::unique_ptr<Content> Content::open(const fs::path& dir, const Registry& registry, std::vector<std::string>& problems,
                                       ContentLimits limits) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        problems.push_back("sendero: " + dir.string() + ": content folder not found");
        return nullptr;
    }
    std::unique_ptr<Content> c(new Content(dir, registry, limits));
    const std::string label = c->label("catalogue.json");
    // The caller's list may already hold problems from elsewhere, so only growth from here on
    // counts as failure. Taken before the read, so duplicate keys in the catalogue count as well.
    const size_t before = problems.size();
    auto doc = readJsonFile(dir / "catalogue.json", label, limits, problems);
    if (!doc) return nullptr;
    if (!doc->is_object()) {
        problems.push_back(problem(label, "", "expected an object with \"scenes\""));
        return nullptr;
    }
    for (auto& [k, v] : doc->items())
        if (k != "scenes") problems.push_back(problem(label, "/" + escapePointer(k), "unknown key \"" + k + "\""));
    if (!doc->contains("scenes") || !(*doc)["scenes"].is_array()) {
        problems.push_back(problem(label, "/scenes", "expected an array of scenes"));
        return nullptr;
    }
    const Json& scenes = (*doc)["scenes"];
    for (size_t i = 0; i < scenes.size(); ++i) {
        std::string ptr = "/scenes/" + std::to_string(i);
        const Json& e = scenes[i];
        if (!e.is_object()) {
            problems.push_back(problem(label, ptr, "expected {\"name\": ...}"));
            continue;
        }
        for (auto& [k, v] : e.items())
            if (k != "name" && k != "file") problems.push_back(problem(label, ptr + "/" + escapePointer(k), "unknown key \"" + k + "\""));
        if (!e.contains("name") || !e["name"].is_string() || e["name"].get<std::string>().empty()) {
            problems.push_back(problem(label, ptr + "/name", "a scene needs a name (a non-empty string)"));
            continue;
        }
        Entry entry;
        entry.name = e["name"].get<std::string>();
        // The default when no file is given: a scene named "menu" is read from "scenes/menu.json".
        entry.file = "scenes/" + entry.name + ".json";
        if (e.contains("file")) {
            if (!e["file"].is_string()) {
                problems.push_back(problem(label, ptr + "/file", "must be a string"));
                continue;
            }
            entry.file = e["file"].get<std::string>();
        }
        std::string why;
        // Checks only that the path stays inside the folder. A file that does not exist passes
        // here and is reported when scene loads it.
        if (!c->resolve(entry.file, why)) problems.push_back(problem(label, ptr + "/file", why));
        // The size before the push below is the index this entry is about to get. emplace leaves
        // an existing name alone, so its failure is what reveals a duplicate. The entry is moved
        // from afterwards, so its name has to be used first.
        if (!c->byName_.emplace(entry.name, int(c->scenes_.size())).second)
            problems.push_back(problem(label, ptr + "/name", "scene \"" + entry.name + "\" is listed twice"));
        c->scenes_.push_back(std::move(entry));
    }
    if (problems.size() != before) return nullptr;
    return c;
}

std::optional<int> Content::indexOf(std::string_view name) const {
    if (auto it = byName_.find(name); it != byName_.end()) return it->second;
    return std::nullopt;
}

// Normalises the text alone without touching the disk, so it also works for missing files: folder
// "content" with "./a.json" gives "content/a.json".
std::string Content::label(const std::string& rel) const { return (dir_ / rel).lexically_normal().string(); }

// Gives the full path of a relative one, or nothing with why set. The file itself need not exist,
// so callers test for that separately.
std::optional<fs::path> Content::resolve(std::string_view rel, std::string& why) const {
    if (rel.empty()) {
        why = "empty path";
        return std::nullopt;
    }
    fs::path p(rel);
    if (p.is_absolute()) {
        why = "path \"" + std::string(rel) + "\" is absolute; content paths are relative to the content folder";
        return std::nullopt;
    }
    std::error_code ec;
    // Follows links and folds ".." before the comparison, so a link inside the folder that points
    // outside is judged by its target.
    fs::path full = fs::weakly_canonical(canonicalDir_ / p, ec);
    // Compares whole path components, not characters: with the folder /data/content,
    // /data/content2/a.json differs at the second name, though its text starts the same. Only when
    // every component of the folder matches does a reach the end.
    auto [a, b] = std::mismatch(canonicalDir_.begin(), canonicalDir_.end(), full.begin(), full.end());
    if (ec || a != canonicalDir_.end()) {
        why = "path \"" + std::string(rel) + "\" leaves the content folder";
        return std::nullopt;
    }
    return full;
}

std::shared_ptr<TemplateAsset> SceneTemplates::find(std::string_view name) {
    auto it = byName.find(name);
    if (it == byName.end()) return nullptr;
    // Points at one entry but shares ownership of the whole table, so a template held by anyone
    // keeps the table alive. This needs the table to be owned by a shared_ptr, as parseScene makes
    // it, and entries must not be erased while handed out.
    return std::shared_ptr<TemplateAsset>(shared_from_this(), &it->second);
}

// Null means the scene could not be read at all. A document can also come back with problems
// added, so callers must look at both.
std::shared_ptr<SceneDoc> Content::scene(int index, std::vector<std::string>& problems) {
    if (index < 0 || size_t(index) >= scenes_.size()) {
        problems.push_back("sendero: no scene at build index " + std::to_string(index));
        return nullptr;
    }
    auto hit = std::find_if(sceneCache_.begin(), sceneCache_.end(), [&](auto& c) { return c.first == index; });
    if (hit != sceneCache_.end()) {
        // The cache runs from most to least recently used. Moving the hit to the front keeps the
        // order of the rest: with 3, 7, 5 cached, asking for 5 gives 5, 3, 7.
        std::rotate(sceneCache_.begin(), hit, hit + 1);
        return sceneCache_.front().second;
    }
    const Entry& e = scenes_[size_t(index)];
    std::string why;
    auto path = resolve(e.file, why);
    const std::string lbl = label(e.file);
    if (!path) {
        problems.push_back(problem(lbl, "", why));
        return nullptr;
    }
    const size_t before = problems.size();
    auto json = readJsonFile(*path, lbl, limits_, problems);
    if (!json) return nullptr;
    // The tree gets its final, shared home before parsing, because parseScene stores pointers into
    // it.
    auto keep = std::make_shared<const Json>(std::move(*json));
    auto doc = parseScene(*keep, keep, lbl, problems);
    if (!doc) return nullptr;
    doc->name = e.name;
    // A flawed document is still handed back, so a check can report its objects'
    // problems too; only a clean one is kept, so no later load skips the problems.
    // Keeping every scene ever opened would grow the heap with each new level of a
    // long chain; the oldest goes (what its objects still use stays with them).
    if (problems.size() == before && limits_.cachedScenes > 0) {
        // Makes room first: with a limit of 3 and 3 cached, the list is cut to 2 and the insert
        // brings it back to 3. The test for a limit above 0 keeps the subtraction from wrapping
        // round.
        if (sceneCache_.size() >= limits_.cachedScenes) sceneCache_.resize(limits_.cachedScenes - 1);
        sceneCache_.insert(sceneCache_.begin(), {index, doc});
    }
    return doc;
}

std::vector<int> Content::cachedScenes() const {
    std::vector<int> out;
    for (auto& c : sceneCache_) out.push_back(c.first);
    return out;
}

// Never cached, so each call parses anew and returns its own document. The label serves as the
// scene's name too.
std::shared_ptr<SceneDoc> Content::sceneFromText(std::string_view text, const std::string& lbl,
                                                 std::vector<std::string>& problems) {
    auto json = parseJsonText(text, lbl, limits_, problems);
    if (!json) return nullptr;
    auto keep = std::make_shared<const Json>(std::move(*json));
    auto doc = parseScene(*keep, keep, lbl, problems);
    if (doc) doc->name = lbl;
    return doc;
}

// doc must be the tree that keep owns, since the result points into it. Only a document that is
// not an object gives null; other flaws are reported, and parsing goes on with the remaining keys.
std::shared_ptr<SceneDoc> Content::parseScene(const Json& doc, std::shared_ptr<const Json> keep, const std::string& lbl,
                                              std::vector<std::string>& problems) {
    auto add = [&](const std::string& ptr, const std::string& what) { problems.push_back(problem(lbl, ptr, what)); };
    if (!doc.is_object()) {
        add("", "a scene file is a JSON object");
        return nullptr;
    }
    auto out = std::make_shared<SceneDoc>();
    out->file = lbl;
    out->document = keep;
    out->table = std::make_shared<SceneTemplates>();
    for (auto& [k, v] : doc.items()) {
        const std::string ptr = "/" + escapePointer(k);
        if (k == "format") {
            // Checked only when the key is present; a scene without it is accepted.
            if (!v.is_number_integer() || v.get<int64_t>() != 1) add(ptr, "unsupported format (this build reads format 1)");
        } else if (k == "objects") {
            // Its shape is reported by the builder, which reads it.
        } else if (k == "templates") {
            if (!v.is_object()) {
                add(ptr, "expected an object of named templates");
                continue;
            }
            for (auto& [name, t] : v.items()) {
                TemplateAsset& ta = out->table->byName[name];
                ta.name = name;
                ta.file = lbl;
                ta.pointer = ptr + "/" + escapePointer(name);
                ta.document = keep;
                // Points into the parsed tree instead of copying it; the document member set just
                // before keeps that tree alive.
                ta.object = &t;
                // The table is named by a plain pointer: an owning one, stored in the table's own
                // entry, would keep the table alive for ever.
                ta.scope = TemplateScope{this, out->table.get()};
                out->templates[name] = out->table->find(name);
            }
        } else if (k == "settings") {
            if (!v.is_object()) {
                add(ptr, "expected an object");
                continue;
            }
            SceneSettings& s = out->settings;
            for (auto& [sk, sv] : v.items()) {
                const std::string sp = ptr + "/" + escapePointer(sk);
                if (sk == "gravity") {
                    if (!readFloats(sv, &s.gravity.x, 3)) add(sp, "expected an array of 3 numbers");
                } else if (sk == "fixedTimestep") {
                    if (!sv.is_number() || sv.get<double>() < 0.001 || sv.get<double>() > 1.0)
                        add(sp, "expected a number of seconds from 0.001 to 1");
                    else s.fixedTimestep = sv.get<float>();
                } else if (sk == "maxLiveObjects") {
                    // Scene data may only lower the cap: raising it past the default
                    // would let a runaway spawner exhaust memory again.
                    constexpr int64_t kMax = SceneSettings{}.maxLiveObjects;
                    // Compared at 64 bits before narrowing: 4294967297 cast straight to uint32_t
                    // would become 1 and look valid.
                    if (!sv.is_number_integer() || sv.get<int64_t>() < 1 || sv.get<int64_t>() > kMax)
                        add(sp, "expected a whole number of objects from 1 to " + std::to_string(kMax));
                    else s.maxLiveObjects = uint32_t(sv.get<int64_t>());
                } else if (sk == "ambient") {
                    if (!readFloats(sv, &s.ambient.r, 4)) add(sp, "expected an array of 4 numbers");
                } else if (sk == "fog") {
                    if (!sv.is_object()) {
                        add(sp, "expected an object");
                        continue;
                    }
                    for (auto& [fk, fv] : sv.items()) {
                        const std::string fp = sp + "/" + escapePointer(fk);
                        if (fk == "enabled") {
                            if (!fv.is_boolean()) add(fp, "expected a boolean");
                            else s.fog.enabled = fv.get<bool>();
                        } else if (fk == "color") {
                            if (!readFloats(fv, &s.fog.color.r, 4)) add(fp, "expected an array of 4 numbers");
                        } else if (fk == "density") {
                            if (!readFloat(fv, s.fog.density)) add(fp, "expected a number");
                        } else {
                            add(fp, "unknown key \"" + fk + "\"");
                        }
                    }
                } else if (sk == "navigation") {
                    if (!sv.is_object()) {
                        add(sp, "expected an object");
                        continue;
                    }
                    for (auto& [nk, nv] : sv.items()) {
                        const std::string np = sp + "/" + escapePointer(nk);
                        // Picks the field a key sets; null marks an unknown key, so a new setting
                        // needs only one more line here.
                        float* dst = nk == "agentRadius" ? &s.navigation.agentRadius
                                     : nk == "agentHeight" ? &s.navigation.agentHeight
                                     : nk == "maxClimb"    ? &s.navigation.maxClimb
                                     : nk == "maxSlope"    ? &s.navigation.maxSlope
                                                           : nullptr;
                        float x;
                        if (!dst) add(np, "unknown key \"" + nk + "\"");
                        else if (!readFloat(nv, x) || x < 0) add(np, "expected a number of 0 or more");
                        else *dst = x;
                    }
                } else {
                    add(sp, "unknown key \"" + sk + "\"");
                }
            }
        } else {
            add(ptr, "unknown key \"" + k + "\"");
        }
    }
    return out;
}

// A template once read is kept by name and returned without looking at the disk again. Failures
// are not kept, so a later call tries the file anew.
std::shared_ptr<TemplateAsset> Content::sharedTemplate(std::string_view name, std::string& why) {
    if (auto it = sharedTemplates_.find(name); it != sharedTemplates_.end()) return it->second;
    // The name must be a single path component. resolve alone would not do: "../scenes/menu"
    // becomes templates/../scenes/menu.json, which is still inside the content folder.
    if (name.empty() || name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos ||
        name == "." || name == "..") {
        why = "no template named \"" + std::string(name) + "\"";
        return nullptr;
    }
    const std::string rel = "templates/" + std::string(name) + ".json";
    auto path = resolve(rel, why);
    if (!path) return nullptr;  // why says it leaves the folder (a link out of it)
    std::error_code ec;
    if (!fs::is_regular_file(*path, ec)) {
        why = "no template named \"" + std::string(name) + "\" in the scene or in templates/";
        return nullptr;
    }
    // A list of its own, as this method reports through why. If the read fails, the first problem
    // becomes why; if it succeeds, what is left goes along in readProblems.
    std::vector<std::string> problems;
    auto json = readJsonFile(*path, label(rel), limits_, problems);
    if (!json) {
        why = problems.empty() ? "template \"" + std::string(name) + "\" cannot be read" : problems.front();
        return nullptr;
    }
    auto keep = std::make_shared<const Json>(std::move(*json));
    auto ta = std::make_shared<TemplateAsset>();
    ta->name = std::string(name);
    ta->file = label(rel);
    ta->pointer = "";
    ta->document = keep;
    ta->object = keep.get();
    // With no scene in its scope, a lookup through findTemplate goes straight to templates/, so a
    // shared template does not depend on which scene uses it.
    ta->scope = TemplateScope{this, nullptr};
    ta->readProblems = std::move(problems);  // keys given twice: the file was read, but is flawed
    sharedTemplates_[std::string(name)] = ta;
    return ta;
}

std::vector<std::string> Content::sharedTemplateNames() const {
    std::vector<std::string> out;
    std::error_code ec;
    fs::path dir = dir_ / "templates";
    if (!fs::is_directory(dir, ec)) return out;
    // When the folder cannot be opened, the error_code form gives an end iterator and the list
    // stays empty. Subfolders are not entered, in keeping with names that hold no separator.
    for (auto& e : fs::directory_iterator(dir, ec))
        if (e.path().extension() == ".json") out.push_back(e.path().stem().string());
    // Directory order is unspecified; sorting makes the result the same on every machine.
    std::sort(out.begin(), out.end());
    return out;
}

// A scene's own template hides a shared one of the same name. The scene lookup leaves why alone;
// only the shared lookup sets it.
std::shared_ptr<TemplateAsset> Content::findTemplate(const TemplateScope& scope, std::string_view name, std::string& why) {
    if (scope.scene)
        if (auto t = scope.scene->find(name)) return t;
    return sharedTemplate(name, why);
}

std::optional<ClipRef> Content::clip(std::string_view p, std::string& why) {
    // clips_ holds weak references keyed by the path as written, so it finds a clip only while
    // something else still holds it. A hit skips the disk and still goes through keepClip, to
    // count as recent use.
    if (auto it = clips_.find(p); it != clips_.end())
        if (auto held = it->second.lock()) {
            ClipRef c{it->first, std::move(held)};
            keepClip(c);
            return c;
        }
    auto path = resolve(p, why);
    if (!path) return std::nullopt;
    std::error_code ec;
    if (!fs::is_regular_file(*path, ec)) {
        why = "clip \"" + std::string(p) + "\" not found";
        return std::nullopt;
    }
    // Decoded here, once, so a file that is no sound is a content problem and not a
    // silence at run time.
    std::string detail;
    auto decoded = audio::sharedClip(*path, detail);
    if (!decoded) {
        why = "clip \"" + std::string(p) + "\" " + detail;
        return std::nullopt;
    }
    ClipRef c{std::string(p), std::move(decoded)};
    // Entries whose clip is gone are swept before each insert, so the map does not grow with every
    // path ever played.
    std::erase_if(clips_, [](auto& e) { return e.second.expired(); });
    clips_[c.path] = c.clip;
    keepClip(c);
    return c;
}

void Content::keepClip(const ClipRef& c) {
    // A level's clips are held by its components; these are for the next load of a level
    // just left (a reload, a return to the menu), so the chain does not keep every sound.
    auto at = std::find_if(recentClips_.begin(), recentClips_.end(), [&](const ClipRef& r) { return r.clip == c.clip; });
    if (at != recentClips_.end()) {
        std::rotate(recentClips_.begin(), at, at + 1);
        return;
    }
    recentClips_.insert(recentClips_.begin(), c);
    // Counts from the newest and keeps the longest run that fits. With a limit of 100 MiB and
    // clips of 40, 50 and 30, the sums are 40, 90 and 120, so the third is dropped. A new clip
    // larger than the limit empties the list, but the caller's own reference still holds it.
    size_t bytes = 0, keep = 0;
    for (; keep < recentClips_.size(); ++keep) {
        bytes += recentClips_[keep].clip->samples.size() * sizeof(int16_t);
        if (bytes > limits_.cachedClipBytes) break;
    }
    recentClips_.resize(keep);
}

std::vector<std::string> Content::cachedClips() const {
    std::vector<std::string> out;
    for (auto& c : recentClips_) out.push_back(c.path);
    return out;
}

namespace {

/// The mesh names every renderer and the physics know without a file.
bool builtinMesh(std::string_view n) { return n == "box" || n == "sphere" || n == "capsule" || n == "plane"; }

void modelPaths(const Content& content, const std::string& file, const Json& first, const std::string& pointer,
                std::vector<std::string>& problems) {
    std::vector<std::pair<const Json*, std::string>> todo{{&first, pointer}};
    while (!todo.empty()) {
        // Moved out before the pop, which destroys the element.
        auto [o, ptr] = std::move(todo.back());
        todo.pop_back();
        if (!o->is_object()) continue;
        if (auto cs = o->find("components"); cs != o->end() && cs->is_array())
            for (size_t i = 0; i < cs->size(); ++i) {
                const Json& c = (*cs)[i];
                if (!c.is_object()) continue;
                auto type = c.find("type"), mesh = c.find("mesh");
                // Comparing the JSON value with a string is also false for a type that is not a
                // string, so the get further down cannot throw.
                if (type == c.end() || mesh == c.end() || !mesh->is_string() ||
                    (*type != "MeshRenderer" && *type != "MeshCollider"))
                    continue;
                const std::string& m = mesh->get_ref<const std::string&>();
                if (builtinMesh(m)) continue;
                const std::string at = ptr + "/components/" + std::to_string(i) + "/mesh";
                const std::string field = type->get<std::string>() + ".mesh: ";
                std::string why;
                std::error_code ec;
                if (auto full = content.resolve(m, why); !full) problems.push_back(problem(file, at, field + why));
                else if (!std::filesystem::is_regular_file(*full, ec))
                    problems.push_back(problem(file, at, field + "model \"" + m + "\" not found"));
            }
        if (auto ch = o->find("children"); ch != o->end() && ch->is_array())
            for (size_t i = ch->size(); i-- > 0;) todo.emplace_back(&(*ch)[i], ptr + "/children/" + std::to_string(i));
    }
}

}  // namespace

// Covers the scene's objects and the templates defined in that scene. Shared templates it refers
// to are not followed; the other overload checks one of those at a time.
std::vector<std::string> assetProblems(const Content& content, const SceneDoc& doc) {
    std::vector<std::string> problems;
    auto objects = doc.document->find("objects");
    if (objects != doc.document->end() && objects->is_array())
        for (size_t i = 0; i < objects->size(); ++i)
            modelPaths(content, doc.file, (*objects)[i], "/objects/" + std::to_string(i), problems);
    for (auto& [name, t] : doc.templates) modelPaths(content, t->file, *t->object, t->pointer, problems);
    return problems;
}

std::vector<std::string> assetProblems(const Content& content, const TemplateAsset& t) {
    std::vector<std::string> problems;
    // A shared template has an empty pointer, so its problems are located from the file's root, as
    // in "/components/0/mesh".
    modelPaths(content, t.file, *t.object, t.pointer, problems);
    return problems;
}

}  // namespace sendero::host

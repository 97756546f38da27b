// Writes the levels, the catalogue and the autoplay script. Each visit's part of the
// script is placed at the frame the visit began in an earlier run (its trace), or, with
// no trace, where the parts before it are expected to end; make-assets.sh repeats the
// run until the two agree.
#include "assets.h"
#include "levels.h"

#include <fstream>
#include <map>
#include <sstream>

namespace assets {

namespace {

bool writeJson(const std::filesystem::path& file, const J& doc, std::string& why) {
    std::ofstream out(file, std::ios::binary);
    out << doc.dump(1) << '\n';
    if (!out) why = "cannot write " + file.string();
    return bool(out);
}

/// The first frames of the scenes in an earlier run, in order.
std::vector<std::pair<std::string, int>> sceneStarts(const std::filesystem::path& trace) {
    std::vector<std::pair<std::string, int>> out;
    if (trace.empty()) return out;
    std::ifstream in(trace);
    std::string line;
    while (std::getline(in, line)) {
        const J e = J::parse(line, nullptr, false);
        if (e.is_object() && e.value("type", "") == "scene") out.push_back({e["name"].get<std::string>(), e["frame"].get<int>()});
    }
    return out;
}

/// What an event leaves held, so the next visit can let it go.
std::string heldKey(const J& e, bool& down) {
    for (const char* kind : {"vr", "key", "button", "pointer"}) {
        if (!e.contains(kind)) continue;
        const J& x = e[kind];
        down = x["down"].get<bool>();
        return std::string(kind) + "|" + x.dump();
    }
    if (e.contains("vrAxis") || e.contains("axis")) {
        const J& x = e.contains("vrAxis") ? e["vrAxis"] : e["axis"];
        const J& v = x["value"];
        down = v.is_array() ? (v[0] != 0 || v[1] != 0) : v.get<float>() != 0;
        return std::string(e.contains("vrAxis") ? "vrAxis" : "axis") + "|" + x.dump();
    }
    return "";
}

J released(const J& e) {
    J r = e;
    for (const char* kind : {"vr", "key", "button", "pointer"})
        if (r.contains(kind)) r[kind]["down"] = false;
    for (const char* kind : {"vrAxis", "axis"})
        if (r.contains(kind)) r[kind]["value"] = r[kind]["value"].is_array() ? J::array({0, 0}) : J(0);
    return r;
}

std::string keyWithoutState(const J& e) {
    J k = released(e);
    return k.dump();
}

/// A camera left with the default clear colour sees the scene's fog colour as its sky,
/// so fogged ground fades into the horizon instead of ending against a dark band.
void skyFromFog(J& objects, const J& settings) {
    const J* fog = settings.contains("fog") ? &settings["fog"] : nullptr;
    if (!fog || !fog->value("enabled", false) || !fog->contains("color")) return;
    for (J& o : objects) {
        for (J& c : o["components"])
            if (c["type"] == "Camera" && !c.contains("background")) c["background"] = (*fog)["color"];
        if (o.contains("children")) skyFromFog(o["children"], settings);
    }
}

}  // namespace

bool makeLevels(const std::filesystem::path& content, const std::filesystem::path& trace, std::string& why) {
    const std::vector<Level> visits = allLevels();
    std::map<std::string, const Scene*> scenes;
    for (const Level& l : visits) scenes.emplace(l.scene.id, &l.scene);

    // The catalogue: the menu first, the chain in order of play, the extras last.
    J catalogue = J::array();
    std::vector<std::string> order;
    for (const Level& l : visits)
        if (l.scene.id != "MenuExtras" && std::find(order.begin(), order.end(), l.scene.id) == order.end())
            order.push_back(l.scene.id);
    order.push_back("MenuExtras");
    for (const std::string& n : order) {
        J e = {{"name", n}};
        catalogue.push_back(e);
        const Scene& s = *scenes.at(n);
        J doc = {{"format", 1}, {"settings", s.settings}, {"objects", s.objects}};
        skyFromFog(doc["objects"], s.settings);
        if (!s.templates.empty()) doc["templates"] = s.templates;
        if (!writeJson(content / "scenes" / (n + ".json"), doc, why)) return false;
    }
    if (!writeJson(content / "catalogue.json", {{"scenes", catalogue}}, why)) return false;

    // Each visit's start: from the trace where it matches the visits so far, else
    // estimated from the one before.
    const auto seen = sceneStarts(trace);
    std::vector<int> start(visits.size());
    bool matches = true;
    for (size_t i = 0; i < visits.size(); ++i) {
        int estimate = 0;
        if (i > 0) {
            int last = 0;
            for (const auto& [f, e] : visits[i - 1].play.events) last = std::max(last, f);
            estimate = start[i - 1] + std::max(last, visits[i - 1].play.t) + 30;
        }
        matches = matches && i < seen.size() && seen[i].first == visits[i].scene.id;
        start[i] = matches ? seen[i].second : estimate;
    }

    std::vector<std::pair<int, J>> events;
    std::map<std::string, J> held;  // what is down or tilted, by control
    for (size_t i = 0; i < visits.size(); ++i) {
        // Let go of what the visit before left held, before this one begins.
        for (auto& [k, e] : held) events.push_back({start[i], released(e)});
        held.clear();
        const int end = i + 1 < visits.size() ? start[i + 1] : 1 << 30;
        for (const auto& [f, e] : visits[i].play.events) {
            const int frame = start[i] + f;
            if (frame >= end) continue;  // the visit ended sooner: the next one has begun
            events.push_back({frame, e});
            bool down = false;
            const std::string key = heldKey(e, down);
            if (key.empty()) continue;
            if (down) held[keyWithoutState(e)] = e;
            else held.erase(keyWithoutState(e));
        }
    }
    std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    J list = J::array();
    for (auto& [f, e] : events) {
        J x = {{"frame", f}};
        for (auto& [k, v] : e.items()) x[k] = v;
        list.push_back(x);
    }
    J script = {{"hmd", "Rift"}, {"events", list}};
    return writeJson(content / "autoplay.json", script, why);
}

}  // namespace assets

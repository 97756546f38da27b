/*
 * Turns a live world into a JSON tree and writes JSON to disk. stateDump goes through the objects
 * the world hands it and reads each component's fields by way of its class description, so a newly
 * described field shows up without a change here. Numbers of vectors and colours take one path
 * through text and back. writeJsonFile knows nothing of worlds.
 */
#include "app/dump.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>

namespace sendero::app {

namespace {
// + 0.0f turns -0 into 0: angles read back in 0..360, and "-0.0" is not one of them.
Json num(float f) { return std::strtod(formatFloat(f + 0.0f).c_str(), nullptr); }
Json vec(Vec3 v) { return Json::array({num(v.x), num(v.y), num(v.z)}); }
Json rgba(Rgba c) { return Json::array({num(c.r), num(c.g), num(c.b), num(c.a)}); }
}  // namespace

Json stateDump(const host::GameWorld& w) {
    // The cast is there to call accessors; nothing is set through it.
    auto& gw = const_cast<host::GameWorld&>(w);
    Json d = Json::object();
    // One less than the world's counter, held at 0: a counter of 600 gives 599, while 0 and 1 both
    // give 0.
    d["frame"] = w.frame() > 0 ? w.frame() - 1 : 0;
    d["time"] = w.clock().timeExact;
    d["scene"] = Json{{"name", gw.activeSceneName()}, {"index", gw.activeSceneIndex()}};
    const Fog& fog = gw.settings().fog;
    d["fog"] = Json{{"enabled", fog.enabled}, {"color", rgba(fog.color)}, {"density", num(fog.density)}};
    Json store = Json::object();
    for (auto& [k, v] : gw.store().entries()) store[k] = v;
    d["store"] = store;
    Json objects = Json::array();
    w.forEachObject([&](host::ObjectImpl& o) {
        Json j = Json::object();
        j["path"] = o.path();
        j["name"] = o.name();
        j["tag"] = o.tag();
        j["active"] = o.activeSelf();
        j["activeInHierarchy"] = o.activeInHierarchy();
        j["position"] = vec(o.node().position());
        j["rotation"] = vec(o.node().eulerAngles());
        j["localPosition"] = vec(o.node().localPosition());
        Json comps = Json::array();
        for (Component* c : o.components()) {
            const ClassInfo& cls = c->classInfo();
            Json fields = Json::object();
            // Field descriptions are read against the address the class gives for this component,
            // not against the Component pointer itself.
            const void* base = cls.base(*c);
            for (const FieldInfo& f : cls.fields) fields[f.name] = fieldToJson(f, base);
            comps.push_back(Json{{"type", cls.name}, {"enabled", c->enabled()}, {"fields", fields}});
        }
        j["components"] = comps;
        objects.push_back(std::move(j));
    });
    d["objects"] = objects;
    return d;
}

bool writeJsonFile(const std::string& path, const Json& j) {
    // An existing file is emptied on opening, so its old content is gone even if the write then
    // fails.
    std::ofstream out(path, std::ios::trunc);
    // Store keys come from a file outside the content: bytes that are no UTF-8 are
    // written as U+FFFD rather than failing the dump.
    out << j.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
    return bool(out);
}

}  // namespace sendero::app

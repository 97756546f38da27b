/*
 * Lists the registry's classes in two forms, a JSON document for tools and indented text for
 * people. Both walk the same name-sorted list and read the same class, field and operation
 * records, so a new property usually has to be added to each. They differ in what is optional: the
 * JSON leaves descriptions out unless asked, while the text prints whatever is set.
 */
#include "app/classes.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>

namespace sendero::app {

namespace {
// The pointers are borrowed from the registry, which must outlive the list. Sorting by name keeps
// the output independent of the order of registration.
std::vector<const ClassInfo*> sorted(const Registry& r) {
    std::vector<const ClassInfo*> out;
    for (auto& c : r.all()) out.push_back(c.get());
    std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->name < b->name; });
    return out;
}
// Keeps the key present when a text is empty, so a reader of the JSON finds null instead of a
// missing member.
Json orNull(const std::string& s) { return s.empty() ? Json(nullptr) : Json(s); }
// The shortest text of the 32-bit value, as defaults are written: 0.1, not 0.10000000149011612.
Json shortest(float f) { return std::strtod(formatFloat(f).c_str(), nullptr); }
}  // namespace

Json classesJson(const Registry& r, bool described) {
    Json list = Json::array();
    for (const ClassInfo* c : sorted(r)) {
        Json fields = Json::array();
        for (const FieldInfo& f : c->fields) {
            Json j = Json::object();
            j["name"] = f.name;
            j["type"] = f.typeName;
            j["access"] = f.access == Access::Public ? "public" : "private";
            j["default"] = f.defaultValue.get();
            j["range"] = f.range ? Json::array({shortest(f.range->first), shortest(f.range->second)}) : Json(nullptr);
            j["group"] = orNull(f.group);
            j["hint"] = orNull(f.hint);
            if (described) {
                j["description"] = orNull(f.about);
                j["required"] = f.required;
                j["read"] = !f.unread;
            }
            // Unlike "range", which is null when there is none, "values" exists for enumeration
            // fields only. It carries the names and drops the numbers behind them.
            if (f.enumDesc) {
                Json values = Json::array();
                for (auto& [n, v] : f.enumDesc->values) values.push_back(n);
                j["values"] = values;
            }
            fields.push_back(std::move(j));
        }
        Json ops = Json::array();
        for (const OpInfo& o : c->ops)
            if (o.access == Access::Public) ops.push_back(Json{{"name", o.name}, {"params", o.params}});
        Json entry{{"name", c->name},
                   {"kind", c->isBehaviour ? "behaviour" : "host"},
                   {"fields", fields},
                   {"operations", ops},
                   {"requires", c->companions}};
        // Companions under "requires" are added when missing; what is listed in "needs" must
        // already be on the object.
        if (described) {
            entry["description"] = orNull(c->about);
            Json needs = Json::array();
            for (const NeededComponent& n : c->needs) needs.push_back(n.name);
            entry["needs"] = needs;
        }
        list.push_back(std::move(entry));
    }
    // The double braces matter: a list of name and value pairs becomes an object, while single
    // braces here would give the array ["classes", [...]].
    return Json{{"classes", list}};
}

// Bracketed notes appear only when set, so a public float speed with limits 0 and 10 reads "public
// float speed = 5.0  [range 0..10]".
void printClasses(const Registry& r, std::ostream& out) {
    for (const ClassInfo* c : sorted(r)) {
        out << c->name << " (" << (c->isBehaviour ? "behaviour" : "host component") << ")";
        if (!c->about.empty()) out << ": " << c->about;
        out << '\n';
        for (const FieldInfo& f : c->fields) {
            out << "  " << (f.access == Access::Public ? "public " : "private ") << f.typeName << ' ' << f.name
                << " = " << f.defaultValue.dump();
            if (f.enumDesc) {
                out << "  [values";
                // The first name follows a space and later ones a bar, giving "[values A | B]".
                for (size_t i = 0; i < f.enumDesc->values.size(); ++i) out << (i ? " | " : " ") << f.enumDesc->values[i].first;
                out << "]";
            }
            if (f.range) out << "  [range " << f.range->first << ".." << f.range->second << "]";
            if (!f.group.empty()) out << "  [group \"" << f.group << "\"]";
            if (!f.hint.empty()) out << "  [hint \"" << f.hint << "\"]";
            if (f.required) out << "  [required]";
            if (f.unread) out << "  [not read]";
            if (!f.about.empty()) out << "\n      " << f.about;
            out << '\n';
        }
        for (const OpInfo& o : c->ops) {
            if (o.access != Access::Public) continue;
            out << "  operation " << o.name << '(';
            for (size_t i = 0; i < o.params.size(); ++i) out << (i ? ", " : "") << o.params[i];
            out << ")\n";
        }
        for (auto& req : c->companions) out << "  requires " << req << " (added when missing)\n";
        for (auto& n : c->needs) out << "  needs " << n.name << " on its own object\n";
    }
}

}  // namespace sendero::app

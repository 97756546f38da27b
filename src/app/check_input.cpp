/*
 * Tests the calls of an input script against the objects that scenes and templates declare,
 * without running a world. The script and the content are loaded first, and if either cannot be,
 * the lines gathered so far are the whole answer. The object trees are then flattened into one map
 * from path to component classes, shared by scenes and templates alike. Each call is looked up in
 * that map, then in the registry, and its first mismatch becomes one located line.
 */
#include "app/check_input.h"

#include "common/registry.h"
#include "host/content.h"
#include "host/input/input_script.h"
#include "host/problems.h"

#include <nlohmann/json.hpp>

#include <map>
#include <set>

namespace sendero::app {

namespace {

/// Every object path of the content, with the component classes each names; a
/// template's copy is a root object with the template's name.
using Paths = std::map<std::string, std::set<std::string>>;

// Walks one object tree depth first, joining names with slashes: "Gun" with a child "Muzzle" gives
// "Gun" and "Gun/Muzzle". An object without a text name is left out with its children, since no
// path could be written for them.
void collect(const Json& obj, const std::string& prefix, Paths& out) {
    if (!obj.is_object()) return;
    auto n = obj.find("name");
    if (n == obj.end() || !n->is_string()) return;
    const std::string path = prefix.empty() ? n->get<std::string>() : prefix + "/" + n->get<std::string>();
    // The entry is made even when no component follows, so the path still counts as existing.
    // Objects that share a path, in one scene or several, pool their classes: A on one and B on
    // the other give {A, B}.
    auto& classes = out[path];
    if (auto c = obj.find("components"); c != obj.end() && c->is_array())
        for (const Json& comp : *c)
            if (comp.is_object())
                if (auto t = comp.find("type"); t != comp.end() && t->is_string()) classes.insert(t->get<std::string>());
    if (auto ch = obj.find("children"); ch != obj.end() && ch->is_array())
        for (const Json& child : *ch) collect(child, path, out);
}

}  // namespace

std::vector<std::string> checkInputScript(const std::string& file, const std::string& dir, const Registry& registry) {
    std::vector<std::string> problems;
    auto script = host::InputScript::load(file, problems);
    if (!script) return problems;
    auto content = host::Content::open(dir, registry, problems);
    if (!content) return problems;
    Paths paths;
    for (int i = 0; i < int(content->scenes().size()); ++i) {
        std::vector<std::string> ignored;  // the content's own problems are `check`'s to tell
        auto doc = content->scene(i, ignored);
        if (!doc) continue;
        if (auto it = doc->document->find("objects"); it != doc->document->end() && it->is_array())
            for (const Json& o : *it) collect(o, "", paths);
        for (const auto& [name, t] : doc->templates)
            if (t && t->object) collect(*t->object, "", paths);
    }
    for (const std::string& name : content->sharedTemplateNames()) {
        std::string why;
        if (auto t = content->sharedTemplate(name, why); t && t->object) collect(*t->object, "", paths);
    }
    std::vector<std::string> allPaths;
    for (auto& [p, _] : paths) allPaths.push_back(p);

    // The checks go from object to component to method to arguments, and each relies on the one
    // before, so a failed call skips the rest.
    for (const auto& [ptr, call] : script->calls()) {
        auto it = paths.find(call->object);
        if (it == paths.end()) {
            problems.push_back(host::problem(file, ptr + "/object",
                                             "no object at path \"" + call->object + "\" in any scene or template" +
                                                 host::didYouMean(call->object, allPaths)));
            continue;
        }
        // A class the registry lacks gets the same message as one missing from the object; past
        // this test cls is not null.
        const ClassInfo* cls = registry.find(call->component);
        if (!cls || !it->second.count(call->component)) {
            std::vector<std::string> there(it->second.begin(), it->second.end());
            std::string list;
            for (auto& c : there) list += (list.empty() ? "" : ", ") + c;
            problems.push_back(host::problem(
                file, ptr + "/component",
                "object \"" + call->object + "\" has no component \"" + call->component + "\"" +
                    host::didYouMean(call->component, there) + (list.empty() ? " (it has none)" : " (it has " + list + ")")));
            continue;
        }
        const OpInfo* op = cls->op(call->method);
        // Leaves out codeOnly operations, so a suggestion cannot name one that the later check
        // refuses.
        std::vector<std::string> callable;
        for (const OpInfo& o : cls->ops)
            if (o.access == Access::Public && !o.codeOnly) callable.push_back(o.name);
        if (!op || op->access != Access::Public) {
            problems.push_back(host::problem(file, ptr + "/method",
                                             cls->name + " has no public operation \"" + call->method + "\"" +
                                                 host::didYouMean(call->method, callable)));
            continue;
        }
        if (op->codeOnly) {
            problems.push_back(host::problem(file, ptr + "/method",
                                             cls->name + "." + op->name +
                                                 " takes what scene data cannot write; only other behaviours call it"));
            continue;
        }
        // Only the number of arguments is compared here, not their types.
        if (call->args.size() != op->params.size())
            problems.push_back(host::problem(file, ptr + "/args",
                                             cls->name + "." + op->name + " takes " + std::to_string(op->params.size()) +
                                                 " argument(s), the call gives " + std::to_string(call->args.size())));
    }
    return problems;
}

}  // namespace sendero::app

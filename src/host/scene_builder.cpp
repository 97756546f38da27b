#include "host/scene_builder.h"

#include "host/problems.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <limits>
#include <unordered_map>

namespace sendero::host {

namespace {

bool floats3(const Json& v, Vec3& out) {
    if (!v.is_array() || v.size() != 3) return false;
    for (int i = 0; i < 3; ++i) {
        if (!v[size_t(i)].is_number()) return false;
        // Beyond the 32-bit range it would become infinity.
        const double d = v[size_t(i)].get<double>();
        if (!std::isfinite(d) || std::abs(d) > double(std::numeric_limits<float>::max())) return false;
        out[i] = float(d);
    }
    return true;
}

class BuildContext final : public FieldReadContext {
public:
    BuildContext(GameWorld& w, const std::vector<ObjectImpl*>& roots,
                 const std::unordered_map<const GameObject*, std::string>& pointers, const TemplateScope& scope)
        : w_(w), roots_(roots), pointers_(pointers), scope_(scope) {}

    GameObject* object(std::string_view path, std::string& why) override {
        if (byName_.empty())
            for (size_t i = 0; i < roots_.size(); ++i) byName_[roots_[i]->name()].push_back(i);
        size_t slash = path.find('/');
        std::string_view first = path.substr(0, slash);
        GameObject* found = nullptr;
        if (auto it = byName_.find(first); it != byName_.end()) {
            for (size_t i : it->second) {
                ObjectImpl* r = roots_[i];
                GameObject* hit = r;
                if (slash != std::string_view::npos) {
                    Node* n = r->node().find(path.substr(slash + 1));
                    hit = n ? &n->gameObject() : nullptr;
                }
                if (!hit) continue;
                if (found) {
                    // Binding to whichever comes first would hide a naming mistake.
                    why = "path \"" + std::string(path) + "\" is ambiguous: it names " + pointerOf(found) + " and " +
                          pointerOf(hit);
                    return nullptr;
                }
                found = hit;
            }
        }
        if (!found) why = "no object at path \"" + std::string(path) + "\"" + didYouMean(path, allPaths());
        return found;
    }
    std::optional<TemplateRef> templ(std::string_view name, std::string& why) override {
        if (!scope_.content) {
            why = "no template named \"" + std::string(name) + "\"";
            return std::nullopt;
        }
        auto t = scope_.content->findTemplate(scope_, name, why);
        if (!t) return std::nullopt;
        const auto& probs = checkTemplate(w_, *t);
        if (!probs.empty()) {
            // The first problem at the end of a chain of references, not the chain itself:
            // quoting each link's message in the next would grow with the square of its length.
            why = "template \"" + std::string(name) + "\" has problems (" + t->cause + ")";
            propagated = t->cause;
            return std::nullopt;
        }
        return TemplateRef{std::string(name), t};
    }
    std::optional<ClipRef> clip(std::string_view path, std::string& why) override {
        if (!scope_.content) {
            why = "no content folder for clip \"" + std::string(path) + "\"";
            return std::nullopt;
        }
        return scope_.content->clip(path, why);
    }
    bool validateOnly() const override { return false; }

    /// Set when a field was refused for a flawed template it names: that template's first problem.
    std::string propagated;

private:
    /// Every object's path, for a near miss; made on the first miss.
    const std::vector<std::string>& allPaths() {
        if (paths_.empty()) {
            std::vector<const Node*> todo;
            for (ObjectImpl* r : roots_) todo.push_back(&r->node());
            while (!todo.empty() && paths_.size() < 100000) {
                const Node* n = todo.back();
                todo.pop_back();
                paths_.push_back(n->gameObject().path());
                for (int i = 0; i < n->childCount(); ++i) todo.push_back(&n->child(i));
            }
        }
        return paths_;
    }
    std::vector<std::string> paths_;

    std::string pointerOf(const GameObject* o) const {
        auto it = pointers_.find(o);
        return it == pointers_.end() || it->second.empty() ? "\"" + o->path() + "\"" : it->second;
    }

    GameWorld& w_;
    const std::vector<ObjectImpl*>& roots_;
    const std::unordered_map<const GameObject*, std::string>& pointers_;
    const TemplateScope& scope_;
    std::unordered_map<std::string_view, std::vector<size_t>> byName_;
};

struct PendingFields {
    Component* component;
    const ClassInfo* cls;
    const Json* json;
    std::string pointer;
};

class Builder {
public:
    /// `manyRoots`: roots may share a name, and a reference to it must name where they are.
    Builder(GameWorld& w, const std::string& file, std::vector<std::string>& problems, size_t maxObjects,
            bool manyRoots)
        : w_(w), file_(file), problems_(problems), maxObjects_(maxObjects), manyRoots_(manyRoots) {}

    ObjectImpl* build(const Json& j, const std::string& ptr, ObjectImpl* parent) {
        if (!j.is_object()) {
            add(ptr, "an object is a JSON object with a \"name\"");
            return nullptr;
        }
        if (++count_ > maxObjects_) {
            // Not made, so it has no path of its own.
            if (!tooMany_) add(ptr, "more than " + std::to_string(maxObjects_) + " objects", false);
            tooMany_ = true;
            return nullptr;
        }
        std::string name;
        if (auto it = j.find("name"); it == j.end() || !it->is_string()) add(ptr + "/name", "an object needs a name (a string)");
        else name = it->get<std::string>();
        ObjectImpl& o = w_.newObject(name, false);
        if (manyRoots_) pointers_.emplace(&o, ptr);
        objectAt_.emplace(ptr, &o);
        if (parent) {
            o.nodeImpl().setParentRaw(&parent->nodeImpl());
            parent->nodeImpl().attachChild(&o.nodeImpl());
        }
        Vec3 pos(0), rot(0), scale(1);
        for (auto& [key, v] : j.items()) {
            // Compared as views: the lengths are known, so most keys are told apart without a scan.
            const std::string_view k = key;
            const std::string p = ptr + "/" + escapePointer(k);
            if (k == "name") continue;
            if (k == "tag") {
                if (!v.is_string()) add(p, "expected a string");
                else o.setTag(v.get<std::string>());
            } else if (k == "layer") {
                if (!v.is_number_integer() || v.get<int64_t>() < 0 || v.get<int64_t>() > 31)
                    add(p, "expected a layer from 0 to 31, got " + v.dump(-1, ' ', false, Json::error_handler_t::replace));
                else o.setLayer(int(v.get<int64_t>()));
            } else if (k == "active") {
                if (!v.is_boolean()) add(p, "expected a boolean");
                else o.setActiveSelfRaw(v.get<bool>());
            } else if (k == "position") {
                if (!floats3(v, pos)) add(p, "expected an array of 3 numbers");
            } else if (k == "rotation") {
                if (!floats3(v, rot)) add(p, "expected an array of 3 numbers");
            } else if (k == "scale") {
                if (!floats3(v, scale)) add(p, "expected an array of 3 numbers");
            } else if (k == "components") {
                if (!v.is_array()) add(p, "expected an array of components");
                else
                    for (size_t i = 0; i < v.size(); ++i) component(o, v[i], p + "/" + std::to_string(i));
            } else if (k == "children") {
                if (!v.is_array()) add(p, "expected an array of objects");
            } else {
                static const std::vector<std::string> kKeys = {"name",     "tag",   "layer",      "active",  "position",
                                                               "rotation", "scale", "components", "children"};
                add(p, "unknown key \"" + key + "\"" + didYouMean(key, kKeys));
            }
        }
        o.nodeImpl().initLocal(pos, eulerToQuat(rot), scale);
        if (auto it = j.find("children"); it != j.end() && it->is_array())
            for (size_t i = 0; i < it->size() && !tooMany_; ++i) build((*it)[i], ptr + "/children/" + std::to_string(i), &o);
        return &o;
    }

    void component(ObjectImpl& o, const Json& c, const std::string& ptr) {
        if (!c.is_object()) {
            add(ptr, "a component is a JSON object with a \"type\"");
            return;
        }
        auto t = c.find("type");
        if (t == c.end() || !t->is_string()) {
            add(ptr + "/type", "a component needs a type (a class name)");
            return;
        }
        const ClassInfo* cls = w_.registry().find(t->get<std::string>());
        if (!cls) {
            std::vector<std::string> names;
            for (auto& k : w_.registry().all()) names.push_back(k->name);
            add(ptr + "/type", "unknown component type \"" + t->get<std::string>() + "\"" + didYouMean(t->get<std::string>(), names));
            return;
        }
        // Only a root leaves its scene whole; on a child the component would keep nothing.
        if (cls->name == KeepOnLoad::kClassName && o.node().parent())
            add(ptr + "/type", "KeepOnLoad keeps root objects only; this object is a child");
        Component& comp = o.attach(cls->create(), *cls);
        if (auto e = c.find("enabled"); e != c.end()) {
            if (!e->is_boolean()) add(ptr + "/enabled", cls->name + ".enabled: expected a boolean");
            else ComponentAccess::setEnabledRaw(comp, e->get<bool>());
        }
        pending_.push_back({&comp, cls, &c, ptr});
    }

    void finish(const std::vector<ObjectImpl*>& roots, const TemplateScope& scope) {
        // Required companions of what was attached, where the data left them out.
        for (size_t i = 0, n = pending_.size(); i < n; ++i) {
            Component* c = pending_[i].component;
            auto& o = static_cast<ObjectImpl&>(c->gameObject());
            for (const std::string& req : pending_[i].cls->companions) {
                bool have = false;
                for (Component* x : o.components())
                    if (x->classInfo().name == req) have = true;
                if (have) continue;
                if (const ClassInfo* rc = w_.registry().find(req)) {
                    o.attach(rc->create(), *rc);
                    if (notes_)
                        notes_->push_back(problem(file_, located(pending_[i].pointer),
                                                  "note: " + pending_[i].cls->name + " brings the " + req +
                                                      " it requires; it was added on this object only"));
                }
            }
        }
        BuildContext ctx(w_, roots, pointers_, scope);
        for (auto& p : pending_) {
            for (auto& [k, v] : p.json->items()) {
                if (std::string_view(k) == "type" || std::string_view(k) == "enabled") continue;
                const std::string fp = p.pointer + "/" + escapePointer(k);
                const FieldInfo* f = p.cls->field(k);
                if (!f) {
                    std::vector<std::string> names;
                    for (const FieldInfo& x : p.cls->fields) names.push_back(x.name);
                    add(fp, p.cls->name + ": unknown field \"" + k + "\"" + didYouMean(k, names));
                    continue;
                }
                ctx.propagated.clear();
                std::string err = fieldFromJson(*f, p.cls->base(*p.component), v, ctx);
                if (err.empty()) continue;
                if (cause_.empty() && !ctx.propagated.empty()) cause_ = ctx.propagated;
                // A list reports each bad element on a line of its own ("call 2: ...").
                size_t from = 0;
                for (size_t nl; (nl = err.find('\n', from)) != std::string::npos || from < err.size(); from = nl + 1) {
                    if (nl == std::string::npos) nl = err.size();
                    const std::string line = err.substr(from, nl - from);
                    add(elementPointer(fp, line), p.cls->name + "." + k + ": " + line);
                }
            }
        }
        // What the class table cannot say of a value alone.
        for (auto& p : pending_) {
            if (hostClassOf(*p.cls) != HostClass::UiPanel) continue;
            const Vec2 size = static_cast<const UiPanel&>(*p.component).size;
            if (!(size.x > 0 && size.y > 0 && std::isfinite(size.x) && std::isfinite(size.y)))
                add(p.pointer + "/size", "UiPanel.size: width and height must be above 0 (and finite), got [" +
                                             Json(size.x).dump() + ", " + Json(size.y).dump() + "]");
        }
        warnMissing();
    }

    /// Where what loads but will fail goes, and the notes of added companions (a check).
    void report(std::vector<std::string>* warnings, std::vector<std::string>* notes) {
        warnings_ = warnings;
        notes_ = notes;
    }

    /// What scene data left out that a behaviour cannot do without: a companion on its own
    /// object, a required reference. It loads, and fails (or stops itself) when it runs.
    void warnMissing() {
        if (!warnings_) return;
        for (const PendingFields& p : pending_) {
            const GameObject& o = p.component->gameObject();
            for (const NeededComponent& n : p.cls->needs)
                if (!n.present(o))
                    warnings_->push_back(problem(file_, located(p.pointer),
                                                 "warning: " + p.cls->name + " needs " +
                                                     (std::string_view("AEIOU").find(n.name[0]) != std::string_view::npos ? "an " : "a ") + n.name +
                                                     " on its own object, and this one has none"));
            for (const FieldInfo& f : p.cls->fields) {
                // A value that did not read is a problem of its own already.
                auto given = p.json->find(f.name);
                if (given != p.json->end() && !given->is_null()) continue;
                if (f.required && fieldToJson(f, p.cls->base(*p.component)).is_null())
                    warnings_->push_back(problem(file_, located(p.pointer),
                                                 "warning: " + p.cls->name + "." + f.name + " is not set; the " +
                                                     p.cls->name + " needs it"));
            }
        }
    }

    /// The first problem found, or for a reference to a flawed template that template's cause.
    const std::string& cause() const { return cause_; }

private:
    /// "call 2: ..." is about element 2 of the list at ptr.
    static std::string elementPointer(const std::string& ptr, const std::string& line) {
        if (!line.starts_with("call ")) return ptr;
        const size_t colon = line.find(':');
        const std::string n = line.substr(5, colon == std::string::npos ? 0 : colon - 5);
        if (n.empty() || n.find_first_not_of("0123456789") != std::string::npos) return ptr;
        return ptr + "/" + n;
    }

    /// The pointer with the path of the object it lies in: "/objects/9/components/0 (Player/Hands)".
    std::string located(const std::string& ptr) const {
        for (std::string p = ptr;;) {
            if (auto it = objectAt_.find(p); it != objectAt_.end()) {
                const std::string path = it->second->path();
                return path.empty() ? ptr : ptr + " (" + path + ")";
            }
            const size_t slash = p.rfind('/');
            if (slash == std::string::npos) return ptr;
            p.resize(slash);
        }
    }

    void add(const std::string& ptr, const std::string& what, bool locate = true) {
        problems_.push_back(problem(file_, ptr.empty() || !locate ? ptr : located(ptr), what));
        if (cause_.empty()) cause_ = problems_.back();
    }

    GameWorld& w_;
    const std::string& file_;
    std::vector<std::string>& problems_;
    size_t maxObjects_;
    bool manyRoots_;
    size_t count_ = 0;
    bool tooMany_ = false;
    std::vector<PendingFields> pending_;
    std::vector<std::string>* warnings_ = nullptr;
    std::vector<std::string>* notes_ = nullptr;
    std::unordered_map<const GameObject*, std::string> pointers_;  ///< where each object sits in its file
    std::unordered_map<std::string, const ObjectImpl*> objectAt_;  ///< the object at each object pointer
    std::string cause_;
};

}  // namespace

std::vector<ObjectImpl*> buildObjects(GameWorld& w, const Json& objects, const std::string& file,
                                      const std::string& pointer, const TemplateScope& scope,
                                      std::vector<std::string>& problems, size_t maxObjects,
                                      std::vector<std::string>* warnings, std::vector<std::string>* notes) {
    std::vector<ObjectImpl*> roots;
    Builder b(w, file, problems, maxObjects, true);
    b.report(warnings, notes);
    if (!objects.is_array()) {
        problems.push_back(problem(file, pointer, "expected an array of objects"));
        return roots;
    }
    for (size_t i = 0; i < objects.size(); ++i)
        if (ObjectImpl* o = b.build(objects[i], pointer + "/" + std::to_string(i), nullptr)) roots.push_back(o);
    b.finish(roots, scope);
    return roots;
}

namespace {

std::vector<ObjectImpl*> buildOne(GameWorld& w, const TemplateAsset& t, std::vector<std::string>& problems,
                                  std::string* cause = nullptr) {
    std::vector<ObjectImpl*> roots;
    // One root: no path can name two objects, and a spawn stays as cheap as it was.
    Builder b(w, t.file, problems, w.content() ? w.content()->limits().maxObjects : 100000, false);
    if (cause) b.report(&t.warnings, &t.notes);  // a check, not a spawn
    if (ObjectImpl* o = b.build(*t.object, t.pointer, nullptr)) roots.push_back(o);
    b.finish(roots, t.scope);
    if (cause) *cause = b.cause();
    return roots;
}

/// The templates a template may refer to: every {"template": name} in it, found without
/// recursion. More than its fields hold is harmless; it only orders the checks.
std::vector<const TemplateAsset*> referencedTemplates(const TemplateAsset& t) {
    std::vector<const TemplateAsset*> out;
    if (!t.scope.content || !t.object) return out;
    std::vector<const Json*> todo{t.object};
    while (!todo.empty()) {
        const Json* j = todo.back();
        todo.pop_back();
        if (j->is_object()) {
            if (auto it = j->find("template"); it != j->end() && it->is_string()) {
                std::string why;
                if (auto r = t.scope.content->findTemplate(t.scope, it->get_ref<const std::string&>(), why))
                    out.push_back(r.get());
            }
            for (auto& [k, v] : j->items())
                if (v.is_structured()) todo.push_back(&v);
        } else if (j->is_array()) {
            for (const Json& v : *j)
                if (v.is_structured()) todo.push_back(&v);
        }
    }
    return out;
}

void checkOne(GameWorld& w, const TemplateAsset& t) {
    std::vector<std::string> problems = t.readProblems;
    std::string cause;
    t.warnings.clear();
    t.notes.clear();
    auto roots = buildOne(w, t, problems, &cause);
    for (ObjectImpl* r : roots) w.discardDetached(*r);
    t.cause = t.readProblems.empty() ? cause : t.readProblems.front();
    t.problems = std::move(problems);
    t.checking = false;
    t.checked = true;
}

}  // namespace

const std::vector<std::string>& checkTemplate(GameWorld& w, const TemplateAsset& t) {
    if (t.checked || t.checking) return t.problems;
    // Those it refers to are checked first, depth first without recursion, so checking one
    // never recurses into the next: a chain of thousands (a gun whose bullet is the next
    // gun) would overflow the stack. A template met again while its own turn is pending
    // is in a cycle with the one being checked, and counts as sound there.
    struct Visit {
        const TemplateAsset* t;
        std::vector<const TemplateAsset*> next;
        size_t at = 0;
    };
    std::vector<const TemplateAsset*> order;
    std::vector<Visit> stack;
    t.checking = true;
    stack.push_back({&t, referencedTemplates(t)});
    while (!stack.empty()) {
        Visit& v = stack.back();
        if (v.at == v.next.size()) {
            order.push_back(v.t);
            stack.pop_back();
            continue;
        }
        const TemplateAsset* d = v.next[v.at++];
        if (d->checked || d->checking) continue;
        d->checking = true;
        stack.push_back({d, referencedTemplates(*d)});
    }
    for (const TemplateAsset* a : order) checkOne(w, *a);
    return t.problems;
}

std::vector<ObjectImpl*> buildTemplate(GameWorld& w, const TemplateAsset& t, std::vector<std::string>& problems) {
    return buildOne(w, t, problems);
}

}  // namespace sendero::host

namespace sendero {

/// A template of one object whose fields are all plain values, read once. A spawn
/// then makes the copy straight from it: the same components in the same order as the
/// builder attaches them, the same fields set in the same order.
struct SpawnPlan {
    struct Field {
        const FieldInfo* field;
        const Json* value;
    };
    struct Part {
        const ClassInfo* cls;
        int enabled = -1;  // -1: as the class starts
        std::vector<Field> fields;
    };
    const Registry* registry = nullptr;
    std::string name;
    std::string tag;
    bool hasTag = false;
    int layer = -1;
    int active = -1;
    Vec3 pos{0}, rot{0}, scale{1};
    std::vector<Part> parts;  // listed components, then the companions they bring
};

}  // namespace sendero

namespace sendero::host {

namespace {

// Values read from their own JSON alone; references, templates, clips and lists go to the builder.
bool plainKind(const FieldInfo& f) {
    const ValueType* t = f.type;
    return t == &valueTypeOf<bool>() || t == &valueTypeOf<int32_t>() || t == &valueTypeOf<float>() ||
           t == &valueTypeOf<std::string>() || t == &valueTypeOf<Vec2>() || t == &valueTypeOf<Vec3>() ||
           t == &valueTypeOf<Rgba>() || t == &detail::enumValueType();
}

/// Plain fields never ask for objects, templates or clips.
class PlainContext final : public FieldReadContext {
public:
    GameObject* object(std::string_view, std::string&) override { return nullptr; }
    std::optional<TemplateRef> templ(std::string_view, std::string&) override { return std::nullopt; }
    std::optional<ClipRef> clip(std::string_view, std::string&) override { return std::nullopt; }
    bool validateOnly() const override { return false; }
};

std::shared_ptr<const SpawnPlan> makePlan(GameWorld& w, const TemplateAsset& t) {
    if (!checkTemplate(w, t).empty() || !t.object || !t.object->is_object()) return nullptr;
    auto p = std::make_shared<SpawnPlan>();
    p->registry = &w.registry();
    const Json& j = *t.object;
    for (auto& [key, v] : j.items()) {
        const std::string_view k = key;
        if (k == "name") p->name = v.get<std::string>();
        else if (k == "tag") {
            p->tag = v.get<std::string>();
            p->hasTag = true;
        } else if (k == "layer") p->layer = int(v.get<int64_t>());
        else if (k == "active") p->active = v.get<bool>() ? 1 : 0;
        else if (k == "position") { if (!floats3(v, p->pos)) return nullptr; }
        else if (k == "rotation") { if (!floats3(v, p->rot)) return nullptr; }
        else if (k == "scale") { if (!floats3(v, p->scale)) return nullptr; }
        else if (k == "components") {
            for (const Json& c : v) {
                const ClassInfo* cls = w.registry().find(c.at("type").get<std::string>());
                if (!cls) return nullptr;
                SpawnPlan::Part part{cls, -1, {}};
                for (auto& [fk, fv] : c.items()) {
                    if (std::string_view(fk) == "type") continue;
                    if (std::string_view(fk) == "enabled") {
                        part.enabled = fv.get<bool>() ? 1 : 0;
                        continue;
                    }
                    const FieldInfo* f = cls->field(fk);
                    if (!f || !plainKind(*f)) return nullptr;
                    part.fields.push_back({f, &fv});
                }
                p->parts.push_back(std::move(part));
            }
        } else {
            return nullptr;  // children, or anything the builder would read differently
        }
    }
    // Companions as the builder adds them: after the listed ones, for each in turn.
    const size_t listed = p->parts.size();
    for (size_t i = 0; i < listed; ++i)
        for (const std::string& req : p->parts[i].cls->companions) {
            bool have = false;
            for (const auto& q : p->parts)
                if (q.cls->name == req) have = true;
            if (have) continue;
            if (const ClassInfo* rc = w.registry().find(req)) p->parts.push_back({rc, -1, {}});
        }
    return p;
}

}  // namespace

ObjectImpl* spawnFromPlan(GameWorld& w, const TemplateAsset& t) {
    if (!t.planned || (t.plan && t.plan->registry != &w.registry())) {
        t.plan = makePlan(w, t);
        t.planned = true;
    }
    const SpawnPlan* p = t.plan.get();
    if (!p) return nullptr;
    ObjectImpl& o = w.newObject(p->name, false);
    if (p->hasTag) o.setTag(p->tag);
    if (p->layer >= 0) o.setLayer(p->layer);
    if (p->active >= 0) o.setActiveSelfRaw(p->active == 1);
    for (const auto& part : p->parts) {
        Component& c = o.attach(part.cls->create(), *part.cls);
        if (part.enabled >= 0) ComponentAccess::setEnabledRaw(c, part.enabled == 1);
    }
    PlainContext ctx;
    for (size_t i = 0; i < p->parts.size(); ++i) {
        const auto& part = p->parts[i];
        for (const auto& f : part.fields)
            if (!fieldFromJson(*f.field, part.cls->base(*o.components()[i]), *f.value, ctx).empty()) {
                // The template was checked sound, so this cannot happen; if it does, the
                // builder says what is wrong.
                w.discardDetached(o);
                return nullptr;
            }
    }
    o.nodeImpl().initLocal(p->pos, eulerToQuat(p->rot), p->scale);
    return &o;
}

const Json& sceneObjects(const SceneDoc& doc) {
    static const Json kNone = Json::array();
    auto it = doc.document->find("objects");
    return it == doc.document->end() ? kNone : *it;
}

const std::vector<std::string>& checkScene(GameWorld& w, SceneDoc& doc) {
    if (doc.checked) return doc.problems;
    std::vector<std::string> problems;
    TemplateScope scope{w.content(), doc.table.get()};
    doc.warnings.clear();
    doc.notes.clear();
    auto roots = buildObjects(w, sceneObjects(doc), doc.file, "/objects", scope, problems,
                              w.content() ? w.content()->limits().maxObjects : 100000, &doc.warnings, &doc.notes);
    for (ObjectImpl* r : roots) w.discardDetached(*r);
    for (auto& [name, t] : doc.templates) {
        const auto& p = checkTemplate(w, *t);
        problems.insert(problems.end(), p.begin(), p.end());
    }
    doc.problems = std::move(problems);
    doc.checked = true;
    return doc.problems;
}

}  // namespace sendero::host

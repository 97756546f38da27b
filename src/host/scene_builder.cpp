#include "host/scene_builder.h"

#include "host/problems.h"

#include <cmath>
#include <cstdio>
#include <limits>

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
    BuildContext(GameWorld& w, const std::vector<ObjectImpl*>& roots, const TemplateScope& scope)
        : w_(w), roots_(roots), scope_(scope) {}

    GameObject* object(std::string_view path, std::string& why) override {
        size_t slash = path.find('/');
        std::string_view first = path.substr(0, slash);
        for (ObjectImpl* r : roots_) {
            if (r->name() != first) continue;
            if (slash == std::string_view::npos) return r;
            if (Node* n = r->node().find(path.substr(slash + 1))) return &n->gameObject();
        }
        why = "no object at path \"" + std::string(path) + "\"";
        return nullptr;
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
            why = "template \"" + std::string(name) + "\" has problems (" + probs.front() + ")";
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

private:
    GameWorld& w_;
    const std::vector<ObjectImpl*>& roots_;
    const TemplateScope& scope_;
};

struct PendingFields {
    Component* component;
    const ClassInfo* cls;
    const Json* json;
    std::string pointer;
};

class Builder {
public:
    Builder(GameWorld& w, const std::string& file, std::vector<std::string>& problems, size_t maxObjects)
        : w_(w), file_(file), problems_(problems), maxObjects_(maxObjects) {}

    ObjectImpl* build(const Json& j, const std::string& ptr, ObjectImpl* parent) {
        if (!j.is_object()) {
            add(ptr, "an object is a JSON object with a \"name\"");
            return nullptr;
        }
        if (++count_ > maxObjects_) {
            if (!tooMany_) add(ptr, "more than " + std::to_string(maxObjects_) + " objects");
            tooMany_ = true;
            return nullptr;
        }
        std::string name;
        if (auto it = j.find("name"); it == j.end() || !it->is_string()) add(ptr + "/name", "an object needs a name (a string)");
        else name = it->get<std::string>();
        ObjectImpl& o = w_.newObject(name, false);
        if (parent) {
            o.nodeImpl().setParentRaw(&parent->nodeImpl());
            parent->nodeImpl().attachChild(&o.nodeImpl());
        }
        Vec3 pos(0), rot(0), scale(1);
        for (auto& [k, v] : j.items()) {
            const std::string p = ptr + "/" + escapePointer(k);
            if (k == "name") continue;
            if (k == "tag") {
                if (!v.is_string()) add(p, "expected a string");
                else o.setTag(v.get<std::string>());
            } else if (k == "layer") {
                if (!v.is_number_integer() || v.get<int64_t>() < 0 || v.get<int64_t>() > 31) add(p, "expected a layer from 0 to 31");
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
                add(p, "unknown key \"" + k + "\"");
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
            add(ptr + "/type", "unknown component type \"" + t->get<std::string>() + "\"");
            return;
        }
        Component& comp = o.attach(cls->create(), *cls);
        if (auto e = c.find("enabled"); e != c.end()) {
            if (!e->is_boolean()) add(ptr + "/enabled", cls->name + ".enabled: expected a boolean");
            else comp.setEnabledRaw(e->get<bool>());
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
                if (const ClassInfo* rc = w_.registry().find(req)) o.attach(rc->create(), *rc);
            }
        }
        BuildContext ctx(w_, roots, scope);
        for (auto& p : pending_) {
            for (auto& [k, v] : p.json->items()) {
                if (k == "type" || k == "enabled") continue;
                const std::string fp = p.pointer + "/" + escapePointer(k);
                const FieldInfo* f = p.cls->field(k);
                if (!f) {
                    add(fp, p.cls->name + ": unknown field \"" + k + "\"");
                    continue;
                }
                std::string err = fieldFromJson(*f, p.cls->base(*p.component), v, ctx);
                if (!err.empty()) add(fp, p.cls->name + "." + k + ": " + err);
            }
        }
    }

private:
    void add(const std::string& ptr, const std::string& what) { problems_.push_back(problem(file_, ptr, what)); }

    GameWorld& w_;
    const std::string& file_;
    std::vector<std::string>& problems_;
    size_t maxObjects_;
    size_t count_ = 0;
    bool tooMany_ = false;
    std::vector<PendingFields> pending_;
};

}  // namespace

std::vector<ObjectImpl*> buildObjects(GameWorld& w, const Json& objects, const std::string& file,
                                      const std::string& pointer, const TemplateScope& scope,
                                      std::vector<std::string>& problems, size_t maxObjects) {
    std::vector<ObjectImpl*> roots;
    Builder b(w, file, problems, maxObjects);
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
std::vector<ObjectImpl*> buildOne(GameWorld& w, const TemplateAsset& t, std::vector<std::string>& problems) {
    std::vector<ObjectImpl*> roots;
    Builder b(w, t.file, problems, w.content() ? w.content()->limits().maxObjects : 100000);
    if (ObjectImpl* o = b.build(*t.object, t.pointer, nullptr)) roots.push_back(o);
    b.finish(roots, t.scope);
    return roots;
}
}  // namespace

const std::vector<std::string>& checkTemplate(GameWorld& w, const TemplateAsset& t) {
    if (t.checked || t.checking) return t.problems;
    t.checking = true;
    std::vector<std::string> problems;
    auto roots = buildOne(w, t, problems);
    for (ObjectImpl* r : roots) w.discardDetached(*r);
    t.problems = std::move(problems);
    t.checking = false;
    t.checked = true;
    return t.problems;
}

std::vector<ObjectImpl*> buildTemplate(GameWorld& w, const TemplateAsset& t, std::vector<std::string>& problems) {
    return buildOne(w, t, problems);
}

const std::vector<std::string>& checkScene(GameWorld& w, SceneDoc& doc) {
    if (doc.checked) return doc.problems;
    std::vector<std::string> problems;
    TemplateScope scope{w.content(), &doc};
    const Json& objects = doc.document->contains("objects") ? (*doc.document)["objects"] : Json::array();
    auto roots = buildObjects(w, objects, doc.file, "/objects", scope, problems,
                              w.content() ? w.content()->limits().maxObjects : 100000);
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

#include "common/describe.h"

#include "common/behaviour.h"
#include "common/render.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace sendero {

namespace detail {

EnumDesc parseEnumDesc(const char* name, const char* list) {
    EnumDesc d;
    d.name = name;
    std::string cur;
    int32_t next = 0;
    auto flush = [&] {
        size_t b = cur.find_first_not_of(" \t\n"), e = cur.find_last_not_of(" \t\n");
        if (b != std::string::npos) d.values.emplace_back(cur.substr(b, e - b + 1), next++);
        cur.clear();
    };
    for (const char* p = list; *p; ++p) {
        if (*p == ',') flush();
        else cur += *p;
    }
    flush();
    return d;
}

std::string argTypeName(const std::type_info& t) {
    if (t == typeid(bool)) return "bool";
    if (t == typeid(int32_t)) return "int";
    if (t == typeid(float)) return "float";
    if (t == typeid(std::string)) return "string";
    if (t == typeid(Vec2)) return "Vec2";
    if (t == typeid(Vec3)) return "Vec3";
    if (t == typeid(Rgba)) return "Rgba";
    return "unknown";
}

namespace {
float numberArg(const Json& j) {
    if (!j.is_number()) throw std::invalid_argument("expects a number");
    return j.get<float>();
}
template <int N> std::array<float, N> floatsArg(const Json& j) {
    if (!j.is_array() || j.size() != N) throw std::invalid_argument("expects an array of " + std::to_string(N) + " numbers");
    std::array<float, N> out{};
    for (int i = 0; i < N; ++i) out[i] = numberArg(j[i]);
    return out;
}
}  // namespace

template <> bool argFromJson<bool>(const Json& j) {
    if (!j.is_boolean()) throw std::invalid_argument("expects a boolean");
    return j.get<bool>();
}
template <> int32_t argFromJson<int32_t>(const Json& j) {
    if (!j.is_number_integer()) throw std::invalid_argument("expects an integer");
    auto v = j.get<int64_t>();
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        throw std::invalid_argument("integer out of range");
    return int32_t(v);
}
template <> float argFromJson<float>(const Json& j) { return numberArg(j); }
template <> std::string argFromJson<std::string>(const Json& j) {
    if (!j.is_string()) throw std::invalid_argument("expects a string");
    return j.get<std::string>();
}
template <> Vec2 argFromJson<Vec2>(const Json& j) {
    auto a = floatsArg<2>(j);
    return {a[0], a[1]};
}
template <> Vec3 argFromJson<Vec3>(const Json& j) {
    auto a = floatsArg<3>(j);
    return {a[0], a[1], a[2]};
}
template <> Rgba argFromJson<Rgba>(const Json& j) {
    auto a = floatsArg<4>(j);
    return {a[0], a[1], a[2], a[3]};
}

}  // namespace detail

namespace {

Json floatJson(float f) {
    if (!std::isfinite(f)) return nullptr;
    // Through the shortest float text, so 0.1f dumps as 0.1.
    return std::strtod(formatFloat(f).c_str(), nullptr);
}
Json vecJson(const float* v, int n) {
    Json a = Json::array();
    for (int i = 0; i < n; ++i) a.push_back(floatJson(v[i]));
    return a;
}
template <class T> const T& at(const void* base, const FieldInfo& f) {
    return *reinterpret_cast<const T*>(static_cast<const char*>(base) + f.offset);
}
template <class T> T& at(void* base, const FieldInfo& f) {
    return *reinterpret_cast<T*>(static_cast<char*>(base) + f.offset);
}
Json vec3Json(Vec3 v) { return vecJson(&v.x, 3); }
Json clipJson(const ClipRef& c) { return c ? Json{{"clip", c.path}} : Json(nullptr); }

}  // namespace

Json objectRefJson(const GameObject* o) { return o ? Json{{"object", o->path()}} : Json(nullptr); }

Json fieldToJson(const FieldInfo& f, const void* base) {
    switch (f.kind) {
    case FieldKind::Bool: return at<bool>(base, f);
    case FieldKind::Int: return at<int32_t>(base, f);
    case FieldKind::Float: return floatJson(at<float>(base, f));
    case FieldKind::String: return at<std::string>(base, f);
    case FieldKind::Vector2: return vecJson(&at<Vec2>(base, f).x, 2);
    case FieldKind::Vector3: return vec3Json(at<Vec3>(base, f));
    case FieldKind::Rgba: return vecJson(&at<Rgba>(base, f).r, 4);
    case FieldKind::Enum: {
        int32_t v;
        std::memcpy(&v, static_cast<const char*>(base) + f.offset, sizeof v);
        if (const std::string* n = f.enumDesc->nameOf(v)) return *n;
        return v;
    }
    case FieldKind::ObjectReference: return objectRefJson(at<ObjectRef>(base, f).get());
    case FieldKind::NodeReference: {
        Node* n = at<NodeRef>(base, f).get();
        return objectRefJson(n ? &n->gameObject() : nullptr);
    }
    case FieldKind::ComponentRef: {
        Component* c = f.refGet(static_cast<const char*>(base) + f.offset);
        if (!c) return nullptr;
        return Json{{"object", c->gameObject().path()}, {"component", c->classInfo().name}};
    }
    case FieldKind::TemplateRef: {
        auto& t = at<TemplateRef>(base, f);
        return t ? Json{{"template", t.name}} : Json(nullptr);
    }
    case FieldKind::ClipRef: return clipJson(at<ClipRef>(base, f));
    case FieldKind::ClipArray: {
        Json a = Json::array();
        for (auto& c : at<std::vector<ClipRef>>(base, f)) a.push_back(clipJson(c));
        return a;
    }
    case FieldKind::Vec3Array: {
        Json a = Json::array();
        for (auto& v : at<std::vector<Vec3>>(base, f)) a.push_back(vec3Json(v));
        return a;
    }
    case FieldKind::Calls: {
        Json a = Json::array();
        for (auto& c : at<std::vector<WiringCall>>(base, f)) {
            Json o = objectRefJson(c.object.get());
            if (o.is_null()) o = Json::object({{"object", nullptr}});
            o["component"] = c.component;
            o["method"] = c.method;
            o["args"] = c.args;
            a.push_back(o);
        }
        return a;
    }
    case FieldKind::Keyframes: {
        Json a = Json::array();
        for (auto& k : at<std::vector<Keyframe>>(base, f))
            a.push_back(Json{{"time", floatJson(k.time)}, {"position", vec3Json(k.position)}, {"rotation", vec3Json(k.rotation)}});
        return a;
    }
    case FieldKind::Material: {
        auto& m = at<Material>(base, f);
        if (!m) return nullptr;
        Rgba c = m.color();
        return Json{{"shader", m.shader()}, {"color", vecJson(&c.r, 4)}};
    }
    case FieldKind::Opaque: return f.opaqueDump ? f.opaqueDump(static_cast<const char*>(base) + f.offset) : Json(nullptr);
    }
    return nullptr;
}

namespace {

const char* jsonTypeName(const Json& v) {
    switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::string: return "a string";
    case Json::value_t::array: return "an array";
    case Json::value_t::object: return "an object";
    case Json::value_t::discarded: return "nothing";
    default: return "a number";
    }
}

std::string expected(const char* what, const Json& v) { return std::string("expected ") + what + ", found " + jsonTypeName(v); }

bool readFloat(const Json& v, float& out, std::string& err) {
    if (!v.is_number()) {
        err = expected("a number", v);
        return false;
    }
    double d = v.get<double>();
    if (!std::isfinite(d) || std::abs(d) > double(std::numeric_limits<float>::max())) {
        err = "number out of range for a 32-bit float";
        return false;
    }
    out = float(d);
    return true;
}

bool readFloats(const Json& v, float* out, int n, std::string& err) {
    if (!v.is_array() || int(v.size()) != n) {
        err = "expected an array of " + std::to_string(n) + " numbers";
        return false;
    }
    for (int i = 0; i < n; ++i)
        if (!readFloat(v[i], out[i], err)) {
            err = "element " + std::to_string(i) + ": " + err;
            return false;
        }
    return true;
}

/// {"key": string} with no other keys; returns the string or sets err.
const std::string* refKey(const Json& v, const char* key, std::string& err, const char* extra = nullptr) {
    if (!v.is_object() || !v.contains(key)) {
        err = std::string("expected null or {\"") + key + "\": ...}, found " + jsonTypeName(v);
        return nullptr;
    }
    for (auto& [k, x] : v.items())
        if (k != key && (!extra || k != extra)) {
            err = "unknown key \"" + k + "\" in a reference";
            return nullptr;
        }
    const Json& s = v[key];
    if (!s.is_string()) {
        err = std::string("\"") + key + "\" must be a string";
        return nullptr;
    }
    return s.get_ptr<const std::string*>();
}

bool readClip(const Json& v, ClipRef& out, FieldReadContext& ctx, std::string& err) {
    if (v.is_null()) {
        out = {};
        return true;
    }
    const std::string* p = refKey(v, "clip", err);
    if (!p) return false;
    auto c = ctx.clip(*p, err);
    if (!c) return false;
    out = *c;
    return true;
}

}  // namespace

std::string callFromJson(const Json& v, WiringCall& out, FieldReadContext& ctx) {
    if (!v.is_object()) return expected("an object", v);
    for (auto& [k, x] : v.items())
        if (k != "object" && k != "component" && k != "method" && k != "args") return "unknown key \"" + k + "\"";
    for (const char* k : {"object", "component", "method"})
        if (!v.contains(k) || !v[k].is_string()) return std::string("\"") + k + "\" must be a string";
    if (v.contains("args") && !v["args"].is_array()) return "\"args\" must be an array";
    std::string err;
    GameObject* o = ctx.object(v["object"].get_ref<const std::string&>(), err);
    if (!o) return err;
    const auto& cls = v["component"].get_ref<const std::string&>();
    const auto& method = v["method"].get_ref<const std::string&>();
    Component* target = nullptr;
    for (Component* c : o->components())
        if (c->classInfo().name == cls) {
            target = c;
            break;
        }
    if (!target) return "object \"" + o->path() + "\" has no " + cls + " component";
    const OpInfo* op = target->classInfo().op(method);
    if (!op || op->access != Access::Public) return cls + " has no public operation \"" + method + "\"";
    if (op->codeOnly) return cls + "." + method + " is called from code only, not from scene data";
    Json args = v.contains("args") ? v["args"] : Json::array();
    if (args.size() != op->params.size())
        return cls + "." + method + " takes " + std::to_string(op->params.size()) + " argument(s), given " +
               std::to_string(args.size());
    // The same conversions as the call itself, so a bad argument is found by a check, not by a click.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& type = op->params[i];
        try {
            if (type == "bool") detail::argFromJson<bool>(args[i]);
            else if (type == "int") detail::argFromJson<int32_t>(args[i]);
            else if (type == "float") detail::argFromJson<float>(args[i]);
            else if (type == "string") detail::argFromJson<std::string>(args[i]);
            else if (type == "Vec2") detail::argFromJson<Vec2>(args[i]);
            else if (type == "Vec3") detail::argFromJson<Vec3>(args[i]);
            else if (type == "Rgba") detail::argFromJson<Rgba>(args[i]);
        } catch (const std::invalid_argument& e) {
            return cls + "." + method + ": argument " + std::to_string(i) + " " + e.what();
        }
    }
    out.object = ObjectRef(o);
    out.component = cls;
    out.method = method;
    out.args = std::move(args);
    return {};
}

std::string invokeWiring(GameObject& o, std::string_view component, std::string_view method, const Json& args) {
    for (Component* c : o.components()) {
        if (c->classInfo().name != component) continue;
        const OpInfo* op = c->classInfo().op(method);
        if (!op || op->access != Access::Public)
            return std::string(component) + " has no public operation \"" + std::string(method) + "\"";
        try {
            if (op->routine) {
                // A routine operation called by wiring is started as a routine.
                if (!args.empty()) return std::string(method) + " takes no arguments";
                c->boundHost()->invoker().start(static_cast<Behaviour&>(*c), op->makeRoutine(*c));
                return {};
            }
            op->invoke(*c, args);
        } catch (const std::invalid_argument& e) {
            return std::string(component) + "." + std::string(method) + ": " + e.what();
        }
        return {};
    }
    return "object \"" + o.path() + "\" has no " + std::string(component) + " component";
}

std::string fieldFromJson(const FieldInfo& f, void* base, const Json& v, FieldReadContext& ctx) {
    const bool write = !ctx.validateOnly() && base;
    std::string err;
    switch (f.kind) {
    case FieldKind::Bool:
        if (!v.is_boolean()) return expected("a boolean", v);
        if (write) at<bool>(base, f) = v.get<bool>();
        return {};
    case FieldKind::Int: {
        if (!v.is_number_integer()) return expected("an integer", v);
        if (v.is_number_unsigned() ? v.get<uint64_t>() > uint64_t(std::numeric_limits<int32_t>::max())
                                   : (v.get<int64_t>() < std::numeric_limits<int32_t>::min() ||
                                      v.get<int64_t>() > std::numeric_limits<int32_t>::max()))
            return "integer out of range for 32 bits";
        if (write) at<int32_t>(base, f) = int32_t(v.get<int64_t>());
        return {};
    }
    case FieldKind::Float: {
        float x;
        if (!readFloat(v, x, err)) return err;
        if (write) at<float>(base, f) = x;
        return {};
    }
    case FieldKind::String:
        if (!v.is_string()) return expected("a string", v);
        if (write) at<std::string>(base, f) = v.get<std::string>();
        return {};
    case FieldKind::Vector2: {
        Vec2 x;
        if (!readFloats(v, &x.x, 2, err)) return err;
        if (write) at<Vec2>(base, f) = x;
        return {};
    }
    case FieldKind::Vector3: {
        Vec3 x;
        if (!readFloats(v, &x.x, 3, err)) return err;
        if (write) at<Vec3>(base, f) = x;
        return {};
    }
    case FieldKind::Rgba: {
        Rgba x;
        if (!readFloats(v, &x.r, 4, err)) return err;
        if (write) at<Rgba>(base, f) = x;
        return {};
    }
    case FieldKind::Enum: {
        std::optional<int32_t> x;
        if (v.is_string()) {
            x = f.enumDesc->valueOf(v.get_ref<const std::string&>());
            if (!x) return "\"" + v.get<std::string>() + "\" is not a value of " + f.enumDesc->name;
        } else if (v.is_number_integer()) {
            int64_t n = v.get<int64_t>();
            if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max() ||
                !f.enumDesc->nameOf(int32_t(n)))
                return std::to_string(n) + " is not a value of " + f.enumDesc->name;
            x = int32_t(n);
        } else {
            return expected("a value name or number", v);
        }
        if (write) std::memcpy(static_cast<char*>(base) + f.offset, &*x, sizeof(int32_t));
        return {};
    }
    case FieldKind::ObjectReference:
    case FieldKind::NodeReference:
    case FieldKind::ComponentRef: {
        GameObject* o = nullptr;
        Component* comp = nullptr;
        if (!v.is_null()) {
            const bool isComp = f.kind == FieldKind::ComponentRef;
            const std::string* p = refKey(v, "object", err, isComp ? "component" : nullptr);
            if (!p) return err;
            o = ctx.object(*p, err);
            if (!o) return err;
            if (isComp) {
                const bool named = v.contains("component");
                if (named && !v["component"].is_string()) return "\"component\" must be a string";
                const std::string want = named ? v["component"].get<std::string>() : f.refClass;
                for (Component* c : o->components())
                    if (f.refAccepts(c) && (!named || c->classInfo().name == want)) {
                        comp = c;
                        break;
                    }
                if (!comp && named)
                    for (Component* c : o->components())
                        if (c->classInfo().name == want) return "component " + want + " is not a " + f.refClass;
                if (!comp) return "object \"" + *p + "\" has no " + want + " component";
            }
        }
        if (!write) return {};
        void* field = static_cast<char*>(base) + f.offset;
        if (f.kind == FieldKind::ObjectReference) at<ObjectRef>(base, f) = ObjectRef(o);
        else if (f.kind == FieldKind::NodeReference) at<NodeRef>(base, f) = NodeRef(o ? &o->node() : nullptr);
        else if (!f.refSet(field, comp))
            return "component " + comp->classInfo().name + " is not a " + f.refClass;
        return {};
    }
    case FieldKind::TemplateRef: {
        TemplateRef t;
        if (!v.is_null()) {
            const std::string* n = refKey(v, "template", err);
            if (!n) return err;
            auto r = ctx.templ(*n, err);
            if (!r) return err;
            t = *r;
        }
        if (write) at<TemplateRef>(base, f) = std::move(t);
        return {};
    }
    case FieldKind::ClipRef: {
        ClipRef c;
        if (!readClip(v, c, ctx, err)) return err;
        if (write) at<ClipRef>(base, f) = std::move(c);
        return {};
    }
    case FieldKind::ClipArray: {
        if (!v.is_array()) return expected("an array of clips", v);
        std::vector<ClipRef> out;
        for (size_t i = 0; i < v.size(); ++i) {
            ClipRef c;
            if (!readClip(v[i], c, ctx, err)) return "element " + std::to_string(i) + ": " + err;
            out.push_back(std::move(c));
        }
        if (write) at<std::vector<ClipRef>>(base, f) = std::move(out);
        return {};
    }
    case FieldKind::Vec3Array: {
        if (!v.is_array()) return expected("an array of Vec3", v);
        std::vector<Vec3> out(v.size());
        for (size_t i = 0; i < v.size(); ++i)
            if (!readFloats(v[i], &out[i].x, 3, err)) return "element " + std::to_string(i) + ": " + err;
        if (write) at<std::vector<Vec3>>(base, f) = std::move(out);
        return {};
    }
    case FieldKind::Calls: {
        if (!v.is_array()) return expected("an array of calls", v);
        std::vector<WiringCall> out;
        for (size_t i = 0; i < v.size(); ++i) {
            WiringCall c;
            std::string e = callFromJson(v[i], c, ctx);
            if (!e.empty()) return "call " + std::to_string(i) + ": " + e;
            out.push_back(std::move(c));
        }
        if (write) at<std::vector<WiringCall>>(base, f) = std::move(out);
        return {};
    }
    case FieldKind::Keyframes: {
        if (!v.is_array()) return expected("an array of keyframes", v);
        std::vector<Keyframe> out(v.size());
        for (size_t i = 0; i < v.size(); ++i) {
            const Json& k = v[i];
            const std::string at_ = "key " + std::to_string(i) + ": ";
            if (!k.is_object()) return at_ + expected("{\"time\", \"position\", \"rotation\"}", k);
            for (auto& [key, x] : k.items()) {
                if (key == "time") {
                    if (!readFloat(x, out[i].time, err)) return at_ + "time: " + err;
                } else if (key == "position") {
                    if (!readFloats(x, &out[i].position.x, 3, err)) return at_ + "position: " + err;
                } else if (key == "rotation") {
                    if (!readFloats(x, &out[i].rotation.x, 3, err)) return at_ + "rotation: " + err;
                } else {
                    return at_ + "unknown key \"" + key + "\"";
                }
            }
            if (!k.contains("time")) return at_ + "a key needs a time";
            if (i > 0 && out[i].time < out[i - 1].time) return at_ + "keys must be in time order";
        }
        if (write) at<std::vector<Keyframe>>(base, f) = std::move(out);
        return {};
    }
    case FieldKind::Material:
    case FieldKind::Opaque: return "cannot be set from scene data";
    }
    return "unsupported field kind";
}

}  // namespace sendero

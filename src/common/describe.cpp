/*
 * Converts described fields and operation arguments to and from JSON, and on top of that checks
 * and runs the calls wired up in scene data. The ValueTraits of a type are turned once into a
 * ValueType table, which the field and call functions reach through the field or operation at
 * hand. Enums, component references and opaque values have one table per family and take what
 * differs from the FieldInfo. A wired call passes through here twice: callFromJson checks it when
 * it is read, and invokeWiring finds its component and operation again by name when it runs.
 */
#include "common/describe.h"
#include "common/near_names.h"

#include "common/behaviour.h"
#include "common/components.h"
#include "common/render.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <ostream>

namespace sendero {

namespace detail {

// Numbers the names in list order from 0, as a C++ enum without initialisers does: "point,
// directional, spot" gives 0, 1 and 2. A piece that is blank after trimming is dropped and uses up
// no number, so a trailing comma adds nothing. An explicit value such as "= 5" would stay part of
// the name, so a listed enum must count up from 0.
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
    // The last name has no comma behind it, so the loop leaves it in cur.
    flush();
    return d;
}

// Only an array passes, so a null is refused even when n is 0; a call without arguments needs an
// empty array.
void checkArgCount(const Json& args, size_t n) {
    if (!args.is_array() || args.size() != n) throw std::invalid_argument("expects " + std::to_string(n) + " argument(s)");
}

// The index is not checked here, nor by the const operator[] of the JSON library, so checkArgCount
// must have run first. The reader's error text becomes the exception that invokeWiring catches and
// reports.
void readArg(const ValueType& t, const Json& args, size_t i, void* out) {
    if (!t.argFromJson) throwCodeOnly();
    std::string err = t.argFromJson(args[i], out);
    if (!err.empty()) throw std::invalid_argument(err);
}

// Both texts are the tail of a sentence; invokeWiring puts the component and operation names in
// front, as in "component.operation: is a routine".
void throwCodeOnly() { throw std::invalid_argument("is called from code only"); }
void throwRoutine() { throw std::invalid_argument("is a routine"); }

}  // namespace detail

// ---------------------------------------------------------------------------
// JSON held behind the forward declaration.

namespace {
// Shared by the empty JsonValues, so that get can return a reference without making anything. It
// is built on first use and so is ready even while other files' globals are being initialised.
const Json& nullJson() {
    static const Json n;
    return n;
}
}  // namespace

// Null holds nothing, so the many fields and calls without a value cost no allocation.
JsonValue::JsonValue() = default;
JsonValue::JsonValue(const Json& j) : j_(j.is_null() ? nullptr : std::make_unique<Json>(j)) {}
JsonValue::JsonValue(Json&& j) : j_(j.is_null() ? nullptr : std::make_unique<Json>(std::move(j))) {}
// The copy owns a Json of its own, so it stays valid when the source is changed or destroyed.
JsonValue::JsonValue(const JsonValue& o) : j_(o.j_ ? std::make_unique<Json>(*o.j_) : nullptr) {}
// The source is left holding nothing and reads as null from then on.
JsonValue::JsonValue(JsonValue&& o) noexcept = default;
JsonValue& JsonValue::operator=(const JsonValue& o) {
    // The new Json is made before the old one is released, so a copy that throws leaves this value
    // as it was. The test merely spares a copy onto itself.
    if (this != &o) j_ = o.j_ ? std::make_unique<Json>(*o.j_) : nullptr;
    return *this;
}
JsonValue& JsonValue::operator=(JsonValue&& o) noexcept = default;
// Deleting the held Json needs its complete type, which a user of the forward declaration does not
// have, so the destructor is defaulted here and not in the class.
JsonValue::~JsonValue() = default;
// An empty array is a held value, unlike null, and is what an argument list without arguments has
// to be.
JsonValue JsonValue::array() { return JsonValue(Json::array()); }
// The reference points at the held Json or at the shared null, so it must not be kept past the
// next assignment to this value or past its end.
const Json& JsonValue::get() const {
    if (j_) return *j_;
    return nullJson();
}
JsonValue::operator const Json&() const { return get(); }
std::string JsonValue::dump() const { return get().dump(); }
// Compares through get, so a JsonValue that holds nothing equals a JSON null.
bool operator==(const JsonValue& a, const Json& b) { return a.get() == b; }
bool operator==(const JsonValue& a, const JsonValue& b) { return a.get() == b.get(); }
std::ostream& operator<<(std::ostream& o, const JsonValue& j) { return o << j.get(); }

// ---------------------------------------------------------------------------
// Readers shared by the value types. Every reader inside this file returns an
// empty string on success, or what is wrong; only the boundary of an operation
// call turns that into the std::invalid_argument its contract names.

namespace {

Json floatJson(float f) {
    // JSON has no way to write infinity or NaN. The null put in their place does not read back,
    // since readFloat accepts numbers only.
    if (!std::isfinite(f)) return nullptr;
    // Through the shortest float text, so 0.1f dumps as 0.1.
    return std::strtod(formatFloat(f).c_str(), nullptr);
}
// v is the first of n consecutive floats: callers pass &x.x or &x.r and rely on the members lying
// side by side. readFloats fills the same layout.
Json vecJson(const float* v, int n) {
    Json a = Json::array();
    for (int i = 0; i < n; ++i) a.push_back(floatJson(v[i]));
    return a;
}
Json vec3Json(Vec3 v) { return vecJson(&v.x, 3); }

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

std::string readFloat(const Json& v, float& out) {
    if (!v.is_number()) return expected("a number", v);
    double d = v.get<double>();
    // The range is tested on the double, because casting one beyond the float range is undefined
    // behaviour: 1e39 is refused here, while 0.1 passes and is only rounded.
    if (!std::isfinite(d) || std::abs(d) > double(std::numeric_limits<float>::max()))
        return "number out of range for a 32-bit float";
    out = float(d);
    return {};
}

// On an error the elements before the bad one are already written, so callers read into a value
// that can be thrown away, as makeValueType does for fields.
std::string readFloats(const Json& v, float* out, int n) {
    if (!v.is_array() || int(v.size()) != n) return "expected an array of " + std::to_string(n) + " numbers";
    for (int i = 0; i < n; ++i)
        if (std::string err = readFloat(v[i], out[i]); !err.empty()) return "element " + std::to_string(i) + ": " + err;
    return {};
}

/// {"key": string} with no other keys (but extra); points out at the string.
std::string refKey(const Json& v, const char* key, const std::string*& out, const char* extra = nullptr) {
    if (!v.is_object() || !v.contains(key))
        return std::string("expected null or {\"") + key + "\": ...}, found " + jsonTypeName(v);
    // Refusing other keys makes a misspelt one show up instead of being ignored. A "component" key
    // beside "object" passes only for a caller that names it as extra, which component references
    // do.
    for (auto& [k, x] : v.items())
        if (k != key && (!extra || k != extra)) return "unknown key \"" + k + "\" in a reference";
    const Json& s = v[key];
    if (!s.is_string()) return std::string("\"") + key + "\" must be a string";
    // This points into v itself, so the string lives only as long as the JSON being read.
    out = s.get_ptr<const std::string*>();
    return {};
}

/// The object a reference names; null stays null.
std::string readObject(const Json& v, FieldReadContext& ctx, GameObject*& out, const char* extra = nullptr) {
    out = nullptr;
    // Null is a success with out still null, so callers must go by the error text, not by out, to
    // tell an empty reference from a missing object.
    if (v.is_null()) return {};
    const std::string* p = nullptr;
    if (std::string err = refKey(v, "object", p, extra); !err.empty()) return err;
    std::string err;
    out = ctx.object(*p, err);
    // When the lookup gives no object, the text it left in err is the result.
    return out ? std::string() : err;
}

// Wiring arguments keep their own wording, which the operation call reports.
std::string numberArg(const Json& j, float& out) {
    if (!j.is_number()) return "expects a number";
    out = j.get<float>();
    return {};
}
std::string floatsArg(const Json& j, float* out, int n) {
    if (!j.is_array() || int(j.size()) != n) return "expects an array of " + std::to_string(n) + " numbers";
    for (int i = 0; i < n; ++i)
        if (std::string err = numberArg(j[i], out[i]); !err.empty()) return err;
    return {};
}

}  // namespace

// An object is written by its path under the same key that readObject expects, so a dumped
// reference has the shape of one in scene data.
Json objectRefJson(const GameObject* o) { return o ? Json{{"object", o->path()}} : Json(nullptr); }

// ---------------------------------------------------------------------------
// The value types. A new one is a ValueTraits specialisation here and the
// instantiation of valueTypeOf beneath it; the table, the listing, the dump, scene
// reading and wiring all follow from it. Members:
//   kName                                   the listing's type name
//   Json toJson(const T&)                   the dump and scene value
//   std::string fromJson(const Json&, T&, FieldReadContext&)   absent: never read
//   std::string argFromJson(const Json&, T&)                   absent: code only

template <class T> struct ValueTraits;

namespace {
// Builds the table of T from whichever members its traits have, tested at compile time. A member
// whose signature does not fit counts as absent without a compile error, and the type then cannot
// be dumped, read or passed. T is default-constructed only in the branches that read, so Node,
// whose traits hold just a name, needs no default constructor.
template <class T> ValueType makeValueType() {
    using Tr = ValueTraits<T>;
    ValueType t;
    t.name = Tr::kName;
    if constexpr (requires(const T& x) { Tr::toJson(x); })
        t.toJson = [](const FieldInfo&, const void* p) -> Json { return Tr::toJson(*static_cast<const T*>(p)); };
    if constexpr (requires(const Json& j, T& x, FieldReadContext& c) { Tr::fromJson(j, x, c); }) {
        // Read aside, so a value that fails half way leaves the field as it was.
        t.fromJson = [](const FieldInfo&, const Json& v, void* p, FieldReadContext& ctx) {
            T x{};
            std::string err = Tr::fromJson(v, x, ctx);
            if (err.empty() && p) *static_cast<T*>(p) = std::move(x);
            return err;
        };
    } else {
        // fromJson stays empty too, and fieldFromJson then refuses the field.
        t.sceneData = false;
    }
    if constexpr (requires(const Json& j, T& x) { Tr::argFromJson(j, x); })
        t.argFromJson = [](const Json& v, void* p) {
            // Converted aside as for fields. A null p asks for a check only: the value is judged
            // but stored nowhere, which is how callFromJson tests arguments without calling
            // anything.
            T x{};
            std::string err = Tr::argFromJson(v, x);
            if (err.empty() && p) *static_cast<T*>(p) = std::move(x);
            return err;
        };
    return t;
}
}  // namespace

// One table per type, built on first use and never changed, so pointers to it stay good. The body
// is visible only in this file; the explicit instantiations below let other files link to it. Each
// has to follow its ValueTraits specialisation, which must be known before the template is
// instantiated.
template <class T> const ValueType& valueTypeOf() {
    static const ValueType t = makeValueType<T>();
    return t;
}

template <> struct ValueTraits<bool> {
    static constexpr const char* kName = "bool";
    static Json toJson(const bool& x) { return x; }
    static std::string fromJson(const Json& v, bool& out, FieldReadContext&) {
        if (!v.is_boolean()) return expected("a boolean", v);
        out = v.get<bool>();
        return {};
    }
    static std::string argFromJson(const Json& j, bool& out) {
        if (!j.is_boolean()) return "expects a boolean";
        out = j.get<bool>();
        return {};
    }
};
template const ValueType& valueTypeOf<bool>();

template <> struct ValueTraits<int32_t> {
    static constexpr const char* kName = "int";
    static Json toJson(const int32_t& x) { return x; }
    static std::string fromJson(const Json& v, int32_t& out, FieldReadContext&) {
        if (!v.is_number_integer()) return expected("an integer", v);
        // The JSON parser stores non-negative integers as unsigned, so those are compared as
        // uint64_t. Converted to int64_t first, 18446744073709551615 would become -1 and look
        // valid. The largest value accepted is 2147483647.
        if (v.is_number_unsigned() ? v.get<uint64_t>() > uint64_t(std::numeric_limits<int32_t>::max())
                                   : (v.get<int64_t>() < std::numeric_limits<int32_t>::min() ||
                                      v.get<int64_t>() > std::numeric_limits<int32_t>::max()))
            return "integer out of range for 32 bits";
        out = int32_t(v.get<int64_t>());
        return {};
    }
    static std::string argFromJson(const Json& j, int32_t& out) {
        if (!j.is_number_integer()) return "expects an integer";
        auto v = j.get<int64_t>();
        if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
            return "integer out of range";
        out = int32_t(v);
        return {};
    }
};
template const ValueType& valueTypeOf<int32_t>();

template <> struct ValueTraits<float> {
    static constexpr const char* kName = "float";
    static Json toJson(const float& x) { return floatJson(x); }
    static std::string fromJson(const Json& v, float& out, FieldReadContext&) { return readFloat(v, out); }
    static std::string argFromJson(const Json& j, float& out) { return numberArg(j, out); }
};
template const ValueType& valueTypeOf<float>();

template <> struct ValueTraits<std::string> {
    static constexpr const char* kName = "string";
    static Json toJson(const std::string& x) { return x; }
    static std::string fromJson(const Json& v, std::string& out, FieldReadContext&) {
        if (!v.is_string()) return expected("a string", v);
        out = v.get_ref<const std::string&>();
        return {};
    }
    static std::string argFromJson(const Json& j, std::string& out) {
        if (!j.is_string()) return "expects a string";
        out = j.get_ref<const std::string&>();
        return {};
    }
};
template const ValueType& valueTypeOf<std::string>();

template <> struct ValueTraits<Vec2> {
    static constexpr const char* kName = "Vec2";
    static Json toJson(const Vec2& x) { return vecJson(&x.x, 2); }
    static std::string fromJson(const Json& v, Vec2& out, FieldReadContext&) { return readFloats(v, &out.x, 2); }
    static std::string argFromJson(const Json& j, Vec2& out) { return floatsArg(j, &out.x, 2); }
};
template const ValueType& valueTypeOf<Vec2>();

template <> struct ValueTraits<Vec3> {
    static constexpr const char* kName = "Vec3";
    static Json toJson(const Vec3& x) { return vec3Json(x); }
    static std::string fromJson(const Json& v, Vec3& out, FieldReadContext&) { return readFloats(v, &out.x, 3); }
    static std::string argFromJson(const Json& j, Vec3& out) { return floatsArg(j, &out.x, 3); }
};
template const ValueType& valueTypeOf<Vec3>();

template <> struct ValueTraits<Rgba> {
    static constexpr const char* kName = "Rgba";
    static Json toJson(const Rgba& x) { return vecJson(&x.r, 4); }
    static std::string fromJson(const Json& v, Rgba& out, FieldReadContext&) { return readFloats(v, &out.r, 4); }
    static std::string argFromJson(const Json& j, Rgba& out) { return floatsArg(j, &out.r, 4); }
};
template const ValueType& valueTypeOf<Rgba>();

// What a capsule move touched: {"sides": false, "above": false, "below": true}; keys left
// out are false.
template <> struct ValueTraits<CollisionFlags> {
    static constexpr const char* kName = "CollisionFlags";
    static Json toJson(const CollisionFlags& x) {
        Json j = Json::object();
        j["sides"] = x.sides;
        j["above"] = x.above;
        j["below"] = x.below;
        return j;
    }
    static std::string fromJson(const Json& v, CollisionFlags& out, FieldReadContext&) {
        if (!v.is_object()) return expected("an object of sides, above and below", v);
        for (auto& [k, b] : v.items()) {
            // Each key leads straight to the flag it sets; an unknown key gives a null slot and is
            // refused instead of being ignored.
            bool* slot = k == "sides" ? &out.sides : k == "above" ? &out.above : k == "below" ? &out.below : nullptr;
            if (!slot) return "unknown key \"" + k + "\" (sides, above, below)";
            if (!b.is_boolean()) return k + ": " + expected("a boolean", b);
            *slot = b.get<bool>();
        }
        return {};
    }
};
template const ValueType& valueTypeOf<CollisionFlags>();

template <> struct ValueTraits<ObjectRef> {
    static constexpr const char* kName = "object";
    static Json toJson(const ObjectRef& x) { return objectRefJson(x.get()); }
    static std::string fromJson(const Json& v, ObjectRef& out, FieldReadContext& ctx) {
        GameObject* o = nullptr;
        std::string err = readObject(v, ctx, o);
        // Stored even on an error, when o is null; makeValueType then discards this copy.
        out = ObjectRef(o);
        return err;
    }
};
template const ValueType& valueTypeOf<ObjectRef>();

template <> struct ValueTraits<NodeRef> {
    static constexpr const char* kName = "node";
    static Json toJson(const NodeRef& x) {
        Node* n = x.get();
        // A node is written as a reference to its object, and fromJson goes back from that object
        // to its node.
        return objectRefJson(n ? &n->gameObject() : nullptr);
    }
    static std::string fromJson(const Json& v, NodeRef& out, FieldReadContext& ctx) {
        GameObject* o = nullptr;
        std::string err = readObject(v, ctx, o);
        out = NodeRef(o ? &o->node() : nullptr);
        return err;
    }
};
template const ValueType& valueTypeOf<NodeRef>();

/// A node handed over in code (Node& or Node*): named like a node field, never written by scene data.
template <> struct ValueTraits<Node> {
    static constexpr const char* kName = "node";
};
template const ValueType& valueTypeOf<Node>();

template <> struct ValueTraits<TemplateRef> {
    static constexpr const char* kName = "template";
    static Json toJson(const TemplateRef& t) { return t ? Json{{"template", t.name}} : Json(nullptr); }
    static std::string fromJson(const Json& v, TemplateRef& out, FieldReadContext& ctx) {
        // Null leaves out as it came in. makeValueType passes a fresh value, so a null in scene
        // data clears the field and does not keep its default.
        if (v.is_null()) return {};
        const std::string* n = nullptr;
        if (std::string err = refKey(v, "template", n); !err.empty()) return err;
        std::string err;
        auto r = ctx.templ(*n, err);
        if (!r) return err;
        out = *r;
        return {};
    }
};
template const ValueType& valueTypeOf<TemplateRef>();

template <> struct ValueTraits<ClipRef> {
    static constexpr const char* kName = "clip";
    // A clip counts as set once it has a path, even with no decoded clip attached, so the path
    // still shows in the dump. A template counts by its asset instead, and a name alone dumps as
    // null.
    static Json toJson(const ClipRef& c) { return c ? Json{{"clip", c.path}} : Json(nullptr); }
    static std::string fromJson(const Json& v, ClipRef& out, FieldReadContext& ctx) {
        if (v.is_null()) return {};
        const std::string* p = nullptr;
        if (std::string err = refKey(v, "clip", p); !err.empty()) return err;
        std::string err;
        auto c = ctx.clip(*p, err);
        if (!c) return err;
        out = *c;
        return {};
    }
};
template const ValueType& valueTypeOf<ClipRef>();

template <> struct ValueTraits<std::vector<ClipRef>> {
    static constexpr const char* kName = "clip[]";
    static Json toJson(const std::vector<ClipRef>& cs) {
        Json a = Json::array();
        for (auto& c : cs) a.push_back(ValueTraits<ClipRef>::toJson(c));
        return a;
    }
    static std::string fromJson(const Json& v, std::vector<ClipRef>& out, FieldReadContext& ctx) {
        if (!v.is_array()) return expected("an array of clips", v);
        for (size_t i = 0; i < v.size(); ++i) {
            // A new ClipRef for each element makes a null element an empty clip, never a repeat of
            // the one before.
            ClipRef c;
            if (std::string err = ValueTraits<ClipRef>::fromJson(v[i], c, ctx); !err.empty())
                return "element " + std::to_string(i) + ": " + err;
            out.push_back(std::move(c));
        }
        return {};
    }
};
template const ValueType& valueTypeOf<std::vector<ClipRef>>();

template <> struct ValueTraits<std::vector<Vec3>> {
    static constexpr const char* kName = "Vec3[]";
    static Json toJson(const std::vector<Vec3>& vs) {
        Json a = Json::array();
        for (auto& v : vs) a.push_back(vec3Json(v));
        return a;
    }
    static std::string fromJson(const Json& v, std::vector<Vec3>& out, FieldReadContext&) {
        if (!v.is_array()) return expected("an array of Vec3", v);
        // Sized first so each element can be read in place; an empty array gives an empty list.
        out.resize(v.size());
        for (size_t i = 0; i < v.size(); ++i)
            if (std::string err = readFloats(v[i], &out[i].x, 3); !err.empty()) return "element " + std::to_string(i) + ": " + err;
        return {};
    }
};
template const ValueType& valueTypeOf<std::vector<Vec3>>();

template <> struct ValueTraits<std::vector<WiringCall>> {
    static constexpr const char* kName = "call[]";
    static Json toJson(const std::vector<WiringCall>& cs) {
        Json a = Json::array();
        for (auto& c : cs) {
            Json o = objectRefJson(c.object.get());
            // objectRefJson gives a bare null for an object that is gone. The assignments below
            // would still turn it into an object, but one without its "object" key.
            if (o.is_null()) o = Json::object({{"object", nullptr}});
            o["component"] = c.component;
            o["method"] = c.method;
            o["args"] = c.args.get();
            a.push_back(o);
        }
        return a;
    }
    static std::string fromJson(const Json& v, std::vector<WiringCall>& out, FieldReadContext& ctx) {
        if (!v.is_array()) return expected("an array of calls", v);
        // Every bad call, a line each: fixing one at a time would take a check per call.
        std::string errors;
        // After the first bad call the rest are still checked but no longer kept. With calls 1 and
        // 3 of four bad, the text has a line for each of the two.
        for (size_t i = 0; i < v.size(); ++i) {
            WiringCall c;
            if (std::string err = callFromJson(v[i], c, ctx); !err.empty())
                errors += (errors.empty() ? "" : "\n") + ("call " + std::to_string(i) + ": " + err);
            else if (errors.empty())
                out.push_back(std::move(c));
        }
        // Good calls before the first bad one are already in out; they go too, so a list is taken
        // whole or not at all.
        if (!errors.empty()) out.clear();
        return errors;
    }
};
template const ValueType& valueTypeOf<std::vector<WiringCall>>();

template <> struct ValueTraits<std::vector<Keyframe>> {
    static constexpr const char* kName = "keyframe[]";
    static Json toJson(const std::vector<Keyframe>& ks) {
        Json a = Json::array();
        for (auto& k : ks)
            a.push_back(Json{{"time", floatJson(k.time)}, {"position", vec3Json(k.position)}, {"rotation", vec3Json(k.rotation)}});
        return a;
    }
    static std::string fromJson(const Json& v, std::vector<Keyframe>& out, FieldReadContext&) {
        if (!v.is_array()) return expected("an array of keyframes", v);
        out.resize(v.size());
        for (size_t i = 0; i < v.size(); ++i) {
            const Json& k = v[i];
            const std::string at = "key " + std::to_string(i) + ": ";
            if (!k.is_object()) return at + expected("{\"time\", \"position\", \"rotation\"}", k);
            for (auto& [key, x] : k.items()) {
                std::string err;
                if (key == "time") err = readFloat(x, out[i].time);
                else if (key == "position") err = readFloats(x, &out[i].position.x, 3);
                else if (key == "rotation") err = readFloats(x, &out[i].rotation.x, 3);
                else return at + "unknown key \"" + key + "\"";
                if (!err.empty()) return at + key + ": " + err;
            }
            // Tested after all keys are read, since their order in the object does not matter.
            // Position and rotation may be left out and keep what a new Keyframe holds.
            if (!k.contains("time")) return at + "a key needs a time";
            // Equal times pass and make a jump: AnimationPlayer::advance moves on to the last key
            // that is not later than its time. That search stops at the first later key, so a
            // falling time would mislead it.
            if (i > 0 && out[i].time < out[i - 1].time) return at + "keys must be in time order";
        }
        return {};
    }
};
template const ValueType& valueTypeOf<std::vector<Keyframe>>();

/// Made by behaviours and shown in the dump; never read from scene data.
template <> struct ValueTraits<Material> {
    static constexpr const char* kName = "material";
    static Json toJson(const Material& m) {
        // An unset material dumps as null, before its shader and colour are asked for.
        if (!m) return nullptr;
        Rgba c = m.color();
        return Json{{"shader", m.shader()}, {"color", vecJson(&c.r, 4)}};
    }
};
template const ValueType& valueTypeOf<Material>();

// ---------------------------------------------------------------------------
// The families, whose fields carry what varies.

namespace detail {

// Serves every described enum: the names come from the field's enumDesc, and the value is moved as
// an int32_t, so such an enum must be stored in four bytes.
const ValueType& enumValueType() {
    static const ValueType t = [] {
        ValueType e;
        e.name = "enum";
        e.toJson = [](const FieldInfo& f, const void* p) -> Json {
            int32_t v;
            // The enum's own type is unknown here; copying the bytes avoids reading it through a
            // pointer of another type.
            std::memcpy(&v, p, sizeof v);
            if (const std::string* n = f.enumDesc->nameOf(v)) return *n;
            // A value without a name still shows in the dump, as its number.
            return v;
        };
        e.fromJson = [](const FieldInfo& f, const Json& v, void* p, FieldReadContext&) -> std::string {
            std::optional<int32_t> x;
            std::vector<std::string> names;
            std::string listed;
            for (auto& [n, _] : f.enumDesc->values) {
                names.push_back(n);
                listed += (listed.empty() ? "" : ", ") + n;
            }
            if (v.is_string()) {
                x = f.enumDesc->valueOf(v.get_ref<const std::string&>());
                if (!x)
                    return "\"" + v.get<std::string>() + "\" is not a value of " + f.enumDesc->name + " (" + listed + ")" +
                           didYouMean(v.get_ref<const std::string&>(), names);
            } else if (v.is_number_integer()) {
                int64_t n = v.get<int64_t>();
                // A number must belong to a named value: with point, directional and spot, 1 reads
                // as directional and 3 is refused. The range test has to come first, because the
                // lookup cuts n to 32 bits.
                if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max() ||
                    !f.enumDesc->nameOf(int32_t(n)))
                    return std::to_string(n) + " is not a value of " + f.enumDesc->name + " (" + listed + ", or 0 to " +
                           std::to_string(f.enumDesc->values.size() - 1) + ")";
                x = int32_t(n);
            } else {
                return expected("a value name or number", v);
            }
            if (p) std::memcpy(p, &*x, sizeof(int32_t));
            return {};
        };
        return e;
    }();
    return t;
}

// Serves references to all component classes: the field's own refGet, refAccepts and refSet do the
// typed work, and refClass supplies the name for messages.
const ValueType& componentRefType() {
    static const ValueType t = [] {
        ValueType r;
        r.name = "component";
        r.toJson = [](const FieldInfo& f, const void* p) -> Json {
            Component* c = f.refGet(p);
            if (!c) return nullptr;
            // Writes the class of the component itself, not the field's refClass, so a Collider
            // field that points at a box names BoxCollider.
            return Json{{"object", c->gameObject().path()}, {"component", c->classInfo().name}};
        };
        r.fromJson = [](const FieldInfo& f, const Json& v, void* p, FieldReadContext& ctx) -> std::string {
            GameObject* o = nullptr;
            if (std::string err = readObject(v, ctx, o, "component"); !err.empty()) return err;
            Component* comp = nullptr;
            if (o) {
                const bool named = v.contains("component");
                if (named && !v["component"].is_string()) return "\"component\" must be a string";
                // Without a "component" key the first component the field accepts is taken, in the
                // object's order; want is then needed only for the error text.
                const std::string want = named ? v["component"].get<std::string>() : f.refClass;
                for (Component* c : o->components())
                    if (f.refAccepts(c) && (!named || c->classInfo().name == want)) {
                        comp = c;
                        break;
                    }
                // A component of the wanted name that the field cannot hold gets its own message,
                // since calling it missing would mislead whoever sees it on the object.
                if (!comp && named)
                    for (Component* c : o->components())
                        if (c->classInfo().name == want) return "component " + want + " is not a " + f.refClass;
                if (!comp) return "object \"" + v["object"].get<std::string>() + "\" has no " + want + " component";
            }
            // For a null reference comp is null here, and setting it clears the field.
            if (p && !f.refSet(p, comp)) return "component " + comp->classInfo().name + " is not a " + f.refClass;
            return {};
        };
        return r;
    }();
    return t;
}

// Has no fromJson, so scene data cannot set such a field. The dump shows what the field's
// opaqueDump returns, or null when it has none.
const ValueType& opaqueType() {
    static const ValueType t = [] {
        ValueType o;
        o.name = "opaque";
        o.sceneData = false;
        o.toJson = [](const FieldInfo& f, const void* p) -> Json { return f.opaqueDump ? Json(f.opaqueDump(p)) : Json(nullptr); };
        return o;
    }();
    return t;
}

// Throws when an operation open to scene data takes an argument that JSON cannot supply, such as
// an ObjectRef, whose traits have no argFromJson. callFromJson counts on this, as it calls
// argFromJson for each argument without testing that it exists.
void checkDescribed(ClassInfo& info) {
    for (const OpInfo& o : info.ops) {
        if (o.codeOnly) continue;
        for (size_t i = 0; i < o.paramTypes.size(); ++i)
            if (!o.paramTypes[i]->argFromJson)
                throw std::logic_error(info.name + "." + o.name + ": scene data cannot write a " + o.params[i] +
                                       " argument; list the operation with codeOp");
    }
}

// The values proto holds at this moment become the defaults, kept as JSON. The fields must be
// listed beforehand, because only those already in info get one.
void setDefaults(ClassInfo& info, const void* proto) {
    for (auto& f : info.fields) f.defaultValue = fieldToJson(f, proto);
}

}  // namespace detail

Json fieldToJson(const FieldInfo& f, const void* base) {
    if (!f.type->toJson) return nullptr;
    // The offset counts bytes from the start of the object, so base must point at the same class
    // the offsets were taken from.
    return f.type->toJson(f, static_cast<const char*>(base) + f.offset);
}

std::string fieldFromJson(const FieldInfo& f, void* base, const Json& v, FieldReadContext& ctx) {
    if (!f.type->fromJson) return "cannot be set from scene data";
    // With validateOnly, or without an object, the reader gets a null pointer: it judges the value
    // in full but stores nothing.
    void* field = !ctx.validateOnly() && base ? static_cast<char*>(base) + f.offset : nullptr;
    return f.type->fromJson(f, v, field, ctx);
}

// Goes from the shape of the JSON to the object, the component, the operation and its arguments,
// and returns at the first thing wrong. out is written only after the last test, so a refused call
// leaves it untouched.
std::string callFromJson(const Json& v, WiringCall& out, FieldReadContext& ctx) {
    if (!v.is_object()) return expected("an object", v);
    for (auto& [k, x] : v.items())
        if (k != "object" && k != "component" && k != "method" && k != "args") return "unknown key \"" + k + "\"";
    // These tests must precede the get_ref calls below, which throw when the value is not a
    // string.
    for (const char* k : {"object", "component", "method"})
        if (!v.contains(k) || !v[k].is_string()) return std::string("\"") + k + "\" must be a string";
    if (v.contains("args") && !v["args"].is_array()) return "\"args\" must be an array";
    std::string err;
    GameObject* o = ctx.object(v["object"].get_ref<const std::string&>(), err);
    if (!o) return err;
    const auto& cls = v["component"].get_ref<const std::string&>();
    const auto& method = v["method"].get_ref<const std::string&>();
    Component* target = nullptr;
    // The first component of the class is taken, as in invokeWiring, so the check and the later
    // call look at the same one as long as the object's components stay the same.
    for (Component* c : o->components())
        if (c->classInfo().name == cls) {
            target = c;
            break;
        }
    if (!target) {
        std::vector<std::string> there;
        for (Component* c : o->components()) there.push_back(c->classInfo().name);
        return "object \"" + o->path() + "\" has no " + cls + " component" + didYouMean(cls, there);
    }
    const OpInfo* op = target->classInfo().op(method);
    if (!op || op->access != Access::Public) {
        // A non-public operation is reported like a missing one, and the suggestions leave out
        // whatever scene data could not call either.
        std::vector<std::string> callable;
        for (const OpInfo& x : target->classInfo().ops)
            if (x.access == Access::Public && !x.codeOnly) callable.push_back(x.name);
        return cls + " has no public operation \"" + method + "\"" + didYouMean(method, callable);
    }
    if (op->codeOnly) return cls + "." + method + " is called from code only, not from scene data";
    // Left-out arguments become an empty array and not null, because checkArgCount accepts arrays
    // only.
    Json args = v.contains("args") ? v["args"] : Json::array();
    if (args.size() != op->params.size())
        return cls + "." + method + " takes " + std::to_string(op->params.size()) + " argument(s), given " +
               std::to_string(args.size());
    // The same conversions as the call itself, so a bad argument is found by a check, not by a click.
    for (size_t i = 0; i < args.size(); ++i)
        if (std::string e = op->paramTypes[i]->argFromJson(args[i], nullptr); !e.empty())
            return cls + "." + method + ": argument " + std::to_string(i) + " " + e;
    // The component and operation are kept as names, not pointers, so one removed since then is
    // reported at the call instead of being used.
    out.object = ObjectRef(o);
    out.component = cls;
    out.method = method;
    out.args = std::move(args);
    return {};
}

// Returns an empty text once the operation has run or its routine has been started, otherwise what
// stopped it. Only the first component of the class is tried; a second one is never reached.
std::string invokeWiring(GameObject& o, std::string_view component, std::string_view method, const Json& args) {
    for (Component* c : o.components()) {
        if (c->classInfo().name != component) continue;
        const OpInfo* op = c->classInfo().op(method);
        if (!op || op->access != Access::Public)
            return std::string(component) + " has no public operation \"" + std::string(method) + "\"";
        // Only invalid_argument is caught, the type that checkArgCount and readArg throw for a bad
        // call. Other exceptions go on to the caller; UiButton::click turns them into problem
        // lines.
        try {
            if (op->routine) {
                // A routine operation called by wiring is started as a routine.
                if (!args.empty()) return std::string(method) + " takes no arguments";
                // The cast relies on routine operations belonging to Behaviour classes, and the
                // component must be bound to a host. Success here means started: what the routine
                // does in later steps is not part of the result.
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

}  // namespace sendero

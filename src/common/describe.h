#pragma once
// The class table: every component class describes its fields, operations and
// required companions once, next to its declaration:
//
//   template <class V> void describe(V& v) {
//       v.field("timer", timer).range(0, 10);
//       v.field("acc", acc).priv();
//       v.op("SaveGame", &Savegame::SaveGame);
//   }
//
// That description drives scene loading, the class listing, the state dump,
// scene wiring calls and delayed calls by name.
#include "common/assets.h"
#include "common/object.h"

#include <nlohmann/json.hpp>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace sendero {

using Json = nlohmann::ordered_json;
class Behaviour;
class Routine;
class Material;

struct EnumDesc {
    std::string name;
    std::vector<std::pair<std::string, int32_t>> values;
    const std::string* nameOf(int32_t v) const {
        for (auto& [n, x] : values)
            if (x == v) return &n;
        return nullptr;
    }
    std::optional<int32_t> valueOf(std::string_view n) const {
        for (auto& [k, x] : values)
            if (k == n) return x;
        return std::nullopt;
    }
};

namespace detail {
EnumDesc parseEnumDesc(const char* name, const char* list);
}

/// Declares an enumeration with values from 0 and its name table, inside a class.
#define SENDERO_ENUM(Name, ...)                                                   \
    enum class Name : int32_t { __VA_ARGS__ };                                    \
    friend const ::sendero::EnumDesc& enumDesc(Name) {                            \
        static const ::sendero::EnumDesc d = ::sendero::detail::parseEnumDesc(#Name, #__VA_ARGS__); \
        return d;                                                                 \
    }
/// The same at namespace scope.
#define SENDERO_ENUM_NS(Name, ...)                                                \
    enum class Name : int32_t { __VA_ARGS__ };                                    \
    inline const ::sendero::EnumDesc& enumDesc(Name) {                            \
        static const ::sendero::EnumDesc d = ::sendero::detail::parseEnumDesc(#Name, #__VA_ARGS__); \
        return d;                                                                 \
    }

enum class Access { Public, Private };

/// One key of an animation clip: a local placement at a time.
struct Keyframe {
    float time = 0;                ///< [Units: s]
    glm::vec3 position{0, 0, 0};   ///< local position
    glm::vec3 rotation{0, 0, 0};   ///< local Euler angles, degrees
};

/// A call of a public operation by name, as scene wiring writes it.
struct WiringCall {
    Ref<GameObject> object;
    std::string component;
    std::string method;
    nlohmann::ordered_json args = nlohmann::ordered_json::array();
};

enum class FieldKind {
    Bool, Int, Float, String, Vector2, Vector3, Rgba, Enum,
    ObjectReference, NodeReference, ComponentRef, TemplateRef, ClipRef, ClipArray, Vec3Array, Calls, Keyframes,
    Material,  // dumped as {"shader", "color"}; made by behaviours, never read from scene data
    Opaque,  // working state shown in the dump but never read from scene data
};

struct FieldInfo {
    std::string name;
    FieldKind kind = FieldKind::Opaque;
    std::string typeName;
    size_t offset = 0;
    Access access = Access::Public;
    bool hidden = false;  // public but not shown in the editor
    Json defaultValue;
    std::optional<std::pair<float, float>> range;
    std::string group;
    std::string hint;
    const EnumDesc* enumDesc = nullptr;
    std::string refClass;  // ComponentRef: the component class
    Component* (*refGet)(const void* field) = nullptr;
    bool (*refSet)(void* field, Component* c) = nullptr;  // false: wrong class
    bool (*refAccepts)(Component* c) = nullptr;
    Json (*opaqueDump)(const void* field) = nullptr;
};

struct OpInfo {
    std::string name;
    Access access = Access::Public;
    std::vector<std::string> params;  // type names
    bool codeOnly = false;             // takes what scene data cannot write; wiring refuses it
    bool routine = false;
    /// Converts the JSON arguments and calls; throws std::invalid_argument on bad ones.
    std::function<void(Component&, const Json& args)> invoke;
    std::function<Routine(Component&)> makeRoutine;
};

enum Hook : uint32_t {
    // Hooks with a per-frame list (index = bit position).
    HookUpdate = 0, HookFixedUpdate = 1, HookLateUpdate = 2, HookRenderObject = 3, HookGui = 4,
    kListHooks = 5,
};

/// Runs one class's bucket of a per-frame hook, the first n entries, skipping empty ones.
class HookFailureSink {
public:
    virtual ~HookFailureSink() = default;
    virtual void hookFailed(Behaviour* b, const char* hook, std::exception_ptr e) = 0;
};
using HookRunner = void (*)(std::vector<Behaviour*>& items, size_t n, HookFailureSink& sink);

struct ClassInfo {
    std::string name;
    bool isBehaviour = false;
    uint32_t id = 0;
    std::vector<FieldInfo> fields;
    std::vector<OpInfo> ops;
    std::vector<std::string> companions;
    std::function<std::unique_ptr<Component>()> create;
    void* (*self)(Component*) = nullptr;  // address the field offsets are relative to
    uint32_t listHooks = 0;               // bit per Hook with a per-frame list
    HookRunner runners[kListHooks] = {};
    bool hasTriggerHooks = false, hasCollisionHooks = false, hasCapsuleHook = false;
    uint32_t systems = 0;  // host classes: a bit per host system that serves it, set by the host

    const FieldInfo* field(std::string_view n) const {
        for (auto& f : fields)
            if (f.name == n) return &f;
        return nullptr;
    }
    const OpInfo* op(std::string_view n) const {
        for (auto& o : ops)
            if (o.name == n) return &o;
        return nullptr;
    }
    void* base(Component& c) const { return self(&c); }
    const void* base(const Component& c) const { return self(const_cast<Component*>(&c)); }
};

/// Field values as scene files and the state dump write them.
Json fieldToJson(const FieldInfo& f, const void* base);
Json objectRefJson(const GameObject* o);

/// Resolves what scene data names while fields are read.
class FieldReadContext {
public:
    virtual ~FieldReadContext() = default;
    /// The object at a path; nullptr with why set when there is none.
    virtual GameObject* object(std::string_view path, std::string& why) = 0;
    virtual std::optional<TemplateRef> templ(std::string_view name, std::string& why) = 0;
    virtual std::optional<ClipRef> clip(std::string_view path, std::string& why) = 0;
    /// When true only the value's shape is checked and references are looked up
    /// but nothing is written.
    virtual bool validateOnly() const = 0;
};

/// Reads one field from its JSON value; returns an empty string on success, or
/// what is wrong.
std::string fieldFromJson(const FieldInfo& f, void* base, const Json& v, FieldReadContext& ctx);
/// Reads and checks one scene wiring call.
std::string callFromJson(const Json& v, WiringCall& out, FieldReadContext& ctx);
/// Invokes a public operation of a component on an object; an empty string on success.
/// Exceptions other than bad arguments propagate to the caller.
std::string invokeWiring(GameObject& o, std::string_view component, std::string_view method, const Json& args);

// ---------------------------------------------------------------------------
// Building a ClassInfo from a class's describe().

template <class E> concept DescribedEnum = std::is_enum_v<E> && requires(E e) {
    { enumDesc(e) } -> std::same_as<const EnumDesc&>;
};

template <class T> struct IsRef : std::false_type {};
template <class T> struct IsRef<Ref<T>> : std::true_type { using type = T; };

/// Chained settings of the field just described.
class FieldBuilder {
public:
    explicit FieldBuilder(FieldInfo& f) : f_(f) {}
    FieldBuilder& priv() { f_.access = Access::Private; return *this; }
    FieldBuilder& hidden() { f_.hidden = true; return *this; }
    FieldBuilder& range(float lo, float hi) { f_.range = {lo, hi}; return *this; }
    FieldBuilder& group(std::string g) { f_.group = std::move(g); return *this; }
    FieldBuilder& hint(std::string h) { f_.hint = std::move(h); return *this; }
private:
    FieldInfo& f_;
};

namespace detail {
template <class T> Component* refGet(const void* a) {
    return static_cast<const Ref<T>*>(a)->get();
}
template <class T> bool refAccepts(Component* c) { return dynamic_cast<T*>(c) != nullptr; }
template <class T> bool refSet(void* a, Component* c) {
    T* t = c ? dynamic_cast<T*>(c) : nullptr;
    if (c && !t) return false;
    *static_cast<Ref<T>*>(a) = Ref<T>(t);
    return true;
}

template <class Arg> Arg argFromJson(const Json& j);
std::string argTypeName(const std::type_info& t);

template <class C, class R, class... A, size_t... I>
void callWith(C& obj, R (C::*fn)(A...), const Json& args, std::index_sequence<I...>) {
    (obj.*fn)(argFromJson<std::decay_t<A>>(args.at(I))...);
}
template <class C, class R, class... A, size_t... I>
void callWith(const C& obj, R (C::*fn)(A...) const, const Json& args, std::index_sequence<I...>) {
    (obj.*fn)(argFromJson<std::decay_t<A>>(args.at(I))...);
}
}  // namespace detail

template <class T> class ClassBuilder {
public:
    ClassBuilder(ClassInfo& info, T& proto) : info_(info), proto_(proto) {}

    template <class F> FieldBuilder field(const char* name, F& member) {
        FieldInfo f;
        f.name = name;
        f.offset = size_t(reinterpret_cast<const char*>(&member) - reinterpret_cast<const char*>(&proto_));
        using U = std::remove_cv_t<F>;
        if constexpr (std::is_same_v<U, bool>) set(f, FieldKind::Bool, "bool");
        else if constexpr (std::is_same_v<U, int32_t>) set(f, FieldKind::Int, "int");
        else if constexpr (std::is_same_v<U, float>) set(f, FieldKind::Float, "float");
        else if constexpr (std::is_same_v<U, std::string>) set(f, FieldKind::String, "string");
        else if constexpr (std::is_same_v<U, Vec2>) set(f, FieldKind::Vector2, "Vec2");
        else if constexpr (std::is_same_v<U, Vec3>) set(f, FieldKind::Vector3, "Vec3");
        else if constexpr (std::is_same_v<U, Rgba>) set(f, FieldKind::Rgba, "Rgba");
        else if constexpr (DescribedEnum<U>) {
            static_assert(sizeof(U) == sizeof(int32_t));
            f.enumDesc = &enumDesc(U{});
            set(f, FieldKind::Enum, f.enumDesc->name);
        } else if constexpr (std::is_same_v<U, ObjectRef>) set(f, FieldKind::ObjectReference, "object");
        else if constexpr (std::is_same_v<U, NodeRef>) set(f, FieldKind::NodeReference, "node");
        else if constexpr (IsRef<U>::value) {
            using C = typename IsRef<U>::type;
            f.refClass = C::kClassName;
            f.refGet = &detail::refGet<C>;
            f.refSet = &detail::refSet<C>;
            f.refAccepts = &detail::refAccepts<C>;
            set(f, FieldKind::ComponentRef, f.refClass);
        } else if constexpr (std::is_same_v<U, TemplateRef>) set(f, FieldKind::TemplateRef, "template");
        else if constexpr (std::is_same_v<U, ClipRef>) set(f, FieldKind::ClipRef, "clip");
        else if constexpr (std::is_same_v<U, std::vector<ClipRef>>) set(f, FieldKind::ClipArray, "clip[]");
        else if constexpr (std::is_same_v<U, std::vector<Vec3>>) set(f, FieldKind::Vec3Array, "Vec3[]");
        else if constexpr (std::is_same_v<U, std::vector<WiringCall>>) set(f, FieldKind::Calls, "call[]");
        else if constexpr (std::is_same_v<U, std::vector<Keyframe>>) set(f, FieldKind::Keyframes, "keyframe[]");
        else if constexpr (std::is_same_v<U, Material>) {
            set(f, FieldKind::Material, "material");
            f.access = Access::Private;
        }
        else {
            // Working state of another kind: dumped through its describeValue().
            set(f, FieldKind::Opaque, U::kTypeName);
            f.access = Access::Private;
            f.opaqueDump = [](const void* a) -> Json { return static_cast<const U*>(a)->dumpValue(); };
        }
        info_.fields.push_back(std::move(f));
        return FieldBuilder(info_.fields.back());
    }

    template <class R, class C, class... A> void op(const char* name, R (C::*fn)(A...), Access access = Access::Public) {
        OpInfo o;
        o.name = name;
        o.access = access;
        (o.params.push_back(detail::argTypeName(typeid(std::decay_t<A>))), ...);
        if constexpr (std::is_same_v<R, Routine>) {
            static_assert(sizeof...(A) == 0, "routines started by name take no arguments");
            o.routine = true;
            o.makeRoutine = [fn](Component& c) { return (static_cast<T&>(c).*fn)(); };
        }
        o.invoke = [fn](Component& c, const Json& args) {
            if (!args.is_array() || args.size() != sizeof...(A))
                throw std::invalid_argument("expects " + std::to_string(sizeof...(A)) + " argument(s)");
            if constexpr (std::is_same_v<R, Routine>) {
                (void)args;
                (void)fn;
                throw std::invalid_argument("is a routine");
            } else {
                detail::callWith(static_cast<T&>(c), fn, args, std::index_sequence_for<A...>{});
            }
        };
        info_.ops.push_back(std::move(o));
    }
    /// A query; wiring may call it, the result is dropped.
    template <class R, class C, class... A> void op(const char* name, R (C::*fn)(A...) const, Access access = Access::Public) {
        OpInfo o;
        o.name = name;
        o.access = access;
        (o.params.push_back(detail::argTypeName(typeid(std::decay_t<A>))), ...);
        o.invoke = [fn](Component& c, const Json& args) {
            if (!args.is_array() || args.size() != sizeof...(A))
                throw std::invalid_argument("expects " + std::to_string(sizeof...(A)) + " argument(s)");
            detail::callWith(static_cast<const T&>(c), fn, args, std::index_sequence_for<A...>{});
        };
        info_.ops.push_back(std::move(o));
    }
    template <class R, class C, class... A> void privOp(const char* name, R (C::*fn)(A...)) {
        op(name, fn, Access::Private);
    }
    /// Lists a public operation whose arguments scene data cannot write (a node, a
    /// button); other behaviours call it in code, wiring refuses it.
    void codeOp(const char* name, std::vector<std::string> params) {
        OpInfo o;
        o.name = name;
        o.params = std::move(params);
        o.codeOnly = true;
        o.invoke = [](Component&, const Json&) { throw std::invalid_argument("is called from code only"); };
        info_.ops.push_back(std::move(o));
    }
    void requireComponent(const char* className) { info_.companions.emplace_back(className); }

private:
    static void set(FieldInfo& f, FieldKind k, std::string type) {
        f.kind = k;
        f.typeName = std::move(type);
    }
    ClassInfo& info_;
    T& proto_;
};

namespace detail {
template <class T> void* selfOf(Component* c) { return static_cast<T*>(c); }
}

/// Fills a ClassInfo from T's describe() on a freshly constructed instance.
template <class T> void describeClass(ClassInfo& info) {
    auto proto = std::make_unique<T>();
    info.self = &detail::selfOf<T>;
    ClassBuilder<T> b(info, *proto);
    proto->describe(b);
    for (auto& f : info.fields) f.defaultValue = fieldToJson(f, static_cast<const void*>(proto.get()));
}

}  // namespace sendero

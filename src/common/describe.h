#pragma once
// The class table: every component class describes its fields, operations and
// required companions once, next to its declaration:
//
//   template <class V> void describe(V& v) {
//       v.field("timer", timer).range(0, 10);
//       v.field("acc", acc).priv();
//       v.op("SaveGame", &Savegame::SaveGame);
//       v.codeOp("CastArc", &Teleport::CastArc);  // takes a node: called from code only
//   }
//
// That description drives scene loading, the class listing, the state dump,
// scene wiring calls and delayed calls by name. Each field and parameter type maps
// to a ValueType (see ValueTraits in describe.cpp); only the JSON forward
// declaration is seen here, so behaviours compile without the JSON library.
#include "common/assets.h"
#include "common/object.h"

#include <nlohmann/json_fwd.hpp>

#include <cstring>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace sendero {

using Json = nlohmann::ordered_json;
class Behaviour;
class Routine;
class Material;
struct FieldInfo;
class FieldReadContext;

/// A JSON value held by value where only the forward declaration is seen, so a
/// behaviour's header never pulls in the JSON library.
class JsonValue {
public:
    JsonValue();  ///< null
    JsonValue(const Json& j);  // NOLINT: stands in for a Json
    JsonValue(Json&& j);       // NOLINT
    JsonValue(const JsonValue& o);
    JsonValue(JsonValue&& o) noexcept;
    JsonValue& operator=(const JsonValue& o);
    JsonValue& operator=(JsonValue&& o) noexcept;
    ~JsonValue();
    static JsonValue array();  ///< an empty array
    const Json& get() const;
    operator const Json&() const;  // NOLINT
    std::string dump() const;

private:
    std::unique_ptr<Json> j_;  // null for a null value
};
bool operator==(const JsonValue& a, const Json& b);
bool operator==(const JsonValue& a, const JsonValue& b);
std::ostream& operator<<(std::ostream& o, const JsonValue& j);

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
    glm::vec3 position{0, 0, 0};   ///< local position [Units: m]
    glm::vec3 rotation{0, 0, 0};   ///< local Euler angles [Units: degrees]
};

/// A call of a public operation by name, as scene wiring writes it.
struct WiringCall {
    Ref<GameObject> object;
    std::string component;
    std::string method;
    JsonValue args = JsonValue::array();
};

/// What the class table does with one type of value: its name in the listing, how
/// it dumps and reads, and how wiring passes it to an operation. Each value type has
/// one ValueTraits specialisation (in describe.cpp) from which this is built; the
/// families (enumerations, component references, working state) have one each.
struct ValueType {
    const char* name = "";
    bool sceneData = true;  ///< false: working state, dumped but never read; the field is private
    Json (*toJson)(const FieldInfo& f, const void* value) = nullptr;
    /// Reads v; writes *value unless it is null (a check only). An empty string, or what is wrong.
    std::string (*fromJson)(const FieldInfo& f, const Json& v, void* value, FieldReadContext& ctx) = nullptr;
    /// Converts one wiring argument into *value; null: scene data cannot write this type.
    std::string (*argFromJson)(const Json& v, void* value) = nullptr;
};

/// The ValueType of T; defined beside T's ValueTraits, so an unknown type fails to link.
template <class T> const ValueType& valueTypeOf();

struct FieldInfo {
    std::string name;
    const ValueType* type = nullptr;
    std::string typeName;
    size_t offset = 0;
    Access access = Access::Public;
    bool hidden = false;  // public but not shown in the editor
    JsonValue defaultValue;
    std::optional<std::pair<float, float>> range;  // an editor hint, not checked at load
    std::string group;
    std::string hint;
    std::string about;      // one line for designers: what it does, units, limits
    bool required = false;  // a reference scene data must set; `check` warns when it is unset
    bool unread = false;    // carried by scene data; nothing reads it
    const EnumDesc* enumDesc = nullptr;
    std::string refClass;  // component references: the component class
    Component* (*refGet)(const void* field) = nullptr;
    bool (*refSet)(void* field, Component* c) = nullptr;  // false: wrong class
    bool (*refAccepts)(Component* c) = nullptr;
    std::string (*opaqueDump)(const void* field) = nullptr;
};

struct OpInfo {
    std::string name;
    Access access = Access::Public;
    std::vector<std::string> params;           // type names
    std::vector<const ValueType*> paramTypes;  // the same, as the table converts them
    bool codeOnly = false;                     // takes what scene data cannot write; wiring refuses it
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

/// A component a behaviour needs beside it on its own object, which attaching it does
/// not add: `check` warns when the object lacks one.
struct NeededComponent {
    std::string name;
    bool (*present)(const GameObject& o) = nullptr;
};

struct ClassInfo {
    std::string name;
    std::string about;  // one line for `sendero classes`
    bool isBehaviour = false;
    uint32_t id = 0;
    std::vector<FieldInfo> fields;
    std::vector<OpInfo> ops;
    std::vector<std::string> companions;
    std::vector<NeededComponent> needs;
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
/// A reference to a component of a class (objects and nodes are value types of their own).
template <class T> concept ComponentRef = IsRef<T>::value && std::is_base_of_v<Component, typename IsRef<T>::type>;

/// Chained settings of the field just described.
class FieldBuilder {
public:
    explicit FieldBuilder(FieldInfo& f) : f_(f) {}
    FieldBuilder& priv() { f_.access = Access::Private; return *this; }
    FieldBuilder& hidden() { f_.hidden = true; return *this; }
    FieldBuilder& range(float lo, float hi) { f_.range = {lo, hi}; return *this; }
    FieldBuilder& group(std::string g) { f_.group = std::move(g); return *this; }
    FieldBuilder& hint(std::string h) { f_.hint = std::move(h); return *this; }
    /// One line for `sendero classes`: what it does, with units and limits.
    FieldBuilder& about(std::string a) { f_.about = std::move(a); return *this; }
    /// A reference the behaviour cannot do without: `check` warns when scene data leaves it unset.
    FieldBuilder& required() { f_.required = true; return *this; }
    /// Kept for scene data; nothing reads it.
    FieldBuilder& unread() { f_.unread = true; return *this; }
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

// The families: one ValueType each, the field supplying what varies.
const ValueType& enumValueType();
const ValueType& componentRefType();
const ValueType& opaqueType();

/// Working state of a type the table does not know, shown in the dump by its dumpValue().
template <class T> concept OpaqueValue = requires { T::kTypeName; };

/// The value an operation parameter is read into: a node argument is a Node& or Node*.
template <class A> using ArgValue = std::remove_cvref_t<std::remove_pointer_t<std::remove_cvref_t<A>>>;

template <class A> const ValueType* argType() {
    if constexpr (DescribedEnum<ArgValue<A>>) return &enumValueType();
    else return &valueTypeOf<ArgValue<A>>();
}
template <class A> std::string argName() {
    if constexpr (DescribedEnum<ArgValue<A>>) return enumDesc(ArgValue<A>{}).name;
    else return valueTypeOf<ArgValue<A>>().name;
}
template <class A> decltype(auto) passArg(ArgValue<A>& v) {
    if constexpr (std::is_pointer_v<std::remove_cvref_t<A>>) return &v;
    else return (v);
}

/// Throws std::invalid_argument unless args is an array of n.
void checkArgCount(const Json& args, size_t n);
/// Converts argument i into *out; throws std::invalid_argument with what is wrong.
void readArg(const ValueType& t, const Json& args, size_t i, void* out);

template <class Obj, class Fn, class... A, size_t... I>
void callWith(Obj& obj, Fn fn, const Json& args, std::index_sequence<I...>) {
    std::tuple<ArgValue<A>...> vals;
    (readArg(*argType<A>(), args, I, &std::get<I>(vals)), ...);
    (obj.*fn)(passArg<A>(std::get<I>(vals))...);
}
[[noreturn]] void throwCodeOnly();
[[noreturn]] void throwRoutine();
}  // namespace detail

template <class T> class ClassBuilder {
public:
    ClassBuilder(ClassInfo& info, T& proto) : info_(info), proto_(proto) {}

    template <class F> FieldBuilder field(const char* name, F& member) {
        FieldInfo f;
        f.name = name;
        f.offset = size_t(reinterpret_cast<const char*>(&member) - reinterpret_cast<const char*>(&proto_));
        using U = std::remove_cv_t<F>;
        if constexpr (DescribedEnum<U>) {
            static_assert(sizeof(U) == sizeof(int32_t));
            f.enumDesc = &enumDesc(U{});
            f.type = &detail::enumValueType();
            f.typeName = f.enumDesc->name;
        } else if constexpr (ComponentRef<U>) {
            using C = typename IsRef<U>::type;
            f.refClass = C::kClassName;
            f.refGet = &detail::refGet<C>;
            f.refSet = &detail::refSet<C>;
            f.refAccepts = &detail::refAccepts<C>;
            f.type = &detail::componentRefType();
            f.typeName = f.refClass;
        } else if constexpr (detail::OpaqueValue<U>) {
            f.type = &detail::opaqueType();
            f.typeName = U::kTypeName;
            if constexpr (requires(const U& u) { u.dumpValue(); })
                f.opaqueDump = [](const void* a) -> std::string { return static_cast<const U*>(a)->dumpValue(); };
        } else {
            f.type = &valueTypeOf<U>();
            f.typeName = f.type->name;
        }
        if (!f.type->sceneData) f.access = Access::Private;
        info_.fields.push_back(std::move(f));
        return FieldBuilder(info_.fields.back());
    }

    template <class R, class C, class... A> void op(const char* name, R (C::*fn)(A...), Access access = Access::Public) {
        OpInfo& o = add<A...>(name, access, false);
        if constexpr (std::is_same_v<R, Routine>) {
            static_assert(sizeof...(A) == 0, "routines started by name take no arguments");
            o.routine = true;
            o.makeRoutine = [fn](Component& c) { return (static_cast<T&>(c).*fn)(); };
            o.invoke = [](Component&, const Json& args) {
                detail::checkArgCount(args, 0);
                detail::throwRoutine();
            };
        } else {
            o.invoke = [fn](Component& c, const Json& args) {
                detail::checkArgCount(args, sizeof...(A));
                // What cannot be read into a value is refused at registration (checkDescribed).
                if constexpr ((std::is_default_constructible_v<detail::ArgValue<A>> && ...))
                    detail::callWith<T, decltype(fn), A...>(static_cast<T&>(c), fn, args, std::index_sequence_for<A...>{});
                else {
                    (void)fn;  // no argument list to call it with
                    detail::throwCodeOnly();
                }
            };
        }
    }
    /// A query; wiring may call it, the result is dropped.
    template <class R, class C, class... A> void op(const char* name, R (C::*fn)(A...) const, Access access = Access::Public) {
        OpInfo& o = add<A...>(name, access, false);
        o.invoke = [fn](Component& c, const Json& args) {
            detail::checkArgCount(args, sizeof...(A));
            if constexpr ((std::is_default_constructible_v<detail::ArgValue<A>> && ...))
                detail::callWith<const T, decltype(fn), A...>(static_cast<const T&>(c), fn, args, std::index_sequence_for<A...>{});
            else
                detail::throwCodeOnly();
        };
    }
    template <class R, class C, class... A> void privOp(const char* name, R (C::*fn)(A...)) {
        op(name, fn, Access::Private);
    }
    /// Lists a public operation whose arguments scene data cannot write (a node, a
    /// button); other behaviours call it in code, wiring refuses it.
    template <class R, class C, class... A> void codeOp(const char* name, R (C::*)(A...)) { add<A...>(name, Access::Public, true); }
    template <class R, class C, class... A> void codeOp(const char* name, R (C::*)(A...) const) {
        add<A...>(name, Access::Public, true);
    }
    void requireComponent(const char* className) { info_.companions.emplace_back(className); }
    /// Needs a C beside it (a base class stands for any of its kind: Collider); scene data
    /// must give one, and `check` warns when it does not.
    template <class C> void needs(const char* name = C::kClassName) {
        info_.needs.push_back({name, [](const GameObject& o) {
                                   for (Component* c : o.components())
                                       if (dynamic_cast<C*>(c)) return true;
                                   return false;
                               }});
    }
    /// One line for `sendero classes`: what the class does.
    void about(std::string text) { info_.about = std::move(text); }

private:
    template <class... A> OpInfo& add(const char* name, Access access, bool codeOnly) {
        OpInfo o;
        o.name = name;
        o.access = access;
        o.codeOnly = codeOnly;
        (o.params.push_back(detail::argName<A>()), ...);
        (o.paramTypes.push_back(detail::argType<A>()), ...);
        if (codeOnly) o.invoke = [](Component&, const Json&) { detail::throwCodeOnly(); };
        info_.ops.push_back(std::move(o));
        return info_.ops.back();
    }
    ClassInfo& info_;
    T& proto_;
};

namespace detail {
template <class T> void* selfOf(Component* c) { return static_cast<T*>(c); }
/// Checks what describe() listed: scene-callable operations take only what scene data writes.
void checkDescribed(ClassInfo& info);
void setDefaults(ClassInfo& info, const void* proto);
}  // namespace detail

/// Fills a ClassInfo from T's describe() on a freshly constructed instance.
template <class T> void describeClass(ClassInfo& info) {
    auto proto = std::make_unique<T>();
    info.self = &detail::selfOf<T>;
    ClassBuilder<T> b(info, *proto);
    proto->describe(b);
    detail::checkDescribed(info);
    detail::setDefaults(info, static_cast<const void*>(proto.get()));
}

}  // namespace sendero

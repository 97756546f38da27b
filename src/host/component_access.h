#pragma once
// The host's way into a component's bookkeeping, which behaviours cannot reach.
#include "common/describe.h"
#include "common/object.h"
#include "host/host_class.h"

#include <string_view>
#include <type_traits>

namespace sendero::host {

struct ComponentAccess {
    using State = Component::HostState;
    static State& state(Component& c) { return c.hs_; }
    static const State& state(const Component& c) { return c.hs_; }
    static void bind(Component& c, GameObject* obj, const ClassInfo* cls, ComponentHost* host, Host* services, Id id) {
        c.object_ = obj;
        c.class_ = cls;
        c.host_ = host;
        c.services_ = services;
        c.clock_ = clockOf(services);
        c.id_ = id;
    }
    static void setEnabledRaw(Component& c, bool on) { c.enabled_ = on; }
    static const Clock* clock(const Component& c) { return c.clock_; }
    static const ClassInfo* classOf(const Component& c) { return c.class_; }
};

inline HostClass hostClassOf(const Component& c) {
    const ClassInfo* ci = ComponentAccess::classOf(c);
    return ci ? hostClassOf(*ci) : HostClass::None;
}

/// The host component as T when it is one, told by its class table entry: no
/// dynamic_cast, which dominated making and destroying small objects.
template <class T> T* classCast(Component& c) {
    if constexpr (std::is_same_v<T, Collider>) {
        return isCollider(hostClassOf(c)) ? static_cast<T*>(&c) : nullptr;
    } else {
        static_assert(kHostClass<T> != HostClass::None, "classCast tells host classes apart");
        return hostClassOf(c) == kHostClass<T> ? static_cast<T*>(&c) : nullptr;
    }
}

}  // namespace sendero::host

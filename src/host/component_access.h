#pragma once
// The host's way into a component's bookkeeping, which behaviours cannot reach.
#include "common/object.h"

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
};

}  // namespace sendero::host

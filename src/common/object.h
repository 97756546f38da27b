#pragma once
// What behaviours see of scene objects: objects, their nodes, components and
// weak references. The host implements GameObject and Node.
#include "common/id.h"
#include "common/math.h"
#include "common/pool.h"

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sendero {

class Component;
class Node;
struct ClassInfo;

/// Thrown when a behaviour uses a reference that is unset or whose object has been
/// destroyed. The host catches it, logs it once and disables that behaviour.
struct MissingReference : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class GameObject {
public:
    virtual ~GameObject() = default;

    const std::string& name() const { return name_; }
    const std::string& tag() const { return tag_; }
    bool compareTag(std::string_view t) const { return tag_ == t; }
    int layer() const { return layer_; }
    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    /// Destroy was requested; the object still exists until the end of the frame.
    bool destroyRequested() const { return destroyRequested_; }

    virtual void setName(std::string n) = 0;
    virtual void setTag(std::string t) = 0;
    virtual void setLayer(int layer) = 0;
    /// Switches the object on or off; hooks of its behaviours run at once.
    virtual void setActive(bool on) = 0;
    virtual Node& node() = 0;
    virtual const Node& node() const = 0;
    virtual std::span<Component* const> components() const = 0;
    /// Adds a component by class name (and its required companions); nullptr if
    /// the class is unknown.
    virtual Component* addComponent(std::string_view className) = 0;
    /// `/`-joined names from the root object.
    virtual std::string path() const = 0;

    template <class T> T* getComponent() const;
    template <class T> T* addComponent();

    /// Names the object in its world's table; stale once the object is actually destroyed.
    Id id() const { return id_; }
    /// The table its id lives in (the world's).
    const IdTable* idTable() const { return ids_; }
    /// Not yet destroyed (a destroy requested in this frame still counts as alive).
    bool alive() const { return ids_ && ids_->alive(id_); }

protected:
    std::string name_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;
    bool destroyRequested_ = false;
    Id id_;
    const IdTable* ids_ = nullptr;
};

/// The placement of an object in the hierarchy.
class Node {
public:
    virtual ~Node() = default;

    virtual GameObject& gameObject() = 0;
    virtual const GameObject& gameObject() const = 0;

    virtual Vec3 position() const = 0;
    virtual void setPosition(Vec3 world) = 0;
    virtual Vec3 localPosition() const = 0;
    virtual void setLocalPosition(Vec3 local) = 0;
    virtual Quat rotation() const = 0;
    virtual void setRotation(Quat world) = 0;
    virtual Quat localRotation() const = 0;
    virtual void setLocalRotation(Quat local) = 0;
    virtual Vec3 localScale() const = 0;
    virtual void setLocalScale(Vec3 s) = 0;
    /// World scale along the node's own axes (shear ignored).
    virtual Vec3 lossyScale() const = 0;

    Vec3 eulerAngles() const { return quatToEuler(rotation()); }
    void setEulerAngles(Vec3 deg) { setRotation(eulerToQuat(deg)); }
    Vec3 localEulerAngles() const { return quatToEuler(localRotation()); }
    void setLocalEulerAngles(Vec3 deg) { setLocalRotation(eulerToQuat(deg)); }
    Vec3 forward() const { return forwardOf(rotation()); }
    Vec3 up() const { return upOf(rotation()); }
    Vec3 right() const { return rightOf(rotation()); }

    virtual Node* parent() const = 0;
    /// Re-parents; with keepWorld the world placement is kept.
    virtual void setParent(Node* parent, bool keepWorld = true) = 0;
    virtual int childCount() const = 0;
    virtual Node& child(int i) const = 0;
    virtual Node& root() = 0;
    /// The child reached by a `/`-joined path of names, or nullptr.
    virtual Node* find(std::string_view path) const = 0;

    virtual Vec3 transformPoint(Vec3 local) const = 0;
    virtual Vec3 inverseTransformPoint(Vec3 world) const = 0;
    /// Rotation only, no scale.
    virtual Vec3 transformDirection(Vec3 local) const = 0;
    virtual Vec3 inverseTransformDirection(Vec3 world) const = 0;
    /// Points +z at target, keeping worldUp as close to +y as possible.
    virtual void lookAt(Vec3 target, Vec3 worldUp = Vec3(0, 1, 0)) = 0;

    /// Bumped whenever this node's world placement changes (also through a parent).
    virtual uint64_t placementVersion() const = 0;
};

struct Clock;
class Host;
const Clock* clockOf(Host* h);
namespace host {
struct ComponentAccess;
}

/// Base of everything attached to an object: behaviours and host components.
class Component {
public:
    virtual ~Component() = default;
    Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    SENDERO_POOLED

    GameObject& gameObject() const { return *object_; }
    Node& node() const { return object_->node(); }
    const ClassInfo& classInfo() const { return *class_; }
    bool enabled() const { return enabled_; }
    /// Switches the component; behaviours get their enable or disable hook at once.
    void setEnabled(bool on);
    /// Enabled and on an object active in the hierarchy.
    bool isActiveAndEnabled() const { return enabled_ && object_->activeInHierarchy(); }
    /// Names the component in its world's table; stale once its object is destroyed.
    Id id() const { return id_; }
    /// The services of the world it is attached to; null before it is attached.
    Host* boundHost() const { return services_; }

    template <class T> T* getComponent() const { return object_->getComponent<T>(); }

    /// Called by the host for every component when its object is first active,
    /// before any behaviour's create hook on that object.
    virtual void onHostAwake() {}

protected:
    class ComponentHost& componentHost() const { return *host_; }
    class Host& services() const { return *services_; }
    /// The world's clock, read every frame, so kept at hand; null before it is attached.
    const Clock* boundClock() const { return clock_; }
    /// For classes that start switched off unless scene data switches them on.
    void startDisabled() { enabled_ = false; }

private:
    friend struct host::ComponentAccess;
    /// The host's bookkeeping; only the host reads or writes it.
    struct HostState {
        bool created = false;
        bool started = false;
        bool startQueued = false;
        bool dead = false;
        bool failed = false;  // a hook threw: logged once, disabled
        uint32_t listPos[5] = {~0u, ~0u, ~0u, ~0u, ~0u};
        uint32_t routines = ~0u;  // head of this behaviour's routine list
        uint32_t invokes = 0;     // delayed calls pending
    };

    GameObject* object_ = nullptr;
    const ClassInfo* class_ = nullptr;
    class ComponentHost* host_ = nullptr;
    class Host* services_ = nullptr;
    const Clock* clock_ = nullptr;
    Id id_;
    bool enabled_ = true;
    HostState hs_;
};

/// The host's side of component switching, implemented by the world.
class ComponentHost {
public:
    virtual ~ComponentHost() = default;
    virtual void componentEnabledChanged(Component& c, bool on) = 0;
};

inline void Component::setEnabled(bool on) {
    if (on == enabled_) return;
    enabled_ = on;
    if (host_) host_->componentEnabledChanged(*this, on);
}

template <class T> T* GameObject::getComponent() const {
    for (Component* c : components())
        if (auto* t = dynamic_cast<T*>(c)) return t;
    return nullptr;
}

template <class T> T* GameObject::addComponent() {
    return dynamic_cast<T*>(addComponent(T::kClassName));
}

namespace detail {
inline const GameObject& objectOf(const GameObject* o) { return *o; }
inline const GameObject& objectOf(const Node* n) { return n->gameObject(); }
inline const GameObject& objectOf(const Component* c) { return c->gameObject(); }
inline Id idOf(const GameObject* o) { return o->id(); }
inline Id idOf(const Node* n) { return n->gameObject().id(); }
inline Id idOf(const Component* c) { return c->id(); }
}  // namespace detail

/// A weak reference to an object, a node or a component: tests absent once the
/// object it belongs to has been destroyed (at the end of the frame of the request),
/// by its id against the world's table, so the memory may have been reused since.
/// A reference must not be read after its world has gone.
template <class T> class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) : ptr_(p) {
        if (p) {
            table_ = detail::objectOf(p).idTable();
            id_ = detail::idOf(p);
        }
    }
    Ref(T& p) : Ref(&p) {}

    T* get() const { return (table_ && table_->alive(id_)) ? ptr_ : nullptr; }
    explicit operator bool() const { return get() != nullptr; }
    /// Used unchecked by behaviours as scene-data requirements; a missing one throws.
    T* operator->() const { return &deref(); }
    T& operator*() const { return deref(); }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(const T* p) const { return get() == p; }
    void reset() { *this = Ref(); }
    /// The id it names, live or not.
    Id id() const { return id_; }

private:
    T& deref() const {
        T* p = get();
        if (!p) throw MissingReference("reference is not set or its object was destroyed");
        return *p;
    }
    T* ptr_ = nullptr;
    const IdTable* table_ = nullptr;
    Id id_;
};

using ObjectRef = Ref<GameObject>;
using NodeRef = Ref<Node>;

}  // namespace sendero

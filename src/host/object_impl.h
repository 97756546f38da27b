/*
 * Declares the scene tree: an object holds its node by value, and nodes link to each other with
 * plain pointers. World placement is computed lazily behind const getters, while changes go
 * through setters that invalidate it. Calls marked raw, and the loading helpers, skip the
 * notifications that setParent and setActive send to the world, so their callers must keep both
 * sides of a link and the active flags consistent.
 */
#pragma once
// The host's scene objects and nodes.
#include "common/behaviour.h"
#include "common/object.h"
#include "host/component_access.h"

#include <memory>
#include <vector>

namespace sendero::host {

class GameWorld;
class ObjectImpl;

// Children and parent are not owned; a node lives exactly as long as the object it is embedded in.
class NodeImpl final : public Node {
public:
    explicit NodeImpl(ObjectImpl& o) : obj_(o) {}

    GameObject& gameObject() override;
    const GameObject& gameObject() const override;
    Vec3 position() const override;
    void setPosition(Vec3 world) override;
    Vec3 localPosition() const override { return lpos_; }
    void setLocalPosition(Vec3 local) override;
    Quat rotation() const override;
    void setRotation(Quat world) override;
    Quat localRotation() const override { return lrot_; }
    void setLocalRotation(Quat local) override;
    Vec3 localScale() const override { return lscale_; }
    void setLocalScale(Vec3 s) override;
    Vec3 lossyScale() const override;
    Node* parent() const override { return parent_; }
    void setParent(Node* parent, bool keepWorld = true) override;
    int childCount() const override { return int(children_.size()); }
    // An index out of range throws; a negative one becomes a huge size_t and throws as well.
    Node& child(int i) const override { return *children_.at(size_t(i)); }
    Node& root() override;
    Node* find(std::string_view path) const override;
    Vec3 transformPoint(Vec3 local) const override;
    Vec3 inverseTransformPoint(Vec3 world) const override;
    // Only rotation is applied, so scale and position have no effect and the vector keeps its
    // length.
    Vec3 transformDirection(Vec3 local) const override { return rotation() * local; }
    Vec3 inverseTransformDirection(Vec3 world) const override { return glm::inverse(rotation()) * world; }
    void lookAt(Vec3 target, Vec3 worldUp) override;
    uint64_t placementVersion() const override { return version_; }

    ObjectImpl& object() const { return obj_; }
    NodeImpl* parentImpl() const { return parent_; }
    const std::vector<NodeImpl*>& children() const { return children_; }
    /// Sets the local placement without touching the world cache of others (loading).
    void initLocal(Vec3 p, Quat r, Vec3 s) {
        lpos_ = p;
        lrot_ = r;
        lscale_ = s;
        markDirty();
    }
    // This and setParentRaw each write one side of the link, so a full link needs both; neither
    // marks the placement dirty.
    void attachChild(NodeImpl* c) { children_.push_back(c); }
    void detachChild(NodeImpl* c);
    void setParentRaw(NodeImpl* p) { parent_ = p; }
    const glm::mat4& worldMatrix() const;

private:
    void markDirty();
    void refresh() const;

    ObjectImpl& obj_;
    NodeImpl* parent_ = nullptr;
    std::vector<NodeImpl*> children_;
    Vec3 lpos_{0, 0, 0};
    // The real part comes first, making this the identity rotation.
    Quat lrot_{1, 0, 0, 0};
    Vec3 lscale_{1, 1, 1};
    // Mutable because refresh fills the cache from const getters; valid only while dirty_ is
    // false.
    mutable glm::mat4 world_{1.0f};
    mutable Quat wrot_{1, 0, 0, 0};
    mutable bool dirty_ = true;
    // Rises on local changes and on ancestor changes that reach this node, so comparing it with a
    // stored value shows that the placement may have moved.
    uint64_t version_ = 0;
};

class ObjectImpl final : public GameObject {
public:
    ObjectImpl(GameWorld& w, std::string name);
    ~ObjectImpl() override;
    SENDERO_POOLED

    void setName(std::string n) override { name_ = std::move(n); }
    void setTag(std::string t) override { tag_ = std::move(t); }
    void setLayer(int layer) override { layer_ = layer; }
    void setActive(bool on) override;
    Node& node() override { return node_; }
    const Node& node() const override { return node_; }
    std::span<Component* const> components() const override { return comps_; }
    Component* addComponent(std::string_view className) override;
    std::string path() const override;

    NodeImpl& nodeImpl() { return node_; }
    GameWorld& gameWorld() const { return world_; }
    /// Attaches a created component without running any hook (loading).
    Component& attach(std::unique_ptr<Component> c, const ClassInfo& cls);

    // Host-side state.
    bool awake = false;
    bool registered = false;  // part of the world's hierarchy (not a detached build)
    // NodeImpl::find passes over objects with this set, though they may still be among the
    // children.
    bool dead = false;
    size_t allIndex = 0;
    size_t rootIndex = 0;  // in the world's root list, while it is a root
    // Sets the flag alone, without the activeChanged call that setActive makes.
    void setActiveSelfRaw(bool on) { activeSelf_ = on; }
    void setActiveInHierarchyRaw(bool on) { activeInHierarchy_ = on; }
    void markDestroyRequested() { destroyRequested_ = true; }
    /// The object and its components are gone for every holder of their ids.
    void releaseIds();

private:
    GameWorld& world_;
    // Holds a reference back to this object, so the object must stay at one address.
    NodeImpl node_;
    std::vector<Component*> comps_;  // owned; deleted in the order attached
};

}  // namespace sendero::host

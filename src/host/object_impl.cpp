/*
 * Node placement is stored as local position, rotation and scale, with the world matrix and
 * rotation cached and worked out on demand. Setters turn world values into local ones and mark the
 * subtree dirty; the next world read refreshes from the parents down. Reparenting reads the world
 * pose first, relinks, rewrites the local values and then notifies the world. Objects embed their
 * node and own their components, and take their ids from the world.
 */
#include "host/object_impl.h"

#include "host/world.h"

#include <algorithm>

namespace sendero::host {

// ---------------------------------------------------------------------------
// Nodes

GameObject& NodeImpl::gameObject() { return obj_; }
const GameObject& NodeImpl::gameObject() const { return obj_; }

// A dirty node has only dirty descendants, which lets the walk stop early. The version still rises
// on this node, but not on descendants skipped that way, so a holder of a version must read the
// world placement once to have later ancestor moves counted.
void NodeImpl::markDirty() {
    ++version_;
    if (dirty_) return;  // descendants are dirty already
    dirty_ = true;
    for (NodeImpl* c : children_) c->markDirty();
}

void NodeImpl::refresh() const {
    if (!dirty_) return;
    glm::mat4 local = glm::translate(glm::mat4(1.0f), lpos_) * glm::mat4_cast(lrot_) * glm::scale(glm::mat4(1.0f), lscale_);
    if (parent_) {
        // Asking the parent for its matrix refreshes it first, so no clean node sits under a dirty
        // one. With the parent at x 10 and scale 2, a local x of 1 lands at 12.
        world_ = parent_->worldMatrix() * local;
        // Rotation is combined from quaternions instead of being taken from the matrix, where
        // scale is mixed in.
        wrot_ = glm::normalize(parent_->rotation() * lrot_);
    } else {
        world_ = local;
        wrot_ = lrot_;
    }
    dirty_ = false;
}

const glm::mat4& NodeImpl::worldMatrix() const {
    refresh();
    return world_;
}

Vec3 NodeImpl::position() const { return Vec3(worldMatrix()[3]); }

void NodeImpl::setPosition(Vec3 p) {
    if (parent_) lpos_ = Vec3(glm::inverse(parent_->worldMatrix()) * glm::vec4(p, 1.0f));
    else lpos_ = p;
    markDirty();
}

void NodeImpl::setLocalPosition(Vec3 p) {
    lpos_ = p;
    markDirty();
}

Quat NodeImpl::rotation() const {
    refresh();
    return wrot_;
}

void NodeImpl::setRotation(Quat q) {
    q = glm::normalize(q);
    lrot_ = parent_ ? glm::normalize(glm::inverse(parent_->rotation()) * q) : q;
    markDirty();
}

void NodeImpl::setLocalRotation(Quat q) {
    lrot_ = glm::normalize(q);
    markDirty();
}

void NodeImpl::setLocalScale(Vec3 s) {
    lscale_ = s;
    markDirty();
}

// Scales multiply per axis up the chain, ignoring rotation between levels, and nothing is cached.
Vec3 NodeImpl::lossyScale() const { return parent_ ? parent_->lossyScale() * lscale_ : lscale_; }

Node& NodeImpl::root() {
    NodeImpl* n = this;
    while (n->parent_) n = n->parent_;
    return *n;
}

// Walks one name per level, taking the first living child that matches, without going back to try
// a later namesake. An empty path gives this node, and "a/" gives the same as "a".
Node* NodeImpl::find(std::string_view path) const {
    const NodeImpl* cur = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const NodeImpl* next = nullptr;
        for (NodeImpl* c : cur->children_)
            if (!c->obj_.dead && c->obj_.name() == part) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        cur = next;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return const_cast<NodeImpl*>(cur);
}

Vec3 NodeImpl::transformPoint(Vec3 p) const { return Vec3(worldMatrix() * glm::vec4(p, 1.0f)); }
Vec3 NodeImpl::inverseTransformPoint(Vec3 p) const { return Vec3(glm::inverse(worldMatrix()) * glm::vec4(p, 1.0f)); }

void NodeImpl::lookAt(Vec3 target, Vec3 worldUp) {
    Vec3 d = target - position();
    // Closer than about 1e-6 units there is no usable direction, so the rotation stays.
    if (glm::dot(d, d) < 1e-12f) return;
    setRotation(lookRotation(d, worldUp));
}

void NodeImpl::detachChild(NodeImpl* c) {
    auto it = std::find(children_.begin(), children_.end(), c);
    if (it != children_.end()) children_.erase(it);
}

void NodeImpl::setParent(Node* parentNode, bool keepWorld) {
    auto* np = static_cast<NodeImpl*>(parentNode);
    if (np == parent_) return;
    // The walk starts at the new parent itself, so parenting to oneself is refused too, and the
    // throw comes before anything has changed.
    for (NodeImpl* a = np; a; a = a->parent_)
        if (a == this) throw std::invalid_argument("cannot parent an object under its own child");
    // Taken while the old parent is still linked; afterwards these reads would go through the new
    // one.
    Vec3 wp = position();
    Quat wr = rotation();
    Vec3 ws = lossyScale();
    GameWorld& w = obj_.gameWorld();
    if (parent_) parent_->detachChild(this);
    else if (obj_.registered) w.unregisterRoot(obj_);
    parent_ = np;
    if (np) np->attachChild(this);
    else if (obj_.registered) w.registerRoot(obj_);
    if (keepWorld) {
        if (np) {
            lpos_ = Vec3(glm::inverse(np->worldMatrix()) * glm::vec4(wp, 1.0f));
            lrot_ = glm::normalize(glm::inverse(np->rotation()) * wr);
            Vec3 ps = np->lossyScale();
            // A world scale of 6 under a parent scale of 2 becomes 3 locally; a zero parent axis
            // keeps the world value instead of dividing.
            lscale_ = Vec3(ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y, ps.z != 0 ? ws.z / ps.z : ws.z);
        } else {
            lpos_ = wp;
            lrot_ = wr;
            lscale_ = ws;
        }
    }
    // Clearing the flag first forces markDirty to walk the whole subtree.
    dirty_ = false;
    markDirty();
    w.hierarchyChanged(obj_);
    w.activeChanged(obj_);
}

// ---------------------------------------------------------------------------
// Objects

ObjectImpl::ObjectImpl(GameWorld& w, std::string name) : world_(w), node_(*this) {
    name_ = std::move(name);
    ids_ = &w.ids();
    id_ = w.ids().acquire(this);
}

void ObjectImpl::releaseIds() {
    for (Component* c : comps_) world_.ids().release(c->id());
    world_.ids().release(id_);
}

ObjectImpl::~ObjectImpl() {
    for (Component* c : comps_) delete c;
}

void ObjectImpl::setActive(bool on) {
    if (on == activeSelf_) return;
    activeSelf_ = on;
    world_.activeChanged(*this);
}

Component* ObjectImpl::addComponent(std::string_view className) { return world_.addComponentByName(*this, className); }

Component& ObjectImpl::attach(std::unique_ptr<Component> c, const ClassInfo& cls) {
    ComponentAccess::bind(*c, this, &cls, &world_, &world_, world_.ids().acquire(c.get()));
    // Most objects carry a few components: one allocation covers them.
    if (comps_.empty()) comps_.reserve(4);
    // The slot is made before ownership is released, so if growing the vector throws, the
    // unique_ptr still frees the component.
    comps_.push_back(nullptr);
    comps_.back() = c.release();
    return *comps_.back();
}

std::string ObjectImpl::path() const {
    std::string p = name_;
    for (const NodeImpl* n = node_.parentImpl(); n; n = n->parentImpl()) p = n->object().name() + "/" + p;
    return p;
}

}  // namespace sendero::host

#pragma once
// Components a host system keeps between notifications, held by id.
#include "common/object.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace sendero::host {

/// One component or object held by id. get() and the test for empty check the id; * and
/// -> do not: they are for code that has just dropped every stale holder it keeps (the
/// physics after its sweep, within the same call), where a test per read would cost the
/// hot loops for nothing.
template <class T> class HeldRef {
public:
    HeldRef() = default;
    explicit HeldRef(T* p) : ptr_(p), table_(p ? detail::objectOf(p).idTable() : nullptr), id_(p ? detail::idOf(p) : Id{}) {}
    T* get() const { return table_ && table_->alive(id_) ? ptr_ : nullptr; }
    explicit operator bool() const { return get() != nullptr; }
    T& operator*() const { return *ptr_; }
    T* operator->() const { return ptr_; }
    Id id() const { return id_; }

private:
    T* ptr_ = nullptr;
    const IdTable* table_ = nullptr;
    Id id_;
};

/// Entries test their ids on every read: one whose object has been destroyed reads
/// as gone and is dropped, so a missed notification cannot leave a system drawing,
/// playing or moving freed memory. Each entry's place is indexed by its id, so keeping,
/// dropping and asking cost the same however many are held (a scene of 10,000 meshes
/// registers in linear time); a drop leaves a hole that the next read closes up.
template <class T> class Held {
public:
    void keep(T& c) {
        const Id id = c.id();
        if (at_.count(key(id))) return;
        at_.emplace(key(id), items_.size());
        items_.push_back(Ref<T>(&c));
    }
    void drop(const Component& c) {
        auto it = at_.find(key(c.id()));
        if (it == at_.end()) return;
        items_[it->second] = Ref<T>();
        at_.erase(it);
    }
    bool contains(const Component& c) const { return at_.count(key(c.id())) != 0; }
    /// The live entries in the order they were kept; stale ones are dropped first.
    const std::vector<T*>& live() const {
        live_.clear();
        size_t w = 0;
        for (size_t i = 0; i < items_.size(); ++i) {
            if (T* p = items_[i].get()) {
                live_.push_back(p);
                if (w != i) {
                    at_[key(items_[i].id())] = w;
                    items_[w] = items_[i];
                }
                ++w;
            } else if (auto it = at_.find(key(items_[i].id())); it != at_.end() && it->second == i) {
                at_.erase(it);  // gone without a drop
            }
        }
        items_.resize(w);
        return live_;
    }
    bool empty() const { return at_.empty(); }
    void clear() {
        items_.clear();
        at_.clear();
        live_.clear();
    }

private:
    static uint64_t key(Id id) { return uint64_t(id.index) << 32 | id.generation; }
    // Pruned as they are read, so reading stays a const look.
    mutable std::vector<Ref<T>> items_;                // holes where entries were dropped
    mutable std::unordered_map<uint64_t, size_t> at_;  // entry id -> its place in items_
    mutable std::vector<T*> live_;
};

}  // namespace sendero::host

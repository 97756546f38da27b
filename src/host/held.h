#pragma once
// Components a host system keeps between notifications, held by id.
#include "common/object.h"

#include <algorithm>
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
/// playing or moving freed memory.
template <class T> class Held {
public:
    void keep(T& c) {
        if (find(c) == items_.end()) items_.push_back(Ref<T>(&c));
    }
    void drop(const Component& c) {
        auto it = find(c);
        if (it != items_.end()) items_.erase(it);
    }
    bool contains(const Component& c) const { return find(c) != items_.end(); }
    /// The live entries in the order they were kept; stale ones are dropped first.
    const std::vector<T*>& live() const {
        live_.clear();
        size_t w = 0;
        for (size_t i = 0; i < items_.size(); ++i)
            if (T* p = items_[i].get()) {
                live_.push_back(p);
                items_[w++] = items_[i];
            }
        items_.resize(w);
        return live_;
    }
    bool empty() const { return items_.empty(); }
    void clear() {
        items_.clear();
        live_.clear();
    }

private:
    auto find(const Component& c) const {
        return std::find_if(items_.begin(), items_.end(), [&](const Ref<T>& r) { return r.id() == c.id(); });
    }
    // Pruned as they are read, so reading stays a const look.
    mutable std::vector<Ref<T>> items_;
    mutable std::vector<T*> live_;
};

}  // namespace sendero::host

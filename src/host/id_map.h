#pragma once
// What a host system keeps per object or component, indexed by its id.
#include "common/id.h"

#include <vector>

namespace sendero::host {

/// One entry per id index: looking up is an index and a generation compare, no hashing,
/// and an entry left by a thing that has gone is found again (and can be dropped) as
/// soon as its index is handed to a new one.
template <class V> class IdMap {
public:
    V* find(Id id) {
        return id.index < e_.size() && e_[id.index].used && e_[id.index].id == id ? &e_[id.index].value : nullptr;
    }
    const V* find(Id id) const { return const_cast<IdMap*>(this)->find(id); }
    /// The id of the entry kept at an index (this id's or an older one's), or none.
    Id heldAt(uint32_t index) const { return index < e_.size() && e_[index].used ? e_[index].id : Id{}; }
    /// A new entry; the index must hold none.
    V& make(Id id) {
        if (id.index >= e_.size()) e_.resize(size_t(id.index) + 1);
        Entry& x = e_[id.index];
        x.id = id;
        x.used = true;
        ++size_;
        return x.value;
    }
    void erase(Id id) {
        if (!find(id)) return;
        Entry& x = e_[id.index];
        x.value = V{};
        x.used = false;
        --size_;
    }
    /// Every entry with its id; f must not add or erase.
    template <class F> void forEach(F&& f) {
        for (Entry& x : e_)
            if (x.used) f(x.id, x.value);
    }
    void clear() {
        e_.clear();
        size_ = 0;
    }
    size_t size() const { return size_; }

private:
    struct Entry {
        Id id;
        V value{};
        bool used = false;
    };
    std::vector<Entry> e_;
    size_t size_ = 0;
};

}  // namespace sendero::host

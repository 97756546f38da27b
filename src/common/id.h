#pragma once
// Ids with a generation: the one weak-reference scheme of a world. Objects,
// components, routines and delayed calls are named by {index, generation}; freeing
// a slot bumps its generation, so every id handed out for it before tests stale,
// whether or not the memory behind it has been reused since.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sendero {

struct Id {
    static constexpr uint32_t kNone = ~0u;
    uint32_t index = kNone;
    uint32_t generation = 0;

    explicit operator bool() const { return index != kNone; }
    bool operator==(const Id&) const = default;
};

/// Slots that hand out ids, each keeping its value beside its generation so that a
/// check and the read after it touch one cache line. Freed slots are reused last
/// freed first; their values are reset when handed out again.
template <class T> class SlotTable {
public:
    bool alive(Id id) const { return id.index < slots_.size() && slots_[id.index].generation == id.generation; }
    /// The value of a live id; nullptr once it is stale.
    T* find(Id id) { return alive(id) ? &slots_[id.index].value : nullptr; }
    const T* find(Id id) const { return alive(id) ? &slots_[id.index].value : nullptr; }
    /// By index, for holders that checked the id already. A reference is good only
    /// until the next acquire.
    T& operator[](uint32_t index) { return slots_[index].value; }
    const T& operator[](uint32_t index) const { return slots_[index].value; }
    /// The id now living at an index.
    Id idAt(uint32_t index) const { return Id{index, slots_[index].generation}; }

    Id acquire() {
        uint32_t index;
        if (!free_.empty()) {
            index = free_.back();
            free_.pop_back();
            slots_[index].value = T{};
        } else {
            index = uint32_t(slots_.size());
            slots_.emplace_back();
        }
        return Id{index, slots_[index].generation};
    }
    /// Stale ids are ignored, so releasing twice is harmless.
    void release(Id id) {
        if (!alive(id)) return;
        ++slots_[id.index].generation;
        free_.push_back(id.index);
        ++releases_;
    }
    size_t live() const { return slots_.size() - free_.size(); }
    /// How many ids have been released so far: a holder that saw the same count last
    /// time knows that nothing it holds can have gone stale since.
    uint64_t releases() const { return releases_; }
    /// Every slot's value, freed ones included.
    template <class F> void forEach(F&& f) {
        for (Slot& s : slots_) f(s.value);
    }

private:
    struct Slot {
        T value{};
        uint32_t generation = 1;  // never 0, so a value-initialised id never matches
    };
    std::vector<Slot> slots_;
    std::vector<uint32_t> free_;
    uint64_t releases_ = 0;
};

/// The table of a world's objects and components: an id leads to the thing itself.
/// Weak references test against it on every use, so reading is inline.
class IdTable : public SlotTable<void*> {
public:
    Id acquire(void* thing) {
        Id id = SlotTable::acquire();
        (*this)[id.index] = thing;
        return id;
    }
    void release(Id id) {
        if (void** p = find(id)) *p = nullptr;
        SlotTable::release(id);
    }
    template <class T> T* get(Id id) const {
        void* const* p = find(id);
        return p ? static_cast<T*>(*p) : nullptr;
    }
};

}  // namespace sendero

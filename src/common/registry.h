/*
 * Turns each registered C++ class into a heap-held ClassInfo carrying its name, id, description,
 * factory and overridden hooks. The add templates fill the entry completely before appending it,
 * so an exception on the way leaves the table unchanged. Lookups then go by name through find, or
 * over the whole list through all.
 */
#pragma once
// The table of component classes that scene data may name.
#include "common/behaviour.h"
#include "common/describe.h"

#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace sendero {

class Registry {
public:
    /// Registers a behaviour class (or a host component implemented by itself).
    template <class T> ClassInfo& add() { return add<T, T>(); }

    /// Registers a class described by T and created as Impl (a host implementation).
    template <class T, class Impl> ClassInfo& add() {
        static_assert(std::is_base_of_v<T, Impl>);
        if (find(T::kClassName)) throw std::logic_error(std::string("class registered twice: ") + T::kClassName);
        auto info = std::make_unique<ClassInfo>();
        info->name = T::kClassName;
        // The id is the entry's index (0 for the first class) and also the pool kind its instances
        // are allocated under.
        info->id = uint32_t(classes_.size());
        info->isBehaviour = std::is_base_of_v<Behaviour, T>;
        describeClass<Impl>(*info);
        // Global placement new bypasses the pooled operator new of Component, which would mix
        // classes of equal size. Deleting through Component still returns the block to its own
        // list.
        info->create = [kind = info->id] {
            void* room = pool::allocateKind(kind, sizeof(Impl));
            try {
                return std::unique_ptr<Component>(::new (room) Impl());
            } catch (...) {
                pool::release(room, sizeof(Impl));
                throw;
            }
        };
        if constexpr (std::is_base_of_v<Behaviour, Impl>) detectHooks<Impl>(*info);
        classes_.push_back(std::move(info));
        // Stays valid as the vector grows, since only the owning pointers move.
        return *classes_.back();
    }

    const ClassInfo* find(std::string_view name) const {
        for (auto& c : classes_)
            if (c->name == name) return c.get();
        return nullptr;
    }
    const std::vector<std::unique_ptr<ClassInfo>>& all() const { return classes_; }

private:
    template <class T> static void detectHooks(ClassInfo& info) {
        using namespace hooks;
        auto list = [&](Hook h, bool on, HookRunner r) {
            if (on) {
                // Bit h and runners[h] are set together, so a set bit implies a runner.
                info.listHooks |= 1u << h;
                info.runners[h] = r;
            }
        };
        list(HookUpdate, overridden<T>(&T::onUpdate), &run_onUpdate<T>);
        list(HookFixedUpdate, overridden<T>(&T::onFixedUpdate), &run_onFixedUpdate<T>);
        list(HookLateUpdate, overridden<T>(&T::onLateUpdate), &run_onLateUpdate<T>);
        list(HookRenderObject, overridden<T>(&T::onRenderObject), &run_onRenderObject<T>);
        list(HookGui, overridden<T>(&T::onGui), &run_onGui<T>);
        info.hasTriggerHooks = overridden<T>(&T::onTriggerEnter) || overridden<T>(&T::onTriggerExit);
        info.hasCollisionHooks = overridden<T>(&T::onCollisionEnter);
        info.hasCapsuleHook = overridden<T>(&T::onCapsuleHit);
    }
    std::vector<std::unique_ptr<ClassInfo>> classes_;
};

}  // namespace sendero

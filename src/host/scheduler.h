#pragma once
// Routines, delayed calls and their waits: one owner, the world's scheduler.
#include "common/behaviour.h"
#include "common/id.h"
#include "host/component_access.h"
#include "common/routine.h"

#include <cstdint>
#include <memory>
#include <queue>
#include <string>
#include <vector>

namespace sendero::host {

class Scheduler final : public RoutineScheduler {
public:
    /// Reports a routine or delayed call that threw.
    using FailureFn = void (*)(void* ctx, Behaviour* b, const char* what, std::exception_ptr e);
    Scheduler(void* ctx, FailureFn fail) : ctx_(ctx), fail_(fail) {}
    ~Scheduler() override;

    /// Game time now, in seconds; the scheduler compares due times against it.
    void setNow(double t) { now_ = t; }

    RoutineHandle start(Behaviour& owner, Routine r);
    void stop(Behaviour& owner, RoutineHandle h);
    void stopAll(Behaviour& owner);

    /// Delayed call of a described operation; period < 0: once.
    bool invoke(Behaviour& owner, const OpInfo& op, float delay, float period);
    void cancel(Behaviour& owner, std::string_view op);
    void cancelAll(Behaviour& owner);
    bool pending(const Behaviour& owner, std::string_view op) const;

    /// A frame begins: waits for the next frame made before now fall due in it.
    void beginFrame() {
        dueNextFrame_.insert(dueNextFrame_.end(), nextFrame_.begin(), nextFrame_.end());
        nextFrame_.clear();
    }
    /// Due delayed calls and routines waiting on time or for the next frame.
    void runDue();
    /// Routines waiting for the end of the frame.
    void runEndOfFrame();
    /// Everything an owner has, for when it is destroyed.
    void dropOwner(Behaviour& owner) {
        stopAll(owner);
        cancelAll(owner);
    }

    size_t waitingRoutines() const { return liveRoutines_; }
    size_t pendingCalls() const { return liveInvokes_; }

    // RoutineScheduler
    void waitSeconds(uint32_t slot, float seconds) override;
    void waitNextFrame(uint32_t slot) override;
    void waitEndOfFrame(uint32_t slot) override;
    void waitLoad(uint32_t slot, std::shared_ptr<AsyncLoad> load) override;

private:
    // Slot data lives beside the id tables, by index; an id's generation says whether
    // a wait or a due time still belongs to the routine or call that made it.
    struct RoutineSlot {
        Routine::Handle h;
        Behaviour* owner = nullptr;
        uint32_t prev = ~0u, next = ~0u;
        bool running = false;  // being resumed right now
        bool stopRequested = false;
    };
    struct InvokeSlot {
        Behaviour* owner = nullptr;
        const OpInfo* op = nullptr;
        float period = -1;
        uint32_t prev = ~0u, next = ~0u;
    };
    struct Timed {
        double due;
        uint64_t seq;
        uint32_t index, generation;  // the id, kept plain so the heap moves it as scalars
        bool isRoutine;
        Id id() const { return Id{index, generation}; }
        bool operator>(const Timed& o) const { return due != o.due ? due > o.due : seq > o.seq; }
    };

    Id routineId(uint32_t slot) const { return routines_[slot].h ? routines_.idAt(slot) : Id{}; }
    bool waiting(Id id) const {
        const RoutineSlot* s = routines_.find(id);
        return s && s->h;
    }
    void resume(uint32_t slot);
    void freeRoutine(uint32_t slot);
    void freeInvoke(uint32_t slot);
    void push(double due, Id id, bool routine) { timed_.push(Timed{due, seq_++, id.index, id.generation, routine}); }

    void* ctx_;
    FailureFn fail_;
    double now_ = 0;
    uint64_t seq_ = 0;
    SlotTable<RoutineSlot> routines_;
    SlotTable<InvokeSlot> invokes_;
    std::priority_queue<Timed, std::vector<Timed>, std::greater<>> timed_;
    std::vector<Id> nextFrame_, dueNextFrame_, endOfFrame_, swap_;
    std::vector<std::pair<Id, std::shared_ptr<AsyncLoad>>> loads_;
    size_t liveRoutines_ = 0, liveInvokes_ = 0;
};

}  // namespace sendero::host

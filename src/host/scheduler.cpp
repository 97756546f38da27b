/*
 * Runs coroutines and delayed calls on game time for the behaviours that own them. Both live in
 * slot tables, and each slot is linked into a list whose head sits in its owner's state, so an
 * owner's work is found without a full scan. Waits hold ids, not pointers: stopping or cancelling
 * leaves the queued entry behind, to be skipped once its id no longer resolves. beginFrame must
 * come before runDue for next-frame waits to fall due in that frame.
 */
#include "host/scheduler.h"

#include "common/host.h"

#include <nlohmann/json.hpp>

namespace sendero::host {

namespace {
// Frames are compared against due times with a little slack so that a wait of
// exactly n frame times lands on the n-th frame despite rounding.
constexpr double kSlack = 1e-6;

// Built once: a call that fires takes no arguments, and building them per call
// would cost a heap allocation each time.
const Json& noArgs() {
    static const Json none = Json::array();
    return none;
}
}  // namespace

Scheduler::~Scheduler() {
    routines_.forEach([](RoutineSlot& r) {
        if (r.h) r.h.destroy();
    });
}

RoutineHandle Scheduler::start(Behaviour& owner, Routine r) {
    Routine::Handle h = r.release();
    // After the release above the coroutine frame belongs to the scheduler; an empty routine takes
    // no slot and yields an empty handle.
    if (!h) return {};
    const Id id = routines_.acquire();
    const uint32_t slot = id.index;
    RoutineSlot& s = routines_[slot];
    s.h = h;
    s.owner = &owner;
    s.prev = ~0u;
    s.next = ComponentAccess::state(owner).routines;
    s.running = false;
    s.stopRequested = false;
    if (s.next != ~0u) routines_[s.next].prev = slot;
    ComponentAccess::state(owner).routines = slot;
    h.promise().scheduler = this;
    h.promise().slot = slot;
    ++liveRoutines_;
    RoutineHandle handle{id};
    // Runs the body at once up to its first suspension, so slot, list and promise must be complete
    // by now. A routine that ends there is already freed when its handle is returned.
    resume(slot);
    return handle;
}

void Scheduler::resume(uint32_t slot) {
    RoutineSlot* s = &routines_[slot];
    Routine::Handle h = s->h;
    s->running = true;
    h.resume();
    s = &routines_[slot];  // the table may have grown meanwhile
    // Cleared before freeRoutine, which would otherwise only set stopRequested again and leave the
    // slot in use.
    s->running = false;
    if (h.done() || s->stopRequested) {
        // Both are copied first: freeing destroys the promise that holds the error and clears the
        // slot's owner.
        std::exception_ptr err = h.promise().error;
        Behaviour* owner = s->owner;
        freeRoutine(slot);
        if (err) fail_(ctx_, owner, "routine", err);
    }
}

void Scheduler::freeRoutine(uint32_t slot) {
    RoutineSlot& s = routines_[slot];
    // A coroutine must be suspended to be destroyed, so a running one is only marked here and
    // resume frees it.
    if (s.running) {
        // Stopped from inside itself: finish when it suspends.
        s.stopRequested = true;
        return;
    }
    if (s.prev != ~0u) routines_[s.prev].next = s.next;
    else ComponentAccess::state(*s.owner).routines = s.next;
    if (s.next != ~0u) routines_[s.next].prev = s.prev;
    Routine::Handle h = s.h;
    s.h = {};
    s.owner = nullptr;
    routines_.release(routines_.idAt(slot));
    --liveRoutines_;
    // Comes last because destructors in the frame may call back into the scheduler, which must
    // find the slot unlinked and released.
    if (h) h.destroy();
}

void Scheduler::stop(Behaviour& owner, RoutineHandle h) {
    if (!waiting(h) || routines_[h.index].owner != &owner) return;
    freeRoutine(h.index);
}

void Scheduler::stopAll(Behaviour& owner) {
    uint32_t slot = ComponentAccess::state(owner).routines;
    while (slot != ~0u) {
        uint32_t next = routines_[slot].next;
        if (!routines_[slot].stopRequested) freeRoutine(slot);
        slot = next;
    }
}

void Scheduler::waitSeconds(uint32_t slot, float seconds) { push(now_ + double(seconds), routineId(slot), true); }
void Scheduler::waitNextFrame(uint32_t slot) { nextFrame_.push_back(routineId(slot)); }
void Scheduler::waitEndOfFrame(uint32_t slot) { endOfFrame_.push_back(routineId(slot)); }
void Scheduler::waitLoad(uint32_t slot, std::shared_ptr<AsyncLoad> load) {
    loads_.push_back({routineId(slot), std::move(load)});
}

bool Scheduler::invoke(Behaviour& owner, const OpInfo& op, float delay, float period) {
    const Id id = invokes_.acquire();
    const uint32_t slot = id.index;
    InvokeSlot& s = invokes_[slot];
    s.owner = &owner;
    s.op = &op;
    s.period = period;
    s.prev = ~0u;
    // The behaviour's list head is kept in its host state (index + 1, 0 = empty).
    uint32_t head = ComponentAccess::state(owner).invokes - 1;
    // An empty head of 0 wraps to ~0u, the end mark; slot 3 is stored as 4.
    s.next = head;
    if (head != ~0u) invokes_[head].prev = slot;
    ComponentAccess::state(owner).invokes = slot + 1;
    ++liveInvokes_;
    push(now_ + double(delay > 0 ? delay : 0), id, false);
    return true;
}

void Scheduler::freeInvoke(uint32_t slot) {
    InvokeSlot& s = invokes_[slot];
    if (s.prev != ~0u) invokes_[s.prev].next = s.next;
    else ComponentAccess::state(*s.owner).invokes = s.next + 1;
    if (s.next != ~0u) invokes_[s.next].prev = s.prev;
    s.owner = nullptr;
    s.op = nullptr;
    invokes_.release(invokes_.idAt(slot));
    --liveInvokes_;
}

void Scheduler::cancel(Behaviour& owner, std::string_view op) {
    uint32_t slot = ComponentAccess::state(owner).invokes - 1;
    while (slot != ~0u) {
        uint32_t next = invokes_[slot].next;
        if (invokes_[slot].op->name == op) freeInvoke(slot);
        slot = next;
    }
}

void Scheduler::cancelAll(Behaviour& owner) {
    uint32_t slot = ComponentAccess::state(owner).invokes - 1;
    while (slot != ~0u) {
        uint32_t next = invokes_[slot].next;
        freeInvoke(slot);
        slot = next;
    }
}

bool Scheduler::pending(const Behaviour& owner, std::string_view op) const {
    uint32_t slot = ComponentAccess::state(owner).invokes - 1;
    for (; slot != ~0u; slot = invokes_[slot].next)
        if (invokes_[slot].op->name == op) return true;
    return false;
}

void Scheduler::runDue() {
    // Only what was due when the pass began: a call or wait scheduled during the
    // pass waits for a later frame, so a zero delay cannot loop forever.
    const uint64_t seqLimit = seq_;
    swap_.clear();
    swap_.swap(dueNextFrame_);
    while (!timed_.empty()) {
        const Timed t = timed_.top();
        if (t.due > now_ + kSlack || t.seq >= seqLimit) break;
        timed_.pop();
        if (t.isRoutine) {
            if (waiting(t.id())) resume(t.index);
            continue;
        }
        InvokeSlot* live = invokes_.find(t.id());
        if (!live) continue;
        InvokeSlot& s = *live;
        Behaviour* owner = s.owner;
        const OpInfo* op = s.op;
        // Counted from the due time, not from now, so lateness does not add up: due at 2.0 with
        // period 0.5 and run at 2.03, the next is due at 2.5. Settling the slot before the call
        // lets the operation cancel itself, and a one-shot is no longer pending while it runs.
        if (s.period >= 0) push(t.due + double(s.period), t.id(), false);
        else freeInvoke(t.index);
        try {
            if (op->routine) start(*owner, op->makeRoutine(*owner));
            else op->invoke(*owner, noArgs());
        } catch (...) {
            fail_(ctx_, owner, op->name.c_str(), std::current_exception());
        }
    }
    for (Id t : swap_)
        if (waiting(t)) resume(t.index);
    for (size_t i = 0; i < loads_.size();) {
        auto& [t, load] = loads_[i];
        bool stale = !waiting(t);
        if (stale || load->isDone()) {
            // Copied because t refers into loads_, which changes below and may grow in resume. The
            // last entry fills the gap, so i stays put to look at it next.
            Id tk = t;
            loads_[i] = std::move(loads_.back());
            loads_.pop_back();
            if (!stale) resume(tk.index);
        } else {
            ++i;
        }
    }
}

void Scheduler::runEndOfFrame() {
    swap_.clear();
    // Waits made by the routines resumed here land in the emptied queue and run at the next end of
    // frame.
    swap_.swap(endOfFrame_);
    for (Id t : swap_)
        if (waiting(t)) resume(t.index);
}

}  // namespace sendero::host

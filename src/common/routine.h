#pragma once
// Stepwise routines: C++20 coroutines owned by a behaviour. The first step runs when
// the routine is started; the host resumes it after each wait.
#include "common/id.h"

#include <coroutine>
#include <cstdint>
#include <exception>
#include <memory>
#include <utility>

namespace sendero {

class AsyncLoad;

/// The host's side of waiting; implemented by the scheduler.
class RoutineScheduler {
public:
    virtual ~RoutineScheduler() = default;
    virtual void waitSeconds(uint32_t slot, float seconds) = 0;
    virtual void waitNextFrame(uint32_t slot) = 0;
    virtual void waitEndOfFrame(uint32_t slot) = 0;
    virtual void waitLoad(uint32_t slot, std::shared_ptr<AsyncLoad> load) = 0;
};

class Routine {
public:
    struct promise_type {
        RoutineScheduler* scheduler = nullptr;
        uint32_t slot = 0;
        std::exception_ptr error;

        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : h_(h) {}
    Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    ~Routine() {
        if (h_) h_.destroy();
    }
    /// Hands the coroutine to the scheduler.
    Handle release() { return std::exchange(h_, {}); }
    explicit operator bool() const { return bool(h_); }

private:
    Handle h_;
};

/// Identifies a started routine, to stop it; stale handles are ignored.
struct RoutineHandle : Id {
    static constexpr const char* kTypeName = "routine";
};

namespace detail {
template <class F> struct Await {
    F f;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) { f(*h.promise().scheduler, h.promise().slot); }
    void await_resume() const noexcept {}
};
template <class F> Await<F> makeAwait(F f) { return Await<F>{std::move(f)}; }
}  // namespace detail

/// Resumes in the first frame in which at least `seconds` of scaled game time have passed.
inline auto wait(float seconds) {
    return detail::makeAwait([seconds](RoutineScheduler& s, uint32_t slot) { s.waitSeconds(slot, seconds); });
}
/// Resumes in the next frame, with the other waits on time.
inline auto nextFrame() {
    return detail::makeAwait([](RoutineScheduler& s, uint32_t slot) { s.waitNextFrame(slot); });
}
/// Resumes at the end of this frame, after rendering and the GUI pass.
inline auto endOfFrame() {
    return detail::makeAwait([](RoutineScheduler& s, uint32_t slot) { s.waitEndOfFrame(slot); });
}
/// Resumes once an asynchronous scene load is done.
inline auto waitFor(std::shared_ptr<AsyncLoad> load) {
    return detail::makeAwait(
        [load = std::move(load)](RoutineScheduler& s, uint32_t slot) { s.waitLoad(slot, load); });
}

}  // namespace sendero

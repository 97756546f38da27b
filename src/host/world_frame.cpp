// The frame loop.
#include "host/world.h"

#include <chrono>

namespace sendero::host {

// ---------------------------------------------------------------------------
// The frame, in the order of the contract.

void GameWorld::runFrame(double dt) {
    // Stage timing for benchmarks: one clock read a stage while watched, none otherwise.
    using Clock = std::chrono::steady_clock;
    Clock::time_point mark = times_ ? Clock::now() : Clock::time_point{};
    auto lap = [&](double FrameTimes::*bucket) {
        if (!times_) return;
        const Clock::time_point now = Clock::now();
        times_->*bucket += std::chrono::duration<double, std::micro>(now - mark).count();
        mark = now;
    };
    inFrame_ = true;
    clock_.frameCount = frame_;
    render_.newFrame();
    // 1. input sampled (the feeds' events for this frame, then edges and poses)
    for (InputFeed* f : setup_.feeds) f->sample(*this);
    input_->beginFrame();
    vr_->beginFrame();
    vr_->placeRigs();
    double scaled = dt * double(timeScale_);
    {
        double y = scaled - gameTimeCarry_;
        double t = gameTime_ + y;
        gameTimeCarry_ = (t - gameTime_) - y;
        gameTime_ = t;
    }
    clock_.deltaTime = float(scaled);
    clock_.unscaledDeltaTime = float(dt);
    clock_.timeScale = timeScale_;
    clock_.time = float(gameTime_);
    clock_.timeExact = gameTime_;
    scheduler_.setNow(gameTime_);
    scheduler_.beginFrame();
    for (InputFeed* f : setup_.feeds) f->clockStarted(*this);
    lap(&FrameTimes::input);

    // 2. start hooks
    runStarts();
    lap(&FrameTimes::hooks);

    // 3. physics steps
    const double step = settings_.fixedTimestep > 0 ? double(settings_.fixedTimestep) : 0.02;
    int steps = 0;
    while (physicsTime_ + step <= gameTime_ + 1e-6) {
        if (steps == kMaxFixedSteps) {
            // The backlog is dropped, not carried: catching up later would only make
            // the next frames as long as this one.
            physicsTime_ = gameTime_;
            break;
        }
        ++steps;
        physicsTime_ += step;
        clock_.inFixedStep = true;
        clock_.deltaTime = float(step);
        clock_.time = float(physicsTime_);
        runList(HookFixedUpdate);
        lap(&FrameTimes::hooks);
        contacts_.clear();
        physics_->step(float(step), contacts_);
        lap(&FrameTimes::physics);
        deliverContacts();
        lap(&FrameTimes::hooks);
        clock_.inFixedStep = false;
    }
    fixedStepsLastFrame_ = steps;
    clock_.deltaTime = float(scaled);
    clock_.time = float(gameTime_);

    // 4. per-frame hooks; 5. due calls and routines; 6. tweens; 7. after-update hooks
    runList(HookUpdate);
    scheduler_.runDue();
    lap(&FrameTimes::hooks);
    for (HostSystem* sys : systems_) {
        sys->frameUpdate(clock_.deltaTime);
        const uint32_t s = sys->serves();
        lap(s & uint32_t(SystemTag::Navigation) ? &FrameTimes::navigation
            : s & uint32_t(SystemTag::Audio)    ? &FrameTimes::audio
                                                : &FrameTimes::otherSystems);
    }
    runList(HookLateUpdate);
    lap(&FrameTimes::hooks);
    // 7b. the UI pointer: with the placements the frame is drawn with
    pointer_.update(*this);
    lap(&FrameTimes::otherSystems);

    // 8. rendering and after-render hooks; 9. the GUI pass
    if (renderer_) renderer_->renderFrame();
    lap(&FrameTimes::render);
    render_.beginFrame();
    runList(HookRenderObject);
    // One GUI pass for each key event of the frame, in the order they came, then one
    // that only draws.
    const std::vector<GuiEvent>& keys = input_->keyEvents();
    for (size_t i = 0; i < keys.size(); ++i) {
        render_.setGuiEvent(keys[i]);
        runList(HookGui);
    }
    render_.setGuiEvent(GuiEvent{});
    runList(HookGui);
    lap(&FrameTimes::hooks);
    // What the after-render hooks (a fade) and the GUI drew goes over the frame before it is shown.
    if (renderer_) renderer_->renderOverlays({render_.quads(), render_.labels(), render_.debugLines()});
    lap(&FrameTimes::render);

    // 10. end-of-frame routines; 11. deferred destruction and a scene change
    scheduler_.runEndOfFrame();
    runDestruction();
    compactLists();
    events_->frameEnded(frame_);
    applySceneChange();
    compactLists();
    lap(&FrameTimes::endOfFrame);
    if (times_) ++times_->frames;
    inFrame_ = false;
    ++frame_;
}

}  // namespace sendero::host

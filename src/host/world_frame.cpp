// The frame loop.
#include "host/world.h"

namespace sendero::host {

// ---------------------------------------------------------------------------
// The frame, in the order of the contract.

void GameWorld::runFrame(double dt) {
    inFrame_ = true;
    clock_.frameCount = frame_;
    // 1. input sampled (the script's events for this frame, poses into the rigs)
    if (inputStep_) inputStep_(frame_);
    for (VrCameraRig* rig : rigs_) {
        if (Node* h = rig->centerEye()) {
            Pose p = vr_->trackedPose(TrackedDevice::Head);
            h->setLocalPosition(p.position);
            h->setLocalRotation(p.rotation);
        }
        if (Node* l = rig->leftHand()) {
            Pose p = vr_->trackedPose(TrackedDevice::Left);
            l->setLocalPosition(p.position);
            l->setLocalRotation(p.rotation);
        }
        if (Node* r = rig->rightHand()) {
            Pose p = vr_->trackedPose(TrackedDevice::Right);
            r->setLocalPosition(p.position);
            r->setLocalRotation(p.rotation);
        }
    }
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
    if (frameStartStep_) frameStartStep_(frame_);

    // 2. start hooks
    runStarts();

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
        contacts_.clear();
        physics_->step(float(step), contacts_);
        deliverContacts();
        clock_.inFixedStep = false;
    }
    fixedStepsLastFrame_ = steps;
    clock_.deltaTime = float(scaled);
    clock_.time = float(gameTime_);

    // 4. per-frame hooks; 5. due calls and routines; 6. tweens; 7. after-update hooks
    runList(HookUpdate);
    scheduler_.runDue();
    for (HostSystem* sys : systems_) sys->frameUpdate(clock_.deltaTime);
    runList(HookLateUpdate);

    // 8. rendering and after-render hooks; 9. the GUI pass
    for (HostSystem* sys : systems_) sys->renderFrame();
    render_.beginFrame();
    runList(HookRenderObject);
    // What the after-render hooks drew (a fade) goes over the frame before it is shown.
    for (HostSystem* sys : systems_) sys->renderOverlays(render_.quads());
    runList(HookGui);

    // 10. end-of-frame routines; 11. deferred destruction and a scene change
    scheduler_.runEndOfFrame();
    runDestruction();
    compactLists();
    if (endStep_) endStep_(frame_);
    applySceneChange();
    compactLists();
    inFrame_ = false;
    ++frame_;
}

}  // namespace sendero::host

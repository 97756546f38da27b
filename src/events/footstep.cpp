/*
 * Sounds a walking character's footsteps, paced by game time. The start hook looks up the capsule
 * and audio source once and logs what is missing; each frame then tests for movement on the
 * ground, and only after that does a downward ray find the surface whose tag picks the clip list.
 * NextPlay and delayTime carry the pacing from frame to frame.
 */
#include "events/footstep.h"

#include <algorithm>
#include <string>

namespace sendero::events {

void FootStep::onStart() {
    controller = getComponent<CharacterCapsule>();
    source_ = getComponent<AudioSource>();
    const std::string who = "FootStep on " + gameObject().path() + ": ";
    // Misplaced scene data is said once, here, rather than failing every frame.
    if (!controller || !source_) {
        const char* missing = !controller && !source_ ? "no CharacterCapsule and no AudioSource"
                              : !controller           ? "no CharacterCapsule"
                                                      : "no AudioSource";
        log().error(who + missing + " on this object; it plays no footsteps");
        return;
    }
    std::string empty;
    int count = 0;
    auto note = [&](const std::vector<ClipRef>& clips, const char* name) {
        // none_of is true for an empty list too, so no entries and only null entries are reported
        // alike.
        if (std::none_of(clips.begin(), clips.end(), [](const ClipRef& c) { return bool(c); }))
            empty += (count++ ? ", " : "") + std::string(name);
    };
    note(SonidoMetal, "SonidoMetal");
    note(SonidoMadera, "SonidoMadera");
    note(SonidoConcreto, "SonidoConcreto");
    note(SonidoTerreno, "SonidoTerreno");
    if (count)
        log().error(who + empty + (count == 1 ? " holds" : " hold") + " no clip; walking on " +
                    (count == 1 ? "its" : "their") + " surfaces is silent");
}

void FootStep::onUpdate() {
    const CharacterCapsule* c = controller.get();
    if (!c || !source_) return;
    if (c->isGrounded() && glm::length(c->velocity()) > 0.5f) PlayFootStepSound();
}

void FootStep::PlayFootStepSound() {
    RaycastHit hit;
    if (!host().physics().raycast(node().position(), Vec3(0, -1, 0), 10.0f, &hit)) return;
    const float now = time().time;
    // A step at 10.0 s with a stored wait of 0.3 s keeps later frames silent until game time
    // passes 10.3.
    if (!(now > NextPlay)) return;
    // The wait drawn now separates the next footstep from the one after it.
    NextPlay = now + delayTime;
    delayTime = host().random().range(0.25f, 0.5f);
    // A hit without a collider reads as an untagged surface and so falls through to SonidoTerreno.
    const std::string empty;
    const std::string& tag = hit.collider ? hit.collider->gameObject().tag() : empty;
    const std::vector<ClipRef>& clips = tag == "metal"      ? SonidoMetal
                                        : tag == "madera"   ? SonidoMadera
                                        : tag == "concreto" ? SonidoConcreto
                                                            : SonidoTerreno;
    AudioSource* s = source_.get();
    if (clips.empty() || !s) return;
    // The index relies on the integer range leaving out its upper bound: three clips need 0, 1 or
    // 2.
    s->clip = clips[size_t(host().random().range(0, int(clips.size())))];
    s->play();
}

}  // namespace sendero::events

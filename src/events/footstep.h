#pragma once
// Footsteps of a walking character: while its capsule walks on the ground, a clip
// chosen by the tag of the surface below sounds at random intervals.
#include "common/behaviour.h"
#include "common/components.h"

#include <vector>

namespace sendero::events {

class FootStep final : public Behaviour {
public:
    SENDERO_CLASS(FootStep);
    std::vector<ClipRef> SonidoMetal;     ///< surfaces tagged "metal" [Limit: empty or null: silence, logged at start]
    std::vector<ClipRef> SonidoMadera;    ///< "madera" [Limit: as SonidoMetal]
    std::vector<ClipRef> SonidoConcreto;  ///< "concreto" [Limit: as SonidoMetal]
    std::vector<ClipRef> SonidoTerreno;   ///< every other surface [Limit: as SonidoMetal]

    template <class V> void describe(V& v) {
        v.about("While its capsule walks on the ground, sounds a clip chosen by the tag of the surface below at random intervals");
        v.template needs<CharacterCapsule>();
        v.template needs<AudioSource>();
        v.field("SonidoMetal", SonidoMetal).about("surfaces tagged \"metal\" [Limit: empty or null: silence, logged at start]");
        v.field("SonidoMadera", SonidoMadera).about("\"madera\" [Limit: as SonidoMetal]");
        v.field("SonidoConcreto", SonidoConcreto).about("\"concreto\" [Limit: as SonidoMetal]");
        v.field("SonidoTerreno", SonidoTerreno).about("every other surface [Limit: as SonidoMetal]");
        v.field("controller", controller).priv();
        v.field("delayTime", delayTime).priv().about("the wait drawn at the previous footstep [Units: s]");
        v.field("NextPlay", NextPlay).priv().about("game time of the earliest next footstep [Units: s]");
        v.privOp("PlayFootStepSound", &FootStep::PlayFootStepSound);
    }
    void onStart() override;
    void onUpdate() override;

private:
    void PlayFootStepSound();

    Ref<CharacterCapsule> controller;
    float delayTime = 0;  ///< the wait drawn at the previous footstep [Units: s]
    float NextPlay = 0;   ///< game time of the earliest next footstep [Units: s]
    Ref<AudioSource> source_;
};

}  // namespace sendero::events

#pragma once
// Trigger volumes that sound the audio source of their own object when a collider
// enters. Tags are those of the entering collider's own object, compared exactly.
// Every entry sounds again; leaving does nothing.
#include "common/behaviour.h"
#include "common/components.h"
#include "common/fixed_string.h"

namespace sendero::events {

/// The audio source beside a behaviour; scene data must provide one.
inline AudioSource& ownAudioSource(const Component& c) {
    auto* s = c.getComponent<AudioSource>();
    if (!s) throw MissingReference("no AudioSource on this object");
    return *s;
}

/// Plays `Sound` once, over whatever the source already plays, when a collider whose
/// object carries Tag enters; an empty Tag matches every collider.
template <FixedString Tag> class TagSound : public Behaviour {
public:
    ClipRef Sound;  ///< played once per entry [Limit: null plays nothing]
    template <class V> void describe(V& v) {
        v.about(Tag.empty() ? std::string("Plays Sound once on its AudioSource when any collider enters its trigger")
                            : "Plays Sound once on its AudioSource when a collider tagged \"" + std::string(Tag.view()) +
                                  "\" enters its trigger");
        v.field("Sound", Sound).about("the clip played once per entry; none plays nothing");
        v.template needs<AudioSource>();
        v.template needs<Collider>("Collider (the trigger volume)");
    }
    void onTriggerEnter(Collider& other) override {
        if (!Tag.empty() && !other.gameObject().compareTag(Tag.view())) return;
        ownAudioSource(*this).playOneShot(Sound);
    }
};

#define SENDERO_TAG_SOUND(Name, Tag)                 \
    class Name final : public TagSound<Tag> {        \
    public:                                          \
        SENDERO_CLASS(Name);                         \
    };

SENDERO_TAG_SOUND(TriggerSound, "")
SENDERO_TAG_SOUND(TriggerSoundtag, "ruido")
SENDERO_TAG_SOUND(TriggerSoundtag3, "cuca")
SENDERO_TAG_SOUND(TriggerSoundtagPlayer, "Player")
#undef SENDERO_TAG_SOUND

/// Sets the source looping and starts its own clip from the beginning on every entry.
/// `Sound` is kept for scene data but not played.
class TriggerSoundLoop final : public Behaviour {
public:
    SENDERO_CLASS(TriggerSoundLoop);
    ClipRef Sound;  ///< looped while something is inside [Limit: null plays nothing]
    template <class V> void describe(V& v) {
        v.about("Starts its AudioSource's own clip looping when a collider enters its trigger");
        v.field("Sound", Sound).unread().about("kept for scene data; the AudioSource's own clip is what plays");
        v.template needs<AudioSource>();
        v.template needs<Collider>("Collider (the trigger volume)");
    }
    void onTriggerEnter(Collider&) override {
        AudioSource& s = ownAudioSource(*this);
        s.loop = true;
        s.play();
    }
};

}  // namespace sendero::events

/*
 * Adds the concrete event behaviours to the caller's registry one by one; the templates behind
 * them are not added, since only the final classes carry SENDERO_CLASS.
 */
#include "events/register.h"

#include "events/activators.h"
#include "events/footstep.h"
#include "events/tag_triggers.h"
#include "events/trigger_sounds.h"

namespace sendero::events {

void registerTypes(Registry& r) {
    r.add<ActivatorObject>();
    r.add<ActivatorObject1SEC>();
    r.add<ActivatorObject4sec>();
    r.add<ActivatorObject7sec>();
    r.add<DeactivatorObject>();
    r.add<DeactivatorObject4>();
    r.add<ActivatorObject1SECLOOP>();
    r.add<ActivatorObject4secLOOP>();
    r.add<ActivatorObject6secLOOP>();
    r.add<DcObject1secLOOP>();
    r.add<DcObject2secLOOP>();
    r.add<DcObject4secLOOP>();
    // Reacts to "Player" just as ActiveOnTagPlayer does, but also switches the object off again
    // when that tag leaves.
    r.add<ActiveOnTag>();
    r.add<ActiveOnTagPlayer>();
    r.add<ActiveOnTagEnemigo>();
    r.add<ActiveOnTagruido>();
    r.add<ActiveOnTagcuca>();
    r.add<ActiveOnTagDispESKE>();
    r.add<DeactiveOnTagPlayer>();
    r.add<DeactiveOnTagEnemigo>();
    r.add<DeactiveOnTagruido>();
    // Its tag is empty, so any collider entering or leaving switches the object.
    r.add<GazeActive>();
    r.add<WaterLV6>();
    r.add<teleport>();
    r.add<TriggerSound>();
    r.add<TriggerSoundLoop>();
    r.add<TriggerSoundtag>();
    r.add<TriggerSoundtag3>();
    r.add<TriggerSoundtagPlayer>();
    r.add<FootStep>();
}

}  // namespace sendero::events

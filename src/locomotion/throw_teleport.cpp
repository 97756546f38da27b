/*
 * A two-press teleport: the first press spawns a thrower in the hand, its release throws it, and
 * the next press moves the rig to it and destroys it. The teleporter keeps one thrower reference
 * per hand, and the thrower keeps a reference back so that a contact can trigger the teleport
 * itself. While held, the thrower records its position every physics step, and that record becomes
 * the push on release.
 */
#include "locomotion/throw_teleport.h"

namespace sendero::locomotion {

// ---- the teleporter on the rig

void VROculusThrowTeleporter::onStart() {
    refSystem = getComponent<VRMovementOculus>();
    // Updates dereference the core for every input, so without one the component switches itself
    // off.
    if (!refSystem) {
        log().info("VRAltMove is not on VRMove object disabling");
        setEnabled(false);
    }
}

void VROculusThrowTeleporter::onUpdate() {
    VRMovementOculus& core = *refSystem;
    if (core.canMove) core.forActiveHands([&] { LeftThrower(); }, [&] { RightThrower(); });
}

void VROculusThrowTeleporter::handStep(const Hand& h) {
    VRMovementOculus& core = *refSystem;
    const InputData down = core.InputReturnDown(TeleportButton);
    const InputData up = core.InputReturnUp(TeleportButton);
    if (down.pressed && down.*h.side) {
        if (TeleportThrower* out = h.porter.get()) {
            // The thrower's position is the destination, so the move has to be requested before
            // the thrower is destroyed.
            TeleportMe(out->node());
            out->DeleteThrower();
        } else {
            spawnInto(h);
        }
    }
    if (up.pressed && up.*h.side) {
        if (TeleportThrower* out = h.porter.get()) out->Drop(false);
    }
    // Cancel is tested last: with no thrower out, pressing both buttons in one frame spawns one
    // and destroys it again.
    const InputData cancel = core.InputReturnDown(CancelButton);
    if (cancel.pressed && cancel.*h.side) {
        if (TeleportThrower* out = h.porter.get()) {
            world().destroy(out->gameObject());
            h.porter.reset();
        }
    }
}

void VROculusThrowTeleporter::spawnInto(const Hand& h) {
    Node& hand = *h.controller;
    const ObjectRef copy =
        world().spawn(throwerTemplate, hand.position(), world().templateRotation(throwerTemplate));
    GameObject* made = copy.get();
    if (!made) return;  // the world is full: no thrower this time
    auto* thrower = made->getComponent<TeleportThrower>();
    if (!thrower) throw MissingReference("template \"" + throwerTemplate.name + "\" has no TeleportThrower");
    h.porter = thrower;
    // Needed before any contact, since a thrower that teleports on contact calls back through this
    // reference.
    thrower->myTeleporter = this;
    thrower->isSelected = true;
    // Hanging it from the hand makes it follow the controller, and contact() ignores whichever
    // node is the parent.
    made->node().setParent(&hand, true);
    // The thrower appears within the player's reach; without this, touching the rig's own collider
    // could count as a contact.
    if (auto* c = made->getComponent<Collider>()) host().physics().ignoreCollision(*c, *refSystem->yourRig);
}

void VROculusThrowTeleporter::TeleportMe(Node& teleportPoint) {
    VRMovementOculus& core = *refSystem;
    core.repositionRig(*this, core.rigAbove(teleportPoint.position()), fadeTeleport, teleportTime);
}

// ---- the thrown object

void TeleportThrower::onStart() {
    // The body has to be found before PickUp, which makes it kinematic so that physics does not
    // pull it out of the hand.
    yourBody = getComponent<RigidBody>();
    PickUp();
    if (sticksToObjects && TeleportOnContact) log().info("Sticky and Teleport on contact will not function correctly");
}

void TeleportThrower::PickUp() {
    isSelected = true;
    if (RigidBody* b = yourBody.get()) b->isKinematic = true;
}

void TeleportThrower::TrackVelocity() {
    positions.push_back(node().position());
    // Trimmed at the bound itself, so the record keeps one fewer than MAX_COUNT.
    if (int64_t(positions.size()) >= int64_t(MAX_COUNT)) positions.erase(positions.begin());
}

Vec3 TeleportThrower::GetWorldVelocity() const {
    Vec3 sum{0, 0, 0};
    // The differences add up to newest minus oldest, and fewer than two records give zero. Nine
    // records moving 0.02 per step sum to 0.16, which over 9 is about 0.018.
    for (size_t i = 1; i < positions.size(); ++i) sum += positions[i] - positions[i - 1];
    // Over the bound, not over the count: a short record throws weakly.
    const float over = float(MAX_COUNT - 1);
    return over > 0 ? sum / over : Vec3(0);
}

void TeleportThrower::AddForce() {
    RigidBody* b = yourBody.get();
    if (!b) return;
    Vec3 v = GetWorldVelocity();
    if (addedThrowForce != 0) v *= addedThrowForce;
    // Dividing by the physics step turns a displacement per step into one per second: 0.018 / 0.02
    // is 0.9.
    b->addForce(v / time().fixedDeltaTime, ForceMode::Impulse);
}

void TeleportThrower::Drop(bool) {
    node().setParent(nullptr, true);
    isSelected = false;
    RigidBody* b = yourBody.get();
    if (!b) return;
    // Has to precede the push, because a kinematic body does not respond to forces.
    if (!stayKinematic) b->isKinematic = false;
    AddForce();
    // The same push once more a frame later: the record no longer changes.
    invoke("Throw", time().deltaTime);
}

void TeleportThrower::DeleteThrower() {
    Node* parent = node().parent();
    // Once stuck, the parent is the helper, so destroying that removes both; otherwise only the
    // thrower's own object goes.
    world().destroy(hasHelper && parent ? parent->gameObject() : gameObject());
}

void TeleportThrower::UnlockObject() {
    isSelected = false;
    if (RigidBody* b = yourBody.get()) {
        b->setVelocity({0, 0, 0});
        b->setAngularVelocity({0, 0, 0});
    }
}

void TeleportThrower::contact(Node& other) {
    // The hand it hangs from (or its helper) is no contact; anything else is, held or not.
    if (node().parent() != &other) DoBehavior(other);
}

void TeleportThrower::DoBehavior(Node& theParent) {
    if (TeleportOnContact) {
        myTeleporter->TeleportMe(node());
        world().destroy(gameObject());
    }
    if (sticksToObjects) {
        // Taken out of the simulation first, so that the body stays where it is attached.
        if (RigidBody* b = yourBody.get()) b->isKinematic = true;
        GameObject& helper = world().createObject("TeleportHelper");
        node().setParent(&helper.node(), true);
        // The helper hangs from the touched object, so the thrower follows if that object moves,
        // and a later press teleports to where it is then.
        helper.node().setParent(&theParent, true);
        hasHelper = true;
    }
}

}  // namespace sendero::locomotion

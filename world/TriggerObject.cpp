/*
 * Connects physics overlap reports to the logic trigger a volume owns. Loading goes through
 * createFromLevel: init reads both records, setHandle ties the node to the volume and installs the
 * report callbacks, and setTrigger runs again once the handle exists. A report then reaches
 * onEnter, onLeave or onStay, which turn the shape into the object behind it and pass that to the
 * trigger. Changes of place or scale end in updateShapeBounds, which refreshes the summary that
 * debug drawing uses. The trigger may be missing, so its users test mTrigger first.
 */
#include "world/TriggerObject.h"

#include "core/Stream.h"
#include "physics/PhysicsServices.h"
#include "world/PlayerEvents.h"
#include "world/ObjectFactory.h"

namespace zv {

namespace {

// The group of trigger shapes: nothing collides with it.
constexpr std::uint32_t triggerGroup = 2;

// Compares the exact kind, so an object of a derived class that reports another kind counts as a
// plain object here.
TriggerObject* asTriggerVolume(Object& object) {
    return object.getKind() == TriggerObject::kind ? static_cast<TriggerObject*>(&object) : nullptr;
}

// The physics reports reach every volume built on trigger shapes (trigger
// volumes and water objects) through these.
void reportEnter(Object& trigger, NxShape& other) {
    // The cast also accepts classes derived from TriggerObject, whatever kind they report; any
    // other object drops the report.
    if (auto* volume = dynamic_cast<TriggerObject*>(&trigger))
        volume->onEnter(other);
}
void reportLeave(Object& trigger, NxShape& other) {
    if (auto* volume = dynamic_cast<TriggerObject*>(&trigger))
        volume->onLeave(other);
}
void reportStay(Object& trigger, NxShape& other) {
    if (auto* volume = dynamic_cast<TriggerObject*>(&trigger))
        volume->onStay(other);
}

// The object behind a reported shape: the owner its actor carries.
Object* activatorOf(NxShape& shape) {
    // Gives null both for an actor without user data and for one whose owner reference is empty,
    // so the trigger's handlers must accept null.
    ActorUserData* data = getActorUserData(&shape.getActor());
    return data ? data->owner.get() : nullptr;
}

} // namespace

// Shape types outside these five, planes for instance, count as having no kind. The results do not
// follow the physics library's numbering, so the two enums must not be cast into each other.
int shapeKindOf(const NxShapeDesc& shape) {
    switch (shape.getType()) {
    case NX_SHAPE_SPHERE: return triggerShapeSphere;
    case NX_SHAPE_BOX: return triggerShapeBox;
    case NX_SHAPE_CAPSULE: return triggerShapeCapsule;
    case NX_SHAPE_CONVEX: return triggerShapeConvex;
    case NX_SHAPE_MESH: return triggerShapeTriangleMesh;
    default: return triggerShapeNone;
    }
}

// Gives an empty reference after marking the record when init fails. The handle can only be set
// once init has succeeded, which is why init's own setTrigger call gives the trigger an owner that
// has to be replaced afterwards.
Ref<Object> TriggerObject::createFromLevel(FileReadStream& in) {
    Ref<TriggerObject> volume(new TriggerObject);
    if (!volume->init(in)) {
        markLevelRecordUnreadable();
        return {};
    }
    volume->setHandle(volume);
    // Again, so the trigger's owner is the complete handle.
    volume->setTrigger(volume->getTrigger());
    volume->mNode->setGroup(triggerGroup);
    volume->mNode->setRaycastEnabled(false);
    return volume;
}

TriggerObject::~TriggerObject() {
    mTrigger = Ref<Trigger>();
}

// The read order is the record's layout: physics part first, then the trigger. The new trigger is
// attached only after it has been read whole, so a failed read leaves none behind.
bool TriggerObject::init(FileReadStream& in) {
    if (!PhysicsObject::init(in))
        return false;
    Ref<Trigger> trigger(new Trigger);
    if (!trigger->readLevel(in))
        return false;
    setTrigger(trigger);
    updateShapeBounds();
    return true;
}

// The group has to be in the description before PhysicsObject::init builds the node from it. No
// trigger is attached here; that takes a separate setTrigger call.
bool TriggerObject::setShapesFromDesc(PhysicsNodeDesc desc) {
    for (Ref<NxShapeDesc>& shape : desc.shapes)
        if (shape.isValid())
            shape->group = triggerGroup;
    // The node's group as a read trigger has it, so that its record says so.
    desc.shapeGroup = triggerGroup;
    if (!PhysicsObject::init(desc))
        return false;
    mNode->setRaycastEnabled(false);
    updateShapeBounds();
    return true;
}

void TriggerObject::setHandle(const Ref<Object>& self) {
    PhysicsObject::setHandle(self);
    // The node gets a weak reference, so it does not keep its own volume alive.
    if (mNode.isValid())
        mNode->setTriggerOwner(self.weak());
    // These callbacks are shared by the whole physics service. Setting them again with each handle
    // is harmless, since the same three functions are stored.
    physicsServices.triggerEnter = reportEnter;
    physicsServices.triggerLeave = reportLeave;
    physicsServices.triggerStay = reportStay;
}

// The owner is whatever getHandle gives at this moment, so a trigger attached before setHandle
// needs attaching again. The node's enabled state follows the trigger: attaching one switches it
// on, passing an empty reference switches it off.
void TriggerObject::setTrigger(const Ref<Trigger>& trigger) {
    mTrigger = trigger;
    if (mTrigger.isValid())
        mTrigger->setOwner(getHandle());
    if (mNode.isValid())
        mNode->setEnabled(mTrigger.isValid());
}

bool TriggerObject::handleEvent(Ref<Event> event, std::uint32_t type) {
    // The physics object's own handling is skipped: activation belongs to
    // the trigger, not to the volume's node.
    if (mTrigger.isValid())
        mTrigger->handleEvent(event, type);
    // Must come after the trigger's turn, because the move gives up this copy of the event. The
    // result returned is Object's; the trigger's own is not used.
    return Object::handleEvent(std::move(event), type);
}

// The summary's end points are world positions, so they go stale whenever the volume moves unless
// they are computed again.
void TriggerObject::setPosition(const Vector4& position) {
    PhysicsObject::setPosition(position);
    updateShapeBounds();
}

void TriggerObject::scaleAlongAxis(int axis, float amount) {
    PhysicsObject::scaleAlongAxis(axis, amount);
    // Measured here as well because updateShapeBounds returns before its own measurement when
    // there is no first shape.
    if (mNode.isValid())
        mNode->getBoundingSphere(centre, radius);
    updateShapeBounds();
}

void TriggerObject::setTransform(const Matrix4& transform) {
    PhysicsObject::setTransform(transform);
    updateShapeBounds();
}

void TriggerObject::update(float dt) {
    if (mTrigger.isValid())
        mTrigger->update(dt);
}

void TriggerObject::removeFromLevel() {
    if (mNode.isValid())
        mNode->setEnabled(false);
    PhysicsObject::removeFromLevel();
}

bool TriggerObject::writeLevel(FileWriteStream& out) {
    const bool ok = PhysicsObject::writeLevel(out);
    if (!mTrigger.isValid()) {
        // Written as a trigger that does nothing, so the record stays whole.
        Trigger idle;
        idle.writeLevel(out);
        return ok;
    }
    mTrigger->writeLevel(out);
    return ok;
}

// Calls Object's version directly, past PhysicsObject. Without a trigger a temporary one writes
// its state, so the stream holds a trigger part either way and readState can rely on it.
bool TriggerObject::writeState(FileWriteStream& out) {
    if (!Object::writeState(out))
        return false;
    if (!mTrigger.isValid())
        return Trigger().writeState(out);
    return mTrigger->writeState(out);
}

bool TriggerObject::readState(FileReadStream& in) {
    if (!Object::readState(in))
        return false;
    // The temporary trigger takes the trigger part off the stream and is then discarded, which
    // leaves the next reader at the right place.
    if (!mTrigger.isValid())
        return Trigger().readState(in);
    return mTrigger->readState(in);
}

// Targets are looked up by name in the current level, so the objects they name must exist by the
// time this runs.
void TriggerObject::resolveReferences() {
    if (!mTrigger.isValid())
        return;
    for (std::uint32_t i = 0; i < mTrigger->connectionCount(); ++i)
        mTrigger->connection(i).resolveTarget();
    mTrigger->setOwner(getHandle());
}

// Appends to texts without clearing it. The prompt counts only when a prompt flag is set, since
// usePrompt holds a default text even in triggers that never show it.
void TriggerObject::addMessageTexts(std::vector<std::string>& texts) const {
    if (!mTrigger.isValid())
        return;
    if (mTrigger->activation & (triggerPromptOnce | triggerPromptAlways))
        texts.push_back(mTrigger->usePrompt);
    for (std::uint32_t i = 0; i < mTrigger->connectionCount(); ++i) {
        const Event* event = mTrigger->connection(i).event.get();
        if (const auto* message = dynamic_cast<const PlayerMessageEvent*>(event)) {
            texts.push_back(message->text);
        } else if (const auto* objective = dynamic_cast<const ObjectiveCreateEvent*>(event)) {
            // An objective without a description shows no text of its own.
            if (!objective->description.empty())
                texts.push_back(objective->description);
            if (!objective->failureDesc.empty())
                texts.push_back(objective->failureDesc);
        }
    }
}

void TriggerObject::onEnter(NxShape& other) {
    if (mTrigger.isValid())
        mTrigger->onEnter(activatorOf(other));
}

void TriggerObject::onLeave(NxShape& other) {
    if (mTrigger.isValid())
        mTrigger->onLeave(activatorOf(other));
}

void TriggerObject::onStay(NxShape& other) {
    if (mTrigger.isValid())
        mTrigger->onStay(activatorOf(other));
}

void TriggerObject::beginUse() {
    if (!mTrigger.isValid() || !(mTrigger->activation & (triggerPromptOnce | triggerPromptAlways)))
        return;
    mTrigger->useRunning = true;
    mTrigger->useCountdown = mTrigger->useTime;
}

void TriggerObject::cancelUse() {
    if (!mTrigger.isValid() || !(mTrigger->activation & (triggerPromptOnce | triggerPromptAlways)))
        return;
    mTrigger->useRunning = false;
    mTrigger->useCountdown = mTrigger->useTime;
}

int TriggerObject::firstShapeKind() const {
    if (!mNode.isValid())
        return triggerShapeNone;
    const auto& shapes = mNode->getDesc().shapes;
    if (shapes.empty() || shapes.front().isNull())
        return triggerShapeNone;
    return shapeKindOf(*shapes.front());
}

void TriggerObject::updateShapeBounds() {
    if (!mNode.isValid())
        return;
    // The node is enabled for the measurement, and the last line puts it back to whether it had an
    // actor before.
    const bool hadActor = mNode->getActor() != nullptr;
    mNode->setEnabled(true);
    const auto& shapes = mNode->getDesc().shapes;
    if (shapes.empty() || shapes.front().isNull())
        return;
    const NxShapeDesc& shape = *shapes.front();
    switch (shape.getType()) {
    case NX_SHAPE_SPHERE:
        pointA = getPosition();
        radiusA = static_cast<const NxSphereShapeDesc&>(shape).radius;
        break;
    case NX_SHAPE_BOX: {
        const NxVec3& half = static_cast<const NxBoxShapeDesc&>(shape).dimensions;
        // Box dimensions are half extents, so a half size of (1, 2, 3) is stored as the full size
        // (2, 4, 6).
        boxSize = Vector3(2.0f * half.x, 2.0f * half.y, 2.0f * half.z);
        break;
    }
    case NX_SHAPE_CAPSULE: {
        const auto& capsule = static_cast<const NxCapsuleShapeDesc&>(shape);
        const Vector4 position = getPosition();
        // A capsule's height is the distance between its end sphere centres, along the local y
        // axis. An upright capsule of height 2 at the origin gets its points at y -1 and y 1.
        const Vector4 half = getTransform().column(1) * (capsule.height * 0.5f);
        pointA = position - half;
        pointB = position + half;
        radiusA = radiusB = capsule.radius;
        break;
    }
    default:
        break;
    }
    mNode->getBoundingSphere(centre, radius);
    mNode->setEnabled(hadActor);
}

// The first matching state picks the colour: relay, then sending to the activator, no activation
// flags, prompt, automatic. Enter, leave and stay triggers keep the initial yellow.
TriggerDebugColours TriggerObject::debugColours(float alpha) const {
    const Trigger* t = mTrigger.get();
    const std::uint32_t flags = t ? t->activation : 0;
    Vector4 rgb{0.8f, 0.8f, 0.1f, 0.2f};
    if (t && t->relay)
        rgb = {0.1f, 0.9f, 0.1f, 0.2f};
    else if (t && t->sendToActivator)
        rgb = {0.8f, 0.5f, 0.1f, 0.2f};
    else if (flags == 0)
        rgb = {0.1f, 0.1f, 1.0f, 0.1f};
    else if (flags & (triggerPromptOnce | triggerPromptAlways))
        rgb = {0.75f, 0.1f, 0.75f, 0.2f};
    else if (flags & triggerAuto)
        rgb = {0.95f, 0.95f, 0.95f, 0.2f};
    TriggerDebugColours colours;
    // Only the fill multiplies its own opacity by alpha: 0.2 at alpha 0.5 becomes 0.1, while the
    // line gets 0.5.
    colours.fill = {rgb.x, rgb.y, rgb.z, rgb.w * alpha};
    colours.line = {rgb.x, rgb.y, rgb.z, alpha};
    // A once-only enter or leave trigger that is active counts as spent. Spent, disabled or
    // actorless volumes get a dark fill but keep their line colour, so their type stays readable.
    const bool spent = t && (flags & (triggerEnterOnce | triggerLeaveOnce)) && t->active;
    const bool disabled = !t || !t->enabled;
    if (spent || disabled || !mNode.isValid() || !mNode->getActor())
        colours.fill = {0.0f, 0.0f, 0.0f, 0.35f * alpha};
    return colours;
}

// The depth limit also ends loops: two volumes targeting each other are followed from depth 0 to 6
// and dropped at 7. Objects reached by several paths are added once for each path.
void collectTriggerTargets(const Ref<Object>& object, std::vector<Ref<Object>>& out, int depth) {
    if (!object.get() || depth > 6)
        return;
    TriggerObject* volume = asTriggerVolume(*object.get());
    if (!volume) {
        out.push_back(object);
        return;
    }
    Ref<Trigger> trigger = volume->getTrigger();
    if (!trigger.isValid())
        return;
    for (std::uint32_t i = 0; i < trigger->connectionCount(); ++i) {
        // Resolves a target that is still empty, so this also works before resolveReferences has
        // run.
        Ref<Object> target = trigger->connection(i).getTarget(true);
        if (!target.get())
            continue;
        if (target->getKind() == TriggerObject::kind)
            collectTriggerTargets(target, out, depth + 1);
        else
            out.push_back(target);
    }
}

} // namespace zv

/*
 * Runs a breakable object as a small state machine driven by its health, with one optional effect
 * object per state. Damage arrives through applyDamage, directly or by way of handleEvent, and
 * update drains or restores health; both leave the switch of effect, collision and target to
 * setCondition. The effects share one transform, so the next one shown appears where the last one
 * stood. When loading, init reads the record and hands it to setup, which makes the effects and
 * picks the first state.
 */
#include "world/DestructableObject.h"

#include <utility>

#include "character/DamageInfo.h"
#include "core/LogChannel.h"
#include "core/Stream.h"
#include "effects/EffectObject.h"
#include "physics/PhysicsNode.h"
#include "render/DebugDraw.h"
#include "render/GL.h"
#include "world/Event.h"
#include "world/Level.h"
#include "world/ObjectFactory.h"

namespace zv {

// The damage record a character-damage event stands for, its kind, flag and
// amount taken from the event; false for any other event
// (DestructableObject_events.cpp).
bool damageOfEvent(Event& event, DamageInfo& damage);

namespace {

const char* const conditionNames[3] = {"GOOD", "HURT", "DEAD"};

bool destructableFault(FileReadStream& in) {
    errorLog.write("Destructable: ", in.name(), ": file ends inside a destructable's record\n");
    return false;
}

} // namespace

DestructableObject::DestructableObject() {
    makeUniqueName();
}

DestructableObject::~DestructableObject() {
    destroyEffects();
}

Ref<DestructableObject> DestructableObject::createFromLevel(FileReadStream& in) {
    return makeFromLevel<DestructableObject>(in);
}

// Deletes each effect and empties its slot. setup relies on the empty slots: it fills only those
// that have a file name, and a state without one must not keep the effect of an earlier setup.
void DestructableObject::destroyEffects() {
    for (Ref<EffectObject>& effect : mEffects) {
        effect.deleteObject();
        effect = Ref<EffectObject>();
    }
}

void DestructableObject::setPhysicsEnabled(EffectObject& effect, bool enabled) {
    if (effect.getPhysicsNode().isValid())
        effect.getPhysicsNode()->setEnabled(enabled);
}

bool DestructableObject::setup(const std::string& good, const std::string& hurt, const std::string& dead,
                               float health, float hurtThreshold, float minimumDamage, float bleedRate) {
    mEffectNames[GOOD] = good;
    mEffectNames[HURT] = hurt;
    mEffectNames[DEAD] = dead;
    destroyEffects();
    for (int c = GOOD; c <= DEAD; ++c)
        if (!mEffectNames[c].empty())
            mEffects[c] = EffectObject::createFromFile(mEffectNames[c], true);
    // The new effects' nodes have no owner set yet, so an object that already has its handle
    // applies it again.
    if (getHandle().isValid())
        setHandle(getHandle());
    mHealth = health;
    mHurtThreshold = hurtThreshold;
    mMinimumDamage = minimumDamage;
    mBleedRate = bleedRate;
    setTransform(mTransform);
    // With threshold 50, health 30 starts HURT, 50 starts GOOD and -1 starts DEAD; exactly 0 is
    // not yet DEAD and starts HURT.
    int start = GOOD;
    if (mHealth < 0.0f)
        start = DEAD;
    else if (mHealth < mHurtThreshold)
        start = HURT;
    setCondition(start);
    return true;
}

// The name is looked up at the moment of the change, so the target need not exist yet when this
// object is loaded. With an empty name, no current level or no object of that name, nothing is
// posted.
void DestructableObject::activateTarget(const std::string& name) {
    if (name.empty())
        return;
    Level* level = currentLevelPointer();
    if (!level)
        return;
    Ref<Object> target = level->findObject(name);
    if (target.isValid())
        target->postEvent(EventFactory::create(eventActivate));
}

// Hides all the effects before showing one, so that the previous state's effect cannot stay active
// or solid. A call with the state already held starts its effect again and posts to its target
// again.
void DestructableObject::setCondition(int condition) {
    for (Ref<EffectObject>& effect : mEffects)
        if (effect.isValid()) {
            effect->deactivate();
            setPhysicsEnabled(*effect, false);
        }
    // mCondition indexes the names and effects, so a value outside 0 to 2 becomes GOOD: 7, for
    // example, gives 0.
    mCondition = condition >= GOOD && condition <= DEAD ? condition : GOOD;
    warningLog.write("Changing condition of destructable: ", conditionNames[mCondition], "\n");
    if (mCondition == HURT)
        activateTarget(mHurtTarget);
    else if (mCondition == DEAD)
        activateTarget(mDeadTarget);
    if (EffectObject* effect = currentEffect()) {
        effect->activate();
        setPhysicsEnabled(*effect, true);
        effect->updateLod();
    }
}

void DestructableObject::applyDamage(DamageInfo& damage, void*) {
    // Only outright kills and hits that carry the first flag count.
    if (damage.type != 8 && damage.alternateKill == 0)
        return;
    if (damage.amount < mMinimumDamage)
        return;
    // Comparing the health before and after makes a change happen only on the hit that crosses a
    // limit. From 100 with threshold 50, a hit of 60 leaves 40 and enters HURT; another of 10
    // leaves 30 and changes nothing. A hit of 120 from 100 goes straight to DEAD, whose test comes
    // first.
    const float before = mHealth;
    mHealth -= damage.amount;
    if (before > 0.0f && mHealth < 0.0f)
        setCondition(DEAD);
    else if (before > mHurtThreshold && mHealth < mHurtThreshold)
        setCondition(HURT);
}

void DestructableObject::update(float dt) {
    if (EffectObject* effect = currentEffect()) {
        centre = effect->centre;
        radius = effect->radius;
        effect->update(dt);
    }
    if (mCondition != HURT)
        return;
    // Only HURT gets here. Health 40 at rate 2 and dt 0.5 becomes 39; at rate -2, 49.5 becomes
    // 50.5 and passes a threshold of 50 back to GOOD. Health equal to the threshold stays HURT.
    mHealth -= mBleedRate * dt;
    if (mHealth < 0.0f)
        setCondition(DEAD);
    else if (mHealth > mHurtThreshold)
        setCondition(GOOD);
}

void DestructableObject::setPosition(const Vector4& position) {
    MatrixObject::setPosition(position);
    for (Ref<EffectObject>& effect : mEffects)
        if (effect.isValid())
            effect->setPosition(position);
}

void DestructableObject::setTransform(const Matrix4& transform) {
    MatrixObject::setTransform(transform);
    for (Ref<EffectObject>& effect : mEffects)
        if (effect.isValid())
            effect->setTransform(transform);
}

// Turns the effects, then lets updateFromPhysics take the object's own matrix from the shown one,
// so the two cannot drift apart.
void DestructableObject::rotateAboutAxis(int axis, float angle, bool worldAxes) {
    for (Ref<EffectObject>& effect : mEffects)
        if (effect.isValid())
            effect->rotateAboutAxis(axis, angle, worldAxes);
    updateFromPhysics();
}

void DestructableObject::moveAlongAxis(int axis, float distance, bool worldAxes) {
    for (Ref<EffectObject>& effect : mEffects)
        if (effect.isValid())
            effect->moveAlongAxis(axis, distance, worldAxes);
    updateFromPhysics();
}

void DestructableObject::updateFromPhysics() {
    for (Ref<EffectObject>& effect : mEffects)
        if (effect.isValid())
            effect->updateFromPhysics();
    // All three follow the one that is shown and moved by physics.
    if (EffectObject* effect = currentEffect())
        setTransform(effect->getTransform());
}

void DestructableObject::updateLod() {
    if (EffectObject* effect = currentEffect())
        effect->updateLod();
}

void DestructableObject::addToVisibleSet(VisibleSet& set) {
    if (EffectObject* effect = currentEffect())
        effect->addToVisibleSet(set);
}

void DestructableObject::updateVisible(float dt) {
    if (EffectObject* effect = currentEffect())
        effect->updateVisible(dt);
}

// The hidden effects' bodies are disabled too; the effects themselves stay until the destructor or
// a new setup.
void DestructableObject::removeFromLevel() {
    for (Ref<EffectObject>& effect : mEffects)
        if (effect.isValid())
            setPhysicsEnabled(*effect, false);
    Object::removeFromLevel();
}

bool DestructableObject::handleEvent(Ref<Event> event, std::uint32_t type) {
    if (type == eventCharacterDamage) {
        // Counted by its own kind under the acceptance rule.
        DamageInfo damage;
        if (event.isValid() && damageOfEvent(*event, damage))
            applyDamage(damage, nullptr);
    }
    return Object::handleEvent(std::move(event), type);
}

void DestructableObject::setHandle(const Ref<Object>& self) {
    Object::setHandle(self);
    // Hits on the effects' shapes count as hits on the destructable.
    for (Ref<EffectObject>& effect : mEffects)
        if (effect.isValid() && effect->getPhysicsNode().isValid())
            effect->getPhysicsNode()->setOwner(effect->getHandle().weak(), self.weak());
}

void DestructableObject::drawDebug() {
    auto axesAt = [](const Matrix4& m) {
        glPushMatrix();
        glMultMatrixf(m.M);
        drawAxes(3.0f);
        glPopMatrix();
    };
    axesAt(mTransform);
    for (Ref<EffectObject>& effect : mEffects)
        if (effect.isValid())
            axesAt(effect->getTransform());
    const Vector4 here = getPosition();
    const struct {
        float r, g, b, width;
    } lines[3] = {{0, 1, 0, 6}, {0, 0, 1, 3}, {1, 0, 0, 1}};
    // Green leads to the GOOD effect, blue to HURT and red to DEAD, in widths 6, 3 and 1 so that
    // lines lying on one another can be told apart.
    for (int c = GOOD; c <= DEAD; ++c) {
        const Vector4 there = mEffects[c].isValid() ? mEffects[c]->getPosition() : Vector4(0, 0, 0, 1);
        glLineWidth(lines[c].width);
        glColor4f(lines[c].r, lines[c].g, lines[c].b, 1.0f);
        glBegin(GL_LINES);
        glVertex3f(here.x, here.y, here.z);
        glVertex3f(there.x, there.y, there.z);
        glEnd();
    }
    glLineWidth(1.0f);
    if (Level* level = currentLevelPointer())
        for (const std::string* name : {&mHurtTarget, &mDeadTarget}) {
            if (name->empty())
                continue;
            Ref<Object> target = level->findObject(*name);
            if (target.isNull())
                continue;
            const Vector4 to = target->getPosition();
            glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
            glBegin(GL_LINES);
            glVertex3f(here.x, here.y, here.z);
            glVertex3f(to.x, to.y, to.z);
            glEnd();
        }
}

// The field order is the file format and must match init. Each value is written before ok is
// tested, so one failure makes the result false without skipping the later fields.
bool DestructableObject::writeLevel(FileWriteStream& out) {
    bool ok = MatrixObject::writeLevel(out);
    for (const std::string& name : mEffectNames)
        writeString(out, name);
    ok = writeValue(out, mHealth) && ok;
    ok = writeValue(out, mHurtThreshold) && ok;
    ok = writeValue(out, mMinimumDamage) && ok;
    writeString(out, mHurtTarget);
    writeString(out, mDeadTarget);
    if (out.getVersion() >= 78)
        ok = writeValue(out, mBleedRate) && ok;
    return ok;
}

bool DestructableObject::init(FileReadStream& in) {
    // The matrix record's own failure is not tested: a short head shows up
    // in the fields after it.
    MatrixObject::init(in);
    // The effect names wait in locals for setup, but the target names go straight into the
    // members: setup may start in HURT or DEAD, and setCondition then needs them.
    std::string names[3];
    float health = 0.0f, threshold = 0.0f, minimum = 0.0f, bleed = 0.0f;
    if (!readStringInto(in, names[0]) || !readStringInto(in, names[1]) || !readStringInto(in, names[2]) ||
        !readValue(in, health) || !readValue(in, threshold) || !readValue(in, minimum) ||
        !readStringInto(in, mHurtTarget) || !readStringInto(in, mDeadTarget))
        return destructableFault(in);
    // Below version 78 the rate stays 0, so a HURT object neither bleeds nor heals by itself.
    if (in.getVersion() >= 78 && !readValue(in, bleed))
        return destructableFault(in);
    return setup(names[0], names[1], names[2], health, threshold, minimum, bleed);
}

} // namespace zv

#pragma once
// An object that can be shot to pieces in two steps: it shows one of three
// effect objects, one per condition (GOOD, HURT, DEAD), and moves to the
// next when its health falls below the hurt threshold or below zero. Hits
// smaller than the minimum damage are ignored; while HURT it bleeds health
// at its bleed rate (a negative rate heals it back to GOOD above the
// threshold). A character-damage event a level sends it counts as a hit of
// the event's own kind: a blast or a blow breaks it, a shot does not.
// Entering HURT or DEAD can activate another object of the
// level by name, so that level logic can react. Only the current
// condition's effect object is active, shown and collidable; hits on its
// shapes are reported to this object.
//
// The effect objects are made from their files through the effect-file
// cache; a file that gives no effect leaves its condition without one, and
// the object still changes condition.
//
// Level record (kind 43): the matrix-object record, the good, hurt and dead
// effect file names (zero-terminated), health, hurt threshold and minimum
// damage (f32), the hurt and dead target names, and from version 78 the
// bleed rate (f32; 0 before). Saved games store the level record only.
//
// Main thread only.

#include <string>

#include "world/MatrixObject.h"

namespace zv {

class EffectObject;

enum DestructableCondition : int { GOOD = 0, HURT = 1, DEAD = 2 };

class DestructableObject : public MatrixObject {
public:
    static constexpr ObjectKind kind = 43;

    DestructableObject();
    ~DestructableObject() override;

    static Ref<DestructableObject> createFromLevel(FileReadStream& in);

    bool setup(const std::string& good, const std::string& hurt, const std::string& dead, float health,
               float hurtThreshold, float minimumDamage, float bleedRate);
    void setCondition(int condition);

    bool handleEvent(Ref<Event> event, std::uint32_t type) override;
    ObjectKind getKind() const override { return kind; }
    void setPosition(const Vector4& position) override;
    void rotateAboutAxis(int axis, float angle, bool worldAxes) override;
    void moveAlongAxis(int axis, float distance, bool worldAxes) override;
    void setTransform(const Matrix4& transform) override;
    void updateLod() override;
    bool hasLevelOfDetail() const override { return true; }
    void update(float dt) override;
    void updateVisible(float dt) override;
    void updateFromPhysics() override;
    void removeFromLevel() override;
    void addToVisibleSet(VisibleSet& set) override;
    void drawDebug() override;
    void applyDamage(DamageInfo& damage, void* extra) override;
    bool writeLevel(FileWriteStream& out) override;
    bool writeState(FileWriteStream&) override { return true; }
    bool readState(FileReadStream&) override { return true; }
    const char* getTypeName() const override { return "Destructable"; }
    bool isSavable() const override { return true; }
    bool init(FileReadStream& in) override;
    void setHandle(const Ref<Object>& self) override;

    int getCondition() const { return mCondition; }
    float getHealth() const { return mHealth; }
    float getHurtThreshold() const { return mHurtThreshold; }
    float getMinimumDamage() const { return mMinimumDamage; }
    float getBleedRate() const { return mBleedRate; }
    const std::string& getEffectName(int condition) const { return mEffectNames[condition]; }
    const Ref<EffectObject>& getEffect(int condition) const { return mEffects[condition]; }
    void setTargets(const std::string& hurtTarget, const std::string& deadTarget) {
        mHurtTarget = hurtTarget;
        mDeadTarget = deadTarget;
    }
    const std::string& getHurtTarget() const { return mHurtTarget; }
    const std::string& getDeadTarget() const { return mDeadTarget; }

private:
    void destroyEffects();
    void activateTarget(const std::string& name);
    EffectObject* currentEffect() const { return mEffects[mCondition].get(); }
    static void setPhysicsEnabled(EffectObject& effect, bool enabled);

    std::string mEffectNames[3];
    Ref<EffectObject> mEffects[3];
    int mCondition = GOOD;
    float mHealth = 100.0f;
    float mHurtThreshold = 50.0f;
    float mMinimumDamage = 1.0f;
    float mBleedRate = 0.0f;
    std::string mHurtTarget;
    std::string mDeadTarget;
};

} // namespace zv

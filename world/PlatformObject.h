#pragma once
// Platforms: mesh objects the game moves by itself. A move event names a
// destination object and the speed and accelerations; every frame the
// platform steers its heading towards the destination in fixed sub-steps and
// hands the new pose to its kinematic actor. On arrival (within 5 units) the
// destination is dropped and the platform stands. A health set-up event gives
// it health that damage lowers and regeneration restores; when it runs out an
// activate event goes to the on-death target; the player's HUD shows the
// health left. Characters standing on it are carried by their own code,
// which recognises its kind.
//
// Level record (kind 41): exactly the mesh object record. Saved state: the
// object state, then the motion and health fields (see writeState).
//
// Main thread only.

#include <string>

#include "world/MeshObject.h"

namespace zv {

class AnimLogic;
class SkinnedModel;

class PlatformObject : public MeshObject {
public:
    static constexpr ObjectKind kind = 41;
    static constexpr float arrivalRadius = 5.0f;

    PlatformObject();
    ~PlatformObject() override;

    static Ref<PlatformObject> createFromLevel(FileReadStream& in);

    bool handleEvent(Ref<Event> event, std::uint32_t type) override;
    ObjectKind getKind() const override { return kind; }
    std::uint16_t getListFlags() const override;
    Vector4 getPosition() const override { return mTransform.column(3); }
    Matrix4 getTransform() const override { return mTransform; }
    void update(float dt) override;
    void updateFromPhysics() override;
    void addToLevel() override;
    // The mesh object's record, then the animation set-up.
    bool init(FileReadStream& in) override;
    using MeshObject::init;
    bool writeState(FileWriteStream& out) override;
    bool readState(FileReadStream& in) override;
    const char* getTypeName() const override { return "Platform"; }
    bool initPhysics(std::uint16_t shapeKind, PhysicsNodeDesc& desc) override;

    // A platform made at run time from a mesh file, with a kinematic body.
    bool initFromFile(const std::string& meshName, std::uint16_t shapeKind);
    // The next pose; false when the platform has no destination (then M is
    // left alone).
    bool computeMotion(Matrix4& m, float x, float y, float z, float w, float dt);
    void setRider(const Ref<Object>& rider);
    // With a skeleton (".skel") and an animation logic (".alogic") beside
    // the mesh file, the platform is drawn skinned and plays "Idle", then
    // "Walk", "Jog" or "Run" by its speed and "TurnLeft" or "TurnRight" by
    // its turning. Without both files it stays a plain mesh.
    void loadAnimation(const std::string& meshName);
    bool isAnimated() const { return mSkinned.isValid(); }
    const Ref<AnimLogic>& getAnimationLogic() const { return mLogic; }
    // Damage from a damage record: only records that harm platforms count,
    // and the player's are dropped while ignored. No push: the body is
    // moved by the platform alone.
    void applyDamage(DamageInfo& damage, void* extra) override;
    void takeDamage(float amount, bool harmsPlatforms, bool byPlayer);

    const Ref<Object>& getDestination() const { return mDestination; }
    const Vector4& getHeading() const { return mHeading; }
    float getSpeed() const { return mSpeed; }
    float getTargetSpeed() const { return mTargetSpeed; }
    float getLinearAcceleration() const { return mLinearAcceleration; }
    float getAngularAcceleration() const { return mAngularAcceleration; }
    float getTimeRemainder() const { return mTimeRemainder; }
    bool isActive() const { return mActive; }
    bool hasHealth() const { return mHasHealth; }
    float getHealth() const { return mHealth; }
    float getMaxHealth() const { return mMaxHealth; }
    bool hugsGround() const { return mHugsGround; }
    // Whether a character that leaves the deck upwards (a jump) still rides
    // the platform; otherwise it is dropped on its next update.
    bool keepsRiders() const { return mKeepsRiders; }
    void setKeepsRiders(bool keep) { mKeepsRiders = keep; }

private:
    Ref<Object> mDestination;
    Vector4 mHeading;
    Vector4 mSteering;
    float mLastDistance = 1000000.0f;
    float mAngularAcceleration = 0.0f;
    float mLinearAcceleration = 0.0f;
    float mSpeed = 0.0f;
    float mTargetSpeed = 0.0f;
    bool mActive = false;
    bool mHasHealth = false;
    float mMaxHealth = 9000.0f;
    float mHealth = 9000.0f;
    float mRegenerationRate = 0.0f;
    bool mIgnorePlayerDamage = false;
    Ref<Object> mOnDeathTarget;
    float mTimeRemainder = 0.0f;
    bool mHugsGround = false;
    Matrix4 mTransform;
    float mReserved[5] = {};
    Ref<Object> mRider;
    float mTurnRate = 0.0f;
    bool mKeepsRiders = false;
    Ref<AnimLogic> mLogic;
    Ref<SkinnedModel> mSkinned;

    void animate(float dt);
};

} // namespace zv

#pragma once
// Ragdoll bones: the rigid bodies of a ragdoll (character/RagdollObject.h),
// one per skeleton bone that has a ragdoll body.
//
// The ragdoll makes, owns and destroys its bones; a bone never goes into
// level files or saved games by itself. A bone sets its solver quality and
// sleep thresholds by how many ragdolls are alive and how far the camera
// is, takes hits (an impulse clamped by its mass, blood on the owner's
// skin), plays a body-fall sound when it strikes the ground hard and
// splashes in water. Removal requests reaching a bone remove its ragdoll.
//
// Main thread only.

#include <cstdint>

#include "core/Ref.h"
#include "core/Vector.h"
#include "physics/PhysicsNodeDesc.h"
#include "world/PhysicsObject.h"

namespace zv {

class RagdollObject;

// Console variables of the ragdoll bodies (bound on first use).
struct RagdollBoneSettings {
    float sleepLinearVelocity = 0.5f;  // "ragdoll.sleep.linear-vel"
    float sleepAngularVelocity = 0.5f; // "ragdoll.sleep.angular-vel"
    float sleepEnergy = 5.0f;          // "ragdoll.sleep.energy"
    bool energySleepTest = true;       // "ragdoll.sleep.energytest"
    unsigned iterationsHigh = 6;       // "ragdoll.iter.high"
    unsigned iterationsMedium = 3;     // "ragdoll.iter.medium"
    unsigned iterationsLow = 2;        // "ragdoll.iter.low"
    unsigned iterationsCrap = 2;       // "ragdoll.iter.crap"
    float physicsClamp = 120.0f;       // "ragdoll.physclamp"
};
extern RagdollBoneSettings ragdollBoneSettings;
void bindRagdollBoneVariables();

// Solver quality 0 (best) to 3 from the live-ragdoll count and the squared
// camera distance.
int ragdollBodyQuality(std::int32_t liveRagdolls, float cameraDistanceSquared);
// Solver iterations (at least 1) and the sleep-threshold factor of a quality.
std::uint32_t ragdollSolverIterations(int quality);
float ragdollSleepFactor(int quality);
// The impulse a hit gives a body: the direction, shortened so that the
// velocity change stays within "ragdoll.physclamp" (mass at least 0.01).
Vector4 clampBoneImpulse(const Vector4& direction, float mass);

class BoneObject : public PhysicsObject {
public:
    static constexpr ObjectKind kind = 13;

    BoneObject();
    ~BoneObject() override;

    // A bone with its own handle; empty when its body cannot be made.
    static Ref<BoneObject> create(std::uint16_t boneIndex, PhysicsNodeDesc& desc, const Vector4& sphereCentre,
                                  float sphereRadius);

    ObjectKind getKind() const override { return kind; }
    std::uint16_t getListFlags() const override { return 0x14; }
    void updateLod() override {}
    bool hasLevelOfDetail() const override { return false; }
    void update(float dt) override { (void)dt; }
    void updateVisible(float dt) override { (void)dt; }
    void updateFromPhysics() override;
    void addToVisibleSet(VisibleSet& set) override { (void)set; }
    void applyDamage(DamageInfo& damage, void* result) override;
    void enterWater(Ref<Object> water) override;
    void leaveWater(Ref<Object> water) override;
    void setLifetime(float seconds) override;
    const char* getTypeName() const override { return "Bone"; }
    bool isSavable() const override { return false; }
    void onContact(NxContactPair& pair, std::uint32_t events) override;
    using PhysicsObject::init;
    virtual bool init(std::uint16_t boneIndex, PhysicsNodeDesc& desc, const Vector4& sphereCentre,
                      float sphereRadius);

    Ref<RagdollObject> getOwner() const;
    void setOwner(const Ref<RagdollObject>& ragdoll);
    std::uint16_t getBoneIndex() const { return boneIndex; }
    // The quality the body was set up with.
    int getQuality() const { return mQuality; }

    std::uint16_t boneIndex = 0;
    Vector4 localCentre{0.0f, 0.0f, 0.0f, 0.0f};
    bool splashSuppressed = false;
    // The ragdoll, held as an object handle (its class is above this one).
    Ref<Object> owner;

private:
    int mQuality = 0;
};

// The light and heavy body-fall sounds, loaded at level load and released at
// unload.
void loadBodyFallSounds();
void releaseBodyFallSounds();

} // namespace zv

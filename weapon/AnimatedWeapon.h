#pragma once
// A weapon the player sees in hand: a skinned first-person model (the gun
// and the arms) played by an animation state machine, with up to four named
// bones of its skeleton that the rest of the weapon code uses.
//
// Every concrete player gun derives from it and calls setup once from its
// constructor with its files and bone names:
//
//     setup("base/weapon/coltnavy/player_coltnavy.mesh",
//           "base/weapon/coltnavy/animation/player_coltnavy.skel",
//           "base/weapon/coltnavy/animation/coltnavy.alogic",
//           "Camera_jt", "muzzle_jt", "hammer_jt", "");
//
// The base keeps the game rules (firing, reloading, aiming, melee); this
// class plays the states around them: "Idle", "Fidget" after 15 to 20 s of
// standing still, "Run" while sprinting, "Aim", "Draw", "Fire" ("AimFire"
// when aimed past half way), "Reload", "JamReload", "Melee1"/"Melee2" and
// "Lowered". The gun file's timings fit the animations' speeds
// (readParameters), so a Fire clip of any length plays in one fire cycle.
//
// Bones: the head (camera) bone carries the animation's camera motion into
// the player's view and the model is counter-moved by it; the muzzle bone
// places the flash and the smoke trail (without one the muzzle sits at
// flareOffset and the gun does not smoke); the hammer bone gets a particle
// effect at each shot, the brass bone one a little after each shot.
//
// Every operation copes with a failed setup: without a model the base runs
// alone, a missing state makes its request do nothing, a missing bone falls
// back as described above. Main thread only.

#include <string>

#include "core/Matrix.h"
#include "core/Ref.h"
#include "weapon/Weapon.h"

namespace zv {

class AnimLogic;
class PEffect;
class SkinnedModel;
class SmokeNode;
struct AnimState;
struct PEffectInstance;
struct PoseBone;
class Pose;

class AnimatedWeapon : public Weapon {
public:
    AnimatedWeapon();
    ~AnimatedWeapon() override;

    // Loads the model, its pose and animation logic and finds the bones and
    // states; false when the model or the logic cannot be made (the weapon
    // then has no animated view model). An empty bone name means no bone.
    bool setup(const std::string& meshFile, const std::string& skeletonFile, const std::string& animLogicFile,
               const std::string& headBone, const std::string& muzzleBone, const std::string& hammerBone,
               const std::string& brassBone);
    void setHammerEffect(const std::string& effectFile);
    void setBrassEffect(const std::string& effectFile);

    // The weapon's placement times the view model's.
    Matrix4 getViewModelTransform() const;
    Matrix4 getMuzzleTransform() const;
    Vector4 getMuzzlePosition() const;
    Matrix4 getHammerTransform() const;
    Matrix4 getBrassTransform() const;

    void aimIn(bool cancelReload) override;
    void aimOut(bool immediately) override;
    // Nothing once the lowering has run 95% of its time; the smoke trail
    // while it lives.
    void addToVisibleSet(VisibleSet& set) override;
    void addEffects(VisibleSet& set) override;
    void readParameters(const Ref<WeaponDesc>& desc) override;
    void fireShot() override;
    void startReload() override;
    void jam() override;
    void ready() override;
    void playMeleeAnimation() override;
    void raise() override;
    void lower() override;
    void update(float dt, bool visible) override;
    void updateFiring(float dt) override;
    void updateBob(float dt, bool visible) override;

    // Ends the fire animation at the next firing step (and the trigger with
    // it).
    virtual void stopFireAnimation();
    // Advances the state machine and the mixer; skins only when asked.
    virtual void animate(float dt, bool skin);
    // Whether the head bone's motion moves the player's view this frame. A
    // weapon updated beside the gun in hand (the offhand grenade) says no
    // while it is idle, so that the gun's camera motion stands.
    virtual bool movesView() const { return true; }

    // 15 to 20 s of idling until the next fidget.
    void resetFidgetTime();
    // The flash and the hammer effect follow the gun, the brass leaves the
    // ejection port, the smoke trail is fed.
    void updateEffects(float dt);
    // The state a shot plays now: "AimFire" when aimed past half way and the
    // logic has a usable one, else "Fire"; null without either.
    AnimState* fireState() const;

    Ref<SkinnedModel> mModel;
    Ref<AnimLogic> mAnimLogic;
    AnimState* mIdleAnim = nullptr;
    AnimState* mFidgetAnim = nullptr;
    AnimState* mRunAnim = nullptr;
    AnimState* mLoweredAnim = nullptr;
    AnimState* mAimAnim = nullptr;
    AnimState* mReadyAnim = nullptr;
    AnimState* mFireAnim = nullptr;
    AnimState* mAimFireAnim = nullptr;
    AnimState* mReloadAnim = nullptr;
    AnimState* mJamAnim = nullptr;
    AnimState* mMeleeAnim[2] = {nullptr, nullptr};
    // A fraction of the fire time; 0 or less takes "brass.delay" at the
    // first shot.
    float mBrassDelay = 0.0f;
    float mBrassTime = 0.0f;
    float mFidgetTime = 0.0f;
    // Seconds of smoke fade-out and fade-in left.
    float mSmokeTime = 0.0f;
    float mSmokeStartTime = 0.0f;
    Ref<SmokeNode> mSmoke;
    Ref<PEffect> mHammerEffect;
    Ref<PEffectInstance> mHammerEffectInstance;
    Ref<PEffect> mBrassEffect;
    Ref<PEffectInstance> mBrassEffectInstance;
    bool mStopFireAnim = false;
    // The base's procedural bob instead of the animated one.
    bool mUseWeaponBob = false;
    // The model's pose, in which the bones are found.
    Ref<Pose> mSkeleton;
    PoseBone* mHeadBone = nullptr;
    PoseBone* mMuzzleBone = nullptr;
    PoseBone* mHammerBone = nullptr;
    PoseBone* mBrassBone = nullptr;
    // The head bone at animation time 0, and its inverse.
    Matrix4 mHeadRest;
    Matrix4 mHeadRestInverse;

    // Makes the smoke trail at the muzzle when "smoke" is on; setup does it
    // for a model with a muzzle bone.
    void setUpSmoke();
    const Ref<SmokeNode>& getSmoke() const { return mSmoke; }
    // Seconds of the trail's fade-out left.
    float getSmokeTime() const { return mSmokeTime; }

private:
    void enter(AnimState* state, bool immediate);
    void leave(AnimState* state);
};

} // namespace zv

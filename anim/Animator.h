#pragma once
// Animators: everything that moves the bones of a pose.
//
// Key-frame players, ragdoll copies, the look blend, voice and bone-modifier
// animators and the procedural bone animators below all derive from
// zv::Animator and are held through zv::Ref. The channel mixer advances each
// one once per frame:
//
//     animator->update(dt, pose, weight);   // pose may be null: only advance
//
// With a pose the animator writes or blends its result into the pose's local
// bone transforms with the weight (0 to 1); the animators that honour their
// own weight multiply it in. The animation logic configures them (speed,
// travel speed, looping, sub-skeleton) and writes the owner's movement speed
// into them every frame.
//
// Quaternion::slerp (core/Matrix.h) is the one interpolation every animator
// uses. Main thread only.

#include <cstdint>
#include <string>

#include "anim/Pose.h"
#include "core/Ref.h"

namespace zv {

class Animator {
public:
    Animator() = default;
    Animator(const Animator&) = delete;
    Animator& operator=(const Animator&) = delete;
    virtual ~Animator() = default;

    // Advances by dt seconds; with a pose, writes into it with the weight.
    virtual void update(float dt, Pose* pose, float weight) = 0;
    virtual bool isFinished() const = 0;
    virtual float getTime() const { return 0.0f; }
    virtual bool isLooping() const { return true; }
    virtual void setLooping(bool) {}
    virtual void restart() {}
    // Puts the playback time where playing on would have brought it (a saved
    // game's body lying in its fall); animators without a time ignore it.
    virtual void seek(float) {}
    virtual void setSpeed(float speed) { mSpeed = speed; }
    virtual float getSpeed() const { return mSpeed; }
    // Seconds at the current speed; negative when the animator has no end.
    virtual float getDuration() const { return -1.0f; }
    virtual Vector4 getMotionOffset() const { return {}; }
    virtual Vector4 getMotionDelta() const { return {}; }
    virtual void setMotionOffset(const Vector4&) {}
    virtual void setPreviousMotionOffset(const Vector4&) {}
    virtual void setTravelSpeed(float speed) { mTravelSpeed = speed; }
    virtual float getTravelSpeed() const { return mTravelSpeed; }
    virtual float getMoveSpeed() const { return mMoveSpeed; }
    virtual Vector4 getRootStartPosition(const Ref<Pose>&) const { return {}; }
    virtual Vector4 getRootEndPosition(const Ref<Pose>&) const { return {}; }
    // A direction in the pose's model space; the animator may keep the value.
    virtual void setTarget(const Vector4*) {}
    virtual void setWeight(float weight) { mWeight = weight; }
    virtual float getWeight() const { return mWeight; }
    // True when the animator fully replaces what lower mixer channels wrote.
    virtual bool isOpaque() const { return false; }
    virtual void restrictToSubSkeleton(const std::string&, const Ref<Pose>&) {}
    virtual Ref<Animator> clone() const { return {}; }
    virtual bool isNull() const { return false; }
    virtual bool isWince() const { return false; }
    // The file the animator plays, or null.
    virtual const char* getName() const { return nullptr; }

    // The owner's actual movement speed (negative: not set), written by the
    // animation logic every frame.
    void setMoveSpeed(float speed) { mMoveSpeed = speed; }

protected:
    float mSpeed = 1.0f;
    float mTravelSpeed = -1.0f; // the animation's natural movement speed; negative: not set
    float mMoveSpeed = -1.0f;
    float mWeight = 1.0f;
};

// The animator of animation states that play nothing.
class NullAnimator final : public Animator {
public:
    static Ref<Animator> create();

    void update(float, Pose*, float) override {}
    bool isFinished() const override { return true; }
    bool isNull() const override { return true; }
    Ref<Animator> clone() const override { return create(); }
};

// A flinch: turns one bone about an axis by up to limitDegrees when
// restarted, decaying by e^(-4 t). The animator's own weight is not used.
class WinceAnimator final : public Animator {
public:
    // Logs "Cannot find bone ... for WinceAnimator!" when the skeleton lacks
    // the bone and still returns the animator, which then turns nothing.
    static Ref<Animator> create(const std::string& boneName, const Ref<Pose>& pose, float limitDegrees,
                                const Vector4& axis);

    void update(float dt, Pose* pose, float weight) override;
    bool isFinished() const override { return mWince <= finishedBelow; }
    void restart() override { mWince = 1.0f; }
    Ref<Animator> clone() const override;
    bool isWince() const override { return true; }

    float wince() const { return mWince; }
    std::int16_t boneIndex() const { return mBoneIndex; }

private:
    static constexpr float finishedBelow = 0.02f;

    float mWince = 0.0f;
    std::int16_t mBoneIndex = -1;
    float mLimitDegrees = 45.0f;
    Vector4 mAxis{1.0f, 0.0f, 0.0f, 0.0f};
};

// Turns one bone (typically the head) towards a target direction while the
// target is within 45 degrees of the bone's animated forward (+z) axis,
// easing in at 1.7 and out at 2.0 per second. Never finishes.
class StareAnimator final : public Animator {
public:
    // Logs "Cannot create StareAnimator for bone ...!" and gives null when the
    // skeleton lacks the bone.
    static Ref<Animator> create(const std::string& boneName, const Ref<Pose>& pose);

    void update(float dt, Pose* pose, float weight) override;
    bool isFinished() const override { return false; }
    void setTarget(const Vector4* direction) override;
    Ref<Animator> clone() const override;

    float amount() const { return mAmount; }

private:
    std::int16_t mBoneIndex = -1;
    float mAmount = 0.0f;
    float mRate = 0.0f;
    Vector4 mCurrent{0.0f, 0.0f, 1.0f, 0.0f};
    Vector4 mTarget{0.0f, 0.0f, 1.0f, 0.0f};
    Vector4 mAxis{1.0f, 0.0f, 0.0f, 0.0f};
    float mAngleDegrees = 0.0f;
};

} // namespace zv

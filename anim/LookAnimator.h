#pragma once
// Look animators: a whole pose aimed at a direction.
//
// Four corner animations A, B, C, D (in the order the animation logic names
// them) are blended by the target direction: its sideways (x) component sets
// the yaw factor between the first and second corner of each pair, its
// vertical (y) one the pitch factor between the upper pair A/B and the lower
// pair C/D. Components beyond the limit (about 45 degrees) hold the blend at
// its edge.
//
//     zv::Ref<zv::Animator> aim = zv::LookAnimator::create(a, b, c, d, false);
//     aim->setTarget(&directionInModelSpace);   // every frame
//     aim->update(dt, pose, 1.0f);
//
// Static corners use each animation's first key frame; animated corners play
// as key-frame animations and are sampled at their current time. Positions
// and rotations take the yaw factor in opposite senses: a target towards +x
// leans the positions on A and C but takes the rotations from B and D, and
// corner sets are authored for that. Corners with fewer bones than the pose
// drive only the bones they have, and bones the first corner marks as not
// played (its skip flag) keep what lower mixer channels wrote: a head-only
// set turns the head over whatever the body does. Main thread only.

#include <string>

#include "anim/Animator.h"
#include "anim/KeyFrameAnimator.h"

namespace zv {

class LookAnimator final : public Animator {
public:
    // Null when any of the four animations cannot be loaded.
    static Ref<Animator> create(const std::string& a, const std::string& b, const std::string& c,
                                const std::string& d, bool animated);

    void update(float dt, Pose* pose, float weight) override;
    // Only animated corners finish, when D does.
    bool isFinished() const override;
    void restart() override;
    // A direction in the pose's model space; null is ignored.
    void setTarget(const Vector4* direction) override;
    Ref<Animator> clone() const override;

    float yaw() const { return mYaw; }
    float pitch() const { return mPitch; }
    bool animated() const { return mAnimated; }
    // Corner 0 to 3 (A to D).
    KeyFrameAnimator& corner(int index) const {
        return *static_cast<KeyFrameAnimator*>(mCorners[index].get());
    }

private:
    LookAnimator() = default;
    // The bones every corner and the pose have.
    std::uint32_t sharedBones(const Pose& pose) const;

    bool mAnimated = false;
    float mLimit = 0.7071f;
    float mYaw = 0.5f;
    float mPitch = 0.5f;
    // Always key-frame animators.
    Ref<Animator> mCorners[4];
};

} // namespace zv

/*
 * Blends four corner animations by a look direction. SetTarget turns the direction into two
 * factors from 0 to 1, and update mixes the corners' keys with them and writes the result into the
 * pose by weight. When animated, the corners' own clocks are moved first and their current key
 * pairs sampled; otherwise the first frame of each corner serves as a fixed pose.
 */
#include "anim/LookAnimator.h"

#include <algorithm>
#include <utility>

namespace zv {

Ref<Animator> LookAnimator::create(const std::string& a, const std::string& b, const std::string& c,
                                   const std::string& d, bool animated) {
    Ref<Animator> corners[4];
    const std::string* names[4] = {&a, &b, &c, &d};
    for (int i = 0; i < 4; ++i) {
        corners[i] = KeyFrameAnimator::create(*names[i]);
        // All four corners are required. The look animator is allocated only after they have
        // loaded, so a failure here leaves nothing to clean up.
        if (corners[i].isNull())
            return {};
    }
    LookAnimator* look = new LookAnimator;
    look->mAnimated = animated;
    for (int i = 0; i < 4; ++i)
        look->mCorners[i] = std::move(corners[i]);
    return Ref<Animator>(look);
}

bool LookAnimator::isFinished() const {
    // Without animation the corners' clocks never run, so the look never finishes by itself.
    return mAnimated && corner(3).isFinished();
}

void LookAnimator::restart() {
    for (int i = 3; i >= 0; --i)
        mCorners[i]->restart();
}

// A null direction keeps the last target.
void LookAnimator::setTarget(const Vector4* direction) {
    if (!direction)
        return;
    const Vector4 n = Vector4(direction->x, direction->y, direction->z, 0.0f).normalized();
    const float a = mLimit;
    // Maps the range from -limit to limit onto 0 to 1, with 0.5 straight ahead. With a limit of
    // 0.5, a component of 0.25 gives (0.5 + 0.25) / 1 = 0.75, and 0.9 is clamped to 1. The limit
    // must be above zero for both the clamp and the division.
    mYaw = (a + std::clamp(n.x, -a, a)) / (2.0f * a);
    mPitch = (a + std::clamp(n.y, -a, a)) / (2.0f * a);
}

Ref<Animator> LookAnimator::clone() const {
    LookAnimator* copy = new LookAnimator;
    // The corners are cloned too, so the copy has clocks of its own, which start over, but the key
    // data and skip flags stay shared.
    for (int i = 0; i < 4; ++i)
        copy->mCorners[i] = mCorners[i]->clone();
    copy->mLimit = mLimit;
    copy->mYaw = mYaw;
    copy->mPitch = mPitch;
    copy->mAnimated = mAnimated;
    return Ref<Animator>(copy);
}

std::uint32_t LookAnimator::sharedBones(const Pose& pose) const {
    std::uint32_t bones = pose.boneCount();
    // The smallest count wins, and a corner without frames brings it to zero. Update relies on
    // this when it reads frame 0 and ignores the result of sampleBone. The cast holds because
    // create fills the corners with key-frame animators and their clones keep that type.
    for (const Ref<Animator>& c : mCorners) {
        const KeyFrameResource& r = *static_cast<const KeyFrameAnimator*>(c.get())->resource();
        bones = std::min(bones, r.frameCount() == 0 ? 0u : r.boneCount());
    }
    return bones;
}

void LookAnimator::update(float dt, Pose* pose, float weight) {
    if (mAnimated) {
        // A key-frame animator given a pose but no weight moves its clock and
        // key pair without writing; an empty pose has no bones to write.
        static Pose noBones;
        // A null pose would not do, since the key-frame update then returns before its key search
        // and sampleBone would use an old pair. This runs even when the caller passes no pose, so
        // time goes on.
        for (const Ref<Animator>& c : mCorners)
            c->update(dt, &noBones, -1.0f);
    }
    if (!pose)
        return;

    const float y = mYaw, p = mPitch;
    const float wa = y * p, wb = (1.0f - y) * p, wc = y * (1.0f - p), wd = (1.0f - y) * (1.0f - p);
    const std::uint32_t bones = sharedBones(*pose);
    Vector4 pos[4];
    Quaternion rot[4];
    const KeyFrameResource& first = *corner(0).resource();
    for (std::uint32_t i = 0; i < bones; ++i) {
        // A bone the corners do not play keeps what the channels below wrote.
        if (first.boneFlags(i) & KeyFrameResource::skipBone)
            continue;
        for (int k = 0; k < 4; ++k) {
            const KeyFrameAnimator& c = corner(k);
            if (mAnimated) {
                c.sampleBone(i, pos[k], rot[k]);
            } else {
                const KeyFrameKey& key = c.resource()->key(0, i);
                pos[k] = {key.position.x, key.position.y, key.position.z, 1.0f};
                rot[k] = key.rotation;
            }
        }
        const Vector3 position{wa * pos[0].x + wb * pos[1].x + wc * pos[2].x + wd * pos[3].x,
                               wa * pos[0].y + wb * pos[1].y + wc * pos[2].y + wd * pos[3].y,
                               wa * pos[0].z + wb * pos[1].z + wc * pos[2].z + wd * pos[3].z};
        Quaternion upper, lower, rotation;
        Quaternion::slerp(rot[0], rot[1], y, upper);
        Quaternion::slerp(rot[2], rot[3], y, lower);
        Quaternion::slerp(lower, upper, p, rotation);

        PoseBone& bone = pose->bone(i);
        // Full weight replaces the bone outright; otherwise the blend starts from what is already
        // in the pose.
        if (weight == 1.0f) {
            bone.rotation = rotation;
            bone.position = position;
        } else {
            bone.position = {(1.0f - weight) * bone.position.x + weight * position.x,
                             (1.0f - weight) * bone.position.y + weight * position.y,
                             (1.0f - weight) * bone.position.z + weight * position.z};
            Quaternion::slerp(bone.rotation, rotation, weight, bone.rotation);
        }
    }
}

} // namespace zv

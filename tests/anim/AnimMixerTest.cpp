/*
 * Drives a mixer over a two-bone pose with recording probes and checks which pose and weight reach
 * them. Channels count from 0 at the bottom, in the order they were added; setChannel() with a
 * fade time keeps the old animator current and holds the new one as incoming until that time has
 * elapsed. The expectations depend on an order inside update(): visibility is settled first, then
 * the fade advances. The last test uses a real key frame animator instead, to follow values
 * through to the world and skin matrices.
 */
#include "anim/AnimMixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "AnimFiles.h"
#include "AnimProbe.h"
#include "anim/KeyFrameAnimator.h"
#include "anim/Skeleton.h"

using zv::test::Probe;

namespace {

// A root with an arm one unit up.
zv::Ref<zv::Pose> armPose() {
    // Built on the first call and shared by the poses created afterwards, so a test can change its
    // pose without touching the skeleton.
    static zv::Ref<zv::Skeleton> skeleton = [] {
        zv::ByteArray bytes = zv::test::skeletonBytes({{"root"}, {"arm", {0, 1, 0}, {1, 0, 0, 0}, 0}});
        zv::MemReadStream in(&bytes);
        return zv::Skeleton::read(in);
    }();
    return skeleton->createPose();
}

// Two channels of probes, the upper one opaque.
struct Stack {
    // lower becomes channel 0 and upper channel 1. Both handles stay in the struct, so a test can
    // still read a probe's record after the mixer has replaced it.
    Stack() : mixer(armPose()) {
        mixer.addChannel(lower);
        mixer.addChannel(upper);
    }
    zv::Ref<Probe> lower = Probe::make();
    zv::Ref<Probe> upper = Probe::make(true);
    zv::AnimMixer mixer;
};

} // namespace

TEST(AnimMixerTest, FadeWeightsAndHandOver) {
    zv::AnimMixer mixer(armPose());
    zv::Ref<Probe> a = Probe::make(), b = Probe::make();
    ASSERT_TRUE(mixer.addChannel(a));
    mixer.update(0.125f, true);
    EXPECT_FLOAT_EQ(a->last().weight, 1.0f);
    EXPECT_EQ(a->last().pose, mixer.getPose().get());

    // Each step adds 0.125 s to a fade of 0.5 s, a quarter of the way: a gets 1 - 0.25 = 0.75 and
    // b gets 0.25. Both are updated on the same pose while the fade runs.
    mixer.setChannel(b, 0, 0.5f);
    const float expected[][2] = {{0.75f, 0.25f}, {0.5f, 0.5f}, {0.25f, 0.75f}};
    for (const auto& w : expected) {
        mixer.update(0.125f, true);
        EXPECT_FLOAT_EQ(a->last().weight, w[0]);
        EXPECT_FLOAT_EQ(b->last().weight, w[1]);
    }
    // The fourth step brings the elapsed time to 0.5 s. The hand-over happens before the animators
    // are updated, so b alone is called, now with full weight.
    const std::size_t aCalls = a->calls.size();
    mixer.update(0.125f, true);
    EXPECT_EQ(a->calls.size(), aCalls); // the replaced animator gets no last update
    EXPECT_FLOAT_EQ(b->last().weight, 1.0f);
    EXPECT_EQ(b->calls.size(), 4u);
    EXPECT_EQ(mixer.getChannel(0), b);
    EXPECT_TRUE(mixer.channel(0).incoming.isNull());
    EXPECT_EQ(a.useCount(), 1); // the mixer let go of it
}

TEST(AnimMixerTest, SecondFadePromotesTheFirstIncoming) {
    zv::AnimMixer mixer(armPose());
    zv::Ref<Probe> a = Probe::make(), b = Probe::make(), c = Probe::make();
    mixer.addChannel(a);
    mixer.setChannel(b, 0, 0.5f);
    mixer.update(0.125f, true);
    // The first fade is only a quarter done. A channel holds at most two animators, so a is
    // dropped, b becomes current whatever weight it had reached, and the elapsed time starts again
    // from 0 for c.
    mixer.setChannel(c, 0, 0.5f);
    EXPECT_EQ(mixer.getChannel(0), b);
    EXPECT_EQ(mixer.channel(0).incoming, c);
    EXPECT_FLOAT_EQ(mixer.channel(0).fadeElapsed, 0.0f);
    EXPECT_EQ(a.useCount(), 1);

    const std::size_t aCalls = a->calls.size();
    mixer.update(0.125f, true);
    EXPECT_EQ(a->calls.size(), aCalls);
    // b jumps from 0.25 to 0.75 here, as its weight now counts down from 1 as the outgoing
    // animator.
    EXPECT_FLOAT_EQ(b->last().weight, 0.75f);
    EXPECT_FLOAT_EQ(c->last().weight, 0.25f);
}

TEST(AnimMixerTest, SwitchesWithoutFading) {
    struct Case {
        const char* what;
        bool currentWince, newWince;
        float fade;
    };
    // A wince on either side rules out a fade even with a usable time. The last row matters
    // because NaN compares false with everything: a check for fade <= 0 alone would let it start a
    // fade that never reaches its end.
    const Case cases[] = {
        {"replacing a wince", true, false, 0.5f},
        {"setting a wince", false, true, 0.5f},
        {"no fade time", false, false, 0.0f},
        {"negative fade time", false, false, -1.0f},
        {"fade time not a number", false, false, std::nanf("")},
    };
    for (const Case& c : cases) {
        zv::AnimMixer mixer(armPose());
        zv::Ref<Probe> old = Probe::make(false, c.currentWince), next = Probe::make(false, c.newWince);
        mixer.addChannel(old);
        mixer.setChannel(next, 0, c.fade);
        EXPECT_EQ(mixer.getChannel(0), next) << c.what;
        EXPECT_TRUE(mixer.channel(0).incoming.isNull()) << c.what;
        mixer.update(0.1f, true);
        // The switch came before the first update, so the replaced probe must never have been
        // called.
        EXPECT_TRUE(old->calls.empty()) << c.what;
        EXPECT_FLOAT_EQ(next->last().weight, 1.0f) << c.what;
    }
    // A channel whose animator was released switches at once too.
    zv::AnimMixer mixer(armPose());
    zv::Ref<Probe> gone = Probe::make(), next = Probe::make();
    mixer.addChannel(gone);
    // Destroys the probe while the mixer still has a channel for it. The channel keeps its index
    // but has nothing to fade from; gone must not be dereferenced after this.
    gone.deleteObject();
    mixer.update(0.1f, true); // an empty channel neither advances nor writes
    mixer.setChannel(next, 0, 0.5f);
    EXPECT_EQ(mixer.getChannel(0), next);
    EXPECT_TRUE(mixer.channel(0).incoming.isNull());
}

TEST(AnimMixerTest, OpaqueChannelHidesTheOnesBelow) {
    Stack s;
    zv::Pose* pose = s.mixer.getPose().get();
    EXPECT_EQ(s.mixer.findFirstVisibleChannel(), 1);
    // A hidden channel is still updated, with a null pose, so its time is right when it becomes
    // visible again.
    s.mixer.update(0.05f, true);
    EXPECT_EQ(s.lower->last().pose, nullptr); // advances without writing
    EXPECT_FLOAT_EQ(s.lower->time, 0.05f);
    EXPECT_EQ(s.upper->last().pose, pose);

    zv::Ref<Probe> next = Probe::make(true);
    s.mixer.setChannel(next, 1, 0.2f);
    // The fade has not run yet when visibility is decided.
    s.mixer.update(0.05f, true);
    EXPECT_EQ(s.lower->last().pose, nullptr);
    // From now on the fade shows the lower channel through.
    for (int i = 0; i < 3; ++i) {
        s.mixer.update(0.05f, true);
        EXPECT_EQ(s.lower->last().pose, pose) << i;
    }
    EXPECT_EQ(s.mixer.getChannel(1), next); // handed over at 0.2 s
    s.mixer.update(0.05f, true);
    EXPECT_EQ(s.lower->last().pose, nullptr);
}

TEST(AnimMixerTest, HiddenChannelSwitchesAtOnce) {
    Stack s;
    zv::Ref<Probe> next = Probe::make();
    // Channel 0 lies under the opaque upper probe, so a fade there could not be seen and the new
    // animator takes over immediately.
    s.mixer.setChannel(next, 0, 0.5f);
    EXPECT_EQ(s.mixer.getChannel(0), next);
    EXPECT_TRUE(s.mixer.channel(0).incoming.isNull());
    // The top channel is never hidden: it fades.
    zv::Ref<Probe> top = Probe::make();
    s.mixer.setChannel(top, 1, 0.5f);
    EXPECT_EQ(s.mixer.channel(1).incoming, top);
}

TEST(AnimMixerTest, EmptyHandlesAndIndicesChangeNothing) {
    zv::AnimMixer mixer(armPose());
    EXPECT_EQ(mixer.findFirstVisibleChannel(), -1);
    // With no channels the result is still 0, so it does not prove that a channel exists; the
    // motion getters below have to cope with an empty mixer themselves and return zeros.
    EXPECT_EQ(mixer.findMotionChannel(), 0u);
    const zv::Vector4 none = mixer.getMotionOffset();
    EXPECT_EQ(none.x, 0.0f);
    EXPECT_EQ(none.y, 0.0f);
    EXPECT_EQ(none.z, 0.0f);
    EXPECT_EQ(none.w, 0.0f);
    EXPECT_EQ(mixer.getMotionDelta().lengthSquared(), 0.0f);
    EXPECT_FALSE(mixer.addChannel({}));
    EXPECT_EQ(mixer.channelCount(), 0u);
    mixer.update(0.1f, true);

    zv::Ref<Probe> a = Probe::make();
    ASSERT_TRUE(mixer.addChannel(a));
    // Neither call may change anything: the first passes an empty handle, the second names index 1
    // while only channel 0 exists. setChannel() replaces channels and does not append them.
    mixer.setChannel({}, 0, 0.0f);
    mixer.setChannel(Probe::make(), 1, 0.0f);
    EXPECT_EQ(mixer.getChannel(0), a);
    EXPECT_TRUE(mixer.getChannel(1).isNull());
    EXPECT_EQ(mixer.findFirstVisibleChannel(), 0); // the base is never tested
    mixer.clear();
    EXPECT_EQ(mixer.channelCount(), 0u);
    EXPECT_EQ(a.useCount(), 1);
}

TEST(AnimMixerTest, MotionComesFromTheChannelThatMovesMost) {
    zv::AnimMixer mixer(armPose());
    zv::Ref<Probe> still = Probe::make(), small = Probe::make(), big = Probe::make(), tie = Probe::make();
    small->motion = {1, 0, 0, 0};
    big->motion = {0, 2, 0, 0};
    tie->motion = {0, 0, 2, 0};
    // The offsets have lengths 0, 1, 2 and 2. big at index 2 is found first, and tie at index 3 is
    // not longer, so it does not displace it.
    for (const zv::Ref<Probe>& p : {still, small, big, tie})
        mixer.addChannel(p);
    EXPECT_EQ(mixer.findMotionChannel(), 2u); // ties keep the lower channel
    EXPECT_FLOAT_EQ(mixer.getMotionOffset().y, 2.0f);
    // The delta comes from the same channel as the offset: a probe reports half its motion, 2 *
    // 0.5 = 1.
    EXPECT_FLOAT_EQ(mixer.getMotionDelta().y, 1.0f);
}

TEST(AnimMixerTest, PoseIsDrawableAtOnceAndUntouchedWithoutEvaluation) {
    zv::Ref<zv::Pose> pose = armPose();
    zv::AnimMixer mixer(pose);
    ASSERT_TRUE(mixer.getBindPose().isValid());
    EXPECT_EQ(mixer.getBindPose(), pose->skeleton()->bindPose());
    // Bind-time transforms skin to identity.
    const float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    for (int bone = 0; bone < 2; ++bone)
        for (int k = 0; k < 12; ++k)
            EXPECT_NEAR(pose->bone(bone).skin[k], identity[k], 1e-5f) << bone << " " << k;
    EXPECT_FLOAT_EQ(pose->bone(1).world.M[13], 1.0f);

    // The arm rises from y 1 to 3 over 1 s.
    zv::test::AnimKey low, high;
    low.position[1] = 1.0f;
    high.position[1] = 3.0f;
    zv::ByteArray bytes = zv::test::animBytes(1.0f, {{0.0f, {{}, low}}, {1.0f, {{}, high}}});
    zv::MemReadStream in(&bytes);
    zv::Ref<zv::KeyFrameResource> resource = zv::KeyFrameResource::read(in);
    ASSERT_TRUE(resource.isValid());
    zv::Ref<zv::Animator> rise(new zv::KeyFrameAnimator(resource));
    mixer.addChannel(rise);

    // A byte copy catches a change in any field, local or derived. The array size must match the
    // two bones of the pose.
    zv::PoseBone before[2];
    std::memcpy(static_cast<void*>(before), pose->bones(), sizeof(before));
    // Without evaluation the animator's time still moves on, but not one byte of the pose may
    // differ.
    mixer.update(0.5f, false);
    EXPECT_FLOAT_EQ(rise->getTime(), 0.5f);
    EXPECT_EQ(std::memcmp(static_cast<const void*>(before), pose->bones(), sizeof(before)), 0);

    // The time is now 0.5 + 0.25 = 0.75 s, so the arm stands at 1 + 0.75 * 2 = 2.5. Less its bind
    // height of 1, the skin matrix moves it by 1.5.
    mixer.update(0.25f, true);
    EXPECT_NEAR(pose->bone(1).position.y, 2.5f, 1e-5f);
    EXPECT_NEAR(pose->bone(1).world.M[13], 2.5f, 1e-5f);
    EXPECT_NEAR(pose->bone(1).skin[10], 1.5f, 1e-5f); // moved 1.5 up from bind
}

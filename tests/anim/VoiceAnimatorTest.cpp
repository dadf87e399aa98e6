/*
 * Checks VoiceAnimator, which wraps a child animator and scales the child's weight by a volume
 * envelope. Setting a track restarts playback, and each update then advances the time, samples the
 * envelope and passes pose and weight on to the child. A recording probe stands in for the child
 * where the forwarded values matter, and a real key frame animator where its time does.
 */
#include "anim/VoiceAnimator.h"

#include <gtest/gtest.h>

#include "AnimFiles.h"
#include "AnimProbe.h"
#include "anim/KeyFrameAnimator.h"
#include "sound/VolumeTrack.h"

using zv::test::Probe;

namespace {

// The samples are spread evenly from the start to the end of the track: three values over 2 s lie
// at 0, 1 and 2 s.
zv::Ref<zv::VolumeTrack> track(float duration, std::vector<float> values) {
    zv::Ref<zv::VolumeTrack> t(new zv::VolumeTrack);
    t->duration = duration;
    t->count = static_cast<std::uint32_t>(values.size());
    t->values = std::move(values);
    return t;
}

// The cast is unchecked, so the handle must really hold a VoiceAnimator. The reference is good
// only while some handle keeps the object alive.
zv::VoiceAnimator& voiceOf(const zv::Ref<zv::Animator>& a) {
    return *static_cast<zv::VoiceAnimator*>(a.get());
}

} // namespace

TEST(VoiceAnimatorTest, EnvelopeDrivesTheChildUntilTheTrackEnds) {
    zv::Ref<Probe> face = Probe::make();
    zv::Ref<zv::Animator> voice = zv::VoiceAnimator::create(face);
    ASSERT_TRUE(voice.isValid());
    zv::Pose pose;
    // Silent until a track arrives: finished, child frozen.
    EXPECT_TRUE(voice->isFinished());
    EXPECT_FLOAT_EQ(voice->getDuration(), 0.0f);
    voice->update(0.5f, &pose, 1.0f);
    EXPECT_TRUE(face->calls.empty());

    voiceOf(voice).setVolumeTrack(track(2.0f, {0.5f, 0.5f, 1.0f}));
    EXPECT_FLOAT_EQ(voice->getTime(), 0.0f); // the track restarts it
    EXPECT_EQ(face->restarts, 1);
    EXPECT_FLOAT_EQ(voice->getDuration(), 2.0f);

    struct Step {
        float dt, weight, ownWeight, childWeight;
        bool finished;
    };
    // The steps share one running time, so their order matters. The child's weight is envelope *
    // own weight * mixer weight: at t = 1.5 the envelope is half way from 0.5 to 1.0, and 0.75 *
    // 1.0 * 0.5 = 0.375.
    const Step steps[] = {
        {0.5f, 1.0f, 1.0f, 0.5f, false},   // t 0.5: between the two 0.5 samples
        {0.5f, 1.0f, 0.5f, 0.25f, false},  // t 1.0: the animator's own weight multiplies in
        {0.5f, 0.5f, 1.0f, 0.375f, false}, // t 1.5: half way to 1.0, mixer weight 0.5
        {0.5f, 1.0f, 1.0f, 0.0f, true},    // t 2.0: the end
        {0.5f, 1.0f, 1.0f, 0.0f, true},    // t 2.5: past the end
    };
    for (const Step& s : steps) {
        voice->setWeight(s.ownWeight);
        voice->update(s.dt, &pose, s.weight);
        // The child is still updated at and after the end, but with weight 0.
        EXPECT_FLOAT_EQ(face->last().weight, s.childWeight) << voice->getTime();
        EXPECT_EQ(face->last().pose, &pose);
        EXPECT_EQ(voice->isFinished(), s.finished) << voice->getTime();
    }
    // No track any more: silent again.
    voiceOf(voice).setVolumeTrack({});
    EXPECT_TRUE(voice->isFinished());
}

TEST(VoiceAnimatorTest, SpeedPlaysTheFaceFasterButReadsTheEnvelopeAtRealTime) {
    zv::test::AnimKey closed, open;
    open.position[1] = 1.0f;
    // The face animation lasts 4 s, so at double speed it covers its full length in the 2 s of the
    // track.
    zv::ByteArray bytes = zv::test::animBytes(4.0f, {{0.0f, {closed}}, {4.0f, {open}}});
    zv::MemReadStream in(&bytes);
    zv::Ref<zv::Animator> face(new zv::KeyFrameAnimator(zv::KeyFrameResource::read(in)));
    zv::Ref<zv::Animator> voice = zv::VoiceAnimator::create(face);
    voiceOf(voice).setVolumeTrack(track(2.0f, {1.0f, 1.0f}));
    voice->setSpeed(2.0f);
    EXPECT_FLOAT_EQ(face->getSpeed(), 2.0f);
    voice->update(0.5f, nullptr, 1.0f);
    EXPECT_FLOAT_EQ(voice->getTime(), 0.5f);
    // Speed is handed to the child and left out of the voice's own clock: a step of 0.5 s moves
    // the voice by 0.5 and the face by 1.0.
    EXPECT_FLOAT_EQ(face->getTime(), 1.0f);
    voice->update(1.5f, nullptr, 1.0f);
    EXPECT_TRUE(voice->isFinished()); // 2 s of real time, whatever the speed
}

TEST(VoiceAnimatorTest, CloneSharesTheTrackAndCopiesTheSettings) {
    EXPECT_TRUE(zv::VoiceAnimator::create({}).isNull());

    zv::Ref<Probe> face = Probe::make();
    zv::Ref<zv::Animator> voice = zv::VoiceAnimator::create(face);
    zv::Ref<zv::VolumeTrack> t = track(1.0f, {1.0f});
    voiceOf(voice).setVolumeTrack(t);
    voice->setLooping(true);
    voice->setSpeed(1.5f);
    voice->setWeight(0.25f);
    // Moves the time off zero, so that the copy's zero time below shows a fresh start and not a
    // copied value.
    voice->update(0.5f, nullptr, 1.0f);
    voice->restrictToSubSkeleton("jaw", {});
    EXPECT_EQ(face->restrictedTo, "jaw");

    zv::Ref<zv::Animator> copy = voice->clone();
    ASSERT_TRUE(copy.isValid());
    const zv::VoiceAnimator& c = voiceOf(copy);
    EXPECT_EQ(c.track(), t);
    EXPECT_TRUE(c.isLooping());
    EXPECT_FLOAT_EQ(c.getSpeed(), 1.5f);
    // Weight and time go back to their starting values in the copy, unlike looping and speed,
    // which carry over.
    EXPECT_FLOAT_EQ(c.getWeight(), 1.0f);
    EXPECT_FLOAT_EQ(c.getTime(), 0.0f);
    // The track is shared between both animators, but the child is cloned, so the two can play
    // independently.
    EXPECT_NE(c.child(), voiceOf(voice).child());
    EXPECT_EQ(static_cast<const Probe*>(c.child().get())->clonedFrom, face.get());
}

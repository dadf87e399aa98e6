/*
 * Drives animated characters through loading, level of detail, voice lines, drawing and the level
 * record, and checks the fields each call leaves behind. A description written by writeGuy goes
 * through makeAnimated into a character, which is then placed with setPosition; updateLod,
 * updateVisible and update work from that place, so it has to be set first. The detail tests share
 * the global count zv::fullModelSlots and expect it to start at 7, so a slot that is not given
 * back would upset a later test. The description cache and the physics world are global too, and
 * are cleared or restarted where a test needs its own.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "AnimatedFixture.h"
#include "core/Settings.h"
#include "physics/FootstepForceFields.h"
#include "physics/PhysicsWorld.h"
#include "core/LogChannel.h"
#include "render/LevelOfDetail.h"
#include "render/RenderGlobals.h"
#include "scene/VisibleSet.h"
#include "sound/SoundEffect.h"
#include "sound/VolumeTrack.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SilentSound.h"
#include "world/LevelFile.h"
#include "world/World.h"

namespace chartest {
namespace {

using zv::Ref;
using zv::Vector4;

using zv::test::SilentSound;

using AnimatedCharacterTest = AnimatedFixture;

// The marker and the Pack prop both name bones the skeleton lacks, yet the load succeeds: a
// missing bone costs a log line and leaves a null pointer, while a missing mesh, skeleton or logic
// file ends the load.
TEST_F(AnimatedCharacterTest, LoadBuildsTheBodyFromTheDescription) {
    const std::string guy = writeGuy("soldier.guy", "Item Hat {\n Name hat\n Bone Head\n}\n"
                                                    "Item Pack {\n Name pack\n Bone Spine\n}\n");
    // Opened before makeAnimated, because the messages come while the body is being loaded.
    zv::test::LogCapture errors(zv::errorLog);
    Ref<TestAnimated> c = makeAnimated(guy, Vector4(0, 1.25f, 0, 1));
    ASSERT_TRUE(c->skinnedModel.isValid());
    EXPECT_TRUE(c->meshInstance.isValid());
    EXPECT_TRUE(c->animLogic.isValid());
    EXPECT_TRUE(c->ragdollBodiesReady);
    EXPECT_EQ(c->detailLevel, 0);
    ASSERT_NE(c->headBone, nullptr);
    // Bones are pointers into the character's own pose. Head is bone 1, and the Hat prop below
    // points at the same one.
    EXPECT_EQ(c->headBone, &c->getPose()->bone(1));
    // The marker bone keeps the description's placeholder name: logged, none.
    EXPECT_EQ(c->markerBone, nullptr);
    EXPECT_TRUE(errors.contains("failed to find marker bone named 'no_bone_specified'\n"));
    // A prop on a missing bone stays, without a bone.
    ASSERT_EQ(c->props.size(), 2u);
    EXPECT_EQ(c->props[0]->bone, &c->getPose()->bone(1));
    EXPECT_EQ(c->props[1]->bone, nullptr);
    EXPECT_TRUE(errors.contains("Cannot find prop bone Spine!\n"));
    EXPECT_TRUE(c->getGuyDesc() == zv::getGuyDesc(guy));
    EXPECT_TRUE(c->getController() != nullptr);
}

// Each case supplies the part the one before it lacked and breaks the next: mesh, then skeleton,
// then animation logic. The load so gets one step further each time before it stops.
TEST_F(AnimatedCharacterTest, LoadFailuresAreNamedAndEndTheLoad) {
    struct Case {
        const char* extra;
        const char* message;
    } cases[] = {
        {"Mesh body/missing.mesh\n", "AnimatedCharacter: failed to load mesh from file body/missing.mesh\n"},
        {"Mesh body/body.mesh\nSkeleton body/missing.skel\n", "failed to load skeleton from file body/missing.skel\n"},
        {"Mesh body/body.mesh\nSkeleton body/body.skel\nAnimationLogic body/missing.alogic\n",
         "Failed to load animation logic file \"body/missing.alogic\" as referenced by \"bad.guy\"\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.extra);
        // All the cases reuse the name bad.guy; without clearing the cache the second could get
        // the description read for the first.
        zv::clearGuyCache();
        writeGuy("bad.guy", k.extra, false);
        zv::test::LogCapture errors(zv::errorLog);
        Ref<TestAnimated> c = worldtest::adopt(new TestAnimated);
        EXPECT_FALSE(c->load(zv::getGuyDesc("bad.guy")));
        EXPECT_TRUE(errors.contains(k.message)) << errors.text();
        // A load that fails leaves no description set, so a null one tells that it did not go
        // through.
        EXPECT_TRUE(c->getGuyDesc().isNull());
    }
}

TEST_F(AnimatedCharacterTest, ADescriptionWithoutMeshLoadsNoBodyButItsProps) {
    const std::string guy = writeGuy("ghost.guy", "Item Hat {\n Name hat\n Bone Head\n}\n", false);
    Ref<TestAnimated> c = makeAnimated(guy, Vector4(0, 1.25f, 0, 1));
    EXPECT_TRUE(c->skinnedModel.isNull());
    EXPECT_TRUE(c->animLogic.isNull());
    EXPECT_EQ(c->headBone, nullptr);
    ASSERT_EQ(c->props.size(), 1u);
    // The prop names Head, but without a skeleton there is no bone to find.
    EXPECT_EQ(c->props[0]->bone, nullptr);
    EXPECT_TRUE(c->getController() != nullptr);
    // Nothing to draw or choose a detail for.
    c->updateLod();
    c->updateVisible(0.1f);
    EXPECT_EQ(c->detailLevel, 0);
}

TEST_F(AnimatedCharacterTest, PropOddsDecideWhetherAPropIsShown) {
    int shownAlways = 0, shownNever = 0;
    for (int i = 0; i < 50; ++i) {
        Ref<TestAnimated> c = worldtest::adopt(new TestAnimated);
        Ref<zv::GuyItem> sure(new zv::GuyItem);
        sure->odds = 1.0f;
        Ref<zv::GuyItem> never(new zv::GuyItem);
        never->odds = 0.0f;
        c->addProp(sure);
        shownAlways += static_cast<int>(c->props.size());
        // Emptied so that the second count holds only the prop with odds 0.
        c->props.clear();
        c->addProp(never);
        shownNever += static_cast<int>(c->props.size());
    }
    // Odds of 1 must show the prop in all 50 rounds, while at odds 0 up to two showings are let
    // through.
    EXPECT_EQ(shownAlways, 50);
    EXPECT_LE(shownNever, 2);
}

// Characters at distance d from the camera at the origin (LODFactor 1).
class AnimatedLodTest : public AnimatedFixture {
protected:
    // Puts a fake impostor in place by hand, so that a test can read and set its active flag
    // without a renderer. fake() casts to that type and must only be used on characters made here.
    Ref<TestAnimated> at(float d) {
        Ref<TestAnimated> c = makeAnimated("lod.guy", Vector4(d, 1.25f, 0, 1));
        c->setPosition(Vector4(d, 1.25f, 0, 1));
        c->impostor = makeFakeImpostor();
        return c;
    }
    void SetUp() override {
        AnimatedFixture::SetUp();
        writeGuy("lod.guy", "");
    }
    static FakeImpostor& fake(TestAnimated& c) { return static_cast<FakeImpostor&>(*c.impostor); }
};

// 54 and 56 sit on either side of the first switch, from full detail to the low mesh. At 139 the
// character is still short of the range where slots count, so none is taken and the pool stays at
// 7.
TEST_F(AnimatedLodTest, DetailByDistanceUpToTheImpostorRange) {
    struct Case {
        float distance;
        int detail;
        bool lowMesh;
    } cases[] = {{10.0f, 0, false}, {54.0f, 0, false}, {56.0f, 1, true}, {139.0f, 1, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.distance);
        Ref<TestAnimated> c = at(k.distance);
        ASSERT_TRUE(c->impostor.isValid());
        // Switched on beforehand, so that the false below shows updateLod turned it off.
        fake(*c).active = true;
        c->updateLod();
        EXPECT_EQ(c->detailLevel, k.detail);
        EXPECT_EQ((c->meshInstance->flags & zv::MeshInstance::useLowMesh) != 0, k.lowMesh);
        EXPECT_FALSE(fake(*c).active);
        EXPECT_FALSE(c->holdsModelSlot);
        EXPECT_EQ(zv::fullModelSlots, 7);
    }
}

// Without a renderer (tools, level checks, a level before its first frame)
// a character makes no impostor, and the level-of-detail pass runs without
// one; it is not refused either, so the first frame with a renderer makes it.
TEST_F(AnimatedLodTest, WithoutARendererACharacterMakesNoImpostor) {
    Ref<TestAnimated> c = makeAnimated("lod.guy", Vector4(500.0f, 1.25f, 0, 1));
    c->setPosition(Vector4(500.0f, 1.25f, 0, 1));
    c->createImpostor();
    EXPECT_TRUE(c->impostor.isNull());
    c->updateLod();
    EXPECT_EQ(c->detailLevel, 2);
    EXPECT_TRUE(c->impostor.isNull());
    EXPECT_FALSE(c->impostorRefused);
}

TEST_F(AnimatedLodTest, SevenFullModelsBeyondTheImpostorRangeFirstComeFirstServed) {
    std::vector<Ref<TestAnimated>> guys;
    for (int i = 0; i < 8; ++i)
        guys.push_back(at(200.0f + static_cast<float>(i)));
    // Slots are handed out in the order of these calls: the first seven take one each, from 7 down
    // to 0, and the eighth finds none left and falls back to its impostor at detail 2.
    for (auto& g : guys)
        g->updateLod();
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(guys[i]->detailLevel, 1) << i;
        EXPECT_TRUE(guys[i]->holdsModelSlot);
        EXPECT_FALSE(fake(*guys[i]).active);
    }
    EXPECT_EQ(guys[7]->detailLevel, 2);
    EXPECT_TRUE(fake(*guys[7]).active);
    EXPECT_EQ(zv::fullModelSlots, 0);

    // One of the seven goes beyond twice the range: its slot goes to the
    // eighth on its next choice.
    guys[2]->setPosition(Vector4(300.0f, 1.25f, 0, 1));
    // Character 2 gives its slot back here, but character 7 takes it only when its own updateLod
    // runs, after which the count is 0 again.
    guys[2]->updateLod();
    EXPECT_TRUE(guys[2]->farFlag);
    EXPECT_EQ(guys[2]->detailLevel, 2);
    EXPECT_TRUE(fake(*guys[2]).active);
    guys[7]->updateLod();
    EXPECT_EQ(guys[7]->detailLevel, 1);
    EXPECT_FALSE(fake(*guys[7]).active);
    EXPECT_EQ(zv::fullModelSlots, 0);

    // A dead character far away does not switch its impostor on.
    guys[2]->deathTimer = 0.0f;
    // Cleared by hand, since the earlier call left it on; for a living character at this distance
    // updateLod would switch it on again.
    fake(*guys[2]).active = false;
    guys[2]->updateLod();
    EXPECT_FALSE(fake(*guys[2]).active);

}

// Follows the count through 6, 7, 6 and 7: a slot is taken at 200 units, returned at 100, taken
// again, and returned when the character is deleted while holding it.
TEST_F(AnimatedLodTest, AHeldSlotComesBackWithItsHolder) {
    {
        Ref<TestAnimated> c = makeAnimated("lod.guy", Vector4(200, 1.25f, 0, 1), false);
        Ref<TestAnimated> end = c; // ends the character at the end of the block
        c->setPosition(Vector4(200, 1.25f, 0, 1));
        c->updateLod();
        EXPECT_TRUE(c->holdsModelSlot);
        EXPECT_EQ(zv::fullModelSlots, 6);
        // Coming nearer gives it back as well.
        c->setPosition(Vector4(100, 1.25f, 0, 1));
        c->updateLod();
        EXPECT_EQ(zv::fullModelSlots, 7);
        c->setPosition(Vector4(200, 1.25f, 0, 1));
        c->updateLod();
        EXPECT_EQ(zv::fullModelSlots, 6);
        end.deleteObject();
    }
    EXPECT_EQ(zv::fullModelSlots, 7);
}

// By the distances tested above, 100 units would give detail 1; the factor of 4 brings the
// character back to detail 0.
TEST_F(AnimatedLodTest, LodFactorScalesTheDistance) {
    writeGuy("far.guy", "LODFactor 4\n");
    Ref<TestAnimated> c = makeAnimated("far.guy", Vector4(100, 1.25f, 0, 1));
    c->setPosition(Vector4(100, 1.25f, 0, 1));
    c->updateLod();
    // 100 units count as 50: full detail under the 55-unit distance.
    EXPECT_EQ(c->detailLevel, 0);
}

// Only one cue can wait. The two delayed calls differ in every argument, so the checks show that
// the second replaced the whole cue and not just its name. A delay of -1 means that nothing waits.
TEST_F(AnimatedCharacterTest, DelayedVoiceCuesWaitAndTheLastOneWins) {
    Ref<TestAnimated> c = makeAnimated(writeGuy("v.guy", ""), Vector4(0, 1.25f, 0, 1));
    // At or below 0.00001 s the cue is said at once: nothing waits.
    c->playVoice("Pain", false, false, 0.00001f, false);
    EXPECT_EQ(c->pendingVoiceDelay, -1.0f);
    EXPECT_TRUE(c->pendingVoice.empty());

    c->playVoice("Alert", true, false, 0.5f, false);
    c->playVoice("Orders", false, true, 0.4f, true);
    EXPECT_EQ(c->pendingVoice, "Orders");
    EXPECT_FLOAT_EQ(c->pendingVoiceDelay, 0.4f);
    EXPECT_FALSE(c->pendingVoiceKeep);
    EXPECT_TRUE(c->pendingVoiceInterrupt);
    EXPECT_TRUE(c->pendingVoiceLoud);
    // 0.4 s less 0.3 leaves 0.1; the next 0.3 runs past zero, so the cue is no longer waiting and
    // the delay goes back to -1.
    c->update(0.3f);
    EXPECT_NEAR(c->pendingVoiceDelay, 0.1f, 1e-5f);
    c->update(0.3f);
    EXPECT_EQ(c->pendingVoiceDelay, -1.0f);
}

// The line is put 25 units from the eye and then 10: the first gap closes gradually, the second in
// one step. The limit that separates the two lies somewhere between these distances.
TEST_F(AnimatedCharacterTest, AFarVoiceLineGlidesToTheEyeAndANearOneJumps) {
    Ref<TestAnimated> c = makeAnimated(writeGuy("v.guy", ""), Vector4(0, 1.25f, 0, 1));
    const float dt = 0.1f;
    c->update(dt);
    const Vector4 eye = c->getEyePosition();
    Ref<zv::SoundEffect> line(new SilentSound);
    line->queuePlay(); // playing from now on
    c->voiceSound = line;
    line->setPosition(Vector4(eye.x + 25.0f, eye.y, eye.z, 1.0f));
    c->update(dt);
    const Vector4 e2 = c->getEyePosition();
    // k is e to the power -0.9, about 0.41, so with the eye at rest some 10 of the 25 units remain
    // after one update. The eye is read again after the update because the character may have
    // moved.
    const float k = std::exp(-9.0f * dt);
    EXPECT_NEAR(line->getPosition().x, k * (eye.x + 25.0f) + (1.0f - k) * e2.x, 1e-3f);
    EXPECT_GT(line->getPosition().x, e2.x + 1.0f);

    line->setPosition(Vector4(e2.x + 10.0f, e2.y, e2.z, 1.0f));
    c->update(dt);
    const Vector4 e3 = c->getEyePosition();
    EXPECT_NEAR(line->getPosition().x, e3.x, 1e-4f);
    EXPECT_NEAR(line->getPosition().y, e3.y, 1e-4f);
    // Off the pending list the sound no longer counts as playing, which is what makes the next
    // update drop it.
    line->leavePendingList();
    // A line that stopped is let go.
    c->update(dt);
    EXPECT_TRUE(c->voiceSound.isNull());
}

TEST_F(AnimatedCharacterTest, DrawingAndMotionFollowTheDetail) {
    Ref<TestAnimated> c = makeAnimated(writeGuy("d.guy", ""), Vector4(0, 1.25f, 0, 1));
    zv::VisibleSet set;
    c->updateLod();
    c->addToVisibleSet(set);
    ASSERT_EQ(set.meshes.size(), 1u);
    EXPECT_EQ(set.meshes[0], c->meshInstance.get());
    EXPECT_EQ(set.bloodMeshes.size(), 0u);
    set.clear();
    // Set by hand: at detail 2 the impostor stands in for the model, so the mesh must stay out of
    // the set.
    c->detailLevel = 2;
    c->addToVisibleSet(set);
    EXPECT_EQ(set.meshes.size(), 0u);

    // Unseen: the motion threshold is raised (at most 0.93).
    c->detailLevel = 0;
    c->updateVisible(0.1f);
    // This close to the camera the distance term is almost nothing, so the lower bound of 0.0036
    // applies; times 64 for an unseen character it gives 0.2304.
    EXPECT_NEAR(c->motionThreshold, 0.0036f * 64.0f, 1e-6f);
    c->setPosition(Vector4(50, 1.25f, 0, 1));
    c->updateVisible(0.1f);
    // 2500 x 0.00000324 is 0.0081, above the lower bound; times 64 it gives about 0.518, still
    // under the cap.
    EXPECT_NEAR(c->motionThreshold, 50.0f * 50.0f * 0.00000324f * 64.0f, 1e-3f);
    EXPECT_FALSE(c->alwaysGrounded);
    c->setPosition(Vector4(300, 1.25f, 0, 1));
    c->updateVisible(0.1f);
    // The product here would be about 18.7, so the cap decides.
    EXPECT_NEAR(c->motionThreshold, 0.93f, 1e-6f);
    EXPECT_TRUE(c->alwaysGrounded); // beyond 0.8 x 300 squared
    // The model stands centreOffset below the character.
    const zv::Matrix4 base = c->getModelBase();
    EXPECT_NEAR(c->meshInstance->world.M[13], base.M[13], 1e-4f)
        << c->getPosition().y << " " << c->centreOffset.y;
}

TEST_F(AnimatedCharacterTest, LevelRecordRoundTripsThroughTheDescriptionName) {
    const std::string guy = writeGuy("rec.guy", "");
    Ref<TestAnimated> c = makeAnimated(guy, Vector4(3, 1.25f, -2, 1));
    zv::ByteArray bytes;
    {
        zv::MemWriteStream out(&bytes);
        out.setVersion(static_cast<int>(zv::levelFileVersion));
        EXPECT_TRUE(c->writeLevel(out));
    }
    Ref<TestAnimated> back = worldtest::adopt(new TestAnimated);
    zv::MemReadStream in(&bytes);
    in.setVersion(static_cast<int>(zv::levelFileVersion));
    ASSERT_TRUE(back->init(in));
    // The body comes back through the description the record names, so that description must still
    // be found when the record is read.
    EXPECT_TRUE(back->getGuyDesc() == zv::getGuyDesc(guy));
    EXPECT_TRUE(back->skinnedModel.isValid());

    // Cut short: no character, and the fault is logged with the stream.
    for (std::size_t cut : {bytes.size() - 3, bytes.size() - 40}) {
        zv::test::LogCapture errors(zv::errorLog);
        Ref<TestAnimated> part = worldtest::adopt(new TestAnimated);
        // With three bytes missing almost the whole record can be read, and even then the
        // character must end up without a description.
        zv::ByteArray cutBytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        zv::MemReadStream shortIn(&cutBytes);
        shortIn.setVersion(static_cast<int>(zv::levelFileVersion));
        EXPECT_FALSE(part->init(shortIn));
        EXPECT_TRUE(part->getGuyDesc().isNull());
    }
}

// A walker within 140 units of the camera drops a field of the physics
// world's footstep pool at its feet; standing still or farther away it
// drops none.
TEST_F(AnimatedCharacterTest, WalkersNearTheCameraPlaceFootstepFields) {
    NxForceFieldDesc field;
    std::vector<std::uint8_t> bytes;
    NXU::writeCollection({field}, bytes);
    folder->write("base/apex/footstep.pff", std::string(bytes.begin(), bytes.end()));
    // The footstep asset has to be on disk and apexLevel raised before initPhysics runs, since the
    // fields checked below come from that start. The world already running is shut down first.
    zv::shutdownPhysics();
    zv::physxOptions = zv::PhysxOptions();
    zv::physxOptions.threaded = false;
    zv::apexLevel = 2;
    ASSERT_TRUE(zv::initPhysics());
    const zv::FootstepFieldState& state = zv::footstepFieldState();
    ASSERT_NE(state.playerField, nullptr);
    zv::setCameraPosition(Vector4(0, 0, 0, 1));
    Ref<TestAnimated> c = makeAnimated(writeGuy("f.guy", ""), Vector4(3, 1.25f, 4, 1));
    // The first two cases differ only in speed, the last two only in lying on either side of the
    // 140-unit limit.
    const struct {
        Vector4 at;
        float speed;
        bool placed;
    } cases[] = {
        {Vector4(3, 1.25f, 4, 1), 2.5f, true},
        {Vector4(3, 1.25f, 4, 1), 0.0f, false},
        {Vector4(139, 0, 0, 1), 1.0f, true},
        {Vector4(141, 0, 0, 1), 1.0f, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.at.x);
        // The count is also the index of the next free field: a step that takes one takes
        // npcFields[before].
        const std::uint8_t before = state.fieldsUsed;
        c->setPosition(k.at);
        // The frame's horizontal speed comes from the character's velocity.
        c->velocity = Vector4(k.speed, 0, 0, 0);
        c->update(0.05f);
        ASSERT_EQ(state.fieldsUsed, before + (k.placed ? 1 : 0));
        if (k.placed) {
            const NxVec3 at = state.npcFields[before]->getPose().t;
            // Compared with the position after the update, which may have moved the character from
            // k.at.
            EXPECT_FLOAT_EQ(at.x, c->getPosition().x);
            EXPECT_FLOAT_EQ(at.z, c->getPosition().z);
        }
    }
    // A global setting, put back for the tests that follow.
    zv::apexLevel = 0;
}

} // namespace
} // namespace chartest

// Time portals: the sphere's growth, the open and close timing, events, the
// warp in and out on either side of the point of no return, the level change
// and the return to the menu in an action-mode game, and the records.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/AppSettings.h"
#include "core/LogChannel.h"
#include "core/Stream.h"
#include "render/GLCaps.h"
#include "render/RefractionModel.h"
#include "tests/anim/MeshFixtures.h"
#include "character/PlayerResources.h"
#include "tests/character/PlayerFixture.h"
#include "tests/support/LogCapture.h"
#include "effects/PEffect.h"
#include "effects/PSystem.h"
#include "world/Event.h"
#include "world/LevelFile.h"
#include "world/ObjectFactory.h"
#include "world/PlayerEvents.h"
#include "world/SavedGame.h"
#include "world/TimePortalObject.h"
#include "world/WorldDraw.h"

namespace {

using zv::TimePortalObject;

// Answers the driver questions with nothing, so code that asks about GL can run without a context.
class NoDriver final : public zv::GLDriverInfo {
public:
    std::string readString(zv::GLString) override { return {}; }
    float readMaxTextureAnisotropy() override { return 0.0f; }
};

// Builds a portal's files in the scratch folder and clears the globals a finished warp writes to,
// as the tests read their results from them.
class TimePortalTest : public playertest::PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        // Passes a pointer to a member of the fixture, so TearDown must take it back before the
        // fixture is destroyed.
        zv::setGLDriverInfo(&driver);
        // Emptied before the files are written, so that meshes and materials are loaded from this
        // folder and not taken from an earlier test.
        zv::Mesh::clearCache();
        zv::clearMaterialCache();
        // A cube stands in for the sphere: the tests look at the world matrix and the material,
        // not at the shape.
        const zv::ByteArray bytes = zv::test::meshBytes(*zv::test::cubeMesh(1.0f));
        folder.write(TimePortalObject::sphereMesh, std::string(bytes.begin(), bytes.end()));
        folder.write("base/texturelib/default_mtl.mat", "MadeOf Wood\n");
        for (const char* material : {TimePortalObject::normalMaterial, TimePortalObject::enemyMaterial})
            // Without GL no swirl program can be built: plain materials.
            folder.write(material, "MadeOf Wood\n");
        zv::playerResources().warp = zv::Ref<zv::PostEffectSettings>(new zv::PostEffectSettings);
        // A menu or level request left over from an earlier test would be mistaken for the result
        // of this one.
        zv::actionMode = false;
        zv::returnToMenuRequested = false;
        zv::requestLevelChange("");
    }
    void TearDown() override {
        zv::playerResources() = zv::PlayerResources();
        zv::actionMode = false;
        zv::returnToMenuRequested = false;
        zv::requestLevelChange("");
        zv::setCarryPlayerState(false);
        PlayerFixture::TearDown();
        zv::Mesh::clearCache();
        zv::clearMaterialCache();
        zv::PEffect::clearCache();
        zv::clearParticleCache();
        zv::setGLDriverInfo(nullptr);
    }

    // Makes a portal and puts it in the level. It is still new when returned: unless something
    // opens it first, its first update closes it completely.
    zv::Ref<TimePortalObject> portalAt(const zv::Vector4& at) {
        zv::Ref<TimePortalObject> portal = TimePortalObject::create();
        EXPECT_TRUE(portal.isValid());
        worldtest::madeObjects().push_back(portal);
        portal->setPosition(at);
        portal->addToLevel();
        return portal;
    }

    // Opens the portal fully (0.7 s of opening in steps of 0.1 s).
    static void openFully(TimePortalObject& portal, const std::string& destination) {
        // Setting a destination is what starts the opening, so no event is needed and the first
        // update no longer finds a new portal.
        portal.setDestination(destination);
        // Seven steps make 0.7 seconds; the eighth is spare for rounding. The loop stops as soon
        // as the portal is open, so little of the open time is used up.
        for (int i = 0; i < 8 && portal.getState() != TimePortalObject::open; ++i)
            portal.update(0.1f);
        // A failed assertion here leaves only this helper; the calling test goes on and will
        // report further failures.
        ASSERT_EQ(portal.getState(), TimePortalObject::open);
    }

    NoDriver driver;
};

// For the first three columns this is the scale along that axis, whatever the rotation. The fourth
// component is ignored.
float columnLength(const zv::Matrix4& m, int column) {
    const zv::Vector4 c = m.column(column);
    return std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
}

TEST_F(TimePortalTest, OpeningScalesTheSphereByTheGrowthCurveAndBlendsTheSwirl) {
    zv::Ref<TimePortalObject> portal = portalAt(zv::Vector4(5.0f, 2.0f, 5.0f, 1.0f));
    ASSERT_TRUE(portal->getSphere().isValid());
    struct Case {
        float t, scale, speed;
    };
    // The scale is 1 - (1 - t)^2.5, quick at first and slow at the end: halfway through the
    // opening the sphere already has 82 percent of its size. The speed runs straight from 0.1 to
    // 0.5, so t = 0.5 gives 0.3.
    const Case cases[] = {
        {0.0f, 0.0f, 0.1f},
        {0.5f, 1.0f - std::pow(0.5f, 2.5f), 0.3f}, // about 0.82
        {1.0f, 1.0f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        portal->setOpening(c.t);
        const zv::Matrix4& m = portal->getSphere()->world;
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(columnLength(m, axis), c.scale, 1e-5f);
        // Scaling must not touch the translation: the sphere grows around the portal's own
        // position.
        EXPECT_NEAR(m.M[12], 5.0f, 1e-5f);
        EXPECT_NEAR(m.M[14], 5.0f, 1e-5f);
        // The warp radius does not follow the sphere's size; it is the same even when the sphere
        // is scaled to nothing.
        EXPECT_EQ(portal->radius, TimePortalObject::warpRadius);
        EXPECT_NEAR(portal->getRefractionSpeed(), c.speed, 1e-6f);
    }
    // The enemy look swaps the sphere's material and the light's colour.
    portal->setEnemy(true);
    EXPECT_EQ(portal->getLight()->getColor().y, 0.5f);
    EXPECT_EQ(portal->getSphere()->getHighMesh()->chunk(0).material->getName(), TimePortalObject::enemyMaterial);
}

TEST_F(TimePortalTest, OpenForTwoSecondsOpensClosesAndDeletesOnSchedule) {
    zv::Ref<TimePortalObject> portal = portalAt(zv::Vector4(50.0f, 2.0f, 50.0f, 1.0f));
    portal->update(0.1f); // a new portal closes completely on its first update
    ASSERT_EQ(portal->getState(), TimePortalObject::closed);
    // The flag does nothing until the portal has closed; the checks at the end see its effect.
    portal->setDeleteWhenClosed(true);
    portal->openFor(2.0f);
    EXPECT_EQ(portal->getState(), TimePortalObject::opening);
    // 0.7 s opening, 2 s open (counted from the update that finds it open),
    // 3 s closing: (time in twentieths of a second, state after).
    const std::pair<int, TimePortalObject::State> marks[] = {
        {12, TimePortalObject::opening}, {16, TimePortalObject::open},    {52, TimePortalObject::open},
        {58, TimePortalObject::closing}, {112, TimePortalObject::closing}, {120, TimePortalObject::closed}};
    // Runs on across the marks, since each mark is counted from the start and not from the one
    // before.
    int steps = 0;
    for (const auto& [at, state] : marks) {
        while (steps < at) {
            portal->update(0.05f);
            ++steps;
        }
        SCOPED_TRACE(at);
        EXPECT_EQ(portal->getState(), state);
    }
    EXPECT_TRUE(portal->isDeleteFlagged());
    // A closed portal also leaves the physics, so nothing can touch it any more.
    EXPECT_FALSE(portal->getPhysicsNode()->isEnabled());
}

TEST_F(TimePortalTest, EventsOpenCloseResetAndCarryTheDestination) {
    zv::Ref<TimePortalObject> portal = portalAt(zv::Vector4(50.0f, 2.0f, 50.0f, 1.0f));
    portal->update(0.1f);
    // The cast is valid only for a next-level event, so a text may be passed with that type alone.
    const auto send = [&](std::uint32_t type, const std::string* text = nullptr) {
        zv::Ref<zv::Event> event = zv::EventFactory::create(type);
        if (text)
            static_cast<zv::NextLevelEvent&>(*event).text = *text;
        portal->handleEvent(event, type);
    };
    send(zv::eventActivate);
    EXPECT_EQ(portal->getState(), TimePortalObject::opening);
    send(zv::eventDeactivate);
    // A portal that is still opening can be closed at once. It gets the full three seconds of
    // closing, however little it had opened.
    EXPECT_EQ(portal->getState(), TimePortalObject::closing);
    EXPECT_FLOAT_EQ(portal->getStateTimer(), 3.0f);
    send(zv::eventReset);
    // A reset skips the closing time that a deactivation would need.
    EXPECT_EQ(portal->getState(), TimePortalObject::closed);

    const std::string ridge = "base/level/demo/ridge/ridge.hab";
    send(zv::eventNextLevel, &ridge);
    EXPECT_EQ(portal->getState(), TimePortalObject::opening);
    EXPECT_EQ(portal->getDestination(), ridge);
    // Sets the same destination again and runs the updates, because the next check needs a portal
    // that is fully open.
    openFully(*portal, ridge);
    // An empty next-level event closes an open portal.
    const std::string none;
    send(zv::eventNextLevel, &none);
    EXPECT_EQ(portal->getState(), TimePortalObject::closing);
    EXPECT_TRUE(portal->getDestination().empty());
}

TEST_F(TimePortalTest, WalkingOutBeforeThePointOfNoReturnCancelsTheWarp) {
    zv::Ref<zv::Player> p = makePlayer(40.0f, 40.0f);
    zv::Ref<TimePortalObject> portal = portalAt(zv::Vector4(0.0f, 2.0f, 0.0f, 1.0f));
    openFully(*portal, "base/level/next.hab");
    // The player is moved in after the opening, so the warp starts on a known update. It was kept
    // 40 units away along both axes until then.
    p->setPosition(zv::Vector4(0.0f, 1.25f, 0.0f, 1.0f));
    portal->update(0.1f);
    EXPECT_TRUE(p->slowed);
    EXPECT_TRUE(portal->isPlayerInside());
    // Entered this frame: the countdown starts at 4.6 and runs from the next.
    EXPECT_FLOAT_EQ(portal->getTeleportCountdown(), 4.6f);
    portal->update(1.0f);
    EXPECT_NEAR(portal->getTeleportCountdown(), 3.6f, 1e-5f);

    p->setPosition(zv::Vector4(20.0f, 1.25f, 0.0f, 1.0f));
    // Leaving in time must undo the whole warp: the slowing, the inside flag and the countdown.
    // The checks below also make sure that no effect or level request is left behind.
    portal->update(0.1f);
    EXPECT_FALSE(p->slowed);
    EXPECT_FALSE(portal->isPlayerInside());
    EXPECT_EQ(portal->getTeleportCountdown(), 0.0f);
    EXPECT_TRUE(p->postEffects.entries.empty());
    EXPECT_TRUE(zv::pendingLevelPath().empty());
}

TEST_F(TimePortalTest, PastThePointOfNoReturnTheWarpEndsInTheLevelChange) {
    zv::Ref<zv::Player> p = makePlayer(40.0f, 40.0f);
    zv::Ref<TimePortalObject> portal = portalAt(zv::Vector4(0.0f, 2.0f, 0.0f, 1.0f));
    openFully(*portal, "base/level/next.hab");
    p->setPosition(zv::Vector4(0.0f, 1.25f, 0.0f, 1.0f));
    portal->update(0.1f);
    // Nine steps of 0.25 take 2.25 off the 4.6, which leaves 2.35. Up to here the warp can still
    // be cancelled, so neither effect nor stop has been applied.
    for (int i = 0; i < 9; ++i) // the countdown down to 2.35
        portal->update(0.25f);
    EXPECT_NEAR(portal->getTeleportCountdown(), 2.35f, 1e-5f);
    EXPECT_TRUE(p->postEffects.entries.empty());
    EXPECT_EQ(p->speedFactor, 1.0f);
    portal->update(0.25f); // 2.1 left, less than one step: the warp-out
    // The warp-out stops the player completely and locks the effect queue, so other effects cannot
    // disturb it.
    EXPECT_EQ(p->speedFactor, 0.0f);
    ASSERT_EQ(p->postEffects.entries.size(), 1u);
    EXPECT_TRUE(p->postEffects.locked);

    // Stepping out now changes nothing.
    p->setPosition(zv::Vector4(20.0f, 1.25f, 0.0f, 1.0f));
    portal->update(0.1f);
    EXPECT_TRUE(portal->isPlayerInside());
    EXPECT_TRUE(p->slowed);

    // Opened before the last steps, because the line is printed in the update that asks for the
    // level.
    zv::test::LogCapture debug(zv::debugLog);
    // About 2.0 seconds are left after the update above, so twenty steps of 0.1 are the limit. The
    // loop ends once a level is requested, so no later update can disturb the checks.
    for (int i = 0; i < 20 && zv::pendingLevelPath().empty(); ++i)
        portal->update(0.1f);
    EXPECT_EQ(zv::pendingLevelPath(), "base/level/next.hab");
    EXPECT_NE(debug.text().find("Portal sending you to:\nbase/level/next.hab\n"), std::string::npos) << debug.text();
    EXPECT_EQ(portal->getTeleportCountdown(), 0.0f);
    EXPECT_FALSE(zv::returnToMenuRequested);
}

TEST_F(TimePortalTest, TheEndOfAWarpInActionModeReturnsToTheMenuWithOrWithoutADestination) {
    zv::Ref<zv::Player> p = makePlayer(40.0f, 40.0f);
    for (const std::string destination : {"base/level/next.hab", ""}) {
        SCOPED_TRACE(destination);
        zv::Ref<TimePortalObject> portal = portalAt(zv::Vector4(0.0f, 2.0f, 0.0f, 1.0f));
        zv::actionMode = true;
        zv::returnToMenuRequested = false;
        if (destination.empty()) {
            // Without a destination openFully is no use, as setting one is what opens the portal.
            // The negative duration is used for a portal that is to stay open.
            portal->openFor(-1.0f);
            for (int i = 0; i < 8; ++i)
                portal->update(0.1f);
        } else {
            openFully(*portal, destination);
        }
        p->setPosition(zv::Vector4(0.0f, 1.25f, 0.0f, 1.0f));
        // Five seconds, more than the countdown of 4.6, so the warp is over in either case.
        for (int i = 0; i < 50; ++i)
            portal->update(0.1f);
        EXPECT_TRUE(zv::returnToMenuRequested);
        // Action mode comes before the destination: even the portal that has one must not ask for
        // a level.
        EXPECT_TRUE(zv::pendingLevelPath().empty());
        // The first portal stays in the level at the same spot. Closing it keeps it out of the
        // second round.
        portal->handleEvent(zv::EventFactory::create(zv::eventReset), zv::eventReset);
        // A warp-out leaves its effect in a locked queue; a new queue gives the next round a clean
        // start.
        p->postEffects = zv::PostEffectQueue();
    }
}

TEST_F(TimePortalTest, AWarpWithoutDestinationRunsButNeitherFadesNorChangesTheLevel) {
    zv::Ref<zv::Player> p = makePlayer(40.0f, 40.0f);
    zv::Ref<TimePortalObject> portal = portalAt(zv::Vector4(0.0f, 2.0f, 0.0f, 1.0f));
    portal->openFor(-1.0f);
    for (int i = 0; i < 8; ++i)
        portal->update(0.1f);
    ASSERT_EQ(portal->getState(), TimePortalObject::open);
    p->setPosition(zv::Vector4(0.0f, 1.25f, 0.0f, 1.0f));
    // Compared with the level before the warp, so the test does not depend on what an earlier one
    // left there.
    const float fadeBefore = zv::soundFadeLevel();
    // The first update only notices the player, so 44 steps count: 4.6 - 4.4 leaves 0.2. That is
    // well past the point where a portal with a destination has stopped the player and begun its
    // effect.
    for (int i = 0; i < 45; ++i)
        portal->update(0.1f);
    EXPECT_TRUE(p->slowed);
    EXPECT_EQ(p->speedFactor, 1.0f);
    EXPECT_TRUE(p->postEffects.entries.empty());
    EXPECT_EQ(zv::soundFadeLevel(), fadeBefore);
    // Half a second more takes the countdown past its end, where a level change would be asked
    // for.
    for (int i = 0; i < 5; ++i)
        portal->update(0.1f);
    EXPECT_TRUE(zv::pendingLevelPath().empty());
}

TEST_F(TimePortalTest, LevelRecordAndSavedStateRoundTrip) {
    zv::Ref<TimePortalObject> portal = portalAt(zv::Vector4(3.0f, 2.0f, 4.0f, 1.0f));
    portal->setEnemy(true);
    zv::ByteArray record;
    {
        zv::MemWriteStream out(&record);
        // The reading stream gets the same version below; the two must agree for the record to be
        // read back as it was written.
        out.setVersion(zv::levelFileVersion);
        ASSERT_TRUE(portal->writeLevel(out));
    }
    zv::MemReadStream in(&record);
    in.setVersion(zv::levelFileVersion);
    zv::Ref<zv::Object> read = zv::createLevelObject(TimePortalObject::kind, in);
    ASSERT_TRUE(read.isValid());
    worldtest::madeObjects().push_back(read);
    // A cast to a reference throws if the factory made some other type, so the checks below cannot
    // run on the wrong object.
    auto& copy = dynamic_cast<TimePortalObject&>(*read);
    EXPECT_TRUE(copy.isEnemy());
    EXPECT_NEAR(copy.getPosition().z, 4.0f, 1e-5f);
    EXPECT_EQ(std::string(copy.getTypeName()), "TimePortalObject");

    // A record cut inside the enemy byte is refused with a line naming it.
    worldtest::ErrorListener errors;
    // The enemy flag is the last byte of the record, so dropping one byte is enough to cut it.
    const zv::ByteArray cutRecord(record.begin(), record.end() - 1);
    zv::MemReadStream cut(&cutRecord);
    cut.setVersion(zv::levelFileVersion);
    EXPECT_TRUE(zv::createLevelObject(TimePortalObject::kind, cut).isNull());
    EXPECT_TRUE(errors.contains("time portal record")) << errors.text();

    portal->openFor(2.5f);
    portal->setDeleteWhenClosed(true);
    portal->setDestination("base/level/next.hab");
    // Saves the portal in the middle of its opening: 0.7 - 0.25 leaves 0.45 seconds on the timer.
    portal->update(0.25f);
    zv::ByteArray state;
    {
        zv::MemWriteStream out(&state);
        ASSERT_TRUE(portal->writeState(out));
    }
    // Two single bytes, two four-byte numbers and the path with its closing zero: 10 + 20 = 30
    // bytes. The enemy look has no place among them; it comes from the level record. A new saved
    // value must be added to this sum.
    EXPECT_EQ(state.size(), 1u + 1u + 4u + 4u + sizeof("base/level/next.hab"));
    zv::MemReadStream stateIn(&state);
    ASSERT_TRUE(copy.readState(stateIn));
    EXPECT_EQ(copy.getState(), TimePortalObject::opening);
    EXPECT_NEAR(copy.getStateTimer(), 0.45f, 1e-6f);
    EXPECT_EQ(copy.getOpenDuration(), 2.5f);
    EXPECT_TRUE(copy.deletesWhenClosed());
    EXPECT_EQ(copy.getDestination(), "base/level/next.hab");
    const zv::ByteArray cutState(state.begin(), state.end() - 3);
    zv::MemReadStream short_(&cutState);
    // A state that ends too early is reported by the return value. The copy may have taken some
    // values by then, so it is not looked at again.
    EXPECT_FALSE(copy.readState(short_));
}

// The open effect runs while the portal opens and stands open, is cut off
// when it closes, and runs again for a portal loaded open from a save.
TEST_F(TimePortalTest, TheOpenEffectRunsWhileThePortalIsOpenAlsoAfterALoad) {
    // Both files must be there before the portal is made, because it already holds its effect
    // right after creation.
    folder.write("base/particle/portal/glow.part", "Count 4\nGenerationRate 8\n");
    folder.write(TimePortalObject::openEffectFile, "System base/particle/portal/glow.part\n");
    zv::Ref<TimePortalObject> portal = portalAt(zv::Vector4(3.0f, 2.0f, 4.0f, 1.0f));
    ASSERT_TRUE(portal->getOpenEffect().isValid());
    // The effect is loaded with the portal, but a copy of it runs only from the opening on.
    EXPECT_EQ(portal->getOpenEffect()->instances.count, 0u);
    openFully(*portal, "base/level/next.hab");
    ASSERT_EQ(portal->getOpenEffect()->instances.count, 1u);
    // Refers into the running copy, which goes away when the portal closes below; it must not be
    // used after that.
    const zv::PEffectInstance& copy = *portal->getOpenEffect()->instances[0];
    ASSERT_EQ(copy.systems.count, 1u);
    EXPECT_GT(copy.systems[0]->alive, 0u) << "the portal's update advances it";
    // The emitter must stand at the portal and not at the origin.
    EXPECT_NEAR(copy.systems[0]->getEmitterPosition().z, 4.0f, 1e-5f);

    zv::ByteArray open;
    {
        // Saved while open, and again below after the closing has begun, so that one new portal
        // can be loaded into each state.
        zv::MemWriteStream out(&open);
        ASSERT_TRUE(portal->writeState(out));
    }
    portal->setDestination("");
    EXPECT_EQ(portal->getOpenEffect()->instances.count, 0u) << "closing cuts the effect off";
    zv::ByteArray closing;
    {
        zv::MemWriteStream out(&closing);
        ASSERT_TRUE(portal->writeState(out));
    }

    zv::Ref<TimePortalObject> loaded = portalAt(zv::Vector4(3.0f, 2.0f, 4.0f, 1.0f));
    zv::MemReadStream openIn(&open);
    ASSERT_TRUE(loaded->readState(openIn));
    // Loading goes straight to the open state without passing through the opening, so it has to
    // start the effect itself.
    EXPECT_EQ(loaded->getOpenEffect()->instances.count, 1u) << "a portal loaded open glows again";
    zv::MemReadStream closingIn(&closing);
    ASSERT_TRUE(loaded->readState(closingIn));
    // Loading over a portal whose effect already runs must also stop it when the saved state is a
    // closing one.
    EXPECT_EQ(loaded->getOpenEffect()->instances.count, 0u);
}

} // namespace

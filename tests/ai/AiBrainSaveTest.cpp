// The brain's and the actions' records in saved games.
#include <gtest/gtest.h>

#include "ai/ActionInits.h"
#include "ai/Actions.h"
#include "ai/AiBrain.h"
#include "core/Clock.h"
#include "core/Stream.h"
#include "tests/ai/BrainFixture.h"
#include "tests/support/Bytes.h"

namespace {

using zv::ActionState;
using zv::AiBrain;
using zv::ByteArray;
using zv::Ref;
using zv::Vector4;

class AiBrainSave : public aitest::BrainFixture {
protected:
    ByteArray written(AiBrain& brain) {
        ByteArray bytes;
        zv::MemWriteStream out(&bytes);
        EXPECT_TRUE(brain.writeState(out));
        return bytes;
    }
    Ref<worldtest::TestObject> named(const std::string& name) {
        Ref<worldtest::TestObject> object = worldtest::TestObject::make();
        object->setName(name);
        object->addToLevel();
        return object;
    }
};

TEST_F(AiBrainSave, AnAbsentActionIsFFFF) {
    Ref<AiBrain> brain = makeBrain();
    ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    brain->writeAction(out, Ref<ActionState>());
    EXPECT_EQ(bytes, (ByteArray{0xFF, 0xFF}));
    // Read back, it leaves the handle as it was.
    Ref<ActionState> kept = brain->getActionState(zv::actionLook);
    zv::MemReadStream in(&bytes);
    brain->readAction(in, kept);
    EXPECT_EQ(kept.get(), brain->getActionState(zv::actionLook).get());
}

TEST_F(AiBrainSave, TimersWriteARunningByteAndTheElapsedSeconds) {
    zv::advanceGameTime(10.0);
    zv::GameTimer idle;
    zv::GameTimer running;
    running.startTime = static_cast<float>(zv::getGameTime()) - 3.5f;
    ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    ActionState::writeTimer(out, idle);
    ActionState::writeTimer(out, running);
    EXPECT_EQ(bytes, zv::test::Bytes().put<std::uint8_t>(0).put<std::uint8_t>(1).put(3.5f).data);
    zv::MemReadStream in(&bytes);
    zv::GameTimer a, b;
    a.start();
    ASSERT_TRUE(ActionState::readTimer(in, a));
    ASSERT_TRUE(ActionState::readTimer(in, b));
    EXPECT_FALSE(a.isRunning());
    EXPECT_EQ(a.startTime, -1.0f);
    EXPECT_TRUE(b.isRunning());
    EXPECT_EQ(b.elapsed(), 3.5f);
    EXPECT_FALSE(ActionState::readTimer(in, b)) << "nothing left";
}

// A game loaded soon after the program started: the saved timer ran longer
// than the clock has, and still reads back running.
TEST_F(AiBrainSave, ATimerLongerThanTheClockReadsBackRunning) {
    const float elapsed = static_cast<float>(zv::getGameTime()) + 100.0f;
    const ByteArray bytes = zv::test::Bytes().put<std::uint8_t>(1).put(elapsed).data;
    zv::MemReadStream in(&bytes);
    zv::GameTimer timer;
    ASSERT_TRUE(ActionState::readTimer(in, timer));
    EXPECT_TRUE(timer.isRunning());
    EXPECT_FLOAT_EQ(timer.elapsed(), elapsed);
}

TEST_F(AiBrainSave, ObjectReferencesAreNamesLookedUpInTheLevel) {
    Ref<worldtest::TestObject> crate = named("crate");
    ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    ActionState::writeObjectRef(out, Ref<zv::Object>());
    ActionState::writeObjectRef(out, crate);
    EXPECT_EQ(bytes, zv::test::Bytes().put<std::uint8_t>(0).text("crate").data);
    const ByteArray unknown = zv::test::Bytes().text("nobody").data;
    Ref<zv::Object> read = crate;
    zv::MemReadStream in(&unknown);
    ASSERT_TRUE(ActionState::readObjectRef(in, read));
    EXPECT_TRUE(read.isNull());
    zv::MemReadStream again(&bytes);
    ASSERT_TRUE(ActionState::readObjectRef(again, read));
    EXPECT_TRUE(read.isNull());
    ASSERT_TRUE(ActionState::readObjectRef(again, read));
    EXPECT_EQ(read.get(), static_cast<zv::Object*>(crate.get()));
}

// Every kind with its fields set away from the defaults writes, reads into
// another brain and writes again the same bytes.
TEST_F(AiBrainSave, EveryKindsRecordReadsBackByteForByte) {
    Ref<worldtest::TestObject> crate = named("crate");
    Ref<AiBrain> brain = makeBrain();
    const Vector4 point(1.5f, -2.0f, 3.25f, 1.0f);
    const zv::ActionInit* records[zv::actionKindCount] = {};
    const zv::ActionInit plain(crate);
    // A follower's leader is a character; nobody here.
    const zv::ActionInit none;
    const zv::AttackInit attack(crate, true, false, true, true, 12.0f);
    const zv::ReloadInit reload(crate, false, 0.25f, false, true);
    const zv::RetreatInit retreat(crate, 2.0f, 9.0f, false);
    const zv::SeekInit seek(crate, 4.0f, true, false);
    const zv::FireInit fire(crate, true, false, true, false, true);
    const zv::GrenadeInit grenade(crate);
    const zv::MeleeInit melee(crate, true, false);
    const zv::LookInit look(Ref<zv::Object>(), point, 1, 4.0f, 8.0f);
    const zv::WanderInit wander(crate, 30.0f, 2, 1.0f, 2.0f);
    const zv::TurretInit turret(crate);
    const zv::HideInit hide(crate, true, false);
    records[zv::actionGuard] = &plain;
    records[zv::actionAttack] = &attack;
    records[zv::actionReload] = &reload;
    records[zv::actionRetreat] = &retreat;
    records[zv::actionSeek] = &seek;
    records[zv::actionFormation] = &plain;
    records[zv::actionFire] = &fire;
    records[zv::actionGrenade] = &grenade;
    records[zv::actionMelee] = &melee;
    records[zv::actionLook] = &look;
    records[zv::actionFollow] = &none;
    records[zv::actionWander] = &wander;
    records[zv::actionTurret] = &turret;
    records[zv::actionHide] = &hide;
    records[zv::actionCower] = &plain;
    // The look goes last: the current action begins again after the load,
    // and a look's begin leaves its saved fields alone.
    // A turret action without a mounted gun and a character to man it ends
    // as it begins, so it never stays on the stack: its record is checked
    // on its own below.
    for (std::uint32_t k = 1; k < zv::actionKindCount; ++k)
        if (k != zv::actionLook && k != zv::actionTurret)
            brain->pushAction(k, *records[k]);
    brain->pushAction(zv::actionLook, *records[zv::actionLook]);
    auto* formation = static_cast<zv::FormationAction*>(brain->getActionState(zv::actionFormation).get());
    formation->mode = 3;
    formation->nextMode = -2;
    formation->aimPoint = point;
    formation->reserved[1] = 7.0f;
    formation->inPlace = 1;
    auto* cower = static_cast<zv::CowerAction*>(brain->getActionState(zv::actionCower).get());
    cower->runTimer.start();
    brain->setMoveStyle(zv::movePanic);
    brain->setActionFlags(zv::actionFlagAimLeft);
    // The gait is saved, but the current action's reset after loading sets
    // it again: the look action's stops the body.
    brain->setMode(zv::brainDefensive);
    brain->setPause(0.75f);
    brain->setFormationTarget(crate, 6.0f, -3);

    const ByteArray first = written(*brain);
    Ref<AiBrain> other = makeBrain();
    zv::MemReadStream in(&first);
    EXPECT_TRUE(other->readState(in));
    EXPECT_EQ(in.tell(), static_cast<int>(first.size()));
    ASSERT_EQ(other->getSuspendedActions().size(), zv::actionKindCount - 2);
    EXPECT_EQ(other->getCurrentAction()->getKind(), zv::actionLook);
    // The tick reaches the loaded action too, not the one the brain began with.
    EXPECT_EQ(other->currentAction.get(), other->getActionState(zv::actionLook).get());
    EXPECT_EQ(other->getMode(), zv::brainDefensive);
    EXPECT_EQ(other->getPause(), 0.75f);
    EXPECT_EQ(other->formationName, "crate");
    EXPECT_EQ(other->resolveFormationTarget(), 5u);
    EXPECT_EQ(other->formationPace, -3);
    const ByteArray second = written(*other);
    std::size_t same = 0;
    while (same < first.size() && same < second.size() && first[same] == second[same])
        ++same;
    EXPECT_EQ(same, first.size()) << "first difference at byte " << same;
    EXPECT_EQ(second.size(), first.size());

    // The turret's own record: its gun by name, read back into another
    // brain's turret action and written again the same.
    const Ref<zv::ActionState> turretAction = brain->getActionState(zv::actionTurret);
    turretAction->init(turret);
    ByteArray turretBytes;
    zv::MemWriteStream turretOut(&turretBytes);
    ASSERT_TRUE(turretAction->write(turretOut));
    const Ref<zv::ActionState> readTurret = other->getActionState(zv::actionTurret);
    zv::MemReadStream turretIn(&turretBytes);
    EXPECT_TRUE(readTurret->read(turretIn));
    ByteArray turretAgain;
    zv::MemWriteStream againOut(&turretAgain);
    ASSERT_TRUE(readTurret->write(againOut));
    EXPECT_EQ(turretAgain, turretBytes);
    EXPECT_GT(turretBytes.size(), 1u);
    EXPECT_EQ(errors.text(), "");
}

TEST_F(AiBrainSave, AnUnknownKindOrACutRecordTakesNothingMore) {
    Ref<AiBrain> brain = makeBrain();
    brain->startAction(zv::actionSeek, zv::SeekInit(Vector4(1, 2, 3, 1), 0.0f, false, true));
    const ByteArray whole = written(*brain);
    // Kind 15 for the current action: nothing read, the handle unchanged.
    ByteArray odd = whole;
    odd[4] = 15;
    Ref<AiBrain> other = makeBrain();
    zv::MemReadStream in(&odd);
    EXPECT_TRUE(other->readState(in));
    EXPECT_EQ(other->getCurrentAction()->getKind(), zv::actionGuard);
    // Every cut of the record reads without harm.
    for (std::size_t n = 0; n < whole.size(); ++n) {
        const ByteArray cut(whole.begin(), whole.begin() + static_cast<long>(n));
        Ref<AiBrain> reader = makeBrain();
        zv::MemReadStream part(&cut);
        EXPECT_TRUE(reader->readState(part)) << n;
        EXPECT_TRUE(reader->getCurrentAction().isValid()) << n;
    }
    // A count of suspended actions the record cannot hold is refused.
    const ByteArray huge = zv::test::Bytes()
                               .put<std::uint16_t>(0)
                               .put<std::int16_t>(-1)
                               .put<std::int16_t>(-1)
                               .put<std::uint16_t>(60000)
                               .data;
    zv::MemReadStream big(&huge);
    EXPECT_TRUE(other->readState(big));
    EXPECT_TRUE(other->getSuspendedActions().empty());
}

} // namespace

// Logic triggers over characters: the modes and thresholds, watched names,
// the level record and the saved state.

#include <gtest/gtest.h>

#include <cstring>

#include "WorldFixture.h"
#include "core/Stream.h"
#include "world/LevelFile.h"
#include "character/Character.h"
#include "world/LogicTrigger.h"
#include "world/Trigger.h"

namespace {

using worldtest::adopt;
using worldtest::ErrorListener;

// A character without a body: the watching reads its health and death.
class Character : public zv::Character {
public:
    // Full health is 100, so setShare(0.5f) leaves 50.
    explicit Character(zv::ObjectKind kind) : mKind(kind) {
        description.maxHealth = 100.0f;
        description.health = 100.0f;
    }
    zv::ObjectKind getKind() const override { return mKind; }
    // No body to enter the physics world with: only the level's lists.
    void addToLevel() override { zv::Object::addToLevel(); }
    void removeFromLevel() override { zv::Object::removeFromLevel(); }
    // The share is not clamped: -0.5 gives a health of -50, which one test uses on purpose.
    void setShare(float share) { description.health = share * description.maxHealth; }

private:
    zv::ObjectKind mKind;
};

// A trigger that fires queues an event on the door, and the tests count those events. They call
// update on the triggers themselves, so each step of the watching is under their control.
class LogicTriggerTest : public worldtest::LevelFixture {
protected:
    void SetUp() override {
        LevelFixture::SetUp();
        door = worldtest::TestObject::make();
        // The triggers find their target by this name, so the door has to be in the level before
        // watching resolves any.
        door->setName("door");
        door->addToLevel();
    }
    zv::Ref<Character> npc(const std::string& name) {
        zv::Ref<Character> c = adopt(new Character(zv::npcObjectKind));
        c->setName(name);
        c->addToLevel();
        return c;
    }
    // Builds a trigger aimed at the door. resolveReferences comes last because it works from the
    // names set above it, so the characters to be watched must already be in the level.
    zv::Ref<zv::LogicTrigger> watching(std::int32_t mode, float threshold, const std::vector<std::string>& names) {
        zv::Ref<zv::LogicTrigger> t = adopt(new zv::LogicTrigger);
        t->mode = mode;
        t->threshold = threshold;
        t->targetName = "door";
        for (const std::string& name : names)
            t->watchName(name);
        t->resolveReferences();
        return t;
    }
    // A death always sets the health to 0, but enters the level's list of the fallen only when
    // recorded is true. The recorded count needs that entry, the decided share does not.
    void kill(const zv::Ref<Character>& c, bool recorded) {
        c->setShare(0.0f);
        if (recorded)
            level->fallen.push_back({c->getName(), c->getId()});
    }
    // The tests never empty the queue, so this is a running total over all triggers of a test, not
    // the number since the last update.
    std::size_t fired() const { return door->eventQueue().size(); }

    zv::Ref<worldtest::TestObject> door;
};

TEST_F(LogicTriggerTest, DecidedShareAndRecordedCount) {
    auto a = npc("a"), b = npc("b"), c = npc("c"), d = npc("d");
    auto half = watching(zv::logicDecidedShare, 0.5f, {"a", "b", "c", "d", "a"});
    // Counting a twice would make five entries, and its death alone would then weigh 2 / 5 instead
    // of 1 / 4.
    EXPECT_EQ(half->entries.size(), 4u) << "a name given twice is watched once";
    auto all = watching(zv::logicDecidedShare, 1.0f, {"a", "b", "c", "d"});
    auto count = watching(zv::logicRecordedCount, 2.9f, {"a", "b", "c", "d"});

    // One of four is decided, a share of 0.25, and one death is recorded: too little for all three
    // triggers.
    kill(a, true);
    for (auto* t : {half.get(), all.get(), count.get()})
        t->update(0.1f);
    EXPECT_EQ(fired(), 0u);
    // The share reaches 2 / 4 = 0.5 and half fires. This death is not recorded, so the count stays
    // at 1.
    kill(b, false);
    half->update(0.1f);
    count->update(0.1f);
    EXPECT_EQ(fired(), 1u) << "half decided";
    EXPECT_FALSE(half->enabled);
    kill(c, true);
    count->update(0.1f);
    EXPECT_EQ(fired(), 2u) << "2.9 counts as two recorded deaths";
    // Three of four decided is 0.75, still short of 1.0; the fourth death below completes it.
    all->update(0.1f);
    EXPECT_EQ(fired(), 2u);
    kill(d, false);
    all->update(0.1f);
    EXPECT_EQ(fired(), 3u);

    // Re-armed by an activate event, it fires again while the condition holds.
    all->handleEvent(zv::EventFactory::create(0), 0);
    all->update(0.1f);
    EXPECT_EQ(fired(), 4u);

    // No entries: modes 0 and 4 never fire.
    auto empty0 = watching(zv::logicDecidedShare, 0.0f, {});
    auto empty4 = watching(zv::logicRecordedCount, 0.0f, {});
    // A count of 0 would already meet a threshold of 0, so it is the lack of entries that keeps
    // the trigger still.
    empty0->update(0.1f);
    empty4->update(0.1f);
    EXPECT_EQ(fired(), 4u);
}

TEST_F(LogicTriggerTest, PendingBelowFiresAFrameAfterTheLastDecision) {
    auto a = npc("a");
    auto t = watching(zv::logicPendingBelow, 1.0f, {"a"});
    t->update(0.1f);
    t->update(0.1f);
    EXPECT_EQ(fired(), 0u) << "a living NPC stays undecided";
    kill(a, false);
    // This update notices the death but still counts the NPC as pending. The next one finds 0
    // pending, which is below 1, and fires.
    t->update(0.1f);
    EXPECT_EQ(fired(), 0u);
    t->update(0.1f);
    EXPECT_EQ(fired(), 1u);

    auto none = watching(zv::logicPendingBelow, 1.0f, {});
    // With nothing to watch, 0 pending is below 1 at once, so this mode does fire without entries.
    none->update(0.1f);
    EXPECT_EQ(fired(), 2u);
}

TEST_F(LogicTriggerTest, AverageHealthCountsMissingCharactersAsZero) {
    auto a = npc("a"), b = npc("b");
    auto t = watching(zv::logicAverageHealth, 0.25f, {"a", "b"});
    // Added after resolving, this entry has no character. It adds 0 to the sum but still counts in
    // the divisor: (1 + 1 + 0) / 3 is about 0.67, above 0.25. Left out of the divisor, the later
    // average would be exactly 0.25 and not below the threshold.
    t->entries.push_back({0, {}, "gone"});
    t->update(0.1f);
    EXPECT_EQ(fired(), 0u) << "average 2/3";
    a->setShare(-0.5f);
    b->setShare(0.5f);
    t->update(0.1f);
    EXPECT_EQ(fired(), 1u) << "a negative share counts as 0: (0 + 0.5 + 0) / 3 is below";
}

TEST_F(LogicTriggerTest, AverageHealthWatchesThePlayersHealth) {
    zv::Ref<Character> player = adopt(new Character(zv::playerObjectKind));
    player->setName("player");
    player->addToLevel();
    auto t = watching(zv::logicAverageHealth, 0.95f, {"player"});
    t->update(0.1f);
    EXPECT_EQ(fired(), 0u) << "full health";
    player->setShare(0.9f);
    t->update(0.1f);
    EXPECT_EQ(fired(), 1u);
    // The health is still below the threshold here, so only the cleared enabled flag prevents a
    // second event.
    t->update(0.1f);
    EXPECT_EQ(fired(), 1u) << "firing switches the watching off";
}

TEST_F(LogicTriggerTest, LevelRecordAndSavedState) {
    auto a = npc("a");
    auto t = watching(zv::logicRecordedCount, 3.0f, {"a", "nobody"});
    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    out.setVersion(zv::levelFileVersion);
    ASSERT_TRUE(t->writeLevel(out));

    zv::Ref<zv::LogicTrigger> back = adopt(new zv::LogicTrigger);
    zv::MemReadStream in(&bytes);
    in.setVersion(zv::levelFileVersion);
    ASSERT_TRUE(back->init(in));
    // The reader must use up exactly what was written; otherwise whatever follows in a level
    // stream would be read from the wrong place.
    EXPECT_EQ(in.tell(), static_cast<int>(bytes.size()));
    EXPECT_EQ(back->mode, zv::logicRecordedCount);
    EXPECT_EQ(back->threshold, 3.0f);
    EXPECT_EQ(back->watchedNames, std::vector<std::string>{"a"}) << "a name not in the level is not written";
    EXPECT_EQ(back->targetName, "door");

    // A name count beyond the bytes left rejects the record.
    for (std::uint32_t count : {1000u, 0xFFFFFFFFu}) {
        // Each round spoils a fresh copy. 0xFFFFFFFF would read as -1 in a signed comparison and
        // slip under an upper limit, so it is tried beside a plainly large count.
        zv::ByteArray bad = bytes;
        // The count is the four bytes in front of the last seven of the record. The copy goes
        // through memcpy because that offset need not be aligned.
        const std::size_t countAt = bytes.size() - (2 + 5) - 4;
        std::memcpy(&bad[countAt], &count, 4);
        ErrorListener errors;
        zv::Ref<zv::LogicTrigger> failed = adopt(new zv::LogicTrigger);
        zv::MemReadStream badIn(&bad);
        badIn.setVersion(zv::levelFileVersion);
        EXPECT_FALSE(failed->init(badIn));
        EXPECT_TRUE(failed->watchedNames.empty());
        EXPECT_TRUE(errors.contains("cannot fit"));
    }

    // Saved state: entries come back by name; version 56 holds the reserved
    // word only.
    t->entries[0].state = 2;
    zv::ByteArray state;
    zv::MemWriteStream stateOut(&state);
    ASSERT_TRUE(t->writeState(stateOut));
    zv::Ref<zv::LogicTrigger> restored = adopt(new zv::LogicTrigger);
    // The name is watched but not yet resolved, so reading fills in the entry's state and leaves
    // its character null. resolveReferences then attaches the character to that same entry instead
    // of adding another.
    restored->watchName("a");
    zv::MemReadStream stateIn(&state);
    stateIn.setVersion(zv::levelFileVersion);
    ASSERT_TRUE(restored->readState(stateIn));
    ASSERT_EQ(restored->entries.size(), 1u);
    EXPECT_EQ(restored->entries[0].state, 2);
    EXPECT_TRUE(restored->entries[0].character.isNull());
    restored->resolveReferences();
    ASSERT_EQ(restored->entries.size(), 1u);
    EXPECT_EQ(restored->entries[0].character.get(), a.get());

    zv::Ref<zv::LogicTrigger> old = adopt(new zv::LogicTrigger);
    // Cleared by hand, so the check after the read shows that the old version leaves the flag
    // alone.
    old->enabled = false;
    zv::MemReadStream oldIn(&state);
    oldIn.setVersion(56);
    ASSERT_TRUE(old->readState(oldIn));
    EXPECT_FALSE(old->enabled);
    EXPECT_TRUE(old->entries.empty());
}

} // namespace

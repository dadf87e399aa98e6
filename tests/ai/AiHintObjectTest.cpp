// AI hints: the level record across stream versions, kinds and their
// markers, link resolution by name, the branch odds of the next hint, and
// the AI object base they stand on (rotation, placement, the agent).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ai/AiEntity.h"
#include "ai/AiHintObject.h"
#include "core/Random.h"
#include "core/Stream.h"
#include "tests/world/WorldFixture.h"
#include "world/LevelFile.h"
#include "world/ObjectFactory.h"

namespace {

using zv::AiHintObject;
using zv::Ref;
using zv::Vector4;
using worldtest::adopt;

// The tests build hints in a test level, write each to a byte array at a chosen stream version and
// read it back through createFromLevel, so writer and reader check one another. A hint read this
// way carries its links as names; resolveReferences turns names into objects, and pickNext then
// draws from the links that are set. The last test drives the transform calls of the AI object
// base and compares the result with the matrix of the agent bound to it.
class AiHintTest : public worldtest::LevelFixture {
protected:
    Ref<AiHintObject> hint(const std::string& name, std::int32_t kind, const Vector4& at) {
        Ref<AiHintObject> made = adopt(new AiHintObject);
        made->setName(name);
        zv::Matrix4 m;
        m.M[12] = at.x, m.M[13] = at.y, m.M[14] = at.z;
        // The position travels in elements 12 to 14 of the matrix handed over with the kind, so a
        // hint needs no separate placement call before it joins the level.
        made->setHintType(kind, m, 0.0f);
        made->addToLevel();
        return made;
    }
    static zv::ByteArray record(AiHintObject& hint, int version) {
        zv::ByteArray bytes;
        zv::MemWriteStream out(&bytes);
        // The version decides which fields the record holds, so the bytes can be read back only
        // with the same version set on the reading stream.
        out.setVersion(version);
        hint.writeLevel(out);
        return bytes;
    }
    static Ref<AiHintObject> read(const zv::ByteArray& bytes, int version) {
        zv::MemReadStream in(&bytes);
        in.setVersion(version);
        Ref<AiHintObject> made = AiHintObject::createFromLevel(in);
        // An unreadable record gives a null reference. It is kept out of the list of made objects
        // but still returned, because the cut-record test checks for it.
        if (made.isValid())
            worldtest::madeObjects().push_back(made);
        return made;
    }
};

// Apart from 24 and the current version, the versions stand on both sides of a format step: the
// first link comes with 25, the flag with 27, the radius with 43, the other links and the chances
// with 90. Version 43, for example, gives back radius 7 and link b, but chance 1 instead of the
// 0.9 that was set.
TEST_F(AiHintTest, TheRecordKeepsWhatEachVersionHolds) {
    Ref<AiHintObject> a = hint("a", zv::hintSeek, Vector4(1, 2, 3, 1));
    Ref<AiHintObject> b = hint("b", zv::hintSeek, Vector4(5, 0, 0, 1));
    Ref<AiHintObject> c = hint("c", zv::hintSeek, Vector4(9, 0, 0, 1));
    // Slot 1 stays empty between two set links, so a reader that closed the gap would be caught by
    // the checks on slots 1 and 2.
    a->links[0] = b;
    a->links[2] = c;
    // These values differ from the defaults of 1, 0, false and 4.5, which is how the table tells a
    // stored field from one the record lacks.
    a->linkChances = {0.9f, 0.0f, 0.25f, 0.0f};
    a->hintFlag = true;
    a->circleRadius = 7.0f;
    const struct {
        int version;
        const char* link0;
        const char* link2;
        float chance0, chance2;
        bool flag;
        float radius;
    } cases[] = {
        {24, "", "", 1.0f, 0.0f, false, 4.5f}, {25, "b", "", 1.0f, 0.0f, false, 4.5f},
        {26, "b", "", 1.0f, 0.0f, false, 4.5f}, {27, "b", "", 1.0f, 0.0f, true, 4.5f},
        {42, "b", "", 1.0f, 0.0f, true, 4.5f}, {43, "b", "", 1.0f, 0.0f, true, 7.0f},
        {89, "b", "", 1.0f, 0.0f, true, 7.0f}, {90, "b", "c", 0.9f, 0.25f, true, 7.0f},
        {int(zv::levelFileVersion), "b", "c", 0.9f, 0.25f, true, 7.0f},
    };
    // Inside the loop c is the table row and hides the hint of the same name.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        const zv::ByteArray bytes = record(*a, c.version);
        Ref<AiHintObject> back = read(bytes, c.version);
        ASSERT_TRUE(back.isValid());
        EXPECT_EQ(back->linkNames[0], c.link0);
        EXPECT_EQ(back->linkNames[1], "");
        EXPECT_EQ(back->linkNames[2], c.link2);
        EXPECT_FLOAT_EQ(back->linkChances[0], c.chance0);
        EXPECT_FLOAT_EQ(back->linkChances[2], c.chance2);
        EXPECT_EQ(back->hintFlag, c.flag);
        EXPECT_FLOAT_EQ(back->circleRadius, c.radius);
        EXPECT_EQ(back->getPosition().x, 1.0f);
        EXPECT_EQ(back->getPosition().z, 3.0f);
        EXPECT_EQ(back->getName(), "a");
        EXPECT_TRUE(back->links[0].isNull()) << "links wait for the level to resolve them";
    }
}

TEST_F(AiHintTest, KindsSetTheirNameMarkerAndFlagsAndThreeAndFourReadAsSix) {
    const struct {
        // The kind expected after a round trip. Kinds 3 and 4 come back as 6, while 5 keeps its
        // number although it shares their name and white colour.
        std::int32_t kind, stored;
        const char* name;
        float red, green, blue;
        bool direction, circle;
    } cases[] = {
        {0, 0, "AiSeek", 1.0f, 0.6f, 0.0f, false, false},     {1, 1, "AiStrategic", 0.5f, 1.0f, 0.0f, true, false},
        {2, 2, "AiSeek2", 1.0f, 1.0f, 0.0f, false, true},     {3, 6, "AiNone", 1.0f, 1.0f, 1.0f, true, false},
        {4, 6, "AiNone", 1.0f, 1.0f, 1.0f, true, false},      {7, 7, "AiCover", 1.0f, 0.2f, 0.0f, true, false},
        {8, 8, "AiOmniCover", 1.0f, 0.55f, 0.4f, false, true}, {5, 5, "AiNone", 1.0f, 1.0f, 1.0f, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        Ref<AiHintObject> made = hint("h", c.kind, Vector4(0, 0, 0, 1));
        const zv::ByteArray bytes = record(*made, zv::levelFileVersion);
        Ref<AiHintObject> back = read(bytes, zv::levelFileVersion);
        ASSERT_TRUE(back.isValid());
        EXPECT_EQ(back->hintKind, c.stored);
        EXPECT_STREQ(back->getTypeName(), c.name);
        EXPECT_FLOAT_EQ(back->colour.x, c.red);
        EXPECT_FLOAT_EQ(back->colour.y, c.green);
        EXPECT_FLOAT_EQ(back->colour.z, c.blue);
        EXPECT_EQ(back->showDirection, c.direction);
        EXPECT_EQ(back->showCircle, c.circle);
        // List flags and radius do not depend on the kind; the table varies only the kind, name,
        // colour and markers.
        EXPECT_EQ(back->getListFlags(), 158);
        EXPECT_FLOAT_EQ(back->radius, 1.0f);
        // The stored kind number is the one read back.
        EXPECT_EQ(record(*back, zv::levelFileVersion), bytes);
    }
}

TEST_F(AiHintTest, ARecordCutShortIsLoggedAndMakesNothing) {
    Ref<AiHintObject> a = hint("a", zv::hintSeek2, Vector4(1, 2, 3, 1));
    const zv::ByteArray whole = record(*a, zv::levelFileVersion);
    // Reading the whole record first shows that the failures below come from the missing bytes
    // alone.
    ASSERT_TRUE(read(whole, zv::levelFileVersion).isValid());
    worldtest::ErrorListener errors;
    // Sizes run from 0 to one byte short of the whole, so a cut inside a field and one between two
    // fields are both met.
    for (std::size_t size = 0; size < whole.size(); ++size) {
        const zv::ByteArray cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        // Without clearing, the message of an earlier cut would satisfy the check for a later one.
        errors.clear();
        EXPECT_TRUE(read(cut, zv::levelFileVersion).isNull()) << size;
        EXPECT_TRUE(zv::lastLevelRecordUnreadable()) << size;
        EXPECT_FALSE(errors.text().empty()) << size;
    }
}

TEST_F(AiHintTest, LinksResolveToHintsOnlyAndAreWrittenByTheLinkedHintsCurrentName) {
    Ref<AiHintObject> a = hint("a", zv::hintSeek, Vector4(0, 0, 0, 1));
    Ref<AiHintObject> b = hint("b", zv::hintSeek, Vector4(5, 0, 0, 1));
    Ref<worldtest::TestObject> crate = worldtest::TestObject::make();
    crate->setName("crate");
    crate->addToLevel();
    // One name for each outcome: a hint, an object of another type, a name nobody has, and an
    // empty slot.
    a->linkNames = {"b", "crate", "nobody", ""};
    a->resolveReferences();
    EXPECT_EQ(a->links[0].get(), b.get());
    EXPECT_TRUE(a->links[1].isNull()) << "a crate is no hint";
    EXPECT_TRUE(a->links[2].isNull());
    // Names are cleared whether they were resolved or refused, so a failed link is not looked up
    // again later.
    for (const std::string& name : a->linkNames)
        EXPECT_EQ(name, "");
    // A set link is left alone by a second resolve.
    a->linkNames[0] = "crate";
    a->resolveReferences();
    EXPECT_EQ(a->links[0].get(), b.get());
    EXPECT_EQ(a->linkNames[0], "crate");

    // The link is written from the linked hint's name at that moment, so the record holds b2 and
    // not the leftover crate in linkNames.
    b->setName("b2");
    Ref<AiHintObject> back = read(record(*a, zv::levelFileVersion), zv::levelFileVersion);
    ASSERT_TRUE(back.isValid());
    EXPECT_EQ(back->linkNames[0], "b2");
    EXPECT_EQ(back->linkNames[1], "") << "the refused link is written empty";
}

TEST_F(AiHintTest, TheNextHintTriesEachSetBranchWithItsOwnRoll) {
    Ref<AiHintObject> a = hint("a", zv::hintSeek, Vector4(0, 0, 0, 1));
    Ref<AiHintObject> b[4];
    for (int i = 0; i < 4; ++i)
        b[i] = hint("b" + std::to_string(i), zv::hintSeek, Vector4(float(i), 0, 0, 1));
    EXPECT_TRUE(a->pickNext().isNull()) << "no links: no next hint";
    // A single link in slot 0 is taken each time, whatever the roll.
    a->links[0] = b[0];
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(a->pickNext().get(), b[0].get());

    a->links[1] = b[1];
    a->links[3] = b[3];
    // Slot 0 has chance 0 but still gets draws, because it takes what the other branches leave.
    // Slot 2 has no link and can never come up.
    a->linkChances = {0.0f, 0.5f, 0.0f, 0.5f};
    // A fixed seed makes the counts repeatable.
    zv::globalRandom.state = 12345;
    int counts[4] = {};
    const int draws = 10000;
    for (int i = 0; i < draws; ++i) {
        const Ref<zv::Object> next = a->pickNext();
        for (int k = 0; k < 4; ++k)
            if (next.get() == b[k].get())
                ++counts[k];
    }
    // Branches are tried from the highest slot down. Slot 3 takes 0.5 of the draws, slot 1 takes
    // half of the remaining 0.5, which is 0.25, and slot 0 gets the last 0.25. Trying slot 1 first
    // would swap the shares of 1 and 3.
    EXPECT_NEAR(counts[3] / double(draws), 0.5, 0.02);
    EXPECT_NEAR(counts[1] / double(draws), 0.25, 0.02);
    EXPECT_NEAR(counts[0] / double(draws), 0.25, 0.02);
    EXPECT_EQ(counts[2], 0);

    // Chances at or beyond the ends decide without chance.
    a->linkChances = {0.0f, 1.0f, 0.0f, 0.0f};
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(a->pickNext().get(), b[1].get());
    // Slot 1 fails each roll at -1 and slot 3 at 0, so the choice falls through to slot 0.
    a->linkChances = {1.0f, -1.0f, 0.0f, 0.0f};
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(a->pickNext().get(), b[0].get());
}

TEST_F(AiHintTest, TheAiObjectTurnsInPlaceOrAboutItsOwnAxisAndMovesItsAgent) {
    // The hint stands away from the origin, so a turn that also swung its position about the
    // origin would fail the checks on elements 12 to 14.
    Ref<AiHintObject> a = hint("a", zv::hintNone, Vector4(3, 1, -2, 1));
    zv::Ref<zv::AiEntity> agent = zv::createAiEntity();
    a->setAiEntity(agent);
    // Tilted about x first, so a turn about the world's y axis and one about
    // the object's own y axis differ.
    a->rotateAboutAxis(0, 0.5f, false);
    const zv::Matrix4 tilted = a->getTransform();
    for (bool worldAxes : {true, false}) {
        SCOPED_TRACE(worldAxes);
        // Both turns start from the same tilted matrix; otherwise the second would build on the
        // first.
        a->setTransform(tilted);
        a->rotateAboutAxis(1, 1.0f, worldAxes);
        const zv::Matrix4 m = a->getTransform();
        EXPECT_FLOAT_EQ(m.M[12], 3.0f);
        EXPECT_FLOAT_EQ(m.M[13], 1.0f);
        EXPECT_FLOAT_EQ(m.M[14], -2.0f);
        // About the world's vertical the y axis's height stays; about the
        // object's own y axis the y axis itself stays.
        if (worldAxes) {
            EXPECT_NEAR(m.M[5], tilted.M[5], 1e-5f);
        } else {
            for (int i : {4, 5, 6})
                EXPECT_NEAR(m.M[i], tilted.M[i], 1e-5f);
            // A call that did nothing would also leave the y axis alone, so the x axis has to have
            // moved.
            EXPECT_GT(std::fabs(m.M[0] - tilted.M[0]), 0.1f);
        }
        EXPECT_EQ(agent->getTransform().M[0], m.M[0]) << "the agent follows at once";
    }
    a->setPosition(Vector4(7.25f, -1.5f, 0.125f, 1));
    EXPECT_EQ(a->getPosition().x, 7.25f);
    EXPECT_EQ(a->getPosition().y, -1.5f);
    EXPECT_EQ(a->getPosition().z, 0.125f);
    EXPECT_EQ(agent->getTransform().M[12], 7.25f);
    const zv::Matrix4 before = a->getTransform();
    // Scaling and velocity have no effect on this object: all sixteen matrix elements must stay as
    // they were.
    a->scaleAlongAxis(0, 3.0f);
    a->setVelocity(Vector4(1, 1, 1, 0));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(a->getTransform().M[i], before.M[i]);
    // Each frame the object takes the agent's transform.
    zv::Matrix4 moved = before;
    moved.M[12] = 20.0f;
    // Here the direction is reversed: the agent is moved by itself, and the object catches up only
    // in update.
    agent->setTransform(moved);
    a->update(0.1f);
    EXPECT_EQ(a->getPosition().x, 20.0f);
    EXPECT_FALSE(a->isSavable());
}

} // namespace

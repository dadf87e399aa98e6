// Glue: how the child follows its parent under each flag combination, a
// glue naming one object twice, the level record in its stored versions
// and the saved offset.

#include <gtest/gtest.h>

#include "WorldFixture.h"
#include "core/Stream.h"
#include "world/Event.h"
#include "world/GlueObject.h"
#include "world/LevelFile.h"
#include "world/ObjectFactory.h"

namespace {

using worldtest::TestObject;

// The angle is in degrees, about axis 1. The position goes in after the rotation, straight into
// elements 12 to 14, so the rotation does not turn it.
zv::Matrix4 placed(float degrees, float x, float y, float z) {
    zv::Matrix4 m;
    m.rotateAboutAxis(degrees, 1);
    m.M[12] = x;
    m.M[13] = y;
    m.M[14] = z;
    return m;
}

void expectNear(const zv::Matrix4& a, const zv::Matrix4& b) {
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a.M[i], b.M[i], 1e-5f) << "element " << i;
}

class GlueObjectTest : public worldtest::LevelFixture {
protected:
    // The base fixture has to be set up before the objects join the level. The names given here
    // are the ones the glues use to find their ends.
    void SetUp() override {
        LevelFixture::SetUp();
        parent = TestObject::make();
        child = TestObject::make();
        parent->setName("cart");
        child->setName("crate");
        parent->addToLevel();
        child->addToLevel();
    }
    // The fixed true is the attached flag, so each glue starts out attached and a test that wants
    // it detached has to say so.
    zv::Ref<zv::GlueObject> glue(const std::string& childName, const std::string& parentName, bool keep,
                                 bool translation, bool rotation) {
        zv::Ref<zv::GlueObject> made = worldtest::adopt(new zv::GlueObject);
        made->setup(childName, parentName, true, keep, translation, rotation);
        return made;
    }
    zv::Ref<TestObject> parent, child;
};

// Computes each expected matrix by hand, then links, moves the parent and updates once.
TEST_F(GlueObjectTest, ChildFollowsByTheFlags) {
    const zv::Matrix4 parentStart = placed(30.0f, 1, 2, 3), childStart = placed(0.0f, 4, 2, 3);
    const zv::Matrix4 parentMoved = placed(120.0f, 10, 0, -5);
    zv::Matrix4 rotationOnly = childStart, translationOnly = childStart;
    // These nine elements are the rotation part, so this result keeps the child's place at (4, 2,
    // 3) and takes the parent's turn.
    for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10})
        rotationOnly.M[i] = parentMoved.M[i];
    for (int i : {12, 13, 14})
        translationOnly.M[i] = parentMoved.M[i];
    // The offset is the child as seen from the parent, inverse(parentStart) * childStart, and
    // applying it to the moved parent gives the kept placement. The child starts three units from
    // the parent and must still be three units away after the parent has turned from 30 to 120
    // degrees.
    zv::Matrix4 offset = parentStart, kept;
    offset.invertAffine();
    zv::Matrix4::multiply(offset, offset, childStart);
    zv::Matrix4::multiply(kept, parentMoved, offset);
    struct Case {
        const char* name;
        bool keep, translation, rotation;
        zv::Matrix4 expected;
    } cases[] = {
        {"onto the parent", false, true, true, parentMoved},
        {"translation only", false, true, false, translationOnly},
        {"rotation only", false, false, true, rotationOnly},
        {"keeping the offset", true, true, true, kept},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both objects are put back because the previous case moved them.
        parent->setTransform(parentStart);
        child->setTransform(childStart);
        zv::Ref<zv::GlueObject> g = glue("crate", "cart", c.keep, c.translation, c.rotation);
        // Linking takes the offset, so it has to come before the parent moves; linked afterwards,
        // the glue would keep the wrong distance.
        g->link();
        parent->setTransform(parentMoved);
        g->lateUpdate();
        expectNear(child->getTransform(), c.expected);
    }
}

TEST_F(GlueObjectTest, NothingMovesWithoutBothEndsOrWhileDetached) {
    child->setTransform(placed(0.0f, 4, 2, 3));
    parent->setTransform(placed(0.0f, 9, 9, 9));
    // Gluing an object to itself is undone on resolving: the child's name is emptied and no child
    // is set.
    zv::Ref<zv::GlueObject> self = glue("crate", "crate", false, true, true);
    self->resolveReferences();
    EXPECT_TRUE(self->getChildName().empty());
    EXPECT_TRUE(self->getChild().isNull());
    zv::Ref<zv::GlueObject> missing = glue("crate", "nobody", false, true, true);
    missing->resolveReferences();
    zv::Ref<zv::GlueObject> real = glue("crate", "cart", false, true, true);
    // Deactivating comes before link, so neither link nor the update may move the child, which
    // stays at x = 4.
    real->handleEvent(zv::EventFactory::create(zv::eventDeactivate), zv::eventDeactivate);
    real->link();
    real->lateUpdate();
    EXPECT_FLOAT_EQ(child->getPosition().x, 4.0f);
    real->handleEvent(zv::EventFactory::create(zv::eventActivate), zv::eventActivate);
    // Activating is enough to resume: the existing link is used and the child jumps to the
    // parent's x = 9.
    real->lateUpdate();
    EXPECT_FLOAT_EQ(child->getPosition().x, 9.0f);
}

TEST_F(GlueObjectTest, LevelRecordRoundTripsAndOldRecordsFollowBoth) {
    zv::Ref<zv::GlueObject> g = glue("crate", "cart", true, false, true);
    // The two follow flags are stored from version 65 on. For 64 their two bytes are cut from the
    // end of the record, and the reader has to follow both, so the false translation flag written
    // by g comes back true.
    struct Case {
        int version;
        std::size_t cut;
        bool translation;
    } cases[] = {{zv::levelFileVersion, 0, false}, {65, 0, false}, {64, 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        zv::ByteArray bytes;
        zv::MemWriteStream out(&bytes);
        out.setVersion(c.version);
        ASSERT_TRUE(g->writeLevel(out));
        bytes.resize(bytes.size() - c.cut);
        zv::MemReadStream in(&bytes);
        in.setVersion(c.version);
        zv::Ref<zv::Object> back = zv::createLevelObject(zv::GlueObject::kind, in);
        ASSERT_TRUE(back.isValid());
        worldtest::madeObjects().push_back(back);
        // The record must be used up exactly, since in a level the next object starts right behind
        // it.
        EXPECT_EQ(in.tell(), static_cast<int>(bytes.size()));
        auto& read = dynamic_cast<zv::GlueObject&>(*back);
        EXPECT_EQ(read.getChildName(), "crate");
        EXPECT_EQ(read.getParentName(), "cart");
        EXPECT_TRUE(read.isAttached());
        EXPECT_TRUE(read.keepsOffset());
        EXPECT_EQ(read.followsTranslation(), c.translation);
        EXPECT_TRUE(read.followsRotation());
        // A shortened record cannot match when written again, because the writer puts the two
        // flags back.
        if (c.cut == 0) {
            zv::ByteArray again;
            zv::MemWriteStream againOut(&again);
            againOut.setVersion(c.version);
            ASSERT_TRUE(read.writeLevel(againOut));
            EXPECT_EQ(again, bytes);
        }
    }
    zv::ByteArray cut;
    zv::MemWriteStream cutOut(&cut);
    cutOut.setVersion(zv::levelFileVersion);
    g->writeLevel(cutOut);
    // Three bytes short, the record ends too early even at the current version.
    cut.resize(cut.size() - 3);
    zv::MemReadStream cutIn(&cut);
    // The stream's name is part of the expected message, so it is set before reading.
    cutIn.setName("levels/glue.lvl");
    cutIn.setVersion(zv::levelFileVersion);
    worldtest::ErrorListener errors;
    EXPECT_TRUE(zv::createLevelObject(zv::GlueObject::kind, cutIn).isNull());
    EXPECT_TRUE(errors.contains("Glue: levels/glue.lvl: file ends inside a glue's record\n"));
}

// The state is the base object's part, one attached byte and, while attached, the offset matrix.
TEST_F(GlueObjectTest, SavedStateCarriesTheOffsetOnlyWhileGlued) {
    parent->setTransform(placed(0.0f, 0, 0, 0));
    child->setTransform(placed(0.0f, 0, 5, 0));
    zv::Ref<zv::GlueObject> g = glue("crate", "cart", true, true, true);
    g->link();
    zv::ByteArray glued, detached, head;
    zv::MemWriteStream gluedOut(&glued), detachedOut(&detached), headOut(&head);
    ASSERT_TRUE(g->writeState(gluedOut));
    // The qualified call writes the base part alone, which gives the length the other two are
    // measured against.
    ASSERT_TRUE(g->Object::writeState(headOut));
    g->setAttached(false);
    ASSERT_TRUE(g->writeState(detachedOut));
    EXPECT_EQ(detached.size(), head.size() + 1);
    EXPECT_EQ(detached.back(), 0);
    // 64 bytes are the sixteen four-byte elements of the offset.
    EXPECT_EQ(glued.size(), head.size() + 1 + 64);

    // The restored offset wins over the one taken at link time.
    zv::Ref<zv::GlueObject> restored = glue("crate", "cart", true, true, true);
    zv::MemReadStream in(&glued);
    ASSERT_TRUE(restored->readState(in));
    // With the parent at the origin, an offset taken now would be 9. Ending at 5 shows that link
    // kept the restored one, so the state has to be read before linking.
    child->setTransform(placed(0.0f, 0, 9, 0));
    restored->link();
    restored->lateUpdate();
    EXPECT_FLOAT_EQ(child->getPosition().y, 5.0f);
}

} // namespace

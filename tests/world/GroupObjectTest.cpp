// Object groups: members, bounds, far groups, visible sets and the record.

#include <gtest/gtest.h>

#include <cmath>

#include "WorldFixture.h"
#include "core/Stream.h"
#include "render/ConvexHull.h"
#include "scene/Culling.h"
#include "scene/VisibleSet.h"
#include "tests/support/LogCapture.h"
#include "world/GroupObject.h"
#include "world/LevelFile.h"
#include "world/ObjectFactory.h"

namespace {

using worldtest::ErrorListener;

// Counted outside the trees because the group makes the calls on its members, and the tests want
// the total. SetUp clears both counters for each test.
int visibleUpdates = 0;
int setAdds = 0;

// A stand-in tree: the object head is its whole record.
class Tree : public worldtest::TestObject {
public:
    // Takes the kind a group expects of its trees, so that reading a group's record leads to the
    // factory registered in SetUp.
    zv::ObjectKind getKind() const override { return zv::GroupObject::treeKind; }
    // Counts the call and does nothing else, so the totals show exactly what the group passed on.
    void updateVisible(float) override { ++visibleUpdates; }
    void addToVisibleSet(zv::VisibleSet&) override { ++setAdds; }
    static zv::Ref<zv::Object> read(zv::FileReadStream& in) { return zv::makeFromLevel<Tree>(in); }
};

class GroupObjectTest : public worldtest::LevelFixture {
protected:
    void SetUp() override {
        LevelFixture::SetUp();
        zv::registerLevelFactory(zv::GroupObject::treeKind, Tree::read);
        visibleUpdates = setAdds = 0;
    }
    void TearDown() override {
        // The factory table outlives the fixture, so the entry is removed before the base is torn
        // down; otherwise later tests would still build this Tree.
        zv::registerLevelFactory(zv::GroupObject::treeKind, nullptr);
        LevelFixture::TearDown();
    }
    // Places a sphere on the x axis. The tree is given a reference to itself as its handle, which
    // is what copyHandle returns for it. It is not registered for cleanup here; a group that takes
    // it ends it.
    static zv::Ref<zv::Object> tree(float x, float r) {
        zv::Ref<zv::Object> t(new Tree);
        t->setHandle(t);
        t->centre = zv::Vector4(x, 0.0f, 0.0f, 1.0f);
        t->radius = r;
        return t;
    }
};

TEST_F(GroupObjectTest, EmptyGroupStandsForItselfWithAWarning) {
    zv::Ref<zv::GroupObject> group = zv::GroupObject::create();
    group->computeBounds();
    // Without members there is nothing to measure, so a fixed radius applies.
    EXPECT_EQ(group->radius, 10.0f);
    // Capturing starts here, so the text holds just what copyHandle reports.
    zv::test::LogCapture warnings(zv::warningLog);
    EXPECT_EQ(group->copyHandle().get(), group.get());
    EXPECT_EQ(warnings.text(), "Empty group returned as target object\n");

    zv::Ref<zv::Object> first = tree(0.0f, 1.0f);
    first->setName("oak");
    EXPECT_TRUE(group->addMember(first));
    // Adding the same object twice is refused, which keeps it from being updated, drawn or deleted
    // twice.
    EXPECT_FALSE(group->addMember(first));
    // Joining a group clears the member's own name.
    EXPECT_EQ(first->getName(), "");
    EXPECT_EQ(group->copyHandle().get(), first.get());
    // Deleting the group deletes its trees, and the reference held here turns null instead of
    // dangling.
    group.deleteObject();
    EXPECT_TRUE(first.isNull()) << "members end with their group";
}

// The spheres span -1 to 1, 8 to 12 and -4 to 12 on the x axis, so a small sphere at the far side
// and one that contains the others are both tried.
TEST_F(GroupObjectTest, BoundsHoldEveryMember) {
    zv::Ref<zv::GroupObject> group = zv::GroupObject::create();
    for (auto [x, r] : {std::pair{0.0f, 1.0f}, std::pair{10.0f, 2.0f}, std::pair{4.0f, 8.0f}})
        group->addMember(tree(x, r));
    group->computeBounds();
    for (zv::Object* member : group->members()) {
        const float d = std::fabs(member->centre.x - group->centre.x);
        // A member is inside when its centre distance plus its radius fits the group's radius; the
        // small slack allows for float rounding. This does not demand the tightest sphere.
        EXPECT_LE(d + member->radius, group->radius + 1e-4f);
    }
    EXPECT_EQ(group->getPosition().x, group->centre.x);
    group.deleteObject();
}

// Runs three frames with visibility 1, 1 and 2. The trees are updated in the first and third,
// where the value changes, so the total goes 2, 2, 4.
TEST_F(GroupObjectTest, AFarUnchangedGroupLeavesItsMembersAlone) {
    zv::Ref<zv::GroupObject> group = zv::GroupObject::create();
    group->addMember(tree(0.0f, 1.0f));
    group->addMember(tree(2.0f, 1.0f));
    group->setFar(true);
    // Moves to a new frame, so that the next raiseVisibility belongs to it and not to the frame
    // before.
    ++zv::worldFrameCount;
    group->raiseVisibility(1);
    group->updateVisible(0.1f);
    EXPECT_EQ(visibleUpdates, 2) << "the count changed from none";
    group->setFar(true);
    ++zv::worldFrameCount;
    group->raiseVisibility(1);
    group->updateVisible(0.1f);
    EXPECT_EQ(visibleUpdates, 2);
    group->setFar(true);
    ++zv::worldFrameCount;
    group->raiseVisibility(2);
    group->updateVisible(0.1f);
    EXPECT_EQ(visibleUpdates, 4);
    EXPECT_EQ(group->members()[0]->getVisibility(), 2);

    // Wholly visible and near: every member joins the visible set.
    group->setFar(false);
    zv::VisibleSet set;
    group->addToVisibleSet(set);
    EXPECT_EQ(setAdds, 2);
    group.deleteObject();
}

// A scene of no rooms whose one separately culled object is the group.
class GroupOnlyScene : public zv::CullingScene {
public:
    explicit GroupOnlyScene(zv::Cullable& group) : mGroup(group) {}
    // With no rooms, the group can be reached only as a separately culled object.
    std::uint32_t getRoomCount() const override { return 0; }
    zv::CullingRoom* getCullingRoom(std::uint32_t) const override { return nullptr; }
    zv::CullingRoom* findRoomAt(const zv::Vector4&) const override { return nullptr; }
    std::uint32_t getSeparateCount() const override { return 1; }
    zv::Cullable* getSeparate(std::uint32_t) const override { return &mGroup; }
    zv::Cullable* getPlayer() const override { return nullptr; }
    // Follows the counter the test advances, so the culling pass and the group agree on the frame.
    std::int32_t getFrameNumber() const override { return zv::worldFrameCount; }

private:
    // Borrowed, so the group has to outlive the scene.
    zv::Cullable& mGroup;
};

// The culling pass hands its view to a partly visible near group, which
// tests its members against it: only those in view are drawn.
TEST_F(GroupObjectTest, APartlyVisibleGroupDrawsOnlyTheMembersInView) {
    zv::Ref<zv::GroupObject> group = zv::GroupObject::create();
    zv::Ref<zv::Object> seen = tree(0.0f, 1.0f), hidden = tree(200.0f, 1.0f);
    // Both trees are 50 units ahead. A 60 degree view reaches about 29 units to each side there,
    // so x = 0 is in view and x = 200 far outside.
    seen->centre.z = hidden->centre.z = -50.0f;
    group->addMember(seen);
    group->addMember(hidden);
    // Has to follow the change of the centres, since the bounds are computed from them.
    group->computeBounds();

    zv::Matrix4 projection, eye;
    zv::buildPerspectiveMatrix(projection, 60.0, 1.0, 1.0, 1000.0);
    zv::frustum view;
    view.setFromView(projection, zv::Matrix4(), &eye);
    // 1 means that the sphere is partly in view. Any other result would bypass the member tests
    // this case is about, so the test stops here.
    ASSERT_EQ(view.classifySphere(group->centre, group->radius), 1) << "the group crosses the view";

    // The scene is global and the new one lives on this stack frame, so the old one is put back
    // right after the pass.
    zv::CullingScene* previous = zv::getCullingScene();
    GroupOnlyScene scene(*group);
    zv::setCullingScene(&scene);
    ++zv::cullingPass;
    ++zv::worldFrameCount;
    zv::VisibleSet set;
    zv::gatherVisibleObjects({}, {}, set, view);
    zv::setCullingScene(previous);

    // Visibility is 0 for out of view, 1 for partly and 2 for wholly in view, so the members get
    // their own results and not the group's.
    EXPECT_EQ(group->getVisibility(), 1);
    EXPECT_EQ(seen->getVisibility(), 2);
    EXPECT_EQ(hidden->getVisibility(), 0);
    EXPECT_EQ(setAdds, 1);
    group.deleteObject();
}

TEST_F(GroupObjectTest, RecordRoundTripsAndAnUnsupportedMemberFailsIt) {
    zv::Ref<zv::GroupObject> group = zv::GroupObject::create();
    group->addMember(tree(0.0f, 1.0f));
    group->addMember(tree(5.0f, 1.0f));
    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    out.setVersion(zv::levelFileVersion);
    ASSERT_TRUE(group->writeLevel(out));
    // Deleted before reading, so the new group can come from nothing but the bytes.
    group.deleteObject();

    zv::MemReadStream in(&bytes);
    in.setVersion(zv::levelFileVersion);
    zv::Ref<zv::Object> back = zv::createLevelObject(zv::GroupObject::kind, in);
    ASSERT_TRUE(back.isValid());
    // Reading has to consume the end marker too, or the next record in a level would start four
    // bytes early.
    EXPECT_EQ(in.tell(), static_cast<int>(bytes.size()));
    EXPECT_EQ(static_cast<zv::GroupObject&>(*back).members().size(), 2u);
    back.deleteObject();

    // The end marker becomes kind 4.
    zv::ByteArray bad = bytes;
    // The marker is the record's last four bytes, low byte first. After two good trees the reader
    // meets kind 4 where it expects another member or the end.
    bad[bad.size() - 4] = 4;
    bad[bad.size() - 3] = bad[bad.size() - 2] = bad[bad.size() - 1] = 0;
    ErrorListener errors;
    zv::MemReadStream badIn(&bad);
    badIn.setVersion(zv::levelFileVersion);
    EXPECT_TRUE(zv::createLevelObject(zv::GroupObject::kind, badIn).isNull());
    // A null result is not the whole check: the loader must also flag the record as unreadable.
    EXPECT_TRUE(zv::lastLevelRecordUnreadable());
    // Compares the whole text, so a second message would fail the test as well.
    EXPECT_EQ(errors.text(), "GroupObject encountered an unsupported object type (shit)!\n");
}

} // namespace

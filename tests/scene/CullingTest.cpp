// The culling passes over a small made-up level: rooms, objects and a player
// that only count what is asked of them.

#include "scene/Culling.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Matrix.h"
#include "render/LevelOfDetail.h"
#include "render/RenderGlobals.h"
#include "scene/VisibleSet.h"

namespace {

using zv::Cullable;
using zv::CullingRoom;
using zv::Ref;
using zv::Room;
using zv::Vector4;

class Thing : public Cullable {
public:
    Thing(float x, float y, float z, float r, std::int32_t k = 1) : kind(k) {
        centre = Vector4(x, y, z, 1.0f);
        radius = r;
    }
    std::int32_t getKind() const override { return kind; }
    void addToVisibleSet(zv::VisibleSet& set) override {
        ++added;
        lastSet = &set;
    }
    void markGroupMembers(const zv::frustum&) override { ++groupMarks; }
    std::uint32_t getGroupMemberCount() const override { return static_cast<std::uint32_t>(members.size()); }
    Cullable* getGroupMember(std::uint32_t i) const override { return members[i]; }

    std::int32_t kind;
    int added = 0;
    int groupMarks = 0;
    zv::VisibleSet* lastSet = nullptr;
    std::vector<Thing*> members;
};

class FakeRoom : public CullingRoom {
public:
    FakeRoom(float x, float y, float z, float r) : self(x, y, z, r, 2), room(new Room) { room->cullingOwner = this; }
    ~FakeRoom() override { room->cullingOwner = nullptr; }
    Cullable& getCullingObject() override { return self; }
    Ref<Room> getRoom() const override { return room; }
    // Registers a detail object (only the full list) or a plain one.
    void add(Thing& t, bool detail = false) {
        drawnObjects.append(&t);
        if (!detail)
            farDrawnObjects.append(&t);
    }
    Thing self;
    Ref<Room> room;
};

class FakeScene : public zv::CullingScene {
public:
    std::uint32_t getRoomCount() const override { return static_cast<std::uint32_t>(rooms.size()); }
    CullingRoom* getCullingRoom(std::uint32_t i) const override { return rooms[i]; }
    CullingRoom* findRoomAt(const Vector4& p) const override {
        for (FakeRoom* r : rooms)
            if (zv::sphereWithinRange(r->self.centre, r->self.radius, p, 0.0f))
                return r;
        return nullptr;
    }
    std::uint32_t getSeparateCount() const override { return static_cast<std::uint32_t>(separate.size()); }
    Cullable* getSeparate(std::uint32_t i) const override { return separate[i]; }
    Cullable* getPlayer() const override { return player; }
    std::int32_t getFrameNumber() const override { return frame; }

    std::vector<FakeRoom*> rooms;
    std::vector<Thing*> separate;
    Thing* player = nullptr;
    std::int32_t frame = 5;
};

// A camera at the origin looking down -z with a 90 degree square view: the
// view holds the points with |x| <= -z and |y| <= -z.
class CullingTest : public ::testing::Test {
protected:
    void SetUp() override {
        zv::Matrix4 projection, view, camera;
        zv::buildPerspectiveMatrix(projection, 90.0, 1.0, 0.5, 1000.0);
        view.setIdentity();
        camera.setIdentity();
        frustum.setFromView(projection, view, &camera);
        zv::setCameraPosition(Vector4(0, 0, 0, 1));
        zv::setCullingScene(&scene);
        zv::levelOfDetail.farRoomDistanceSquared = 640000.0f;
    }
    void TearDown() override { zv::setCullingScene(nullptr); }

    FakeRoom& room(float x, float y, float z, float r) {
        rooms.push_back(std::make_unique<FakeRoom>(x, y, z, r));
        scene.rooms.push_back(rooms.back().get());
        return *rooms.back();
    }
    void gather() {
        inside.clear();
        crossing.clear();
        zv::classifyRooms(zv::findCameraRoom(frustum), frustum, inside, crossing);
        zv::gatherVisibleObjects(inside, crossing, set, frustum);
    }

    zv::frustum frustum;
    FakeScene scene;
    std::vector<std::unique_ptr<FakeRoom>> rooms;
    std::vector<Room*> inside, crossing;
    zv::VisibleSet set;
};

TEST_F(CullingTest, RoomsAreClassifiedInLevelOrder) {
    FakeRoom& behind = room(0, 0, 50, 10);       // behind the eye
    FakeRoom& whole = room(0, 0, -100, 10);      // wholly in view
    FakeRoom& straddling = room(0, 0, -5, 20);   // holds the eye
    FakeRoom& side = room(100, 0, -50, 10);      // off to the right
    FakeRoom& secondWhole = room(5, 5, -60, 10); // in view
    gather();
    EXPECT_EQ(inside, (std::vector<Room*>{whole.room.get(), secondWhole.room.get()}));
    EXPECT_EQ(crossing, (std::vector<Room*>{straddling.room.get()}));
    EXPECT_TRUE(zv::findCameraRoom(frustum) == straddling.room);
    // Rooms add themselves at their level; the others stay unseen.
    EXPECT_EQ(whole.self.visibilityIn(scene.frame), 2);
    EXPECT_EQ(straddling.self.visibilityIn(scene.frame), 1);
    EXPECT_EQ(behind.self.visibilityIn(scene.frame), 0);
    EXPECT_EQ(side.self.added, 0);
    EXPECT_EQ(whole.self.added, 1);
}

TEST_F(CullingTest, AnObjectInTwoRoomsIsTestedAndAddedOnce) {
    FakeRoom& a = room(-10, 0, -10, 30); // both cross the view's sides
    FakeRoom& b = room(10, 0, -10, 30);
    Thing shared(0, 0, -20, 1);
    Thing rejected(0, 0, 20, 1); // behind the eye
    a.add(shared);
    b.add(shared);
    a.add(rejected);
    b.add(rejected);
    const std::int32_t pass = zv::cullingPass;
    gather();
    ASSERT_EQ(crossing.size(), 2u);
    EXPECT_EQ(shared.added, 1);
    EXPECT_EQ(shared.visibilityIn(scene.frame), 2);
    EXPECT_EQ(rejected.added, 0);
    EXPECT_EQ(rejected.visibilityIn(scene.frame), 0);
    // Both carry the pass's stamp; the counter moved on.
    EXPECT_EQ(shared.visibilityPass, pass);
    EXPECT_EQ(rejected.visibilityPass, pass);
    EXPECT_EQ(zv::cullingPass, pass + 1);

    // The next pass considers them again.
    gather();
    EXPECT_EQ(shared.added, 2);
}

TEST_F(CullingTest, AnInsideRoomAddsItsObjectsWithoutASphereTest) {
    FakeRoom& whole = room(0, 0, -100, 10);
    FakeRoom& straddling = room(0, 0, -5, 20);
    // Registered in the inside room although its sphere is out of view: the
    // room's classification stands for its objects.
    Thing stray(0, 0, 500, 1);
    whole.add(stray);
    // The same kind of object in a crossing room is tested and left out.
    Thing strayCrossing(0, 0, 500, 1);
    straddling.add(strayCrossing);
    gather();
    EXPECT_EQ(stray.added, 1);
    EXPECT_EQ(stray.visibilityIn(scene.frame), 2);
    EXPECT_EQ(strayCrossing.added, 0);
}

TEST_F(CullingTest, ThePlayerIsAlwaysAddedAndOnlyOnce) {
    Thing player(0, 0, 50, 1, 6); // behind the eye
    scene.player = &player;
    gather();
    EXPECT_EQ(player.added, 1);
    EXPECT_EQ(player.visibilityIn(scene.frame), 2);

    // In view and registered in a room: the room's pass adds it, the
    // player step does not add it again.
    ++scene.frame;
    FakeRoom& straddling = room(0, 0, -5, 20);
    player.centre = Vector4(0, 0, -10, 1);
    straddling.add(player);
    gather();
    EXPECT_EQ(player.added, 2);

    // A new frame and out of view again: added by the player step alone.
    ++scene.frame;
    player.centre = Vector4(0, 0, 50, 1);
    gather();
    EXPECT_EQ(player.added, 3);
}

TEST_F(CullingTest, FarRoomsGiveTheirReducedListsAndSeparateObjectsAreTested) {
    FakeRoom& near = room(0, 0, -500, 100);
    FakeRoom& far = room(0, 0, -900, 100);
    Thing nearDetail(0, 0, -500, 1), farDetail(0, 0, -900, 1), farPlain(0, 0, -890, 1);
    near.add(nearDetail, true);
    far.add(farDetail, true);
    far.add(farPlain);
    Thing everywhereSeen(0, 0, -30, 1, 1), everywhereUnseen(0, 50, 10, 1);
    Thing group(0, 0, -40, 2, zv::groupObjectKind);
    scene.separate = {&everywhereSeen, &everywhereUnseen, &group};
    gather();
    EXPECT_EQ(nearDetail.added, 1);
    EXPECT_EQ(farDetail.added, 0);
    EXPECT_EQ(farPlain.added, 1);
    EXPECT_EQ(everywhereSeen.added, 1);
    EXPECT_EQ(everywhereUnseen.added, 0);
    EXPECT_EQ(group.added, 1);
    EXPECT_EQ(group.groupMarks, 1);

    // Halving the far-room distance makes the near room far too.
    zv::levelOfDetail.farRoomDistanceSquared = 400.0f * 400.0f;
    gather();
    EXPECT_EQ(nearDetail.added, 1);
}

// The whole level for a frame drawn unseen: rooms behind the eye and far
// rooms' detail objects too, separate objects out of view, each once, and
// the player once; group members are marked with their group.
TEST_F(CullingTest, TheWholeLevelPassAddsEveryObjectOnce) {
    FakeRoom& behind = room(0, 0, 120, 40);
    FakeRoom& far = room(0, 0, -900, 100);
    Thing behindObject(0, 0, 120, 1), farDetail(0, 0, -900, 1), shared(0, 0, 100, 1);
    behind.add(behindObject);
    behind.add(shared);
    far.add(farDetail, true);
    far.add(shared);
    Thing separateUnseen(0, 50, 10, 1), group(0, 0, 200, 2, zv::groupObjectKind), player(0, 0, 0, 1);
    scene.separate = {&separateUnseen, &group};
    scene.player = &player;
    zv::gatherEveryObject(set, frustum);
    for (const Thing* thing : {&behind.self, &far.self, &behindObject, &farDetail, &shared, &separateUnseen, &group,
                               &player})
        EXPECT_EQ(thing->added, 1) << "the object at z = " << thing->centre.z;
    EXPECT_EQ(group.groupMarks, 1);
    EXPECT_GT(behindObject.visibilityIn(scene.frame), 0);
    // The next frame's ordinary pass leaves out what is out of view and the
    // far room's detail.
    ++scene.frame;
    gather();
    EXPECT_EQ(behindObject.added, 1);
    EXPECT_EQ(farDetail.added, 1);
    EXPECT_EQ(separateUnseen.added, 1);
    EXPECT_EQ(player.added, 2);
    scene.player = nullptr;
}

TEST_F(CullingTest, WithoutAScenePassesFindNothing) {
    zv::setCullingScene(nullptr);
    const std::int32_t pass = zv::cullingPass;
    gather();
    EXPECT_TRUE(inside.empty());
    EXPECT_TRUE(crossing.empty());
    EXPECT_TRUE(zv::findCameraRoom(frustum).isNull());
    zv::gatherShadowCasters(set, frustum, Vector4(0, -1, 0, 0), 300.0f);
    EXPECT_EQ(zv::cullingPass, pass + 2);
}

TEST_F(CullingTest, ShadowCastersWithinTheHullAndTheDistance) {
    FakeRoom& ahead = room(0, 0, -50, 60);
    FakeRoom& behind = room(0, 0, 120, 40);
    FakeRoom& far = room(0, 0, -2000, 40);
    Thing inView(0, 0, -40, 1), outOfView(0, 0, 100, 1), pastRange(0, 0, -330, 1), farObject(0, 0, -2000, 1);
    ahead.add(inView);
    ahead.add(pastRange);
    behind.add(outOfView);
    far.add(farObject);
    struct Case {
        const char* what;
        Vector4 light;
        int inView, outOfView;
    } cases[] = {
        // E - L lies in view: the hull is the view's four planes, so the
        // room behind the eye and its objects are left out.
        {"from behind the eye", Vector4(0, 0, 1, 0), 1, 0},
        // Shining along the view: no silhouette planes, so every room in
        // range passes.
        {"along the view", Vector4(0, 0, -1, 0), 1, 1},
    };
    for (const Case& c : cases) {
        zv::VisibleSet shadows;
        inView.added = outOfView.added = pastRange.added = farObject.added = 0;
        ahead.self.added = behind.self.added = far.self.added = 0;
        const std::int32_t frameSeen = inView.visibleFrame;
        zv::gatherShadowCasters(shadows, frustum, c.light, 300.0f);
        EXPECT_EQ(inView.added, c.inView) << c.what;
        EXPECT_EQ(outOfView.added, c.outOfView) << c.what;
        EXPECT_EQ(behind.self.added, c.outOfView) << c.what;
        EXPECT_EQ(ahead.self.added, 1) << c.what;
        EXPECT_EQ(pastRange.added, 0) << c.what;
        EXPECT_EQ(far.self.added, 0) << c.what;
        EXPECT_EQ(farObject.added, 0) << c.what;
        // The shadow pass changes no visibility.
        EXPECT_EQ(inView.visibleFrame, frameSeen) << c.what;
        EXPECT_EQ(inView.lastSet, &shadows) << c.what;
    }
}

TEST_F(CullingTest, ShadowPassAddsTheMembersOfGroupsThatCast) {
    // Half in view: the group's room crosses the hull, so members are tested.
    FakeRoom& r = room(0, 0, -10, 30);
    Thing group(0, 0, -20, 40, zv::groupObjectKind);
    Thing inside(0, 0, -20, 1), outside(0, 0, 60, 1);
    group.members = {&inside, &outside};
    r.add(group);
    zv::gatherShadowCasters(set, frustum, Vector4(0, 0, 1, 0), 300.0f);
    EXPECT_EQ(group.added, 0);
    EXPECT_EQ(inside.added, 1);
    EXPECT_EQ(outside.added, 0);
}

TEST(SphereWithinRange, IsStrict) {
    const Vector4 p(0, 0, 0, 1);
    EXPECT_TRUE(zv::sphereWithinRange(Vector4(9.9f, 0, 0, 1), 1.0f, p, 9.0f));
    EXPECT_FALSE(zv::sphereWithinRange(Vector4(10, 0, 0, 1), 1.0f, p, 9.0f)); // touching
    EXPECT_FALSE(zv::sphereWithinRange(Vector4(0, 20, 0, 1), 1.0f, p, 9.0f));
}

} // namespace

/*
 * Chooses, for one view, which rooms and objects are drawn or cast shadows, and puts them into a
 * visible set. The room pass sorts rooms into an inside and a crossing vector; the object pass
 * walks these two, raises visibility levels and fills the set, while the shadow pass takes its
 * rooms straight from the scene. The passes share the installed scene and one counter: an object
 * stamped with the counter's value is skipped, and the counter is raised as a pass ends.
 * setCullingScene has to come first, since without a scene the passes put nothing into the set.
 */
#include "scene/Culling.h"

#include "core/ConsoleVariable.h"
#include "render/LevelOfDetail.h"
#include "render/RenderGlobals.h"
#include "scene/VisibleSet.h"

namespace zv {

// Starts at 1 because a new Cullable carries stamp 0, so an object that no pass has met yet never
// looks already handled.
std::int32_t cullingPass = 1;

namespace {

CullingScene* currentScene = nullptr;

// Made on first use rather than at program start, and returned by reference so that setCameraRoom
// can assign through it.
Ref<Room>& cameraRoomHandle() {
    static Ref<Room> room;
    return room;
}

float squaredDistance(const Vector4& a, const Vector4& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// Tests, stamps, raises and adds one object met in a crossing room or on
// the separately culled list.
inline void gatherTested(Cullable& object, VisibleSet& set, const frustum& view, std::int32_t frame,
                         std::int32_t pass) {
    // An object registered in several rooms comes by once per room; the first meeting settles it
    // for the whole pass.
    if (object.visibilityPass == pass)
        return;
    // Stamped before the test, so that an object which fails is not tested again from the next
    // room that lists it.
    object.visibilityPass = pass;
    const int c = view.classifySphere(object.centre, object.radius);
    if (c <= 0)
        return;
    object.raiseVisibility(c, frame);
    if (object.getKind() == groupObjectKind)
        object.markGroupMembers(view);
    object.addToVisibleSet(set);
}

} // namespace

void setCullingScene(CullingScene* scene) {
    currentScene = scene;
}

CullingScene* getCullingScene() {
    return currentScene;
}

// Compares squares and so needs no root. With radius 2 and range 10 the reach is 12: a squared
// distance of 143 passes, 144 does not. The sum of radius and range must not be negative, because
// squaring loses the sign.
bool sphereWithinRange(const Vector4& centre, float radius, const Vector4& point, float range) {
    const float reach = radius + range;
    return reach * reach > squaredDistance(centre, point);
}

void setCameraRoom(const Ref<Room>& room) {
    cameraRoomHandle() = room;
}

Ref<Room> getCameraRoom() {
    return cameraRoomHandle();
}

Ref<Room> findCameraRoom(const frustum& view) {
    if (!currentScene)
        return {};
    CullingRoom* room = currentScene->findRoomAt(view.getEye());
    return room ? room->getRoom() : Ref<Room>();
}

void classifyRooms(Ref<Room> cameraRoom, const frustum& view, std::vector<Room*>& insideRooms,
                   std::vector<Room*>& crossingRooms) {
    // Kept for the console; the classification does not read it.
    static float extraRoomHeight = 200.0f;
    // The initialiser runs once, on the first call, so the name is bound a single time. The
    // variable is static too, which keeps the bound address valid after the return.
    static const bool registered = [] {
        bindConsoleVariable("vis.extraroomheight", &extraRoomHeight);
        return true;
    }();
    (void)registered;

    // The vectors are appended to and not cleared, so rooms left from an earlier view would stay
    // in front of the new ones.
    insideRooms.reserve(128);
    crossingRooms.reserve(128);
    // Releases this function's own copy of the handle; the caller's handle stays as it was.
    cameraRoom.release();
    if (!currentScene)
        return;
    const std::uint32_t count = currentScene->getRoomCount();
    for (std::uint32_t i = 0; i < count; ++i) {
        CullingRoom* room = currentScene->getCullingRoom(i);
        if (!room)
            continue;
        const Cullable& object = room->getCullingObject();
        const int c = view.classifySphere(object.centre, object.radius);
        if (c <= 0)
            continue;
        // The vectors receive plain pointers and hold no reference, so the rooms must stay alive
        // until the object pass has walked them.
        Room* r = room->getRoom().get();
        if (!r)
            continue;
        if (c == sphereInside)
            insideRooms.push_back(r);
        else
            crossingRooms.push_back(r);
    }
}

namespace {

// Stamps, raises and adds one object that needs no test: it lies in a room
// wholly inside the frustum, or the whole level is gathered.
void gatherUntested(Cullable& object, VisibleSet& set, const frustum& view, std::int32_t frame,
                    std::int32_t pass) {
    if (object.visibilityPass == pass)
        return;
    object.visibilityPass = pass;
    object.raiseVisibility(sphereInside, frame);
    if (object.getKind() == groupObjectKind)
        object.markGroupMembers(view);
    object.addToVisibleSet(set);
}

// The object pass; everything: each room's full list, far or near, and the
// separately culled objects untested.
void gatherObjects(const std::vector<Room*>& insideRooms, const std::vector<Room*>& crossingRooms,
                   VisibleSet& set, const frustum& view, bool everything) {
    // Read once, so that the whole pass stamps with one value; the counter itself moves on only at
    // the exits.
    const std::int32_t pass = cullingPass;
    if (!currentScene) {
        ++cullingPass;
        return;
    }
    const std::int32_t frame = currentScene->getFrameNumber();
    const Vector4 camera = *getCameraPosition();
    // Kept squared to match squaredDistance. The distance runs from the renderer's camera
    // position, not from the frustum's eye.
    const float farSquared = levelOfDetail.farRoomDistanceSquared;

    // The objects of a far room are its reduced list: detail objects are
    // left out.
    auto listOf = [&](CullingRoom& room, const Cullable& owner) -> const Array<Cullable*>& {
        return everything || squaredDistance(camera, owner.centre) < farSquared ? room.drawnObjects
                                                                                : room.farDrawnObjects;
    };

    // Crossing rooms go first. An object that also lies in an inside room is therefore tested and
    // gets its true level, and the inside loop then finds it stamped and passes over it.
    for (Room* r : crossingRooms) {
        CullingRoom* room = r ? r->cullingOwner : nullptr;
        if (!room)
            continue;
        Cullable& owner = room->getCullingObject();
        // The room object is raised without a test of its own, as classifyRooms has already placed
        // its sphere. raiseVisibility keeps the larger level when an earlier pass of the same
        // frame reached a higher one.
        owner.raiseVisibility(sphereCrossing, frame);
        owner.addToVisibleSet(set);
        const Array<Cullable*>& objects = listOf(*room, owner);
        for (std::uint32_t i = 0; i < objects.size(); ++i)
            gatherTested(*objects[i], set, view, frame, pass);
    }

    // A room wholly inside the frustum holds nothing that could fail the
    // test.
    for (Room* r : insideRooms) {
        CullingRoom* room = r ? r->cullingOwner : nullptr;
        if (!room)
            continue;
        Cullable& owner = room->getCullingObject();
        owner.raiseVisibility(sphereInside, frame);
        owner.addToVisibleSet(set);
        const Array<Cullable*>& objects = listOf(*room, owner);
        for (std::uint32_t i = 0; i < objects.size(); ++i)
            gatherUntested(*objects[i], set, view, frame, pass);
    }

    // These objects share the stamps of the room loops, so one that was already met in a room is
    // not added a second time.
    const std::uint32_t separate = currentScene->getSeparateCount();
    for (std::uint32_t i = 0; i < separate; ++i)
        if (Cullable* object = currentScene->getSeparate(i)) {
            if (everything)
                gatherUntested(*object, set, view, frame, pass);
            else
                gatherTested(*object, set, view, frame, pass);
        }

    // The player's own drawables (weapons, arms) are always drawn, whatever
    // the frustum says.
    if (Cullable* player = currentScene->getPlayer()) {
        // A level above 0 means the player was already raised in this frame, so this step does not
        // add the drawables again.
        if (player->visibilityIn(frame) <= 0) {
            player->raiseVisibility(sphereInside, frame);
            player->addToVisibleSet(set);
        }
    }

    // Makes the stamps of this pass stale. If the counter stood still, the next pass would take
    // these objects for handled and skip them.
    ++cullingPass;
}

} // namespace

void gatherVisibleObjects(const std::vector<Room*>& insideRooms, const std::vector<Room*>& crossingRooms,
                          VisibleSet& set, const frustum& view) {
    gatherObjects(insideRooms, crossingRooms, set, view, false);
}

void gatherEveryObject(VisibleSet& set, const frustum& view) {
    std::vector<Room*> rooms;
    // Without a scene the count is 0 and no room is collected; gatherObjects then just moves the
    // counter on.
    const std::uint32_t count = currentScene ? currentScene->getRoomCount() : 0u;
    for (std::uint32_t i = 0; i < count; ++i)
        if (CullingRoom* room = currentScene->getCullingRoom(i))
            if (Room* r = room->getRoom().get())
                rooms.push_back(r);
    // The rooms go in as inside rooms and the crossing vector stays empty, so no room object
    // reaches the frustum test.
    gatherObjects(rooms, {}, set, view, true);
}

void gatherShadowCasters(VisibleSet& set, const frustum& view, const Vector4& lightDirection, float shadowDistance) {
    const std::int32_t pass = cullingPass;
    const Vector4 eye = view.getEye();
    convexHull hull;
    // The eye moved back by one light vector: eye (0, 0, 10) and direction (0, 0, 1) give (0, 0,
    // 9). Whether the view contains this point decides which planes bound the casters.
    const Vector4 towardsLight(eye.x - lightDirection.x, eye.y - lightDirection.y, eye.z - lightDirection.z, 1.0f);
    if (view.containsPoint(towardsLight)) {
        // The light shines from behind the eye into the view: only what is
        // in view can cast into it.
        for (int i = 0; i < 4; ++i)
            hull.addPlane(view.getPlane(i));
    } else {
        Vector4 first, second;
        if (view.getSilhouettePlanes(lightDirection, first, second)) {
            hull.addPlane(first);
            hull.addPlane(second);
        }
    }
    // The hull stays empty when no silhouette planes are found. There is then nothing to test
    // single objects against, and the shadow distance alone limits them.
    const bool noPlanes = hull.planeCount() == 0;

    const std::uint32_t rooms = currentScene ? currentScene->getRoomCount() : 0u;
    for (std::uint32_t r = 0; r < rooms; ++r) {
        CullingRoom* room = currentScene->getCullingRoom(r);
        if (!room)
            continue;
        Cullable& owner = room->getCullingObject();
        const int c = hull.classifySphere(owner.centre, owner.radius);
        if (c <= 0 || !sphereWithinRange(owner.centre, owner.radius, eye, shadowDistance))
            continue;
        owner.addToVisibleSet(set);
        const bool allInside = c == sphereInside || noPlanes;
        // The full list is used at any distance here; the reduced list of far rooms plays no part
        // in the shadow pass.
        const Array<Cullable*>& objects = room->drawnObjects;
        for (std::uint32_t i = 0; i < objects.size(); ++i) {
            Cullable& object = *objects[i];
            if (object.visibilityPass == pass)
                continue;
            // Stamped before the hull and range tests, so a rejected object is not tried again
            // through another room.
            object.visibilityPass = pass;
            if (!allInside && !hull.intersectsSphere(object.centre, object.radius))
                continue;
            if (!sphereWithinRange(object.centre, object.radius, eye, shadowDistance))
                continue;
            if (object.getKind() == groupObjectKind) {
                // A group is not added itself: its members go in one by one, each against the hull
                // unless the room needs no test. The range was checked for the group as a whole.
                const std::uint32_t members = object.getGroupMemberCount();
                for (std::uint32_t m = 0; m < members; ++m) {
                    Cullable* member = object.getGroupMember(m);
                    if (member && (allInside || hull.intersectsSphere(member->centre, member->radius)))
                        member->addToVisibleSet(set);
                }
            } else {
                // No visibility is raised in this pass, so a caster outside the view does not
                // count as seen in the frame.
                object.addToVisibleSet(set);
            }
        }
    }
    ++cullingPass;
}

} // namespace zv

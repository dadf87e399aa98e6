#pragma once
// Culling: deciding every frame which rooms and objects a view must draw.
//
// The level's rooms are classified against the view frustum (wholly inside,
// crossing, or out); the objects registered in visible rooms are tested one
// by one, and each object that passes adds its drawables to a visible set
// (scene/VisibleSet.h). Rooms wholly inside the frustum add their
// objects without per-object tests; rooms beyond the far-room distance of
// the level-of-detail settings give only their reduced object lists. The
// classification does not walk portals: every room is classified on its own.
//
// The engine does not know the world's object classes. The world feeds the
// passes through the interfaces below:
//   - zv::Cullable: the culling state every level object carries (bounding
//     sphere, last frame seen, visibility level, pass stamp) and what the
//     passes ask of it (its kind, adding itself to a set, group members);
//   - zv::CullingRoom: a room object's culling face (its room, its full and
//     reduced object lists);
//   - zv::CullingScene: the current level as the passes see it (rooms in
//     level order, separately culled objects, the player, the frame number).
// The world installs its scene with zv::setCullingScene at level load and
// removes it (null) at unload; without a scene the passes find nothing.
//
// A program-wide pass counter (zv::cullingPass, from 1) grows by one at the
// end of each object pass and each shadow pass; an object whose stamp equals
// it has been considered in the running pass, so an object registered in
// several rooms is tested and added once.
//
// Cullable objects are never held through zv::Ref as Cullable (it is a
// second base of the world's objects). Main thread only.

#include <cstdint>
#include <vector>

#include "core/Array.h"
#include "core/Ref.h"
#include "core/Vector.h"
#include "render/ConvexHull.h"
#include "scene/Room.h"

namespace zv {

struct VisibleSet;

// The kind number of group objects, whose members are culled with them.
constexpr std::int32_t groupObjectKind = 20;

class Cullable {
public:
    virtual ~Cullable() = default;

    virtual std::int32_t getKind() const = 0;
    // Appends the object's drawables to the set.
    virtual void addToVisibleSet(VisibleSet& set) = 0;
    // A group object marks its members visible in this frame along with it,
    // testing them against the view when it is only partly inside.
    virtual void markGroupMembers(const frustum& view) { (void)view; }
    // A group object's members, for the shadow pass.
    virtual std::uint32_t getGroupMemberCount() const { return 0; }
    virtual Cullable* getGroupMember(std::uint32_t index) const {
        (void)index;
        return nullptr;
    }

    // Raises the visibility for the frame: the larger of the given level and
    // the level already reached in that frame (0 in another frame).
    void raiseVisibility(std::int32_t level, std::int32_t frame) {
        if (visibleFrame == frame && visibility > level)
            level = visibility;
        visibility = level;
        visibleFrame = frame;
    }
    // 0 not seen in the frame, 1 crossing the frustum, 2 wholly inside.
    std::int32_t visibilityIn(std::int32_t frame) const { return visibleFrame == frame ? visibility : 0; }

    // Bounding sphere in world space.
    Vector4 centre{0.0f, 0.0f, 0.0f, 1.0f};
    float radius = 1.0f;
    // The last culling pass that considered the object.
    std::int32_t visibilityPass = 0;
    // The last frame in which the object was seen and its level then.
    std::int32_t visibleFrame = 0;
    std::int32_t visibility = 0;
};

class CullingRoom {
public:
    virtual ~CullingRoom() = default;

    // The room object itself, as a level object.
    virtual Cullable& getCullingObject() = 0;
    virtual Ref<Room> getRoom() const = 0;

    // Objects registered in the room that are drawn in rooms (the full list)
    // and, of these, those that far rooms still draw (the reduced list).
    Array<Cullable*> drawnObjects;
    Array<Cullable*> farDrawnObjects;
};

class CullingScene {
public:
    virtual ~CullingScene() = default;

    // The room objects in the level's order.
    virtual std::uint32_t getRoomCount() const = 0;
    virtual CullingRoom* getCullingRoom(std::uint32_t index) const = 0;
    // The room object whose room holds the point (the level's point search);
    // null when none.
    virtual CullingRoom* findRoomAt(const Vector4& point) const = 0;
    // Objects culled on their own, whatever their rooms.
    virtual std::uint32_t getSeparateCount() const = 0;
    virtual Cullable* getSeparate(std::uint32_t index) const = 0;
    // The player; null when the level has none.
    virtual Cullable* getPlayer() const = 0;
    // The world's frame number, which changes once per frame.
    virtual std::int32_t getFrameNumber() const = 0;
};

void setCullingScene(CullingScene* scene);
CullingScene* getCullingScene();

// The pass counter; starts at 1.
extern std::int32_t cullingPass;

// The room of the room object that holds the frustum's eye; null when none.
Ref<Room> findCameraRoom(const frustum& view);
// The camera's room of the frame, kept for the renderer; null outside
// every room.
void setCameraRoom(const Ref<Room>& room);
Ref<Room> getCameraRoom();

// The room pass: every room object of the level classified against the
// frustum; inside rooms and crossing rooms in level order. The camera room
// is only released.
void classifyRooms(Ref<Room> cameraRoom, const frustum& view, std::vector<Room*>& insideRooms,
                   std::vector<Room*>& crossingRooms);

// The object pass: fills the set from the classified rooms, the separately
// culled objects and the player.
void gatherVisibleObjects(const std::vector<Room*>& insideRooms, const std::vector<Room*>& crossingRooms,
                          VisibleSet& set, const frustum& view);

// The object pass over the whole level: every room as if wholly inside the
// frustum, each with its full list however far it lies, and every
// separately culled object, untested; the player as always. For a frame
// drawn unseen, so that each thing the level holds is drawn once in the
// state it will be drawn in before it first comes into view (a driver may
// make a program's code for that state only at its first draw).
void gatherEveryObject(VisibleSet& set, const frustum& view);

// The shadow pass: the casters that can throw a shadow into the view along
// the light direction, within the shadow distance of the eye.
void gatherShadowCasters(VisibleSet& set, const frustum& view, const Vector4& lightDirection,
                         float shadowDistance);

// (radius + range)^2 > |centre - point|^2, strictly.
bool sphereWithinRange(const Vector4& centre, float radius, const Vector4& point, float range);

} // namespace zv

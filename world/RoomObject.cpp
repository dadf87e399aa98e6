/*
 * Represents one room of a level: it owns the room's data, gives it collision and lists the
 * objects that reach into it. Loading runs createFromLevel, init, initRoom, setRoom and
 * buildPhysics; addToLevel then enters the finished room in the level and removeFromLevel empties
 * it again. Collision starts as a triangle mesh, which buildHeightField may replace with a height
 * field sampled from that mesh by rays. Objects come in through insertObject, which spreads them
 * through portals and then clears the marks that keep the spread from looping. The lists hold
 * plain pointers, so an object must be taken out with removeObject before it dies.
 */
#include "world/RoomObject.h"

#include <cmath>

#include "anim/MeshInstance.h"
#include "core/ConsoleVariable.h"
#include "core/LogChannel.h"
#include "core/Stream.h"
#include "scene/Portal.h"
#include "scene/VisibleSet.h"
#include "physics/CollisionGroups.h"
#include "physics/PhysicsNode.h"
#include "physics/PhysicsNodeDesc.h"
#include "physics/PhysicsWorld.h"
#include "physics/Raycast.h"
#include "world/CharacterPlacements.h"
#include "world/Level.h"

namespace zv {

namespace {

// False when the list does not hold the object.
template <class T> bool removeLast(Array<T*>& list, const T* object) {
    // Searches from the back and takes out one entry; an object listed twice keeps its earlier
    // entry. Testing before the decrement lets the unsigned index stop at 0 and handles an empty
    // list.
    for (std::uint32_t i = list.size(); i-- > 0;) {
        if (list[i] == object) {
            list.removeSwap(i);
            return true;
        }
    }
    return false;
}

// One bit per kind in the 64-bit mask mKindsHeld. Shifting by 64 or more would be undefined, so
// kinds outside 0 to 63 are left uncounted.
constexpr ObjectKind countedKinds = 64;

bool isCharacterKind(ObjectKind kind) {
    // The player and the non-player characters.
    return kind == 6 || kind == 7;
}

// Ties the console names to the addresses of the settings' members, so the object passed in must
// live as long as the program. Only the first call binds; roomSettings passes its static object
// each time.
void bindRoomVariables(RoomSettings& settings) {
    static bool bound = false;
    if (bound)
        return;
    bound = true;
    static auto physicsVar = bindConsoleVariable("room.phys", &settings.physics);
    static auto heightFieldVar = bindConsoleVariable("heightfield", &settings.heightField);
    static auto rowsVar = bindConsoleVariable("heightfield.rows", &settings.heightFieldRows);
    static auto columnsVar = bindConsoleVariable("heightfield.cols", &settings.heightFieldColumns);
}

} // namespace

// The console variables come into being with the first call, not at program start.
RoomSettings& roomSettings() {
    static RoomSettings settings;
    bindRoomVariables(settings);
    return settings;
}

RoomObject::RoomObject() {
    makeUniqueName();
}

Ref<RoomObject> RoomObject::createFromLevel(FileReadStream& in) {
    Ref<RoomObject> room(new RoomObject);
    if (!room->init(in))
        return {};
    // The handle is given only after a successful init, so buildPhysics leaves it alone during
    // loading; see its own setHandle call for rebuilds.
    room->setHandle(room);
    return room;
}

bool RoomObject::init(FileReadStream& in) {
    const bool head = Object::init(in);
    // The room record is read whatever the head gave, so that a refused
    // record is passed over whole and the next room starts where it should.
    const Ref<Room> room = readRoom(in);
    // initRoom stands first so that it runs even when the head failed: && would otherwise skip it,
    // and the room just read would have no owner to delete it.
    return initRoom(room) && head;
}

// Without room data just the head is written and the result is false, so such output must not be
// taken for a complete record.
bool RoomObject::writeLevel(FileWriteStream& out) {
    const bool head = Object::writeLevel(out);
    if (mRoom.isValid())
        mRoom->write(out);
    return head && mRoom.isValid();
}

bool RoomObject::initRoom(const Ref<Room>& room) {
    if (room.isNull())
        return false;
    setRoom(room);
    return buildPhysics();
}

// Can be called again to rebuild the collision: the old node goes first. Without a physics world
// it still sets the mesh instance and bounds, and succeeds. If the node cannot be made it returns
// false before touching the drawing data or bounds.
bool RoomObject::buildPhysics() {
    if (mNode.isValid())
        mNode.deleteObject();
    if (mRoom.isNull() || mRoom->meshInstance.isNull())
        return false;
    const Ref<Mesh> mesh = mRoom->meshInstance->getMesh();
    // Levels read without a physics world (tools, checks) keep their rooms
    // without collision; their bounds are the room mesh's own.
    const bool withPhysics = physicsScene() != nullptr;
    if (withPhysics) {
        PhysicsNodeDesc desc(0);
        desc.shapeGroup = NVX_ROOM_GROUP;
        desc.createActor = true;
        // The description is given up to the node (a room's body is static,
        // no buoyancy to sample): its shape description becomes the node's
        // read-back one instead of a copy being made and this one dropped.
        const bool shaped = desc.addTriangleMesh(mesh, 0.0f, Matrix4(), false).isValid();
        Ref<PhysicsNode> node = shaped ? PhysicsNode::create(std::move(desc)) : Ref<PhysicsNode>();
        if (node.isNull()) {
            errorLog.write(getName(), ": the room's collision cannot be built from ", mesh->getName(), "\n");
            if (mNode.isValid())
                mNode.deleteObject();
            return false;
        }
        adoptNode(std::move(node), "pnd");
    }
    mMeshInstance = mRoom->meshInstance;
    mMeshInstance->flags |= MeshInstance::roomGeometry;
    const MeshInstance::WorldSphere& sphere = mMeshInstance->updateBounds();
    centre = sphere.centre;
    radius = sphere.radius;
    // The level's room grid is built from these.
    const float* b = mNode.isValid() ? mNode->getBounds() : nullptr;
    if (b) {
        boundsMin = Vector4(b[0], b[1], b[2], 0.0f);
        boundsMax = Vector4(b[3], b[4], b[5], 0.0f);
    } else {
        const Vector4& lo = mesh->getBoundsMin();
        const Vector4& hi = mesh->getBoundsMax();
        boundsMin = Vector4(lo.x, lo.y, lo.z, 0.0f);
        boundsMax = Vector4(hi.x, hi.y, hi.z, 0.0f);
    }
    if (!withPhysics)
        return true;
    // Has to follow the steps above, because the sampling needs the bounds and casts its rays at
    // the triangle mesh. The result is ignored on purpose: on failure the triangle mesh stays in
    // place.
    if (roomSettings().heightField || (mRoom->flags & Room::flagHeightField))
        buildHeightField();
    // On a rebuild the room already has its handle, which is set again now that the node is a new
    // one.
    if (mSelf.isValid())
        setHandle(Ref<Object>(mSelf));
    // The CPU copies go only when the GPU holds the mesh: without buffers
    // they are what the renderer draws.
    bool buffered = mesh->getChunkCount() > 0;
    for (std::uint32_t i = 0; i < mesh->getChunkCount(); ++i)
        buffered = buffered && mesh->chunk(i).buffer.isValid();
    if (buffered)
        mesh->freeVertexArrays(false);
    return true;
}

// Samples a grid with rows along x and columns along z, both edges included, stored row by row.
// With x from 0 to 100 and 5 rows, row 1 gives s = 0.25 and x = 25. Too small a grid or a flat box
// returns default samples, which avoids dividing by zero.
std::vector<HeightFieldSample> RoomObject::sampleHeightField(const Vector4& lo, const Vector4& hi,
                                                             std::uint32_t rows, std::uint32_t columns) {
    std::vector<HeightFieldSample> samples(static_cast<std::size_t>(rows) * columns);
    if (rows < 2 || columns < 2 || !(hi.y > lo.y))
        return samples;
    for (std::uint32_t i = 0; i < rows; ++i) {
        for (std::uint32_t j = 0; j < columns; ++j) {
            const float s = static_cast<float>(i) / static_cast<float>(rows - 1);
            const float t = static_cast<float>(j) / static_cast<float>(columns - 1);
            const float x = (1.0f - s) * lo.x + s * hi.x;
            const float z = (1.0f - t) * lo.z + t * hi.z;
            HeightFieldSample& sample = samples[static_cast<std::size_t>(i) * columns + j];
            NxRaycastHit hit;
            const Ray down(Vector4(x, 5000.0f, z, 1.0f), Vector4(0.0f, -1.0f, 0.0f, 0.0f));
            if (raycastClosestShape(hit, down, 1u << NVX_ROOM_GROUP, 0x82, NX_STATIC_SHAPES)) {
                // Maps the height range of the box onto 0 to 32767, dropping the fraction. With a
                // box from 10 to 30 and a hit at 20 this gives 16383.5, stored as 16383.
                // buildHeightField sets the inverse scale.
                const float scaled = (hit.worldImpact.y - lo.y) * 32767.0f / (hi.y - lo.y);
                sample.height = static_cast<std::int16_t>(static_cast<std::int32_t>(scaled));
                // Seven bits are kept because buildHeightField uses the eighth for the
                // tessellation flag.
                sample.material0 = static_cast<std::uint8_t>(hit.materialIndex & 0x7F);
                sample.material1 = sample.material0;
            } else {
                // A miss becomes the lowest height with material 1, which is not the hole material
                // 2 that buildHeightField sets.
                sample.height = 0;
                sample.material0 = 1;
                sample.material1 = 1;
            }
            // Alternates like a chessboard, so that neighbouring cells are split along different
            // diagonals.
            sample.tessellationFlag = ((i + j) % 2) != 0;
        }
    }
    return samples;
}

// Replaces the triangle-mesh node with a height-field one. The old node is kept until the new
// actor exists, so each failure leaves the room with the collision it had. Once made, the field
// has to be released by hand on each failing path.
bool RoomObject::buildHeightField() {
    RoomSettings& settings = roomSettings();
    // Fewer than two samples along an axis leave no cell to span.
    for (std::uint32_t* size : {&settings.heightFieldRows, &settings.heightFieldColumns}) {
        // The correction is written into the shared settings, so the console variable itself
        // becomes 2 and later rooms do not warn again.
        if (*size < 2) {
            warningLog.write("heightfield: ", *size, " samples along an axis is too few; using 2\n");
            *size = 2;
        }
    }
    if (!(boundsMax.y > boundsMin.y)) {
        warningLog.write(getName(), ": flat room, keeping its triangle-mesh collision\n");
        return false;
    }
    NxPhysicsSDK* sdk = physicsSdk();
    if (!sdk || mNode.isNull())
        return false;
    const std::uint32_t rows = settings.heightFieldRows, columns = settings.heightFieldColumns;
    const std::vector<HeightFieldSample> samples = sampleHeightField(boundsMin, boundsMax, rows, columns);
    NxHeightFieldDesc fieldDesc;
    fieldDesc.nbRows = rows;
    fieldDesc.nbColumns = columns;
    fieldDesc.verticalExtent = -1000.0f;
    fieldDesc.samples.reserve(samples.size());
    for (const HeightFieldSample& sample : samples) {
        NxHeightFieldSample packed;
        packed.height = sample.height;
        // The flag takes the top bit beside the material: material 5 with the flag set packs to
        // 0x85, without it to 0x05.
        packed.materialIndex0 = static_cast<std::uint8_t>((sample.material0 & 0x7F) | (sample.tessellationFlag ? 0x80 : 0));
        packed.materialIndex1 = static_cast<std::uint8_t>(sample.material1 & 0x7F);
        fieldDesc.samples.push_back(packed);
    }
    NxHeightField* field = sdk->createHeightField(fieldDesc);
    if (!field) {
        warningLog.write(getName(), ": the height field cannot be made, keeping the triangle-mesh collision\n");
        return false;
    }
    Ref<NxShapeDesc> shape(new NxHeightFieldShapeDesc);
    auto& fieldShape = static_cast<NxHeightFieldShapeDesc&>(*shape);
    fieldShape.heightField = field;
    // Undoes the scaling of the samples: a box 20 high gives 20 / 32767 per step, so 16383 comes
    // back as just under 10 above the bottom. Rows and columns span one gap fewer than they have
    // samples: 100 across 5 rows is 25 each.
    fieldShape.heightScale = (boundsMax.y - boundsMin.y) / 32767.0f;
    fieldShape.rowScale = (boundsMax.x - boundsMin.x) / static_cast<float>(rows - 1);
    fieldShape.columnScale = (boundsMax.z - boundsMin.z) / static_cast<float>(columns - 1);
    fieldShape.materialIndexHighBits = 0;
    fieldShape.holeMaterial = 2;
    if (!(fieldShape.rowScale > 0.0f) || !(fieldShape.columnScale > 0.0f)) {
        sdk->releaseHeightField(*field);
        warningLog.write(getName(), ": a room without width, keeping its triangle-mesh collision\n");
        return false;
    }
    // Starts from the present node's description to keep its other settings, and exchanges only
    // the shapes. The position is the minimum corner, because heights, rows and columns are
    // measured from there.
    PhysicsNodeDesc desc = mNode->writeToDesc();
    desc.clearShapes();
    desc.createActor = true;
    desc.setPosition(boundsMin);
    desc.addShape(shape);
    Ref<PhysicsNode> node = PhysicsNode::create(desc);
    if (node.isNull() || !node->getActor()) {
        if (node.isValid())
            node.deleteObject();
        sdk->releaseHeightField(*field);
        warningLog.write(getName(), ": the height-field actor cannot be made, keeping the triangle-mesh collision\n");
        return false;
    }
    // The former field may still be used by the old node's shape, so the node is deleted before
    // that field is released.
    mNode.deleteObject();
    mNode = std::move(node);
    if (mHeightField)
        sdk->releaseHeightField(*mHeightField);
    mHeightField = field;
    return true;
}

// Compares the object's sphere with the mesh's box in x and z only; height plays no part. The box
// is widened by the radius: with lo.x = 0 and radius 2, a centre at -1.5 overlaps and one at -2
// does not.
bool RoomObject::overlapsObject(const Ref<Object>& object) const {
    if (object.isNull() || mRoom.isNull() || mRoom->meshInstance.isNull())
        return false;
    const Ref<Mesh>& mesh = mRoom->meshInstance->getMesh();
    if (mesh.isNull())
        return false;
    const Vector4& lo = mesh->getBoundsMin();
    const Vector4& hi = mesh->getBoundsMax();
    const Vector4& c = object->centre;
    const float r = object->radius;
    return lo.x - r < c.x && c.x < hi.x + r && lo.z - r < c.z && c.z < hi.z + r;
}

void RoomObject::updateLod() {
    if (mNode.isValid())
        mNode->setEnabled(roomSettings().physics);
}

// The node goes before the height field its shape may use. The room data is deleted with this
// object, after its back pointers are cleared.
RoomObject::~RoomObject() {
    if (mNode.isValid())
        mNode.deleteObject();
    // Only the world that made the field knows it; another one ignores it.
    if (mHeightField)
        if (NxPhysicsSDK* sdk = physicsSdk())
            sdk->releaseHeightField(*mHeightField);
    if (mRoom.isValid()) {
        mRoom->owner = nullptr;
        mRoom->cullingOwner = nullptr;
        mRoom.deleteObject();
    }
}

// Moves just the centre; rotation is dropped, and the mesh, collision and bounds stay where they
// are. getTransform accordingly returns a pure translation.
void RoomObject::setTransform(const Matrix4& transform) {
    centre = transform.column(3);
}

Matrix4 RoomObject::getTransform() const {
    Matrix4 m;
    m.setTranslation(Vector3(centre.x, centre.y, centre.z));
    return m;
}

void RoomObject::setRoom(const Ref<Room>& room) {
    // The back pointers are cleared only if they still name this object, since another RoomObject
    // may have taken the room over. The old room is let go, not deleted.
    if (mRoom.isValid() && mRoom->owner == this) {
        mRoom->owner = nullptr;
        mRoom->cullingOwner = nullptr;
    }
    mRoom = room;
    if (mRoom.isValid()) {
        mRoom->owner = this;
        mRoom->cullingOwner = this;
    }
}

void RoomObject::addToVisibleSet(VisibleSet& set) {
    // A room without a mesh has nothing to draw; the renderer's lists hold
    // no null entries.
    if (mRoom.isValid() && mRoom->meshInstance.isValid())
        set.roomMeshes.append(mRoom->meshInstance.get());
}

void RoomObject::addToLevel() {
    Level* level = currentLevelPointer();
    if (!level)
        return;
    if (mNode.isValid())
        mNode->setEnabled(mRoom.isNull() || !(mRoom->flags & Room::flagOutsideBounds));
    // A room joins no per-frame list but the level-of-detail list, and is
    // not entered in the name map.
    level->rooms.append(WeakRef<RoomObject>(mSelf.block()).lock());
    level->allObjects.append(mSelf);
    enterLodList(*level);
}

void RoomObject::removeFromLevel() {
    // Ends because removeObject takes one entry off the list each time.
    while (!objects.empty())
        removeObject(objects[0]);
    if (Level* level = currentLevelPointer()) {
        for (std::uint32_t i = 0; i < level->rooms.size(); ++i) {
            if (level->rooms[i].get() == this) {
                level->rooms.removeSwap(i);
                break;
            }
        }
    }
    // The body is switched off but kept, so addToLevel can enable it again.
    if (mNode.isValid())
        mNode->setEnabled(false);
    Object::removeFromLevel();
}

// The entry point for placing an object. addObject called alone would leave rooms marked as
// visited, and the next object's spread would pass them by.
void RoomObject::insertObject(const Ref<Object>& object) {
    addObject(object);
    if (mRoom.isValid())
        mRoom->clearVisited();
}

// Enters the object here, then recurses into overlapping neighbours. With rooms A, B and C in a
// line and a sphere reaching from A into B, A adds it and passes it to B; B skips A as visited and
// C as not overlapping. The starting room is not tested for overlap itself.
void RoomObject::addObject(const Ref<Object>& object) {
    if (object.isNull())
        return;
    // Marked before the recursion; otherwise two rooms joined by a portal would hand the object
    // back and forth without end.
    if (mRoom.isValid())
        mRoom->visited = 1;
    Object* o = object.get();
    objects.append(o);
    if (const ObjectKind kind = o->getKind(); kind >= 0 && kind < countedKinds) {
        ++mKindCounts[static_cast<std::size_t>(kind)];
        mKindsHeld |= 1ull << kind;
    }
    const std::uint16_t flags = o->getListFlags();
    if (!(flags & listFlagNotDrawnInRooms)) {
        drawnObjects.append(o);
        if (!(flags & listFlagNotFarDrawnInRooms))
            farDrawnObjects.append(o);
    }
    if (isCharacterKind(o->getKind())) {
        characters.append(o);
        // These counters rise on entering and on leaving alike, so they signal a change and do not
        // count characters. A character reaching into two rooms raises them twice.
        ++characterPlacements;
        ++characterRosters;
    }
    o->addRoom(WeakRef<RoomObject>(mSelf.block()).lock());
    if (mRoom.isNull())
        return;
    // The sphere may reach through portals into neighbouring rooms.
    for (std::size_t i = 0; i < mRoom->getPortalCount(); ++i) {
        const Ref<Portal> portal = mRoom->getPortal(i);
        if (portal.isNull())
            continue;
        Ref<Room> other = portal->getOtherRoom(mRoom.get());
        if (other.isValid() && !other->visited && other->owner && other->owner->overlapsObject(object))
            other->owner->addObject(object);
    }
}

// Undoes the room's side of addObject for this room alone; neighbours and the object's own list of
// rooms are untouched. The object must not be null, and must still answer getKind and getListFlags
// as it did when added, or entries would remain behind.
void RoomObject::removeObject(Object* object) {
    if (removeLast<Object>(objects, object))
        if (const ObjectKind kind = object->getKind(); kind >= 0 && kind < countedKinds)
            if (mKindCounts[static_cast<std::size_t>(kind)] > 0 && --mKindCounts[static_cast<std::size_t>(kind)] == 0)
                mKindsHeld &= ~(1ull << kind);
    const std::uint16_t flags = object->getListFlags();
    if (!(flags & listFlagNotDrawnInRooms)) {
        removeLast<Cullable>(drawnObjects, object);
        // The object may never have been in the far list; removeLast then simply returns false.
        removeLast<Cullable>(farDrawnObjects, object);
    }
    if (isCharacterKind(object->getKind())) {
        removeLast<Object>(characters, object);
        ++characterPlacements;
        ++characterRosters;
    }
}

// Bit k of the mask stands for kind k, so 0xC0 asks for kinds 6 and 7. It answers without walking
// the object list.
bool RoomObject::holdsKinds(std::uint64_t mask) const {
    return (mKindsHeld & mask) != 0;
}

// Tries the level's grid first, which looks at x and z alone, then casts a ray straight down. The
// ray finds the floor beneath the point, so a point already under the floor does not find that
// room.
Ref<RoomObject> findRoomAt(const Vector4& point, bool useGrid) {
    if (useGrid) {
        if (Level* level = currentLevelPointer()) {
            Ref<RoomObject> room = level->roomAt(point.x, point.z);
            if (room.isValid())
                return room;
        }
    }
    // The room floor below the point: the static room collision shapes.
    NxRaycastHit hit;
    const Ray down(point, Vector4(0.0f, -1.0f, 0.0f, 0.0f));
    if (!raycastClosestShape(hit, down, 1u << NVX_ROOM_GROUP, NX_RAYCAST_SHAPE, NX_STATIC_SHAPES) || !hit.shape)
        return Ref<RoomObject>();
    const ActorUserData* data = getActorUserData(&hit.shape->getActor());
    Level* level = currentLevelPointer();
    if (!data || !level)
        return Ref<RoomObject>();
    // The actor's owner is known only as an Object; finding it among the level's rooms yields a
    // typed Ref and ignores a room that is not in the level.
    for (const Ref<RoomObject>& room : level->rooms)
        if (room.isValid() && static_cast<Object*>(room.get()) == data->owner.get())
            return room;
    return Ref<RoomObject>();
}

} // namespace zv

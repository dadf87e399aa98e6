#include "world/Level.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/Translation.h"
#include "effects/ProjectionDecalObject.h"
#include "gui/CaptionSequence.h"
#include "nature/Grass.h"
#include "platform/SdlWindow.h"
#include "render/GL.h"
#include "render/RenderGlobals.h"
#include "render/Texture.h"
#include "render/TextureCache.h"
#include "world/RoomObject.h"

namespace zv {

namespace {

Ref<Level> theCurrentLevel;

constexpr ObjectKind playerKind = 6;
constexpr ObjectKind triggerKind = 18;

// The texts of the current level for its message table: the level's own
// text, then what its triggers show the player. Without a player there is no
// level in play to take them from.
bool gatherLevelMessageTexts(std::vector<std::string>& texts) {
    Level* level = currentLevelPointer();
    if (!level)
        return false;
    const auto isPlayer = [](const Ref<Object>& o) { return o.isValid() && o->getKind() == playerKind; };
    if (std::none_of(level->allObjects.begin(), level->allObjects.end(), isPlayer))
        return false;
    texts.push_back(level->title);
    for (const Ref<Object>& object : level->allObjects)
        if (object.isValid() && object->getKind() == triggerKind)
            object->addMessageTexts(texts);
    return true;
}

} // namespace

Ref<Level> currentLevel() {
    return theCurrentLevel;
}

void setCurrentLevel(const Ref<Level>& level) {
    if (level.get() != theCurrentLevel.get())
        theCurrentLevel = level;
}

Level* currentLevelPointer() {
    return theCurrentLevel.get();
}

Ref<Level> createLevel() {
    // The translation tables fill a level's message table through the world.
    if (!levelMessageTexts)
        levelMessageTexts = &gatherLevelMessageTexts;
    Ref<Level> level(new Level);
    level->orbitCamera = Ref<OrbitCamera>(new OrbitCamera);
    level->orbitCamera->pitch = 45.0f;
    level->orbitCamera->yaw = 45.0f;
    level->orbitCamera->distance = 10.0f;
    level->characterCamera = Ref<CharacterCamera>(new CharacterCamera);
    level->freeCamera = Ref<HabitatCamera>(new HabitatCamera);
    level->camera = level->characterCamera;
    return level;
}

Level::Level() = default;

void Level::setAsh(bool on) {
    ash = on;
    if (!on) {
        while (popSediment()) {
        }
        return;
    }
    // The ash needs the GL context; a level read without one (a tool, a
    // test) only keeps the flag.
    if (!sdlHasCurrentGLContext())
        return;
    Ref<Texture> texture = getTexture(ashTexturePath, true);
    if (texture.isNull())
        return;
    texture->setMipmapFilter(GL_LINEAR);
    texture->setCompressed(true, false, true);
    texture->contextUpload(true);
    setSedimentTexture(texture);
    pushSediment(1);
}

void Level::resetVegetation() {
    for (const Ref<Grass>& field : grass)
        if (field.isValid())
            field->reset();
    for (const Ref<Underbrush>& field : underbrush)
        if (field.isValid())
            field->resetGrid();
}

Level::~Level() {
    // Objects cannot outlive their level: each is destroyed here and every
    // other handle to it reads empty from now on. No list is updated first;
    // the lists die with the level. The level-of-detail list is emptied so
    // that no dying object searches it.
    lodList.clear();
    for (Ref<Object>& object : allObjects)
        if (object.isValid())
            object.deleteObject();
}

Ref<Object> Level::findObject(const std::string& name) const {
    if (name.empty())
        return Ref<Object>();
    auto it = nameMap.find(name);
    return it == nameMap.end() ? Ref<Object>() : it->second;
}

void Level::resolveReferences() {
    // An object's resolve step may add objects: index, not iterators.
    for (std::uint32_t i = 0; i < allObjects.size(); ++i) {
        Ref<Object> object = allObjects[i];
        if (object.isValid())
            object->resolveReferences();
    }
    // The decals have built their geometry: the mesh copies read for them
    // go.
    releaseDecalBuildSources();
}

namespace {

bool outsideBounds(const RoomObject& room) {
    Ref<Room> record = room.getRoom();
    return record.isValid() && (record->flags & Room::flagOutsideBounds);
}

} // namespace

void Level::getBoundsXZFiltered(float& minX, float& maxX, float& minZ, float& maxZ, bool skipFlagged) const {
    if (rooms.empty()) {
        minX = maxX = minZ = maxZ = 0.0f;
        return;
    }
    const float inf = std::numeric_limits<float>::infinity();
    minX = minZ = inf;
    maxX = maxZ = -inf;
    for (const Ref<RoomObject>& room : rooms) {
        if (room.isNull() || (skipFlagged && outsideBounds(*room)))
            continue;
        minX = std::min(minX, room->boundsMin.x);
        minZ = std::min(minZ, room->boundsMin.z);
        maxX = std::max(maxX, room->boundsMax.x);
        maxZ = std::max(maxZ, room->boundsMax.z);
    }
}

void Level::getBoundsXZ(float& minX, float& maxX, float& minZ, float& maxZ) const {
    getBoundsXZFiltered(minX, maxX, minZ, maxZ, true);
}

void Level::getBounds(Vector4& min, Vector4& max, bool skipFlagged) const {
    if (rooms.empty()) {
        min = Vector4(0.0f, 0.0f, 0.0f, 1.0f);
        max = Vector4(0.0f, 0.0f, 0.0f, 1.0f);
        return;
    }
    const float inf = std::numeric_limits<float>::infinity();
    min = Vector4(inf, inf, inf, 1.0f);
    max = Vector4(-inf, -inf, -inf, 1.0f);
    for (const Ref<RoomObject>& room : rooms) {
        if (room.isNull() || (skipFlagged && outsideBounds(*room)))
            continue;
        min.x = std::min(min.x, room->boundsMin.x);
        min.y = std::min(min.y, room->boundsMin.y);
        min.z = std::min(min.z, room->boundsMin.z);
        max.x = std::max(max.x, room->boundsMax.x);
        max.y = std::max(max.y, room->boundsMax.y);
        max.z = std::max(max.z, room->boundsMax.z);
    }
}

bool Level::roomOrder(const RoomObject& a, const RoomObject& b) {
    const float dx = a.boundsMin.x - b.boundsMin.x;
    if (std::fabs(dx) >= 0.1f)
        return dx < 0.0f;
    const float dz = a.boundsMin.z - b.boundsMin.z;
    if (std::fabs(dz) >= 0.1f)
        return dz < 0.0f;
    return false;
}

void Level::buildRoomGrid() {
    // The level files cut the level into a rectangle of equal cells, so the
    // rooms sorted by column then row index the grid directly.
    // A merge sort: the 0.1 tolerance does not give a strict order, which
    // std::sort needs to stay inside the array.
    std::stable_sort(rooms.begin(), rooms.end(), [](const Ref<RoomObject>& a, const Ref<RoomObject>& b) {
        if (a.isNull() || b.isNull())
            return a.isValid() && b.isNull();
        return roomOrder(*a, *b);
    });
    const std::uint32_t count = rooms.size();
    if (count > 0 && rooms[0].isValid()) {
        const float firstZ = rooms[0]->boundsMin.z;
        for (std::uint32_t i = 1; i < count; ++i) {
            if (rooms[i].isValid() && std::fabs(rooms[i]->boundsMin.z - firstZ) < 0.5f) {
                gridRows = static_cast<std::int16_t>(i);
                gridColumns = static_cast<std::int16_t>(count / i);
                break;
            }
        }
    }
    Vector4 min, max;
    getBounds(min, max, false);
    gridOriginX = min.x;
    gridOriginZ = min.z;
    // Rooms without extent (no collision built) give no grid: every
    // point then lies outside it instead of in the first cell.
    gridScaleX = max.x > min.x ? static_cast<float>(gridColumns) / (max.x - min.x) : 0.0f;
    gridScaleZ = max.z > min.z ? static_cast<float>(gridRows) / (max.z - min.z) : 0.0f;
    gridCells.clear();
    gridCells.reserve(count);
    for (const Ref<RoomObject>& room : rooms)
        gridCells.push_back(room.isValid() ? room->getPhysicsNode().get() : nullptr);
}

int Level::gridIndex(float x, float z) const {
    // Truncation toward zero puts points up to one cell below the origin
    // into the first cell.
    if (gridScaleX <= 0.0f || gridScaleZ <= 0.0f)
        return -1;
    const float fc = (x - gridOriginX) * gridScaleX;
    const float fr = (z - gridOriginZ) * gridScaleZ;
    // Outside the int range (or NaN) is outside the grid.
    if (!(fc > -1.0f && fc < 32768.0f && fr > -1.0f && fr < 32768.0f))
        return -1;
    const int column = static_cast<int>(fc);
    const int row = static_cast<int>(fr);
    if (column < 0 || column >= gridColumns || row < 0 || row >= gridRows)
        return -1;
    return column * gridRows + row;
}

Ref<RoomObject> Level::roomAt(float x, float z) const {
    const int i = gridIndex(x, z);
    if (i < 0 || static_cast<std::uint32_t>(i) >= rooms.size())
        return Ref<RoomObject>();
    return rooms[static_cast<std::uint32_t>(i)];
}

PhysicsNode* Level::physicsNodeAt(float x, float z) const {
    const int i = gridIndex(x, z);
    if (i < 0 || static_cast<std::size_t>(i) >= gridCells.size())
        return nullptr;
    return gridCells[static_cast<std::size_t>(i)];
}

bool Level::hasFallenNamed(const std::string& name) const {
    for (const FallenRecord& record : fallen)
        if (record.name == name)
            return true;
    return false;
}

bool Level::hasFallenWithId(std::uint64_t id) const {
    for (const FallenRecord& record : fallen)
        if (record.id == id)
            return true;
    return false;
}

} // namespace zv

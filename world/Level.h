#pragma once
// The level container: one loaded level.
//
// A zv::Level holds every world object of the level (counted handles, in
// order of addition), the per-frame lists through which the world frame
// drives them, a map from object names to objects, the rooms with the grid
// that finds a room by position, and a few level-wide settings. Exactly one
// level is current (zv::currentLevel); objects register themselves in it
// with Object::addToLevel and leave it with Object::removeFromLevel.
//
// The per-frame lists hold plain pointers in unordered arrays: removal moves
// the last entry into the hole. Only the all-objects list keeps an order.
// The level's destructor destroys every object it lists, whatever handles
// remain elsewhere (they read empty afterwards).
//
// Main thread only.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ai/PathFinder.h"
#include "core/Array.h"
#include "core/Ref.h"
#include "core/Vector.h"
#include "nature/Grass.h"
#include "nature/Underbrush.h"
#include "render/Environment.h"
#include "scene/Portal.h"
#include "world/Camera.h"
#include "world/Object.h"

namespace zv {

class PhysicsNode;
class RoomObject;
class FileReadStream;
class FileWriteStream;
struct LevelLoadProgress;

class CaptionSequence;

class Level {
public:
    // A character that died in this level.
    struct FallenRecord {
        std::string name;
        std::uint64_t id = 0;
    };

    Level();
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;
    ~Level();

    // Empty for an empty name or a name not in the map.
    Ref<Object> findObject(const std::string& name) const;
    // The same handle typed as the caller's class; no type check is made, so
    // the caller must know the class of the object that bears the name.
    template <class T> Ref<T> lookupObject(const std::string& name) const;

    void resolveReferences();

    // Horizontal bounds over the rooms; rooms with flag bit 0 are always
    // left out. All zero without rooms; the infinities stay when every room
    // is left out.
    void getBoundsXZ(float& minX, float& maxX, float& minZ, float& maxZ) const;
    void getBoundsXZFiltered(float& minX, float& maxX, float& minZ, float& maxZ, bool skipFlagged) const;
    void getBounds(Vector4& min, Vector4& max, bool skipFlagged) const;

    // Orders the rooms column by column over the rectangle they tile and
    // sets up the grid that roomAt and physicsNodeAt look into.
    void buildRoomGrid();
    // The room whose grid cell holds the point; empty outside the grid.
    Ref<RoomObject> roomAt(float x, float z) const;
    PhysicsNode* physicsNodeAt(float x, float z) const;
    // The room order of the grid: by min x, then min z, 0.1 apart.
    static bool roomOrder(const RoomObject& a, const RoomObject& b);

    // The level body (world/LevelFile.cpp). write is false when an object's
    // record or saved state could not be written whole (that record is left
    // out of the body); load is false when the body cannot be read.
    bool write(FileWriteStream& out, bool saved);
    bool load(FileReadStream& in, bool foundation, const LevelLoadProgress* progress);

    bool hasFallenNamed(const std::string& name) const;
    bool hasFallenWithId(std::uint64_t id) const;

    std::string filePath;
    std::string title = "Untitled Level";
    bool arrivalWarp = true;
    bool arrivalWarpPlayed = false;
    bool levelFlag1 = false;
    bool captions = false;
    bool ash = false;
    bool levelFlag4 = false;
    std::uint16_t armsUniform = 0;

    Array<Ref<Object>> allObjects;
    Array<Object*> updateList;
    Array<Object*> lateUpdateList;
    Array<Object*> visibleUpdateList;
    Array<Object*> physicsList;
    Array<Object*> everywhereList;
    Array<Object*> awakeList;
    // The objects whose class has a level of detail (Object::hasLevelOfDetail):
    // the frame's level-of-detail turn walks only these.
    Array<Object*> lodList;
    Array<Ref<Object>> lifetimeList;
    Array<Ref<RoomObject>> rooms;
    // Every character in the level, in the order they joined; a leaving
    // character's entry is taken by the last one.
    Array<Ref<Object>> characters;
    std::map<std::string, Ref<Object>> nameMap;
    std::vector<FallenRecord> fallen;
    std::vector<Ref<Portal>> portals;
    // The walkability grid the level file carries; empty without one (the
    // agents then walk in straight lines).
    Ref<PathFinder> pathFinder;
    // The environment and grass layers are stored by file name.
    std::string environmentName;
    // The sky, sun and fog the level's body loaded (none without a GL
    // context to load its maps into).
    Ref<Environment> environment;
    // The grass files the level names, kept for the writer (also those that
    // did not load), and the fields that loaded, built over the level.
    std::vector<std::string> grassNames;
    std::vector<Ref<Grass>> grass;
    // The underbrush fields of the level's underbrush objects, registered
    // while each object is in the level.
    std::vector<Ref<Underbrush>> underbrush;
    // The timed opening captions, for a level whose flags ask for them.
    Ref<CaptionSequence> captionSequence;

    // Falling ash on the level's upward surfaces: on makes the ash texture
    // the renderer's sediment texture and pushes the sediment flag; off pops
    // every sediment flag. A missing texture leaves only the stored flag.
    void setAsh(bool on);
    static constexpr const char* ashTexturePath = "base/texturelib/ash.tga";

    // Every grass field forgets its window of patches and every infinite
    // underbrush field its cells: the next frame refills them (after the
    // environment changed their lighting).
    void resetVegetation();

    std::int16_t gridColumns = 0;
    std::int16_t gridRows = 0;
    float gridScaleX = 0.0f;
    float gridScaleZ = 0.0f;
    float gridOriginX = 0.0f;
    float gridOriginZ = 0.0f;
    std::vector<PhysicsNode*> gridCells;

    // The current camera is one of the other three; createLevel makes them
    // with the character camera current.
    Ref<Camera> camera;
    Ref<OrbitCamera> orbitCamera;
    Ref<CharacterCamera> characterCamera;
    Ref<HabitatCamera> freeCamera;

private:
    // The grid index of a point, or -1 outside the grid.
    int gridIndex(float x, float z) const;
};

template <class T> Ref<T> Level::lookupObject(const std::string& name) const {
    // Shares the count block: the same handle under the caller's class.
    return WeakRef<T>(findObject(name).block()).lock();
}

// A new, empty level with its cameras.
Ref<Level> createLevel();

// The level being played: a copy of the global handle, empty when none.
Ref<Level> currentLevel();
// Makes the level current when it is another one than the current level.
void setCurrentLevel(const Ref<Level>& level);
// The current level's raw pointer (no share taken): for the per-object
// steps that run many times a frame.
Level* currentLevelPointer();

} // namespace zv

#pragma once
// World objects: the base of everything placed in a level.
//
// Meshes, characters, triggers, lights, sounds, rooms and effects are all
// zv::Object: each has an event queue (zv::EventHandler), a name that is
// unique by default, a 64-bit id, a bounding sphere, the rooms it is
// registered in, a lifetime with a delete flag and an awake mark.
//
// Life of an object. A class's factory constructs it, wraps it in a new
// counted handle, initialises it (from a level stream through init(), or at
// run time) and then gives the object a copy of its own handle (setHandle),
// so the object keeps itself alive. addToLevel() registers it in the current
// level's lists; the list flags (getListFlags) choose the per-frame passes it
// takes part in. An object ends only by forced destruction: setLifetime(),
// which a delete event calls with its wait, starts a countdown (0 or less
// marks it for deletion at once), and at the end of that frame the world
// removes it from the level and destroys it, clearing the pointer in its
// handle block, so every remaining handle reads empty. Code that keeps a handle to another object tests it before use.
//
// Default names are "!" + type name + computer name + counter, the counter
// being process-wide (it starts at 66666 and is stored in level files), and
// the id carries the computer-name hash in its upper half, so objects made
// on different machines for one level keep distinct ids.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "core/Array.h"
#include "core/Matrix.h"
#include "core/Ref.h"
#include "core/Vector.h"
#include "scene/Culling.h"
#include "world/EventHandler.h"
#include "world/World.h"

namespace zv {

class AiEntity;
class Character;
class Level;
class FileReadStream;
class FileWriteStream;
class RoomObject;
struct VisibleSet;
struct DamageInfo;

// The kinds stored before each object record of a level body.
using ObjectKind = std::int32_t;

// The kinds of the player and of the other characters: items, trigger
// filters and logic triggers tell them apart before those classes exist.
constexpr ObjectKind playerObjectKind = 6;
constexpr ObjectKind npcObjectKind = 7;

// Bits of Object::getListFlags.
enum ObjectListFlag : std::uint16_t {
    listFlagNoUpdate = 0x02,
    listFlagNoLateUpdate = 0x04,
    listFlagNoVisibleUpdate = 0x08,
    listFlagNotDrawnInRooms = 0x10,
    listFlagNotFarDrawnInRooms = 0x20,
    listFlagEverywhere = 0x40,
    listFlagNoPhysicsUpdate = 0x80,
};

// The computer's name (gethostname), read once; empty when unavailable.
const std::string& getComputerName();
// h = c + 31 h over the name's signed bytes, wrapping; 0 for an empty name.
std::int32_t computerNameHash();
// The hash of any text, as computerNameHash computes it.
std::int32_t hashComputerName(const std::string& name);

// The process-wide counter of default names; it is never reset between
// levels.
extern std::uint64_t objectNameCounter;

// The culling state (bounding sphere, visibility marks, pass stamp) is the
// engine's Cullable face of the object.
class Object : public EventHandler, public Cullable {
public:
    Object();
    ~Object() override;

    bool handleEvent(Ref<Event> event, std::uint32_t type) override;

    ObjectKind getKind() const override = 0;
    virtual std::uint16_t getListFlags() const { return listFlagNoLateUpdate; }
    virtual Vector4 getPosition() const = 0;
    virtual void setPosition(const Vector4& position) = 0;
    virtual void setPositionVector(const Vector3& position);
    virtual void setPositionXYZ(float x, float y, float z);
    virtual void rotateAboutAxis(int axis, float angle, bool worldAxes);
    virtual void scaleAlongAxis(int axis, float amount);
    virtual void moveAlongAxis(int axis, float distance, bool worldAxes);
    virtual void setTransform(const Matrix4& transform) = 0;
    virtual Matrix4 getTransform() const = 0;
    virtual void setVelocity(const Vector4& velocity);
    virtual bool isPhysical() const { return false; }
    virtual void updateLod() {}
    // True for a class whose updateLod does work. Only those objects join
    // the level's level-of-detail list, the one the frame's turn walks; the
    // answer must not change while the object is in a level.
    virtual bool hasLevelOfDetail() const { return false; }
    virtual void update(float dt) { (void)dt; }
    virtual void lateUpdate() {}
    virtual void updateVisible(float dt) { (void)dt; }
    virtual void updateFromPhysics() {}
    virtual void addToLevel();
    virtual void onAddedToLevel() { pushTransformToAgent(); }
    virtual void onRemovedFromLevel() {}
    virtual void removeFromLevel();
    virtual void leaveRooms();
    void addToVisibleSet(VisibleSet& set) override { (void)set; }
    virtual void drawDebug();
    virtual void applyDamage(DamageInfo& damage, void* extra) {
        (void)damage;
        (void)extra;
    }
    virtual void enterWater(Ref<Object> water) { (void)water; }
    virtual void leaveWater(Ref<Object> water) { (void)water; }
    virtual float getFrameMovement() const { return 0.0f; }
    virtual void updateRooms();
    // The common record head of level streams.
    virtual bool writeLevel(FileWriteStream& out);
    // The object part of a saved object's state.
    virtual bool writeState(FileWriteStream& out);
    virtual bool readState(FileReadStream& in);
    virtual Ref<Object> copyHandle() const { return mSelf; }
    // The objects this one stands for as an event target (a group gives its
    // members).
    virtual Array<Ref<Object>> getTargets() const;
    virtual void setLifetime(float seconds);
    // The level's name map is not touched.
    virtual void setName(const std::string& name) { mName = name; }
    virtual const char* getTypeName() const { return "Object"; }
    // The object as a character, or null: what a dynamic_cast to Character
    // gives, without its walk of the class tree (the eyes ask it of every
    // character in sight).
    virtual Character* castToCharacter() { return nullptr; }
    // The object's transform to its navigation agent while the object is
    // awake this frame.
    virtual void pushTransformToAgent();
    virtual void pullTransformFromAgent() {}
    virtual bool isSavable() const { return false; }
    // Appends the texts this object shows the player, for the level message
    // table; a trigger gives its messages and objectives.
    virtual void addMessageTexts(std::vector<std::string>& texts) const { (void)texts; }
    virtual void resolveReferences() {}
    // Reads the common record head of level streams; false when the stream
    // ran short.
    virtual bool init(FileReadStream& in);
    virtual void setHandle(const Ref<Object>& self) { mSelf.assign(self); }

    // Builds the next default name and id; returns the id. Classes with
    // their own type name call it again at the end of their constructor.
    std::uint64_t makeUniqueName();
    Ref<Object> getHandle() const { return mSelf; }
    // The navigation agent that moves the body or stands for it among the
    // AI's agents; empty when it has none.
    const Ref<AiEntity>& getAiEntity() const { return mAiEntity; }
    void setAiEntity(const Ref<AiEntity>& agent);
    void setAwake(bool awake);
    bool isAwake() const;
    void countDownLifetime(float dt);
    void addRoom(const Ref<RoomObject>& room);

    // Reads past the head of a retired record kind; false when short.
    static bool skipLevelHeader(FileReadStream& in);
    // The default-name counter as two 32-bit words, low first.
    static bool readNameCounter(FileReadStream& in, bool skip);
    static bool writeNameCounter(FileWriteStream& out);

    const std::string& getName() const { return mName; }
    std::uint64_t getId() const { return mId; }
    void setId(std::uint64_t id) { mId = id; }
    float getLifetime() const { return mLifetime; }
    bool isDeleteFlagged() const { return mDeleteFlag; }
    bool isInLevel() const { return mInLevel; }
    bool isPersistent() const { return mPersistent; }
    void setPersistent(bool persistent) { mPersistent = persistent; }
    bool isInWater() const { return mInWater; }
    void setInWater(bool inWater) { mInWater = inWater; }
    const Array<Ref<RoomObject>>& getRooms() const { return mRooms; }

    // Raises this frame's visibility (0 none, 1 partly, 2 fully), keeping the
    // larger value when it was already raised this frame.
    void raiseVisibility(std::int32_t level) { Cullable::raiseVisibility(level, worldFrameCount); }
    std::int32_t getVisibility() const { return visibilityIn(worldFrameCount); }

protected:
    // A pose read from a record that places nothing sensibly (see
    // isDegeneratePose) gets a warning naming the file and this object and is
    // made orthonormal, once, here: every later save then keeps it.
    void repairStoredPose(FileReadStream& in, Matrix4& pose) const;
    // The same warning, for a pose the physics record already repaired.
    void warnRepairedPose(FileReadStream& in) const;
    // Lists the object in the level's level-of-detail list when its class
    // has a level of detail (once; removeFromLevel takes it out).
    void enterLodList(Level& level);

    Array<Ref<RoomObject>> mRooms;
    float mLifetime = -1.0f;
    std::string mName;
    std::uint64_t mId = 0;
    bool mDeleteFlag = false;
    bool mInWater = false;
    bool mPersistent = true;
    bool mInLevel = false;
    Ref<Object> mSelf;
    Ref<AiEntity> mAiEntity;
    std::int32_t mAwakeFrame;
    bool mAwake = false;
    bool mInLodList = false;
};

} // namespace zv

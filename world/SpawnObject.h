#pragma once
// Spawn points: a placed transform that makes non-player characters on
// demand from one .guy description, giving each the settings it holds (aura
// flags, invincibility, grenades, map marking, brain mode and the spot and
// alert target names). An activate event spawns one; a spawn-and-move event
// spawns one and hands it the event. The spawn point remembers every
// character it made and stands for the living ones as an event target:
// other events sent to it go to them (a destiny event to the newest only),
// so a delete event removes its characters and never the spawn point.
// Logic triggers that watch it receive every character it made and makes.
//
//     zv::Ref<zv::Object> guy = spawnPoint->spawn(); // empty when none made
//
// Level record (kind 29): the matrix-object record, the .guy name
// (zero-terminated), then by stream version: aura and invincible bytes (24),
// orange aura (50), grenades allowed (41), map marked (66), brain mode i32
// (69), spot and alert target names (79); the fields stand in this order
// whatever their versions. The .guy name must lie under "base/"; any other
// is refused with a log line.
// Saved state: the object's state, a u16 count and the names of the
// spawned characters ("" for an entry without one), resolved after the load.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "character/GuyDesc.h"
#include "core/Ref.h"
#include "world/MatrixObject.h"

namespace zv {

class SpawnObject : public MatrixObject {
public:
    static constexpr ObjectKind kind = 29;

    SpawnObject();
    ~SpawnObject() override;

    static Ref<SpawnObject> createFromLevel(FileReadStream& in);

    // Every event is consumed here.
    bool handleEvent(Ref<Event> event, std::uint32_t type) override;
    ObjectKind getKind() const override { return kind; }
    std::uint16_t getListFlags() const override { return 0x9E; }
    void update(float) override {}
    void updateLod() override {}
    void lateUpdate() override {}
    void updateVisible(float) override {}
    void updateFromPhysics() override {}
    void addToVisibleSet(VisibleSet&) override {}
    void drawDebug() override;
    bool writeLevel(FileWriteStream& out) override;
    bool writeState(FileWriteStream& out) override;
    bool readState(FileReadStream& in) override;
    // The first spawned character still there, else the spawn point.
    Ref<Object> copyHandle() const override;
    // The spawned characters still there, in order.
    Array<Ref<Object>> getTargets() const override;
    const char* getTypeName() const override { return "SpawnPoint"; }
    bool isSavable() const override { return true; }
    // Turns the names read from a saved game into spawned entries.
    void resolveReferences() override;
    // False when the record is cut short, its .guy name is refused or the
    // description does not load.
    bool init(FileReadStream& in) override;

    // Places the spawn point and takes the description; false without one.
    virtual bool initSpawn(const Ref<GuyDesc>& description, const Matrix4& placement);

    Ref<Object> spawn();
    void setDescription(const Ref<GuyDesc>& description) { mDescription = description; }
    std::string getDescriptionName() const;
    // A logic trigger that watches this spawn point; it is given every
    // character made so far at once.
    void addLogicTrigger(const Ref<Object>& logicTrigger);

    const std::vector<Ref<Object>>& getSpawned() const { return mSpawned; }
    const std::vector<Ref<Object>>& getLogicTriggers() const { return mLogicTriggers; }

    bool invincible = false;
    bool aura = false;
    bool orangeAura = false;
    bool grenadesAllowed = true;
    bool mapMarked = false;
    std::string spotTargetName;
    std::string alertTargetName;
    std::int32_t brainMode = 0;

private:
    Ref<GuyDesc> mDescription;
    std::vector<Ref<Object>> mSpawned;
    std::vector<Ref<Object>> mLogicTriggers;
    std::vector<std::string> mPendingNames;
};

} // namespace zv

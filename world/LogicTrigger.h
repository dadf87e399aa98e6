#pragma once
// Logic triggers over characters: watch a group and, when a condition over
// it is met (enough of them dead or fallen, or their average health low),
// send one activate event to a target and switch off.
//
// The group comes from the level record as object names: characters are
// watched directly, trigger volumes give the objects their connections
// point at, and spawn objects and formations report the characters they
// spawn or gather (addObject). Activate and deactivate events switch the
// watching on and off; firing switches it off, so an activate event arms it
// again.
//
// Level record (kind 28): the object head, the transform (16 floats),
// enabled (byte), mode (i32), threshold (f32), the watched names (u32
// count, then the names) and the target's name.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "core/Matrix.h"
#include "core/Ref.h"
#include "world/Object.h"

namespace zv {

enum LogicTriggerMode : std::int32_t {
    // Decided entries over all entries reach the threshold.
    logicDecidedShare = 0,
    // The average health share falls below the threshold.
    logicAverageHealth = 3,
    // Recorded deaths reach the whole part of the threshold.
    logicRecordedCount = 4,
    // Fewer entries than the whole part of the threshold were undecided.
    logicPendingBelow = 5,
};

// No level or saved record holds more watched names than this.
constexpr std::uint32_t maxLogicTriggerNames = 65536;

class LogicTrigger : public Object {
public:
    static constexpr ObjectKind kind = 28;

    struct Entry {
        // 0 undecided; 1 gone or dead, not among the fallen records; 2 found
        // among them.
        std::int32_t state = 0;
        Ref<Object> character;
        std::string name;
    };

    static Ref<Object> createFromLevel(FileReadStream& in);

    LogicTrigger();
    ~LogicTrigger() override;

    bool handleEvent(Ref<Event> event, std::uint32_t type) override;
    ObjectKind getKind() const override { return kind; }
    std::uint16_t getListFlags() const override { return 157; }
    Vector4 getPosition() const override { return mTransform.column(3); }
    void setPosition(const Vector4& position) override;
    void setTransform(const Matrix4& transform) override;
    Matrix4 getTransform() const override { return mTransform; }
    void update(float dt) override;
    bool writeLevel(FileWriteStream& out) override;
    bool writeState(FileWriteStream& out) override;
    bool readState(FileReadStream& in) override;
    const char* getTypeName() const override { return "LogicTrigger"; }
    void resolveReferences() override;
    // False only when the record is cut short or its name count cannot fit.
    bool init(FileReadStream& in) override;

    void addObject(const Ref<Object>& object, std::int32_t state);
    void removeObject(const Ref<Object>& object);
    void registerWith(const Ref<Object>& object);
    // Hands a spawn point or formation this trigger to report to.
    void reportTo(Object& holder);
    void fire();
    // Adds a name to watch unless it is already watched.
    void watchName(const std::string& name);

    std::int32_t mode = logicDecidedShare;
    bool enabled = true;
    float threshold = 1.0f;
    std::string targetName;
    std::vector<Entry> entries;
    std::vector<std::string> watchedNames;
    std::vector<Ref<Object>> watchedObjects;
    Ref<Object> target;

private:
    Matrix4 mTransform;
};

} // namespace zv

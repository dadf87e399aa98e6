#pragma once
// Mission objectives as the heads-up display keeps them: an id from the
// level's objective events, a mission type, the translated title and failure
// text, and the goal objects the map and the world markers point at.
//
// An objective made from an event has exactly one target. A target read from
// a saved game holds only its object's name until the player's reference
// resolution after the load finds the object again (resolveTargets).
//
// Record (little-endian, inside the HUD's save block): title as UTF-16 code
// units ending in a zero unit, id i16, mission type i16, reserved i32, target
// count u16, per target the goal object's name and the label as bytes ending
// in a zero byte, failure text as UTF-16 ending in a zero unit, failed u8,
// display goal u8 (any non-zero byte reads as true).
//
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "core/Ref.h"

namespace zv {

class FileReadStream;
class FileWriteStream;
class Object;

enum ObjectiveMission : std::int32_t {
    objectiveGeneric = 0,
    objectiveProtectGoal = 1,
    objectiveKillGoal = 2,
};

struct ObjectiveTarget {
    ObjectiveTarget();
    // Out of line: the object's handle is released where objects are known.
    ~ObjectiveTarget();
    ObjectiveTarget(const ObjectiveTarget&) = delete;
    ObjectiveTarget& operator=(const ObjectiveTarget&) = delete;

    Ref<Object> object;
    std::string label;
    // The goal object's name read from a save; cleared once resolved.
    std::string objectName;
};

class Objective {
public:
    // Every target made from an event carries this label: the game's own
    // fixed text for such targets, not a note to its developers.
    static constexpr const char* eventLabel = "TODO: use labels";

    std::int32_t id = -1;
    std::int32_t missionType = objectiveGeneric;
    std::u16string title;
    std::u16string failureText;
    std::vector<Ref<ObjectiveTarget>> targets;
    bool failed = false;
    bool displayGoal = false;
    std::int32_t reserved = 0;

    // Each target with a pending name takes the current level's object of
    // that name (none when the level has no such object); the name is then
    // cleared.
    void resolveTargets();

    bool write(FileWriteStream& out) const;
    // False, with a line on the error channel, for a record cut short or one
    // whose target count cannot fit in the bytes left.
    bool read(FileReadStream& in);
};

// A UTF-16 text ending in a zero unit; false, with the text's units read so
// far, when the stream ends first.
bool readWideString(FileReadStream& in, std::u16string& text);
bool writeWideString(FileWriteStream& out, const std::u16string& text);

} // namespace zv

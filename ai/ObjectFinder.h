#pragma once
// Object finders: which objects of given kinds are near an object.
//
// A zv::ObjectFinder searches the rooms around its centre object instead of
// the whole level: the centre's own room first, then at most four more
// rooms nearer than the range through the portal graph, one new room per
// pass. It searches again only when its interval has passed, so callers may
// ask every frame and read the last answer.
//
//     zv::ObjectFinder finder;
//     finder.getFilter().center = npc;
//     finder.getFilter().kindMask = 1ull << zv::playerObjectKind;
//     if (finder.update(false, nullptr)) ... finder.getResults().nearest ...
//
// Brains own two derived finders: zv::TeamSensor splits the characters
// around the body into friends and enemies, zv::TurretSensor lists the
// mounted guns that can be turned on a target. Searches use the rooms'
// visited marks and clear them before returning, so they must not overlap
// with another walk of the rooms. Main thread only.

#include <cstdint>

#include "core/Array.h"
#include "core/GameTimer.h"
#include "core/Ref.h"
#include "core/Vector.h"

namespace zv {

class Object;
class RoomObject;

struct ObjectFilter {
    float range = 100.0f;
    std::uint8_t collectAll = 0;
    std::uint8_t charactersOnly = 0; // the rooms' character lists; the dead are skipped
    std::uint8_t friendsOnly = 0;
    std::uint8_t enemiesOnly = 0;
    std::uint8_t includeSelf = 0;
    std::uint64_t kindMask = 0; // bit k: objects of kind k
    Object* center = nullptr;
};

struct ObjectFinderResults {
    Ref<Object> nearest;
    float nearestDistanceSquared = 0.0f;
    std::int32_t count = 0;
    Array<Ref<Object>> list;
};

// Both have agents whose masks share a bit; without an agent on either side
// two objects count as one team.
bool isSameTeamObject(const Object& a, const Object& b);

class ObjectFinder {
public:
    ObjectFinder();
    virtual ~ObjectFinder() = default;
    ObjectFinder(const ObjectFinder&) = delete;
    ObjectFinder& operator=(const ObjectFinder&) = delete;

    void setInterval(float seconds) { interval = seconds; }
    ObjectFilter& getFilter() { return filter; }
    const ObjectFinderResults& getResults() const { return results; }
    // Searches when forced, never searched, or the interval has passed;
    // searched tells which. True when the results hold a nearest object.
    bool update(bool force, bool* searched);
    // As if the last search were that many seconds ago; searches at once
    // when that is longer than the interval.
    void setSearchAge(float seconds);
    virtual void reset();

protected:
    virtual void onSearched() {}

    GameTimer timer;
    float interval = 1.0f;
    ObjectFilter filter;
    ObjectFinderResults results;

private:
    void search();
    bool visitRoom(RoomObject& room, int depth, const Vector4& from);
    void scanRoom(RoomObject& room);
};

class TeamSensor : public ObjectFinder {
public:
    TeamSensor();
    const Array<Ref<Object>>& getFriends() const { return friends; }
    const Array<Ref<Object>>& getEnemies() const { return enemies; }

protected:
    void onSearched() override;

private:
    Array<Ref<Object>> friends;
    Array<Ref<Object>> enemies;
};

class TurretSensor : public ObjectFinder {
public:
    TurretSensor();
    void setTarget(const Ref<Object>& object) { target = object; }
    const Array<Ref<Object>>& getUsable() const { return usable; }

protected:
    void onSearched() override;

private:
    Array<Ref<Object>> usable;
    Ref<Object> target;
};

} // namespace zv

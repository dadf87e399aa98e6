#pragma once
// The eyes of an AI: a cone of view with a range, a near zone all around
// the eye, a line-of-sight ray and a periodic scan for the character the
// owner would notice first.
//
// Every brain owns one, with the field of view, range and near distance of
// its profile. Actions ask point questions (canSeeObject, inConeNow); the
// brain asks update for the best visible enemy. The range is scaled by
// zv::aiVisionDistanceMultiplier (a player event sets it, the player's
// saved state carries it, unloading a level resets it to 1) and by a
// temporary boost.
//
// Distances are flat (x and z) by default, so height does not count
// against the range; only the cone and the ray use it. The view-axis mode
// measures along the facing instead. Scans walk the rooms' visited marks
// and clear them before returning. Main thread only.
//
// A scan scores every character inside the cone and range first and casts
// sight rays best score first, stopping at the first clear line: the
// character seen is the one an exhaustive scan would pick, without a ray to
// every enemy in the room. The count of characters seen needs every ray; it
// is completed on its first read after the scan (getSeenCount), from the
// eye and aim points the scan took.
//
// While the brains think (zv::updateBrains holds a zv::SightIndexPass), a
// character's eyes read the rooms' characters from an index of cells, kept
// from pass to pass, nearest cells first, and stop where no character
// further out could score above the one seen: a soldier in a crowd looks at
// the few near him, and sees whom the walk over every character would have
// seen. The index is brought up to date at the first look after a character
// moved on the ground's plane (set down elsewhere, or found elsewhere when
// the frame reads the bodies back from the physics), joined or left a room,
// or an agent changed teams, during a pass or between passes: a crowd
// standing its ground keeps the index it has. A cell that holds only the
// eye's friends and harmless characters is passed over unless one of them
// aims its current action at the eye (reportAimedTarget): a soldier does
// not look through his whole side to find the enemy beyond it.

#include <cstdint>
#include <vector>

#include "core/GameTimer.h"
#include "core/Ref.h"
#include "core/Vector.h"

namespace zv {

class Object;
class RoomObject;
class Room;
struct SightCell;

class VisionSensor {
public:
    VisionSensor();

    void setOwner(Object* object) { owner = object; }
    Object* getOwner() const { return owner; }
    void setDistance(float d);
    float getDistance() const { return distance; }
    void setNearDistance(float d);
    float getNearDistance() const { return nearDistance; }
    void setFov(float degrees);
    // 1: distances along the view axis; anything else: flat.
    void setDistanceMode(std::int32_t mode);
    void setSkipLineTest(bool flag) { skipLineTest = flag ? 1 : 0; }
    // The range times factor for that many seconds.
    void setRangeBoost(float factor, float seconds);
    // The range with the boost and the global scale; an expired boost ends
    // here.
    float getVisibleDistance();
    const Vector4& getEyePosition() const { return eyePosition; }
    const Ref<Object>& getSeen() const { return seen; }
    // The characters that passed every test in the last scan; casts the
    // rays the scan left out.
    std::int32_t getSeenCount();

    // The eye point, view direction and team from the owner.
    void updateEye();
    // In range and in the cone (or, with useNear, in the near zone); v gets
    // the distance value.
    bool inCone(const Vector4& point, bool useNear, float* v = nullptr) const;
    // Nothing of the physics scene's sight groups between the points.
    bool isLineClear(const Vector4& point, const Vector4& origin) const;
    bool canSee(const Ref<Object>& object, const Vector4& from) const;
    bool canSeeObject(const Ref<Object>& object);
    bool canSeePoint(const Vector4& point);
    bool inConeNow(const Vector4& point, bool useNear);
    // The room's near side lies within the range (boost and scale aside).
    bool roomInRange(const Vector4& centre, float radius) const;
    // The scan, at most every scanInterval seconds (twice that when slow);
    // true when it saw a character.
    bool update(bool force, bool slow);

    float distanceValue(const Vector4& d) const;

    // Fields, in the order the sensor keeps them.
    GameTimer scanTimer;
    float scanInterval = 0.65f;
    float halfFov = 50.0f;
    float cosHalfFov = 0.64278764f;
    float distance = 120.0f;
    float distanceSquared = 14400.0f;
    float nearDistance = 8.0f;
    float nearDistanceSquared = 64.0f;
    float rangeBoost = 1.0f;
    float rangeBoostSquared = 1.0f;
    GameTimer boostTimer;
    float boostDuration = 0.0f;
    Vector4 eyeDirection{0.0f, 0.0f, 0.0f, 0.0f};
    Vector4 eyePosition{0.0f, 0.0f, 0.0f, 0.0f};
    std::int32_t distanceMode = 0;
    Object* owner = nullptr;
    Ref<Object> seen;
    std::uint16_t ownerTeam = 0;
    std::uint8_t skipLineTest = 0;
    float bestScore = -1.0f;

private:
    // A character inside the cone and range in the last scan.
    struct Candidate {
        Object* object;
        Vector4 aim;
        float score;
        // Scan order: the first of equal scores wins.
        std::int32_t order;
        // 0 not cast yet, 1 clear, 2 blocked.
        std::uint8_t line;
    };

    // A cell of a room's index waiting to be looked at: its characters and
    // the highest score one of them could reach.
    struct QueuedCell {
        float bound;
        std::int32_t roomOrder;
        const SightCell* cell;
    };

    // v, a distanceValue, lies within the range with the boost and the
    // global scale.
    bool inRange(float v) const;
    bool scanRoom(RoomObject& room, int depth);
    // scanRoom's walk, queueing each new room's cells instead.
    bool queueRoom(RoomObject& room, int depth);
    // The rooms through the portals of scene, in range and not yet visited,
    // each taken by step with one level less to go.
    bool walkOnFrom(const Room& scene, int depth, bool (VisionSensor::*step)(RoomObject&, int));
    // The queued cells, best bound first, up to the character seen.
    void scanQueued();
    float cellBound(const SightCell& cell) const;
    void scanCharacter(Object& character, std::int32_t order);
    // The best candidate not known to be hidden, or null.
    Candidate* bestUntried();
    // Picks seen: rays best score first, up to the first clear one.
    void chooseSeen();
    bool lineClearFor(Candidate& candidate);

    std::int32_t seenCount = 0;
    // The last scan's candidates and its eye; seenCount is final once
    // every candidate has its line.
    std::vector<Candidate> candidates;
    Vector4 scanEye{0.0f, 0.0f, 0.0f, 0.0f};
    Vector4 scanDirection{0.0f, 0.0f, 0.0f, 0.0f};
    bool countComplete = true;
    // The last scan left cells unlooked at; the count walks every room.
    bool scanPruned = false;
    std::vector<QueuedCell> queue;
    std::int32_t roomsQueued = 0;
};

// The character's brain now aims its current action at to instead of from
// (either may be null). A brain reports each change (AiBrain::
// reportActionTarget); the sight index reads the reports.
void reportAimedTarget(const Object* character, const Object* from, const Object* to);

// The brains' pass, during which the eyes read the rooms' characters from
// the index; scans outside a pass walk every character.
class SightIndexPass {
public:
    SightIndexPass();
    ~SightIndexPass();
    SightIndexPass(const SightIndexPass&) = delete;
    SightIndexPass& operator=(const SightIndexPass&) = delete;
};

} // namespace zv

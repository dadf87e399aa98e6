#pragma once
// Navigation agents: how the AI moves a body.
//
// Every body the AI moves or reasons about (non-player characters, the
// player, mesh objects that stand in the way) owns one zv::AiEntity through
// its object (Object::getAiEntity). The agent keeps a copy of the body's
// transform, its team mask, its speed and direction, a seek goal (a point or
// an object) and a look target. Brains and actions only say where to go and
// where to look; the agent steers there on its own, brakes on the last
// stretch and in sharp turns, and slows behind friends walking its way. The
// body copies the agent's transform back each frame.
//
//     zv::Ref<zv::AiEntity> agent = zv::createAiEntity();   // already active
//     agent->setTransform(body.getTransform());
//     agent->addTeam(1);
//     agent->seekPoint(point, 1, 0.5f);   // path planned in the next update
//     ...
//     zv::updateAiEntities(dt);           // the world frame, once per frame
//
// Team masks: two agents are friends when both 16-bit masks are non-zero and
// share a bit, enemies when both are non-zero and share none; a mask of 0 is
// neither friend nor enemy of anything.
//
// On a level with a path grid (ai/PathFinder.h) the agent plans an A* path
// to its goal, reserves the goal cell so that two bodies do not pick the
// same spot, re-plans around friends standing in the way and walks goals
// farther than 360 units in legs. Without a grid it heads straight for its
// goal. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "ai/PathMetaData.h"
#include "core/Array.h"
#include "core/Matrix.h"
#include "core/Ref.h"
#include "core/Vector.h"
#include "world/CharacterPlacements.h"

namespace zv {

class FileReadStream;
class FileWriteStream;
class Object;

class AiEntity {
public:
    AiEntity();
    AiEntity(const AiEntity&) = delete;
    AiEntity& operator=(const AiEntity&) = delete;
    virtual ~AiEntity();

    // Joins or leaves the active list; only listed agents are stepped, drawn
    // and avoided.
    void setActive(bool on);
    bool isActive() const { return active; }

    // One frame: starts a pending seek, steers along it, turns toward the
    // look target.
    void update(float dt);
    // "seeking [goal]" / "looking [direction]" lines of the debug display.
    void describe(std::string& text) const;
    // "[x, y, z, w]", as the debug lines write points.
    static std::string formatVector4(const Vector4& v);
    void drawDebug();

    // ---- placement and parameters ----
    void setTransform(const Matrix4& m) { transform = m; }
    const Matrix4& getTransform() const { return transform; }
    void setPosition(float x, float y, float z);
    Vector4 getPosition() const;
    Vector4& getDirection() { return direction; }
    // Turns the transform to face d (normalised in place, w 0), keeping the
    // up direction and the translation.
    void faceDirection(Vector4& d);
    void setRadius(float r) { radius = r; }
    float getRadius() const { return radius; }
    void setSolid(bool on) { solid = on; }
    bool isSolid() const { return solid; }
    void setMaxSpeed(float s) { maxSpeed = s; }
    float getMaxSpeed() const { return maxSpeed; }
    void setAcceleration(float a) { acceleration = a; }
    void setAvoids(bool on) { avoids = on; }
    bool getAvoids() const { return avoids; }
    void setDistant(bool on) { distant = on; }
    bool isDistant() const { return distant; }
    void setVisible(bool on) { visible = on; }
    bool isVisible() const { return visible; }
    void setAvoidsOccupiedCells(bool on) { avoidsOccupiedCells = on; }
    // Clearing it lets the body keep its facing and strafe; both strafe
    // flags are cleared either way.
    void setFacesMotion(bool on);
    bool isStrafingPositive() const { return strafingPositive; }
    bool isStrafingNegative() const { return strafingNegative; }
    void setLookTurnRate(float degreesPerSecond);
    float getLookTurnRate() const { return lookTurnRate; }
    // The speed while seeking, else 0.
    float getSpeed() const { return seeking ? speed : 0.0f; }
    bool isSeeking() const { return seeking; }
    bool isMoving() const { return seeking || seekPending; }
    bool isArriving() const { return seeking && arriving; }
    bool hasSeekFailed() const { return seekFailed; }
    void clearSeekFailed() { seekFailed = false; }
    Vector4& getGoal() { return goal; }
    const Ref<Object>& getLookTarget() const { return lookTarget; }
    bool isLooking() const { return looking; }
    float getFlatDistance(const Vector4& p) const;
    // While set, path searches weigh the danger of this agent's team.
    void setThreat(const Ref<Object>& object);

    // ---- team mask ----
    std::uint16_t getTeam() const { return team; }
    // A change of teams makes the sight index out of date (friends' cells
    // are passed over by the eyes).
    void addTeam(std::uint16_t bits) {
        team = static_cast<std::uint16_t>(team | bits);
        ++characterPlacements;
        ++characterRosters;
    }
    void removeTeam(std::uint16_t bits) {
        team = static_cast<std::uint16_t>(team & ~bits);
        ++characterPlacements;
        ++characterRosters;
    }
    bool isEnemyTeam(std::uint16_t other) const { return team != 0 && other != 0 && (team & other) == 0; }
    bool isSameTeam(std::uint16_t other) const { return team != 0 && other != 0 && (team & other) != 0; }
    // The mask as 2 little-endian bytes, inside the characters' records.
    bool writeTeam(FileWriteStream& out) const;
    bool readTeam(FileReadStream& in);

    // ---- seeking and looking ----
    // A point to walk to; a request within tolerance (x and z) of the
    // pending point of a running seek is ignored. allowDirect: when no path
    // is found the agent heads straight for the goal instead of failing.
    void seekPoint(const Vector4& point, int allowDirect, float tolerance);
    // An object to chase; its position is the goal every step.
    void seekObject(const Ref<Object>& target, int allowDirect);
    void stopSeek();
    // Stops seeking and looking and drops a pending request.
    void stop();
    // keepMoving false: a body that faces its motion stops to look.
    void lookAtPoint(const Vector4& point, bool keepMoving);
    void lookAtObject(const Ref<Object>& target, bool keepMoving);
    void clearLook();
    // Within radius of the point over x and z.
    bool isNear(const Vector4& point, float radius) const;
    // Along the path's corners; 0 when idle or without a path grid.
    float getRemainingPathLength() const;
    // A killed body's cell in the level's trauma map.
    void markTrauma();
    // Claims the cell of the point in the level's occupation table; false
    // when another agent holds it (a standing agent then claims its own
    // cell) or without a grid.
    bool reserveCell(const Vector4& point);
    void releaseCell();
    bool hasReservation() const { return cellReserved; }
    const PathCoord& getReservedCell() const { return reservedCell; }
    const Array<PathCoord>& getPath() const { return path; }

    // Fields, in the order the agent keeps them.
    Matrix4 transform;
    float radius = 1.0f;
    bool solid = false;
    bool active = false;
    std::uint16_t team = 0;
    float speed = 0.0f;
    Vector4 direction{0.0f, 0.0f, 1.0f, 0.0f};
    bool seeking = false;
    bool avoids = true;
    bool distant = false;
    bool arriving = false;
    bool facesMotion = true;
    bool avoidsOccupiedCells = true;
    bool strafingPositive = false;
    bool strafingNegative = false;
    bool nearCorner = false;
    std::uint8_t pathFlash = 0;
    float cornerBoostTime = 0.0f;
    Ref<Object> seekTarget;
    float repathTimer = 0.0f;
    float maxSpeed = 5.0f;
    float steerRate = 3.0f;
    float acceleration = 20.0f;
    float slowDistance = 3.0f;
    Vector4 waypoint;
    Vector4 goal;
    // The remaining corner cells, goal end first; the next is the last.
    Array<PathCoord> path;
    Ref<Object> threat;
    float avoidJitter = 0.0f;
    bool cellReserved = false;
    PathCoord reservedCell;
    Ref<Object> pendingTarget;
    Vector4 pendingPoint;
    std::int32_t pendingAllowDirect = 0;
    bool seekPending = false;
    bool seekResume = false;
    bool seekFailed = false;
    Ref<Object> lookTarget;
    Vector4 lookDirection;
    float lookTurnRate = 3.4906585f;
    bool looking = false;
    bool visible = true;

private:
    void startSeek();
    void steer(float dt);
    void turnTowardLook(float dt);
    // The next corner of the path becomes the waypoint.
    void nextWaypoint();
    // The first corner of a fresh path becomes the waypoint.
    void takeFirstCorner();
    // Re-plans around other agents on the path grid; spaced by
    // "ai.repathtimelimit".
    void repath();
};

// A new agent with the defaults, already active.
Ref<AiEntity> createAiEntity();
// Every active agent's update, in list order.
void updateAiEntities(float dt);
// Empties the active list (level unload).
void freeAiEntityList();
// The debug view of every active agent, depth test off ("ai.debug").
void drawAiEntities();
// The active agents, in the order they joined.
const std::vector<AiEntity*>& getAiEntityList();

// Console variables of the agents, bound with the first agent.
struct AiEntitySettings {
    bool avoid = true;            // "ai.avoid"
    float slowAngle = 0.5f;       // "ai.slowangle": cosine below which a turn brakes
    float repathTimeLimit = 3.0f; // "ai.repathtimelimit"
};
extern AiEntitySettings aiEntitySettings;
void bindAiEntityVariables();

} // namespace zv

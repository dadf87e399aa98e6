#pragma once
// The AI's placed objects in the demo levels: hint chains, the spawn points
// that make characters on demand, and the friendly soldier the depot's spawn
// point makes.

#include <functional>
#include <string>
#include <vector>

#include "core/Ref.h"
#include "core/Vector.h"

namespace zv {
class SpawnObject;
} // namespace zv

namespace content {

struct LevelPlan;

// The friendly soldier a spawn point makes for the player's squad: the
// guard's rifleman on the player's side. After buildSoldiers.
inline constexpr const char* allySoldierGuy = "base/character/ally_soldier.guy";
void writeSquadCharacters();

// One hint of a chain: its name, kind, place and the names of its links
// with their chances (link 0 first). A hint faces +z turned by yaw degrees
// about the vertical: a formation that reaches it looks that way.
struct HintPlace {
    std::string name;
    int kind = 0;
    zv::Vector4 at;
    std::vector<std::pair<std::string, float>> links;
    float radius = 4.5f;
    float yaw = 0.0f;
};
void placeHints(LevelPlan& plan, const std::vector<HintPlace>& hints);

// The ridge's mounted Maxim beside the guard post (placeRidgeSquad).
inline constexpr const char* ridgeMaximName = "ridge_maxim";
inline constexpr int ridgeMaximItem = 14;

// A spawn point of the description at the point, facing the point it
// looks at.
zv::Ref<zv::SpawnObject> placeSpawnPoint(LevelPlan& plan, const std::string& name, const std::string& guy, const zv::Vector4& at,
                     const zv::Vector4& lookAt);

// The depot: a spawn point in the store that makes friendly soldiers (the
// rifleman on the player's side), and the lift's two-hint round trip.
void placeDepotSquad(LevelPlan& plan, const zv::Vector4& store, const zv::Vector4& lift);

// The ridge's stroll: a trigger box south of the start whose first frame
// sends the villager a wander event about it (a walk within the radius).
inline constexpr const char* ridgeStrollName = "ridge_stroll";
inline constexpr float ridgeStrollX = 5.5f, ridgeStrollZ = 3.5f, ridgeStrollRadius = 2.5f;

// The ridge: a seek chain with a branch in the north-west and a spawn point
// for reinforcements by it, a mounted Maxim beside the guard post, and the
// villager's stroll.
void placeRidgeSquad(LevelPlan& plan, const std::function<float(float, float)>& groundHeight);

} // namespace content

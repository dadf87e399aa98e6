#pragma once
// Character description files (".guy").
//
// Every character is configured by a text file of keys and values: its
// meshes, skeleton, ragdoll, joints, animation logic and voice, body bounds,
// eye position and step height, weapons, carried items, particle effects, AI
// configuration, team and the numbers of its CharacterDesc.
//
//     zv::Ref<zv::GuyDesc> guy = zv::getGuyDesc("base/character/soldier.guy");
//     if (!guy.get()) ...                     // the file could not be read
//     character->init(*guy);              // a GuyDesc is a CharacterSetup
//
// Descriptions are cached by name (exact, case-sensitive) until the level is
// unloaded (zv::clearGuyCache); the characters made from one share it.

#include <cstdint>
#include <string>
#include <vector>

#include "character/CharacterDesc.h"
#include "core/Matrix.h"
#include "core/Ref.h"

namespace zv {

// One prop a character carries.
struct GuyItem {
    std::vector<std::string> meshes;
    std::string name;
    std::string bone;
    float lifespan = -1.0f;
    bool visible = true;
    bool drops = true;
    float odds = 1.0f;
    std::int32_t dropOdds = 100;
    float armorOdds = 0.0f;
    Matrix4 localTransform;
    bool transformGiven = false;
    bool shield = false;
};

// The first part is the CharacterSetup that Character::init takes.
struct AiConfig;

struct GuyDesc : CharacterSetup {
    std::uint16_t teamMask = 0;
    // The AI profile the file names; the default profile's name when it
    // names none. Loading opens it into the profile cache.
    std::string aiConfig;
    std::vector<std::string> meshes;
    std::string ragdoll, skeleton, joints, animationLogic, voice, impostorSubstitute;
    std::vector<Ref<GuyItem>> items;
    std::vector<std::string> particleEffects;
    std::string weapon, secondaryWeapon;
    std::string headBone = "no_bone_specified";
    std::string markerBone = "no_bone_specified";
    std::string fileName;

    GuyDesc() { stepHeight = 1.0f; }

    bool load(const std::string& name);
    const std::string& getName() const { return fileName; }
    // Loads the named resources into their caches before a character is made.
    void preload();
    // The named profile, through the profile cache.
    Ref<AiConfig> getAiConfig() const;
};

// The name every description without an AiConfig key falls back to.
inline constexpr const char* defaultAiConfigName = "TEH_DEFAULT";

// The cached description, loaded on first use; empty when the file cannot be
// read (nothing is cached then).
Ref<GuyDesc> getGuyDesc(const std::string& name);
void clearGuyCache();
// Appends every cached name (the console function "guys").
void listGuyNames(std::vector<std::string>& names);

// The NPC weapon type of a .guy weapon name, compared without regard to
// letter case, and the flag NPCWeapon::create is given: the caller's flag for
// the bolt-action rifles and sub-machine gun (Gewehr, Nagant, MP34, G98K),
// true for every other name. False when the name is not in the table; type
// and flag are then unchanged.
bool createNpcWeaponFromName(const std::string& name, int& type, bool& flag);

} // namespace zv

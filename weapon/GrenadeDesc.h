#pragma once
// Explosive descriptions: what every thrown, launched or propelled explosive
// is (hand and stick grenades, stun marbles, shells, trench rockets, lava
// bombs), read from a ".gren" text file under base/weapon/.
//
// A file is a list of keywords, each followed by the values it asks for:
//
//     #include "base/weapon/shared.gren"   // included text may include too
//     name Hand_Bomb                        // '_' reads as a blank
//     mesh base/weapon/handbomb/handbomb.mesh
//     shape capsule                         // sphere, capsule, convex, box
//     fuse 4  damage 120  radius 12
//     sound base/sound/explosion1.wav       // lists grow line by line
//     weaponType HandBomb
//
// An unknown word is logged ("ExplosiveDesc: unkown token: ...") and skipped;
// a value that is no number ends the reading silently. Reading parses into
// an existing description without resetting it, so a description is filled
// from the constructor's defaults.
//
// Descriptions are shared through the process-wide cache grenadeDescCache
// (name exactly as the caller gives it). "guns.reload" parses every cached
// file again into the description the entry holds, so every holder sees the
// new values; explosives already flying keep their own copies. The level
// unload empties the cache.
//
// Main thread only.

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "anim/Mesh.h"
#include "core/Ref.h"
#include "core/Vector.h"
#include "render/ResourceManager.h"
#include "weapon/WeaponType.h"

namespace zv {

class GrenadeDesc {
public:
    GrenadeDesc() = default;

    // The keyword loop over a text stream; empties casingPieces first and
    // keeps every other field that no keyword sets (the lists are appended
    // to).
    void parse(std::istream& in);
    // Reads the file, expands its includes and parses it; false (with
    // "Cannot open file <path>!") when it cannot be opened.
    bool loadFile(const std::string& path);
    // A new description loaded from the file; empty when it cannot be
    // opened. The cache's loader.
    static Ref<GrenadeDesc> loadResource(const std::string& name);

    std::int32_t shape = 4;
    float drag = 0.0f;
    float damage = 30.0f;
    float radius = 30.0f;
    float fuse = 3.0f;
    float fuseVar = 0.0f;
    bool scaresAI = false;
    bool hudIndicator = false;
    bool flipMeshZ = false;
    float throwSpeed = 20.0f;
    float throwSpeedVar = 0.0f;
    float throwSpread = 0.0f;
    std::uint32_t throwCount = 1;
    float incomingVolume = 3000.0f;
    float incomingVelThreshold = -30.0f;
    float soundVolume = 7000.0f;
    float throwVolume = 3000.0f;
    float bounceVolume = 1200.0f;
    float propulsionVolume = 7000.0f;
    float verticalThrow = 0.0f;
    bool canKillPlayerOutright = false;
    bool explodeOnImpact = false;
    bool explodeOnGround = false;
    bool velocityAlign = false;
    float dudTime = 0.0f;
    std::string name = "Grenade";
    bool homing = false;
    float homingForce = 0.0f;
    float homingStartTimer = 0.0f;
    float homingRadius = 0.0f;
    float homingSpread = 0.0f;
    bool seeking = false;
    bool auraSeeking = false;
    bool propelled = false;
    float propulsionForce = 0.0f;
    float propulsionForceVertical = 0.0f;
    float propulsionStartTimer = 0.0f;
    float propulsionStopTimer = 0.0f;
    Vector4 propulsionDir{0.0f, 1.0f, 0.0f, 0.0f};
    float randomSpin = 0.0f;
    Vector4 spinTorque;
    Vector4 targetLead{0.0f, 0.0f, 0.0f, 1.0f};
    float maxLead = 50.0f;
    WeaponType weaponType = 0;
    std::string icon;
    std::string crosshair;
    std::string mesh;
    std::string trailEffect;
    std::string explodeEffect;
    std::string propulsionEffect;
    std::vector<std::string> incomingSounds;
    std::vector<std::string> sounds;
    std::vector<std::string> propulsionSounds;
    std::vector<std::string> bounceSounds;
    std::vector<std::string> throwSounds;
    std::vector<Ref<Mesh>> casingPieces;
};

// The one cache of descriptions, for the program's whole life.
extern ResourceManager<GrenadeDesc> grenadeDescCache;

// Each entry's description is reset to the defaults and its file parsed
// again into it: parsing appends to the sound lists, so without the reset
// every reload would add the file's sounds once more. A file that can no
// longer be opened leaves the description at the defaults (logged).
template <> void ResourceManager<GrenadeDesc>::reloadAll();

} // namespace zv

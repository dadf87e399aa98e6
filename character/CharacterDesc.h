#pragma once
// The numbers of one character and the record a character is set up from.
//
// A CharacterDesc carries everything a character's description file (and the
// player's upgrade files) can set: health, speeds, armour and behaviour
// flags. Each character copies its own, so damage and upgrades at run time
// never reach the shared description it was made from.
//
//     zv::CharacterDesc desc;
//     std::string key;
//     while (zv::readToken(in, key))
//         if (!desc.readKey(key, in)) ...   // not a description key
//
// A CharacterSetup is what Character::init takes; a GuyDesc begins with one.

#include <cstdint>
#include <istream>
#include <string>

#include "core/Matrix.h"
#include "core/Vector.h"

namespace zv {

struct CharacterDesc {
    float health = 100.0f;
    float maxHealth = 100.0f;
    float healthRegen = 0.0f;
    float walkSpeed = 3.0f;
    float jogSpeed = 4.5f;
    float runSpeed = 15.0f;
    float sprintSpeed = 30.0f;
    float jumpSpeed = 15.0f;
    float accuracy = 1.0f;
    bool freeFlight = false;
    bool objective = false;
    bool special = false; // shown with the aura
    float specialness = 0.0f;
    bool interesting = false; // shown with the orange aura
    bool mapMarked = false;
    bool playerDamageOnly = false;
    bool invincible = false;
    bool buddha = false; // damage never takes health below 20
    bool officer = false;
    bool modern = false;
    float walkThreshold = 0.25f;
    float jogThreshold = 2.0f;
    float runThreshold = 5.0f;
    float bravery = 1.0f;
    float groundAlign = 0.0f;
    float contactDamage = 0.0f;
    bool ducks = true;
    bool goesProne = false;
    bool horseFeet = false;
    bool collideWithCharacters = true;
    bool collideWithObstacles = true;
    bool rotateBox = false;
    bool shootsSideways = false;
    bool useTurrets = true;
    bool harmless = false;
    float armor = 0.0f;
    float maxArmor = 0.0f;
    float armorRegen = 0.0f;
    float armorRegenDelay = 0.0f;
    std::int32_t armorMaterial = 2; // physical material: 2 Metal, 11 Future
    float lodFactor = 1.0f;         // the reciprocal of the file's value
    float meleeDamage = 105.0f;
    float meleeTimeToImpact = 0.6f;
    float firingOffsetStand = 1.5f;
    float firingOffsetCrouch = 1.5f;
    float firingOffsetProne = 0.5f;

    CharacterDesc() = default;

    // True when key is one of the description's keys; its value (if it takes
    // one) has then been read from in. A value that does not parse, or a
    // LODFactor of 0, leaves the field unchanged and the stream failed with
    // the value still to read, for the caller to report and skip. An
    // unknown key reads nothing and answers false.
    bool readKey(const std::string& key, std::istream& in);
};

struct CharacterSetup {
    CharacterDesc description;
    Matrix4 placement; // its translation is the start position
    Vector4 boundsMin;
    Vector4 boundsMax;
    Vector4 eyeOffset;
    float stepHeight = 1.0f;
};

} // namespace zv

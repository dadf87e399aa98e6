/*
 * Turns one key of a description file into a field of the description, taking the value from the
 * same stream the key came from. The caller owns the loop: it reads a key, hands it over and gets
 * back whether the key was known. Whether the value parsed shows only in the stream's state, so
 * both must be checked. Fields keep their earlier values until a key names them, which lets a
 * second file override just a few.
 */
#include "character/CharacterDesc.h"

#include "core/TextTokens.h"

#include <cmath>
#include <istream>

namespace zv {

bool CharacterDesc::readKey(const std::string& key, std::istream& in) {
    // Tested in the order the files have always been read in.
    if (key == "Bravery") {
        readFloat(in, bravery);
        // A value of 1.5 becomes 1. After a failed read this only clamps the old value again.
        bravery = clamp(bravery, 0.0f, 1.0f);
    } else if (key == "GroundAlign") {
        readFloat(in, groundAlign);
    } else if (key == "Health") {
        readFloat(in, health);
    } else if (key == "MaxHealth") {
        readFloat(in, maxHealth);
    } else if (key == "HealthRegen") {
        readFloat(in, healthRegen);
    } else if (key == "Officer") {
        readBool(in, officer);
    } else if (key == "Invincible") {
        readBool(in, invincible);
    } else if (key == "Speed" || key == "RunSpeed") {
        // Two spellings of one field, so the later one in a file wins.
        readFloat(in, runSpeed);
    } else if (key == "WalkSpeed") {
        readFloat(in, walkSpeed);
    } else if (key == "JogSpeed") {
        readFloat(in, jogSpeed);
    } else if (key == "JumpSpeed") {
        readFloat(in, jumpSpeed);
    } else if (key == "SprintSpeed") {
        readFloat(in, sprintSpeed);
    } else if (key == "WalkThreshold") {
        readFloat(in, walkThreshold);
    } else if (key == "JogThreshold") {
        readFloat(in, jogThreshold);
    } else if (key == "RunThreshold") {
        readFloat(in, runThreshold);
    } else if (key == "FreeFlight") {
        readBool(in, freeFlight);
    } else if (key == "Accuracy") {
        readFloat(in, accuracy);
    } else if (key == "Special") {
        readBool(in, special);
    } else if (key == "HorseFeet") {
        // The key alone sets the flag and nothing is read. A word written after it would reach the
        // caller's loop as the next key.
        horseFeet = true;
    } else if (key == "IgnoreCharacters") {
        collideWithCharacters = false;
    } else if (key == "IgnoreObstacles") {
        collideWithObstacles = false;
    } else if (key == "RotateBox") {
        rotateBox = true;
    } else if (key == "PlayerDamageOnly") {
        readBool(in, playerDamageOnly);
    } else if (key == "Specialness") {
        readFloat(in, specialness);
        // Only switches the aura on: a Specialness of 0 leaves special as it was, and a later
        // Special key can still override it.
        if (specialness > 0.0f)
            special = true;
    } else if (key == "Armor") {
        // The starting armour is also its maximum, so Armor 50 sets both to 50. A failed read must
        // not touch maxArmor.
        if (readFloat(in, armor))
            maxArmor = armor;
    } else if (key == "ArmorRegen") {
        readFloat(in, armorRegen);
    } else if (key == "ArmorRegenDelay") {
        readFloat(in, armorRegenDelay);
    } else if (key == "ArmorMaterial") {
        std::string word;
        readToken(in, word);
        // Any other word is consumed and leaves the material unchanged, without failing the
        // stream.
        if (word == "Metal")
            armorMaterial = 2;
        else if (word == "Future")
            armorMaterial = 11;
    } else if (key == "Interesting") {
        readBool(in, interesting);
    } else if (key == "Objective") {
        readBool(in, objective);
    } else if (key == "Harmless") {
        harmless = true;
    } else if (key == "ContactDamage") {
        readFloat(in, contactDamage);
    } else if (key == "Modern") {
        readBool(in, modern);
    } else if (key == "GoesProne") {
        readBool(in, goesProne);
    } else if (key == "Ducks") {
        readBool(in, ducks);
    } else if (key == "LODFactor") {
        // Distances are divided by the factor: 0 would put every character
        // at an infinite distance. Such a value is refused like one that is
        // not a number, left in the stream for the reader to report.
        const std::streampos before = in.tellg();
        float factor = 0.0f;
        if (readFloat(in, factor)) {
            // A factor of 4 stores 0.25. The test is on the reciprocal, so it also refuses values
            // so tiny that dividing by them overflows a float.
            if (std::isfinite(1.0f / factor)) {
                lodFactor = 1.0f / factor;
            } else {
                // Rewind first, fail second: seekg does nothing on a stream that has already
                // failed.
                in.seekg(before);
                in.setstate(std::ios::failbit);
            }
        }
    } else if (key == "ShootsSideways") {
        shootsSideways = true;
    } else if (key == "MeleeDamage") {
        readFloat(in, meleeDamage);
    } else if (key == "MeleeTimeToImpact") {
        readFloat(in, meleeTimeToImpact);
    } else if (key == "FiringOffsetStand") {
        readFloat(in, firingOffsetStand);
    } else if (key == "FiringOffsetCrouch") {
        readFloat(in, firingOffsetCrouch);
    } else if (key == "FiringOffsetProne") {
        readFloat(in, firingOffsetProne);
    } else if (key == "UseTurrets") {
        readBool(in, useTurrets);
    } else {
        return false;
    }
    return true;
}

} // namespace zv

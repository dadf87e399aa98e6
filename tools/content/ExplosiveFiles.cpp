#include "tools/content/ExplosiveFiles.h"

#include <sstream>

#include "effects/ExplosionBlast.h"
#include "physics/PhysicsWorld.h"
#include "tools/content/Artillery.h"
#include "tools/content/Units.h"

namespace content {

namespace {

// What sets one explosive apart; the rest is the shared text below.
struct Explosive {
    const char* file;
    const char* name;
    const char* weaponType; // empty: none
    const char* mesh;
    const char* shape;
    float fuse, damage, radius, throwSpeed;
    const char* extra; // further keyword lines
    // The fire, smoke and clods of the blast (empty: none); the explosive
    // plays its blast sounds with it.
    const char* explodeEffect;
};

std::string text(const Explosive& e) {
    std::ostringstream out;
    out << "// " << e.name << "\n";
    out << "name " << e.name << "\n";
    if (*e.weaponType)
        out << "weaponType " << e.weaponType << "\n";
    out << "mesh " << explosiveFolder << e.mesh << ".mesh\n";
    out << "shape " << e.shape << "\n";
    out << "fuse " << e.fuse << "\ndamage " << e.damage << "\nradius " << e.radius << "\n";
    out << "throwSpeed " << e.throwSpeed << "\n";
    out << "sound " << explosiveSoundFolder << "blast1.wav\n";
    out << "sound " << explosiveSoundFolder << "blast2.wav\n";
    out << "bounceSound " << explosiveSoundFolder << "bounce.wav\n";
    if (*e.explodeEffect)
        out << "explodeEffect " << e.explodeEffect << "\n";
    out << e.extra;
    return out.str();
}

constexpr const char* shell = "explodeOnImpact\nvelocityAlign\ndrag 0.05\n"
                              "incomingSound base/sound/explosives/incoming.wav\nincomingVelThreshold -20\n";
constexpr const char* rocket = "propelled\npropulsionForce 45\npropulsionForceVertical 4\n"
                               "propulsionStartTimer 0.1\npropulsionStopTimer 2.5\npropulsionDir 0 0 -1\n"
                               "explodeOnImpact\nvelocityAlign\n";
// The MA-22 shell: a short free flight, the casing thrown off, a motor
// burning along the nose, and homing on the designated point. Its pulls
// (in metres per second squared) and distances are given in metres: the
// pull toward the point has to hold the shell up against gravity all the
// way to a target some tens of metres off.
const std::string ma22Shell = "explodeOnImpact\nvelocityAlign\nthrowCount 2\nthrowSpread 4\n"
                              "homing\n" + lengthLine("homingForce", {40.0f}) + "homingStartTimer 0.4\n" +
                              lengthLine("homingRadius", {1.5f}) + lengthLine("homingSpread", {1.0f}) +
                              "propelled\n" + lengthLine("propulsionForce", {30.0f}) +
                              lengthLine("propulsionForceVertical", {2.0f}) +
                              "propulsionStartTimer 0.3\npropulsionStopTimer 1.6\npropulsionDir 0 0 -1\n"
                              "propulsionEffect " + ma22PropulsionEffect + "\n"
                              "casingPiece " + ma22CasingLeft + "\ncasingPiece " + ma22CasingRight + "\n";
// The stun marble flies, to a character's eyes and back to the player's
// face, on its homing pull alone: the pull is three times the world's
// gravity, so it lifts the marble off the floor and carries it up.
const std::string stunMarble = [] {
    std::ostringstream out;
    out << "homingForce " << -3.0f * zv::PhysicsSettings{}.gravityY << "\n"
        << "homingStartTimer 0.3\nhomingRadius 1.5\nhomingSpread 1.5\nHUDIndicator\n";
    return out.str();
}();
constexpr const char* homing = "homing\nhomingForce 60\nhomingStartTimer 0.5\nhomingRadius 2\n"
                               "homingSpread 3\ntargetLead 1 0\nmaxLead 40\n";

// The stick grenade: a strong throw carries it some 30 to 40 metres (the
// spread about it in metres per second too).
const std::string stickGrenade =
    "scaresAI\nHUDIndicator\n" + lengthLine("throwSpeedVar", {1.5f}) + "verticalThrow 0.3\n";

// The blasts show the artillery explosion's fire, smoke and clods; the stun
// marble stuns without a fireball.
constexpr const char* blast = zv::worldEffectsFile;

const Explosive explosives[] = {
    // The player's. The grenades' blast radii and throws in metres (per
    // second).
    {"stickgrenade", "Stick_Grenade", "StickGrenade", "stickgrenade", "capsule", 4.0f, 120.0f, units(10.0f),
     units(19.0f), stickGrenade.c_str(), blast},
    {"handbomb", "Hand_Bomb", "HandBomb", "handbomb", "sphere", 3.0f, 150.0f, units(12.0f), units(18.0f),
     "scaresAI\nHUDIndicator\nverticalThrow 0.2\n", blast},
    // The MA-22's blast and launch speed in metres (per second).
    {"ma22artillery", "MA-22_Shell", "MA22Artillery", "shell", "capsule", 12.0f, 300.0f, units(15.0f), units(30.0f),
     ma22Shell.c_str(), blast},
    {"stunmarble", "Stun_Marble", "StunMarble", "marble", "sphere", 6.0f, 10.0f, 3.0f, 25.0f,
     stunMarble.c_str(), ""},
    {"cannonshell", "Cannon_Shell", "", "shell", "capsule", 10.0f, 400.0f, 14.0f, 120.0f, shell, blast},
    {"howitzershell", "Howitzer_Shell", "WW1Artillery", "shell", "capsule", 15.0f, 500.0f, 18.0f, 90.0f,
     shell, blast},
    {"playertrenchrocket", "Trench_Rocket", "TrenchRocket", "rocket", "capsule", 8.0f, 250.0f, 12.0f, 30.0f,
     rocket, blast},
    // The non-player characters'.
    {"ma22grenade", "MA-22_Grenade", "MA22Grenade", "shell", "capsule", 12.0f, 200.0f, 12.0f, 60.0f, homing,
     blast},
    {"ww1artillery", "Artillery_Shell", "WW1Artillery", "shell", "capsule", 15.0f, 400.0f, 16.0f, 80.0f,
     shell, blast},
    {"trenchrocket", "Trench_Rocket", "TrenchRocket", "rocket", "capsule", 8.0f, 200.0f, 12.0f, 30.0f, rocket,
     blast},
    {"heavygrenade", "Heavy_Grenade", "", "handbomb", "sphere", 3.0f, 100.0f, 10.0f, 30.0f,
     "explodeOnGround\nscaresAI\n", blast},
    {"lavabomb_near", "Lava_Bomb", "LavaBombNear", "lavabomb", "sphere", 10.0f, 200.0f, 12.0f, 40.0f,
     "explodeOnImpact\ncanKillPlayerOutright\nrandomSpin 3\n", blast},
    {"lavabomb_medium", "Lava_Bomb", "LavaBombMedium", "lavabomb", "sphere", 10.0f, 200.0f, 12.0f, 60.0f,
     "explodeOnImpact\ncanKillPlayerOutright\nrandomSpin 3\n", blast},
    {"lavabomb_far", "Lava_Bomb", "LavaBombFar", "lavabomb", "sphere", 10.0f, 200.0f, 12.0f, 80.0f,
     "explodeOnImpact\ncanKillPlayerOutright\nrandomSpin 3\n", blast},
};

} // namespace

std::vector<ExplosiveFile> explosiveFiles() {
    std::vector<ExplosiveFile> files;
    for (const Explosive& e : explosives)
        files.push_back({std::string("base/weapon/") + e.file + ".gren", text(e)});
    return files;
}

} // namespace content

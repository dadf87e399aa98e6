/*
 * Turns a table of tuning rows into gun files and writes a few assets shared between weapons. Each
 * row becomes a zv::WeaponDesc holding base values plus upgrade sets, and the description itself
 * produces the file's text. buildWeapons walks the table but fetches each text through
 * gunFileText, so a file on disk and the text a caller asks for come from the same path. Every
 * value passes through the set's parser as text, under the key the gun file uses. The aiming blur
 * and the shared sounds are computed from formulas and don't depend on the table.
 */
#include "tools/content/Weapons.h"

#include <cmath>
#include <algorithm>
#include <fstream>
#include <sstream>

#include "core/TextTokens.h"
#include "tools/content/ContentWriters.h"
#include "weapon/WeaponDesc.h"

namespace content {

namespace {

// The tuning of one weapon: what the upgrades change and a few handling
// values. An aimZoom of 0: the weapon does not aim.
struct GunRow {
    zv::WeaponType type;
    zv::WeaponClass weaponClass;
    bool automatic;
    // loadedAmmo is also the base that the magazine upgrade grows from. carriedAmmo may be 0, as
    // for the grenades.
    int loadedAmmo, carriedAmmo;
    // Seconds. The upgrades shorten fireTime and reloadTime; readyTime stays the same at every
    // level.
    float fireTime, reloadTime, readyTime;
    float damageMin, damageMax, range;
    float aimZoom;
    // Written together as one sweetSpot key; in each row the start lies below the end, and both
    // lie between 0 and 1.
    float sweetStart, sweetEnd;
    float soundRadius;
};

using enum zv::WeaponClass;

// Keep one row per type: gunFileText stops at the first match, so a second row for the same type
// would never reach a file. Values follow the field order of GunRow.
const GunRow gunRows[] = {
    {zv::weaponColtNavy, weaponClassSidearm, false, 6, 36, 0.35f, 2.2f, 0.6f, 30, 45, 300, 0.8f, 0.45f, 0.6f, 120},
    {zv::weaponSpringfield, weaponClassRifle, false, 1, 20, 1.0f, 3.0f, 0.8f, 90, 120, 800, 0.6f, 0.5f, 0.65f, 150},
    {zv::weaponMorganJames, weaponClassRifle, false, 1, 20, 1.2f, 3.2f, 0.8f, 120, 150, 1200, 0.3f, 0.5f, 0.62f,
     160},
    // The Henry's reload time is the pace of its shell-by-shell reload
    // clips: its length follows from the cartridges to load.
    {zv::weaponHenryRifle, weaponClassRifle, false, 15, 60, 0.5f, 1.25f, 0.8f, 45, 60, 600, 0.7f, 0.4f, 0.55f, 140},
    {zv::weaponLuger, weaponClassSidearm, false, 8, 32, 0.2f, 1.6f, 0.5f, 25, 35, 300, 0.8f, 0.45f, 0.6f, 110},
    {zv::weaponMauserC96, weaponClassSidearm, false, 10, 40, 0.18f, 2.0f, 0.5f, 25, 35, 300, 0.8f, 0.45f, 0.6f, 110},
    {zv::weaponMP34, weaponClassRifle, true, 32, 160, 0.09f, 2.4f, 0.7f, 20, 30, 400, 0.75f, 0.45f, 0.6f, 140},
    {zv::weaponMaxim, weaponClassRifle, true, 250, 2500, 0.08f, 4.0f, 1.0f, 35, 45, 800, 0.0f, 0.4f, 0.55f, 200},
    {zv::weaponGewehr98, weaponClassRifle, false, 5, 25, 1.0f, 2.8f, 0.8f, 80, 110, 1000, 0.5f, 0.45f, 0.6f, 150},
    {zv::weaponNagant, weaponClassRifle, false, 5, 25, 1.0f, 2.8f, 0.8f, 80, 110, 1000, 0.5f, 0.45f, 0.6f, 150},
    {zv::weaponAR55, weaponClassRifle, true, 40, 200, 0.1f, 2.2f, 0.7f, 30, 40, 700, 0.6f, 0.45f, 0.6f, 150},
    {zv::weaponZeppelinMaxim, weaponClassUber, true, 250, 2500, 0.07f, 4.0f, 1.0f, 35, 45, 800, 0.0f, 0.4f, 0.55f,
     200},
    {zv::weaponBow, weaponClassRifle, false, 1, 20, 0.8f, 1.0f, 0.6f, 60, 90, 400, 0.7f, 0.4f, 0.6f, 20},
    {zv::weaponStunMarbles, weaponClassGrenade, false, 10, 0, 0.6f, 1.0f, 0.5f, 0, 0, 60, 0.0f, 0.4f, 0.6f, 30},
    {zv::weaponStickGrenade, weaponClassGrenade, false, 1, 0, 1.0f, 1.0f, 0.5f, 150, 200, 60, 0.0f, 0.4f, 0.6f, 60},
    {zv::weaponMA22Artillery, weaponClassUber, false, 4, 40, 1.2f, 3.0f, 0.8f, 150, 200, 500, 0.7f, 0.45f, 0.6f, 200},
    {zv::weaponShotgun, weaponClassRifle, true, 12, 30, 0.3f, 3.0f, 0.7f, 15, 25, 120, 0.8f, 0.45f, 0.6f, 160},
    {zv::weaponGewehr98K, weaponClassRifle, false, 5, 25, 1.0f, 2.6f, 0.8f, 85, 115, 1100, 0.4f, 0.45f, 0.6f, 150},
    {zv::weaponFaceMeltingGun, weaponClassUber, true, 100, 0, 0.1f, 3.0f, 1.0f, 10, 15, 80, 0.8f, 0.4f, 0.6f, 100},
    {zv::weaponM7CombatRifle, weaponClassUber, true, 38, 76, 0.08f, 2.0f, 0.6f, 35, 45, 900, 0.55f, 0.45f, 0.6f,
     150},
    {zv::weaponHandBomb, weaponClassGrenade, false, 1, 0, 1.0f, 1.0f, 0.5f, 200, 250, 60, 0.0f, 0.4f, 0.6f, 60},
    {zv::weaponAMP60, weaponClassSidearm, true, 60, 300, 0.05f, 2.0f, 0.5f, 15, 22, 300, 0.8f, 0.45f, 0.6f, 130},
    {zv::weaponArtillery, weaponClassUber, false, 1, 40, 4.0f, 5.0f, 1.0f, 400, 500, 3000, 0.0f, 0.4f, 0.6f, 400},
    {zv::weaponTrenchRocket, weaponClassUber, false, 1, 1, 3.0f, 4.0f, 1.0f, 300, 400, 1500, 0.0f, 0.4f, 0.6f, 300},
    {zv::weaponSniperRifle, weaponClassUber, false, 5, 2500, 1.0f, 2.5f, 1.0f, 200, 250, 3000, 0.2f, 0.45f, 0.6f,
     180},
    {zv::weaponSniperPistol, weaponClassSidearm, false, 30, 60, 0.25f, 1.5f, 0.5f, 40, 50, 500, 0.7f, 0.45f, 0.6f,
     100},
    {zv::weaponCannon, weaponClassUber, false, 1, 1, 5.0f, 6.0f, 1.0f, 500, 600, 2000, 0.0f, 0.4f, 0.6f, 400},
};

// A mounted gun's barrel (the cannon, the field gun, the trench rocket
// rack) follows the view at these rates (degrees a second, elevation then
// traverse): a heavy gun, swung by hand. Without them the barrel would stay
// where it was when the gun was taken.
constexpr float mountedElevationRate = 10.0f;
constexpr float mountedTraverseRate = 15.0f;

// The list is explicit because a zero aimZoom doesn't tell mounted guns apart: the Maxims and the
// grenades have it too, yet get no mountedLookLagDecay. A new mounted gun must be added here.
bool isMountedGun(zv::WeaponType type) {
    return type == zv::weaponCannon || type == zv::weaponArtillery || type == zv::weaponTrenchRocket;
}

// Shared by all rows, as is meleeTime; upgrades 3 and 4 scale these two down.
constexpr float standAimBloom = 0.1f;
constexpr float meleeTime = 0.5f;
// Raising the sights; lowering them takes 1.3 times as long.
constexpr float aimTime = 0.2f;

void give(zv::WeaponDatumSet& set, const std::string& key, const std::string& values) {
    std::istringstream in(values);
    set.parse(in, key);
}

std::string number(float value) {
    return zv::exactText(value);
}

// The description of a row: base values, then per upgrade and level the
// values that hold at that level.
zv::WeaponDesc describe(const GunRow& row) {
    zv::WeaponDesc desc;
    desc.weaponClass = row.weaponClass;
    zv::WeaponDatumSet& base = desc.base;
    // Only guns that are not automatic state this key, so an automatic row relies on the
    // description's default.
    if (!row.automatic)
        give(base, "automatic", "0");
    give(base, "loadedAmmo", std::to_string(row.loadedAmmo));
    give(base, "carriedAmmo", std::to_string(row.carriedAmmo));
    give(base, "fireTime", number(row.fireTime));
    give(base, "reloadTime", number(row.reloadTime));
    give(base, "readyTime", number(row.readyTime));
    give(base, "damage", number(row.damageMin) + " " + number(row.damageMax));
    give(base, "range", number(row.range));
    // With a zoom of 0 neither key is written, so the file doesn't mention aiming time either.
    if (row.aimZoom > 0.0f) {
        give(base, "aimZoom", number(row.aimZoom));
        give(base, "aimTime", number(aimTime));
    }
    give(base, "sweetSpot", number(row.sweetStart) + " " + number(row.sweetEnd));
    give(base, "soundRadius", number(row.soundRadius));
    give(base, "standAimBloom", number(standAimBloom));
    give(base, "meleeTime", number(meleeTime));
    if (isMountedGun(row.type))
        give(base, "mountedLookLagDecay", number(mountedElevationRate) + " " + number(mountedTraverseRate));
    // Each level is worked out from the row, not from the level before, so the steps add up
    // instead of compounding. A fireTime of 0.35 gives 0.315, 0.28 and 0.245.
    for (int level = 1; level <= zv::WeaponDesc::levelCount; ++level) {
        const float l = static_cast<float>(level);
        // The first argument is the upgrade's index: 0 fire time, 1 reload time, 2 magazine, 3 aim
        // bloom, 4 melee time.
        give(desc.upgradeSet(0, level), "fireTime", number(row.fireTime * (1.0f - 0.1f * l)));
        give(desc.upgradeSet(1, level), "reloadTime", number(row.reloadTime * (1.0f - 0.12f * l)));
        // A quarter of the magazine per level, halves rounded up, and at least one round. Six
        // rounds become 8, 9 and 11; a single-shot gun gets 2 at all of levels 1 to 3, where the
        // share alone would round to 0 at level 1.
        const int more = std::max(1, static_cast<int>(std::lround(row.loadedAmmo * 0.25f * l)));
        give(desc.upgradeSet(2, level), "loadedAmmo", std::to_string(row.loadedAmmo + more));
        give(desc.upgradeSet(3, level), "standAimBloom", number(standAimBloom * (1.0f - 0.25f * l)));
        give(desc.upgradeSet(4, level), "meleeTime", number(meleeTime * (1.0f - 0.1f * l)));
    }
    return desc;
}

} // namespace

// A linear search that builds the description afresh on each call; a type without a row falls
// through to the empty string.
std::string gunFileText(zv::WeaponType type) {
    for (const GunRow& row : gunRows)
        if (row.type == type)
            return describe(row).toText();
    return {};
}

void buildWeapons() {
    for (const GunRow& row : gunRows) {
        const std::string path = zv::getGunFilePath(row.type);
        // Must come before the open, since an ofstream doesn't create missing folders.
        makeParent(path);
        // Binary keeps line ends the same on every platform, and trunc replaces the text of an
        // earlier build.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << gunFileText(row.type);
        report(out.good(), path);
    }
    // The blur every weapon lays over the view's edge while aiming: clear in
    // the middle, stronger outwards.
    std::string image = "base/weapon/shared/zoomblur.tga";
    report(writeImage(image, 64, 64, true,
                      [](float u, float v) {
                          // Distance from the centre, scaled to 1 at the middle of each side and
                          // about 1.41 in the corners. Alpha stays 0 up to r = 0.5, is 0.5 at 0.75
                          // and full from 1 outwards.
                          const float r = std::sqrt((u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f)) * 2.0f;
                          return Colour{1.0f, 1.0f, 1.0f, clamp01((r - 0.5f) * 2.0f)};
                      }),
           image);
    // The sounds every weapon loads.
    std::string path = "base/sound/weapons/shared/jamNotify.wav";
    report(writeSound(path, 0.3f,
                      [](float t) {
                          // The noise dies much sooner than the tone: after 0.1 s it is down to
                          // about 2 percent, the tone to 30.
                          return 0.5f * std::sin(2 * pi * 220.0f * t) * std::exp(-t * 12.0f) +
                                 0.4f * noiseAt(t, 3000.0f) * std::exp(-t * 40.0f);
                      }),
           path);
    path = "base/sound/weapons/shared/fastreload2.wav";
    report(writeSound(path, 0.25f,
                      [](float t) {
                          // A rising chirp. As t also multiplies the sweep, the pitch heard climbs
                          // at twice the written rate, from 900 Hz to 1700 Hz at the end of the
                          // 0.25 s.
                          return 0.6f * std::sin(2 * pi * (900.0f + 1600.0f * t) * t) * std::exp(-t * 10.0f);
                      }),
           path);
    for (int i = 0; i < 2; ++i) {
        path = "base/sound/weapons/shared/swish" + std::to_string(i) + ".wav";
        // The two swishes differ only in noise rate, 2500 and 4000.
        const float rate = 2500.0f + 1500.0f * static_cast<float>(i);
        report(writeSound(path, 0.3f,
                          [rate](float t) {
                              // Half a sine over the 0.3 s: silent at both ends and loudest at
                              // 0.15 s, so the sound starts and stops without a click. The min
                              // holds the phase at pi for a later t.
                              const float swell = std::sin(pi * std::min(t / 0.3f, 1.0f));
                              return 0.5f * noiseAt(t, rate) * swell * swell;
                          }),
               path);
    }
}

} // namespace content

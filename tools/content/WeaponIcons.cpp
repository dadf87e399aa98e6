#include "tools/content/WeaponIcons.h"

#include <cmath>
#include <filesystem>
#include <set>
#include <string>

#include "tools/content/ContentWriters.h"
#include "tools/content/Geometry.h"
#include "tools/content/LevelPlan.h"
#include "weapon/WeaponFactory.h"
#include "weapon/WeaponType.h"

namespace content {

namespace {

enum class Build { pistol, rifle, machinePistol, machineGun, launcher };

Build buildOf(zv::WeaponType type) {
    switch (type) {
    case zv::weaponLuger:
    case zv::weaponMauserC96:
    case zv::weaponNagant:
    case zv::weaponSniperPistol: return Build::pistol;
    case zv::weaponMP34:
    case zv::weaponAR55:
    case zv::weaponAMP60: return Build::machinePistol;
    case zv::weaponMaxim:
    case zv::weaponZeppelinMaxim:
    case zv::weaponFaceMeltingGun: return Build::machineGun;
    case zv::weaponMA22Artillery:
    case zv::weaponArtillery:
    case zv::weaponTrenchRocket:
    case zv::weaponCannon: return Build::launcher;
    default: return Build::rifle;
    }
}

// Coverage of the silhouette at (u, v), v up, in a 4:1 picture.
float coverage(Build build, float u, float v) {
    const auto box = [u, v](float u0, float u1, float v0, float v1) { return u > u0 && u < u1 && v > v0 && v < v1; };
    switch (build) {
    case Build::pistol:
        return box(0.35f, 0.8f, 0.6f, 0.75f) || box(0.3f, 0.5f, 0.5f, 0.78f) ||
                       (v > 0.15f && v <= 0.55f && u > 0.3f + (0.55f - v) * 0.2f && u < 0.42f + (0.55f - v) * 0.2f)
                   ? 1.0f
                   : 0.0f;
    case Build::machinePistol:
        return box(0.3f, 0.92f, 0.58f, 0.7f) || box(0.25f, 0.6f, 0.5f, 0.76f) || box(0.45f, 0.52f, 0.2f, 0.5f) ||
                       box(0.3f, 0.37f, 0.3f, 0.5f) || (u > 0.05f && u <= 0.25f && v > 0.45f + u * 0.3f && v < 0.7f)
                   ? 1.0f
                   : 0.0f;
    case Build::machineGun:
        return box(0.2f, 0.98f, 0.6f, 0.68f) || box(0.2f, 0.6f, 0.5f, 0.8f) || box(0.1f, 0.2f, 0.55f, 0.7f) ||
                       box(0.35f, 0.45f, 0.2f, 0.5f)
                   ? 1.0f
                   : 0.0f;
    case Build::launcher:
        return box(0.1f, 0.95f, 0.5f, 0.75f) || box(0.4f, 0.5f, 0.2f, 0.5f) ||
                       std::hypot((u - 0.3f) * 4.0f, v - 0.3f) < 0.18f
                   ? 1.0f
                   : 0.0f;
    case Build::rifle:
        break;
    }
    return box(0.4f, 0.98f, 0.6f, 0.68f) || box(0.3f, 0.45f, 0.5f, 0.72f) ||
                   (u > 0.02f && u <= 0.3f && v > 0.3f + u * 0.6f && v < 0.72f)
               ? 1.0f
               : 0.0f;
}

} // namespace

void buildPlayerWeaponIcons() {
    // The pick-up meshes of the player weapons that no other content draws
    // (a weapon package holds its pick-up's, and a soldier's "G98K" prop
    // shows the 98k's): long thin boxes. A mesh already there is kept.
    for (const char* path :
         {"base/weapon/98k/98kLOW.mesh", "base/weapon/m7rifle/m7LOW.mesh", "base/prop/ww1/zeppelin/maxim_gun.mesh",
          "base/weapon/morganjames/morgan_jamesLOW.mesh", "base/weapon/mp34/mp34_npc.mesh", "base/weapon/ar55/ar55.mesh",
          "base/weapon/nagant/nagantlod.mesh", "base/weapon/nagant/nagantlod_bayonet.mesh",
          "base/weapon/gewehr/gewehr.mesh", "base/weapon/gewehr/gewehr_bayonet.mesh", "base/weapon/c96/c96_npc.mesh",
          "base/weapon/luger/luger_npc.mesh", "base/weapon/handbomb/handbomb.mesh", "base/weapon/smg/smg_npc.mesh",
          "base/prop/ww1/germanartillery/ger_howitzer.mesh", "base/prop/ww1/trenchrocket/trenchrocketbase2.mesh",
          "base/weapon/sniper/tripod.mesh", "base/weapon/futurepistol/pistolLOW.mesh",
          "base/weapon/fmg/player_fmg.mesh"}) {
        if (std::filesystem::exists(path))
            continue;
        Part part{"weapon", crateMaterial, {}};
        part.geometry.box(-0.5f, -0.04f, -0.06f, 0.5f, 0.04f, 0.06f, 1.0f);
        report(writeMesh(path, {part}).isValid(), path);
    }

    const std::set<std::string> drawnElsewhere = {"base/weapon/coltnavy/icon.tga", "base/weapon/springfield/icon.tga",
                                                  "base/weapon/henryrifle/icon.tga"};
    std::set<std::string> written;
    for (zv::WeaponType type = 0; type < zv::weaponTypeCount; ++type) {
        const char* path = zv::playerWeaponIconPath(type);
        if (!path || drawnElsewhere.count(path) || !written.insert(path).second)
            continue;
        const Build build = buildOf(type);
        // The display blends premultiplied colours: white at the coverage.
        report(writeImage(path, 256, 64, true,
                          [build](float u, float v) {
                              const float a = coverage(build, u, v);
                              return Colour{a, a, a, a};
                          }),
               path);
    }
}

} // namespace content

#include "tools/content/WeaponIcons.h"

#include <algorithm>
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

// The picture's own units: x from 0 to 4 along it (the muzzle to the right),
// y from 0 to 1 up, so that discs come out round in the 4:1 picture.
struct Pen {
    float x, y;

    bool box(float x0, float x1, float y0, float y1) const { return x > x0 && x < x1 && y > y0 && y < y1; }
    // A band from y0 to y1 whose left and right edges lean: at y1 they are
    // x0 and x1, every unit down they move by the slope (a grip raked back
    // has a negative slope, a magazine swept forward a positive one).
    bool lean(float x0, float x1, float y0, float y1, float slope) const {
        if (y <= y0 || y >= y1)
            return false;
        const float shift = (y1 - y) * slope;
        return x > x0 + shift && x < x1 + shift;
    }
    bool disc(float cx, float cy, float r) const { return std::hypot(x - cx, y - cy) < r; }
    bool ring(float cx, float cy, float r0, float r1) const {
        const float d = std::hypot(x - cx, y - cy);
        return d > r0 && d < r1;
    }
    // A straight bar of the width from (x0, y0) to (x1, y1).
    bool bar(float x0, float y0, float x1, float y1, float width) const {
        const float dx = x1 - x0, dy = y1 - y0;
        const float t = std::clamp(((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
        return std::hypot(x - (x0 + t * dx), y - (y0 + t * dy)) < width * 0.5f;
    }
};

// The parts most guns share: a wooden stock with its butt lower than the
// wrist, a trigger guard and a raked grip.
bool stock(const Pen& p, float wrist, float top) {
    return p.x > 0.08f && p.x <= wrist && p.y < top && p.y > top - 0.1f - (wrist - p.x) * 0.12f;
}
bool triggerGuard(const Pen& p, float x) {
    return p.ring(x, 0.47f, 0.06f, 0.09f) && p.y < 0.5f;
}

bool boltRifle(const Pen& p, float muzzle, bool bayonet) {
    return p.box(1.5f, muzzle, 0.62f, 0.68f) ||           // barrel
           p.box(1.15f, muzzle - 0.55f, 0.54f, 0.64f) ||  // fore stock
           p.box(0.95f, 1.75f, 0.55f, 0.73f) ||           // receiver
           p.bar(1.55f, 0.7f, 1.6f, 0.5f, 0.035f) ||      // bolt handle
           p.disc(1.6f, 0.5f, 0.045f) ||                  // its knob
           triggerGuard(p, 1.3f) || stock(p, 1.0f, 0.66f) ||
           (bayonet && p.lean(muzzle - 0.3f, muzzle + 0.55f, 0.56f, 0.6f, 0.0f) &&
            p.y > 0.56f + (p.x - muzzle) * 0.06f);
}

bool scope(const Pen& p, float x0, float x1) {
    return p.box(x0 + 0.12f, x1 - 0.12f, 0.78f, 0.86f) || p.box(x0, x0 + 0.14f, 0.76f, 0.9f) ||
           p.box(x1 - 0.14f, x1, 0.76f, 0.9f) || p.box(x0 + 0.25f, x0 + 0.32f, 0.7f, 0.8f) ||
           p.box(x1 - 0.32f, x1 - 0.25f, 0.7f, 0.8f);
}

bool pistolGrip(const Pen& p, float x0, float x1, float top) {
    return p.lean(x0, x1, 0.12f, top, -0.35f);
}

// Coverage of one gun's silhouette at p: 1 inside, 0 outside.
bool covers(zv::WeaponType type, const Pen& p) {
    switch (type) {
    case zv::weaponGewehr98: return boltRifle(p, 3.95f, false);
    case zv::weaponGewehr98K: return boltRifle(p, 3.6f, false);
    case zv::weaponNagant: return boltRifle(p, 3.3f, true);
    case zv::weaponMorganJames:
        // A lever under the grip and a long scope over the receiver.
        return boltRifle(p, 3.9f, false) || scope(p, 0.95f, 2.3f) || p.ring(1.3f, 0.42f, 0.05f, 0.09f);
    case zv::weaponSniperRifle:
        // Angular and heavy: a square-cut stock, a box magazine, the long
        // scope, a muzzle brake.
        return p.box(1.4f, 3.75f, 0.6f, 0.68f) || p.box(3.7f, 3.95f, 0.57f, 0.71f) ||
               p.box(0.9f, 2.0f, 0.52f, 0.74f) || p.box(1.5f, 1.75f, 0.28f, 0.52f) ||
               p.box(0.1f, 0.95f, 0.5f, 0.66f) || p.box(0.1f, 0.22f, 0.3f, 0.66f) ||
               pistolGrip(p, 1.05f, 1.25f, 0.52f) || scope(p, 1.0f, 2.4f);
    case zv::weaponLuger:
        // The toggle's knuckles over the frame, a slim barrel, a steep grip.
        return p.box(2.0f, 3.0f, 0.63f, 0.71f) || p.box(1.35f, 2.1f, 0.56f, 0.76f) ||
               p.disc(1.55f, 0.78f, 0.07f) || p.disc(1.8f, 0.78f, 0.06f) || triggerGuard(p, 1.95f) ||
               p.lean(1.35f, 1.75f, 0.12f, 0.6f, -0.3f);
    case zv::weaponMauserC96:
        // The magazine ahead of the trigger, the round broom-handle grip.
        return p.box(2.1f, 3.2f, 0.64f, 0.72f) || p.box(1.2f, 2.25f, 0.58f, 0.78f) ||
               p.box(1.85f, 2.3f, 0.4f, 0.62f) || triggerGuard(p, 1.6f) || p.lean(1.15f, 1.45f, 0.2f, 0.62f, -0.5f) ||
               p.disc(1.0f, 0.22f, 0.16f);
    case zv::weaponSniperPistol:
        // A squared slide, the laser housing under its front, a dot of light.
        return p.box(1.35f, 3.0f, 0.6f, 0.8f) || p.box(2.2f, 2.95f, 0.48f, 0.6f) || p.disc(3.2f, 0.54f, 0.05f) ||
               triggerGuard(p, 1.9f) || pistolGrip(p, 1.35f, 1.8f, 0.62f);
    case zv::weaponMP34:
        // A perforated jacket round the barrel, the magazine from the side,
        // a wooden stock.
        return (p.box(2.2f, 3.6f, 0.57f, 0.71f) && std::fmod(p.x - 2.2f, 0.22f) > 0.08f) ||
               p.box(2.2f, 3.6f, 0.68f, 0.71f) || p.box(2.2f, 3.6f, 0.57f, 0.6f) || p.box(3.6f, 3.8f, 0.61f, 0.67f) ||
               p.box(1.1f, 2.25f, 0.55f, 0.73f) || p.box(2.0f, 2.18f, 0.15f, 0.56f) || triggerGuard(p, 1.6f) ||
               stock(p, 1.2f, 0.7f);
    case zv::weaponAR55:
    case zv::weaponM7CombatRifle: {
        // A carrying handle over the receiver, a magazine swept forward, a
        // pistol grip and a straight stock; the combat rifle's handguard is
        // ribbed.
        const bool handle = p.box(1.3f, 2.2f, 0.8f, 0.86f) || p.box(1.35f, 1.45f, 0.74f, 0.82f) ||
                            p.box(2.05f, 2.15f, 0.74f, 0.82f);
        const bool guard = type == zv::weaponM7CombatRifle
                               ? p.box(2.3f, 3.2f, 0.56f, 0.72f) && std::fmod(p.x - 2.3f, 0.15f) > 0.04f
                               : p.box(2.3f, 3.2f, 0.57f, 0.71f);
        return handle || p.box(2.3f, 3.9f, 0.62f, 0.67f) || guard || p.box(1.1f, 2.35f, 0.55f, 0.75f) ||
               p.lean(1.95f, 2.25f, 0.2f, 0.56f, 0.35f) || pistolGrip(p, 1.25f, 1.45f, 0.56f) ||
               p.box(0.15f, 1.15f, 0.56f, 0.72f) || p.box(0.1f, 0.25f, 0.42f, 0.72f);
    }
    case zv::weaponAMP60:
        // Compact: a short barrel, the long magazine in the grip, a wire
        // stock folded out behind.
        return p.box(1.3f, 2.9f, 0.55f, 0.77f) || p.box(2.9f, 3.4f, 0.6f, 0.7f) ||
               p.lean(1.55f, 1.85f, 0.04f, 0.56f, -0.12f) || triggerGuard(p, 2.05f) ||
               p.bar(1.3f, 0.72f, 0.35f, 0.72f, 0.05f) || p.bar(1.3f, 0.58f, 0.35f, 0.6f, 0.05f) ||
               p.bar(0.35f, 0.58f, 0.35f, 0.74f, 0.07f);
    case zv::weaponShotgun:
        // A heavy barrel over its tube magazine, the fore grip, a wide butt.
        return p.box(1.8f, 3.85f, 0.64f, 0.74f) || p.box(1.8f, 3.5f, 0.56f, 0.64f) ||
               p.box(2.4f, 3.1f, 0.51f, 0.66f) || p.box(1.05f, 1.9f, 0.54f, 0.76f) || triggerGuard(p, 1.4f) ||
               (p.x > 0.08f && p.x <= 1.1f && p.y < 0.74f && p.y > 0.58f - (1.1f - p.x) * 0.25f);
    case zv::weaponMaxim:
    case zv::weaponZeppelinMaxim:
        // The water jacket, the muzzle, the spade grips, the tripod.
        return p.box(1.6f, 3.3f, 0.5f, 0.76f) || p.disc(3.3f, 0.63f, 0.13f) || p.box(3.3f, 3.85f, 0.59f, 0.67f) ||
               p.box(0.95f, 1.65f, 0.48f, 0.74f) || p.box(0.7f, 0.95f, 0.55f, 0.62f) || p.box(0.62f, 0.72f, 0.45f, 0.74f) ||
               p.bar(1.9f, 0.48f, 1.2f, 0.04f, 0.06f) || p.bar(1.9f, 0.48f, 2.7f, 0.04f, 0.06f) ||
               p.box(1.85f, 1.95f, 0.38f, 0.5f);
    case zv::weaponMA22Artillery:
    case zv::weaponArtillery:
    case zv::weaponTrenchRocket:
        // A launch tube flared at the front, its sight, two grips and a
        // shell ready at the back.
        return p.box(0.6f, 3.5f, 0.52f, 0.78f) || p.lean(3.45f, 3.9f, 0.46f, 0.84f, 0.0f) ||
               p.box(1.8f, 2.1f, 0.78f, 0.9f) || pistolGrip(p, 1.4f, 1.6f, 0.53f) || pistolGrip(p, 2.6f, 2.8f, 0.53f) ||
               (p.disc(0.45f, 0.65f, 0.12f) && p.x < 0.6f);
    case zv::weaponCannon: {
        // A barrel raised on its carriage, a spoked wheel, the trail behind.
        const bool wheel = p.ring(1.7f, 0.36f, 0.24f, 0.32f) || p.disc(1.7f, 0.36f, 0.06f) ||
                           (p.disc(1.7f, 0.36f, 0.26f) &&
                            (std::fabs(p.x - 1.7f) < 0.025f || std::fabs(p.y - 0.36f) < 0.025f ||
                             std::fabs(std::fabs(p.x - 1.7f) - std::fabs(p.y - 0.36f)) < 0.03f));
        return wheel || p.bar(1.3f, 0.5f, 3.8f, 0.8f, 0.14f) || p.disc(1.25f, 0.49f, 0.12f) ||
               p.bar(1.6f, 0.42f, 0.2f, 0.06f, 0.08f);
    }
    case zv::weaponFaceMeltingGun:
        // The emitter behind its focusing ring, the energy cylinder on top
        // (ribbed), a thick body and grip.
        return p.box(1.2f, 2.3f, 0.48f, 0.78f) || p.box(2.3f, 3.4f, 0.58f, 0.7f) ||
               p.box(3.4f, 3.7f, 0.46f, 0.82f) || p.box(3.7f, 3.85f, 0.56f, 0.72f) ||
               (p.box(1.35f, 2.15f, 0.78f, 0.95f) && std::fmod(p.x - 1.35f, 0.16f) > 0.05f) ||
               p.box(1.35f, 2.15f, 0.86f, 0.89f) || pistolGrip(p, 1.35f, 1.6f, 0.5f) || triggerGuard(p, 1.85f);
    default:
        return boltRifle(p, 3.9f, false);
    }
}

// The share of the pixel at (u, v) the silhouette covers, from 4 x 4
// samples, so that slanted and round edges come out smooth.
float coverage(zv::WeaponType type, float u, float v, float pixelU, float pixelV) {
    int inside = 0;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            const float su = u + (static_cast<float>(i) - 1.5f) * 0.25f * pixelU;
            const float sv = v + (static_cast<float>(j) - 1.5f) * 0.25f * pixelV;
            inside += covers(type, Pen{4.0f * su, sv});
        }
    return static_cast<float>(inside) / 16.0f;
}

} // namespace

void buildPlayerWeaponIcons() {
    // The pick-up meshes of the player weapons that no other content draws
    // (a weapon package holds its pick-up's; the long guns soldiers hold
    // are drawn with the NPC weapons): long thin boxes. A mesh already there
    // is kept.
    for (const char* path :
         {"base/prop/ww1/zeppelin/maxim_gun.mesh", "base/weapon/c96/c96_npc.mesh",
          "base/weapon/luger/luger_npc.mesh", "base/weapon/handbomb/handbomb.mesh",
          "base/prop/ww1/germanartillery/ger_howitzer.mesh", "base/prop/ww1/trenchrocket/trenchrocketbase2.mesh",
          "base/weapon/sniper/tripod.mesh", "base/weapon/futurepistol/pistolLOW.mesh"}) {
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
        // The display blends premultiplied colours: white at the coverage.
        report(writeImage(path, 256, 64, true,
                          [type](float u, float v) {
                              const float a = coverage(type, u, v, 1.0f / 256.0f, 1.0f / 64.0f);
                              return Colour{a, a, a, a};
                          }),
               path);
    }
}

} // namespace content

// Bullet impacts and particle effects: the impact table's effects and their
// one-shot systems, the decal systems, the impact sounds, the portal's open
// effect and the aura effects. The impact systems are small bursts aimed
// along the effect's y axis, which the game turns to the surface normal (or
// the bullet's direction on bodies).

#include "tools/content/Impacts.h"

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "effects/Impacts.h"
#include "effects/PEffectFileWriter.h"
#include "effects/PHabit.h"
#include "effects/PartFileWriter.h"
#include "tools/content/ContentWriters.h"

namespace content {

namespace {

// Each folder ends in a slash because file names are appended to it as they stand. The same
// strings build both the paths files are written to and the references inside the part and effect
// texts, so a change here moves both together. The portal's effect file is the exception:
// effectFileTexts spells out its path.
const std::string impactFolder = "base/particle/impact/";
const std::string decalFolder = "base/particle/decal/";
const std::string portalFolder = "base/particle/portal/";
const std::string auraFolder = "base/particle/aura/";

// A particle file under its heading line, written as every text file is
// (its lengths from the builders' metres into world units).
void writeHeadedText(const std::string& path, const std::string& heading, const std::string& text) {
    // Only the heading's first line gets the comment mark, so a heading must hold no line break;
    // anything after one would be read as part of the particle file.
    content::writeText(path, "// " + heading + "\n" + text);
}

// The radius r is 0 at the centre and 1 at the middle of each side, and the cubic flattens the
// slope at both ends so no rim shows. At u = 0.75, v = 0.5, r and d are 0.5 and the result is 0.5.
// The corners lie beyond r = 1 and clamp to 0.
float softDisc(float u, float v) {
    const float r = std::hypot(u - 0.5f, v - 0.5f) * 2.0f;
    const float d = clamp01(1.0f - r);
    return d * d * (3.0f - 2.0f * d);
}

// ---- Textures
// The spark, shard, flame and ring sprites are drawn added to the picture
// (the shard also blended, as splinters): their colours are written
// multiplied by their alpha.

void writeImpactTextures() {
    std::string path = impactFolder + "puff.tga";
    report(writeImage(path, 32, 32, true,
                      [](float u, float v) {
                          // The noise varies only a fifth of the strength, and it multiplies the
                          // disc rather than adding to it, so the puff still fades to nothing at
                          // the sprite's edge.
                          const float wobble = 0.8f + 0.2f * fractalNoise(u, v, 4, 2, 7);
                          return Colour{1.0f, 1.0f, 1.0f, softDisc(u, v) * wobble};
                      }),
           path);
    path = impactFolder + "spark.tga";
    report(writeImage(path, 16, 16, true,
                      [](float u, float v) {
                          const float heat = softDisc(u, v);
                          // Green and blue fall off faster than red, which cools the spark
                          // outwards: white at heat 1, then (1, 0.85, 0.25) at heat 0.5, before
                          // the multiplication by alpha.
                          return additiveSprite({1.0f, 0.7f + 0.3f * heat, heat * heat, heat});
                      }),
           path);
    path = impactFolder + "drop.tga";
    report(writeImage(path, 16, 16, true,
                      [](float u, float v) {
                          // Squeezing v into 0.1 to 0.9 while u keeps its full range makes the
                          // disc a quarter taller than it is wide.
                          const float d = softDisc(u, v * 0.8f + 0.1f);
                          return Colour{0.45f + 0.2f * d, 0.02f, 0.02f, d};
                      }),
           path);
    // A chip of glass: a bright wedge.
    path = impactFolder + "shard.tga";
    report(writeImage(path, 16, 16, true,
                      [](float u, float v) {
                          // The first factor opens the wedge from a point at the bottom centre,
                          // with a half width of v / 1.6; the second fades its top over the last
                          // sixth. At u = 0.75, v = 0.5 the first gives (0.5 - 0.4) * 4 = 0.4 and
                          // the second clamps to 1, so alpha is 0.4 * 0.8 = 0.32.
                          const float inside = clamp01((v - std::fabs(u - 0.5f) * 1.6f) * 4.0f) * clamp01((1.0f - v) * 6.0f);
                          return additiveSprite({0.85f, 0.95f, 1.0f, inside * 0.8f});
                      }),
           path);
    path = impactFolder + "flame.tga";
    report(writeImage(path, 32, 32, true,
                      [](float u, float v) {
                          // The same stretch as the drop's, but stronger, for a tall flame. The
                          // colour runs from a yellow core, (1, 0.85, 0.25) at d = 1, to a red
                          // edge near (1, 0.35, 0.05).
                          const float d = softDisc(u, v * 0.7f + 0.15f);
                          return additiveSprite({1.0f, 0.35f + 0.5f * d, 0.05f + 0.2f * d * d, d});
                      }),
           path);
    // The force field's flicker: a thin bright ring.
    path = impactFolder + "ring.tga";
    report(writeImage(path, 32, 32, true,
                      [](float u, float v) {
                          const float r = std::hypot(u - 0.5f, v - 0.5f) * 2.0f;
                          // The ring is brightest at r = 0.75 and gone a sixth to either side, at
                          // about 0.58 and 0.92, so it closes before it reaches the sprite's
                          // border.
                          const float ring = clamp01(1.0f - std::fabs(r - 0.75f) * 6.0f);
                          return additiveSprite({0.3f, 0.9f, 1.0f, ring});
                      }),
           path);
}

// The bullet-hole atlas: the sixteen cells where the game's decal code
// looks for them (u from the left, v up), each a dark hole with a cracked,
// pale rim; the rest is clear.
Colour bulletHole(float x, float y, int cell) {
    // x, y from -1 to 1 across the cell.
    const float r = std::hypot(x, y);
    const float angle = std::atan2(y, x);
    // The factors on the angle are whole numbers (5, 6 or 7 by cell, and 13), so the wave meets
    // itself where atan2 jumps from pi to -pi; a fractional factor would leave a visible seam
    // there. Adding the cell number as a phase turns the pattern, so cells with the same number of
    // lobes still differ.
    const float crack = 0.15f * std::sin(angle * (5.0f + cell % 3) + cell) + 0.1f * std::sin(angle * 13.0f);
    // Fully dark up to a radius of about 0.27, then fading out by 0.35.
    const float hole = clamp01((0.35f - r) * 12.0f);
    // The rim ends at 0.9 plus the crack's offset, so the cracks show as an uneven outline. Taking
    // the hole out of it keeps the two from adding up where they overlap.
    const float rim = clamp01((0.9f + crack - r) * 5.0f) * (1.0f - hole);
    // Wood (cell 15) shows splinters, metal (cell 14) a bright dent.
    const float grey = cell == 15 ? 0.45f : (cell == 14 ? 0.75f : 0.6f);
    // The colour goes to black as the hole goes to 1, and alpha is 1 in the hole and 0.6 on the
    // rim. An ordinary cell's full rim is therefore (0.54, 0.51, 0.48) at alpha 0.6, which lets
    // the wall show through.
    return {grey * (1.0f - hole) * 0.9f, grey * (1.0f - hole) * 0.85f, grey * (1.0f - hole) * 0.8f,
            clamp01(hole + rim * 0.6f)};
}

// Writes the hole atlas and then one whole-texture mark for each other kind of surface. The file
// names must match the texture names in writeDecalSystems, which refers to them by plain strings.
void writeDecalTextures() {
    std::string path = decalFolder + "bulletholes.tga";
    report(writeImage(path, 256, 256, true,
                      [](float u, float v) {
                          for (int i = 0; i < 16; ++i) {
                              // The rectangles come from the game's own function instead of being
                              // copied here, so the painted holes stay where the game looks for
                              // them if the layout changes.
                              const zv::pmaterial::DecalCell& c = zv::pmaterial::decalCell(i);
                              // The borders count as inside, and the first cell that holds the
                              // texel wins, so on an edge shared by two cells the lower number
                              // paints it.
                              if (u < c.uLeft || u > c.uRight || v < c.vBottom || v > c.vTop)
                                  continue;
                              // Maps the cell's own rectangle to -1 to 1 on both axes, whatever
                              // its shape: the left edge gives -1, the middle 0 and the right edge
                              // 1.
                              const float x = (u - c.uLeft) / (c.uRight - c.uLeft) * 2.0f - 1.0f;
                              const float y = (v - c.vBottom) / (c.vTop - c.vBottom) * 2.0f - 1.0f;
                              return bulletHole(x, y, i);
                          }
                          return Colour{0.0f, 0.0f, 0.0f, 0.0f};
                      }),
           path);
    struct Mark {
        const char* file;
        Colour tint;
        // How far the noise pushes the outline in and out; 0 would give a plain round mark.
        float ragged;
    };
    const Mark marks[] = {
        {"dirt.tga", {0.22f, 0.16f, 0.1f}, 0.3f},  {"ash.tga", {0.05f, 0.05f, 0.05f}, 0.5f},
        {"blood.tga", {0.35f, 0.0f, 0.0f}, 0.6f},  {"glass.tga", {0.9f, 0.95f, 1.0f}, 0.2f},
        {"cloth.tga", {0.15f, 0.13f, 0.12f}, 0.4f},
    };
    // Seeds are dealt out in table order: dirt gets 11, ash 12, up to 15 for cloth. A mark
    // inserted in the middle changes the shape of those after it, so add new ones at the end to
    // keep the existing pictures.
    std::uint32_t seed = 11;
    for (const Mark& mark : marks) {
        path = decalFolder + mark.file;
        const std::uint32_t s = seed++;
        report(writeImage(path, 64, 64, true,
                          [&mark, s](float u, float v) {
                              const float r = std::hypot(u - 0.5f, v - 0.5f) * 2.0f;
                              // Noise of 0.5 leaves the outline at radius 0.7. For blood, with
                              // ragged 0.6, noise of 0 draws it in to 0.4 and noise of 1 pushes it
                              // out to 1.0, the middle of the sprite's side.
                              const float edge = 0.7f + mark.ragged * (fractalNoise(u, v, 4, 3, s) - 0.5f);
                              const float a = clamp01((edge - r) * 6.0f);
                              return Colour{mark.tint.r, mark.tint.g, mark.tint.b, a * 0.9f};
                          }),
               path);
    }
}

// ---- Systems

// A burst of particles thrown along the effect's y axis.
struct Burst {
    // The file name within the impact folder. The impactEffects table refers to a burst by this
    // string, and nothing checks that the two agree, so rename it in both places.
    const char* name;
    const char* texture;
    // Particles in one burst, all thrown at once since the system is one-shot.
    std::uint32_t count;
    float size;
    float speed;
    float angle; // spread, degrees
    // Signed: the falling bursts use a negative value, while flame and steam use a positive one to
    // rise. Zero leaves the gravity habit out of the file.
    float gravity;
    float life;
    zv::Vector4 from;
    zv::Vector4 to;
    // Chooses adding over alpha blending. It must suit the texture: the spark, flame and ring
    // sprites carry colours already multiplied by alpha, as adding needs.
    bool additive;
};

// Turns one table row into a particle file: first the keys for emission and blending, then the
// habits that throw, pull, slow, fade and move the particles. The row holds what differs between
// bursts; the size and speed variation and the drag are the same for all.
zv::PartFileWriter burstPart(const Burst& b, const std::string& textureFolder) {
    zv::PartFileWriter part;
    part.key("Count", b.count).key("OneShot").key("Size", b.size).key("SizeVariation", 0.4f);
    part.key("Texture", textureFolder + b.texture);
    // Fog is switched off for added sprites, since a fog colour mixed into them would be added to
    // the picture as light.
    if (b.additive)
        part.key("BlendAdd").key("NoFog");
    else
        part.key("BlendAlpha");
    zv::PHabitShoot throwOut;
    throwOut.Direction = zv::Vector4(0.0f, 1.0f, 0.0f, 0.0f);
    throwOut.Angle = b.angle;
    throwOut.Speed = b.speed;
    throwOut.SpeedVariation = 0.5f;
    part.habit(throwOut);
    // Only glow.part and shield.part have no gravity and skip this habit.
    if (b.gravity != 0.0f) {
        zv::PHabitGravity fall;
        fall.Acceleration = b.gravity;
        part.habit(fall);
    }
    zv::PHabitDrag drag;
    drag.HalfLife = 0.3f;
    zv::PHabitColorFade fade;
    // No fade in: an impact has to be visible from the moment of the hit.
    fade.FadeInTime = 0.0f;
    // Tied to the lifetime so that short and long bursts fade in the same proportion: a life of
    // 0.8 s gives 0.48 s.
    fade.FadeOutTime = b.life * 0.6f;
    fade.LifeTime = b.life;
    fade.PrimaryColor = b.from;
    fade.SecondaryColor = b.to;
    // The move habit goes last, after those that set or change the velocity; continuousGlow keeps
    // the same order.
    part.habit(drag).habit(fade).habit(zv::PHabitMove());
    return part;
}

// One row for each burst file, with the fields in the order of Burst. The values are positional,
// so a new field in the struct needs a value in every row. The fourth component of both colours is
// 0 throughout.
const Burst bursts[] = {
    {"dust_dirt.part", "puff.tga", 10, 0.25f, 2.0f, 50.0f, -3.0f, 0.8f, {0.45f, 0.35f, 0.22f, 0}, {0.3f, 0.25f, 0.18f, 0}, false},
    {"dust_concrete.part", "puff.tga", 10, 0.22f, 2.5f, 45.0f, -2.0f, 0.9f, {0.7f, 0.7f, 0.68f, 0}, {0.5f, 0.5f, 0.5f, 0}, false},
    {"dust_wood.part", "puff.tga", 8, 0.2f, 2.0f, 45.0f, -2.0f, 0.7f, {0.6f, 0.45f, 0.28f, 0}, {0.45f, 0.35f, 0.25f, 0}, false},
    {"splinters.part", "shard.tga", 6, 0.08f, 4.0f, 60.0f, -9.8f, 0.6f, {0.7f, 0.55f, 0.35f, 0}, {0.5f, 0.4f, 0.25f, 0}, false},
    {"fibres.part", "puff.tga", 6, 0.12f, 1.5f, 60.0f, -1.0f, 0.7f, {0.6f, 0.58f, 0.55f, 0}, {0.4f, 0.4f, 0.4f, 0}, false},
    {"sparks.part", "spark.tga", 12, 0.06f, 6.0f, 70.0f, -9.8f, 0.4f, {1.0f, 0.9f, 0.5f, 0}, {1.0f, 0.4f, 0.05f, 0}, true},
    {"blood.part", "drop.tga", 12, 0.1f, 2.5f, 40.0f, -9.8f, 0.6f, {0.6f, 0.02f, 0.02f, 0}, {0.35f, 0.0f, 0.0f, 0}, false},
    {"bloodmist.part", "puff.tga", 4, 0.5f, 0.8f, 30.0f, -0.5f, 0.7f, {0.55f, 0.05f, 0.05f, 0}, {0.35f, 0.02f, 0.02f, 0}, false},
    {"headblood.part", "drop.tga", 20, 0.12f, 3.0f, 50.0f, -9.8f, 0.7f, {0.6f, 0.02f, 0.02f, 0}, {0.3f, 0.0f, 0.0f, 0}, false},
    {"playerblood.part", "drop.tga", 8, 0.08f, 2.0f, 40.0f, -9.8f, 0.5f, {0.7f, 0.05f, 0.05f, 0}, {0.4f, 0.0f, 0.0f, 0}, false},
    {"splash.part", "puff.tga", 10, 0.15f, 4.0f, 20.0f, -9.8f, 0.6f, {0.8f, 0.85f, 0.9f, 0}, {0.6f, 0.7f, 0.8f, 0}, false},
    {"shards.part", "shard.tga", 10, 0.07f, 3.0f, 80.0f, -9.8f, 0.7f, {0.9f, 0.95f, 1.0f, 0}, {0.7f, 0.8f, 0.9f, 0}, true},
    {"flame.part", "flame.tga", 8, 0.3f, 0.6f, 30.0f, 1.5f, 0.9f, {1.0f, 0.7f, 0.2f, 0}, {0.8f, 0.2f, 0.05f, 0}, true},
    {"glow.part", "flame.tga", 4, 0.2f, 0.1f, 10.0f, 0.0f, 0.6f, {1.0f, 0.45f, 0.1f, 0}, {0.6f, 0.1f, 0.0f, 0}, true},
    {"steam.part", "puff.tga", 8, 0.3f, 1.0f, 25.0f, 1.0f, 1.2f, {0.9f, 0.9f, 0.9f, 0}, {0.7f, 0.7f, 0.7f, 0}, false},
    {"shield.part", "ring.tga", 6, 0.4f, 0.3f, 90.0f, 0.0f, 0.4f, {0.3f, 0.9f, 1.0f, 0}, {0.1f, 0.4f, 1.0f, 0}, true},
    {"punch.part", "puff.tga", 5, 0.15f, 1.0f, 60.0f, -1.0f, 0.4f, {0.75f, 0.7f, 0.65f, 0}, {0.6f, 0.55f, 0.5f, 0}, false},
};

void writeImpactSystems() {
    for (const Burst& b : bursts)
        writeHeadedText(impactFolder + b.name, std::string(b.name) + ": an impact burst along the effect's y axis.",
                  burstPart(b, impactFolder).text());
}

// A decal system: flat sprites that never emit by themselves; the game lays
// each decal into a free slot and the fade ends it.
void writeDecalSystems() {
    struct Decal {
        const char* file;
        const char* texture;
        std::uint32_t count;
        float size;
    };
    // The hole atlas's cells are a tenth of the texture wide, so the
    // concrete system's size is the atlas's, not a hole's.
    const Decal decals[] = {
        {"bulletholes_concrete_highdetail.part", "bulletholes.tga", 96, 1.0f},
        {"bulletholes_dirt.part", "dirt.tga", 32, 0.12f},
        {"bulletholes_ash.part", "ash.tga", 32, 0.3f},
        {"bloodsplat.part", "blood.tga", 32, 1.0f},
        {"bulletholes_glass.part", "glass.tga", 32, 0.15f},
        {"bulletholes_cloth.part", "cloth.tga", 32, 0.1f},
    };
    // Count is the number of slots for decals lying at once. With a life of 30 s, 32 slots are all
    // taken at a steady rate of just over one hit a second, and the concrete system's 96 at 3.2 a
    // second.
    for (const Decal& d : decals) {
        zv::PartFileWriter part;
        part.key("Count", d.count).key("GenerationRate", -1.0f).key("FlatSprite").key("Size", d.size);
        part.key("Texture", decalFolder + d.texture).key("BlendAlpha");
        zv::PHabitAlphaFade fade;
        fade.FadeInTime = 0.0f;
        fade.FadeOutTime = 5.0f;
        // The heading written below says 30 s in words, so change the two together.
        fade.LifeTime = 30.0f;
        part.habit(fade);
        writeHeadedText(decalFolder + d.file, std::string(d.file) + ": decals laid by bullet hits, gone after 30 s.",
                  part.text());
    }
}

// ---- Effects

// One impact effect: its systems with their shares and copies.
struct EffectEntry {
    // Null marks an unused slot: a row that names one system leaves its second entry
    // zero-initialised, and impactEffectText skips it.
    const char* system;
    // The share of hits that show this system; at 1 no chance is written to the file.
    float chance;
    // Written as the system's cache size.
    std::uint32_t copies;
};
struct ImpactEffect {
    const char* file;
    // Room for two systems; a row with a third will not compile until this size is raised.
    EffectEntry entries[2];
};

const ImpactEffect impactEffects[] = {
    {"dirt.pfx", {{"dust_dirt.part", 1.0f, 4}}},
    {"shotgundirt.pfx", {{"dust_dirt.part", 0.7f, 8}}},
    {"glow.pfx", {{"glow.part", 1.0f, 4}}},
    {"metal.pfx", {{"sparks.part", 1.0f, 4}, {"dust_concrete.part", 0.5f, 2}}},
    {"shotgunmetal.pfx", {{"sparks.part", 0.6f, 8}}},
    {"metalglow.pfx", {{"glow.part", 1.0f, 4}, {"sparks.part", 0.3f, 2}}},
    {"wood.pfx", {{"dust_wood.part", 1.0f, 4}, {"splinters.part", 1.0f, 4}}},
    {"shotgunwood.pfx", {{"dust_wood.part", 0.7f, 8}}},
    {"burn.pfx", {{"flame.part", 1.0f, 4}}},
    {"blood.pfx", {{"blood.part", 1.0f, 4}}},
    {"distantblood.pfx", {{"bloodmist.part", 1.0f, 4}}},
    {"shotgunblood.pfx", {{"blood.part", 0.7f, 8}}},
    {"water.pfx", {{"splash.part", 1.0f, 4}}},
    {"shotgunwater.pfx", {{"splash.part", 0.6f, 8}}},
    {"boil.pfx", {{"steam.part", 1.0f, 4}}},
    {"concrete.pfx", {{"dust_concrete.part", 1.0f, 4}, {"sparks.part", 0.25f, 2}}},
    {"shotgunconcrete.pfx", {{"dust_concrete.part", 0.7f, 8}}},
    {"concreteglow.pfx", {{"glow.part", 1.0f, 4}, {"dust_concrete.part", 1.0f, 2}}},
    {"glass.pfx", {{"shards.part", 1.0f, 4}}},
    {"shotgunglass.pfx", {{"shards.part", 0.6f, 8}}},
    {"cloth.pfx", {{"fibres.part", 1.0f, 4}}},
    {"shotguncloth.pfx", {{"fibres.part", 0.6f, 8}}},
    {"playerblood.pfx", {{"playerblood.part", 1.0f, 4}}},
    {"shotgunplayerblood.pfx", {{"playerblood.part", 0.7f, 8}}},
    {"forcefield.pfx", {{"shield.part", 1.0f, 4}, {"sparks.part", 0.5f, 2}}},
    {"headblood.pfx", {{"headblood.part", 1.0f, 4}, {"bloodmist.part", 1.0f, 2}}},
    {"distantheadblood.pfx", {{"bloodmist.part", 1.0f, 4}}},
    {"shotgunheadblood.pfx", {{"headblood.part", 0.7f, 8}}},
    {"punch.pfx", {{"punch.part", 1.0f, 2}}},
};

std::string impactEffectText(const ImpactEffect& effect) {
    zv::PEffectFileWriter pfx;
    for (const EffectEntry& entry : effect.entries) {
        if (!entry.system)
            continue;
        // The calls that follow a system apply to that system, so its name has to come first.
        // metal.pfx becomes sparks.part with a cache of 4 and no chance, then dust_concrete.part
        // with a cache of 2 and a chance of 0.5.
        pfx.system(impactFolder + entry.system).cacheSize(entry.copies);
        if (entry.chance < 1.0f)
            pfx.chance(entry.chance);
    }
    return pfx.text();
}

// A glow that keeps rising around a point: continuous, so it runs until its
// effect is cleared.
zv::PartFileWriter continuousGlow(const std::string& texture, std::uint32_t count, float rate, float size,
                                  float radius, float rise, float life) {
    // Without the OneShot key, the rate keeps new particles coming. Rate times life is the number
    // alive at once, and count has to be chosen with it in mind: the portal's motes need 12 * 2 =
    // 24 of their 30, the auras 10 * 1.5 = 15 of their 24.
    zv::PartFileWriter part;
    part.key("Count", count).key("GenerationRate", rate).key("Size", size).key("SizeVariation", 0.3f);
    // Added by the texture's alpha, so the glow's edges are soft.
    part.key("Texture", texture).key("BlendAddAlpha").key("NoFog");
    zv::PHabitRandomSpawn around;
    around.Radius = radius;
    zv::PHabitShoot up;
    up.Direction = zv::Vector4(0.0f, 1.0f, 0.0f, 0.0f);
    up.Angle = 40.0f;
    up.Speed = rise;
    up.SpeedVariation = 0.5f;
    zv::PHabitAlphaFade fade;
    // Both fades are shares of the lifetime, so particles appear and vanish softly at any length:
    // a life of 2.5 s gives 0.625 s in and 1.25 s out.
    fade.FadeInTime = life * 0.25f;
    fade.FadeOutTime = life * 0.5f;
    fade.LifeTime = life;
    part.habit(around).habit(up).habit(fade).habit(zv::PHabitMove());
    return part;
}

// The portal's open effect: a violet haze and rising motes about the
// sphere (radius 1.5, which hides what is inside it), a colour nothing else
// in the levels has.
std::string portalOpenText() {
    zv::PEffectFileWriter pfx;
    pfx.comment("The time portal's glow while it stands open.");
    pfx.system(portalFolder + "openhaze.part");
    // The motes start a metre below the effect's centre, so that rising carries them up past the
    // sphere.
    pfx.system(portalFolder + "openmotes.part").offset(0.0f, -1.0f, 0.0f);
    return pfx.text();
}

// Takes the full path of the particle file, not just its name. The offset lifts the glow 0.9 above
// the effect's origin, towards the middle of the body.
std::string auraText(const std::string& part) {
    zv::PEffectFileWriter pfx;
    pfx.comment("A glow about a character.");
    pfx.system(part).offset(0.0f, 0.9f, 0.0f);
    return pfx.text();
}

// The variable path holds the texture written last and is handed to continuousGlow, so each
// particle file must be written after its own texture and before path is set to the next one.
void writeGlowEffects() {
    std::string path = portalFolder + "open.tga";
    report(writeImage(path, 32, 32, true,
                      [](float u, float v) {
                          const float d = softDisc(u, v);
                          // The colour falls off with d and the blend multiplies it by alpha once
                          // more, so the glow fades with the square: at d = 0.5 the red added is
                          // 0.25. The aura textures work the same way.
                          return Colour{d, 0.1f * d, 0.9f * d, d};
                      }),
           path);
    // The haze spawns within 2.4 and the motes within 2.0, both wider than the portal's sphere of
    // 1.5; a smaller radius would leave the particles hidden inside it.
    writeHeadedText(portalFolder + "openhaze.part", "openhaze.part: the haze about an open portal.",
              continuousGlow(path, 48, 20.0f, 1.2f, 2.4f, 0.2f, 2.5f).text());
    writeHeadedText(portalFolder + "openmotes.part", "openmotes.part: motes rising through an open portal.",
              continuousGlow(path, 30, 12.0f, 0.3f, 2.0f, 1.0f, 2.0f).text());

    path = auraFolder + "aura.tga";
    report(writeImage(path, 32, 32, true,
                      [](float u, float v) {
                          const float d = softDisc(u, v);
                          return Colour{0.3f * d, 0.6f * d, d, d * 0.8f};
                      }),
           path);
    writeHeadedText(auraFolder + "aura.part", "aura.part: the blue glow about a character.",
              continuousGlow(path, 24, 10.0f, 0.6f, 0.5f, 0.3f, 1.5f).text());
    // The orange aura repeats the blue one's numbers, and only the texture differs. Change both
    // calls together to keep the two glows alike.
    path = auraFolder + "auraorange.tga";
    report(writeImage(path, 32, 32, true,
                      [](float u, float v) {
                          const float d = softDisc(u, v);
                          return Colour{d, 0.55f * d, 0.1f * d, d * 0.8f};
                      }),
           path);
    writeHeadedText(auraFolder + "auraorange.part", "auraorange.part: the orange glow about a character.",
              continuousGlow(path, 24, 10.0f, 0.6f, 0.5f, 0.3f, 1.5f).text());
}

// ---- Sounds

// A struck surface: a noise crack over a damped ring.
float strike(float t, float ring, float ringDecay, float noiseRate, float noiseDecay, float seed) {
    // The seed shifts the place in the noise and the phase of the tone, so variants of one sound
    // differ in more than pitch. The decays are rates per second: a noiseDecay of 40 brings the
    // crack down to about 37% after 0.025 s.
    const float crack = noiseAt(t + seed, noiseRate) * std::exp(-t * noiseDecay);
    const float tone = std::sin(2 * pi * ring * t + seed) * std::exp(-t * ringDecay);
    return 0.7f * crack + 0.5f * tone;
}

void sound(const std::string& path, float seconds, const std::function<float(float)>& wave) {
    report(writeSound(path, seconds, wave), path);
}

void writeImpactSounds() {
    const std::string impact = "base/sound/impact/";
    // The file number serves as both pitch step and seed: impactflesh1 rings at 100 Hz and
    // impactflesh4 at 130 Hz. Metal has the slowest ring decay, 9, which is why its files are
    // longer; after 0.5 s the ring is down to about 1%.
    for (int i = 1; i <= 4; ++i) {
        const float s = static_cast<float>(i);
        sound(impact + "impactflesh" + std::to_string(i) + ".wav", 0.25f,
              [s](float t) { return strike(t, 90.0f + 10.0f * s, 30.0f, 1500.0f, 40.0f, s); });
        sound(impact + "impactmetal" + std::to_string(i) + ".wav", 0.5f,
              [s](float t) { return strike(t, 1800.0f + 250.0f * s, 9.0f, 9000.0f, 60.0f, s); });
        sound(impact + "impactdirt" + std::to_string(i) + ".wav", 0.3f,
              [s](float t) { return strike(t, 60.0f + 8.0f * s, 40.0f, 2500.0f, 25.0f, s); });
        sound(impact + "impactglass" + std::to_string(i) + ".wav", 0.45f,
              [s](float t) { return strike(t, 3200.0f + 300.0f * s, 14.0f, 11000.0f, 30.0f, s); });
    }
    // Only numbers 2 and 3 are written. The number goes into both name and pitch, giving 500 and
    // 540 Hz, so renumbering the list changes the sound too.
    for (int i : {2, 3}) {
        const float s = static_cast<float>(i);
        sound(impact + "impactwood" + std::to_string(i) + ".wav", 0.3f,
              [s](float t) { return strike(t, 420.0f + 40.0f * s, 35.0f, 4000.0f, 45.0f, s); });
    }
    for (int i : {1, 3, 4}) {
        const float s = static_cast<float>(i);
        sound(impact + "impactconcrete" + std::to_string(i) + ".wav", 0.3f,
              [s](float t) { return strike(t, 700.0f + 60.0f * s, 45.0f, 7000.0f, 35.0f, s); });
    }
    sound(impact + "impactwater_small.wav", 0.4f, [](float t) {
        // The slow 6 Hz sine shapes the noise into a few surges instead of sounding as a tone. Its
        // phase of 1 starts the splash at 0.84 of full strength; with no phase it would begin in
        // silence.
        return 0.6f * noiseAt(t, 3000.0f) * std::exp(-t * 12.0f) * std::sin(2 * pi * 6.0f * t + 1.0f);
    });
    for (int i = 1; i <= 2; ++i) {
        const float s = static_cast<float>(i);
        sound(impact + "afx-forcefield" + std::to_string(i) + ".wav", 0.5f, [s](float t) {
            // Frequency modulation: the inner sine swings the tone by 4 * 30 = 120 Hz either way,
            // thirty times a second. The first file's 380 Hz thus wavers between 260 and 500 Hz.
            return 0.5f * std::sin(2 * pi * (300.0f + 80.0f * s) * t + 4.0f * std::sin(2 * pi * 30.0f * t)) *
                   std::exp(-t * 8.0f);
        });
        sound(impact + "afx-arrowhitwood" + std::to_string(i) + ".wav", 0.3f,
              [s](float t) { return strike(t, 300.0f + 30.0f * s, 25.0f, 3000.0f, 60.0f, s); });
        sound(impact + "afx-arrowhitrock" + std::to_string(i) + ".wav", 0.3f,
              [s](float t) { return strike(t, 1100.0f + 90.0f * s, 40.0f, 8000.0f, 50.0f, s); });
        sound(impact + "afx-arrowhitflesh" + std::to_string(i) + ".wav", 0.25f,
              [s](float t) { return strike(t, 110.0f + 15.0f * s, 35.0f, 1800.0f, 50.0f, s); });
    }
    sound(impact + "afx-arrowhitdirt.wav", 0.25f, [](float t) { return strike(t, 80.0f, 40.0f, 2000.0f, 35.0f, 0.5f); });
    // An arrow going past: a short rising whoosh.
    for (int i : {1, 3}) {
        const float s = static_cast<float>(i);
        sound(impact + "afx-arrowby" + std::to_string(i) + ".wav", 0.35f, [s](float t) {
            // The half sine is zero at both ends and loudest midway, so the arrow comes and goes
            // without a click. Its 0.35 is the sound's length and must change with it.
            return 0.5f * noiseAt(t + s, 2500.0f + 3000.0f * t) * std::sin(pi * t / 0.35f);
        });
    }
    for (int i = 1; i <= 5; ++i) {
        const float s = static_cast<float>(i);
        sound(impact + "ricochet" + std::to_string(i) + ".wav", 0.6f, [s](float t) {
            // The pitch is multiplied by t in the sine, so the frequency heard falls twice as fast
            // as this value: for the first file it drops from 2900 to 1160 Hz at 0.6 s, although
            // pitch itself is then still 2030.
            const float pitch = (2600.0f + 300.0f * s) * (1.0f - 0.5f * t);
            return 0.5f * std::sin(2 * pi * pitch * t) * std::exp(-t * 5.0f) +
                   0.3f * noiseAt(t, 8000.0f) * std::exp(-t * 40.0f);
        });
    }
    sound(impact + "horsewhack.wav", 0.35f, [](float t) { return strike(t, 70.0f, 18.0f, 900.0f, 25.0f, 0.3f); });
    for (int i = 1; i <= 4; ++i) {
        const float s = static_cast<float>(i);
        sound("base/sound/battle/flyby_single" + std::to_string(i) + ".wav", 0.4f, [s](float t) {
            // A crack passing the ear, louder as it comes and going with it.
            const float near = std::exp(-std::fabs(t - 0.12f) * 30.0f);
            // The crack and the tone share one envelope that peaks at 0.12 s. The tone's falling
            // pitch imitates a passing bullet: since t is multiplied in twice, it is heard at 900
            // - 1200 * t, which is 756 Hz at the peak.
            return 0.7f * noiseAt(t + s, 6000.0f) * near + 0.3f * std::sin(2 * pi * (900.0f - 600.0f * t) * t) * near;
        });
    }
    // These files count from 0, so 2 is added to the seed to keep the first one from starting at
    // phase zero.
    for (int i = 0; i < 2; ++i) {
        const float s = static_cast<float>(i);
        sound("base/sound/weapons/shared/smack" + std::to_string(i) + ".wav", 0.25f,
              [s](float t) { return strike(t, 120.0f + 30.0f * s, 30.0f, 1200.0f, 45.0f, s + 2.0f); });
    }
    // The burning ray's hits: a sizzle, a crackle, a boil.
    const std::string fmg = "base/sound/weapons/fmg/";
    sound(fmg + "sizzle.wav", 0.6f, [](float t) { return 0.4f * noiseAt(t, 9000.0f) * std::exp(-t * 4.0f); });
    for (int i = 0; i < 2; ++i) {
        const float s = static_cast<float>(i);
        sound(fmg + "firecrackle" + std::to_string(i) + ".wav", 0.8f, [s](float t) {
            // Clamping drops the negative half of the noise, and the sixth power leaves only its
            // highest peaks: 0.5 becomes about 0.016 but 0.9 still gives 0.53. That makes separate
            // pops; the 0.2 added below keeps a faint hiss between them.
            const float pops = std::pow(clamp01(noiseAt(t + s, 40.0f)), 6.0f);
            return 0.5f * noiseAt(t, 3000.0f) * (0.2f + pops) * std::exp(-t * 2.0f);
        });
    }
    for (int i = 1; i <= 3; ++i) {
        const float s = static_cast<float>(i);
        sound(fmg + "boil" + std::to_string(i) + ".wav", 0.7f, [s](float t) {
            // The slow noise opens and closes the tone, and where it is negative the clamp makes
            // silence, which breaks the steady sine into bubbles.
            const float bubble = std::sin(2 * pi * (200.0f + 60.0f * s) * t) * clamp01(noiseAt(t + s, 25.0f));
            return 0.4f * bubble * std::exp(-t * 2.5f);
        });
    }
}

} // namespace

// Returns each effect file's path with its text and writes nothing. The texts are as the builders
// made them, with no heading and with lengths still in metres; buildImpacts adds the heading and
// has the lengths converted as it writes.
std::vector<std::pair<std::string, std::string>> effectFileTexts() {
    std::vector<std::pair<std::string, std::string>> files;
    for (const ImpactEffect& effect : impactEffects)
        files.emplace_back(impactFolder + effect.file, impactEffectText(effect));
    files.emplace_back("base/effect/portal/open.pfx", portalOpenText());
    files.emplace_back(auraFolder + "aura.pfx", auraText(auraFolder + "aura.part"));
    files.emplace_back(auraFolder + "auraorange.pfx", auraText(auraFolder + "auraorange.part"));
    return files;
}

// The steps are tied together only by the paths they put in their texts. None reads a file another
// wrote, so their order does not affect the result.
void buildImpacts() {
    writeImpactTextures();
    writeDecalTextures();
    writeImpactSystems();
    writeDecalSystems();
    writeGlowEffects();
    // The heading takes the part of the path after its last slash. A path with no slash would be
    // used whole, because rfind's npos plus one wraps to 0.
    for (const auto& [path, text] : effectFileTexts())
        writeHeadedText(path, path.substr(path.rfind('/') + 1) + ": a particle effect.", text);
    writeImpactSounds();
}

} // namespace content

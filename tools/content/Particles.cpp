// The demo particle systems under base/particle/demo/, written with the
// .part writer the game's tests read back; the console's "particle <file>"
// shows any of them.

#include "tools/content/Particles.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "effects/PHabit.h"
#include "effects/PartFileWriter.h"
#include "tools/content/ContentWriters.h"

namespace content {

namespace {

// Writes the demo particle systems in two stages, textures first and then one text file per
// system. Each maker function fills a PartFileWriter and returns it without touching the disk, and
// writePart turns the result into a file under the shared folder. Makers refer to textures and
// child systems only by path, so the file names used in writeTextures, the makers and the table in
// buildParticles have to agree. Names are appended straight to the folder, which therefore needs
// its closing slash.
const std::string folder = "base/particle/demo/";

// A soft round puff whose edge wobbles with the angle.
Colour puff(float u, float v, float phase) {
    const float dx = u - 0.5f, dy = v - 0.5f;
    // Distance from the centre, scaled to be 0 in the middle, 1 at the middle of each side and
    // about 1.41 in the corners.
    const float r = std::sqrt(dx * dx + dy * dy) * 2.0f;
    const float angle = std::atan2(dy, dx);
    // The edge stays between 0.70 and 1.0, so the puff has faded out before the image border and
    // never shows a square outline. The angle factors 5 and 11 are whole numbers so that the
    // wobble joins up where atan2 jumps from pi to -pi. Phase enters with opposite signs, so a new
    // phase changes the outline's shape instead of merely turning it.
    const float edge = 0.85f + 0.1f * std::sin(angle * 5.0f + phase) + 0.05f * std::sin(angle * 11.0f - phase);
    const float density = clamp01(1.0f - r / edge);
    const float grey = 0.75f + 0.2f * std::sin(u * 9.0f + v * 7.0f + phase);
    // Alpha follows a smooth curve that is flat at both ends: density 0.5 gives 0.25 * 2 = 0.5,
    // while 0 and 1 stay as they are.
    return {grey, grey, grey, density * density * (3.0f - 2.0f * density)};
}

void writeTextures() {
    std::string path = folder + "smoke.tga";
    report(writeImage(path, 64, 64, true, [](float u, float v) { return puff(u, v, 0.0f); }), path);
    // A white-hot core fading to orange at the rim; added to the picture.
    path = folder + "sparks.tga";
    report(writeImage(path, 32, 32, true,
                      [](float u, float v) {
                          // Heat falls from 1 at the centre to 0 half an image away. Halfway, at
                          // 0.5, the colour is (1, 0.75, 0.25): blue drops faster than green,
                          // which turns white to orange.
                          const float heat = clamp01(1.0f - std::hypot(u - 0.5f, v - 0.5f) * 2.0f);
                          return additiveSprite({1.0f, 0.5f + 0.5f * heat, heat * heat, heat});
                      }),
           path);
    // A thin streak, brightest in its middle.
    path = folder + "rain.tga";
    report(writeImage(path, 32, 32, true,
                      [](float u, float v) {
                          // Reaches 0 at a sixth of the width from the middle, so the streak fills
                          // the central third. The sine below takes it to nothing at both ends.
                          const float across = clamp01(1.0f - std::fabs(u - 0.5f) * 6.0f);
                          return Colour{0.8f, 0.8f, 0.9f, across * std::sin(v * pi) * 0.8f};
                      }),
           path);
    // The frame count and the three-digit numbering, dust_000 to dust_003, go with the stem and
    // the count of 4 that dust() passes to animatedTexture; change them together.
    for (int frame = 0; frame < 4; ++frame) {
        char name[64];
        std::snprintf(name, sizeof name, "dust_%03d.tga", frame);
        path = folder + name;
        report(writeImage(path, 32, 32, true,
                          [frame](float u, float v) {
                              // Phases 0, 1.5, 3 and 4.5 give each frame its own outline. Blue is
                              // cut most and red least, which tints the grey towards sand, and
                              // alpha is kept.
                              const Colour c = puff(u, v, static_cast<float>(frame) * 1.5f);
                              return Colour{c.r * 0.8f, c.g * 0.7f, c.b * 0.55f, c.a};
                          }),
               path);
    }
}

void writePart(const std::string& name, const zv::PartFileWriter& part) {
    const std::string path = folder + name;
    writeText(path, "// " + name + ": a demo system; \"particle " + path + "\" in the console shows it.\n" +
                        part.text());
}

zv::PartFileWriter smoke() {
    zv::PartFileWriter part;
    part.key("Count", 40u).key("GenerationRate", 8.0f).key("OneShot");
    part.key("Size", 1.5f).key("SizeVariation", 0.3f).key("RotationVariation", 1.0f);
    part.key("Texture", folder + "smoke.tga").key("BlendAlpha");
    zv::PHabitShoot rise;
    rise.Direction = zv::Vector4(0.0f, 1.0f, 0.0f, 0.0f);
    rise.Angle = 30.0f;
    rise.Speed = 1.5f;
    rise.SpeedVariation = 0.3f;
    zv::PHabitDrag drag;
    drag.HalfLife = 2.0f;
    zv::PHabitWind wind;
    wind.Strength = 0.4f;
    wind.GustStrength = 0.3f;
    wind.UpdraftStrength = 0.3f;
    zv::PHabitVacillate wander;
    wander.Wiggle = 0.5f;
    zv::PHabitGrow grow;
    grow.InitialSize = 0.8f;
    grow.FinalSize = 3.0f;
    // Equal to the fade's LifeTime below, so growth spans the particle's whole life.
    grow.GrowLength = 4.0f;
    zv::PHabitAlphaFade fade;
    fade.FadeInTime = 0.5f;
    fade.FadeOutTime = 2.0f;
    fade.LifeTime = 4.0f;
    zv::PHabitSpin spin;
    // Converts 20 degrees to radians, about 0.35.
    spin.Speed = 20.0f * pi / 180.0f;
    spin.SpeedVariation = 0.5f;
    part.habit(rise).habit(drag).habit(wind).habit(wander).habit(grow).habit(fade).habit(spin);
    part.habit(zv::PHabitMove());
    return part;
}

zv::PartFileWriter sparks() {
    zv::PartFileWriter part;
    part.key("Count", 60u).key("OneShot").key("Size", 0.15f).key("CrossLength", 4.0f).key("CrossSprite");
    part.key("Texture", folder + "sparks.tga").key("BlendAdd").key("NoFog");
    // Only the path is stored here, so flash.part may be written after this file, but renaming it
    // in the table means changing it here too.
    part.key("ChildSystem", folder + "flash.part");
    zv::PHabitExplode burst;
    burst.Speed = 12.0f;
    burst.SpeedVariation = 0.5f;
    zv::PHabitColorFade cool;
    cool.FadeInTime = 0.1f;
    cool.FadeOutTime = 1.0f;
    cool.LifeTime = 1.5f;
    cool.PrimaryColor = zv::Vector4(1.0f, 0.3f, 0.05f, 0.0f);
    cool.SecondaryColor = zv::Vector4(1.0f, 1.0f, 0.8f, 0.0f);
    zv::PHabitRaycastMove bounce;
    bounce.Interleave = 3;
    part.habit(burst).habit(zv::PHabitGravity()).habit(cool).habit(bounce);
    return part;
}

// One update of light where each spark is born.
zv::PartFileWriter flash() {
    zv::PartFileWriter part;
    part.key("Count", 1u).key("OneShot").key("Size", 0.8f).key("Texture", folder + "sparks.tga");
    part.key("BlendAdd").key("NoFog");
    part.habit(zv::PHabitFlash());
    return part;
}

zv::PartFileWriter rain() {
    zv::PartFileWriter part;
    // Count is GenerationRate times the fade's LifeTime, 200 * 2.0 = 400, enough for a steady
    // fall; a longer life or a higher rate needs a larger count.
    part.key("Count", 400u).key("GenerationRate", 200.0f).key("Size", 0.05f).key("CrossLength", 12.0f);
    part.key("CrossSprite").key("Texture", folder + "rain.tga").key("BlendAddAlpha").key("Everywhere");
    zv::PHabitRandomSpawn around;
    around.Radius = 20.0f;
    // Index 1 is the y axis: drops are spread sideways only, not in height.
    around.Dimensions[1] = 0;
    zv::PHabitGravity fall;
    // Replaces the habit's default acceleration, which sparks and debris keep.
    fall.Acceleration = -60.0f;
    zv::PHabitRainSpawn keep;
    // The same radius as the spawn above; keep the two equal so that drops start within the area
    // they are held to.
    keep.Radius = 20.0f;
    keep.Ceiling = true;
    zv::PHabitRaycastMove land;
    land.Interleave = 5;
    land.DieOnImpact = true;
    zv::PHabitAlphaFade fade;
    fade.FadeInTime = 0.2f;
    fade.FadeOutTime = 0.2f;
    fade.LifeTime = 2.0f;
    part.habit(around).habit(fall).habit(keep).habit(land).habit(fade);
    return part;
}

zv::PartFileWriter splash() {
    zv::PartFileWriter part;
    // Shares the rain streak, so a change to rain.tga alters the splash columns as well.
    part.key("Count", 6u).key("OneShot").key("Texture", folder + "rain.tga").key("BlendAddAlpha");
    zv::PHabitRandomSpawn ring;
    ring.Radius = 1.0f;
    ring.Dimensions[1] = 0;
    zv::PHabitSplash column;
    column.MaxHeight = 1.5f;
    column.FinalWidth = 0.6f;
    zv::PHabitAlphaFade fade;
    fade.FadeInTime = 0.0f;
    fade.FadeOutTime = 0.4f;
    fade.LifeTime = 0.8f;
    part.habit(ring).habit(column).habit(fade);
    return part;
}

zv::PartFileWriter dust() {
    zv::PartFileWriter part;
    // As in rain, the count matches rate times life: 6 * 4.0 = 24.
    part.key("Count", 24u).key("GenerationRate", 6.0f).key("Size", 2.0f).key("SizeVariation", 0.5f);
    part.animatedTexture(folder + "dust_", 4, 1.0f).key("BlendAlpha").key("Lit").key("MaxDistance", 6.0f);
    zv::PHabitRandomSpawn cloud;
    cloud.Radius = 2.0f;
    cloud.Speed = 0.3f;
    zv::PHabitOcclusion shade;
    shade.Ambient = true;
    shade.Direct = true;
    zv::PHabitAlphaFade fade;
    fade.FadeInTime = 1.0f;
    fade.FadeOutTime = 1.5f;
    fade.LifeTime = 4.0f;
    part.habit(cloud).habit(zv::PHabitVacillate()).habit(shade).habit(fade).habit(zv::PHabitMove());
    return part;
}

zv::PartFileWriter debris() {
    zv::PartFileWriter part;
    part.key("Count", 8u).key("OneShot").key("Size", 0.6f).key("SizeVariation", 0.4f);
    // This mesh lies outside the demo folder and is not written by buildParticles, so it has to be
    // in the content already.
    part.key("Mesh", std::string("base/meshes/samples/crate.mesh"));
    zv::PHabitExplode burst;
    burst.Speed = 8.0f;
    burst.SpeedVariation = 0.3f;
    zv::PHabitSpin3D tumble;
    tumble.Speed = 4.0f;
    tumble.AxisVariance = 1.0f;
    zv::PHabitRaycastMove land;
    land.Interleave = 2;
    // With both fade times at 0 this habit only sets how long the pieces last.
    zv::PHabitAlphaFade life;
    life.FadeInTime = 0.0f;
    life.FadeOutTime = 0.0f;
    life.LifeTime = 5.0f;
    part.habit(burst).habit(zv::PHabitGravity()).habit(tumble).habit(land).habit(life);
    return part;
}

// Scorch marks: faces whose corners the decal code writes.
zv::PartFileWriter scorch() {
    zv::PartFileWriter part;
    // No habits are added, so the file itself gives the marks no motion and no lifetime. The
    // texture is the smoke puff, here multiplied into the picture.
    part.key("Count", 16u).key("OneShot").key("FlatSprite").key("Texture", folder + "smoke.tga");
    part.key("BlendMultiply");
    return part;
}

} // namespace

// The demo particle systems: smoke (sorted billboards), sparks (cross
// sprites with a flash following each), rain kept around the camera, splash
// columns, a lit dust cloud with an animated texture, debris (mesh
// particles) and scorch marks (flat sprites, whose corners their owner
// writes). Together they use every draw mode and most habits.
void buildParticles() {
    // Comes first because the textures and the system files are all written into this folder.
    makeFolder(folder);
    writeTextures();
    // To add a system, write a maker and add its row here. The names of the dust, debris, scorch
    // and rain files are repeated as constants in Particles.h, which must follow a rename.
    const struct {
        const char* name;
        zv::PartFileWriter (*make)();
    } systems[] = {{"smoke.part", smoke}, {"sparks.part", sparks}, {"flash.part", flash},   {"rain.part", rain},
                   {"splash.part", splash}, {"dust.part", dust},   {"debris.part", debris}, {"scorch.part", scorch}};
    for (const auto& system : systems)
        writePart(system.name, system.make());
}

} // namespace content

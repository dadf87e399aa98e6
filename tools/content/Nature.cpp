/*
 * Writes the wind, grass and water files with the pictures, sound and particle system that go with
 * them, and sets a pond into a level plan. The settings come from ridgeGrass and pondWater, and
 * the picture paths are taken from those same structs, so the text files and the images agree on
 * names and frame counts. placePond loads the pond's water file back from disk, so buildNature has
 * to run before it.
 */
#include "tools/content/Nature.h"

#include <cmath>
#include <fstream>

#include "effects/PHabit.h"
#include "effects/PartFileWriter.h"
#include "nature/TreeWind.h"
#include "nature/WaterObject.h"
#include "render/ImageResource.h"
#include "tools/content/ContentWriters.h"
#include "tools/content/NatureFiles.h"
#include "tools/content/Props.h"
#include "tools/content/Ridge.h"
#include "tools/content/Units.h"

namespace content {

namespace {

// A one-channel picture: grass masks are read as single bytes.
void writeGrey(const std::string& path, int size, const std::function<float(float, float)>& value) {
    makeParent(path);
    zv::Ref<zv::ImageResource> image = zv::ImageResource::create(static_cast<std::uint32_t>(size),
                                                                 static_cast<std::uint32_t>(size), 1,
                                                                 zv::ImageResource::typeUnsignedByte, true);
    bool ok = image.isValid();
    // If the image could not be created nothing is touched, and the failure goes to report with
    // the path.
    if (ok) {
        std::uint8_t* p = image->getData();
        // Values are taken at pixel centres, so with size 64 the first x is 0.5 / 64. The clamp
        // comes before the scaling to keep the rounded value within 0 to 255, where the cast to a
        // byte cannot wrap.
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                *p++ = static_cast<std::uint8_t>(
                    std::lround(clamp01(value((x + 0.5f) / static_cast<float>(size), (y + 0.5f) / static_cast<float>(size))) *
                                255.0f));
        ok = image->write(path);
    }
    report(ok, path);
}

// Four blade pictures side by side: tufts of tapering stems, alpha cut.
void writeBlades(const std::string& path) {
    report(writeImage(path, 256, 64, true,
                      [](float u, float v) {
                          // The whole part of u * 4 picks the picture and the rest is the place
                          // within it: u = 0.6 gives 2.4, so picture 2 at x = 0.4. The four must
                          // match textureImages in ridgeGrass.
                          const int picture = static_cast<int>(u * 4.0f);
                          const float x = u * 4.0f - static_cast<float>(picture);
                          float cover = 0.0f;
                          // The pictures grow denser from left to right, from three stems in the
                          // first to six in the last.
                          for (int stem = 0; stem < 3 + picture; ++stem) {
                              // Base, lean and top depend on the stem and picture numbers and not
                              // on the pixel, so all pixels of a picture agree on where its stems
                              // stand.
                              const float base = 0.2f + 0.6f * latticeValue(stem, picture, 1 << 20, 71);
                              const float lean = (latticeValue(stem, picture + 9, 1 << 20, 73) - 0.5f) * 0.5f;
                              const float top = 0.7f + 0.3f * latticeValue(stem, picture + 5, 1 << 20, 79);
                              // Above its tip a stem is skipped; there the width formula below
                              // would shrink past the tip's 0.01 and turn negative.
                              if (v > top)
                                  continue;
                              // The lean grows with the square of the height, so a stem leaves the
                              // ground upright and bends towards its tip.
                              const float centre = base + lean * v * v;
                              const float halfWidth = 0.07f * (1.0f - v / top) + 0.01f;
                              if (std::fabs(x - centre) < halfWidth)
                                  cover = 1.0f;
                          }
                          // The green is written even where cover is 0, so filtering across a
                          // stem's edge blends with green and leaves no dark fringe.
                          const float shade = 0.55f + 0.45f * v;
                          return Colour{0.35f * shade, 0.6f * shade, 0.2f * shade, cover};
                      }),
           path);
}

// A ripple ring's normals, the ring in alpha.
void writeRipple(const std::string& path) {
    report(writeImage(path, 64, 64, true,
                      [](float u, float v) {
                          // Doubling makes r reach 1 at the middle of each side; the corners lie
                          // beyond it, at about 1.41.
                          const float dx = u - 0.5f, dz = v - 0.5f, r = std::sqrt(dx * dx + dz * dz) * 2.0f;
                          const float ring = std::exp(-std::pow((r - 0.8f) * 8.0f, 2.0f));
                          // The slope is zero on the crest at r = 0.8 and changes sign across it,
                          // so the normals on the two flanks tilt opposite ways.
                          const float slope = std::sin((r - 0.8f) * 20.0f) * ring;
                          // The centre has no direction, and dividing by r there would divide zero
                          // by zero.
                          const float nx = r > 0.0f ? dx / r * slope : 0.0f, nz = r > 0.0f ? dz / r * slope : 0.0f;
                          // Slopes from -1 to 1 are packed into 0 to 1, with 0.5 as level. The
                          // ring is still about 0.08 at r = 1, so alpha is cut to zero from there
                          // outwards.
                          return Colour{nx * 0.5f + 0.5f, nz * 0.5f + 0.5f, 1.0f, r < 1.0f ? ring : 0.0f};
                      }),
           path);
}

// Water's splash: a ring of columns of water thrown up where something falls
// in hard, rising and falling back within a second.
zv::PartFileWriter splashSystem() {
    zv::PartFileWriter part;
    part.key("Count", 8u).key("OneShot");
    part.key("Texture", std::string("base/particle/demo/smoke.tga")).key("BlendAlpha");
    zv::PHabitRandomSpawn ring;
    ring.Radius = 0.6f;
    ring.Dimensions[1] = 0;
    zv::PHabitSplash column;
    column.MaxHeight = 2.5f;
    column.StartWidth = 0.15f;
    column.FinalWidth = 0.7f;
    zv::PHabitAlphaFade fade;
    fade.FadeInTime = 0.0f;
    fade.FadeOutTime = 0.5f;
    fade.LifeTime = 0.9f;
    part.habit(ring).habit(column).habit(fade);
    return part;
}

} // namespace

void buildNature() {
    writeText(zv::treeWindFileName(), windFileText(demoWind()));

    const GrassSettings grass = ridgeGrass();
    writeText(ridgeGrassFile, grassFileText(grass));
    writeBlades(grass.texture);
    // Patchy over the ground, thick in places, and none where the ridge's
    // hut and boulders stand, nor in its pond: blades are set on the first
    // surface below them, which there is the hut's roof, a boulder's top or
    // the pond's floor under the water.
    std::vector<Footprint> bare = ridgeBoulders();
    bare.push_back({ridgeHutFrom, ridgeHutFrom, ridgeHutTo, ridgeHutTo});
    // A footprint lists its low x and z, then its high x and z; the pond is given by centre and
    // size, hence the halves.
    bare.push_back({ridgePondX - ridgePondWidth * 0.5f, ridgePondZ - ridgePondDepth * 0.5f,
                    ridgePondX + ridgePondWidth * 0.5f, ridgePondZ + ridgePondDepth * 0.5f});
    // The mask function holds bare by reference, which is sound because writeGrey has finished
    // calling it when it returns.
    writeGrey(grass.densityMask, 64, [&bare](float u, float v) {
        // The mask's texels are a metre wide and sampled between them.
        const float margin = 1.5f, x = u * ridgeSide, z = v * ridgeSide;
        // A footprint from 10 to 12 m on an axis is kept bare from 8.5 to 13.5 m, so blending with
        // a neighbouring texel brings no grass inside it.
        for (const Footprint& b : bare)
            if (x > b.x0 - margin && x < b.x1 + margin && z > b.z0 - margin && z < b.z1 + margin)
                return 0.0f;
        // Noise of 0.5 gives a density of 0.7, and from about 0.83 upwards the clamp holds it at
        // full, which makes the thick patches.
        const float patchy = fractalNoise(u, v, 4, 3, 301);
        return clamp01(0.25f + 0.9f * patchy);
    });
    report(writeImage(grass.colorMask, 64, 64, false,
                      [](float u, float v) {
                          const float n = fractalNoise(u, v, 3, 2, 303);
                          return Colour{0.85f + 0.3f * n, 0.95f + 0.1f * n, 0.7f + 0.2f * n};
                      }),
           grass.colorMask);

    const WaterSettings water = pondWater();
    writeText(pondWaterFile, waterSettingsText(water));
    for (int frame = 0; frame < water.surfaceFrames; ++frame) {
        // Three digits with leading zeros: the pond's eight frames end in 000 to 007.
        char number[16];
        std::snprintf(number, sizeof number, "%03d", frame);
        const std::string path = water.surfaceAnimation + number + ".tga";
        // Dividing by the frame count, not by one less, makes eight steps of 45 degrees. The last
        // frame is then one step short of the first, and the loop closes without showing a frame
        // twice.
        const float phase = static_cast<float>(frame) / static_cast<float>(water.surfaceFrames) * 2.0f * pi;
        report(writeNormalMap(path, 128, 3.0f,
                              [phase](float u, float v) {
                                  // The noise is sampled along a circle, so it returns to its
                                  // start after a full turn. The sine fits four whole waves along
                                  // each side, so it meets itself at the picture's edges.
                                  return 0.5f * valueNoise(u * 8.0f + std::cos(phase), v * 8.0f + std::sin(phase), 8, 311) +
                                         0.25f * std::sin((u + v) * 2.0f * pi * 4.0f + phase);
                              }),
               path);
    }
    writeRipple(water.rippleTexture);
    // This colour unpacks to the normal (0, 0, 1), straight out of the surface.
    report(writeImage(zv::flatNormalMapFile, 4, 4, false, [](float, float) { return Colour{0.5f, 0.5f, 1.0f}; }),
           zv::flatNormalMapFile);
    // By 0.8 s the decay has fallen to about 0.02, so the sound ends without an audible cut.
    report(writeSound(zv::waterSplashSoundFile, 0.8f,
                      [](float t) { return noiseAt(t, 6000.0f) * std::exp(-t * 5.0f) * 0.8f; }),
           zv::waterSplashSoundFile);
    writeText(zv::waterSplashSystemFile,
              "// Water thrown up where something falls in hard.\n" + splashSystem().text());
}

void placePond(LevelPlan& plan, float x, float y, float z, float width, float depth, float height,
               bool fallingCrate) {
    zv::Ref<zv::WaterSurface> surface = zv::loadWaterSettings(pondWaterFile);
    if (surface.isNull()) {
        report(false, pondWaterFile);
        return;
    }
    surface->setPosition(units(zv::Vector4(x, y, z, 0.0f)));
    surface->setWidth(units(width));
    surface->setDepth(units(depth));
    surface->setHeight(units(height));
    zv::Ref<zv::WaterObject> pond(new zv::WaterObject);
    // A surface that is refused ends the work here: the new object is deleted before it has a name
    // or a place in the plan.
    if (!pond->setSurface(surface)) {
        pond.deleteObject();
        report(false, "the pond's trigger box");
        return;
    }
    pond->setName("pond");
    pond->setHandle(pond);
    addObject(plan, pond);
    // The pond goes into the plan's bodies as well as through addObject.
    plan.bodies.push_back(pond);
    if (fallingCrate)
        placeFallingCrate(plan, x, y + 5.0f, z);
}

} // namespace content

#include "tools/content/Artillery.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "anim/Mesh.h"
#include "core/Stream.h"
#include "effects/PEffectFileWriter.h"
#include "tools/ChunkArrays.h"
#include "tools/content/ContentWriters.h"
#include "tools/content/Geometry.h"
#include "tools/content/GrenadeViewModel.h"

namespace content {

namespace {

const std::string metal = "base/texturelib/samples/brushed_steel.mat";

// The MA-22's bones: the root, the eye, the launcher (which the clips move)
// and its muzzle, where the shells leave.
enum Ma22Bone : std::int32_t { ma22Root, ma22Camera, ma22Tube, ma22Muzzle };

// The eye at rest, and the launcher's pivot at its grip: below and right of
// the eye, a little ahead. Model space as every view model's: the eye looks
// along -z with y up.
constexpr std::array<float, 3> ma22Eye{0.0f, 0.1f, 0.5f};
constexpr std::array<float, 3> ma22Pivot{0.2f, -0.16f, -0.05f};

// A box of the launcher or the hands, placed from the grip.
ViewModelBox atMa22Grip(const char* chunk, std::int32_t bone, std::array<float, 3> min, std::array<float, 3> max) {
    for (std::size_t a = 0; a < 3; ++a) {
        min[a] += ma22Pivot[a];
        max[a] += ma22Pivot[a];
    }
    return {chunk, bone, min, max};
}

} // namespace

ViewModel ma22ViewModel() {
    ViewModel m;
    const std::string folder = "base/weapon/ma22artillery/";
    m.meshPath = folder + "player_artillery.mesh";
    m.animationFolder = folder + "animation/";
    m.skeletonPath = m.animationFolder + "player_artillery.skel";
    m.logicPath = m.animationFolder + "artillery.alogic";
    // The tube runs from 0.3 behind the grip to 0.9 ahead of it; the muzzle
    // bone sits at its open front end.
    m.bones = {
        {"root", {0.0f, 0.0f, 0.0f}, -1},
        {"Camera_jt", ma22Eye, ma22Root},
        {"gun_jt", ma22Pivot, ma22Root},
        {"muzzle_jt", {0.0f, 0.02f, -0.92f}, ma22Tube},
    };
    const char* const tube = "ma22_tube";
    const char* const arm = "player_arm";
    m.boxes = {
        // The tube, rounded off by two crossed boxes, with a flared ring at
        // its mouth and a thinner one at its breech.
        atMa22Grip(tube, ma22Tube, {-0.065f, -0.025f, -0.9f}, {0.065f, 0.065f, 0.3f}),
        atMa22Grip(tube, ma22Tube, {-0.035f, -0.055f, -0.9f}, {0.035f, 0.095f, 0.3f}),
        atMa22Grip(tube, ma22Tube, {-0.085f, -0.045f, -0.92f}, {0.085f, 0.085f, -0.82f}),
        atMa22Grip(tube, ma22Tube, {-0.075f, -0.035f, 0.26f}, {0.075f, 0.075f, 0.32f}),
        // The sight on top, the laser housing under the front, the trigger
        // grip and the fore grip below.
        atMa22Grip(tube, ma22Tube, {-0.015f, 0.095f, -0.2f}, {0.015f, 0.14f, -0.05f}),
        atMa22Grip(tube, ma22Tube, {-0.03f, -0.1f, -0.75f}, {0.03f, -0.05f, -0.55f}),
        atMa22Grip(tube, ma22Tube, {-0.02f, -0.17f, -0.03f}, {0.02f, -0.05f, 0.04f}),
        atMa22Grip(tube, ma22Tube, {-0.02f, -0.16f, -0.42f}, {0.02f, -0.05f, -0.35f}),
        // The right hand on the trigger grip, its forearm back towards the
        // eye, and the left hand on the fore grip.
        atMa22Grip(arm, ma22Tube, {-0.035f, -0.14f, -0.04f}, {0.035f, -0.07f, 0.05f}),
        atMa22Grip(arm, ma22Tube, {0.0f, -0.2f, 0.04f}, {0.08f, -0.11f, 0.4f}),
        atMa22Grip(arm, ma22Tube, {-0.04f, -0.15f, -0.44f}, {0.03f, -0.08f, -0.34f}),
    };
    m.materials = {{tube, "base/weapon/coltnavy/coltnavy_gun.mat"},
                   {arm, "base/weapon/coltnavy/coltnavy_arm.mat"}};

    using Bones = std::vector<BoneMotion>;
    m.clips = {
        // The launcher breathes a little on the shoulder.
        {"Idle", "idle.anim", 2.0f, "Default",
         [](float t, Bones& b) {
             const float s = std::sin(pi * t);
             b[ma22Tube].offset = {0.0f, 0.005f * s, 0.0f};
             b[ma22Tube].pitch = 0.6f * s;
         }},
        // Up from below the view onto the shoulder.
        {"Draw", "draw.anim", 0.7f, "Once",
         [](float t, Bones& b) {
             const float s = 1.0f - smoothStep(t / 0.7f);
             b[ma22Tube].offset = {0.0f, -0.4f * s, 0.1f * s};
             b[ma22Tube].pitch = -40.0f * s;
         }},
        // The shell leaves: the tube jolts back and up, and settles.
        {"Fire", "fire.anim", 0.5f, "Once",
         [](float t, Bones& b) {
             const float k = t < 0.05f ? t / 0.05f : 1.0f - smoothStep((t - 0.05f) / 0.45f);
             b[ma22Tube].offset = {0.0f, 0.015f * k, 0.08f * k};
             b[ma22Tube].pitch = 8.0f * k;
             b[ma22Camera].pitch = 1.5f * k;
         }},
        // Tipped down and to the side while a shell goes in at the breech.
        {"Reload", "reload.anim", 2.0f, "Once",
         [](float t, Bones& b) {
             const float u = std::min(smoothStep(t / 0.4f), smoothStep((2.0f - t) / 0.5f));
             b[ma22Tube].offset = {-0.05f * u, -0.12f * u, 0.05f * u};
             b[ma22Tube].pitch = -25.0f * u;
             b[ma22Tube].roll = 15.0f * u;
         }},
        {"Lowered", "lowered.anim", 0.5f, "AnimOnce",
         [](float t, Bones& b) {
             const float s = smoothStep(t / 0.5f);
             b[ma22Tube].offset = {0.0f, -0.4f * s, 0.0f};
             b[ma22Tube].pitch = -35.0f * s;
         }},
    };
    return m;
}

namespace {

void buildStickGrenadeModel() {
    // The animated stick grenade in the left hand (bone "lt_prop").
    const ViewModel grenade = stickGrenadeViewModel();
    report(content::writeViewModel(grenade), grenade.meshPath);
}

void buildMa22Model() {
    // The launcher tube on the right shoulder, its mouth ahead of the view.
    const ViewModel inHand = ma22ViewModel();
    report(writeViewModel(inHand), inHand.meshPath);
}

void buildTextures() {
    // (The MA-22's icon is drawn with the other player weapons' icons.)
    // The laser sprite: a red dot with a soft halo.
    std::string path = "base/weapon/ma22artillery/laser.tga";
    report(writeImage(path, 32, 32, true,
                      [](float u, float v) {
                          const float r = std::sqrt((u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f)) * 2.0f;
                          const float a = clamp01(1.0f - r);
                          return Colour{1.0f, 0.2f * a, 0.2f * a, a * a};
                      }),
           path);
    // The ruler: one unit of pattern, a long mark at its start and four
    // short ones, along the strip.
    path = "base/weapon/shared/ruler.tga";
    report(writeImage(path, 64, 16, true,
                      [](float u, float v) {
                          const float cell = u * 5.0f - std::floor(u * 5.0f);
                          const bool major = u < 0.03f;
                          const bool minor = cell < 0.1f && v > 0.5f;
                          const float a = (major || minor) ? 1.0f : (v > 0.85f ? 0.8f : 0.15f);
                          return Colour{1.0f, 1.0f, 1.0f, a};
                      }),
           path);
    // The tick: a filled diamond.
    path = "base/weapon/shared/tick.tga";
    report(writeImage(path, 16, 16, true,
                      [](float u, float v) {
                          const float d = std::fabs(u - 0.5f) + std::fabs(v - 0.5f);
                          return Colour{1.0f, 1.0f, 1.0f, d < 0.45f ? 1.0f : 0.0f};
                      }),
           path);
}

float thump(float t, float pitch) {
    return (0.6f * noiseAt(t, 5000.0f * pitch) * std::exp(-t * 20.0f) +
            0.6f * std::sin(2 * pi * 55.0f * pitch * t) * std::exp(-t * 6.0f));
}

void artilleryBuildSounds() {
    const float pitches[] = {1.0f, 0.95f, 1.05f, 0.9f};
    for (int i = 0; i < 4; ++i) {
        const std::string path = "base/sound/weapons/ma22artillery/fire" + std::to_string(i + 1) + ".wav";
        const float pitch = pitches[i];
        report(writeSound(path, 1.0f, [pitch](float t) { return thump(t, pitch); }), path);
    }
    std::string path = "base/sound/weapons/ma22artillery/reload.wav";
    report(writeSound(path, 1.2f,
                      [](float t) {
                          const float a = std::exp(-std::fabs(t - 0.2f) * 60.0f),
                                      b = std::exp(-std::fabs(t - 1.0f) * 60.0f);
                          return (a + b) * noiseAt(t, 4000.0f);
                      }),
           path);
    // The launcher's ready sound, shared with the AR-55: two clicks.
    path = "base/sound/weapons/ar55/ready.wav";
    report(writeSound(path, 0.5f,
                      [](float t) {
                          const float a = std::exp(-std::fabs(t - 0.05f) * 80.0f);
                          const float b = std::exp(-std::fabs(t - 0.3f) * 80.0f);
                          return (a + 0.7f * b) * noiseAt(t, 5000.0f);
                      }),
           path);
    // The throw's swish: a breath of noise rising and falling.
    for (int i = 0; i < 2; ++i) {
        path = "base/sound/weapons/shared/swish" + std::to_string(i) + ".wav";
        const float rate = i == 0 ? 2500.0f : 3200.0f;
        report(writeSound(path, 0.35f,
                          [rate](float t) { return 0.5f * std::sin(pi * t / 0.35f) * noiseAt(t, rate); }),
               path);
    }
    // The cannon: its shot and the grinding of its traverse (looped).
    path = "base/sound/cannon/cannonnear1.wav";
    report(writeSound(path, 2.5f,
                      [](float t) { return thump(t, 0.6f) + 0.3f * noiseAt(t, 300.0f) * std::exp(-t); }),
           path);
    for (const char* name : {"changepitch", "changeyaw"}) {
        path = std::string("base/sound/weapons/cannon/") + name + ".wav";
        const float rate = name[6] == 'p' ? 180.0f : 140.0f;
        report(writeSound(path, 1.0f,
                          [rate](float t) {
                              return 0.3f * noiseAt(t, rate) + 0.15f * std::sin(2 * pi * rate * 0.5f * t);
                          }),
               path);
    }
}

void buildCasing() {
    // Two half shells split along x: each lies to one side of the shell's
    // axis, so their centres are off the shell's.
    for (const auto& [path, sign] : {std::pair{ma22CasingLeft, -1.0f}, std::pair{ma22CasingRight, 1.0f}}) {
        Part half{"casing", metal, {}};
        const float x0 = sign < 0.0f ? -0.09f : 0.0f;
        half.geometry.box(x0, -0.09f, -0.2f, x0 + 0.09f, 0.09f, 0.2f, 0.2f);
        writeMesh(path, {half});
    }
    zv::PEffectFileWriter pfx;
    pfx.comment("The MA-22 shell's motor: a plume of smoke behind it.");
    pfx.system("base/particle/artilleryexplosion/smoke.part").cacheSize(2);
    writeText(ma22PropulsionEffect, pfx.text());
}

} // namespace

void writeCannonModel() {
    // A bronze barrel on a wooden carriage with two wheels, authored facing
    // +z with its origin on the ground under the trunnions. The cannon is
    // drawn in hand through the same mesh: the gun tunes its material's
    // filtering, so the material and its picture are the cannon's alone (a
    // shared one would change every surface drawn with it).
    const std::string folder = "base/weapon/cannon/";
    const std::string picture = folder + "cannon.tga";
    report(writeImage(picture, 64, 64, false,
                      [](float u, float v) {
                          const float g = fractalNoise(u, v, 8, 2, 23);
                          return Colour{0.45f + 0.15f * g, 0.33f + 0.1f * g, 0.18f + 0.06f * g};
                      }),
           picture);
    const std::string material = folder + "cannon.mat";
    writeText(material, "// The cannon: weathered bronze and oiled wood.\nMadeOf Metal\nPhongEnvironment {\n"
                        "    DiffuseMap " +
                            picture + "\n}\n");
    Part gun{"cannon", material, {}};
    gun.geometry.box(-0.12f, 0.72f, -0.5f, 0.12f, 0.96f, 1.3f, 0.5f);
    gun.geometry.box(-0.3f, 0.25f, -0.9f, 0.3f, 0.72f, 0.3f, 0.5f);
    for (const float side : {-1.0f, 1.0f}) {
        const float x = side * 0.36f;
        gun.geometry.box(x - 0.05f, 0.0f, -0.45f, x + 0.05f, 0.9f, 0.45f, 0.5f);
    }
    writeMesh(folder + "cannon.mesh", {gun});
}

void buildArtillery() {
    buildStickGrenadeModel();
    buildMa22Model();
    writeCannonModel();
    buildTextures();
    artilleryBuildSounds();
    buildCasing();
}

} // namespace content

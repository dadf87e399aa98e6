/*
 * Builds the content of two hand-held weapons, a beam gun and a handful of marbles: view models, a
 * mesh for the gun lying in the world, pictures, materials, sounds and effects. The two view model
 * functions only describe a model as data, and buildEnergyGuns passes that to writeViewModel, then
 * runs the other writers in turn. Clips are small functions of time that set bone motions by
 * index, so each bone enum must keep the order of its model's bone list. Pictures, sounds,
 * materials and meshes pass their result to report together with their path.
 */
#include "tools/content/EnergyGuns.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <tuple>

#include "effects/PEffectFileWriter.h"
#include "render/PostEffectSettings.h"
#include "tools/content/ContentWriters.h"
#include "tools/content/Geometry.h"


namespace content {

namespace {

// The folders end in a slash because file names are appended to them directly.
constexpr char fmgFolder[] = "base/weapon/fmg/";
constexpr char chasersFolder[] = "base/weapon/chasers/";
constexpr char fmgSounds[] = "base/sound/weapons/fmg/";
constexpr char marbleSounds[] = "base/sound/weapons/stunmarble/";

// Where the eye rests and where the weapon is held, as the Colt's.
constexpr std::array<float, 3> energyEyeRest{0.0f, 0.1f, 0.5f};
// Used twice: as the position of the gun's and the hand's joint, and as the shift box() adds.
// Moving it therefore moves joint and boxes together, but the Aim and AimFire clips cancel its x
// of 0.22 with a number of their own.
constexpr std::array<float, 3> pivot{0.22f, -0.14f, -0.15f};

void setOffset(BoneMotion& m, float x, float y, float z) {
    m.offset = {x, y, z};
}

// Takes corners measured from the pivot and returns them in the model's space by adding the pivot,
// so the grip's lowest y of -0.12 becomes -0.26. The corners count from the pivot whatever bone
// the box hangs on, even for the energy cylinder, whose bone lies elsewhere. The arrays are
// copies, so the caller's values stay unchanged.
ViewModelBox box(const char* chunk, std::int32_t bone, std::array<float, 3> min, std::array<float, 3> max) {
    for (std::size_t a = 0; a < 3; ++a) {
        min[a] += pivot[a];
        max[a] += pivot[a];
    }
    return {chunk, bone, min, max};
}

// These values are used as parents in the bone list, as the bones of boxes and as indices into the
// clips' motions. A bone inserted in the list needs its enumerator at the same place, or every
// later one would move the wrong joint.
enum FmgBone : std::int32_t { fmgRoot, fmgCamera, fmgGun, fmgSmall, fmgLarge, fmgCylinder };

// The gun's lowering, drawing and recoil clips shared by both models.
void draw(float t, float length, std::vector<BoneMotion>& b, std::int32_t gun, std::int32_t camera) {
    // Runs from 1 to 0, so the clip starts with the gun 0.35 down and pitched by -60 degrees and
    // ends exactly in the rest pose. Halfway it is 0.175 down at -30 degrees. The length must be
    // the clip's own, or the gun would not arrive at rest when the clip ends.
    const float s = 1.0f - smoothStep(t / length);
    setOffset(b[static_cast<std::size_t>(gun)], 0.0f, -0.35f * s, 0.0f);
    b[static_cast<std::size_t>(gun)].pitch = -60.0f * s;
    b[static_cast<std::size_t>(camera)].pitch = -2.0f * s;
}

// The reverse of draw: it starts at rest and ends with the gun 0.25 down at -45 degrees, leaving
// the camera still. The end pose is not the one draw starts from, which lies deeper.
void lowered(float t, float length, std::vector<BoneMotion>& b, std::int32_t gun) {
    const float s = smoothStep(t / length);
    setOffset(b[static_cast<std::size_t>(gun)], 0.0f, -0.25f * s, 0.0f);
    b[static_cast<std::size_t>(gun)].pitch = -45.0f * s;
}

void melee(float t, float length, std::vector<BoneMotion>& b, std::int32_t gun) {
    // Half a sine wave: zero at both ends and 1 in the middle. A swing of 0.5 seconds is widest at
    // 0.25 seconds, turned by 60 degrees, and then comes back to rest without a jump.
    const float v = std::sin(pi * t / length);
    setOffset(b[static_cast<std::size_t>(gun)], -0.15f * v, 0.03f * v, -0.12f * v);
    b[static_cast<std::size_t>(gun)].yaw = 60.0f * v;
}

} // namespace

// Only describes the gun and writes nothing. The animation folder has to be set before the
// skeleton and logic paths, which are built from it.
ViewModel fmgViewModel() {
    ViewModel m;
    m.meshPath = std::string(fmgFolder) + "player_fmg.mesh";
    m.animationFolder = std::string(fmgFolder) + "animation/";
    m.skeletonPath = m.animationFolder + "player_fmg.skel";
    m.logicPath = m.animationFolder + "fmg.alogic";
    // Each position is relative to the parent bone, which is why the muzzles have x 0 although the
    // gun is held at x 0.22. The root has -1 for no parent.
    m.bones = {
        {"root", {0.0f, 0.0f, 0.0f}, -1},
        {"Camera_jt", energyEyeRest, fmgRoot},
        {"gun_jt", pivot, fmgRoot},
        {"muzzle_small", {0.0f, 0.06f, -0.62f}, fmgGun},
        {"muzzle_large", {0.0f, 0.06f, -0.68f}, fmgGun},
        {"FMG_EnergyCylBase_jt", {0.0f, 0.06f, -0.05f}, fmgGun},
    };
    // The first name in each box is a chunk, and needs an entry of the same name in the materials
    // below. The five boxes of the gun itself are repeated with the same measures in
    // writeWorldMesh, so a change of shape has to be made in both places. The cylinder has its own
    // chunk and bone, apart from the body.
    m.boxes = {
        box("fmg_gun", fmgGun, {-0.04f, 0.0f, -0.2f}, {0.04f, 0.09f, 0.12f}),        // body
        box("fmg_gun", fmgGun, {-0.02f, 0.04f, -0.6f}, {0.02f, 0.08f, -0.2f}),       // emitter
        box("fmg_gun", fmgGun, {-0.045f, 0.03f, -0.68f}, {0.045f, 0.09f, -0.6f}),    // focusing ring
        box("fmg_gun", fmgGun, {-0.018f, -0.12f, 0.04f}, {0.018f, 0.0f, 0.1f}),      // grip
        box("fmg_cell", fmgCylinder, {-0.03f, 0.09f, -0.12f}, {0.03f, 0.15f, 0.02f}), // energy cylinder
        box("player_arm", fmgGun, {-0.032f, -0.1f, 0.02f}, {0.03f, -0.02f, 0.11f}),  // hand
        box("player_arm", fmgGun, {0.0f, -0.17f, 0.1f}, {0.075f, -0.07f, 0.44f}),    // forearm
    };
    // The three material files named here are written by writePictures, under the same names.
    m.materials = {{"fmg_gun", std::string(fmgFolder) + "fmg_gun.mat"},
                   {"fmg_cell", std::string(fmgFolder) + "fmg_cell.mat"},
                   {"player_arm", std::string(fmgFolder) + "fmg_arm.mat"}};
    using Bones = std::vector<BoneMotion>;
    // An entry holds the clip's name, file, length in seconds, flags and motion. The motions are
    // not told the length, so those that need it repeat the number, and both must be changed
    // together.
    m.clips = {
        {"Idle", "idle.anim", 2.0f, "Default",
         [](float t, Bones& b) {
             // Over the clip's two seconds this is one full wave, so the loop ends where it began.
             const float s = std::sin(pi * t);
             setOffset(b[fmgGun], 0.0f, 0.004f * s, 0.0f);
         }},
        {"Run", "run.anim", 0.6f, "",
         [](float t, Bones& b) {
             // One full turn in 0.6 seconds lets the run loop without a jump. The gun swings
             // between x offsets of -0.05 and -0.01, while its drop and roll stay constant.
             const float w = 2.0f * pi * t / 0.6f;
             setOffset(b[fmgGun], -0.03f + 0.02f * std::sin(w), -0.05f, 0.0f);
             b[fmgGun].roll = 20.0f;
         }},
        {"Aim", "aim.anim", 1.0f, "",
         [](float, Bones& b) {
             // The offset of -0.22 cancels the pivot's x of 0.22, which brings the gun onto the
             // middle line in front of the eye.
             setOffset(b[fmgGun], -0.22f, 0.08f, 0.05f);
         }},
        {"Draw", "draw.anim", 0.8f, "Once", [](float t, Bones& b) { draw(t, 0.8f, b, fmgGun, fmgCamera); }},
        {"Fire", "fire.anim", 0.1f, "Once",
         [](float t, Bones& b) {
             // The shake is zero at both ends of the 0.1 seconds, so shots fired one after another
             // join up.
             const float k = std::sin(pi * t / 0.1f);
             setOffset(b[fmgGun], 0.002f * k, 0.0f, 0.01f * k);
         }},
        {"AimFire", "aimfire.anim", 0.6f, "Once OnlyFrom Aim",
         [](float t, Bones& b) {
             // The kick is added to the offsets of the Aim pose, so these must stay equal to Aim's
             // or the gun would jump when the clip starts. It begins at full strength and is below
             // 1% after 0.6 seconds, which puts the gun practically back in Aim.
             const float k = std::exp(-t * 8.0f);
             setOffset(b[fmgGun], -0.22f, 0.08f + 0.02f * k, 0.05f + 0.08f * k);
             b[fmgGun].pitch = 10.0f * k;
             b[fmgCamera].pitch = 2.0f * k;
         }},
        {"Melee1", "melee1.anim", 0.5f, "Once", [](float t, Bones& b) { melee(t, 0.5f, b, fmgGun); }},
        {"Lowered", "lowered.anim", 0.5f, "AnimOnce", [](float t, Bones& b) { lowered(t, 0.5f, b, fmgGun); }},
    };
    return m;
}

namespace {

// The order follows the bone list here as well. The value of firstMarble is 3, the index the first
// marble's bone gets after the three fixed ones.
enum ChaserBone : std::int32_t { chaserRoot, chaserCamera, chaserHand, firstMarble };

} // namespace

ViewModel chasersViewModel() {
    ViewModel m;
    m.meshPath = std::string(chasersFolder) + "player_chasers.mesh";
    m.animationFolder = std::string(chasersFolder) + "animation/";
    m.skeletonPath = m.animationFolder + "player_chasers.skel";
    m.logicPath = m.animationFolder + "chasers.alogic";
    // These three must be in the list before the loop below adds the marbles, whose indices are
    // taken from the list's size.
    m.bones = {
        {"root", {0.0f, 0.0f, 0.0f}, -1},
        {"Camera_jt", energyEyeRest, chaserRoot},
        {"hand_jt", pivot, chaserRoot},
    };
    m.boxes = {
        box("player_arm", chaserHand, {-0.05f, -0.05f, -0.04f}, {0.05f, 0.0f, 0.06f}),  // palm
        box("player_arm", chaserHand, {0.0f, -0.12f, 0.05f}, {0.075f, -0.03f, 0.4f}),  // forearm
    };
    // Ten marbles on the palm in two rows of five.
    for (int i = 0; i < 10; ++i) {
        // The longest name, chaser_jt_10, needs 13 characters with its closing zero, so 16 are
        // enough. The names count from 01 although the loop counts from 0.
        char name[16];
        std::snprintf(name, sizeof name, "chaser_jt_%02d", i + 1);
        // The remainder picks the column and the half of the count picks the row. Marble 7, for
        // example, is in column 2 of the second row, at x 0.0 and z 0.02.
        const float x = -0.04f + 0.02f * static_cast<float>(i % 5);
        const float z = i < 5 ? -0.02f : 0.02f;
        m.bones.push_back({name, {x, 0.012f, z}, chaserHand});
        // Read after the push, so it is the index of the bone just added.
        const std::int32_t bone = static_cast<std::int32_t>(m.bones.size() - 1);
        // The bone's position is relative to the hand, but boxes are in the model's space, so the
        // pivot is added here, as box() does for the others. Each marble is a cube 0.016 wide
        // whose underside floats 0.004 above the palm, with gaps of 0.004 between neighbours in a
        // row.
        const std::array<float, 3> centre{pivot[0] + x, pivot[1] + 0.012f, pivot[2] + z};
        m.boxes.push_back({"chaser_marble", bone, {centre[0] - 0.008f, centre[1] - 0.008f, centre[2] - 0.008f},
                           {centre[0] + 0.008f, centre[1] + 0.008f, centre[2] + 0.008f}});
    }
    m.materials = {{"chaser_marble", std::string(chasersFolder) + "chaser_marble.mat"},
                   {"player_arm", std::string(chasersFolder) + "chasers_arm.mat"}};
    using Bones = std::vector<BoneMotion>;
    // The fewer marbles in the hand, the more the hand closes around them.
    const auto idle = [](float closed) {
        // The inner function captures the value by copy, because it is called for the clip's
        // frames long after this call has returned.
        return [closed](float t, Bones& b) {
            // At 0.5 the hand sinks by 0.005 and rolls by 5 degrees, and at 1 by 0.01 and 10
            // degrees. The slow lift is the same in all three idles and makes one full wave in
            // their two seconds.
            setOffset(b[chaserHand], 0.0f, 0.004f * std::sin(pi * t) - 0.01f * closed, 0.0f);
            b[chaserHand].roll = 10.0f * closed;
        };
    };
    m.clips = {
        {"Idle", "idle.anim", 2.0f, "Default", idle(0.0f)},
        {"Idle2", "idle2.anim", 2.0f, "", idle(0.5f)},
        {"Idle3", "idle3.anim", 2.0f, "", idle(1.0f)},
        {"Draw", "draw.anim", 0.5f, "Once", [](float t, Bones& b) { draw(t, 0.5f, b, chaserHand, chaserCamera); }},
        {"Fire", "fire.anim", 0.6f, "Once",
         [](float t, Bones& b) {
             // The throw peaks at 0.3 seconds, with the hand 0.2 forward along -z, 0.05 up and
             // pitched by -30 degrees, and then returns to rest.
             const float v = std::sin(pi * t / 0.6f);
             setOffset(b[chaserHand], 0.0f, 0.05f * v, -0.2f * v);
             b[chaserHand].pitch = -30.0f * v;
         }},
        {"Melee1", "melee1.anim", 0.5f, "Once", [](float t, Bones& b) { melee(t, 0.5f, b, chaserHand); }},
        {"Lowered", "lowered.anim", 0.5f, "AnimOnce",
         [](float t, Bones& b) { lowered(t, 0.5f, b, chaserHand); }},
    };
    return m;
}

namespace {

// For the view models' skinned meshes, hence the VertexSkin line. The lying gun is a static mesh,
// so writeWorldMesh writes its materials itself without that line.
void writeMaterial(const std::string& path, const char* comment, const std::string& texture) {
    // Opening a file for writing does not create folders, so the parent has to exist first.
    makeParent(path);
    std::ofstream file(path);
    file << "// " << comment << "\nVertexSkin\nMadeOf Metal\nPhongEnvironment {\n    DiffuseMap " << texture
         << "\n}\n";
    report(static_cast<bool>(file), path);
}

void writePictures() {
    const std::string folder = fmgFolder;
    std::string path = folder + "fmg_gun.tga";
    report(writeImage(path, 64, 64, false,
                      [](float u, float v) {
                          // One noise value shifts all three channels by the same amount, so the
                          // metal varies in brightness but keeps its bluish tint.
                          const float g = fractalNoise(u, v, 8, 2, 19);
                          return Colour{0.3f + 0.1f * g, 0.32f + 0.1f * g, 0.36f + 0.1f * g};
                      }),
           path);
    // The path is used again for the next picture, so the gun's image is kept here for the
    // material written further down.
    const std::string gunImage = path;
    path = folder + "fmg_cell.tga";
    report(writeImage(path, 32, 32, false,
                      [](float u, float) {
                          // Four whole waves across the width make the bands meet where the
                          // picture wraps around the cylinder. Green moves between 0.5 and 0.9 and
                          // blue between 0.1 and 0.3, which shifts the colour from orange to
                          // yellow.
                          const float glow = 0.5f + 0.5f * std::sin(2.0f * pi * 4.0f * u);
                          return Colour{1.0f, 0.5f + 0.4f * glow, 0.1f + 0.2f * glow};
                      }),
           path);
    writeMaterial(folder + "fmg_gun.mat", "The face melting gun in hand.", gunImage);
    writeMaterial(folder + "fmg_cell.mat", "The gun's energy cylinder.", path);
    writeMaterial(folder + "fmg_arm.mat", "The arm holding the gun.", "base/texturelib/default.tga");

    // The gauge: a warm disc, brighter towards its rim, and its ring.
    path = folder + "energy.tga";
    report(writeImage(path, 64, 64, true,
                      [](float u, float v) {
                          // The distance from the centre, scaled so that it is 1 at the middle of
                          // each edge. The alpha rises from 0.6 at the centre to 1 at the rim and
                          // is 0 in the corners. The colours are already multiplied by it: halfway
                          // out, alpha 0.8 gives 0.8, 0.48 and 0.12.
                          const float r = 2.0f * std::hypot(u - 0.5f, v - 0.5f);
                          const float a = r <= 1.0f ? 0.6f + 0.4f * r : 0.0f;
                          return Colour{1.0f * a, 0.6f * a, 0.15f * a, a};
                      }),
           path);
    path = folder + "energyoutline.tga";
    report(writeImage(path, 64, 64, true,
                      [](float u, float v) {
                          const float r = 2.0f * std::hypot(u - 0.5f, v - 0.5f);
                          // Full strength at radius 0.95, fading to nothing at 0.90 and 1.00, so
                          // the ring is not cut off by the picture's edges.
                          const float a = clamp01(1.0f - std::fabs(r - 0.95f) * 20.0f);
                          return Colour{a, a, a, a};
                      }),
           path);
    // The beam's crackle: bright streaks of noise, tiling both ways.
    path = folder + "lightning.tga";
    report(writeImage(path, 128, 128, true,
                      [](float u, float v) {
                          const float n = fractalNoise(u, v, 8, 3, 5);
                          // Bright only where the noise passes through 0.5, which draws thin
                          // winding lines. A value of 0.5 gives 1, 0.55 gives 0.6, and anything
                          // 0.125 or more away gives black.
                          const float streak = clamp01(1.0f - std::fabs(n - 0.5f) * 8.0f);
                          return Colour{streak, streak, streak, streak};
                      }),
           path);

    path = std::string(chasersFolder) + "chaser_marble.tga";
    report(writeImage(path, 16, 16, false,
                      [](float u, float v) {
                          // The highlight sits off the centre and ends at a third of the picture's
                          // width, where the plain blue of the marble begins.
                          const float r = std::hypot(u - 0.35f, v - 0.65f);
                          const float shine = clamp01(1.0f - 3.0f * r);
                          return Colour{0.2f + 0.8f * shine, 0.4f + 0.6f * shine, 0.9f, 1.0f};
                      }),
           path);
    writeMaterial(std::string(chasersFolder) + "chaser_marble.mat", "A marble in the hand.", path);
    writeMaterial(std::string(chasersFolder) + "chasers_arm.mat", "The hand holding the marbles.",
                  "base/texturelib/default.tga");
}

// A rising hum with a crackle; the loop's frequency holds so it joins up.
float beamWave(float t) {
    // In the two seconds of beam.ogg the tones make 220 and 660 whole waves, so they end in the
    // phase they started in. Another length or frequency must keep whole numbers, or the hum would
    // click at the loop.
    return 0.35f * std::sin(2.0f * pi * 110.0f * t) + 0.2f * std::sin(2.0f * pi * 330.0f * t) +
           0.15f * noiseAt(t, 4000.0f);
}


void writeSounds() {
    const std::string fmg = fmgSounds;
    // The wave is a plain function pointer, which only lambdas without captures convert to. In the
    // gliding tones the frequency changes twice as fast as the factor beside t suggests, because t
    // is multiplied in again: aim.wav starts at 300 Hz and ends at 300 + 2 * 600 * 0.3 = 660 Hz.
    const struct {
        const char* file;
        float seconds;
        float (*wave)(float);
    } sounds[] = {
        {"aim.wav", 0.3f, [](float t) { return std::sin(2 * pi * (300.0f + 600.0f * t) * t) * std::exp(-t * 8.0f) * 0.5f; }},
        {"unaim.wav", 0.3f, [](float t) { return std::sin(2 * pi * (600.0f - 500.0f * t) * t) * std::exp(-t * 8.0f) * 0.5f; }},
        {"winddown.wav", 0.8f, [](float t) { return std::sin(2 * pi * (220.0f - 150.0f * t) * t) * (1.0f - t / 0.8f) * 0.5f; }},
        {"windup.wav", 0.5f, [](float t) { return std::sin(2 * pi * (80.0f + 300.0f * t) * t) * 0.5f; }},
        {"focusedbeam.wav", 1.2f,
         [](float t) { return (0.5f * noiseAt(t, 6000.0f) + 0.4f * std::sin(2 * pi * 90.0f * t)) * std::exp(-t * 2.5f); }},
        {"weakfocusedbeam.wav", 0.6f,
         [](float t) { return 0.4f * noiseAt(t, 3000.0f) * std::exp(-t * 6.0f); }},
        {"ding.wav", 0.6f, [](float t) { return std::sin(2 * pi * 880.0f * t) * std::exp(-t * 6.0f) * 0.5f; }},
    };
    for (const auto& s : sounds) {
        const std::string path = fmg + s.file;
        report(writeSound(path, s.seconds, s.wave), path);
    }
    // A short click, written into another weapon's sound folder and therefore with its path in
    // full.
    std::string path = "base/sound/weapons/gewehr/ready.wav";
    report(writeSound(path, 0.3f,
                      [](float t) { return noiseAt(t, 5000.0f) * std::exp(-t * 30.0f) * 0.6f; }),
           path);
    path = fmg + "beam.ogg";
    report(writeOggSound(path, 2.0f, beamWave), path);

    const std::string marbles = marbleSounds;
    for (int i = 1; i <= 3; ++i) {
        path = marbles + "pickup" + std::to_string(i) + ".wav";
        // The three files get 1.15, 1.30 and 1.45, which makes rings of 1380, 1560 and 1740 Hz.
        const float pitch = 1.0f + 0.15f * static_cast<float>(i);
        report(writeSound(path, 0.25f,
                          [pitch](float t) {
                              return std::sin(2 * pi * 1200.0f * pitch * t) * std::exp(-t * 20.0f) * 0.5f;
                          }),
               path);
    }
    path = marbles + "misfire.wav";
    report(writeSound(path, 1.2f,
                      [](float t) { return (0.6f * noiseAt(t, 2000.0f) + 0.3f * std::sin(2 * pi * 60.0f * t)) * std::exp(-t * 3.0f); }),
           path);
}

void writeEffects() {
    // The blast's flash: brighter, warmer and a little blurred for a moment.
    zv::PostEffectSettings shot;
    // The first channel is raised most and the third is lowered, which gives the warm tint.
    // Settings not assigned here keep the values a new PostEffectSettings has.
    shot.brightness[0] = 1.6f;
    shot.brightness[1] = 1.25f;
    shot.brightness[2] = 0.9f;
    shot.saturation[3] = 1.3f;
    shot.bloomGamma = 1.2f;
    const std::string post = "base/post/fmgshot.post";
    makeParent(post);
    report(shot.save(post), post);

    // These systems are only named here. The fire and the smoke are the ones writeArtillery
    // writes, so changing the artillery's look also changes the gun's fireball and the bursting
    // marble.
    const std::string fire = "base/particle/artilleryexplosion/fire.part";
    const std::string smoke = "base/particle/artilleryexplosion/smoke.part";
    const std::string flash = "base/particle/demo/flash.part";
    const std::string sparks = "base/particle/demo/sparks.part";
    zv::PEffectFileWriter fireball;
    fireball.comment("Where the face melting gun's blast hits: a ball of fire.");
    fireball.system(fire).cacheSize(2);
    writeText("base/particle/fmg/fireball.pfx", fireball.text());
    zv::PEffectFileWriter chaser;
    chaser.comment("A stun marble in flight: its glint.");
    chaser.system(flash).cacheSize(4);
    writeText("base/particle/chaser/chaser.pfx", chaser.text());
    zv::PEffectFileWriter lock;
    lock.comment("A stun marble locked on an aura carrier: sparks.");
    lock.system(sparks).cacheSize(4);
    writeText("base/particle/chaser/chaser_lock.pfx", lock.text());
    zv::PEffectFileWriter aura;
    aura.comment("A marble bursting when its aura carrier is gone.");
    aura.system(fire).cacheSize(2);
    // The smoke is raised by one unit as in the artillery effect, but both systems have a cache
    // size of 2 where the artillery has 4.
    aura.system(smoke).offset(0.0f, 1.0f, 0.0f).cacheSize(2);
    writeText("base/particle/auraexplosion/auraexplosion.pfx", aura.text());
}

// The gun lying in the world (its pick-up, and the prop a character holds):
// the view model's gun without the arm, one static mesh on plain materials,
// a little larger than in hand so that it reads on the floor. It points
// along -z with its bounds centred on the origin, as the pick-ups' bodies
// are boxes about it.
void writeWorldMesh() {
    const std::string folder = fmgFolder;
    const std::string gunMaterial = folder + "fmg_world.mat", cellMaterial = folder + "fmg_world_cell.mat";
    // The list needs elements of one type. The tuples have it because the comments decay to plain
    // character pointers, whatever their length. The pictures are the ones writePictures made for
    // the gun in hand.
    for (const auto& [path, comment, texture] :
         {std::tuple{gunMaterial, "The face melting gun lying in the world.", folder + "fmg_gun.tga"},
          std::tuple{cellMaterial, "The lying gun's energy cylinder.", folder + "fmg_cell.tga"}}) {
        makeParent(path);
        std::ofstream file(path);
        file << "// " << comment << "\nMadeOf Metal\nPhongEnvironment {\n    DiffuseMap " << texture << "\n}\n";
        report(static_cast<bool>(file), path);
    }
    // The gun's bounds run from y -0.12 to 0.15 and z -0.68 to 0.12.
    constexpr float s = 1.3f, dy = -0.015f, dz = 0.28f;
    // Shifts first and scales afterwards, so the shifts are in the unscaled measures. They are the
    // bounds' middles with the sign turned: y (-0.12 + 0.15) / 2 = 0.015 and z (-0.68 + 0.12) / 2
    // = -0.28. The z range thus becomes -0.40 to 0.40, and -0.52 to 0.52 after scaling. The x
    // range is even already and needs no shift. A box that widens the bounds needs new shifts.
    const auto add = [&](Geometry& g, std::array<float, 3> min, std::array<float, 3> max) {
        g.box(min[0] * s, (min[1] + dy) * s, (min[2] + dz) * s, max[0] * s, (max[1] + dy) * s, (max[2] + dz) * s,
              0.25f);
    };
    // Two parts, because the cylinder has a material of its own. The boxes below are measured from
    // the gun's pivot but do not add it, since this mesh is centred on the origin and not held in
    // front of an eye.
    Part gun{"fmg_gun", gunMaterial, {}}, cell{"fmg_cell", cellMaterial, {}};
    add(gun.geometry, {-0.04f, 0.0f, -0.2f}, {0.04f, 0.09f, 0.12f});     // body
    add(gun.geometry, {-0.02f, 0.04f, -0.6f}, {0.02f, 0.08f, -0.2f});    // emitter
    add(gun.geometry, {-0.045f, 0.03f, -0.68f}, {0.045f, 0.09f, -0.6f}); // focusing ring
    add(gun.geometry, {-0.018f, -0.12f, 0.04f}, {0.018f, 0.0f, 0.1f});   // grip
    add(cell.geometry, {-0.03f, 0.09f, -0.12f}, {0.03f, 0.15f, 0.02f});  // energy cylinder
    const std::string path = folder + "fmg_npc.mesh";
    report(writeMesh(path, {gun, cell}).isValid(), path);
}

} // namespace

// No step's result is tested here; a failure goes to report with the path concerned. The view
// models are reported once each, under the path of their mesh, although they also name skeleton,
// logic and clip files.
void buildEnergyGuns() {
    writePictures();
    report(writeViewModel(fmgViewModel()), std::string(fmgFolder) + "player_fmg.mesh");
    writeWorldMesh();
    report(writeViewModel(chasersViewModel()), std::string(chasersFolder) + "player_chasers.mesh");
    writeSounds();
    writeEffects();
}

} // namespace content

#include "tools/content/Maxim.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Stream.h"
#include "tools/content/ContentWriters.h"
#include "tools/content/Geometry.h"
#include "tools/content/Objects.h"
#include "tools/content/ViewModels.h"
#include "tools/content/Units.h"
#include "world/ItemObject.h"

namespace content {

namespace {

constexpr char soundFolder[] = "base/sound/weapons/maxim/";
constexpr char weaponFolder[] = "base/weapon/maxim/";
constexpr char mountedMesh[] = "base/prop/maxim/maxim_lod.mesh";
constexpr zv::ItemType mountedMaximItem = 14;

// A machine-gun shot: a short hard crack over a dull thud, the variant's
// pitch colouring both.
float burstShot(float t, float pitch) {
    const float crack = noiseAt(t, 11000.0f * pitch) * std::exp(-t * 40.0f);
    const float thud = std::sin(2 * pi * 55.0f * pitch * t) * std::exp(-t * 18.0f);
    return 0.7f * crack + 0.5f * thud;
}

// A metallic clack at time at.
float clack(float t, float at, float pitch) {
    const float u = t - at;
    if (u < 0.0f)
        return 0.0f;
    return (0.5f * noiseAt(u, 5000.0f * pitch) + 0.5f * std::sin(2 * pi * 1700.0f * pitch * u)) *
           std::exp(-u * 60.0f);
}

// Steam through hot metal: bright noise; the loop's ends meet.
float hiss(float t) {
    return 0.35f * noiseAt(t, 14000.0f);
}

void maximBuildSounds() {
    const float pitches[] = {1.0f, 0.95f, 1.05f};
    for (int i = 0; i < 3; ++i) {
        const std::string path = std::string(soundFolder) + "fire" + std::to_string(i + 1) + ".wav";
        const float pitch = pitches[i];
        report(writeSound(path, 0.35f, [pitch](float t) { return burstShot(t, pitch); }), path);
    }
    // The belt pulled through, the cover shut.
    std::string path = std::string(soundFolder) + "reload.wav";
    report(writeSound(path, 2.0f,
                      [](float t) {
                          float v = clack(t, 0.1f, 0.7f);
                          for (int k = 0; k < 5; ++k)
                              v += 0.6f * clack(t, 0.5f + 0.2f * static_cast<float>(k), 1.1f);
                          return v + clack(t, 1.8f, 0.6f);
                      }),
           path);
    path = std::string(soundFolder) + "ready.wav";
    report(writeSound(path, 0.6f, [](float t) { return clack(t, 0.05f, 0.8f) + 0.8f * clack(t, 0.35f, 1.2f); }),
           path);
    path = std::string(soundFolder) + "sizzle-loop.wav";
    report(writeSound(path, 1.0f, hiss), path);
    // The first burst of steam, loud and falling to the loop's level.
    path = std::string(soundFolder) + "sizzle-start.wav";
    report(writeSound(path, 0.8f, [](float t) { return hiss(t) * (1.0f + 1.5f * std::exp(-t * 6.0f)); }), path);
}

// Barrel jacket, receiver and grips, lying along -z from the origin.
Geometry gunBody(float scale) {
    Geometry g;
    g.box(-0.06f * scale, -0.06f * scale, -0.9f * scale, 0.06f * scale, 0.06f * scale, -0.2f * scale, 1.0f);
    g.box(-0.09f * scale, -0.09f * scale, -0.2f * scale, 0.09f * scale, 0.1f * scale, 0.25f * scale, 1.0f);
    g.box(-0.12f * scale, -0.04f * scale, 0.25f * scale, 0.12f * scale, 0.02f * scale, 0.33f * scale, 1.0f);
    return g;
}

// The model in hand's bones: the root, the eye, the gun (which the clips
// move) and the belt's fourth round, where spent brass leaves.
enum MaximBone : std::int32_t { rootBone, cameraBone, gunBone, ammoBone };

// The gun's pivot at the grips, below the eye and a little ahead. The model
// faces +z (the weapon turns it about y to face along the view) with the
// eye at its origin; no bone carries the eye's motion.
constexpr std::array<float, 3> gripPivot{0.0f, -0.55f, 0.45f};

// A box of the gun or the hands around the grips.
ViewModelBox atGrips(const char* chunk, std::int32_t bone, std::array<float, 3> min, std::array<float, 3> max) {
    for (std::size_t a = 0; a < 3; ++a) {
        min[a] += gripPivot[a];
        max[a] += gripPivot[a];
    }
    return {chunk, bone, min, max};
}

} // namespace

ViewModel maximViewModel() {
    ViewModel m;
    m.meshPath = std::string(weaponFolder) + "player_maxim.mesh";
    m.animationFolder = std::string(weaponFolder) + "animation/";
    m.skeletonPath = m.animationFolder + "player_maxim.skel";
    m.logicPath = m.animationFolder + "maxim.alogic";
    m.bones = {
        {"root", {0.0f, 0.0f, 0.0f}, -1},
        {"Camera_jt", {0.0f, 0.0f, 0.0f}, rootBone},
        {"gun_jt", gripPivot, rootBone},
        {"MG_Ammo4_jt", {0.16f, 0.1f, 0.35f}, gunBone},
    };
    m.boxes = {
        atGrips("maxim_gun", gunBone, {-0.16f, 0.0f, 0.15f}, {0.16f, 0.26f, 0.75f}),   // receiver
        atGrips("maxim_gun", gunBone, {-0.11f, 0.04f, 0.75f}, {0.11f, 0.24f, 2.3f}),   // water jacket
        atGrips("maxim_gun", gunBone, {-0.03f, 0.11f, 2.3f}, {0.03f, 0.17f, 2.55f}),   // muzzle
        atGrips("maxim_gun", gunBone, {-0.2f, 0.06f, 0.02f}, {-0.13f, 0.14f, 0.15f}),  // left grip
        atGrips("maxim_gun", gunBone, {0.13f, 0.06f, 0.02f}, {0.2f, 0.14f, 0.15f}),    // right grip
        atGrips("maxim_gun", gunBone, {0.16f, -0.2f, 0.3f}, {0.26f, 0.12f, 0.42f}),    // belt
        atGrips("player_arm", gunBone, {-0.25f, 0.0f, -0.02f}, {-0.13f, 0.2f, 0.1f}),  // left hand
        atGrips("player_arm", gunBone, {0.13f, 0.0f, -0.02f}, {0.25f, 0.2f, 0.1f}),    // right hand
        atGrips("player_arm", gunBone, {-0.3f, -0.25f, -0.4f}, {-0.16f, -0.05f, 0.0f}), // left forearm
        atGrips("player_arm", gunBone, {0.16f, -0.25f, -0.4f}, {0.3f, -0.05f, 0.0f}),   // right forearm
    };
    m.materials = {{"maxim_gun", "base/weapon/coltnavy/coltnavy_gun.mat"},
                   {"player_arm", "base/weapon/coltnavy/coltnavy_arm.mat"}};

    using Bones = std::vector<BoneMotion>;
    m.clips = {
        // The gun rocks a little on its mount.
        {"Idle", "idle.anim", 3.0f, "Default",
         [](float t, Bones& b) {
             const float s = std::sin(2.0f * pi * t / 3.0f);
             b[gunBone].offset = {0.0f, 0.004f * s, 0.0f};
             b[gunBone].yaw = 0.3f * s;
         }},
        // Up from below the view onto the line of fire.
        {"Draw", "draw.anim", 0.8f, "Once",
         [](float t, Bones& b) {
             const float s = 1.0f - smoothStep(t / 0.8f);
             b[gunBone].offset = {0.0f, -0.6f * s, -0.2f * s};
             b[gunBone].pitch = 25.0f * s;
         }},
        // One cycle of the lock: the gun jolts back and its jacket shakes.
        {"Fire", "fire.anim", 0.08f, "Once",
         [](float t, Bones& b) {
             const float k = std::sin(pi * clamp01(t / 0.08f));
             b[gunBone].offset = {0.006f * k, 0.008f * k, -0.03f * k};
             b[gunBone].pitch = -0.8f * k;
         }},
        // The cover opened, a new belt drawn through and the cover shut.
        {"Reload", "reload.anim", 2.0f, "Once",
         [](float t, Bones& b) {
             const float u = std::min(smoothStep(t / 0.4f), smoothStep((2.0f - t) / 0.5f));
             b[gunBone].offset = {0.0f, -0.08f * u, -0.1f * u};
             b[gunBone].roll = 20.0f * u;
             b[ammoBone].offset = {0.0f, 0.05f * std::sin(6.0f * pi * t / 2.0f) * u, 0.0f};
         }},
        {"Lowered", "lowered.anim", 0.5f, "AnimOnce",
         [](float t, Bones& b) {
             const float s = smoothStep(t / 0.5f);
             b[gunBone].offset = {0.0f, -0.45f * s, 0.0f};
             b[gunBone].pitch = 30.0f * s;
         }},
    };
    return m;
}

void buildMaxim() {
    maximBuildSounds();
    // The weapon panel's icon: a long jacketed barrel, the boxy receiver,
    // the spade grips and the belt hanging below.
    report(writeImage(std::string(weaponFolder) + "icon.tga", 256, 64, true,
                      [](float u, float v) {
                          const bool barrel = u > 0.35f && u < 0.97f && v > 0.55f && v < 0.75f;
                          const bool receiver = u > 0.15f && u < 0.4f && v > 0.45f && v < 0.8f;
                          const bool grips = u > 0.06f && u < 0.15f && v > 0.55f && v < 0.7f;
                          const bool belt = u > 0.25f && u < 0.33f && v > 0.1f && v <= 0.45f;
                          const float a = barrel || receiver || grips || belt ? 1.0f : 0.0f;
                          return Colour{a, a, a, a};
                      }),
           std::string(weaponFolder) + "icon.tga");
    const ViewModel inHand = maximViewModel();
    report(writeViewModel(inHand), inHand.meshPath);
}

void placeDepotMaxim(LevelPlan& plan, float x, float y, float z) {
    // The mounted gun on its tripod: the gun at the tripod's head, the
    // legs spread below it. A mounted gun faces its +z, where it fires and
    // where its gunner, standing behind it, looks: the body, built along -z
    // for the view in hand, is turned half about the vertical.
    Geometry g = gunBody(1.0f);
    for (Vertex& v : g.vertices)
        for (float* axis : {v.p, v.n, v.t, v.b}) {
            axis[0] = -axis[0];
            axis[2] = -axis[2];
        }
    g.box(-0.04f, -0.9f, -0.04f, 0.04f, -0.09f, 0.04f, 1.0f);
    g.box(-0.5f, -0.9f, -0.04f, 0.5f, -0.82f, 0.04f, 1.0f);
    g.box(-0.04f, -0.9f, -0.5f, 0.04f, -0.82f, 0.5f, 1.0f);
    writeMesh(mountedMesh, {Part{"maxim", crateMaterial, g}});
    zv::Ref<zv::ItemObject> maxim = zv::ItemObject::create(mountedMaximItem);
    if (maxim.isNull()) {
        report(false, mountedMesh);
        return;
    }
    // The barrel (its +z) points along -x.
    zv::Matrix4 placement;
    placement.rotateAboutAxis(-90.0f, 1);
    placement.M[12] = units(x);
    placement.M[13] = units(y);
    placement.M[14] = units(z);
    maxim->setTransform(placement);
    maxim->setName("depot_maxim");
    addObject(plan, maxim);
}

} // namespace content

#include "tools/content/Maxim.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>

#include "core/Stream.h"
#include "tools/content/ContentWriters.h"
#include "tools/content/Geometry.h"
#include "tools/content/Objects.h"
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

void buildSounds() {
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

// The skeleton of the model in hand: the root, the eye and the belt's
// fourth round, where spent brass leaves.
bool writeViewSkeleton(const std::string& path) {
    struct Bone {
        const char* name;
        float position[3];
        std::uint32_t parent;
    };
    const Bone bones[] = {
        {"root", {0.0f, 0.0f, 0.0f}, 0xffffffffu},
        {"Camera_jt", {0.0f, 0.15f, 0.6f}, 0},
        {"MG_Ammo4_jt", {0.12f, 0.0f, 0.0f}, 0},
    };
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    zv::FileWriteStream out(path);
    bool ok = out.isOpen() && zv::writeValue(out, std::uint32_t(0)) &&
              zv::writeValue(out, static_cast<std::uint16_t>(std::size(bones)));
    for (const Bone& bone : bones) {
        const float rotation[4] = {1, 0, 0, 0};
        zv::writeString(out, bone.name);
        ok = ok && zv::writeValue(out, bone.position) && zv::writeValue(out, rotation) &&
             zv::writeValue(out, bone.parent);
    }
    return out.close() == 0 && ok;
}

} // namespace

void buildMaxim() {
    buildSounds();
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
    writeMesh(std::string(weaponFolder) + "player_maxim.mesh", {Part{"maxim", crateMaterial, gunBody(1.0f)}});
    const std::string skeleton = std::string(weaponFolder) + "animation/player_maxim.skel";
    report(writeViewSkeleton(skeleton), skeleton);
}

void placeDepotMaxim(LevelPlan& plan, float x, float y, float z) {
    // The mounted gun on its tripod: the gun at the tripod's head, the
    // legs spread below it.
    Geometry g = gunBody(1.0f);
    g.box(-0.04f, -0.9f, -0.04f, 0.04f, -0.09f, 0.04f, 1.0f);
    g.box(-0.5f, -0.9f, -0.04f, 0.5f, -0.82f, 0.04f, 1.0f);
    g.box(-0.04f, -0.9f, -0.5f, 0.04f, -0.82f, 0.5f, 1.0f);
    writeMesh(mountedMesh, {Part{"maxim", crateMaterial, g}});
    zv::Ref<zv::ItemObject> maxim = zv::ItemObject::create(mountedMaximItem);
    if (maxim.isNull()) {
        report(false, mountedMesh);
        return;
    }
    // The barrel (its -z) points along +x.
    zv::Matrix4 placement;
    placement.rotateAboutAxis(-90.0f, 1);
    placement.M[12] = x;
    placement.M[13] = y;
    placement.M[14] = z;
    maxim->setTransform(placement);
    maxim->setName("depot_maxim");
    addObject(plan, maxim);
}

} // namespace content

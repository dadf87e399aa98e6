#include "tools/content/Artillery.h"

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
#include "tools/content/Units.h"

namespace content {

namespace {

using tools::copyOut;

const std::string metal = "base/texturelib/samples/brushed_steel.mat";

// The models are authored facing +z: the weapons turn them half about to
// face along the view. A bone turned half about y points its -z axis the
// way the view looks.
struct Bone {
    const char* name;
    float x, y, z;
    std::uint32_t parent;
    bool turned = false;
};
constexpr std::uint32_t noParent = 0xffffffffu;

// A view model's skeleton: the root, the eye ("Camera_jt") and one working
// bone (the hand or the muzzle), all in their bind pose.
bool writeViewSkeleton(const std::string& path, const std::vector<Bone>& bones) {
    makeParent(path);
    zv::FileWriteStream out(path);
    bool ok = out.isOpen() && zv::writeValue(out, std::uint32_t(0)) &&
              zv::writeValue(out, static_cast<std::uint16_t>(bones.size()));
    for (const Bone& bone : bones) {
        const float position[3] = {units(bone.x), units(bone.y), units(bone.z)};
        float rotation[4] = {1, 0, 0, 0};
        if (bone.turned)
            rotation[0] = 0.0f, rotation[2] = 1.0f;
        zv::writeString(out, bone.name);
        ok = ok && zv::writeValue(out, position) && zv::writeValue(out, rotation) &&
             zv::writeValue(out, bone.parent);
    }
    return out.close() == 0 && ok;
}

// A chunk bound wholly to one bone.
void skinnedChunk(zv::MeshChunk& c, const char* name, const Geometry& g, std::int32_t bone) {
    c.name = name;
    fillChunkInUnits(c, g.vertices, g.indices);
    std::vector<std::int32_t> indices;
    std::vector<float> weights;
    for (std::size_t i = 0; i < g.vertices.size(); ++i) {
        indices.insert(indices.end(), {bone, -1, -1, -1});
        weights.insert(weights.end(), {1.0f, 0.0f, 0.0f, 0.0f});
    }
    c.boneInfluences = 4;
    c.boneIndices = copyOut(indices);
    c.boneWeights = copyOut(weights);
}

// A one-chunk view model on the root bone, with its rig naming the material.
bool writeViewModel(const std::string& path, const char* chunk, const Geometry& g) {
    zv::Ref<zv::Mesh> mesh = zv::Mesh::createSingleChunk();
    skinnedChunk(mesh->chunk(0), chunk, g, 0);
    makeParent(path);
    zv::FileWriteStream out(path);
    if (!out.isOpen() || !mesh->write(out) || out.close() != 0)
        return false;
    std::ofstream rig(path.substr(0, path.size() - 5) + ".rig");
    rig << "MChunk " << chunk << " " << metal << "\n";
    return static_cast<bool>(rig);
}

void buildStickGrenadeModel() {
    // The animated stick grenade in the left hand (bone "lt_prop").
    const ViewModel grenade = stickGrenadeViewModel();
    report(content::writeViewModel(grenade), grenade.meshPath);
}

void buildMa22Model() {
    // A launcher tube under the right side of the view, its muzzle ahead.
    const std::string folder = "base/weapon/ma22artillery/";
    Geometry g;
    g.box(-0.26f, -0.3f, -0.1f, -0.12f, -0.16f, 0.9f, 0.2f);
    g.box(-0.22f, -0.42f, 0.1f, -0.16f, -0.3f, 0.2f, 0.2f);
    report(writeViewModel(folder + "player_artillery.mesh", "launcher", g), folder + "player_artillery.mesh");
    const std::string skeleton = folder + "animation/player_artillery.skel";
    report(writeViewSkeleton(skeleton, {{"root", 0, 0, 0, noParent},
                                        {"Camera_jt", 0, 0, 0, 0},
                                        {"muzzle_jt", -0.19f, -0.23f, 0.9f, 0, true}}),
           skeleton);
}

void buildTextures() {
    // The MA-22's icon for the heads-up display: its tube in white.
    std::string icon = "base/weapon/ma22artillery/icon.tga";
    report(writeImage(icon, 256, 64, true,
                      [](float u, float v) {
                          const bool tube = u > 0.1f && u < 0.9f && v > 0.35f && v < 0.6f;
                          const bool grip = u > 0.55f && u < 0.65f && v >= 0.6f && v < 0.85f;
                          return Colour{1.0f, 1.0f, 1.0f, tube || grip ? 1.0f : 0.0f};
                      }),
           icon);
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

void buildSounds() {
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
    buildSounds();
    buildCasing();
}

} // namespace content

#include "tools/content/FutureGuns.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>

#include "tools/content/ContentWriters.h"
#include "tools/content/Geometry.h"

namespace content {

namespace {

constexpr char pistolFolder[] = "base/weapon/futurepistol/";
constexpr char sniperFolder[] = "base/weapon/sniper/";
constexpr char dngrFolder[] = "base/weapon/dngr/";

// A plain (not skinned) material of the guns over one picture.
void writeGunMaterial(const std::string& path, const std::string& texture, bool skinned) {
    makeParent(path);
    std::ofstream file(path);
    file << "// A gun from the future: dark polymer and bright alloy.\n"
         << (skinned ? "VertexSkin\n" : "") << "MadeOf Metal\nPhongEnvironment {\n    DiffuseMap " << texture
         << "\n}\n";
    report(static_cast<bool>(file), path);
}

// The sniper rifle along -z from its origin: stock, receiver, long barrel,
// scope and a box magazine; scaled for the hand or for the prop.
Geometry sniperGeometry(float s) {
    Geometry g;
    g.box(-0.03f * s, -0.05f * s, 0.1f * s, 0.03f * s, 0.04f * s, 0.45f * s, 0.25f);   // stock
    g.box(-0.035f * s, -0.04f * s, -0.3f * s, 0.035f * s, 0.05f * s, 0.1f * s, 0.25f); // receiver
    g.box(-0.012f * s, 0.0f, -1.1f * s, 0.012f * s, 0.024f * s, -0.3f * s, 0.25f);      // barrel
    g.box(-0.025f * s, 0.05f * s, -0.25f * s, 0.025f * s, 0.1f * s, 0.05f * s, 0.25f);  // scope
    g.box(-0.02f * s, -0.14f * s, -0.15f * s, 0.02f * s, -0.04f * s, -0.05f * s, 0.25f); // magazine
    return g;
}

// The pistol along -z: slide, frame, grip and the laser housing below.
Geometry pistolGeometry(float s) {
    Geometry g;
    g.box(-0.018f * s, 0.02f * s, -0.2f * s, 0.018f * s, 0.06f * s, 0.05f * s, 0.25f);  // slide
    g.box(-0.016f * s, 0.0f, -0.15f * s, 0.016f * s, 0.02f * s, 0.04f * s, 0.25f);      // frame
    g.box(-0.015f * s, -0.11f * s, 0.0f, 0.015f * s, 0.0f, 0.06f * s, 0.25f);          // grip
    g.box(-0.01f * s, -0.02f * s, -0.17f * s, 0.01f * s, 0.0f, -0.09f * s, 0.25f);     // laser
    return g;
}

void buildMeshes() {
    const std::string gunTexture = std::string(dngrFolder) + "dngr_gun.tga";
    report(writeImage(gunTexture, 64, 64, false,
                      [](float u, float v) {
                          const float g = fractalNoise(u, v, 8, 2, 137);
                          // Bright alloy bands across dark polymer.
                          if (std::fmod(v * 6.0f, 1.0f) < 0.15f)
                              return Colour{0.62f + 0.1f * g, 0.66f + 0.1f * g, 0.7f + 0.1f * g};
                          return Colour{0.1f + 0.05f * g, 0.11f + 0.05f * g, 0.13f + 0.05f * g};
                      }),
           gunTexture);
    const std::string plain = std::string(dngrFolder) + "dngr_gun.mat";
    const std::string skinned = std::string(pistolFolder) + "dngrpistol_gun.mat";
    writeGunMaterial(plain, gunTexture, false);
    writeGunMaterial(skinned, gunTexture, true);

    // The rifle in hand: the view sits at the origin, the rifle below and to
    // the right of the line of sight. It is turned half round in hand.
    Part inHand{"sniper", plain, sniperGeometry(1.0f)};
    for (Vertex& v : inHand.geometry.vertices) {
        v.p[0] -= 0.18f;
        v.p[1] -= 0.2f;
        v.p[2] = -v.p[2] + 0.3f;
    }
    report(writeMesh(std::string(sniperFolder) + "sniper.mesh", {inHand}).isValid(),
           std::string(sniperFolder) + "sniper.mesh");
    // The prop the pistol carries, posed by the pistol itself.
    Part prop{"sniper_prop", plain, sniperGeometry(1.0f)};
    report(writeMesh(std::string(sniperFolder) + "sniper_prop.mesh", {prop}).isValid(),
           std::string(sniperFolder) + "sniper_prop.mesh");
    // The tripod item: three legs under the rifle at shoulder height.
    Part tripod{"tripod", plain, sniperGeometry(1.6f)};
    for (Vertex& v : tripod.geometry.vertices)
        v.p[1] += 1.4f;
    for (const float a : {0.0f, 2.1f, 4.2f}) {
        const float x = 0.5f * std::sin(a), z = 0.5f * std::cos(a);
        tripod.geometry.box(x - 0.03f, 0.0f, z - 0.03f, x + 0.03f, 1.4f, z + 0.03f, 0.25f);
    }
    report(writeMesh(std::string(sniperFolder) + "tripod.mesh", {tripod}).isValid(),
           std::string(sniperFolder) + "tripod.mesh");
    // The static pistol and its pick-up.
    Part pistol{"pistol", plain, pistolGeometry(1.0f)};
    report(writeMesh(std::string(pistolFolder) + "pistol.mesh", {pistol}).isValid(),
           std::string(pistolFolder) + "pistol.mesh");
    Part pickup{"pistol", plain, pistolGeometry(2.5f)};
    report(writeMesh(std::string(pistolFolder) + "pistolLOW.mesh", {pickup}).isValid(),
           std::string(pistolFolder) + "pistolLOW.mesh");
}

// The scope, the corrected-aim marker, the target indicator (no target in
// the lower half, a target in the upper), the trail and the zoom flash.
void buildPictures() {
    const std::string folder = dngrFolder;
    report(writeImage(folder + "scope.tga", 256, 256, true,
                      [](float u, float v) {
                          const float x = u - 0.5f, y = v - 0.5f;
                          const float r = std::sqrt(x * x + y * y);
                          float a = std::clamp((r - 0.45f) / 0.02f, 0.0f, 1.0f);
                          // A broken cross: hairs that stop short of the centre.
                          const bool hair = (std::fabs(y) < 0.003f || std::fabs(x) < 0.003f) && r > 0.04f;
                          if (hair)
                              a = 1.0f;
                          return Colour{0.0f, 0.02f, 0.04f, a};
                      }),
           folder + "scope.tga");
    report(writeImage(folder + "scope_lens.tga", 128, 128, true,
                      [](float u, float v) {
                          const float r = std::sqrt((u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f));
                          return Colour{0.6f, 0.85f, 1.0f, std::clamp(0.06f + r * 0.5f, 0.0f, 0.4f)};
                      }),
           folder + "scope_lens.tga");
    report(writeImage(folder + "adjustment.tga", 64, 64, true,
                      [](float u, float v) {
                          const float x = u - 0.5f, y = v - 0.5f;
                          const float r = std::sqrt(x * x + y * y);
                          const float ring = std::fabs(r - 0.35f) < 0.05f ? 1.0f : 0.0f;
                          const float dot = r < 0.06f ? 1.0f : 0.0f;
                          return Colour{1.0f, 1.0f, 1.0f, std::max(ring, dot)};
                      }),
           folder + "adjustment.tga");
    report(writeImage(folder + "notarget.tga", 128, 32, true,
                      [](float u, float v) {
                          // Lower half (v < 0.5): an open bracket; upper: a filled bar.
                          const float y = v < 0.5f ? v * 2.0f : (v - 0.5f) * 2.0f;
                          const bool edge = u < 0.06f || u > 0.94f || y < 0.15f || y > 0.85f;
                          const bool filled = v >= 0.5f && u > 0.1f && u < 0.9f && y > 0.3f && y < 0.7f;
                          return Colour{1.0f, 1.0f, 1.0f, edge || filled ? 1.0f : 0.0f};
                      }),
           folder + "notarget.tga");
    report(writeImage(folder + "tracer.tga", 32, 64, true,
                      [](float u, float v) {
                          const float across = 1.0f - std::fabs(2.0f * u - 1.0f);
                          return Colour{0.7f, 0.9f, 1.0f, across * across * (1.0f - v)};
                      }),
           folder + "tracer.tga");
    report(writeImage(folder + "zoom_blur.tga", 64, 64, true,
                      [](float u, float v) {
                          const float r = std::sqrt((u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f));
                          return Colour{0.8f, 0.9f, 1.0f, std::clamp(r * 1.4f, 0.0f, 0.7f)};
                      }),
           folder + "zoom_blur.tga");
    // The corrected-aim marker's glow: a soft ring with a centre dot.
    const std::string crosshair = "base/weapon/shared/auto_crosshair.tga";
    report(writeImage(crosshair, 64, 64, true,
                      [](float u, float v) {
                          const float r = std::sqrt((u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f));
                          const float ring = std::clamp(1.0f - std::fabs(r - 0.3f) * 12.0f, 0.0f, 1.0f);
                          return Colour{1.0f, 1.0f, 1.0f, std::max(ring, r < 0.05f ? 1.0f : 0.0f)};
                      }),
           crosshair);
}

float zap(float t, float pitch) {
    const float chirp = std::sin(2 * pi * (1800.0f * pitch - 900.0f * t) * t) * std::exp(-t * 10.0f);
    const float crack = noiseAt(t, 11000.0f * pitch) * std::exp(-t * 40.0f);
    return 0.5f * chirp + 0.6f * crack;
}

float tick(float t, float at, float pitch) {
    const float u = t - at;
    if (u < 0.0f)
        return 0.0f;
    return std::sin(2 * pi * 3200.0f * pitch * u) * std::exp(-u * 120.0f);
}

void buildSounds() {
    const float pitches[] = {1.0f, 0.94f, 1.06f};
    for (int i = 0; i < 3; ++i) {
        const std::string path = "base/sound/weapons/futuresniper/fire" + std::to_string(i + 1) + ".wav";
        const float pitch = pitches[i];
        report(writeSound(path, 0.7f, [pitch](float t) { return zap(t, 0.7f * pitch); }), path);
    }
    for (int i = 0; i < 2; ++i) {
        const std::string path = "base/sound/weapons/futurepistol/fire" + std::to_string(i + 1) + ".wav";
        const float pitch = pitches[i];
        report(writeSound(path, 0.4f, [pitch](float t) { return zap(t, 1.3f * pitch); }), path);
    }
    std::string path = "base/sound/weapons/dngr/zoom.wav";
    report(writeSound(path, 0.25f,
                      [](float t) { return 0.4f * std::sin(2 * pi * (600.0f + 2400.0f * t) * t) * std::exp(-t * 8.0f); }),
           path);
    // The sounds the sniper and the pistol share with older guns: the Morgan
    // James rifle's bolt, the Mauser's ready click and the designation
    // beep the sniper plays on a new target.
    path = "base/sound/weapons/morganjamesrifle/reload.wav";
    report(writeSound(path, 1.8f, [](float t) { return tick(t, 0.3f, 0.5f) + tick(t, 0.9f, 0.45f) + tick(t, 1.5f, 0.6f); }),
           path);
    path = "base/sound/weapons/morganjamesrifle/ready.wav";
    report(writeSound(path, 0.6f, [](float t) { return tick(t, 0.1f, 0.5f) + tick(t, 0.4f, 0.55f); }), path);
    path = "base/sound/weapons/mauserc96/ready.wav";
    report(writeSound(path, 0.5f, [](float t) { return tick(t, 0.05f, 0.7f) + tick(t, 0.3f, 0.8f); }), path);
    path = "base/sound/weapons/ma22artillery/laser.wav";
    report(writeSound(path, 0.3f,
                      [](float t) { return 0.4f * std::sin(2 * pi * 2200.0f * t) * (t < 0.12f || t > 0.18f ? 1.0f : 0.0f) *
                                           std::exp(-t * 4.0f); }),
           path);
    path = "base/sound/weapons/futurepistol/reload.wav";
    report(writeSound(path, 1.6f, [](float t) { return tick(t, 0.2f, 0.7f) + tick(t, 1.3f, 1.0f); }), path);
    path = "base/sound/weapons/futurepistol/jam.wav";
    report(writeSound(path, 2.5f,
                      [](float t) {
                          float v = 0.0f;
                          for (int k = 0; k < 5; ++k)
                              v += tick(t, 0.3f + 0.4f * static_cast<float>(k), 0.6f);
                          return v;
                      }),
           path);
}

} // namespace

ViewModel pistolViewModel() {
    ViewModel m = gunViewModel();
    m.meshPath = std::string(pistolFolder) + "player_pistol.mesh";
    m.animationFolder = std::string(pistolFolder) + "animation/";
    m.skeletonPath = m.animationFolder + "player_pistol.skel";
    m.logicPath = m.animationFolder + "pistol.alogic";
    // The laser's light sits under the barrel's front and looks along it.
    const std::int32_t hammer = findViewModelBone(m, "hammer_jt");
    m.bones[static_cast<std::size_t>(hammer)] = {"light_jt", {0.0f, -0.01f, -0.16f}, findViewModelBone(m, "gun_jt")};
    for (ViewModelBox& box : m.boxes)
        if (box.chunk == "coltnavy_gun")
            box.chunk = "dngrpistol_gun";
    m.materials = {{"dngrpistol_gun", std::string(pistolFolder) + "dngrpistol_gun.mat"},
                   {"player_arm", "base/weapon/coltnavy/coltnavy_arm.mat"}};
    // With the rifle on, the reload is the plain one: the rifle dips away
    // on its own.
    for (const ViewModelClip& clip : gunViewModel().clips)
        if (clip.state == "Reload") {
            ViewModelClip withRifle = clip;
            withRifle.state = "ReloadWithRifle";
            withRifle.file = "reloadwithrifle.anim";
            m.clips.push_back(withRifle);
        }
    return m;
}

void buildFutureGuns() {
    buildMeshes();
    buildPictures();
    buildSounds();
    report(writeViewModel(pistolViewModel()), std::string(pistolFolder) + "player_pistol.mesh");
}

} // namespace content

/*
 * Generates the player's gun view models, with their sounds, muzzle and tracer effects, simple
 * static meshes and a crosshair, and writes them as content files. A gun starts as the shared
 * model from gunViewModel; playerGunViewModel lays a rig's paths, bone names and length over it,
 * and henryViewModel adds reload clips on top of that. Bones are addressed by index, so the code
 * depends on the shared model's bone order. buildPlayerWeapons runs these groups in turn, while
 * writeArrow stands apart and is not called by it.
 */
#include "tools/content/PlayerWeapons.h"

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "effects/PEffectFileWriter.h"
#include "tools/content/ContentWriters.h"
#include "tools/content/Geometry.h"

namespace content {

namespace {

// The Colt rig's bones (ViewModels.cpp): root, camera, gun, muzzle, hammer.
constexpr std::size_t playerCameraBone = 1, playerGunBone = 2, playerMuzzleBone = 3, playerHammerBone = 4;

const std::string steel = "base/texturelib/samples/brushed_steel.mat";

const PlayerGunRig gunRigs[] = {
    {"base/weapon/springfield/", "player_springfield.mesh", "player_springfield.skel", "springfield.alogic",
     "Camera_jt", "muzzle_jt", "hammer_jt", "", 2.2f},
    {"base/weapon/morganjames/", "player_morganjames.mesh", "player_morganjames.skel", "morganjames.alogic",
     "Camera_jt", "muzzle_jt", "hammer_jt", "", 1.6f},
    {"base/weapon/luger/", "player_luger.mesh", "player_luger.skel", "luger.alogic", "Camera_jt", "muzzle_jt", "",
     "Luger_ActionHinge2_jt", 0.9f},
    // The Mauser names its hammer bone with a leading comma; its skeleton
    // has the bone by that very name.
    {"base/weapon/c96/", "player_c96.mesh", "player_c96.skel", "c96.alogic", "Camera_jt", "muzzle_jt",
     ",Mauser_TriggerBase_jt", "", 1.0f},
    {"base/weapon/mp34/", "player_mp34.mesh", "player_mp34.skel", "mp34.alogic", "Camera_jt", "muzzle_jt", "", "",
     1.3f},
    {"base/weapon/gewehr/", "player_gewehr98.mesh", "player_gewehr98.skel", "gewehr.alogic", "Camera_jt",
     "muzzle_jt", "", "G98_BoltBase_jt", 1.7f},
    {"base/weapon/nagant/", "player_nagant.mesh", "player_nagant.skel", "nagant.alogic", "Camera_jt", "muzzle_jt",
     "", "MosNag_BoltBase_jt", 1.7f},
    {"base/weapon/ar55/", "player_ar55.mesh", "player_ar55.skel", "ar55.alogic", "Camera_jt", "muzzle_jt", "", "",
     1.4f},
    {"base/weapon/shotgun/", "player_shotgun.mesh", "player_shotgun.skel", "shotgun.alogic", "Camera_jt",
     "IMPORT_shotgunjoints:muzzle_jt", "", "", 1.5f},
    {"base/weapon/98k/", "player_98k.mesh", "player_98k.skel", "98k.alogic", "Camera_jt", "muzzle_jt", "hammer_jt",
     "G98_BoltBase_jt", 1.6f},
    {"base/weapon/m7rifle/", "player_m7.mesh", "player_m7.skel", "m7.alogic", "Camera_jt", "muzzle_jt", "", "",
     1.5f},
    {"base/weapon/smg/", "player_smg.mesh", "player_smg.skel", "smg.alogic", "Camera_jt", "muzzle_jt", "hammer_jt", "",
     1.1f},
};

// Adds to the offset already there, so a clip can lay a swing over a pose set before it.
void addOffset(BoneMotion& m, float x, float y, float z) {
    m.offset = {m.offset[0] + x, m.offset[1] + y, m.offset[2] + z};
}

// ---- Sounds

float shot(float t, float pitch, float body) {
    // Three layers fade at different speeds: after 0.1 s the bang is down to about 6 %, the thud
    // to 30 % and the ring to 61 %. Pitch moves all three; body scales the thud alone.
    const float bang = noiseAt(t, 9000.0f * pitch) * std::exp(-t * 28.0f);
    const float thud = std::sin(2 * pi * 70.0f * pitch * t) * std::exp(-t * 12.0f);
    const float ring = 0.25f * noiseAt(t, 1800.0f * pitch) * std::exp(-t * 5.0f);
    return 0.7f * bang + body * 0.5f * thud + ring;
}

float click(float t, float at, float pitch) {
    const float u = t - at;
    // Before its start a click must be silent: the fading exponential would grow there instead, to
    // about 8100 at 0.1 s early.
    if (u < 0.0f)
        return 0.0f;
    return (0.6f * noiseAt(u, 6000.0f * pitch) + 0.4f * std::sin(2 * pi * 2400.0f * pitch * u)) *
           std::exp(-u * 90.0f);
}

// Clicks at the times given, each a little lower than the last.
void writeClicks(const std::string& path, float seconds, std::vector<float> times, float pitch) {
    report(writeSound(path, seconds,
                      [times, pitch](float t) {
                          float v = 0.0f;
                          // The lowering starts over after three clicks: the factors are 1, 0.96,
                          // 0.92 and then 1 again, so a long row does not keep sinking.
                          for (std::size_t k = 0; k < times.size(); ++k)
                              v += click(t, times[k], pitch * (1.0f - 0.04f * static_cast<float>(k % 3)));
                          return v;
                      }),
           path);
}

// Gives the shot files of a gun slightly different pitches, chosen by place in the list, so the
// order of the names matters. The Springfield's 0.7 becomes 0.7, 0.658 and 0.742 for its first
// three. A seventh name would take the first factor again.
void writeShots(const std::string& folder, const std::vector<std::string>& names, float pitch, float body) {
    const float variants[] = {1.0f, 0.94f, 1.06f, 0.97f, 1.03f, 0.91f};
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string path = folder + names[i];
        const float p = pitch * variants[i % 6];
        report(writeSound(path, 0.7f, [p, body](float t) { return shot(t, p, body); }), path);
    }
}

// The reload, jam and ready sounds of a gun in its folder.
void writeHandling(const std::string& folder, const char* ready, bool withReady, float pitch) {
    // In each of these files the last click comes 0.2 s before the end, which leaves it time to
    // die away.
    writeClicks(folder + "reload.wav", 1.6f, {0.1f, 0.5f, 0.9f, 1.4f}, pitch);
    writeClicks(folder + "jam.wav", 3.0f, {0.3f, 0.8f, 1.3f, 1.8f, 2.3f, 2.8f}, pitch * 0.8f);
    if (withReady)
        writeClicks(folder + ready, 0.5f, {0.05f, 0.3f}, pitch * 1.2f);
}

// Pitch and body together set a gun's weight: the shotgun has 0.6 and 1.6, the MP34 1.3 and 0.6.
void playerBuildSounds() {
    const std::string weapons = "base/sound/weapons/";
    writeShots(weapons + "springfield/", {"fire1.wav", "fire2.wav", "fire3.wav", "Fire4.wav", "Fire5.wav", "Fire6.wav"},
               0.7f, 1.4f);
    writeHandling(weapons + "springfield/", "ready2.wav", true, 0.8f);
    writeShots(weapons + "morganjamesrifle/", {"fire1.wav", "fire2.wav", "fire3.wav"}, 0.8f, 1.2f);
    writeHandling(weapons + "morganjamesrifle/", "ready.wav", true, 0.9f);
    // The Henry's reload is split into stages that match the clips in henryViewModel, where
    // writeHandling would write a single reload.wav.
    writeShots(weapons + "henryrifle/", {"fire1.wav", "fire2.wav", "fire3.wav", "Fire4.wav"}, 0.9f, 1.0f);
    writeClicks(weapons + "henryrifle/ready.wav", 0.5f, {0.05f, 0.3f}, 1.0f);
    writeClicks(weapons + "henryrifle/lever.wav", 0.4f, {0.02f, 0.2f}, 0.9f);
    writeClicks(weapons + "henryrifle/reloadstart.wav", 0.5f, {0.1f}, 0.8f);
    writeClicks(weapons + "henryrifle/reloadreach.wav", 0.6f, {0.2f, 0.45f}, 0.6f);
    for (int i = 0; i < 3; ++i)
        writeClicks(weapons + "henryrifle/reloadloop" + std::to_string(i + 1) + ".wav", 0.35f, {0.05f, 0.2f},
                    1.1f + 0.1f * static_cast<float>(i));
    writeClicks(weapons + "henryrifle/reloaddone.wav", 0.6f, {0.05f, 0.3f}, 0.9f);
    writeClicks(weapons + "henryrifle/jam.wav", 1.5f, {0.1f, 0.4f, 0.7f, 1.2f}, 0.7f);
    writeShots(weapons + "luger/", {"fire1.wav", "fire2.wav", "fire3.wav", "fire4.wav"}, 1.2f, 0.7f);
    writeHandling(weapons + "luger/", "ready.wav", true, 1.2f);
    writeShots(weapons + "mauserc96/", {"fire1.wav", "fire2.wav", "fire3.wav"}, 1.15f, 0.7f);
    writeHandling(weapons + "mauserc96/", "ready.wav", true, 1.15f);
    writeShots(weapons + "mp34/", {"fire1.wav", "fire2.wav", "fire3.wav"}, 1.3f, 0.6f);
    writeHandling(weapons + "mp34/", "ready.wav", true, 1.1f);
    writeShots(weapons + "gewehr/", {"fire1.wav", "fire2.wav", "fire3.wav", "fire4.wav", "fire5.wav"}, 0.85f, 1.2f);
    writeHandling(weapons + "gewehr/", "ready.wav", true, 0.9f);
    writeClicks(weapons + "gewehr/bolt.wav", 0.6f, {0.05f, 0.25f, 0.45f}, 0.8f);
    writeShots(weapons + "nagant/", {"fire1.wav", "fire2.wav", "fire3.wav", "fire4.wav"}, 0.8f, 1.2f);
    writeHandling(weapons + "nagant/", "ready.wav", true, 0.85f);
    writeClicks(weapons + "nagant/bolt.wav", 0.6f, {0.05f, 0.3f, 0.5f}, 0.75f);
    writeClicks(weapons + "shared/clipPop.wav", 0.3f, {0.02f}, 1.6f);
    // The AR-55's ready sound is the artillery launcher's (Artillery.cpp).
    writeShots(weapons + "ar55/", {"fire1.wav", "fire2.wav", "fire3.wav"}, 1.1f, 0.9f);
    writeHandling(weapons + "ar55/", "ready.wav", false, 1.0f);
    writeShots(weapons + "shotgun/", {"fire1.wav", "fire2.wav", "fire3.wav"}, 0.6f, 1.6f);
    writeHandling(weapons + "shotgun/", "ready.wav", true, 0.8f);
    writeClicks(weapons + "shotgun/pump.wav", 0.5f, {0.05f, 0.3f}, 0.7f);
    writeShots(weapons + "m7rifle/", {"fire1.wav", "fire2.wav", "fire3.wav", "fire4.wav"}, 1.0f, 1.0f);
    writeHandling(weapons + "m7rifle/", "ready.wav", true, 1.0f);
    writeShots(weapons + "amp60/", {"fire1.wav", "fire2.wav", "fire3.wav"}, 1.4f, 0.5f);
    // The howitzer's far shots and the grinding of its traverse (looped);
    // the first shot and the cannon's traverse come with the artillery.
    for (int i = 2; i <= 3; ++i) {
        const std::string path = "base/sound/cannon/cannonnear" + std::to_string(i) + ".wav";
        const float pitch = i == 2 ? 0.55f : 0.65f;
        report(writeSound(path, 2.5f,
                          [pitch](float t) {
                              // The three layers part quickly: at 0.5 s the crack is gone, the
                              // boom is at 5 % and the rumble still at 61 %.
                              return 0.6f * noiseAt(t, 5000.0f * pitch) * std::exp(-t * 20.0f) +
                                     0.6f * std::sin(2 * pi * 55.0f * pitch * t) * std::exp(-t * 6.0f) +
                                     0.3f * noiseAt(t, 300.0f) * std::exp(-t);
                          }),
               path);
    }
    for (const char* name : {"changepitch", "changeyaw"}) {
        const std::string path = weapons + "howitzer/" + name + ".wav";
        // The seventh letter tells the names apart, p for changepitch and y for changeyaw. The
        // tone runs at half the rate, 60 or 50 Hz, so it completes whole cycles in the 1 s file
        // and joins when looped.
        const float rate = name[6] == 'p' ? 120.0f : 100.0f;
        report(writeSound(path, 1.0f,
                          [rate](float t) {
                              return 0.3f * noiseAt(t, rate) + 0.15f * std::sin(2 * pi * rate * 0.5f * t);
                          }),
               path);
    }
}

// ---- Effects: a flash of glow and sparks at the muzzle, a spark along the
// tracer's path, a spark for the brass leaving the port.

void buildEffects() {
    const std::string impact = "base/particle/impact/";
    for (const char* name : {"fpsColtNavy", "fpsColtNavyhammer", "fpsSpringfield", "fpsSpringfieldhammer",
                             "fpsMorganJames", "fpsHenry", "fpsLuger", "fpsMauser", "fpsMP34", "fpsGewehr",
                             "fpsNagant", "fpsAR55", "fpsShotgun", "fpsM7", "fpsAMP60", "fpsCannon",
                             "fpsDNGrPistol", "fpsMA22artillery"}) {
        // A fresh writer for each name keeps a file to its own systems. The files of this loop
        // differ in name alone.
        zv::PEffectFileWriter pfx;
        pfx.comment("A gun's flash in the player's hands.");
        pfx.system(impact + "glow.part").cacheSize(2);
        pfx.system(impact + "sparks.part").cacheSize(2).chance(0.5f);
        const std::string path = std::string("base/particle/muzzle/") + name + ".pfx";
        writeText(path, pfx.text());
    }
    for (const char* name : {"civilwarTracer", "musketTracer", "modernTracer"}) {
        zv::PEffectFileWriter pfx;
        pfx.comment("A bullet's trace.");
        pfx.system(impact + "sparks.part").cacheSize(4);
        writeText(std::string("base/particle/tracer/") + name + ".pfx", pfx.text());
    }
    for (const char* name : {"fpsLuger", "fpsMauser", "fpsGewehr", "fpsNagant", "fpsMaxim"}) {
        zv::PEffectFileWriter pfx;
        pfx.comment("A spent case thrown from the port.");
        pfx.system(impact + "sparks.part").cacheSize(2);
        writeText(std::string("base/particle/brass/") + name + ".pfx", pfx.text());
    }
}

// ---- Static models

Part boxPart(const char* chunk, std::vector<std::array<float, 6>> boxes) {
    // Each box is six numbers: the lowest x, y and z, then the highest. The boxes become one part
    // under a single chunk name.
    Part part{chunk, steel, {}};
    for (const auto& b : boxes)
        part.geometry.box(b[0], b[1], b[2], b[3], b[4], b[5], 0.5f);
    return part;
}

void buildStaticModels() {
    // The stand-ins in hand before the animated models are set up: a gun
    // along -z at the right of the view.
    writeMesh("base/weapon/mp34/mp34.mesh",
              {boxPart("mp34", {{0.18f, -0.2f, -0.6f, 0.24f, -0.14f, -0.1f}, {0.19f, -0.3f, -0.3f, 0.23f, -0.2f, -0.25f}})});
    writeMesh("base/weapon/1stpersonarms/pow_98k_1stperson.mesh",
              {boxPart("98k", {{0.18f, -0.2f, -0.9f, 0.23f, -0.15f, 0.1f}, {0.19f, -0.14f, -0.3f, 0.22f, -0.1f, -0.1f}})});
    // The mounted guns: a barrel over a carriage, on their origin.
    writeMesh("base/prop/ww1/germanartillery/ger_howitzer.mesh",
              {boxPart("howitzer", {{-0.9f, 0.0f, -0.8f, 0.9f, 0.7f, 0.8f}, {-0.15f, 0.7f, -2.4f, 0.15f, 1.0f, 0.4f}})});
    writeMesh("base/prop/ww1/trenchrocket/trenchrocketbase2.mesh",
              {boxPart("rocketbase", {{-0.5f, 0.0f, -0.5f, 0.5f, 0.3f, 0.5f}, {-0.1f, 0.3f, -1.2f, 0.1f, 0.5f, 0.3f}})});
}

// The AMP-60's crosshair: four ticks around an open centre, drawn as alpha.
void buildCrosshair() {
    const std::string path = "base/weapon/shared/auto2_crosshair.tga";
    report(writeImage(path, 64, 64, true,
                      [](float u, float v) {
                          // Folding the image about its centre lets one test cover two opposite
                          // ticks. Distances are fractions of the image, so on 64 pixels a tick
                          // runs from about 12 to 29 pixels off the centre.
                          const float x = std::fabs(u - 0.5f), y = std::fabs(v - 0.5f);
                          const bool tickX = y < 0.02f && x > 0.18f && x < 0.45f;
                          const bool tickY = x < 0.02f && y > 0.18f && y < 0.45f;
                          const float r = std::sqrt(x * x + y * y);
                          const bool ring = std::fabs(r - 0.3f) < 0.015f;
                          // Ticks win over the ring where they cross it: at u = 0.8, v = 0.5 both
                          // tests hold and the alpha is 1, while the ring between the ticks gets
                          // 0.5.
                          const float a = tickX || tickY ? 1.0f : ring ? 0.5f : 0.0f;
                          return Colour{1.0f, 1.0f, 1.0f, a};
                      }),
           path);
}

} // namespace

// The shared model must have at least five bones, in the order of the index constants above. They
// are renamed where they stand, so code that moves them by index still finds them.
ViewModel playerGunViewModel(const PlayerGunRig& rig) {
    ViewModel m = gunViewModel();
    m.meshPath = rig.folder + rig.mesh;
    m.animationFolder = rig.folder + "animation/";
    m.skeletonPath = m.animationFolder + rig.skeleton;
    m.logicPath = m.animationFolder + rig.logic;
    m.bones[playerCameraBone].name = rig.head;
    m.bones[playerMuzzleBone].name = rig.muzzle;
    if (!rig.hammer.empty())
        m.bones[playerHammerBone].name = rig.hammer;
    // The brass bone goes on the end so that the indices before it stay as they are. It hangs from
    // the gun bone and moves ahead with the length: 1.7 puts it at z = -0.085.
    if (!rig.brass.empty())
        m.bones.push_back({rig.brass, {0.025f, 0.05f, -0.05f * rig.length}, static_cast<std::int32_t>(playerGunBone)});
    // Longer guns: the barrel and frame reach further ahead of the grip.
    const float pivot = m.bones[playerGunBone].position[2];
    m.bones[playerMuzzleBone].position[2] *= rig.length;
    for (ViewModelBox& box : m.boxes) {
        // The arm is not part of the gun, so it keeps its size whatever the length.
        if (box.chunk == "player_arm")
            continue;
        // Stretching about the gun bone leaves that point in place. With a pivot of -0.3, say, and
        // a length of 1.6, an edge at -0.8 moves to -0.3 - 0.5 * 1.6 = -1.1. The length must be
        // above zero, or min and max would meet or change places.
        box.min[2] = pivot + (box.min[2] - pivot) * rig.length;
        box.max[2] = pivot + (box.max[2] - pivot) * rig.length;
    }
    return m;
}

ViewModel henryViewModel() {
    ViewModel m = playerGunViewModel({"base/weapon/henryrifle/", "player_henry.mesh", "player_henry.skel",
                                      "henry.alogic", "nagant_camera:Camera_jt", "muzzle_jt", "hammer_jt", "", 1.8f});
    using Bones = std::vector<BoneMotion>;
    // The rifle tipped on its side, the loading port up.
    const auto tipped = [](Bones& b, float s) {
        // s goes from 0 for the rest pose to 1 for fully tipped; at 0.5 the roll is 30 and the
        // pitch 10. The angles are set, not added, so this must come before any other change to
        // them in a clip.
        addOffset(b[playerGunBone], -0.06f * s, -0.05f * s, 0.05f * s);
        b[playerGunBone].roll = 60.0f * s;
        b[playerGunBone].pitch = 20.0f * s;
    };
    // The reload cuts straight in: its time counts from the start clip.
    m.clips.push_back({"ReloadStart", "reloadstart.anim", 0.5f, "Once NoFade",
                       [tipped](float t, Bones& b) { tipped(b, smoothStep(t / 0.5f)); }});
    // The loop comes after the start has run out, at once (its cycles count
    // the cartridges), and goes back to it.
    m.clips.push_back({"ReloadLoop", "reloadloop.anim", 0.4f, "Waits NoFade OnlyFrom ReloadStart",
                       [tipped](float t, Bones& b) {
                           tipped(b, 1.0f);
                           // One full sine over the 0.4 s returns to zero at the end, so the
                           // cycles join without a jump; the clip's length and this divisor must
                           // change together.
                           addOffset(b[playerGunBone], 0.0f, 0.0f, 0.02f * std::sin(2 * pi * t / 0.4f));
                       }});
    // The pose functions are stored in the model and outlive this call, so they capture tipped by
    // copy; a reference would dangle after the return.
    m.clips.push_back({"ReloadReach", "reloadreach.anim", 0.6f, "Once",
                       [tipped](float t, Bones& b) {
                           tipped(b, 1.0f);
                           addOffset(b[playerGunBone], 0.0f, -0.04f * std::sin(pi * t / 0.6f), 0.0f);
                       }});
    // Runs the tipping backwards, from the loop's pose at 0 s to rest at 0.6 s.
    m.clips.push_back({"ReloadDone", "reloaddone.anim", 0.6f, "Once",
                       [tipped](float t, Bones& b) { tipped(b, 1.0f - smoothStep(t / 0.6f)); }});
    m.clips.push_back({"ReloadJamDone", "reloadjamdone.anim", 1.2f, "Once",
                       [tipped](float t, Bones& b) {
                           tipped(b, 1.0f - smoothStep(t / 1.2f));
                           // Hammer and camera swing out and back on half a sine, to -35 and -2 at
                           // 0.6 s, and are at zero again when the clip ends.
                           b[playerHammerBone].pitch = -35.0f * std::sin(pi * t / 1.2f);
                           b[playerCameraBone].pitch = -2.0f * std::sin(pi * t / 1.2f);
                       }});
    return m;
}

void buildPlayerWeapons() {
    for (const PlayerGunRig& rig : gunRigs)
        report(writeViewModel(playerGunViewModel(rig)), rig.folder + rig.mesh);
    // This path is just what report is given; the model carries its own from henryViewModel, so
    // the two must be kept alike.
    report(writeViewModel(henryViewModel()), "base/weapon/henryrifle/player_henry.mesh");
    playerBuildSounds();
    buildEffects();
    buildStaticModels();
    buildCrosshair();
}

// The arrow: a thin shaft along y with its head at -y (the flight's end)
// and fletching at +y; its collision capsule comes from these bounds.
void writeArrow() {
    Part shaft{"shaft", "base/texturelib/samples/crate.mat", {}};
    shaft.geometry.box(-0.03f, -1.2f, -0.03f, 0.03f, 1.2f, 0.03f, 0.5f);
    Part head{"head", "base/texturelib/samples/brushed_steel.mat", {}};
    head.geometry.box(-0.06f, -1.45f, -0.06f, 0.06f, -1.2f, 0.06f, 0.5f);
    Part fletching{"fletching", "base/texturelib/samples/crate.mat", {}};
    // Two thin blades cross at right angles and make the widest part of the mesh, 0.24 in x and z,
    // so a change here also changes the bounds.
    fletching.geometry.box(-0.12f, 0.8f, -0.01f, 0.12f, 1.2f, 0.01f, 0.5f);
    fletching.geometry.box(-0.01f, 0.8f, -0.12f, 0.01f, 1.2f, 0.12f, 0.5f);
    writeMesh("base/prop/ZUV/arrow/weaponArrow.mesh", {shaft, head, fletching});
}

} // namespace content

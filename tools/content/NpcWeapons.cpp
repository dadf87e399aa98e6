#include "tools/content/NpcWeapons.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "effects/PEffectFileWriter.h"
#include "effects/PHabit.h"
#include "effects/PartFileWriter.h"
#include "tools/content/ContentWriters.h"
#include "tools/content/Explosives.h"
#include "tools/content/Geometry.h"
#include "tools/content/LevelPlan.h"
#include "tools/content/PlayerWeapons.h"
#include "tools/content/Props.h"
#include "weapon/NPCWeaponClasses.h"
#include "world/AutoTurretObject.h"
#include "world/Level.h"

namespace content {

namespace {

const std::string npcSoundFolder = "base/sound/weapons/";
const std::string particleFolder = "base/particle/";

// A report: a bang of noise over a thud, its colour set by pitch and its
// length by decay.
float reportWave(float t, float pitch, float decay) {
    const float bang = noiseAt(t, 8000.0f * pitch) * std::exp(-t * decay);
    const float thud = std::sin(2 * pi * 65.0f * pitch * t) * std::exp(-t * decay * 0.4f);
    return 0.7f * bang + 0.45f * thud;
}

float clickAt(float t, float at, float pitch) {
    const float u = t - at;
    if (u < 0.0f)
        return 0.0f;
    return (0.6f * noiseAt(u, 6000.0f * pitch) + 0.4f * std::sin(2 * pi * 2200.0f * pitch * u)) * std::exp(-u * 80.0f);
}

void writeReport(const std::string& file, float pitch, float decay) {
    const std::string path = npcSoundFolder + file;
    report(writeSound(path, 0.6f, [pitch, decay](float t) { return reportWave(t, pitch, decay); }), path);
}

// Two or three clicks: a bolt worked, a magazine seated.
void writeHandling(const std::string& file, float pitch, int clicks) {
    const std::string path = npcSoundFolder + file;
    report(writeSound(path, 0.25f + 0.3f * static_cast<float>(clicks),
                      [pitch, clicks](float t) {
                          float v = 0.0f;
                          for (int k = 0; k < clicks; ++k)
                              v += clickAt(t, 0.05f + 0.3f * static_cast<float>(k), pitch);
                          return v;
                      }),
           path);
}

void npcWriteSounds() {
    // The guns' reports by folder, with their count, pitch and decay.
    const struct {
        const char* folder;
        const char* name;
        int count;
        float pitch;
        float decay;
    } reports[] = {
        {"springfield/", "fire", 3, 0.8f, 14.0f},  {"morganjamesrifle/", "fire", 1, 0.75f, 12.0f},
        {"henryrifle/", "fire", 1, 0.9f, 18.0f},   {"luger/", "fire", 4, 1.2f, 30.0f},
        {"mauserc96/", "fire", 3, 1.15f, 30.0f},   {"mp34/", "fire", 3, 1.1f, 35.0f},
        {"gewehr/", "fire", 5, 0.85f, 16.0f},      {"nagant/", "fire", 4, 0.85f, 16.0f},
        {"ar55/", "fire", 3, 1.0f, 26.0f},         {"shotgun/", "fire", 3, 0.7f, 12.0f},
        {"m7rifle/", "fire", 4, 1.0f, 24.0f},      {"laser/", "laser_fire", 3, 2.0f, 10.0f},
        {"futurepistol/", "fire", 1, 1.6f, 20.0f},
    };
    for (const auto& r : reports)
        for (int i = 0; i < r.count; ++i)
            writeReport(std::string(r.folder) + r.name + std::to_string(i + 1) + ".wav",
                        r.pitch * (1.0f + 0.04f * static_cast<float>(i)), r.decay);
    // The springfield's last two are spelled with a capital.
    writeReport("springfield/Fire4.wav", 0.78f, 14.0f);
    writeReport("springfield/Fire5.wav", 0.82f, 14.0f);

    const struct {
        const char* file;
        float pitch;
        int clicks;
    } handling[] = {
        {"springfield/ready2.wav", 0.9f, 2}, {"morganjamesrifle/ready.wav", 0.9f, 2}, {"henryrifle/ready.wav", 1.0f, 2},
        {"luger/reload.wav", 1.2f, 3},       {"gewehr/ready.wav", 0.9f, 2},           {"gewehr/reload.wav", 0.9f, 4},
        {"nagant/ready.wav", 0.85f, 2},      {"ar55/reload.wav", 1.0f, 3},            {"shotgun/reload.wav", 0.8f, 4},
    };
    for (const auto& h : handling)
        writeHandling(h.file, h.pitch, h.clicks);

    // The bow's release: a twang falling in pitch over a swish.
    for (int i = 0; i < 2; ++i) {
        const std::string path = npcSoundFolder + "bow/release" + std::to_string(i + 1) + ".wav";
        const float pitch = i == 0 ? 1.0f : 1.1f;
        report(writeSound(path, 0.4f,
                          [pitch](float t) {
                              const float twang = std::sin(2 * pi * (180.0f * pitch - 120.0f * t) * t) *
                                                  std::exp(-t * 9.0f);
                              return 0.6f * twang + 0.3f * noiseAt(t, 2500.0f) * std::exp(-t * 20.0f);
                          }),
               path);
    }
    // The heavy gun: one long ripping burst, and the heavy grenade's
    // warning siren.
    std::string path = npcSoundFolder + "heavygun/braaampf.wav";
    report(writeSound(path, 1.8f,
                      [](float t) {
                          const float beat = 0.5f + 0.5f * std::sin(2 * pi * 16.0f * t);
                          return (0.6f * noiseAt(t, 5000.0f) * beat + 0.3f * std::sin(2 * pi * 50.0f * t)) *
                                 std::exp(-t * 0.8f);
                      }),
           path);
    path = npcSoundFolder + "heavygun/warningsound.wav";
    report(writeSound(path, 1.5f,
                      [](float t) {
                          const float f = 600.0f + 300.0f * std::sin(2 * pi * 2.0f * t);
                          return 0.5f * std::sin(2 * pi * f * t);
                      }),
           path);
}

// A bright one-shot flash at the effect's origin.
zv::PartFileWriter flashSystem(float size) {
    zv::PartFileWriter part;
    part.key("Count", 1u).key("OneShot").key("Size", size).key("Texture", std::string("base/particle/demo/sparks.tga"));
    part.key("BlendAdd").key("NoFog");
    part.habit(zv::PHabitFlash());
    return part;
}

// A few small sprites shot along the effect's axis: a tracer's streak, the
// casings thrown aside.
zv::PartFileWriter streakSystem(std::uint32_t count, float size, float speed, const zv::Vector4& direction) {
    zv::PartFileWriter part;
    part.key("Count", count).key("OneShot").key("Size", size).key("Texture", std::string("base/particle/demo/sparks.tga"));
    part.key("BlendAdd").key("NoFog");
    zv::PHabitShoot shoot;
    shoot.Direction = direction;
    shoot.Angle = 5.0f;
    shoot.Speed = speed;
    part.habit(shoot);
    zv::PHabitAlphaFade fade;
    fade.FadeInTime = 0.0f;
    fade.FadeOutTime = 0.2f;
    fade.LifeTime = 0.25f;
    part.habit(fade);
    return part;
}

void writeEffect(const std::string& file, const std::string& system) {
    zv::PEffectFileWriter pfx;
    pfx.system(particleFolder + system).cacheSize(4);
    writeText(particleFolder + file, pfx.text());
}

void writeEffects() {
    writeText(particleFolder + "muzzle/npcflash.part", flashSystem(0.9f).text());
    writeText(particleFolder + "muzzle/npcflash_large.part", flashSystem(2.0f).text());
    writeText(particleFolder + "tracer/streak.part",
              streakSystem(1, 0.15f, 300.0f, zv::Vector4(0.0f, 0.0f, -1.0f, 0.0f)).text());
    writeText(particleFolder + "tracer/railstreak.part",
              streakSystem(6, 0.3f, 400.0f, zv::Vector4(0.0f, 0.0f, -1.0f, 0.0f)).text());
    writeText(particleFolder + "machinegunbrass/brass.part",
              streakSystem(1, 0.05f, 4.0f, zv::Vector4(1.0f, 0.5f, 0.0f, 0.0f)).text());
    for (const char* gun : {"npcColtNavy", "npcSpringfield", "npcMorganJames", "npcHenry", "npcLuger", "npcMauserC96",
                            "npcMP34", "npcGewehr", "npcNagant", "npcAR55", "npcShotgun", "npcM7", "npcAMP60",
                            "npcDNGrPistol"})
        writeEffect(std::string("muzzle/") + gun + ".pfx", "muzzle/npcflash.part");
    for (const char* gun : {"npcMaxim", "npcHeavy", "npcTrenchRocket"})
        writeEffect(std::string("muzzle/") + gun + ".pfx", "muzzle/npcflash_large.part");
    writeEffect("tracer/civilwarTracer.pfx", "tracer/streak.part");
    writeEffect("tracer/modernTracer.pfx", "tracer/streak.part");
    writeEffect("tracer/railTracer.pfx", "tracer/railstreak.part");
    writeEffect("machinegunbrass/machinegunbrass.pfx", "machinegunbrass/brass.part");
    writeEffect("machinegunbrass/machinegunbrass_nooffset.pfx", "machinegunbrass/brass.part");
}

// A long gun in its own frame: the grip (where the hand holds it) at the
// origin, the barrel running out to the muzzle the weapon's shots leave
// from, the stock behind the grip. The weapons' muzzle numbers are in feet,
// so the barrel's mouth is drawn that many feet from the grip and the gun's
// other parts in proportion to it; the mesh is written in metres like every
// other, so that it lies at a rifle's size as a pick-up and hangs at the
// same size in a soldier's hand. The bayonet variant carries a blade under
// the muzzle.
void writeHeldGun(const std::string& path, const zv::Vector4& muzzleInFeet, bool bayonet) {
    constexpr float metresPerFoot = 0.3048f;
    const zv::Vector4 muzzle = muzzleInFeet * metresPerFoot;
    const float l = std::fabs(muzzle.z);
    const float ahead = muzzle.z < 0.0f ? -1.0f : 1.0f;
    // A box across [x0, x1] x [y0, y1] and between two distances along the
    // barrel, in metres.
    auto box = [&](Part& part, float halfWidth, float y0, float y1, float from, float to) {
        const float z0 = std::min(ahead * from, ahead * to), z1 = std::max(ahead * from, ahead * to);
        part.geometry.box(muzzle.x - halfWidth, y0, z0, muzzle.x + halfWidth, y1, z1, 0.3f);
    };
    const float bore = muzzle.y;
    Part barrel{"barrel", "base/texturelib/samples/brushed_steel.mat", {}};
    box(barrel, 0.018f * l, bore - 0.018f * l, bore + 0.018f * l, 0.3f * l, l);
    Part receiver{"receiver", "base/texturelib/samples/brushed_steel.mat", {}};
    box(receiver, 0.03f * l, bore - 0.035f * l, bore + 0.03f * l, -0.06f * l, 0.3f * l);
    Part stock{"stock", crateMaterial, {}};
    // The fore-end under the barrel, the wrist the hand grips and the butt:
    // a straight stock, so that the gun lying on its side as a pick-up
    // keeps above the ground it was set on.
    box(stock, 0.032f * l, bore - 0.08f * l, bore - 0.018f * l, 0.0f, 0.72f * l);
    box(stock, 0.03f * l, std::min(0.0f, bore - 0.05f * l) - 0.02f * l, bore - 0.02f * l, -0.12f * l, 0.05f * l);
    box(stock, 0.035f * l, bore - 0.09f * l, bore + 0.005f * l, -0.45f * l, -0.1f * l);
    std::vector<Part> parts = {barrel, receiver, stock};
    if (bayonet) {
        Part blade{"bayonet", "base/texturelib/samples/brushed_steel.mat", {}};
        box(blade, 0.006f * l, bore - 0.06f * l, bore - 0.02f * l, 0.85f * l, 1.25f * l);
        parts.push_back(blade);
    }
    report(writeMesh(path, parts).isValid(), path);
}

// The pick-up meshes of the long guns soldiers carry, which their hands
// hold as props.
void writeHeldGuns() {
    const struct {
        const char* path;
        zv::WeaponType type;
        bool bayonet;
    } guns[] = {
        {"base/weapon/gewehr/gewehr.mesh", zv::weaponGewehr98, false},
        {"base/weapon/gewehr/gewehr_bayonet.mesh", zv::weaponGewehr98, true},
        {"base/weapon/nagant/nagantlod.mesh", zv::weaponNagant, false},
        {"base/weapon/nagant/nagantlod_bayonet.mesh", zv::weaponNagant, true},
        {"base/weapon/98k/98kLOW.mesh", zv::weaponGewehr98K, false},
        {"base/weapon/mp34/mp34_npc.mesh", zv::weaponMP34, false},
        {"base/weapon/m7rifle/m7LOW.mesh", zv::weaponM7CombatRifle, false},
        {"base/weapon/morganjames/morgan_jamesLOW.mesh", zv::weaponMorganJames, false},
        {"base/weapon/ar55/ar55.mesh", zv::weaponAR55, false},
        {"base/weapon/smg/smg_npc.mesh", zv::weaponAMP60, false},
    };
    for (const auto& gun : guns)
        writeHeldGun(gun.path, zv::npcMuzzleOffset(gun.type), gun.bayonet);
}

zv::AutoTurretObject* findTurret(LevelPlan& plan, const std::string& name) {
    for (std::uint32_t i = 0; i < plan.level->allObjects.size(); ++i)
        if (plan.level->allObjects[i].isValid() && plan.level->allObjects[i]->getName() == name)
            return dynamic_cast<zv::AutoTurretObject*>(plan.level->allObjects[i].get());
    return nullptr;
}

} // namespace

void buildNpcWeapons() {
    npcWriteSounds();
    writeEffects();
    writeArrow();
    writeHeldGuns();
}

void placeRidgeTurrets(LevelPlan& plan, const std::function<float(float, float)>& groundHeight) {
    // Along the ridge's south wall, south of the walk and behind the guard
    // post's line of sight: a bow turret shooting east into two stacked
    // crates (aimed at the upper one's foot, without scatter), and further
    // east an artillery piece that lobs one shell at a crate of its own each
    // time it is switched on, far enough from the bow's crates, the start
    // and the hut that its blast reaches none of them.
    const float lane = 2.0f;
    const float bowCrateX = 18.0f, bowGround = groundHeight(bowCrateX, lane);
    placeCrate(plan, bowCrateX, bowGround, lane);
    placeCrate(plan, bowCrateX, bowGround + crateSize, lane);
    plan.bodies.back()->setName("ridge_bow_crate");
    placeTurret(plan, "ridge_bow_turret", zv::weaponBow, zv::Vector4(10.0f, groundHeight(10.0f, lane) + 1.5f, lane, 1.0f),
                "ridge_bow_crate");
    const float shellCrateX = 35.0f;
    placeCrate(plan, shellCrateX, groundHeight(shellCrateX, lane), lane);
    plan.bodies.back()->setName("ridge_shell_crate");
    placeTurret(plan, "ridge_artillery_turret", zv::weaponArtillery,
                zv::Vector4(28.0f, groundHeight(28.0f, lane) + 1.5f, lane, 1.0f), "ridge_shell_crate");
    if (zv::AutoTurretObject* bow = findTurret(plan, "ridge_bow_turret")) {
        bow->active = true;
        bow->spread[0] = 0.0f;
    }
    // The artillery waits for an activate event: its blast is heard across
    // the ridge, and the ridge's soldiers would turn to it.
    if (zv::AutoTurretObject* artillery = findTurret(plan, "ridge_artillery_turret"))
        artillery->fireOnce = true;
}

} // namespace content

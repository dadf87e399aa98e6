#include "tools/content/Soldiers.h"
#include "tools/content/Units.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ai/AiConfig.h"
#include "character/NPC.h"
#include "core/Stream.h"
#include "tools/content/ContentWriters.h"
#include "tools/content/Geometry.h"
#include "tools/content/Gestures.h"
#include "tools/content/LevelPlan.h"
#include "tools/content/Speech.h"
#include "weapon/NPCWeaponClasses.h"

namespace content {

namespace {

// The body every character shares: the generated mesh on its skeleton, and
// the ragdoll it falls as.
// Every soldier's body: the shared character, a man 1.8 m tall whose eye is
// 0.7 m above his middle (in metres, as every description is written here
// before guyInUnits).
const char* const bodyKeys = "Mesh base/character/character.mesh\n"
                             "Skeleton base/character/anim/character.skel\n"
                             "AnimationLogic base/character/soldier.alogic\n"
                             "Voice base/character/soldier.voice\n"
                             "Ragdoll base/character/ragdoll.mesh\n"
                             "Joints base/character/character.joint\n"
                             "HeadBone head\n"
                             "MarkerBone chest\n"
                             "Bounds -0.4 0 -0.4 0.4 1.8 0.4\n"
                             "Head 0 0.7 0\n"
                             "StepOffset 0.4\n"
                             "FiringOffsetStand 0.3\n"
                             "FiringOffsetCrouch 0.3\n"
                             "FiringOffsetProne 0.2\n";

struct Guy {
    const char* path;
    const char* comment;
    std::string keys;
};

// A line's tone where it cannot be spoken: a falling tone over breath,
// different per line.
bool writeVoiceLine(const std::string& path, float pitch, float seconds) {
    return writeSound(path, seconds, [pitch, seconds](float t) {
        const float envelope = std::fmin(1.0f, t * 40.0f) * std::fmin(1.0f, (seconds - t) * 12.0f);
        const float tone = std::sin(2 * pi * pitch * t * (1.0f - 0.3f * t / seconds));
        const float syllables = 0.6f + 0.4f * std::sin(2 * pi * 6.0f * t);
        return 0.5f * envelope * syllables * (0.8f * tone + 0.2f * noiseAt(t, 3000.0f));
    });
}

bool writeVoice() {
    const VoiceCue cues[] = {
        {"Sighting", "Over there!", 180.0f, 0.6f},   {"Reload", "Reloading!", 160.0f, 0.6f},
        {"Grenade", "Grenade!", 200.0f, 0.5f},       {"TakingFire", "We're under fire!", 170.0f, 0.8f},
        {"MissedMe", "Missed me!", 190.0f, 0.5f},    {"Retreat", "Fall back!", 165.0f, 0.6f},
        {"Grunt", "Hup!", 150.0f, 0.3f},             {"Pain", "Argh!", 210.0f, 0.4f},
        {"Death", "Aaagh...", 140.0f, 0.9f},         {"Moan", "Help... me...", 120.0f, 1.2f},
        {"BurnPain", "It burns!", 230.0f, 0.7f},     {"GasPain", "Gas! Gas!", 200.0f, 0.6f},
        {"IdleChatter", "Quiet tonight.", 150.0f, 0.8f},
        {"NervousChatter", "Did you hear that?", 175.0f, 0.9f},
        {"RelievedChatter", "That was close.", 155.0f, 0.8f},
        {"Fighting", "Keep firing!", 185.0f, 0.6f},
    };
    std::string text = "// The soldiers' voice: one line per cue, each with its caption.\n";
    bool ok = true;
    for (const VoiceCue& cue : cues) {
        const std::string wav = voiceFileName("base/sound/voice/soldier/", cue);
        const bool written = writeSpokenLine(wav, cue.caption, soldierSpeaker,
                                             [&] { return writeVoiceLine(wav, cue.pitch, cue.seconds); });
        report(written, wav);
        ok = ok && written;
        text += voiceGroupText(cue, wav, 120);
    }
    writeText("base/character/soldier.voice", text);
    return ok;
}

// Level records of an NPC, written the way the game's NPC writes them.
class PlacedNPC : public zv::Object {
public:
    zv::ObjectKind getKind() const override { return zv::NPC::kind; }
    zv::Vector4 getPosition() const override {
        return {record.placement.M[12], record.placement.M[13], record.placement.M[14], 1.0f};
    }
    void setPosition(const zv::Vector4& p) override {
        record.placement.M[12] = p.x, record.placement.M[13] = p.y, record.placement.M[14] = p.z;
    }
    void setTransform(const zv::Matrix4& m) override { record.placement = m; }
    zv::Matrix4 getTransform() const override { return record.placement; }
    bool writeLevel(zv::FileWriteStream& out) override {
        const bool head = zv::Object::writeLevel(out);
        return zv::writeNPCLevelRecord(out, out.getVersion(), record) && head;
    }
    zv::NPCLevelRecord record;
};

const char* const helmetMesh = "base/character/helmet.mesh";

// A steel helmet sitting on the head bone: a dome over the skull and a
// skirt flaring out over the neck and ears, open below (metres).
void writeHelmet() {
    Part shell{"helmet", "base/texturelib/samples/brushed_steel.mat", {}};
    Geometry& g = shell.geometry;
    // One flat-shaded triangle, turned to face away from the head's middle.
    auto triangle = [&g](const float* a, const float* b, const float* c) {
        const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (length <= 0.0f)
            return;
        const bool inward = n[0] * (a[0] + b[0] + c[0]) + n[1] * (a[1] + b[1] + c[1]) + n[2] * (a[2] + b[2] + c[2]) < 0;
        const float* corners[3] = {a, inward ? c : b, inward ? b : c};
        const auto first = static_cast<std::uint32_t>(g.vertices.size());
        for (const float* p : corners) {
            Vertex x{};
            for (int k = 0; k < 3; ++k) {
                x.p[k] = p[k];
                x.n[k] = (inward ? -n[k] : n[k]) / length;
            }
            x.t[0] = 1.0f, x.b[1] = 1.0f;
            x.uv[0] = p[0] * 4.0f, x.uv[1] = p[1] * 4.0f;
            g.vertices.push_back(x);
        }
        for (std::uint32_t i = 0; i < 3; ++i)
            g.indices.push_back(first + i);
    };
    // Rings from the crown down: the dome to the brow, then the skirt.
    constexpr int around = 16;
    const struct {
        float height, radius;
    } rings[] = {{0.14f, 0.0f},   {0.13f, 0.06f},  {0.1f, 0.1f},    {0.05f, 0.125f},
                 {0.0f, 0.13f},   {-0.04f, 0.14f}, {-0.07f, 0.155f}};
    constexpr int ringCount = static_cast<int>(sizeof(rings) / sizeof(rings[0]));
    auto point = [&rings](int ring, int step, float* out) {
        const float a = 2.0f * pi * static_cast<float>(step) / around;
        // Deeper than wide, and the skirt lower at the back than at the brow.
        const float back = ring >= 5 ? 0.03f * std::max(0.0f, -std::cos(a)) : 0.0f;
        out[0] = rings[ring].radius * std::sin(a);
        out[1] = rings[ring].height - back;
        out[2] = 1.08f * rings[ring].radius * std::cos(a);
    };
    for (int r = 0; r + 1 < ringCount; ++r)
        for (int s = 0; s < around; ++s) {
            float a[3], b[3], c[3], d[3];
            point(r, s, a), point(r, s + 1, b), point(r + 1, s, c), point(r + 1, s + 1, d);
            if (r > 0)
                triangle(a, b, c);
            triangle(b, d, c);
        }
    report(writeMesh(helmetMesh, {shell}).isValid(), helmetMesh);
}

} // namespace

std::string heldWeaponItem(const char* weapon, zv::WeaponType type) {
    const bool muzzleAhead = zv::npcMuzzleOffset(type).z > 0.0f;
    // The gun's pick-up mesh is at the world's size already. A gun whose
    // muzzle lies on its +z is turned round, so that every barrel runs the
    // same way along the hand.
    return std::string("Item ") + weapon + " {\n    Name " + weapon + "\n    Bone r_hand\n    Drop 0\n" +
           (muzzleAhead ? "" : "    Rotate 180 0 1 0\n") + "}\n";
}

void buildSoldiers() {
    const std::string logic = "base/character/soldier.alogic";
    writeText(logic, buildGestures(logic));
    // The far-distance pictures the game keeps of these clips are drawn
    // again from the new ones.
    std::error_code ignored;
    std::filesystem::remove_all("base/character/impostorcache", ignored);
    report(writeVoice(), "base/character/soldier.voice");

    writeHelmet();
    const std::string helmet = std::string("Item Helmet {\n    Name helmet\n    Bone head\n    ArmorOdds 0.5\n"
                                           "    Drop 0\n    Translate 0 0.1 0\n    Mesh ") +
                               helmetMesh + "\n}\n";
    const std::string gewehr = heldWeaponItem("Gewehr", zv::weaponGewehr98);
    const std::string nagant = heldWeaponItem("Nagant", zv::weaponNagant);
    const std::string mp34 = heldWeaponItem("MP34", zv::weaponMP34);
    const Guy guys[] = {
        {soldierGuy, "A rifleman of the guard.",
         "Health 100\nMaxHealth 100\nWalkSpeed 2\nJogSpeed 3.5\nRunSpeed 5\nTeam Team2\n"
         "AiConfig base/ai/soldier.aiconf\nWeapon Gewehr\nAccuracy 0.35\nGoesProne 1\n" +
             helmet + gewehr},
        {postSoldierGuy, "A rifleman of the ridge's guard post: short-sighted.",
         "Health 100\nMaxHealth 100\nWalkSpeed 2\nJogSpeed 3.5\nRunSpeed 5\nTeam Team2\n"
         "AiConfig base/ai/post.aiconf\nWeapon Gewehr\nAccuracy 0.3\nGoesProne 1\n" + gewehr},
        {laneGrenadierGuy, "A rifleman with a Nagant, every third of them carrying stick grenades.",
         "Health 100\nMaxHealth 100\nWalkSpeed 2\nJogSpeed 3.5\nRunSpeed 5\nTeam Team2\n"
         "AiConfig base/ai/soldier.aiconf\nWeapon Nagant\nAccuracy 0.3\n"
         // The stick grenade shows in his right hand as he makes to throw it.
         "Item PotatoMasher {\n    Name PotatoMasher\n    Bone r_hand\n    Drop 0\n}\n" + nagant},
        {trenchSoldierGuy, "A trench soldier with a machine pistol.",
         "Health 100\nMaxHealth 100\nWalkSpeed 2\nJogSpeed 3.5\nRunSpeed 5\nTeam Team2\n"
         "AiConfig base/ai/soldier.aiconf\nWeapon MP34\nAccuracy 0.3\n"
         // A 98k slung across the chest, dropped with him, and a laser sight
         // shining from his head.
         "Item G98K {\n    Name G98K\n    Bone chest\n    Drop 1\n    DropOdds 100\n}\n"
         "Item Laser {\n    Name Laser\n    Bone head\n    Drop 0\n}\n" + mp34},
        {artilleryGunnerGuy, "A field gunner who lobs shells from his piece at what he sees.",
         "Health 100\nMaxHealth 100\nWalkSpeed 2\nJogSpeed 3.5\nRunSpeed 5\nTeam Team2\n"
         "AiConfig base/ai/post.aiconf\nWeapon WW1Artillery\nAccuracy 0.3\n"},
        {rocketeerGuy, "A trench rocketeer.",
         "Health 100\nMaxHealth 100\nWalkSpeed 2\nJogSpeed 3.5\nRunSpeed 5\nTeam Team2\n"
         "AiConfig base/ai/post.aiconf\nWeapon TrenchRocket\nAccuracy 0.3\n"},
        {ma22GunnerGuy, "A gunner with the MA-22 launcher, whose grenades seek their target.",
         "Health 100\nMaxHealth 100\nWalkSpeed 2\nJogSpeed 3.5\nRunSpeed 5\nTeam Team2\n"
         "AiConfig base/ai/post.aiconf\nWeapon MA22Artillery\nAccuracy 0.3\n"},
        {heavyGrenadierGuy, "A heavy grenadier who hurls bombs at close range.",
         "Health 120\nMaxHealth 120\nWalkSpeed 2\nJogSpeed 3.5\nRunSpeed 5\nTeam Team2\n"
         "AiConfig base/ai/post.aiconf\nWeapon HeavyGrenade\nAccuracy 0.3\n"},
        {lavaBomberNearGuy, "A lava bomber who lobs his bombs a short way.",
         "Health 100\nMaxHealth 100\nWalkSpeed 2\nJogSpeed 3.5\nRunSpeed 5\nTeam Team2\n"
         "AiConfig base/ai/bomber.aiconf\nWeapon LavaBombNear\nAccuracy 0.3\n"},
        {lavaBomberMediumGuy, "A lava bomber who lobs his bombs a middling way.",
         "Health 100\nMaxHealth 100\nWalkSpeed 2\nJogSpeed 3.5\nRunSpeed 5\nTeam Team2\n"
         "AiConfig base/ai/bomber.aiconf\nWeapon LavaBombMedium\nAccuracy 0.3\n"},
        {lavaBomberFarGuy, "A lava bomber who lobs his bombs far.",
         "Health 100\nMaxHealth 100\nWalkSpeed 2\nJogSpeed 3.5\nRunSpeed 5\nTeam Team2\n"
         "AiConfig base/ai/bomber.aiconf\nWeapon LavaBombFar\nAccuracy 0.3\n"},
        {civilianGuy, "A villager: unarmed, on the player's side.",
         "Health 60\nMaxHealth 60\nWalkSpeed 1.5\nRunSpeed 5\nTeam Team1\nAiConfig base/ai/civilian.aiconf\n"
         "Ducks 1\n"},
        {"base/character/future_light.guy", "A light soldier from the future: fast, lightly armoured.",
         "Health 80\nMaxHealth 80\nWalkSpeed 3\nRunSpeed 7\nTeam Team2\nArmor 20\nArmorRegen 5\n"
         "ArmorRegenDelay 3\nArmorMaterial Future\nModern 1\nAiConfig base/ai/soldier.aiconf\nWeapon AR55\n"
         "Accuracy 0.5\n" + heldWeaponItem("AR55", zv::weaponAR55)},
        {"base/character/future_medium.guy", "A medium soldier from the future: armoured and steady.",
         "Health 120\nMaxHealth 120\nWalkSpeed 2.5\nRunSpeed 6\nTeam Team2\nArmor 50\nArmorRegen 5\n"
         "ArmorRegenDelay 4\nArmorMaterial Future\nModern 1\nAiConfig base/ai/heavy.aiconf\nWeapon AMP60\n"
         "Accuracy 0.5\n" + heldWeaponItem("AMP60", zv::weaponAMP60)},
    };
    for (const Guy& guy : guys) {
        std::string body = bodyKeys;
        if (std::string(guy.path) == civilianGuy) {
            const std::string soldierVoice = "Voice base/character/soldier.voice";
            body.replace(body.find(soldierVoice), soldierVoice.size(), std::string("Voice ") + civilianVoice);
        }
        writeText(guy.path, guyInUnits(std::string("// ") + guy.comment + "\n" + body + guy.keys));
    }

    // The guard post sees 25 m: the player comes into view only after
    // walking toward it.
    zv::AiConfig soldier;
    std::ifstream soldierFile("base/ai/soldier.aiconf");
    zv::parseAiConfig(soldierFile, soldier);
    zv::AiConfig post = soldier;
    post.AiTypeName = "Soldier";
    post.VisionDistance = units(25.0f);
    writeText("base/ai/post.aiconf", "// The ridge's guard post: soldiers who see only 25 m.\n" +
                                         zv::writeAiConfigText(post, "base/ai/soldier.aiconf", &soldier));

    // The lava bombers see 18 m, short of the lane to the farm from where
    // they stand, and keep their distance: an enemy in sight is lobbed at, not
    // charged; only one who comes to close quarters is fought hand to hand.
    zv::AiConfig bomber = post;
    bomber.VisionDistance = units(18.0f);
    bomber.MeleeChargeDistance = bomber.MeleeDistance;
    writeText("base/ai/bomber.aiconf",
              "// The lava bombers: they see 18 m and lob rather than charge.\n" +
                  zv::writeAiConfigText(bomber, "base/ai/soldier.aiconf", &soldier));

    // The burn map: charred patches the flames leave on a body.
    const std::string burn = "base/texturelib/burnmap.tga";
    report(writeImage(burn, 64, 64, false,
                      [](float u, float v) {
                          const float n = fractalNoise(u, v, 8, 3, 211);
                          const float c = clamp01((n - 0.3f) * 2.5f);
                          return Colour{0.25f * c + 0.05f, 0.15f * c + 0.03f, 0.08f * c + 0.02f};
                      }),
           burn);
}

const char* soldierBodyKeys() {
    return bodyKeys;
}

namespace {

zv::Ref<PlacedNPC> makeNPC(const std::string& name, const std::string& guy, const zv::Vector4& at,
                           const zv::Vector4& lookAt, std::int32_t aiMode, const std::string& alertTarget,
                           const std::string& spotTarget) {
    zv::Ref<PlacedNPC> npc(new PlacedNPC);
    npc->setName(name);
    zv::Vector4 f(lookAt.x - at.x, 0.0f, lookAt.z - at.z, 0.0f);
    if (f.lengthSquared() < 1e-6f)
        f = zv::Vector4(0.0f, 0.0f, 1.0f, 0.0f);
    f.normalize();
    zv::Matrix4& m = npc->record.placement;
    m.M[0] = f.z, m.M[1] = 0.0f, m.M[2] = -f.x;
    m.M[4] = 0.0f, m.M[5] = 1.0f, m.M[6] = 0.0f;
    m.M[8] = f.x, m.M[9] = 0.0f, m.M[10] = f.z;
    // The record places the body's centre: a little above half its height, settling onto the ground.
    m.M[12] = units(at.x), m.M[13] = units(at.y + 1.2f), m.M[14] = units(at.z);
    // As the game writes a placement back: made orthonormal twice.
    m.orthonormalize();
    m.orthonormalize();
    npc->record.guyName = guy;
    npc->record.aiMode = aiMode;
    npc->record.alertTarget = alertTarget;
    npc->record.spotTarget = spotTarget;
    return npc;
}

} // namespace

void placeNPC(LevelPlan& plan, const std::string& name, const std::string& guy, const zv::Vector4& at,
              const zv::Vector4& lookAt, std::int32_t aiMode, const std::string& alertTarget,
              const std::string& spotTarget) {
    addObject(plan, makeNPC(name, guy, at, lookAt, aiMode, alertTarget, spotTarget));
}

void placeAuraNPC(LevelPlan& plan, const std::string& name, const std::string& guy, const zv::Vector4& at,
                  const zv::Vector4& lookAt, float auraValue) {
    zv::Ref<PlacedNPC> npc = makeNPC(name, guy, at, lookAt, 0, {}, {});
    npc->record.aura = 1;
    npc->record.hasAuraValue = true;
    npc->record.auraValue = auraValue;
    addObject(plan, npc);
}

std::string voiceFileName(const char* folder, const VoiceCue& cue) {
    std::string lower = cue.group;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return std::string(folder) + lower + ".wav";
}

std::string voiceGroupText(const VoiceCue& cue, const std::string& wav, int radius) {
    return std::string("Group ") + cue.group + " {\n    Radius " + std::to_string(radius) + "\n    Sound { File " + wav +
           "\n        Caption " + cue.caption + "\n    }\n}\n";
}

} // namespace content

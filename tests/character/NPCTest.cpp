/*
 * Exercises the non-player character from its file records up to its behaviour in a level. The
 * record tests work on plain structs and byte arrays; the others write a description into the
 * fixture's folder, build an NPC from it, usually add it to the level, and then drive it by direct
 * calls, events or update(). Adding it to the level matters, because the agent is made at that
 * point. Some tests change program-wide state, such as the stopped-time flag and the random
 * sequence, and put it back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "AnimatedFixture.h"
#include "ai/AiBrain.h"
#include "ai/AttackHelpers.h"
#include "ai/BrainFactory.h"
#include "ai/VisionSensor.h"
#include "character/NPC.h"
#include "core/LogChannel.h"
#include "core/Random.h"
#include "core/Stream.h"
#include "effects/PSystem.h"
#include "effects/PartFileWriter.h"
#include "tests/support/LogCapture.h"
#include "tests/support/WeaponQuestions.h"
#include "weapon/NPCWeapon.h"
#include "world/CharacterEvents.h"
#include "world/Event.h"
#include "world/ObjectFactory.h"
#include "world/World.h"

namespace chartest {
namespace {

using zv::Ref;
using zv::Vector4;

constexpr int latestVersion = 80;

// An object that keeps the last blow it took.
class Target : public worldtest::TestObject {
public:
    // The blow is copied, because the tests read it after the strike that passed it has finished.
    void applyDamage(zv::DamageInfo& damage, void*) override {
        last = damage;
        ++hits;
    }
    zv::DamageInfo last;
    int hits = 0;
};

// Supplies the AI profiles, descriptions and placements that the NPC tests share, along with
// helpers that write and read an NPC's level record in memory.
class NPCTest : public AnimatedFixture {
protected:
    // The base set-up runs first, since the profiles are written into a folder this class does not
    // create itself.
    void SetUp() override {
        AnimatedFixture::SetUp();
        folder->write("base/ai/soldier.aiconf", "AiTypeName Soldier\n");
        folder->write("base/ai/wizard.aiconf", "AiTypeName Wizard\n");
    }

    // A description under base/ with the fixture's body; extra lines appended.
    std::string guy(const std::string& name, const std::string& extra = "") {
        // The extra lines come after the profile and the marker bone, so a test adds keys without
        // repeating these two.
        return writeGuy("base/" + name, "AiConfig base/ai/soldier.aiconf\nMarkerBone Head\n" + extra);
    }

    // Builds an unturned NPC at a position. With add false it stays out of the level and so has no
    // agent yet, which is enough for writing a level record. A failed creation is reported and
    // returned as null, so callers assert validity before using the result.
    Ref<zv::NPC> make(const std::string& guyName, const Vector4& at, bool add = true) {
        zv::Matrix4 placement;
        placement.M[12] = at.x, placement.M[13] = at.y, placement.M[14] = at.z;
        Ref<zv::NPC> npc = zv::NPC::create(placement, guyName);
        EXPECT_TRUE(npc.isValid()) << guyName;
        if (npc.isNull())
            return npc;
        worldtest::madeObjects().push_back(npc);
        if (add)
            npc->addToLevel();
        return npc;
    }

    // The version is set before writing, because it decides which fields the record contains. The
    // same version has to be given to readLevel().
    static zv::ByteArray levelBytes(zv::Object& object, int version) {
        zv::ByteArray bytes;
        zv::MemWriteStream out(&bytes);
        out.setVersion(version);
        object.writeLevel(out);
        return bytes;
    }

    // Goes through the factory that makes level objects. The kind is passed in separately, since
    // writeLevel() is called on its own here and the bytes are its output.
    static Ref<zv::Object> readLevel(const zv::ByteArray& bytes, int version) {
        zv::MemReadStream in(&bytes);
        in.setVersion(version);
        Ref<zv::Object> made = zv::createLevelObject(zv::NPC::kind, in);
        if (made.isValid())
            worldtest::madeObjects().push_back(made);
        return made;
    }

    // The world position of the head bone.
    static Vector4 headOf(zv::NPC& npc) {
        // The bone's matrix is relative to the model, so its translation is carried into the world
        // by the model's base matrix. w is 1 so that the base's translation counts.
        Vector4 h(npc.headBone->world.M[12], npc.headBone->world.M[13], npc.headBone->world.M[14], 1.0f);
        h.transform(npc.getModelBase());
        h.w = 1.0f;
        return h;
    }

    // A player's shot along +z passing the head sideways by the distance.
    static zv::DamageInfo shotPastHead(zv::NPC& npc, float miss, float amount) {
        // Source and hit point get the same sideways offset and the shot runs straight along z, so
        // its line passes the head at exactly the given distance. The source lies 10 units back.
        const Vector4 head = headOf(npc);
        zv::DamageInfo d;
        d.type = zv::damageProjectile;
        d.amount = amount;
        d.fromPlayer = 1;
        d.sourcePosition = Vector4(head.x + miss, head.y, head.z - 10.0f, 1.0f);
        d.hitPoint = Vector4(head.x + miss, head.y, head.z, 1.0f);
        d.direction = Vector4(0.0f, 0.0f, 1.0f, 0.0f);
        return d;
    }
};

TEST(NPCRecordTest, LevelRecordFieldsFollowTheDataVersion) {
    // The fields are given values that differ from the defaults, so a field missing from an old
    // version can be told from one that was read.
    zv::NPCLevelRecord full;
    full.aura = 1;
    full.auraValue = 0.5f;
    full.invincible = 1;
    full.startDead = 1;
    full.orangeAura = 1;
    full.placement.M[12] = 3.0f;
    full.guyName = "base/character/soldier.guy";
    full.grenadesAllowed = 0;
    full.playerDamageOnly = 1;
    full.mapMarked = 1;
    full.aiMode = 6;
    full.spotTarget = "spotted";
    full.alertTarget = "alerted";
    struct Case {
        int version;
        bool aura, auraValue, invincible, startDead, orange, grenades, playerOnly, marked, mode, targets;
    } cases[] = {
        {8, false, false, false, false, false, false, false, false, false, false},
        {9, true, false, false, false, false, false, false, false, false, false},
        {30, true, false, true, true, false, false, false, false, false, false},
        {31, true, true, true, true, false, false, false, false, false, false},
        {50, true, true, true, true, true, true, true, false, false, false},
        {70, true, true, true, true, true, true, true, true, true, false},
        {75, true, true, true, true, true, true, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        zv::ByteArray bytes;
        zv::MemWriteStream out(&bytes);
        ASSERT_TRUE(zv::writeNPCLevelRecord(out, c.version, full));
        zv::MemReadStream in(&bytes);
        zv::NPCLevelRecord back;
        // A value the record cannot contain. It must survive for versions without the field, which
        // shows that the reader leaves it alone instead of writing a zero.
        back.auraValue = -1.0f;
        ASSERT_TRUE(zv::readNPCLevelRecord(in, c.version, back));
        // Reading must stop exactly at the end: one byte too few or too many would misplace the
        // next record in a level.
        EXPECT_EQ(in.tell(), static_cast<int>(bytes.size()));
        EXPECT_EQ(back.aura, c.aura ? 1 : 0);
        EXPECT_EQ(back.hasAuraValue, c.auraValue);
        EXPECT_EQ(back.auraValue, c.auraValue ? 0.5f : -1.0f);
        EXPECT_EQ(back.invincible, c.invincible ? 1 : 0);
        EXPECT_EQ(back.startDead, c.startDead ? 1 : 0);
        EXPECT_EQ(back.orangeAura, c.orange ? 1 : 0);
        EXPECT_EQ(back.placement.M[12], 3.0f);
        EXPECT_EQ(back.guyName, full.guyName);
        // The default for grenades is 1, allowed. That is why the full record sets 0: a version
        // without the field reads back as 1.
        EXPECT_EQ(back.grenadesAllowed, c.grenades ? 0 : 1);
        EXPECT_EQ(back.playerDamageOnly, c.playerOnly ? 1 : 0);
        EXPECT_EQ(back.mapMarked, c.marked ? 1 : 0);
        EXPECT_EQ(back.aiMode, c.mode ? 6 : 0);
        EXPECT_EQ(back.spotTarget, c.targets ? "spotted" : "");
        EXPECT_EQ(back.alertTarget, c.targets ? "alerted" : "");
        // Every cut short record is reported.
        for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
            const zv::ByteArray part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
            zv::MemReadStream shortIn(&part);
            zv::NPCLevelRecord scratch;
            EXPECT_FALSE(zv::readNPCLevelRecord(shortIn, c.version, scratch)) << "cut at " << cut;
        }
    }
}

TEST(NPCRecordTest, SavedStateRecordRoundTripsAndReportsCuts) {
    // With and without the wounds, a dead body's fall and its removal time:
    // a save made before they were kept has no bit 1 (or 2, or 3) in its
    // flag byte and reads as it did.
    const struct {
        // The cases nest: a body is kept only along with the wounds, and its removal time only
        // along with the body.
        bool wounds, corpse, corpseTime;
    } cases[] = {{false, false, false}, {true, false, false}, {true, true, false}, {true, true, true}};
    for (const auto& c : cases) {
        const bool wounds = c.wounds;
        SCOPED_TRACE(std::string(wounds ? "with wounds" : "without wounds") + (c.corpse ? ", a body" : "") +
                     (c.corpseTime ? " and its time" : ""));
        zv::NPCStateRecord r;
        r.deathTimer = 2.5f;
        r.shellShockTimer = 4.0f;
        r.stance = 2;
        r.savedFlag = 0;
        r.effectVsNpc = 0.25f;
        r.effectVsPlayer = 0.75f;
        r.animationPending = 1;
        r.referenceName = "bench";
        r.animationState = "Sit";
        // The flags alone vary. The values below are filled in every time, so a part that should
        // have been left out would show up when read back.
        r.woundsKept = wounds;
        r.health = 37.5f;
        r.armor = 6.25f;
        r.corpseKept = c.corpse;
        r.deathState = "WoundedLeftLeg";
        r.deathStateTime = 0.7f;
        r.woundZone = 3;
        r.laidDown = 1;
        r.corpseTimeKept = c.corpseTime;
        r.corpseTime = 43.5f;
        zv::ByteArray bytes;
        zv::MemWriteStream out(&bytes);
        ASSERT_TRUE(zv::writeNPCStateRecord(out, r));
        // With savedFlag at 0, the byte has to hold the bits of the kept parts and nothing else.
        EXPECT_EQ(bytes[12], (wounds ? zv::npcWoundsKeptBit : 0) | (c.corpse ? zv::npcCorpseKeptBit : 0) |
                                 (c.corpseTime ? zv::npcCorpseTimeKeptBit : 0));
        zv::MemReadStream in(&bytes);
        zv::NPCStateRecord back;
        ASSERT_TRUE(zv::readNPCStateRecord(in, back));
        EXPECT_EQ(back.deathTimer, 2.5f);
        EXPECT_EQ(back.shellShockTimer, 4.0f);
        EXPECT_EQ(back.stance, 2);
        EXPECT_EQ(back.savedFlag, 0);
        EXPECT_EQ(back.effectVsNpc, 0.25f);
        EXPECT_EQ(back.effectVsPlayer, 0.75f);
        EXPECT_EQ(back.referenceName, "bench");
        EXPECT_EQ(back.animationState, "Sit");
        EXPECT_EQ(back.woundsKept, wounds);
        EXPECT_EQ(back.health, wounds ? 37.5f : 0.0f);
        EXPECT_EQ(back.armor, wounds ? 6.25f : 0.0f);
        EXPECT_EQ(back.corpseKept, c.corpse);
        EXPECT_EQ(back.deathState, c.corpse ? "WoundedLeftLeg" : "");
        EXPECT_EQ(back.deathStateTime, c.corpse ? 0.7f : 0.0f);
        // Without a body the zone reads back as -1, not 0, so that it cannot be confused with a
        // real zone numbered 0.
        EXPECT_EQ(back.woundZone, c.corpse ? 3 : -1);
        EXPECT_EQ(back.laidDown, c.corpse ? 1 : 0);
        EXPECT_EQ(back.corpseTimeKept, c.corpseTime);
        EXPECT_EQ(back.corpseTime, c.corpseTime ? 43.5f : 0.0f);
        EXPECT_EQ(in.tell(), static_cast<int>(bytes.size()));
        for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
            const zv::ByteArray part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
            zv::MemReadStream shortIn(&part);
            zv::NPCStateRecord scratch;
            EXPECT_FALSE(zv::readNPCStateRecord(shortIn, scratch)) << "cut at " << cut;
        }
    }
}

// The rows fix the rule for names: they start with base/, have no path element that is just two
// dots, and contain no colon, backslash or control character. Dots inside a longer element, as in
// a..b, are allowed, and an empty name is refused.
TEST(NPCRecordTest, CharacterFileNamesStayUnderTheDataFolder) {
    const struct {
        const char* name;
        bool safe;
    } cases[] = {
        {"base/character/soldier.guy", true},
        {"base/a..b/x.guy", true},
        {"/etc/passwd", false},
        {"base/../secret.guy", false},
        {"base/character/..", false},
        {"character/soldier.guy", false},
        {"C:/base/soldier.guy", false},
        {"base/c:x.guy", false},
        {"base\\..\\x.guy", false},
        {"base/sol\ndier.guy", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zv::isSafeGuyName(c.name), c.safe) << c.name;
    // The literal is split because a hex escape takes as many hex digits as follow: \x1b directly
    // before c would be read as a single, larger escape. Line feed, 0x1b and 0x7f each become a
    // question mark.
    EXPECT_EQ(zv::printableName(std::string("a\nb\x1b") + "c\x7f"), "a?b?c?");
}

TEST(NPCRecordTest, TheMeleeStrikePushesAwayFromTheAttacker) {
    // From (1, 0, 1) to (3, 0.5, 1) the offset is (2, 0.5, 0). The push keeps its proportions, 100
    // to 25, and has w = 0 because it is a direction and not a point.
    const Vector4 push = zv::meleeStrikeDirection(Vector4(1, 0, 1, 1), Vector4(3, 0.5f, 1, 1));
    EXPECT_FLOAT_EQ(push.x, 100.0f);
    EXPECT_FLOAT_EQ(push.y, 25.0f);
    EXPECT_FLOAT_EQ(push.z, 0.0f);
    EXPECT_EQ(push.w, 0.0f);
}

TEST(NPCRecordTest, ATurningBodyLagsThirtyDegreesBehindItsAgent) {
    // Angles are measured from +z towards +x, and angleOf() below undoes the same convention by
    // passing x before z to atan2.
    const auto heading = [](float degrees) {
        const float a = degrees * 3.14159265f / 180.0f;
        return Vector4(std::sin(a), 0.0f, std::cos(a), 0.0f);
    };
    const auto angleOf = [](const Vector4& v) { return std::atan2(v.x, v.z) * 180.0f / 3.14159265f; };
    // Up to 30 degrees the body keeps its own heading. Beyond that it is brought to 30 degrees
    // from the agent in a single call, even from 120, on whichever side it was.
    const struct {
        float body, expected;
    } cases[] = {{0.0f, 0.0f}, {29.0f, 29.0f}, {-29.0f, -29.0f}, {31.0f, 30.0f}, {-31.0f, -30.0f}, {120.0f, 30.0f}};
    for (const auto& c : cases) {
        const Vector4 result = zv::turnBodyTowardAgent(heading(0.0f), heading(c.body));
        EXPECT_NEAR(angleOf(result), c.expected, 0.01f) << "body at " << c.body;
        EXPECT_NEAR(result.length(), 1.0f, 1e-5f);
    }
}

TEST_F(NPCTest, TheProfileNamePicksTheBrainAndAStrangeOneIsLogged) {
    // Matching is case-sensitive, so "soldier" gets the -2 of an unknown name. MountedHorse is
    // known but has a code of its own, -1, outside the numbered personalities.
    const struct {
        const char* name;
        int personality;
    } cases[] = {{"Soldier", 0}, {"Berserker", 1}, {"Stabby", 2}, {"Civilian", 3},
                 {"Heavy", 4},   {"MountedHorse", -1}, {"soldier", -2}, {"", -2}};
    for (const auto& c : cases)
        EXPECT_EQ(zv::brainPersonality(c.name), c.personality) << c.name;

    zv::test::LogCapture errors(zv::errorLog);
    Ref<zv::NPC> npc = make(writeGuy("base/wizard.guy", "AiConfig base/ai/wizard.aiconf\nMarkerBone Head\n"),
                            Vector4(0, 1.25f, 0, 1));
    ASSERT_TRUE(npc.isValid());
    // An unknown profile is logged, yet the NPC still gets a brain, so later code need not handle
    // one without.
    EXPECT_TRUE(npc->getBrain().isValid());
    EXPECT_TRUE(errors.contains("NPC: Bad AI profile specified, can't figure out what \"Wizard\" means...\n"));
}

TEST_F(NPCTest, APlacedBodyKeepsItsFacingThroughItsAgentAndSeesAlongIt) {
    // The agent is made only as the body enters the level, after its
    // placement: it must still take the placement's heading, and the body
    // following its agent must look the same way, with its eye above its
    // centre.
    const std::string name = guy("soldier.guy");
    // Unit vectors, three of them along the axes. The slanted one, with two different parts, would
    // show x and z being swapped or a sign being lost.
    const Vector4 headings[] = {{1, 0, 0, 0}, {0, 0, -1, 0}, {-0.6f, 0, -0.8f, 0}, {0, 0, 1, 0}};
    for (const Vector4& f : headings) {
        SCOPED_TRACE(testing::Message() << "facing " << f.x << " " << f.z);
        zv::Matrix4 placement;
        // Elements 8 and 10 hold the forward direction and 0 and 2 the sideways one at right
        // angles to it. For f = (0, 0, 1) this is the identity, so the up axis can stay as it is.
        placement.M[0] = f.z, placement.M[2] = -f.x;
        placement.M[8] = f.x, placement.M[10] = f.z;
        placement.M[12] = 3.0f, placement.M[13] = 1.25f, placement.M[14] = -2.0f;
        // Created directly, since make() sets a position but no turn.
        Ref<zv::NPC> npc = zv::NPC::create(placement, name);
        ASSERT_TRUE(npc.isValid());
        worldtest::madeObjects().push_back(npc);
        // The placement is complete before this call, which makes the agent from it.
        npc->addToLevel();
        ASSERT_TRUE(npc->getAiEntity().isValid());
        ASSERT_TRUE(npc->getBrain().isValid());
        const Vector4 agentForward = npc->getAiEntity()->getTransform().column(2);
        EXPECT_NEAR(agentForward.x, f.x, 1e-4f);
        EXPECT_NEAR(agentForward.z, f.z, 1e-4f);

        // Copies the agent's heading back to the body, the step that would turn the body if the
        // agent had started out wrong.
        npc->pullTransformFromAgent();
        const zv::Matrix4 body = npc->getTransform();
        EXPECT_NEAR(body.M[8], f.x, 1e-4f);
        EXPECT_NEAR(body.M[10], f.z, 1e-4f);
        // An eye at the centre of the body would look out from its middle, so the height
        // difference is checked along with the heading.
        EXPECT_GT(npc->getEyePosition().y, npc->getPosition().y + 0.3f);

        const Vector4 eye = npc->getEyePosition();
        zv::VisionSensor& vision = npc->getBrain()->getVision();
        EXPECT_TRUE(vision.inConeNow(eye + f * 10.0f, false));
        EXPECT_FALSE(vision.inConeNow(eye - f * 10.0f, false));
        // At right angles to the heading, so 90 degrees off and outside the 65 on either side.
        const Vector4 side(f.z, 0.0f, -f.x, 0.0f);
        EXPECT_FALSE(vision.inConeNow(eye + side * 10.0f, false)) << "half the field of view is 65 degrees";
    }
}

TEST_F(NPCTest, ALevelRecordBuildsTheNPCAndWritesBackTheSameBytes) {
    const std::string name = guy("soldier.guy");
    // The original never enters the level; writing its record does not need that.
    Ref<zv::NPC> original = make(name, Vector4(2, 1.25f, -3, 1), false);
    ASSERT_TRUE(original.isValid());
    original->setName("post_soldier_1");
    // These values differ from what a fresh NPC has, so they can only come back by way of the
    // record.
    original->grenadesAllowed = false;
    original->aiMode = 4;
    original->spotTargetName = "alarm";
    original->setInvincible(true);
    const zv::ByteArray bytes = levelBytes(*original, latestVersion);

    zv::test::LogCapture errors(zv::errorLog);
    Ref<zv::Object> read = readLevel(bytes, latestVersion);
    ASSERT_TRUE(read.isValid());
    auto* npc = dynamic_cast<zv::NPC*>(read.get());
    ASSERT_NE(npc, nullptr);
    EXPECT_EQ(npc->getKind(), 7u);
    EXPECT_EQ(npc->getName(), "post_soldier_1");
    EXPECT_FALSE(npc->grenadesAllowed);
    EXPECT_EQ(npc->aiMode, 4);
    EXPECT_EQ(npc->spotTargetName, "alarm");
    EXPECT_TRUE(npc->isInvincible());
    // Comparing whole byte arrays also covers the fields not checked one by one above.
    EXPECT_EQ(levelBytes(*npc, latestVersion), bytes);
    EXPECT_EQ(errors.text(), "");
}

TEST_F(NPCTest, ARecordWhoseCharacterCannotBeMadeDropsOnlyThatNPC) {
    // This description exists but names a mesh that does not, so it fails later than the absent
    // file does.
    writeGuy("base/broken.guy", "Mesh body/missing.mesh\nSkeleton body/body.skel\n", false);
    const std::string good = guy("soldier.guy");
    Ref<zv::NPC> source = make(good, Vector4(0, 1.25f, 0, 1), false);
    ASSERT_TRUE(source.isValid());
    const struct {
        const char* guyName;
        const char* logged;
    } cases[] = {
        {"base/broken.guy", "could not be built from \"base/broken.guy\""},
        {"/etc/passwd", "refused character file \"/etc/passwd\""},
        {"base/../up.guy", "refused character file \"base/../up.guy\""},
        {"base/evil\n.guy", "refused character file \"base/evil?.guy\""},
        {"base/absent.guy", "could not be built from \"base/absent.guy\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.guyName);
        // The name set here also contains the case's file name, but not the good one, so the
        // search below cannot stop at it.
        source->setName(std::string("npc_") + c.guyName);
        zv::ByteArray bytes = levelBytes(*source, latestVersion);
        // The description name is the record's last string but two (the
        // targets follow it, both empty): put the case's name in its place.
        const std::string goodName = good;
        const std::string text(bytes.begin(), bytes.end());
        // Searching from the end finds the description name, which lies near the end of the
        // record.
        const std::size_t at = text.rfind(goodName);
        ASSERT_NE(at, std::string::npos);
        // The name is cut out and the new one inserted, since the two differ in length. A source
        // NPC could not be built from these names, so the bytes are edited instead.
        bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                    bytes.begin() + static_cast<std::ptrdiff_t>(at + goodName.size()));
        const std::string replacement = c.guyName;
        bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), replacement.begin(), replacement.end());
        zv::test::LogCapture errors(zv::errorLog);
        zv::MemReadStream in(&bytes);
        in.setVersion(latestVersion);
        Ref<zv::Object> made = zv::createLevelObject(zv::NPC::kind, in);
        EXPECT_TRUE(made.isNull());
        // The record was read to its end: the level goes on with the next.
        EXPECT_FALSE(zv::lastLevelRecordUnreadable());
        EXPECT_EQ(in.tell(), static_cast<int>(bytes.size()));
        // The line feed in one of the names must appear as a question mark, so that a name cannot
        // start a new line in the log.
        EXPECT_TRUE(errors.contains(c.logged)) << errors.text();
    }
    // A record cut short stops the level.
    zv::ByteArray bytes = levelBytes(*source, latestVersion);
    bytes.resize(bytes.size() - 3);
    zv::MemReadStream in(&bytes);
    in.setVersion(latestVersion);
    // Both kinds of failure return null. The unreadable flag tells them apart: after a bad
    // character the stream stands at the next record, after a short one it cannot be trusted to.
    EXPECT_TRUE(zv::createLevelObject(zv::NPC::kind, in).isNull());
    EXPECT_TRUE(zv::lastLevelRecordUnreadable());
}

TEST_F(NPCTest, StancesFallBackToWhatTheCharacterCanDo) {
    // Stances are 0 standing, 1 ducking and 2 prone. A refused prone falls back to ducking and a
    // refused duck to standing, so with both forbidden 2 ends at 0. The unknown 3 also gives
    // standing.
    const struct {
        const char* extra;
        int requested, expected;
    } cases[] = {
        {"GoesProne 1\n", 2, 2}, {"GoesProne 0\n", 2, 1}, {"GoesProne 1\nDucks 0\n", 1, 0},
        {"GoesProne 0\nDucks 0\n", 2, 0}, {"", 3, 0}, {"", 1, 1},
    };
    box(0, -0.5f, 0, 50, 0.5f, 50);
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.extra) + " asking " + std::to_string(c.requested));
        // Each case gets a file of its own. Descriptions are cached by name, so a reused name
        // could bring back the text of an earlier case.
        const std::string name = guy("stance" + std::to_string(index++) + ".guy", c.extra);
        Ref<zv::NPC> npc = make(name, Vector4(0, 1.25f, 0, 1));
        ASSERT_TRUE(npc.isValid());
        const float before = npc->getControllerExtents().y;
        EXPECT_EQ(npc->setStance(c.requested), c.expected);
        EXPECT_EQ(npc->getStance(), c.expected);
        EXPECT_EQ(npc->rotateShapes, c.expected == 2);
        std::int32_t now = -1;
        // Ending up standing is no change for a body that started out standing, even if something
        // else was asked for.
        EXPECT_EQ(npc->hasStanceChanged(&now), c.expected != 0);
        EXPECT_EQ(now, c.expected);
        // The change stays reported until it is acknowledged, and then it must no longer be.
        npc->acknowledgeStance();
        EXPECT_FALSE(npc->hasStanceChanged());
        // Full heights are 2 standing, 1.4 ducking and 0.5 prone. The controller's extents are
        // halves, so 1.0, 0.7 and 0.25 are expected.
        const float height = 2.0f * (c.expected == 1 ? 0.7f : c.expected == 2 ? 0.25f : 1.0f);
        EXPECT_NEAR(npc->getControllerExtents().y, height * 0.5f, 1e-4f);
        if (c.expected == 0)
            EXPECT_NEAR(npc->getControllerExtents().y, before, 1e-4f);
    }
}

TEST_F(NPCTest, ProneIsRefusedOnASlopeSteeperThanFifteenDegrees) {
    const std::string name = guy("prone.guy", "GoesProne 1\n");
    // 10 and 20 degrees lie on either side of the limit. On the steeper box the request falls back
    // to ducking.
    const struct {
        float tilt;
        int expected;
    } cases[] = {{0.0f, 2}, {10.0f, 2}, {20.0f, 1}};
    float x = 100.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tilt);
        box(x, -0.5f, 0, 20, 0.5f, 20, c.tilt);
        Ref<zv::NPC> npc = make(name, Vector4(x, 1.25f, 0, 1));
        ASSERT_TRUE(npc.isValid());
        EXPECT_EQ(npc->setStance(2), c.expected);
        // The boxes reach 20 units from their centres, so a spacing of 100 keeps each body on its
        // own slope.
        x += 100.0f;
    }
}

TEST_F(NPCTest, DamageRulesForHeadShotsArmourAndInvincibility) {
    // A player's shot 0.4 from the head does ten times its damage, 1 becoming 10; at 0.6 it stays
    // 1. Armour of 5 takes its share of a shot of 20 and lets 15 through, without the tenfold.
    // Armour does not stop a soldier's shot, so 8 comes off the health and the armour keeps its
    // 10. The same shot by the player leaves the armour at 2 and is reported as blocked.
    const struct {
        const char* what;
        float miss, amount, armour;
        bool invincible, fromPlayer;
        float healthLost, armourLeft;
        int value, blocked;
    } cases[] = {
        {"near the head", 0.4f, 1.0f, 0.0f, false, true, 10.0f, 0.0f, 12, 0},
        {"past the head", 0.6f, 1.0f, 0.0f, false, true, 1.0f, 0.0f, 4, 0},
        {"near the head through thin armour", 0.4f, 20.0f, 5.0f, false, true, 15.0f, 0.0f, 0, 0},
        {"a soldier's shot at armour", 3.0f, 8.0f, 10.0f, false, false, 8.0f, 10.0f, 0, 0},
        {"the player's shot into armour", 3.0f, 8.0f, 10.0f, false, true, 0.0f, 2.0f, 0, 1},
        {"an invincible body", 0.4f, 30.0f, 0.0f, true, true, 0.0f, 0.0f, 0, 1},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh NPC for every row, since health and armour lost in one would spoil the next.
        Ref<zv::NPC> npc = make(guy("hit" + std::to_string(index++) + ".guy"), Vector4(0, 1.25f, 0, 1));
        ASSERT_TRUE(npc.isValid());
        ASSERT_NE(npc->headBone, nullptr);
        // The armour is set on the NPC itself, after creation, so the rows need no keys in their
        // descriptions.
        npc->description.armor = c.armour;
        npc->description.maxArmor = c.armour;
        npc->setInvincible(c.invincible);
        zv::DamageInfo d = shotPastHead(*npc, c.miss, c.amount);
        // The helper marks every shot as the player's, which a soldier's shot has to undo.
        d.fromPlayer = c.fromPlayer ? 1 : 0;
        const zv::DamageInfo original = d;
        zv::DamageResult result;
        // The loss is measured from the health at this moment, not from an assumed starting value.
        const float before = npc->getHealth();
        npc->applyDamage(d, &result);
        EXPECT_NEAR(before - npc->getHealth(), c.healthLost, 1e-4f);
        EXPECT_NEAR(npc->description.armor, c.armourLeft, 1e-4f);
        EXPECT_EQ(result.value, c.value);
        EXPECT_EQ(result.blocked, c.blocked);
        // The record passed in is left as it was.
        EXPECT_EQ(d.amount, original.amount);
        EXPECT_EQ(d.zone, original.zone);
    }
}

TEST_F(NPCTest, DamageOutsideTheRulesIsDropped) {
    Ref<zv::NPC> npc = make(guy("dropped.guy"), Vector4(0, 1.25f, 0, 1));
    ASSERT_TRUE(npc.isValid());
    zv::DamageInfo d;
    d.amount = 10.0f;
    d.hitPoint = npc->getPosition();
    zv::DamageResult result;
    // Player-only damage from someone else.
    npc->description.playerDamageOnly = true;
    // The blow does not say it came from the player, which is what the rule looks at.
    npc->applyDamage(d, &result);
    EXPECT_EQ(npc->getHealth(), 100.0f);
    // Switched off again, or this rule would hide the result of the next one.
    npc->description.playerDamageOnly = false;
    // Stopped time lets only the stun through.
    zv::timeBattleActive = true;
    npc->applyDamage(d, &result);
    EXPECT_EQ(npc->getHealth(), 100.0f);
    // The same blow with its type changed now counts, 100 - 10 = 90, so the type alone decides.
    d.type = 13;
    npc->applyDamage(d, &result);
    EXPECT_EQ(npc->getHealth(), 90.0f);
    // The flag is global. Left set, it would make later tests lose their damage. The checks above
    // do not return early, so this line is reached even when one of them fails.
    zv::timeBattleActive = false;
}

TEST_F(NPCTest, AGunWithNoPropInTheHandIsPlacedAtTheEyesNotTheOrigin) {
    // A body whose weapon has no hand prop: before the fix its gun kept the
    // identity placement, so its shots and their noise came from the world's
    // origin, and every listener turned to look there.
    Ref<zv::NPC> npc = make(guy("noprop.guy", "Weapon MP34\n"), Vector4(6.0f, 1.25f, -4.0f, 1));
    ASSERT_TRUE(npc.isValid());
    ASSERT_TRUE(npc->getWeapon().isValid());
    // The gun is moved by this call and not by its creation, so it must come before the placement
    // is read.
    npc->placeWeapons();
    const zv::Matrix4& placed = npc->getWeapon()->getTransform();
    const Vector4 at(placed.M[12], placed.M[13], placed.M[14], 1.0f);
    const Vector4 d = at - npc->getPosition();
    // The limit is a squared distance, 2 units. The world's origin is about 7.3 units from this
    // body, so a gun left there fails clearly.
    EXPECT_LT(d.x * d.x + d.y * d.y + d.z * d.z, 4.0f)
        << "the gun is at (" << at.x << ", " << at.y << ", " << at.z << ")";
}

TEST_F(NPCTest, ItsBrainsWeaponQuestionsFollowEveryShotReloadSwapAndDrop) {
    // The brain asks the NPC's weapon slot, not the weapon, whether the gun
    // in hand is empty: each shot, reload and change of gun must reach that
    // answer at once, and a gun put away no longer does.
    Ref<zv::NPC> npc = make(guy("swapper.guy", "Weapon MP34\n"), Vector4(0, 1.25f, 0, 1));
    ASSERT_TRUE(npc.isValid());
    ASSERT_TRUE(npc->getBrain().isValid());
    const zv::AiBrain& brain = *npc->getBrain();
    const Ref<zv::NPCWeapon> own = npc->getWeapon();
    ASSERT_TRUE(own.isValid());
    // One round is left, so a single shot empties the gun.
    own->setMagazine(50, 1);
    const Ref<zv::NPCWeapon> other = zv::NPCWeapon::create(zv::weaponMP34, false);
    other->setMagazine(50, 0);
    // A target to fire at; where the shot lands does not matter here.
    Ref<Target> enemy = worldtest::adopt(new Target);
    enemy->setPosition(Vector4(0.0f, 1.25f, 20.0f, 1.0f));
    // Each row gives a label, an action, the gun expected in hand and whether it should count as
    // empty. The actions build on one another, so their order matters: the shot needs the single
    // round loaded above, and the second gun must be empty when it is swapped in. Rounds given to
    // or taken from a gun put away must not change the answer. With no gun in hand the answer is
    // not empty.
    zv::test::checkWeaponQuestions(
        brain,
        {
            {"armed", [] {}, own.get(), false},
            {"the last round fired", [&] { npc->fireWeapon(enemy, 0, false); }, own.get(), true},
            {"reloaded", [&] { npc->reloadWeapon(); }, own.get(), false},
            {"swapped for an empty gun", [&] { npc->setWeapon(other); }, other.get(), true},
            {"the gun put away given rounds", [&] { own->setMagazine(50, 3); }, other.get(), true},
            {"the empty gun reloaded", [&] { npc->reloadWeapon(); }, other.get(), false},
            {"swapped back", [&] { npc->setWeapon(own); }, own.get(), false},
            {"the gun put away emptied", [&] { other->setAmmo(0); }, own.get(), false},
            {"dropped", [&] { npc->setWeapon(Ref<zv::NPCWeapon>()); }, nullptr, false},
            {"the dropped gun emptied", [&] { own->setAmmo(0); }, nullptr, false},
        });
}

TEST_F(NPCTest, EventsOrderTheBody) {
    Ref<zv::NPC> npc = make(guy("events.guy", "GoesProne 1\nWeapon MP34\n"), Vector4(0, 1.25f, 0, 1));
    ASSERT_TRUE(npc.isValid());
    ASSERT_TRUE(npc->getWeapon().isValid());
    // Hands the event straight to the NPC, with no queue between, so its effect can be checked on
    // the next line. The cast relies on the factory making the class that belongs to the kind.
    const auto stanceEvent = [&](const char* name) {
        Ref<zv::Event> e = zv::EventFactory::create(zv::eventCharacterStance);
        static_cast<zv::CharacterStanceEvent*>(e.get())->text = name;
        npc->handleEvent(e, zv::eventCharacterStance);
    };
    zv::test::LogCapture errors(zv::errorLog);
    stanceEvent("duck");
    EXPECT_EQ(npc->getStance(), 1);
    stanceEvent("Prone");
    // Stance words are case-sensitive. This body may go prone, so it is the capital letter that
    // makes the order fail, and the stance stays as it was.
    EXPECT_EQ(npc->getStance(), 1);
    EXPECT_TRUE(errors.contains("EV_CHARACTER_STANCE: don't know this stance: \"Prone\"!\n"));
    stanceEvent("stand");
    EXPECT_EQ(npc->getStance(), 0);

    // Allowing grenades still takes them away.
    npc->getWeapon()->grenades = 3;
    Ref<zv::Event> allow = zv::EventFactory::create(zv::eventCharacterAllowGrenades);
    static_cast<zv::CharacterAllowGrenadesEvent*>(allow.get())->value = 1;
    npc->handleEvent(allow, zv::eventCharacterAllowGrenades);
    EXPECT_EQ(npc->getWeapon()->grenades, 0);

    Ref<zv::Event> team = zv::EventFactory::create(zv::eventCharacterSetTeam);
    auto* t = static_cast<zv::CharacterSetTeamEvent*>(team.get());
    t->primaryTeam = 1;
    t->tertiaryTeam = 1;
    npc->handleEvent(team, zv::eventCharacterSetTeam);
    ASSERT_TRUE(npc->getAiEntity().isValid());
    // The flags combine as bits: the primary team gives 1 and the tertiary 4, together 5. The
    // second one is left unset.
    EXPECT_EQ(npc->getAiEntity()->getTeam(), 5);

    // One frame's worth of the damage rate.
    zv::frameTime = 0.02f;
    Ref<zv::Event> burn = zv::EventFactory::create(zv::eventCharacterDamage);
    static_cast<zv::CharacterDamageEvent*>(burn.get())->damageRate = 10.0f;
    npc->handleEvent(burn, zv::eventCharacterDamage);
    // 10 damage a second over a frame of 0.02 seconds is 0.2, taken from 100.
    EXPECT_NEAR(npc->getHealth(), 99.8f, 1e-4f);

    Ref<zv::Event> effect = zv::EventFactory::create(zv::eventCharacterEffectiveness);
    static_cast<zv::CharacterEffectivenessEvent*>(effect.get())->vsPlayer = 0.5f;
    npc->handleEvent(effect, zv::eventCharacterEffectiveness);
    // The factor is stored on the gun in hand, which is why this NPC was given one.
    EXPECT_EQ(npc->getWeapon()->playerDamageFactor, 0.5f);

    // Death comes last, since the checks before it need a living body.
    Ref<zv::Event> death = zv::EventFactory::create(zv::eventCharacterDeath);
    npc->handleEvent(death, zv::eventCharacterDeath);
    EXPECT_TRUE(npc->isDead());
}

TEST_F(NPCTest, AMeleeStrikeLandsWithinReachAndPushesAwayFromTheNPC) {
    Ref<zv::NPC> npc = make(guy("melee.guy", "MeleeDamage 40\nMeleeTimeToImpact 0.5\n"), Vector4(0, 1.25f, 0, 1));
    ASSERT_TRUE(npc.isValid());
    Ref<zv::AiBrain> brain = npc->getBrain();
    ASSERT_TRUE(brain.isValid());
    ASSERT_TRUE(brain->getCurrentAction().isValid());
    // The strike reaches a fifth further than the configured distance.
    const float reach = 1.2f * brain->getConfig()->MeleeDistance;
    const struct {
        float distance;
        int hits;
    } cases[] = {{0.9f * reach, 1}, {1.3f * brain->getConfig()->MeleeDistance, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        // A new target for each case keeps its count of hits at zero.
        Ref<Target> enemy = worldtest::adopt(new Target);
        enemy->setPosition(Vector4(c.distance, 1.25f, 0, 1));
        // The strike is aimed at the brain's current enemy, so this is set before it starts.
        brain->enemy = enemy;
        npc->startMeleeStrike();
        EXPECT_TRUE(npc->meleeArmed);
        // 40 frames are about 0.67 seconds, enough for the half second to impact. The loop ends as
        // soon as the strike is over, and the bound keeps a strike that never lands from hanging
        // the test.
        for (int frame = 0; frame < 40 && npc->meleeArmed; ++frame)
            npc->update(1.0f / 60.0f);
        EXPECT_FALSE(npc->meleeArmed);
        // After the strike the timer stands at the full time to impact, while a cancelled strike
        // leaves -1. The values tell the two endings apart.
        EXPECT_FLOAT_EQ(npc->meleeTimer, 0.5f);
        EXPECT_EQ(enemy->hits, c.hits);
        if (c.hits) {
            EXPECT_EQ(enemy->last.type, zv::damageMelee);
            EXPECT_EQ(enemy->last.amount, 40.0f);
            // The enemy stands towards +x, so a push away from the NPC is positive in x.
            EXPECT_GT(enemy->last.direction.x, 0.0f);
            EXPECT_EQ(enemy->last.attacker, npc.get());
        }
    }
    npc->cancelMeleeStrike();
    EXPECT_EQ(npc->meleeTimer, -1.0f);
}

TEST_F(NPCTest, SavedStateComesBackOnAFreshNPC) {
    const std::string name = guy("saved.guy", "Weapon MP34\n");
    Ref<zv::NPC> first = make(name, Vector4(0, 1.25f, 0, 1));
    ASSERT_TRUE(first.isValid());
    // The stance, the shock timer and the gun's factor are changed from their starting values, so
    // a state that was not read back would show.
    first->setStance(1);
    first->shellShockTimer = 3.0f;
    first->getWeapon()->playerDamageFactor = 0.25f;
    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    ASSERT_TRUE(first->writeState(out));

    // Made from the same description, because the gun whose factor is restored comes from there.
    Ref<zv::NPC> second = make(name, Vector4(5, 1.25f, 0, 1));
    ASSERT_TRUE(second.isValid());
    zv::MemReadStream in(&bytes);
    EXPECT_TRUE(second->readState(in));
    EXPECT_EQ(second->getStance(), 1);
    EXPECT_EQ(second->shellShockTimer, 3.0f);
    EXPECT_EQ(second->getWeapon()->playerDamageFactor, 0.25f);
    // Guards against a living character being taken for one saved dead and removed.
    EXPECT_FALSE(second->isDeleteFlagged());

    // A character saved dead reads through (the objects after it in a saved
    // game still load) and lies on as a body.
    Ref<zv::Event> death = zv::EventFactory::create(zv::eventCharacterDeath);
    first->handleEvent(death, zv::eventCharacterDeath);
    ASSERT_TRUE(first->isDead());
    zv::ByteArray deadBytes;
    zv::MemWriteStream deadOut(&deadBytes);
    ASSERT_TRUE(first->writeState(deadOut));
    Ref<zv::NPC> fallen = make(name, Vector4(7, 1.25f, 0, 1));
    zv::MemReadStream deadIn(&deadBytes);
    EXPECT_TRUE(fallen->readState(deadIn));
    EXPECT_TRUE(fallen->isDead());
    EXPECT_FALSE(fallen->isDeleteFlagged());
    // Checked for the dead character as well: a reader that stopped early would leave the rest of
    // the saved game misaligned.
    EXPECT_EQ(deadIn.tell(), static_cast<int>(deadBytes.size()));
    // The body goes when it would have gone, not at a time drawn anew.
    EXPECT_EQ(fallen->corpseTime, first->corpseTime);

    // The same dead character as a save made before bodies were kept wrote
    // it (its record without the body's part) reads through too, and is
    // removed at the end of the frame.
    zv::ByteArray ownPart;
    zv::MemWriteStream ownOut(&ownPart);
    // The qualified call writes the base class's part alone. Its length is where the NPC's own
    // part starts in the full state.
    first->zv::Character::writeState(ownOut);
    zv::MemReadStream recordIn(&deadBytes);
    recordIn.skip(static_cast<int>(ownPart.size()));
    zv::NPCStateRecord record;
    // Reading the record moves the stream to its end, and that position is used below to find what
    // follows it.
    ASSERT_TRUE(zv::readNPCStateRecord(recordIn, record));
    ASSERT_TRUE(record.corpseKept);
    // Both flags are cleared together, since the removal time is kept only along with the body.
    record.corpseKept = false;
    record.corpseTimeKept = false;
    zv::ByteArray recordBytes;
    zv::MemWriteStream recordOut(&recordBytes);
    ASSERT_TRUE(zv::writeNPCStateRecord(recordOut, record));
    zv::ByteArray oldBytes = ownPart;
    oldBytes.insert(oldBytes.end(), recordBytes.begin(), recordBytes.end());
    // The old save is put together from three pieces: the character part, the record written again
    // without the body, and everything after the record in the new save.
    oldBytes.insert(oldBytes.end(), deadBytes.begin() + recordIn.tell(), deadBytes.end());
    Ref<zv::NPC> older = make(name, Vector4(11, 1.25f, 0, 1));
    zv::MemReadStream oldIn(&oldBytes);
    EXPECT_TRUE(older->readState(oldIn));
    EXPECT_TRUE(older->isDead());
    // Dead without a kept body means there is nothing to lay down, so it is marked for deletion
    // while the read itself succeeds.
    EXPECT_TRUE(older->isDeleteFlagged());
    EXPECT_EQ(oldIn.tell(), static_cast<int>(oldBytes.size()));

    // A state cut inside the NPC's own part is reported, not half applied.
    zv::ByteArray characterPart;
    zv::MemWriteStream characterOut(&characterPart);
    first->zv::Character::writeState(characterOut);
    Ref<zv::NPC> third = make(name, Vector4(9, 1.25f, 0, 1));
    // The cut lies 10 bytes into the NPC's record, so the character part before it can be read and
    // the failure comes from the NPC's own reader.
    bytes.resize(characterPart.size() + 10);
    zv::MemReadStream cut(&bytes);
    zv::test::LogCapture errors(zv::errorLog);
    EXPECT_FALSE(third->readState(cut));
    // The saved stance was 1. Still standing shows that nothing from the cut record was applied.
    EXPECT_EQ(third->getStance(), 0);
}

// A saved game places each character by its level record, standing, and
// then reads the state that makes it take its saved stance again: a
// crouching or prone soldier comes back where it was saved, feet on the
// ground, and its agent (which leads the body) where it had gone, however
// often the game is saved and loaded.
TEST_F(NPCTest, ASavedStanceComesBackWithoutMovingTheBodyOrItsAgent) {
    box(0, -0.5f, 0, 50, 0.5f, 50);
    const std::string name = guy("kneeling.guy", "GoesProne 1\n");
    for (const int stance : {1, 2}) {
        SCOPED_TRACE("stance " + std::to_string(stance));
        // The two stances use places 10 units apart, so one round's bodies do not stand in the
        // other's way.
        Ref<zv::NPC> first = make(name, Vector4(10.0f * stance, 1.25f, 0, 1));
        ASSERT_TRUE(first.isValid());
        // Stopping here if the stance was refused keeps the test from passing with a body that
        // merely stood.
        ASSERT_EQ(first->setStance(stance), stance);
        zv::Matrix4 ahead = first->getAiEntity()->getTransform();
        // The agent is moved away from the body on purpose. If the two stood together, a load that
        // simply put the agent at the body would pass unnoticed.
        ahead.M[12] += 1.5f;
        ahead.M[14] -= 0.5f;
        first->getAiEntity()->setTransform(ahead);
        // Taken after the stance change, so it is the lowered body's position that has to come
        // back.
        const Vector4 saved = first->getPosition();

        Ref<zv::NPC> loaded = first;
        // Each round saves what the last one loaded, so a small shift on every load would add up
        // and show.
        for (int round = 0; round < 3; ++round) {
            zv::ByteArray bytes;
            zv::MemWriteStream out(&bytes);
            ASSERT_TRUE(loaded->writeState(out));
            // The loaded body takes the saved one's place.
            loaded->removeFromLevel();
            // The new body starts out standing at the lowered body's position. Taking the stance
            // again while reading must not lower it a second time.
            loaded = make(name, saved);
            ASSERT_TRUE(loaded.isValid());
            zv::MemReadStream in(&bytes);
            ASSERT_TRUE(loaded->readState(in));
            EXPECT_EQ(loaded->getStance(), stance);
            // Compared exactly, with no tolerance: the position has to be restored, not worked out
            // again.
            EXPECT_EQ(loaded->getPosition().y, saved.y) << "round " << round;
            const zv::Matrix4& agent = loaded->getAiEntity()->getTransform();
            EXPECT_EQ(agent.M[12], ahead.M[12]) << "round " << round;
            EXPECT_EQ(agent.M[13], ahead.M[13]) << "round " << round;
            EXPECT_EQ(agent.M[14], ahead.M[14]) << "round " << round;
        }
    }
}

// A running body's trail spreads what it emits in a frame along the way the
// body went that frame, not in one lump where the body stands.
TEST_F(NPCTest, ARunningBodysTrailEmitsAlongItsWay) {
    // The emission draws on the game's random sequence, which later tests
    // of this program rely on: it is given back as it was.
    const auto randomBefore = zv::globalRandom.state;
    zv::PartFileWriter part;
    // 600 particles a second make 10 in a frame of 1/60. Twelve frames give about 120, so the
    // limit of 400 does not cut the trail short.
    part.key("Count", 400u).key("GenerationRate", 600.0f).key("Size", 0.1f);
    folder->write("base/particle/trail.part", part.text());
    constexpr float startX = 10.0f;
    Ref<zv::NPC> npc =
        make(guy("trail.guy", "ParticleEffect base/particle/trail.part\n"), Vector4(startX, 1.25f, 0, 1));
    ASSERT_TRUE(npc.isValid());
    ASSERT_TRUE(npc->trailEffect.isValid());
    constexpr int frames = 12;
    constexpr float step = 0.5f, dt = 1.0f / 60.0f;
    for (int frame = 0; frame < frames; ++frame) {
        // The test moves the body itself, half a unit a frame, and the update that follows sees
        // the new place.
        npc->setPosition(Vector4(startX + step * static_cast<float>(frame), 1.25f, 0, 1));
        // Fast enough for the trail: step / dt is 30 units a second.
        npc->velocity = Vector4(step / dt, 0, 0, 0);
        npc->update(dt);
    }
    // Given back before the next ASSERT, which would leave the test early.
    zv::globalRandom.state = randomBefore;
    const zv::PSystem& trail = *npc->trailEffect;
    std::vector<float> xs;
    // Particles sit in fixed slots, of which some are unused or expired, so each slot is asked
    // whether it is live.
    for (std::uint32_t i = 0; i < trail.Count; ++i)
        if (trail.isLive(i))
            xs.push_back(trail.positions[i].x);
    // More than 48 of the roughly 120 must be alive, or the gaps measured below would say little.
    ASSERT_GT(xs.size(), static_cast<std::size_t>(4 * frames));
    // Sorted, so that neighbours in the list are neighbours along the way.
    std::sort(xs.begin(), xs.end());
    // Placed afresh every frame, a frame's particles would share one spot:
    // at most one place per frame, each half a unit from the next. None
    // comes from the world's origin, where the system was made.
    float widestGap = 0.0f;
    std::size_t places = 1;
    for (std::size_t i = 1; i < xs.size(); ++i) {
        widestGap = std::max(widestGap, xs[i] - xs[i - 1]);
        // A new place is counted where the gap exceeds rounding noise; the count starts at 1 for
        // the first particle.
        places += xs[i] - xs[i - 1] > 1e-4f ? 1 : 0;
    }
    // One lump a frame would give at most 12 places, so more than 24 rules that out.
    EXPECT_GT(places, static_cast<std::size_t>(2 * frames));
    // Lumps would lie 0.5 apart. Ten particles spread over that distance are about 0.05 apart, so
    // 0.25 separates the two cases with room to spare.
    EXPECT_LT(widestGap, 0.25f);
    EXPECT_GE(xs.front(), startX);
}

} // namespace
} // namespace chartest

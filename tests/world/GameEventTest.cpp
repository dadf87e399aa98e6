// Character, player and level events: bodies, sizes and old-version reads.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "WorldFixture.h"
#include "core/Stream.h"
#include "world/CharacterEvents.h"
#include "world/LevelLoader.h"
#include "world/PlayerEvents.h"

namespace {

using worldtest::ErrorListener;

// Bodies are written at this version and bodySizes lists the lengths it gives, so the two must
// change together.
constexpr int currentVersion = 105;

// Gives every edited field a value unlike its default: strings "s0".."s9"
// (three stored bytes each), flipped bools, distinct numbers, a choice's
// last code.
struct FillingForm : zv::EventForm {
    // Shared by the string, int and float setters, so neighbouring fields of these kinds differ
    // and a reader that swaps two of them is caught. Vectors, bools and choices do not advance it.
    // It starts at 0, which is why the first string of an event is "s0".
    int next = 0;
    void addVector(zv::Vector4* v, const char*) override { *v = {0.5f, 0.25f, 2.0f, 1.0f}; }
    // The remainder keeps the number to one digit, so the stored length stays fixed however many
    // fields came before: with next at 12 the string is "s2", not "s12".
    void addString(std::string* s, const char*, int) override { *s = "s" + std::to_string(next++ % 10); }
    // A flag that defaults to on is therefore written as 0, so reading back 0 proves that the byte
    // was really read.
    void addBool(std::uint8_t* b, const char*) override { *b = *b ? 0 : 1; }
    void addInt(std::int32_t* i, const char*) override { *i = 7 + next++; }
    // Halves are exact in a float, so the values survive storing without rounding.
    void addFloat(float* f, const char*) override { *f = 1.5f + float(next++); }
    void addHelp(const char*) override {}
    void markObjectName(std::string*) override {}
    // The labels end with an empty string and run parallel to codes. The loop looks one label
    // ahead, so it needs at least one real label: for "a", "b", "" it stops with last at 1 and
    // stores codes[1].
    void addChoice(std::int32_t* field, const char*, const char* const* labels, const std::int32_t* codes) override {
        int last = 0;
        while (labels[last + 1][0] != '\0')
            ++last;
        *field = codes[last];
    }
};

// Every edited value as text, in editor order.
struct SnapshotForm : zv::EventForm {
    // Filled in the order of the describe calls, so two snapshots are equal only when the fields
    // match in number, order and value.
    std::vector<std::string> values;
    void addVector(zv::Vector4* v, const char*) override {
        values.push_back(std::to_string(v->x) + "," + std::to_string(v->y) + "," + std::to_string(v->z) + "," +
                         std::to_string(v->w));
    }
    void addString(std::string* s, const char*, int) override { values.push_back(*s); }
    // to_string takes the byte as an int, so a flag appears as "0" or "1" and not as a raw
    // character.
    void addBool(std::uint8_t* b, const char*) override { values.push_back(std::to_string(*b)); }
    void addInt(std::int32_t* i, const char*) override { values.push_back(std::to_string(*i)); }
    // Prints six decimals, so smaller differences do not show here; the round-trip test also
    // compares bytes.
    void addFloat(float* f, const char*) override { values.push_back(std::to_string(*f)); }
    void addHelp(const char*) override {}
    // The prefix keeps this entry apart from the plain one addString makes, so losing the mark
    // changes the snapshot too.
    void markObjectName(std::string* s) override { values.push_back("object " + *s); }
    // Keeps the stored code and ignores the label, since the code is what the stream has to
    // preserve.
    void addChoice(std::int32_t* field, const char*, const char* const*, const std::int32_t*) override {
        values.push_back(std::to_string(*field));
    }
};

// The event cannot be const because describe hands out pointers to its fields, though this form
// only reads through them.
std::vector<std::string> snapshot(zv::Event& e) {
    SnapshotForm form;
    e.describe(form);
    return form.values;
}

// Gives an invalid reference when the factory makes nothing for the type, so a caller that walks
// type numbers has to test it.
zv::Ref<zv::Event> filled(std::uint32_t type) {
    zv::Ref<zv::Event> event = zv::EventFactory::create(type);
    if (event.isValid()) {
        FillingForm form;
        event->describe(form);
    }
    return event;
}

// Lays out a four-byte type, the body and a four-byte end marker. The marker leaves data behind
// the body, so a reader that goes too far shows up in tell() instead of merely hitting the end.
// The version is set before writing because it belongs to the stream, not to the event.
zv::ByteArray writeAt(const zv::Event& e, int version) {
    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    out.setVersion(version);
    e.writeWithType(out);
    zv::writeValue(out, std::uint32_t(0xC0FFEE));
    return bytes;
}

struct BodySize {
    std::uint32_t type;
    // Counts the body alone, without the type word before it or the marker after it.
    std::size_t size;
};

// Body sizes with every string three bytes long.
const BodySize bodySizes[] = {
    {101, 8},  {102, 5},  {103, 12}, {104, 3},  {105, 3},  {108, 5},  {109, 8},  {110, 3},  {111, 0},
    {112, 1},  {113, 3},  {114, 0},  {115, 0},  {116, 0},  {117, 15}, {118, 2},  {119, 1},  {120, 7},
    {121, 1},  {122, 3},  {123, 19}, {124, 1},  {125, 1},  {126, 1},  {127, 5},  {128, 8},  {129, 12},
    {130, 4},  {131, 3},  {201, 3},  {202, 7},  {203, 3},  {204, 1},  {205, 18}, {206, 4},  {207, 4},
    {208, 14}, {209, 7},  {210, 0},  {211, 4},  {212, 4},  {213, 1},  {214, 6},  {215, 10}, {216, 0},
    {217, 11}, {218, 1},  {219, 1},  {220, 4},  {221, 5},  {222, 12}, {223, 1},  {224, 1},  {225, 1},
    {226, 27}, {227, 1},  {228, 2},  {229, 8},  {230, 0},  {231, 1},  {232, 4},
};

// Writes each filled event, reads it back and compares it as fields and as bytes, then checks that
// every shortened body is refused.
TEST(GameEventTest, EveryCharacterAndPlayerClassRoundTrips) {
    std::size_t covered = 0;
    for (std::uint32_t type = 101; type <= 232; ++type) {
        // The range has gaps, such as the numbers between the character and player events, and
        // eventInteract is passed over on purpose.
        if (!zv::isEventType(type) || type == zv::eventInteract)
            continue;
        SCOPED_TRACE(type);
        // Stays null for a type without a row, so a newly added event class fails here until its
        // body size is listed.
        const BodySize* row = nullptr;
        for (const BodySize& b : bodySizes)
            if (b.type == type)
                row = &b;
        ASSERT_NE(row, nullptr) << "every class of the table has a row";
        ++covered;

        // Filled values differ from the defaults, so a field the reader skips cannot pass by
        // keeping its default.
        zv::Ref<zv::Event> event = filled(type);
        ASSERT_TRUE(event.isValid());
        EXPECT_EQ(event->getType(), type);
        const zv::ByteArray bytes = writeAt(*event, currentVersion);
        // For type 101 this is 4 + 8 + 4 = 16 bytes. It must hold before the cuts below, which
        // take their lengths from the row.
        ASSERT_EQ(bytes.size(), 4 + row->size + 4);

        zv::MemReadStream in(&bytes);
        in.setVersion(currentVersion);
        zv::Ref<zv::Event> back = zv::EventFactory::read(in);
        ASSERT_TRUE(back.isValid());
        EXPECT_EQ(back->getType(), type);
        EXPECT_EQ(snapshot(*back), snapshot(*event));
        // The reader has to stop right before the marker, at 12 for type 101.
        EXPECT_EQ(in.tell(), static_cast<int>(4 + row->size));
        // Bytes are compared as well because the snapshot sees only what describe offers, with
        // floats rounded to six decimals.
        EXPECT_EQ(writeAt(*back, currentVersion), bytes);

        // Starts with the type word alone and ends one byte short of a full body. Type 102, with
        // five body bytes, is tried at lengths 4 to 8; an empty body has nothing to cut and skips
        // the loop.
        for (std::size_t length = 4; length < 4 + row->size; ++length) {
            const zv::ByteArray cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
            zv::MemReadStream cutIn(&cut);
            cutIn.setVersion(currentVersion);
            ErrorListener errors;
            EXPECT_TRUE(zv::EventFactory::read(cutIn).isNull()) << length;
        }
    }
    // Checks the other direction: a row whose type was never visited, or a second row for the same
    // type, leaves covered below the table's length.
    EXPECT_EQ(covered, std::size(bodySizes));
}

// Casting a reference throws on a wrong class, so a mistaken case fails instead of reading foreign
// memory. A base class works as well, which the spawn-and-move case uses.
template <class T> const T& eventAs(const zv::Event& e) {
    return dynamic_cast<const T&>(e);
}

// A stream older than a field's version holds the fields before it only; the
// missing ones take their old values.
TEST(GameEventTest, OldVersionsReadTheFieldsTheyHadAndDefaultTheRest) {
    struct Case {
        std::uint32_t type;
        int version;
        // Body bytes the reader should take at this version, not counting the type word.
        std::size_t consumed;
        // Checks the fields around the version's limit: those read hold filled values, the missing
        // ones their old defaults.
        std::function<void(const zv::Event&)> expect;
    };
    const Case cases[] = {
        {zv::eventCharacterSound, 66, 3,
         [](const zv::Event& e) {
             EXPECT_EQ(eventAs<zv::CharacterSoundEvent>(e).useRndOffset, 0);
             EXPECT_EQ(eventAs<zv::CharacterSoundEvent>(e).maxOffsetWait, 0.0f);
         }},
        {zv::eventCharacterAttack, 38, 3,
         [](const zv::Event& e) {
             // The two attack cases sit on either side of a limit. At 38 three bytes are read and
             // both flags are 0; at 41 a fourth byte brings useGrenades as 1, while oneShotOneKill
             // is still missing.
             EXPECT_EQ(eventAs<zv::CharacterAttackEvent>(e).useGrenades, 0);
             EXPECT_EQ(eventAs<zv::CharacterAttackEvent>(e).oneShotOneKill, 0);
         }},
        {zv::eventCharacterAttack, 41, 4,
         [](const zv::Event& e) {
             EXPECT_EQ(eventAs<zv::CharacterAttackEvent>(e).useGrenades, 1);
             EXPECT_EQ(eventAs<zv::CharacterAttackEvent>(e).oneShotOneKill, 0);
         }},
        {zv::eventCharacterMove, 9, 3,
         [](const zv::Event& e) {
             const auto& m = eventAs<zv::CharacterMoveEvent>(e);
             EXPECT_EQ(m.destination, "s0");
             // The old default differs from the present one: a move event without a stored speed
             // walks, but a newly created one runs. Merging the two defaults would change how old
             // levels play.
             EXPECT_EQ(m.speedMode, zv::characterSpeedWalk);
             EXPECT_EQ(m.radius, 0.0f);
             EXPECT_EQ(m.firePotshots, 0);
         }},
        {zv::eventCharacterSpawnAndMove, 22, 7,
         [](const zv::Event& e) {
             EXPECT_EQ(eventAs<zv::CharacterMoveEvent>(e).speedMode, zv::characterSpeedRun);
             EXPECT_EQ(eventAs<zv::CharacterMoveEvent>(e).radius, 0.0f);
         }},
        {zv::eventCharacterJoinFormation, 20, 4,
         [](const zv::Event& e) { EXPECT_EQ(eventAs<zv::CharacterJoinFormationEvent>(e).officer, 0); }},
        {zv::eventCharacterAnimation, 19, 4,
         [](const zv::Event& e) {
             // Here too the old value, 0, is not the 1 that a newly created event starts with.
             EXPECT_EQ(eventAs<zv::CharacterAnimationEvent>(e).secondFlag, 0);
             EXPECT_EQ(eventAs<zv::CharacterAnimationEvent>(e).frameOfReference, "");
         }},
        {zv::eventCharacterAnimation, 39, 5,
         [](const zv::Event& e) {
             EXPECT_EQ(eventAs<zv::CharacterAnimationEvent>(e).secondFlag, 1);
             EXPECT_EQ(eventAs<zv::CharacterAnimationEvent>(e).frameOfReference, "");
         }},
        {zv::eventCharacterDamage, 72, 7,
         [](const zv::Event& e) {
             EXPECT_EQ(eventAs<zv::CharacterDamageEvent>(e).damageType, zv::damageProjectile);
             EXPECT_EQ(eventAs<zv::CharacterDamageEvent>(e).rateSpread, 0.0f);
         }},
        {zv::eventCharacterDamage, 79, 11,
         [](const zv::Event& e) {
             // Four bytes more than at 72 carry damageType, so the filled code replaces the
             // projectile default. The spread still has to come from its default.
             EXPECT_EQ(eventAs<zv::CharacterDamageEvent>(e).damageType, zv::damageArrow);
             EXPECT_EQ(eventAs<zv::CharacterDamageEvent>(e).rateSpread, 0.0f);
         }},
        {zv::eventCharacterTeleport, 63, 6,
         [](const zv::Event& e) { EXPECT_EQ(eventAs<zv::CharacterTeleportEvent>(e).keepVelocity, 1); }},
        {zv::eventObjectiveCreate, 14, 14,
         [](const zv::Event& e) {
             // Version 14 stops before failureDesc. The case at 44 takes 17 bytes instead of 14,
             // and the three extra are that one filled string.
             EXPECT_EQ(eventAs<zv::ObjectiveCreateEvent>(e).failureDesc, "");
             EXPECT_EQ(eventAs<zv::ObjectiveCreateEvent>(e).displayGoalInWorld, 1);
         }},
        {zv::eventObjectiveCreate, 44, 17,
         [](const zv::Event& e) { EXPECT_EQ(eventAs<zv::ObjectiveCreateEvent>(e).displayGoalInWorld, 1); }},
        {zv::eventPlayerCutScene, 29, 3,
         [](const zv::Event& e) {
             const auto& c = eventAs<zv::PlayerCutSceneEvent>(e);
             // Missing fields are not all zero: zoom must be 1 and the last two flags on.
             EXPECT_EQ(c.zoom, 1.0f);
             EXPECT_EQ(c.cameraShake, 0.0f);
             EXPECT_EQ(c.snapTo, 0);
             EXPECT_EQ(c.cutSceneBars, 1);
             EXPECT_EQ(c.fadeInto, 1);
         }},
        {zv::eventPlayerCutScene, 62, 12,
         [](const zv::Event& e) {
             // The nine bytes added since version 29 are zoom, cameraShake and snapTo, 4 + 4 + 1.
             EXPECT_EQ(eventAs<zv::PlayerCutSceneEvent>(e).snapTo, 1);
             EXPECT_EQ(eventAs<zv::PlayerCutSceneEvent>(e).cutSceneBars, 1);
             EXPECT_EQ(eventAs<zv::PlayerCutSceneEvent>(e).fadeInto, 1);
         }},
        {zv::eventPlayerCutScene, 96, 13,
         [](const zv::Event& e) {
             // The thirteenth byte is cutSceneBars. Its filled value is 0 and its default 1, so 0
             // shows that it came from the stream.
             EXPECT_EQ(eventAs<zv::PlayerCutSceneEvent>(e).cutSceneBars, 0);
             EXPECT_EQ(eventAs<zv::PlayerCutSceneEvent>(e).fadeInto, 1);
         }},
        {zv::eventUpgrade, 71, 7, [](const zv::Event& e) { EXPECT_EQ(eventAs<zv::UpgradeEvent>(e).onDone, ""); }},
        {zv::eventPlayerWoundedInBattle, 84, 1,
         [](const zv::Event& e) { EXPECT_EQ(eventAs<zv::PlayerWoundedInBattleEvent>(e).height, 0.33f); }},
        {zv::eventPlayerTutorial, 97, 1,
         [](const zv::Event& e) { EXPECT_EQ(eventAs<zv::PlayerTutorialEvent>(e).activateOnSuccess, ""); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        SCOPED_TRACE(c.version);
        // Gated fields close every body, so an old body is a prefix of the
        // current one.
        zv::Ref<zv::Event> event = filled(c.type);
        // Written at the current version, not at c.version, so the expected end of the old body
        // comes from the table and does not depend on the writer's own version checks.
        zv::ByteArray bytes = writeAt(*event, currentVersion);
        // Leaves the type word, the old body and one byte beyond it. For the sound case that is 4
        // + 3 + 1 = 8 bytes, so a reader that takes a later field ends at the wrong place or runs
        // out of data.
        bytes.resize(4 + c.consumed + 1, 0xAB);
        zv::MemReadStream in(&bytes);
        // This number alone makes the reader treat the bytes as old; nothing in the data tells the
        // version.
        in.setVersion(c.version);
        zv::Ref<zv::Event> back = zv::EventFactory::read(in);
        ASSERT_TRUE(back.isValid());
        EXPECT_EQ(in.tell(), static_cast<int>(4 + c.consumed));
        c.expect(*back);
    }
}

TEST(GameEventTest, OddBytesReadAsSpecified) {
    // A shock's byte means on only when it is exactly 1.
    for (auto [stored, expected] : {std::pair{0, 0}, std::pair{1, 1}, std::pair{2, 0}, std::pair{255, 0}}) {
        // The type is stored low byte first, followed by the one-byte body.
        const zv::ByteArray bytes{112, 0, 0, 0, static_cast<std::uint8_t>(stored)};
        zv::MemReadStream in(&bytes);
        zv::Ref<zv::Event> e = zv::EventFactory::read(in);
        ASSERT_TRUE(e.isValid());
        EXPECT_EQ(eventAs<zv::CharacterShockEvent>(*e).toggleOn, expected) << stored;
    }
    // Weapon codes are signed 16-bit; reading one records the level's weapon.
    zv::clearLevelWeaponTypes();
    // FF FF is -1 as a signed 16-bit number, where an unsigned read would give 65535; 05 00 is 5
    // extra rounds.
    const zv::ByteArray pickup{211, 0, 0, 0, 0xFF, 0xFF, 5, 0};
    zv::MemReadStream in(&pickup);
    zv::Ref<zv::Event> e = zv::EventFactory::read(in);
    ASSERT_TRUE(e.isValid());
    EXPECT_EQ(eventAs<zv::PickupWeaponEvent>(*e).weapon, -1);
    EXPECT_EQ(eventAs<zv::PickupWeaponEvent>(*e).extraRounds, 5);
    EXPECT_EQ(zv::levelWeaponTypes(), std::vector<int>{-1});
    zv::clearLevelWeaponTypes();

    zv::CharacterSetTeamEvent team;
    team.primaryTeam = 1;
    team.tertiaryTeam = 1;
    // 5 is binary 101: the first and third teams set their bits and the second leaves its own
    // clear.
    EXPECT_EQ(team.teamMask(), 5u);
}

// Covers the values a new event starts with, which for some fields differ from those given to old
// streams that lack them.
TEST(GameEventTest, CreatedEventsCarryTheirDefaults) {
    const auto move = zv::EventFactory::create(zv::eventCharacterMove);
    EXPECT_EQ(eventAs<zv::CharacterMoveEvent>(*move).speedMode, zv::characterSpeedRun);
    const auto wander = zv::EventFactory::create(zv::eventCharacterWander);
    EXPECT_EQ(eventAs<zv::CharacterWanderEvent>(*wander).speedMode, zv::characterSpeedWalk);
    EXPECT_EQ(eventAs<zv::CharacterWanderEvent>(*wander).radius, 20.0f);
    EXPECT_EQ(eventAs<zv::CharacterWanderEvent>(*wander).maximumPause, 10.0f);
    const auto fog = zv::EventFactory::create(zv::eventFogChange);
    EXPECT_EQ(eventAs<zv::FogChangeEvent>(*fog).density, 0.01f);
    EXPECT_EQ(eventAs<zv::FogChangeEvent>(*fog).color.w, 1.0f);
    const auto drop = zv::EventFactory::create(zv::eventDropWeapon);
    EXPECT_EQ(eventAs<zv::DropWeaponEvent>(*drop).dropWeapon, 1);
    EXPECT_EQ(eventAs<zv::DropWeaponEvent>(*drop).dropAllWeapons, 0);
    const auto anim = zv::EventFactory::create(zv::eventCharacterAnimation);
    EXPECT_EQ(eventAs<zv::CharacterAnimationEvent>(*anim).secondFlag, 1);
    EXPECT_EQ(eventAs<zv::PlayerMessageEvent>(*zv::EventFactory::create(zv::eventPlayerMessage)).show, 1);
    EXPECT_EQ(eventAs<zv::ToggleSavableEvent>(*zv::EventFactory::create(zv::eventToggleSavable)).value, 0);
    EXPECT_EQ(eventAs<zv::PlayerAgentBattleEvent>(*zv::EventFactory::create(zv::eventPlayerAgentBattle)).punishmentLevel,
              3);

    // Names of the object acted towards.
    for (std::uint32_t type : {zv::eventCharacterAttack, zv::eventCharacterMove, zv::eventCharacterLook,
                               zv::eventCharacterSpawnAndMove}) {
        zv::Ref<zv::Event> e = zv::EventFactory::create(type);
        e->setTargetName("Bob");
        // The first edited value has to be the bare name. An entry made by markObjectName would
        // read "object Bob".
        EXPECT_EQ(snapshot(*e).front(), "Bob") << type;
    }
}

} // namespace

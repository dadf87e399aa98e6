// Object finders, team sensors and vision over rooms joined by portals,
// and the brain's reactions to deaths, damage and known enemies.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iterator>
#include <vector>

#include "ai/ActionInits.h"
#include "ai/AiBrain.h"
#include "ai/ObjectFinder.h"
#include "ai/VisionSensor.h"
#include "character/AnimatedCharacter.h"
#include "character/Player.h"
#include "core/Clock.h"
#include "scene/Portal.h"
#include "tests/character/CharacterFixture.h"
#include "world/RoomObject.h"

namespace aitest {
namespace {

using chartest::TestCharacter;
using zv::Ref;
using zv::Vector4;

// A non-player character whose brain is its own: the brain reports whom
// it aims at as the body.
class ThinkingBody : public zv::AnimatedCharacter {
public:
    zv::ObjectKind getKind() const override { return zv::npcKind; }
};

class SensorFixture : public chartest::CharacterFixture {
protected:
    void TearDown() override {
        zv::freeBrainList();
        zv::aiVisionDistanceMultiplier = 1.0f;
        CharacterFixture::TearDown();
    }
    Ref<zv::RoomObject> room(const Vector4& centre, float radius) {
        Ref<zv::RoomObject> r = worldtest::adopt(new zv::RoomObject);
        r->setRoom(Ref<zv::Room>(new zv::Room));
        r->centre = centre;
        r->radius = radius;
        rooms.push_back(r);
        return r;
    }
    static void link(const Ref<zv::RoomObject>& a, const Ref<zv::RoomObject>& b) {
        Ref<zv::Portal> p(new zv::Portal);
        p->roomA = a->getRoom();
        p->roomB = b->getRoom();
        a->getRoom()->addPortal(p);
        b->getRoom()->addPortal(p);
    }
    // A character with an agent of the team, registered in the room only.
    Ref<TestCharacter> body(zv::ObjectKind kind, const Vector4& at, std::uint16_t team,
                            const Ref<zv::RoomObject>& in) {
        return enlist(makeCharacter(kind, at), at, team, in);
    }
    // The same, of any character class.
    template <class Body>
    Ref<Body> enlist(Ref<Body> c, const Vector4& at, std::uint16_t team, const Ref<zv::RoomObject>& in) {
        if (team) {
            Ref<zv::AiEntity> agent = zv::createAiEntity();
            agent->addTeam(team);
            agent->setPosition(at.x, at.y, at.z);
            c->setAiEntity(agent);
        }
        c->leaveRooms();
        in->insertObject(c);
        return c;
    }
    // The physics carries the body to the place, without its being set
    // down, and the frame reads it back from the physics.
    template <class Body>
    static void carry(const Ref<Body>& c, const Vector4& to) {
        c->getPhysicsNode()->setPosition(to);
        c->updateFromPhysics();
    }
    std::vector<Ref<zv::RoomObject>> rooms;
};

// ---- finders ----

TEST_F(SensorFixture, AFinderAnswersFromItsLastSearchWithinTheInterval) {
    Ref<zv::RoomObject> hall = room(Vector4(0, 50, 0, 1), 50.0f);
    Ref<TestCharacter> me = body(zv::npcKind, Vector4(0, 50, 0, 1), 1, hall);
    Ref<TestCharacter> a = body(zv::npcKind, Vector4(10, 50, 0, 1), 1, hall);
    Ref<TestCharacter> b = body(zv::npcKind, Vector4(-10, 50, 0, 1), 1, hall);
    zv::ObjectFinder finder;
    finder.getFilter().center = me.get();
    finder.getFilter().kindMask = 1ull << zv::npcKind;
    finder.getFilter().collectAll = 1;
    bool searched = false;
    ASSERT_TRUE(finder.update(false, &searched));
    EXPECT_TRUE(searched);
    EXPECT_EQ(finder.getResults().count, 2);
    EXPECT_EQ(finder.getResults().nearest.get(), a.get()) << "equal distances: the first scanned";
    EXPECT_EQ(finder.getResults().nearestDistanceSquared, 100.0f);
    a->leaveRooms();
    EXPECT_TRUE(finder.update(false, &searched));
    EXPECT_FALSE(searched);
    EXPECT_EQ(finder.getResults().count, 2) << "the old answer";
    finder.update(true, &searched);
    EXPECT_TRUE(searched);
    EXPECT_EQ(finder.getResults().nearest.get(), b.get());
    // Not above the interval: only the timer restarts.
    finder.setSearchAge(0.5f);
    b->leaveRooms();
    EXPECT_TRUE(finder.update(false, &searched));
    EXPECT_FALSE(searched);
    finder.reset();
    EXPECT_FALSE(finder.update(false, &searched)) << "nothing until the next search";
    finder.setSearchAge(2.0f);
    EXPECT_EQ(finder.getResults().count, 0);
}

TEST_F(SensorFixture, ARoomWhoseNearSideIsBeyondRangeIsNeverEntered) {
    Ref<zv::RoomObject> here = room(Vector4(0, 50, 0, 1), 40.0f);
    Ref<zv::RoomObject> near = room(Vector4(120, 50, 0, 1), 40.0f);
    Ref<zv::RoomObject> far = room(Vector4(0, 50, 200, 1), 40.0f);
    link(here, near);
    link(here, far);
    Ref<TestCharacter> me = body(zv::npcKind, Vector4(0, 50, 0, 1), 1, here);
    // Both within range of the centre; the second's room reaches only to
    // 160 units from it.
    Ref<TestCharacter> x = body(zv::npcKind, Vector4(90, 50, 0, 1), 1, near);
    Ref<TestCharacter> y = body(zv::npcKind, Vector4(0, 50, 90, 1), 1, far);
    zv::ObjectFinder finder;
    finder.getFilter().center = me.get();
    finder.getFilter().kindMask = 1ull << zv::npcKind;
    finder.getFilter().collectAll = 1;
    finder.update(true, nullptr);
    ASSERT_EQ(finder.getResults().count, 1);
    EXPECT_EQ(finder.getResults().list[0].get(), x.get());
    EXPECT_EQ(here->getRoom()->visited, 0) << "the marks are cleared";
    EXPECT_EQ(near->getRoom()->visited, 0);
}

// A room is searched only while it holds an object of a kind asked for:
// the kinds it holds follow objects joining and leaving, two of a kind
// leaving one by one, and the removal of an object it never held.
TEST_F(SensorFixture, AFinderFindsEveryKindTheRoomStillHolds) {
    Ref<zv::RoomObject> hall = room(Vector4(0, 50, 0, 1), 50.0f);
    Ref<zv::RoomObject> yard = room(Vector4(100, 50, 0, 1), 50.0f);
    link(hall, yard);
    Ref<TestCharacter> me = body(zv::npcKind, Vector4(0, 50, 0, 1), 1, hall);
    Ref<TestCharacter> guard = body(zv::npcKind, Vector4(10, 50, 0, 1), 1, hall);
    Ref<TestCharacter> first = body(zv::playerKind, Vector4(90, 50, 0, 1), 2, yard);
    Ref<TestCharacter> second = body(zv::playerKind, Vector4(95, 50, 0, 1), 2, yard);
    Ref<TestCharacter> stranger = body(zv::npcKind, Vector4(20, 50, 0, 1), 1, yard);
    auto found = [&](zv::ObjectKind kind) {
        zv::ObjectFinder finder;
        finder.getFilter().center = me.get();
        finder.getFilter().kindMask = 1ull << kind;
        finder.getFilter().range = 200.0f;
        finder.update(true, nullptr);
        return finder.getResults().count;
    };
    struct Step {
        const char* what;
        std::function<void()> act;
        std::int32_t players, npcs;
    };
    const Step steps[] = {
        {"as placed", [] {}, 2, 2},
        {"one of two players leaves", [&] { first->leaveRooms(); }, 1, 2},
        {"the yard is told to drop one it never held", [&] { yard->removeObject(guard.get()); }, 1, 2},
        {"the other leaves", [&] { second->leaveRooms(); }, 0, 2},
        {"one comes back into the hall", [&] { hall->insertObject(first); }, 1, 2},
        {"the guard leaves", [&] { guard->leaveRooms(); }, 1, 1},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(found(zv::playerKind), step.players) << step.what;
        EXPECT_EQ(found(zv::npcKind), step.npcs) << step.what;
    }
}

TEST_F(SensorFixture, ATeamSensorSplitsFriendsFromEnemies) {
    Ref<zv::RoomObject> hall = room(Vector4(0, 50, 0, 1), 50.0f);
    Ref<TestCharacter> me = body(zv::npcKind, Vector4(0, 50, 0, 1), 1, hall);
    Ref<TestCharacter> mate = body(zv::npcKind, Vector4(5, 50, 0, 1), 3, hall);
    Ref<TestCharacter> foe = body(zv::playerKind, Vector4(8, 50, 0, 1), 2, hall);
    Ref<TestCharacter> nobody = body(zv::npcKind, Vector4(9, 50, 0, 1), 0, hall);
    Ref<TestCharacter> dead = body(zv::npcKind, Vector4(6, 50, 0, 1), 1, hall);
    dead->setHealth(0.0f);
    zv::TeamSensor sensor;
    sensor.getFilter().center = me.get();
    sensor.update(true, nullptr);
    ASSERT_EQ(sensor.getFriends().size(), 1u);
    EXPECT_EQ(sensor.getFriends()[0].get(), mate.get());
    ASSERT_EQ(sensor.getEnemies().size(), 1u);
    EXPECT_EQ(sensor.getEnemies()[0].get(), foe.get());
    EXPECT_EQ(sensor.getResults().count, 3) << "the one without an agent is counted, listed nowhere";
    // Without an agent a character counts as a friend of everyone.
    zv::ObjectFinder friends;
    friends.getFilter().center = me.get();
    friends.getFilter().kindMask = 1ull << zv::npcKind;
    friends.getFilter().charactersOnly = friends.getFilter().friendsOnly = friends.getFilter().collectAll = 1;
    friends.update(true, nullptr);
    EXPECT_EQ(friends.getResults().count, 2);
}

// ---- vision ----

class VisionTest : public SensorFixture {
protected:
    void SetUp() override {
        SensorFixture::SetUp();
        hall = room(Vector4(0, 50, 0, 1), 200.0f);
        me = body(zv::npcKind, Vector4(0, 50, 0, 1), 1, hall);
        eye.setOwner(me.get());
        eye.setSkipLineTest(true);
        eye.updateEye();
        ASSERT_NEAR(eye.eyeDirection.length(), 1.0f, 1e-3f);
        ASSERT_EQ(eye.ownerTeam, 1);
    }
    // A point at distance d along the eye's direction (negative: behind).
    Vector4 along(float d) const {
        Vector4 p = me->getPosition() + Vector4(eye.eyeDirection.x, 0.0f, eye.eyeDirection.z, 0.0f) * d;
        p.w = 1.0f;
        return p;
    }
    // The ground's direction square to the eye's, to its right.
    Vector4 sideways() const { return Vector4(-eye.eyeDirection.z, 0.0f, eye.eyeDirection.x, 0.0f); }
    // A point d along the eye's direction and aside to its right (negative:
    // to its left) on the ground's plane.
    Vector4 alongAndAside(float d, float aside) const {
        Vector4 p = along(d) + sideways() * aside;
        p.w = 1.0f;
        return p;
    }
    Ref<zv::RoomObject> hall;
    Ref<TestCharacter> me;
    zv::VisionSensor eye;
};

TEST_F(VisionTest, BehindTheEyeOnlyNpcsAndAFastPlayerAreSeen) {
    Ref<TestCharacter> npc = body(zv::npcKind, along(-5.0f), 2, hall);
    ASSERT_TRUE(eye.update(true, false));
    EXPECT_EQ(eye.getSeen().get(), npc.get());
    npc->leaveRooms();
    Ref<TestCharacter> player = body(zv::playerKind, along(-5.0f), 2, hall);
    EXPECT_FALSE(eye.update(true, false)) << "a walking player behind the eye";
    player->setMoveSpeed(player->description.runSpeed + 1.0f);
    EXPECT_TRUE(eye.update(true, false)) << "a player faster than a run";
}

TEST_F(VisionTest, FriendsHarmlessAndHiddenCharactersAreNotSeen) {
    Ref<TestCharacter> mate = body(zv::npcKind, along(20.0f), 1, hall);
    Ref<TestCharacter> lamb = body(zv::npcKind, along(30.0f), 2, hall);
    lamb->description.harmless = true;
    Ref<TestCharacter> ghost = body(zv::npcKind, along(40.0f), 2, hall);
    ghost->getAiEntity()->setVisible(false);
    EXPECT_FALSE(eye.update(true, false));
    Ref<TestCharacter> foe = body(zv::npcKind, along(50.0f), 2, hall);
    ASSERT_TRUE(eye.update(true, false));
    EXPECT_EQ(eye.getSeen().get(), foe.get());
    EXPECT_EQ(eye.getSeenCount(), 1);
}

TEST_F(VisionTest, AFriendOrHarmlessOneAttackingTheEyeIsSeenWhereAFoeWouldBe) {
    // Each alone in the hall; the eye's near zone is 8 units all round.
    struct Case {
        const char* what;
        std::uint16_t team;
        bool harmless;
        bool attacksMe;
        float at;
        bool seen;
    };
    const Case cases[] = {
        {"a friend ahead attacking the eye", 1, false, true, 30.0f, true},
        {"a friend ahead attacking someone else", 1, false, false, 30.0f, false},
        {"a harmless foe ahead attacking the eye", 2, true, true, 30.0f, true},
        {"a friend just behind attacking the eye", 1, false, true, -5.0f, true},
        {"a friend far behind attacking the eye", 1, false, true, -30.0f, false},
        {"a friend ahead attacking the eye beyond the range", 1, false, true, 130.0f, false},
    };
    Ref<TestCharacter> stranger = body(zv::npcKind, along(-60.0f), 0, hall);
    stranger->leaveRooms();
    for (const Case& k : cases) {
        Ref<TestCharacter> other = body(zv::npcKind, along(k.at), k.team, hall);
        other->description.harmless = k.harmless;
        Ref<zv::AiBrain> brain = zv::AiBrain::create(nullptr);
        ASSERT_TRUE(brain.isValid());
        brain->entity = other->getAiEntity();
        other->brain = brain;
        const Ref<zv::Object> target = k.attacksMe ? me->getHandle() : stranger->getHandle();
        brain->startAction(zv::actionAttack, zv::AttackInit(target, false, false, true, false, zv::unlimitedTime));
        ASSERT_EQ(brain->getActionTarget().get(), target.get()) << k.what;
        EXPECT_EQ(eye.update(true, false), k.seen) << k.what;
        EXPECT_EQ(eye.getSeen().get(), k.seen ? other.get() : nullptr) << k.what;
        other->brain = {};
        other->leaveRooms();
    }
}

TEST_F(VisionTest, AScanInsideTheIntervalReturnsFalse) {
    body(zv::npcKind, along(20.0f), 2, hall);
    ASSERT_TRUE(eye.update(false, false));
    EXPECT_FALSE(eye.update(false, false)) << "even though it saw someone";
    zv::advanceGameTime(eye.scanInterval + 0.01);
    EXPECT_FALSE(eye.update(false, true)) << "a slow scan waits twice as long";
    zv::advanceGameTime(eye.scanInterval);
    EXPECT_TRUE(eye.update(false, true));
}

TEST_F(VisionTest, RangeScalesWithTheBoostAndTheGlobalMultiplier) {
    EXPECT_FALSE(eye.inCone(along(150.0f), false));
    eye.setRangeBoost(2.0f, 2.0f);
    EXPECT_TRUE(eye.inCone(along(150.0f), false));
    EXPECT_EQ(eye.getVisibleDistance(), 240.0f);
    zv::advanceGameTime(2.1);
    EXPECT_EQ(eye.getVisibleDistance(), 120.0f) << "the boost ended";
    EXPECT_FALSE(eye.inCone(along(150.0f), false));
    zv::aiVisionDistanceMultiplier = 0.5f;
    EXPECT_FALSE(eye.inCone(along(80.0f), false));
    EXPECT_EQ(eye.getVisibleDistance(), 60.0f);
    // Height does not count against the flat range.
    zv::aiVisionDistanceMultiplier = 1.0f;
    Vector4 high = along(100.0f);
    high.y += 40.0f;
    float v = 0.0f;
    eye.inCone(high, true, &v);
    EXPECT_NEAR(v, 10000.0f, 1.0f);
}

// ---- reactions ----

class ReactionTest : public SensorFixture {
protected:
    void SetUp() override {
        SensorFixture::SetUp();
        hall = room(Vector4(0, 50, 0, 1), 200.0f);
    }
    // A character with a thinking brain of the team.
    Ref<zv::AiBrain> thinker(const Vector4& at, std::uint16_t team, Ref<TestCharacter>& out) {
        out = body(zv::npcKind, at, team, hall);
        Ref<zv::AiBrain> brain = zv::AiBrain::create(nullptr);
        brain->entity = out->getAiEntity();
        brain->getTeamSensor().getFilter().center = out.get();
        out->brain = brain;
        return brain;
    }
    Ref<zv::RoomObject> hall;
};

TEST_F(ReactionTest, AMeleeDeathIsHeardOnlyWithinThirteenUnits) {
    Ref<TestCharacter> a, b, c;
    Ref<zv::AiBrain> dying = thinker(Vector4(0, 50, 0, 1), 1, a);
    Ref<zv::AiBrain> near = thinker(Vector4(10, 50, 0, 1), 1, b);
    Ref<zv::AiBrain> far = thinker(Vector4(20, 50, 0, 1), 1, c);
    zv::AlertReport report;
    report.type = zv::damageMelee;
    report.sourcePosition = Vector4(0, 50, 5, 1);
    report.team = 1;
    dying->alertTeam(report);
    EXPECT_EQ(near->getFear().reportCount, 1u);
    EXPECT_EQ(far->getFear().reportCount, 0u);
    EXPECT_EQ(near->glancePoint.z, 5.0f) << "it glances at where the blow came from";
    report.type = zv::damageProjectile;
    dying->alertTeam(report);
    EXPECT_EQ(near->getFear().reportCount, 2u);
    EXPECT_EQ(far->getFear().reportCount, 1u);
}

TEST_F(ReactionTest, ADeathTwentyUnitsAwayFrightensByHalfAndDecays) {
    Ref<TestCharacter> a;
    Ref<zv::AiBrain> brain = thinker(Vector4(0, 50, 0, 1), 1, a);
    zv::AlertReport report;
    report.hitPoint = Vector4(20, 50, 0, 1);
    report.weight = 1.0f;
    brain->getFear().addReport(report);
    EXPECT_FLOAT_EQ(brain->getFear().deathSum, 1.0f) << "0.5 x (1 + 1)";
    brain->getFear().update(1.0f);
    EXPECT_NEAR(brain->getFear().deathSum, std::exp(-0.1f), 1e-5f);
}

TEST_F(ReactionTest, ATeammatesAttackerIsRememberedOnlyFromWithinFiftyUnits) {
    Ref<TestCharacter> a, foe;
    Ref<zv::AiBrain> brain = thinker(Vector4(0, 50, 0, 1), 1, a);
    foe = body(zv::playerKind, Vector4(80, 50, 0, 1), 2, hall);
    zv::AlertReport report;
    report.attacker = foe.get();
    report.team = 3; // overlapping, not equal: no engagement
    report.sourcePosition = Vector4(60, 50, 0, 1);
    brain->onTeamAlert(report);
    EXPECT_TRUE(brain->enemy.isNull());
    EXPECT_EQ(brain->getFear().reportCount, 1u) << "the fear is fed all the same";
    report.sourcePosition = Vector4(40, 50, 0, 1);
    brain->onTeamAlert(report);
    EXPECT_EQ(brain->enemy.get(), foe.get());
    EXPECT_TRUE(brain->enemyConfirmed);
}

TEST_F(ReactionTest, TargetsComeNearAttackerConfirmedEnemyAttackerEnemy) {
    Ref<TestCharacter> a;
    Ref<zv::AiBrain> brain = thinker(Vector4(0, 50, 0, 1), 1, a);
    brain->vision.setNearDistance(16.0f);
    Ref<TestCharacter> close = body(zv::npcKind, Vector4(10, 50, 0, 1), 2, hall);
    Ref<TestCharacter> distant = body(zv::npcKind, Vector4(60, 50, 0, 1), 2, hall);
    Ref<TestCharacter> other = body(zv::npcKind, Vector4(70, 50, 0, 1), 2, hall);
    struct Case {
        const char* what;
        TestCharacter* attacker;
        TestCharacter* enemy;
        bool confirmed;
        TestCharacter* expected;
    };
    const Case cases[] = {
        {"an attacker within the near distance", close.get(), other.get(), true, close.get()},
        {"a confirmed enemy before a far attacker", distant.get(), other.get(), true, other.get()},
        {"a far attacker before an unconfirmed enemy", distant.get(), other.get(), false, distant.get()},
        {"an unconfirmed enemy alone", nullptr, other.get(), false, other.get()},
        {"nothing", nullptr, nullptr, false, nullptr},
    };
    for (const Case& k : cases) {
        brain->forgetTargets();
        if (k.attacker)
            EXPECT_TRUE(brain->noteAttacker(k.attacker->getHandle()));
        if (k.enemy)
            brain->noteEnemy(k.enemy->getHandle(), k.confirmed);
        EXPECT_EQ(brain->chooseTarget(0.0f).get(), k.expected) << k.what;
    }
    // Memories older than the memory time are dropped.
    brain->forgetTargets();
    brain->noteEnemy(other->getHandle(), true);
    zv::advanceGameTime(brain->getAttackMemoryTime() + 0.5);
    EXPECT_TRUE(brain->chooseTarget(0.0f).isNull());
    brain->setCivilian(true);
    brain->noteAttacker(close->getHandle());
    EXPECT_TRUE(brain->chooseTarget(0.0f).isNull()) << "a civilian fights nobody";
}

TEST_F(ReactionTest, DamageNamesTheAttackerAndWakesAWarden) {
    Ref<TestCharacter> a;
    Ref<zv::AiBrain> brain = thinker(Vector4(0, 50, 0, 1), 1, a);
    Ref<TestCharacter> mate = body(zv::npcKind, Vector4(5, 50, 0, 1), 1, hall);
    Ref<TestCharacter> foe = body(zv::npcKind, Vector4(9, 50, 0, 1), 2, hall);
    brain->setMode(zv::brainWarden);
    zv::DamageInfo hit;
    hit.attacker = mate.get();
    brain->onDamage(hit);
    EXPECT_TRUE(brain->enemy.isNull()) << "a teammate is no enemy";
    EXPECT_EQ(brain->getMode(), zv::brainNormal);
    hit.attacker = foe.get();
    brain->onDamage(hit);
    EXPECT_EQ(brain->enemy.get(), foe.get());
}

TEST_F(ReactionTest, SharedEnemiesAndGlancesReachEveryNpcFriend) {
    Ref<TestCharacter> a, b;
    Ref<zv::AiBrain> brain = thinker(Vector4(0, 50, 0, 1), 1, a);
    Ref<zv::AiBrain> mate = thinker(Vector4(5, 50, 0, 1), 1, b);
    Ref<TestCharacter> foe = body(zv::playerKind, Vector4(30, 50, 0, 1), 2, hall);
    brain->shareEnemyWith(foe->getHandle());
    EXPECT_EQ(mate->enemy.get(), foe.get());
    EXPECT_FALSE(mate->enemyConfirmed);
    EXPECT_TRUE(brain->enemy.isNull()) << "not its own";
    brain->glanceTeam(Vector4(3, 0, 4, 1));
    EXPECT_TRUE(mate->isGlanceDue() || mate->glanceTimer.isRunning());
    EXPECT_EQ(mate->takeGlance().z, 4.0f);
}

// Sight rays are cast best score first and stop at the first clear line;
// the count of characters seen still takes every line into account.
TEST_F(VisionTest, WallsHideTheBestCandidatesAndTheNextClearOneIsSeen) {
    eye.setSkipLineTest(false);
    auto at = [&](float ahead, float aside) { return alongAndAside(ahead, aside); };
    // Scores, best first: straight ahead at 20, straight ahead at 30, left
    // at (20, -10), right at (24, 10).
    Ref<TestCharacter> ahead = body(zv::npcKind, at(20.0f, 0.0f), 2, hall);
    Ref<TestCharacter> beyond = body(zv::npcKind, at(30.0f, 0.0f), 2, hall);
    Ref<TestCharacter> left = body(zv::npcKind, at(20.0f, -10.0f), 2, hall);
    Ref<TestCharacter> right = body(zv::npcKind, at(24.0f, 10.0f), 2, hall);
    // A wall post halfway along each line: the straight one stands in front
    // of both characters ahead.
    struct Post {
        float ahead, aside;
    };
    const Post straight{10.0f, 0.0f}, toLeft{10.0f, -5.0f}, toRight{12.0f, 5.0f};
    struct Case {
        std::vector<Post> posts;
        TestCharacter* seen;
        std::int32_t count;
    } cases[] = {
        {{}, ahead.get(), 4},
        {{straight}, left.get(), 2},
        {{straight, toLeft}, right.get(), 1},
        {{toLeft, toRight}, ahead.get(), 2},
        {{straight, toLeft, toRight}, nullptr, 0},
    };
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        std::vector<NxActor*> walls;
        for (const Post& post : cases[k].posts) {
            const Vector4 p = at(post.ahead, post.aside);
            walls.push_back(box(p.x, p.y, p.z, 0.6f, 10.0f, 0.6f));
        }
        EXPECT_EQ(eye.update(true, false), cases[k].seen != nullptr) << k;
        EXPECT_EQ(eye.getSeen().get(), cases[k].seen) << k;
        EXPECT_EQ(eye.getSeenCount(), cases[k].count) << k;
        EXPECT_EQ(eye.getSeenCount(), cases[k].count) << k << ": a second read";
        for (NxActor* wall : walls)
            zv::releaseActor(wall);
    }
}

// While the brains think, the eyes read a crowded room from an index of
// cells, nearest first, and stop where no character farther out could beat
// the one seen: they see whom the walk over every character sees, with the
// same score and the same count, whichever lines walls cut. A character set
// down or joining the room during the pass is seen where it now stands.
TEST_F(VisionTest, TheBrainsIndexOfACrowdSeesWhomTheWalkSees) {
    eye.setSkipLineTest(false);
    const Vector4 side = sideways();
    auto at = [&](float ahead, float aside) { return alongAndAside(ahead, aside); };
    // Five rows of seven, 3 units apart, from 15 ahead out to 63: foes, with
    // friends in every other column, and two foes behind the eye beyond its
    // near zone.
    ASSERT_LT(std::fabs(side.x * side.z), 1e-3f) << "walls laid along the axes";
    std::vector<Ref<TestCharacter>> crowd;
    for (int row = 0; row < 5; ++row)
        for (int column = -3; column <= 3; ++column)
            crowd.push_back(body(zv::npcKind, at(15.0f + 12.0f * static_cast<float>(row), 3.0f * static_cast<float>(column)),
                                 column % 2 != 0 ? 1 : 2, hall));
    crowd.push_back(body(zv::npcKind, at(-12.0f, 1.0f), 2, hall));
    crowd.push_back(body(zv::npcKind, at(-30.0f, 0.0f), 2, hall));
    struct Post {
        float ahead, aside, width;
    };
    const std::vector<Post> cases[] = {
        {},
        // The nearest foe's line.
        {{7.0f, 0.0f, 0.6f}},
        // The whole first row, then the first three rows.
        {{12.0f, 0.0f, 24.0f}},
        {{12.0f, 0.0f, 24.0f}, {22.0f, -6.0f, 30.0f}, {34.0f, 0.0f, 30.0f}},
        // Everything ahead.
        {{8.0f, 0.0f, 60.0f}},
    };
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        std::vector<NxActor*> walls;
        for (const Post& post : cases[k]) {
            const Vector4 p = at(post.ahead, post.aside);
            walls.push_back(box(p.x, p.y, p.z, std::fabs(side.x) * post.width + 0.6f, 10.0f,
                                std::fabs(side.z) * post.width + 0.6f));
        }
        const bool walked = eye.update(true, false);
        const zv::Object* walkedSeen = eye.getSeen().get();
        const float walkedScore = eye.bestScore;
        const std::int32_t walkedCount = eye.getSeenCount();
        {
            const zv::SightIndexPass pass;
            EXPECT_EQ(eye.update(true, false), walked) << k;
        }
        EXPECT_EQ(eye.getSeen().get(), walkedSeen) << k;
        EXPECT_EQ(eye.bestScore, walkedScore) << k;
        EXPECT_EQ(eye.getSeenCount(), walkedCount) << k;
        for (NxActor* wall : walls)
            zv::releaseActor(wall);
    }
    const zv::SightIndexPass pass;
    ASSERT_TRUE(eye.update(true, false));
    EXPECT_EQ(eye.getSeen().get(), crowd[3].get()) << "the foe straight ahead in the first row";
    crowd.back()->setPosition(at(10.0f, 0.0f));
    ASSERT_TRUE(eye.update(true, false));
    EXPECT_EQ(eye.getSeen().get(), crowd.back().get()) << "set down nearer during the pass";
    const Ref<TestCharacter> newcomer = body(zv::npcKind, at(6.0f, 0.5f), 2, hall);
    ASSERT_TRUE(eye.update(true, false));
    EXPECT_EQ(eye.getSeen().get(), newcomer.get()) << "joined the room during the pass";
}


// Bodies move between passes without being set down (the physics carries
// them, and the frame reads them back): every pass looks at the crowd where
// it stands then, on both sides of the cell lines through the origin.
TEST_F(VisionTest, EachPassOfTheBrainsIndexSeesTheCrowdWhereItNowStands) {
    auto at = [&](float ahead, float aside) { return alongAndAside(ahead, aside); };
    // Four rows of five foes, 30 to 48 ahead, 5 apart across the eye's line.
    std::vector<Ref<TestCharacter>> crowd;
    for (int row = 0; row < 4; ++row)
        for (int column = -2; column <= 2; ++column)
            crowd.push_back(body(zv::npcKind, at(30.0f + 6.0f * static_cast<float>(row), 5.0f * static_cast<float>(column)),
                                 2, hall));
    struct Move {
        const char* what;
        std::size_t who;
        float ahead, aside;
    };
    const Move moves[] = {
        {"stays", 0, 0.0f, 0.0f},
        {"the farthest comes nearest, left of the line", 19, 12.0f, -1.5f},
        {"then to the right", 19, 12.0f, 1.5f},
        {"then back behind the others", 19, 60.0f, 0.0f},
        {"a flank foe steps in front", 5, 20.0f, -0.5f},
    };
    for (const Move& move : moves) {
        if (move.ahead > 0.0f)
            carry(crowd[move.who], at(move.ahead, move.aside));
        ASSERT_TRUE(eye.update(true, false)) << move.what;
        const zv::Object* walkedSeen = eye.getSeen().get();
        const float walkedScore = eye.bestScore;
        {
            const zv::SightIndexPass pass;
            ASSERT_TRUE(eye.update(true, false)) << move.what;
        }
        EXPECT_EQ(eye.getSeen().get(), walkedSeen) << move.what;
        EXPECT_EQ(eye.bestScore, walkedScore) << move.what;
        EXPECT_EQ(eye.getSeenCount(), 20) << move.what;
    }
    EXPECT_EQ(eye.getSeen().get(), crowd[5].get());
}

// From pass to pass the index follows the crowd: a step that stays inside
// its cell still changes how near that cell reaches, a character leaving
// while another joins leaves the list as long as it was, and one only
// raised on his spot is still scored where he now is.
TEST_F(VisionTest, TheBrainsIndexFollowsStepsWithinACellAndChangesOfTheList) {
    auto at = [&](float ahead, float aside) { return alongAndAside(ahead, aside); };
    // Off the cell lines whichever way the eye looks: the flank foe 30
    // ahead and 10 aside (score about 0.70), the centre foe 39 ahead (about
    // 0.67) in another cell, with room to step to 33 (about 0.72) without
    // leaving it. Six more stand far behind, out of sight, to make a crowd.
    Ref<TestCharacter> flank = body(zv::npcKind, at(30.0f, 10.0f), 2, hall);
    Ref<TestCharacter> centre = body(zv::npcKind, at(39.0f, 2.0f), 2, hall);
    std::vector<Ref<TestCharacter>> behind;
    for (int k = 0; k < 6; ++k)
        behind.push_back(body(zv::npcKind, at(-60.0f, 3.0f * static_cast<float>(k)), 2, hall));
    Ref<TestCharacter> newcomer;
    struct Step {
        const char* what;
        std::function<void()> act;
        const Ref<TestCharacter>* seen;
    };
    const Step steps[] = {
        {"as placed", [] {}, &flank},
        {"the centre foe steps nearer inside his cell",
         [&] { carry(centre, at(33.0f, 2.0f)); }, &centre},
        {"he leaves and a newcomer takes his first place",
         [&] {
             centre->leaveRooms();
             newcomer = body(zv::npcKind, at(39.0f, 2.0f), 2, hall);
         },
         &flank},
        {"the newcomer steps nearer", [&] { carry(newcomer, at(33.0f, 2.0f)); },
         &newcomer},
        // Set down on the same spot of the ground, high above it: the index
        // keeps his cell, and the eye looks up at him, less well than at
        // the flank foe.
        {"the newcomer is lifted where he stands",
         [&] { newcomer->setPosition(newcomer->getPosition() + Vector4(0.0f, 15.0f, 0.0f, 0.0f)); }, &flank},
    };
    for (const Step& step : steps) {
        step.act();
        ASSERT_TRUE(eye.update(true, false)) << step.what;
        const float walkedScore = eye.bestScore;
        EXPECT_EQ(eye.getSeen().get(), step.seen->get()) << step.what << ": the walk";
        {
            const zv::SightIndexPass pass;
            ASSERT_TRUE(eye.update(true, false)) << step.what;
        }
        EXPECT_EQ(eye.getSeen().get(), step.seen->get()) << step.what << ": the index";
        EXPECT_EQ(eye.bestScore, walkedScore) << step.what;
    }
}

// A foe killed, set down elsewhere, hidden or gone from the room after the
// index was brought up to date in a pass is seen as he now is by the next
// look in the same pass, as the walk over every character sees him.
TEST_F(VisionTest, TheBrainsIndexSeesAFoeKilledMovedHiddenOrGoneDuringThePass) {
    auto at = [&](float ahead, float aside) { return alongAndAside(ahead, aside); };
    // A file of foes straight ahead, 12 to 33 units out, each nearer one
    // the better seen; four more far behind make the room a crowd.
    std::vector<Ref<TestCharacter>> file;
    for (int k = 0; k < 8; ++k)
        file.push_back(body(zv::npcKind, at(12.0f + 3.0f * static_cast<float>(k), 0.5f), 2, hall));
    for (int k = 0; k < 4; ++k)
        body(zv::npcKind, at(-60.0f, 3.0f * static_cast<float>(k)), 2, hall);
    struct Change {
        const char* what;
        std::function<void()> act;
        std::size_t seen;
    };
    const Change changes[] = {
        {"the nearest is killed", [&] { file[0]->setHealth(0.0f); }, 1},
        {"the next is set down behind the eye, beyond its near zone",
         [&] { file[1]->setPosition(at(-20.0f, 0.5f)); }, 2},
        {"the next is set down out of range ahead", [&] { file[2]->setPosition(at(200.0f, 0.5f)); }, 3},
        {"the next hides", [&] { file[3]->getAiEntity()->setVisible(false); }, 4},
        {"the next leaves the room", [&] { file[4]->leaveRooms(); }, 5},
        {"the farthest is set down nearest", [&] { file[7]->setPosition(at(6.0f, 0.5f)); }, 7},
    };
    for (const Change& change : changes) {
        float indexScore = 0.0f;
        const zv::Object* indexSeen = nullptr;
        {
            const zv::SightIndexPass pass;
            // The first look of the pass brings the index up to date.
            ASSERT_TRUE(eye.update(true, false)) << change.what;
            change.act();
            ASSERT_TRUE(eye.update(true, false)) << change.what;
            indexSeen = eye.getSeen().get();
            indexScore = eye.bestScore;
        }
        EXPECT_EQ(indexSeen, file[change.seen].get()) << change.what << ": the index";
        ASSERT_TRUE(eye.update(true, false)) << change.what;
        EXPECT_EQ(eye.getSeen().get(), indexSeen) << change.what << ": the walk";
        EXPECT_EQ(eye.bestScore, indexScore) << change.what;
    }
}

// The index passes over cells that hold only the eye's friends standing by,
// so that a soldier behind his own side looks past it at the enemy; a
// friend who turns his attack on the eye, changes sides or is given an
// agent of the other side is seen as the walk over every character sees
// him, between passes and during one, also one who told his aim while on
// the other side. A friend stepping into another cell stays a friend to
// the index.
TEST_F(VisionTest, TheBrainsIndexPassesOverFriendsUnlessOneTurnsOnTheEye) {
    auto at = [&](float ahead, float aside) { return alongAndAside(ahead, aside); };
    // Four rows of five friends 10 to 22 ahead, two rows of five foes 40
    // and 46 ahead; one of the friends thinks for himself.
    std::vector<Ref<TestCharacter>> friends, foes;
    for (int row = 0; row < 4; ++row)
        for (int column = -2; column <= 2; ++column)
            friends.push_back(body(zv::npcKind, at(10.0f + 4.0f * static_cast<float>(row), 3.0f * static_cast<float>(column)),
                                   1, hall));
    for (int row = 0; row < 2; ++row)
        for (int column = -2; column <= 2; ++column)
            foes.push_back(body(zv::npcKind, at(40.0f + 6.0f * static_cast<float>(row), 3.0f * static_cast<float>(column)),
                                2, hall));
    const Vector4 post = at(17.0f, 1.5f);
    Ref<ThinkingBody> sergeant = enlist(placeCharacter(worldtest::adopt(new ThinkingBody), post), post, 1, hall);
    Ref<zv::AiBrain> brain = zv::AiBrain::create(sergeant.get());
    ASSERT_TRUE(brain.isValid());
    sergeant->brain = brain;
    Ref<TestCharacter> stranger = body(zv::npcKind, at(-60.0f, 0.0f), 2, hall);
    stranger->leaveRooms();
    auto aimAt = [&](const Ref<TestCharacter>& target) {
        brain->startAction(zv::actionAttack,
                           zv::AttackInit(target->getHandle(), false, false, true, false, zv::unlimitedTime));
    };
    auto aimAtEye = [&] {
        brain->startAction(zv::actionAttack, zv::AttackInit(me->getHandle(), false, false, true, false, zv::unlimitedTime));
    };
    // 8 units along x: into the next cell of the index whatever the cell lines.
    auto stepAcrossACell = [](const Ref<TestCharacter>& c) {
        carry(c, c->getPosition() + Vector4(8.0f, 0.0f, 0.0f, 0.0f));
    };
    auto newAgent = [](const Ref<TestCharacter>& c, std::uint16_t team) {
        Ref<zv::AiEntity> agent = zv::createAiEntity();
        agent->addTeam(team);
        const Vector4 p = c->getPosition();
        agent->setPosition(p.x, p.y, p.z);
        c->setAiEntity(agent);
    };
    auto changeSides = [](const Ref<ThinkingBody>& c, std::uint16_t from, std::uint16_t to) {
        c->getAiEntity()->removeTeam(from);
        c->getAiEntity()->addTeam(to);
    };
    auto turnCoat = [&] {
        friends[1]->getAiEntity()->removeTeam(1);
        friends[1]->getAiEntity()->addTeam(2);
    };
    struct Step {
        const char* what;
        std::function<void()> act;
        const zv::Object* seen;
    };
    const Step steps[] = {
        {"the friends stand by", [&] { aimAt(stranger); }, foes[2].get()},
        {"the sergeant turns on the eye", aimAtEye, sergeant.get()},
        {"and away again", [&] { aimAt(stranger); }, foes[2].get()},
        {"a friend in the first row steps into the next cell", [&] { stepAcrossACell(friends[2]); }, foes[2].get()},
        {"a friend in the first row is given an agent of the other side", [&] { newAgent(friends[1], 2); },
         friends[1].get()},
        {"and the friends' side again", [&] { newAgent(friends[1], 1); }, foes[2].get()},
        // The sergeant last told his aim from the other side: what the
        // index kept of it must not hide him among his friends.
        {"the sergeant goes over to the other side", [&] { changeSides(sergeant, 1, 2); }, sergeant.get()},
        {"turns on the eye from there", aimAtEye, sergeant.get()},
        {"and comes back to his friends still aiming at the eye", [&] { changeSides(sergeant, 2, 1); },
         sergeant.get()},
        {"and away again from among them", [&] { aimAt(stranger); }, foes[2].get()},
        {"a friend in the first row changes sides", turnCoat, friends[1].get()},
    };
    for (const Step& step : steps) {
        step.act();
        ASSERT_EQ(eye.update(true, false), step.seen != nullptr) << step.what;
        EXPECT_EQ(eye.getSeen().get(), step.seen) << step.what << ": the walk";
        const float walkedScore = eye.bestScore;
        const std::int32_t walkedCount = eye.getSeenCount();
        {
            const zv::SightIndexPass pass;
            ASSERT_TRUE(eye.update(true, false)) << step.what;
        }
        EXPECT_EQ(eye.getSeen().get(), step.seen) << step.what << ": the index";
        EXPECT_EQ(eye.bestScore, walkedScore) << step.what;
        EXPECT_EQ(eye.getSeenCount(), walkedCount) << step.what;
    }
    // Within one pass: the index built for the first look follows the
    // sergeant's turn and the change of sides back.
    aimAt(stranger);
    const zv::SightIndexPass pass;
    ASSERT_TRUE(eye.update(true, false));
    EXPECT_EQ(eye.getSeen().get(), friends[1].get()) << "the turncoat";
    friends[1]->getAiEntity()->removeTeam(2);
    friends[1]->getAiEntity()->addTeam(1);
    ASSERT_TRUE(eye.update(true, false));
    EXPECT_EQ(eye.getSeen().get(), foes[2].get()) << "back among the friends";
    newAgent(friends[1], 2);
    ASSERT_TRUE(eye.update(true, false));
    EXPECT_EQ(eye.getSeen().get(), friends[1].get()) << "given an agent of the other side during the pass";
    newAgent(friends[1], 1);
    aimAtEye();
    ASSERT_TRUE(eye.update(true, false));
    EXPECT_EQ(eye.getSeen().get(), sergeant.get()) << "turned on the eye during the pass";
    sergeant->brain = {};
}

} // namespace
} // namespace aitest

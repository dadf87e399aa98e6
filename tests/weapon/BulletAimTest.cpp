// The player's aim: the fire matrix's bloom and sway, each bullet's cone,
// auto-aim towards enemy NPCs by difficulty, and the tracer's placement.

#include "weapon/BulletAim.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ai/AiEntity.h"
#include "character/Character.h"
#include "core/ConsoleVariable.h"
#include "core/Random.h"
#include "core/Settings.h"

namespace {

using zv::Matrix4;
using zv::Vector4;

constexpr float pi = 3.1415927f;

// An NPC of the level standing where it is put.
class Standing : public zv::Character {
public:
    zv::ObjectKind getKind() const override { return kind; }
    Vector4 getPosition() const override { return at; }
    Vector4 at{0, 0, 0, 1};
    zv::ObjectKind kind = zv::npcKind;
};

class AutoAimTest : public testing::Test {
protected:
    void SetUp() override {
        zv::autoAimStrength(); // binds "autoaim.angle"
        angle = zv::findConsoleVariable("autoaim.angle");
        ASSERT_NE(angle, nullptr);
        keptDifficulty = zv::difficulty;
    }
    void TearDown() override {
        angle->reset();
        zv::difficulty = keptDifficulty;
        characters.clear();
    }

    // An enemy (team 4) at this many degrees to the right of straight ahead
    // (the eye at the origin looking along -z), 10 units away.
    zv::Ref<Standing> npcAt(float degrees, std::uint16_t team = 4, float health = 50.0f) {
        zv::Ref<Standing> npc(new Standing);
        const float a = degrees * pi / 180.0f;
        npc->at = Vector4(10.0f * std::sin(a), 0.0f, -10.0f * std::cos(a), 1.0f);
        npc->description.maxHealth = 100.0f;
        npc->description.health = health;
        zv::Ref<zv::AiEntity> agent = zv::createAiEntity();
        agent->addTeam(team);
        npc->setAiEntity(agent);
        characters.append(npc);
        return npc;
    }
    bool aim(Matrix4& m, float minimumAngle = 0.0f) {
        return zv::applyAutoAim(m, minimumAngle, characters, playerTeam);
    }
    // Degrees the matrix's forward turned to the right of -z.
    static float yawRight(const Matrix4& m) { return std::atan2(-m.M[8], m.M[10]) * 180.0f / pi; }

    zv::ConsoleVariableBase* angle = nullptr;
    std::uint32_t keptDifficulty = 1;
    zv::Array<zv::Ref<zv::Object>> characters;
    std::uint16_t playerTeam = 1;
};

TEST_F(AutoAimTest, TheConeWidensWithEaseAndVanishesOnTheHardestDifficulty) {
    const struct {
        std::uint32_t difficulty;
        float ownAngle;
        float npcDegrees;
        bool aims;
    } cases[] = {
        {0, 0.0f, 3.1f, true},   // 2 x 1.6 = 3.2 degrees
        {0, 0.0f, 3.3f, false},
        {1, 0.0f, 0.7f, true},   // 0.5 x 1.6 = 0.8 degrees
        {1, 0.0f, 0.9f, false},
        {1, 5.0f, 4.9f, true},   // the weapon's own angle is the larger
        {2, 0.0f, 0.1f, false},  // never on the hardest
        {2, 45.0f, 0.1f, false}, // whatever the weapon's angle
        {7, 45.0f, 0.1f, false}, // beyond the hardest counts as the hardest
    };
    for (const auto& c : cases) {
        zv::difficulty = c.difficulty;
        characters.clear();
        npcAt(c.npcDegrees);
        Matrix4 m;
        EXPECT_EQ(aim(m, c.ownAngle), c.aims) << c.difficulty << " " << c.npcDegrees;
        if (c.aims)
            EXPECT_NEAR(yawRight(m), c.npcDegrees, 0.01f) << c.difficulty << " " << c.npcDegrees;
        else
            EXPECT_EQ(yawRight(m), 0.0f);
    }
    zv::difficulty = 0;
    EXPECT_GE(zv::autoAimStrength(), 3.2f);
    ASSERT_TRUE(angle->setFromString("3"));
    EXPECT_FLOAT_EQ(zv::autoAimStrength(), 6.0f);
}

TEST_F(AutoAimTest, OnlyLivingEnemyNpcsAreChosenAndTheBestInLineWins) {
    zv::difficulty = 0;
    npcAt(0.5f, 1);                        // a friend, best in line
    npcAt(0.6f, 4, 0.0f);                  // dead
    npcAt(0.7f)->kind = zv::playerKind;    // not an NPC
    npcAt(2.0f);
    npcAt(1.0f);                           // the best of the rest
    npcAt(-3.0f);
    Matrix4 m;
    ASSERT_TRUE(aim(m));
    EXPECT_NEAR(yawRight(m), 1.0f, 0.01f);

    // Two equally in line: the earlier one in the list wins.
    characters.clear();
    npcAt(-2.0f);
    npcAt(2.0f);
    Matrix4 tie;
    ASSERT_TRUE(aim(tie));
    EXPECT_NEAR(yawRight(tie), -2.0f, 0.01f);
}

TEST_F(AutoAimTest, AnNpcExactlyAtTheConeLimitIsNotChosen) {
    zv::difficulty = 0;
    const float cosLimit = std::cos(3.2f * pi / 180.0f);
    // Bisect the NPC's sideways offset until its alignment is the limit to
    // the last bit, as the aim computes it. Rounding lets the alignment skip
    // some values at one distance, so several distances are tried.
    const auto alignment = [](float px, float pz) {
        Vector4 to(px, 0.0f, -pz, 0.0f);
        to.normalize();
        return -to.z;
    };
    float x = 0.0f, z = 0.0f;
    bool found = false;
    for (int step = 0; step < 40 && !found; ++step) {
        z = 10.0f + 0.37f * static_cast<float>(step);
        float lo = 0.0f, hi = z;
        for (int i = 0; i < 200 && !found; ++i) {
            x = 0.5f * (lo + hi);
            const float a = alignment(x, z);
            found = a == cosLimit;
            (a > cosLimit ? lo : hi) = x;
        }
        for (int k = 0; k < 400 && !found; ++k) {
            x = lo = std::nextafter(lo, z);
            found = alignment(x, z) == cosLimit;
        }
    }
    ASSERT_TRUE(found);
    zv::Ref<Standing> npc = npcAt(0.0f);
    npc->at = Vector4(x, 0.0f, -z, 1.0f);
    Matrix4 m;
    EXPECT_FALSE(aim(m));
    npc->at.x = 0.999f * x;
    EXPECT_TRUE(aim(m));
}

TEST_F(AutoAimTest, TheTurnIsSidewaysAndKeepsThePitchAndTheEye) {
    zv::difficulty = 0;
    npcAt(2.0f)->at.y = 0.2f;
    Matrix4 m;
    m.rotateAboutAxis(1.0f, 0); // raised a degree
    m.M[12] = 0.0f;
    const float pitchBefore = m.M[9];
    ASSERT_TRUE(aim(m));
    EXPECT_NEAR(m.M[9], pitchBefore, 1e-4f);
    EXPECT_NEAR(yawRight(m), 2.0f, 0.01f);
    // Still a rotation with the eye where it was.
    const Vector4 x(m.M[0], m.M[1], m.M[2], 0), y(m.M[4], m.M[5], m.M[6], 0), z(m.M[8], m.M[9], m.M[10], 0);
    EXPECT_NEAR(x.length(), 1.0f, 1e-5f);
    EXPECT_NEAR(y.length(), 1.0f, 1e-5f);
    EXPECT_NEAR(x.x * z.x + x.y * z.y + x.z * z.z, 0.0f, 1e-5f);
    EXPECT_NEAR(y.y, std::cos(1.0f * pi / 180.0f), 1e-4f);
    EXPECT_EQ(m.M[12], 0.0f);
    EXPECT_EQ(m.M[15], 1.0f);
}

TEST(BulletConeTest, TheDrawsFollowTheirOrderAndTheConeStaysInsideItsAngle) {
    // A fixed seed: the bloom's two draws turn the matrix, the aimed shot
    // with iron-sight bob draws none.
    zv::globalRandom.state = 1234u;
    zv::RandomGenerator copy(1234u);
    Matrix4 bloomed;
    zv::spreadFireMatrix(bloomed, 4.0f, false, 1.0f, 1.0f);
    const float u1 = copy.nextFloat(), u2 = copy.nextFloat();
    EXPECT_EQ(zv::globalRandom.state, copy.state);
    Matrix4 expected;
    expected.rotateAboutAxis(u1 * 360.0f, 2);
    expected.rotateAboutAxis(std::sqrt(u2) * 4.0f, 0);
    for (int k = 0; k < 16; ++k)
        EXPECT_FLOAT_EQ(bloomed.M[k], expected.M[k]) << k;

    Matrix4 swayed;
    zv::spreadFireMatrix(swayed, 4.0f, true, 2.0f, -1.0f);
    EXPECT_EQ(zv::globalRandom.state, copy.state) << "an iron-sight shot draws nothing";
    Matrix4 sway;
    sway.rotateAboutAxis(2.0f, 1);
    sway.rotateAboutAxis(-1.0f, 0);
    for (int k = 0; k < 16; ++k)
        EXPECT_FLOAT_EQ(swayed.M[k], sway.M[k]) << k;

    // Without spread a bullet draws nothing and flies straight ahead from
    // the eye; with it two draws, and it stays inside the cone (the angle's
    // sine clamped, so even a cone beyond a right angle gives a direction).
    const Vector4 eye(1.0f, 2.0f, 3.0f, 1.0f);
    Matrix4 ahead;
    ahead.M[12] = 50.0f;
    const zv::Ray straight = zv::bulletRay(eye, ahead, 0.0f);
    EXPECT_EQ(zv::globalRandom.state, copy.state);
    EXPECT_EQ(straight.origin.x, 1.0f);
    EXPECT_EQ(straight.direction.z, -1.0f);
    for (const float spread : {2.0f, 30.0f, 57.3f, 90.0f, 180.0f, 1.0e6f}) {
        for (int i = 0; i < 200; ++i) {
            const zv::Ray ray = zv::bulletRay(eye, ahead, spread);
            copy.nextFloat();
            copy.nextFloat();
            ASSERT_EQ(zv::globalRandom.state, copy.state);
            ASSERT_TRUE(std::isfinite(ray.direction.x) && std::isfinite(ray.direction.y) &&
                        std::isfinite(ray.direction.z))
                << spread;
            EXPECT_NEAR(ray.direction.length(), 1.0f, 1e-5f);
            // The cone's angle is taken as the sine of the deviation.
            const float off = std::acos(std::min(-ray.direction.z, 1.0f)) * 180.0f / pi;
            const float widest = std::asin(std::min(spread * pi / 180.0f, 1.0f)) * 180.0f / pi;
            EXPECT_LE(off, widest + 0.01f) << spread;
        }
    }
}

TEST(TracerTest, TheTracerLooksAlongTheBulletFromTheMuzzle) {
    Vector4 dir(0.6f, 0.0f, -0.8f, 0.0f);
    const Matrix4 t = zv::tracerMatrix(dir, Vector4(1, 2, 3, 1), 1.0f);
    EXPECT_FLOAT_EQ(-t.M[8], 0.6f);
    EXPECT_FLOAT_EQ(-t.M[10], -0.8f);
    EXPECT_FLOAT_EQ(t.M[0], -0.8f); // (0, 1, 0) x dir
    EXPECT_FLOAT_EQ(t.M[2], -0.6f);
    EXPECT_FLOAT_EQ(t.M[12], 1.0f);
    EXPECT_FLOAT_EQ(t.M[14], 3.0f);
    EXPECT_FLOAT_EQ(t.M[15], 1.0f);
}

} // namespace

// Explosion blasts and effect starts as the player meets them: the
// deafening, rattle and kick of a nearby blast, its share of the damage,
// the outright kill of a close blast that nothing shields, and the view
// shake of an effect object.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "character/DamageInfo.h"
#include "effects/EffectObject.h"
#include "effects/ExplosionBlast.h"
#include "render/RenderGlobals.h"
#include "tests/character/PlayerFixture.h"
#include "world/WorldDraw.h"

namespace {

using zv::Vector4;

// A player that keeps the hits it takes instead of taking them.
class RecordingPlayer : public zv::Player {
public:
    void applyDamage(zv::DamageInfo& damage, void* result) override {
        (void)result;
        hits.push_back(damage);
    }
    std::vector<zv::DamageInfo> hits;
};

class BlastOnPlayerTest : public playertest::PlayerFixture {
protected:
    void TearDown() override {
        zv::startSoundFade(1.0f, 0.0f, 0.0f);
        zv::updateSoundFade(1.0f);
        PlayerFixture::TearDown();
    }
    zv::Ref<RecordingPlayer> makeRecordingPlayer() {
        zv::Ref<RecordingPlayer> p = worldtest::adopt(new RecordingPlayer);
        const float angles[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        EXPECT_TRUE(p->init(Vector4(0.0f, 1.5f, 0.0f, 1.0f), angles));
        p->addToLevel();
        settle(*p, 10);
        return p;
    }
    // The blast centre at the given distance from the player's bounding
    // sphere, level with its centre, along x.
    static Vector4 centreAt(const zv::Player& p, float surface) {
        return p.centre + Vector4(surface + p.radius, 0.0f, 0.0f, 0.0f);
    }
};

TEST_F(BlastOnPlayerTest, ANearBlastDeafensRattlesAndKicksAndHurtsAThird) {
    struct Case {
        float surface;
        float f;
        bool deafened;
    } cases[] = {
        {5.0f, 0.646447f, false}, // 1 - sqrt(25 / 200): no fade, no ear ring
        {1.0f, 0.929289f, true},  // 1 - sqrt(1 / 200): fade over 9.29 s back
        {14.5f, 0.0f, false},     // beyond sqrt(2) r: nothing at all
    };
    zv::Ref<RecordingPlayer> p = makeRecordingPlayer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.surface);
        p->hits.clear();
        zv::startSoundFade(1.0f, 0.0f, 0.0f);
        zv::updateSoundFade(1.0f);
        p->viewSway.springVelocity[0] = 0.0f;
        const float pitch = p->viewAngles[0], yaw = p->viewAngles[1];
        const Vector4 centre = centreAt(*p, c.surface);
        // Which side of the eye the blast lies on picks the kick's range.
        const zv::Matrix4 eye = p->getEyeMatrix();
        const Vector4 o = p->centre - centre;
        const bool behindAxis = eye.M[0] * o.x + eye.M[1] * o.y + eye.M[2] * o.z < 0.0f;
        zv::DamageInfo damage;
        damage.amount = 100.0f;
        zv::ExplosionBlast(centre, 10.0f, damage, false, 1.0f, false);
        EXPECT_EQ(zv::soundFadeActive(), c.deafened);
        if (c.f == 0.0f) {
            EXPECT_TRUE(p->hits.empty());
            EXPECT_EQ(p->viewAngles[0], pitch);
            continue;
        }
        // The rattle of 30 sqrt(f), through the same spring.
        zv::ViewSway expected;
        expected.addRattle(30.0f * std::sqrt(c.f));
        EXPECT_NEAR(p->viewSway.springVelocity[0], expected.springVelocity[0], 1e-3f);
        // A kick of -25f to 5f, or 5f to 25f on the other side.
        const float kick = p->viewAngles[0] - pitch;
        EXPECT_GE(kick, (behindAxis ? -25.0f : 5.0f) * c.f - 1e-3f);
        EXPECT_LE(kick, (behindAxis ? 5.0f : 25.0f) * c.f + 1e-3f);
        EXPECT_LE(std::fabs(p->viewAngles[1] - yaw), 5.0f * c.f + 1e-3f);
        ASSERT_EQ(p->hits.size(), 1u);
        const float falloff = 1.0f - 0.7f * c.surface / 10.0f;
        EXPECT_NEAR(p->hits[0].amount, 0.3f * 100.0f * falloff * falloff, 1e-3f); // 12.675 at 5
        EXPECT_EQ(p->hits[0].type, zv::damageExplosive);
    }
}

TEST_F(BlastOnPlayerTest, ACloseBlastKillsOutrightUnlessSomethingShields) {
    zv::Ref<RecordingPlayer> p = makeRecordingPlayer();
    zv::DamageInfo damage;
    damage.amount = 30.0f;
    zv::Object* attacker = p.get();
    damage.attacker = attacker;
    // 14 from the surface, beyond the radius: only the kill can reach him.
    const Vector4 centre = centreAt(*p, 14.0f);
    zv::ExplosionBlast(centre, 5.0f, damage, false, 1.0f, false);
    EXPECT_TRUE(p->hits.empty()) << "without the kill flag";
    zv::ExplosionBlast(centre, 5.0f, damage, false, 1.0f, true);
    ASSERT_EQ(p->hits.size(), 1u);
    EXPECT_EQ(p->hits[0].type, zv::damageCockPunch);
    EXPECT_NEAR(p->hits[0].amount, 2.0f * (p->description.maxHealth + 0.1f), 1e-3f);
    EXPECT_EQ(p->hits[0].attacker, nullptr);
    EXPECT_EQ(damage.attacker, attacker) << "the caller's record keeps its source";
    // A wall beyond the player on the line from the centre through his eye.
    box(p->centre.x - 6.0f, p->centre.y, p->centre.z, 0.5f, 5.0f, 5.0f);
    p->hits.clear();
    zv::ExplosionBlast(centre, 5.0f, damage, false, 1.0f, true);
    EXPECT_TRUE(p->hits.empty());
}

TEST_F(BlastOnPlayerTest, AnEffectShakesTheViewWithinItsRadiusUpToFour) {
    zv::Ref<RecordingPlayer> p = makeRecordingPlayer();
    folder.write("base/effect/shake.eff", "CameraShake 3\nShake { Radius 10 }\n");
    zv::Ref<zv::EffectObject> effect = zv::EffectObject::createFromFile("base/effect/shake.eff", false);
    ASSERT_TRUE(effect.isValid());
    worldtest::madeObjects().push_back(effect);
    effect->addToLevel();
    struct Case {
        float cameraX;
        float rattle;
    } cases[] = {{3.0f, 4.0f}, {9.99f, 4.0f}, {10.0f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cameraX);
        // The start point drops to the floor's top at y = 0.
        zv::setCameraPosition(Vector4(c.cameraX, 0.0f, 0.0f, 1.0f));
        p->viewSway.springVelocity[0] = 0.0f;
        effect->activate();
        zv::ViewSway expected;
        if (c.rattle > 0.0f)
            expected.addRattle(c.rattle);
        EXPECT_NEAR(p->viewSway.springVelocity[0], expected.springVelocity[0], 1e-4f);
    }
}

} // namespace

/*
 * Exercises the path from a bullet hit to what it leaves behind: a squib picked by material,
 * damage type and distance, a decal on the surface, and a blood splat on a wall behind a body. The
 * base fixture writes small effect files, loads the impact table from them and fills the decal
 * slots by hand, so each test can tell from a running copy or a live count what a hit did. The
 * splat tests add a physics world with a wall mesh for the ray and the triangle query to find.
 * Table, decal systems and settings are globals, so the fixture sets them up before each test and
 * frees the impacts afterwards.
 */
#include "effects/Impacts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "../physics/PhysicsFixture.h"
#include "EffectFixture.h"
#include "character/DamageInfo.h"
#include "core/ConsoleVariable.h"
#include "core/LogChannel.h"
#include "effects/Squib.h"
#include "physics/PhysicsWorld.h"
#include "physics/Raycast.h"
#include "render/RenderGlobals.h"
#include "scene/VisibleSet.h"
#include "tests/support/LogCapture.h"

namespace {

namespace pm = zv::pmaterial;
using zv::PSystem;
using zv::Ref;
using zv::Vector4;

// The impact effects by the names the table uses, each starting one system
// named after its file, so a test can tell which effect a hit started.
const char* const effectNames[] = {
    "dirt",         "shotgundirt",      "glow",         "metal",           "shotgunmetal",        "metalglow",
    "wood",         "shotgunwood",      "burn",         "blood",           "distantblood",        "shotgunblood",
    "water",        "shotgunwater",     "boil",         "concrete",        "shotgunconcrete",     "concreteglow",
    "glass",        "shotgunglass",     "cloth",        "shotguncloth",    "playerblood",         "shotgunplayerblood",
    "forcefield",   "headblood",        "distantheadblood", "shotgunheadblood", "punch"};

class ImpactsTest : public zv::test::EffectTest {
protected:
    void SetUp() override {
        EffectTest::SetUp();
        for (const char* name : effectNames) {
            // Each .pfx names the .part of the same name, so the system a squib starts gives away
            // which effect was chosen; effectOf relies on this pairing.
            folder.write(std::string("base/particle/impact/") + name + ".part", zv::test::shortBurst);
            folder.write(std::string("base/particle/impact/") + name + ".pfx",
                         std::string("System base/particle/impact/") + name + ".part CacheSize 4");
        }
        // The table's squibs take their effects from the files just written, so loading has to
        // follow the loop above.
        pm::loadImpactTables();
        // Decal systems of their own, with the surface frame arrays.
        for (int slot = 0; slot < pm::decalSlotCount; ++slot) {
            // Wood and metal are left out here because they share the concrete system, which
            // exists only once this loop has run.
            if (slot == pm::decalWood || slot == pm::decalMetal)
                continue;
            // Count 4 sets the room for decals: a fifth one in the same slot finds no place, which
            // the test of the full system depends on.
            Ref<PSystem> system = PSystem::parse("Count 4 FlatSprite Size 2 GenerationRate -1", "decal.part", false);
            // The added attributes give the system its normal, tangent and binormal arrays;
            // lastLaid reads all three, so without them it would index arrays that the parsed text
            // did not ask for.
            system->layout(4, system->attributeFlags | zv::AttrNormal | zv::AttrTangent | zv::AttrBinormal);
            system->activate();
            pm::decalSystems[slot] = system;
        }
        pm::decalSystems[pm::decalWood] = pm::decalSystems[pm::decalConcrete];
        pm::decalSystems[pm::decalMetal] = pm::decalSystems[pm::decalConcrete];
        // With the camera at the origin, a hit at (0, 0, d) lies d units away, so the tests choose
        // the near or far effect through the z of the hit alone.
        zv::setCameraPosition(Vector4(0, 0, 0, 1));
        // Brings back the default settings, so the debug switch one test turns on does not carry
        // over to the next.
        pm::impactSettings = pm::ImpactSettings();
    }
    void TearDown() override {
        // The impacts go before the base fixture takes down what it set up for the effects they
        // hold.
        pm::freeImpacts();
        EffectTest::TearDown();
    }

    // The file the squib's effect came from, by the system it starts.
    static std::string effectOf(const Ref<zv::Squib>& squib) {
        // A null squib, where the table has no entry, and a squib that exists but has no effect
        // give different words, because the tests expect both and must tell them apart.
        if (squib.isNull())
            return "(none)";
        if (squib->getEffect().isNull())
            return "(empty)";
        // Cuts the bare name out of the path. For "base/particle/impact/wood.part" the last slash
        // is at 20 and the size is 30, so 30 - 20 - 6 = 4 characters remain, the 6 being the slash
        // and ".part"; the result is "wood.pfx".
        const std::string& part = squib->getEffect()->entries[0].systemName;
        return part.substr(part.rfind('/') + 1, part.size() - part.rfind('/') - 6) + ".pfx";
    }
    // Wood, metal and concrete share one system, so a decal laid for one of them raises the count
    // of all three.
    static std::uint32_t liveDecals(int slot) {
        return pm::decalSystems[slot]->alive;
    }
    static zv::DamageInfo damageOf(std::uint32_t type) {
        zv::DamageInfo d;
        d.type = type;
        return d;
    }
    static void clearCopies() {
        // Ends the running copies of all effects in the table, so that startedEffect sees only
        // what a later hit starts. Null squibs and squibs without an effect are passed over.
        for (auto& byType : pm::impactTable)
            for (auto& byDistance : byType)
                for (Ref<zv::Squib>& squib : byDistance)
                    if (squib.isValid() && squib->getEffect().isValid())
                        squib->getEffect()->clearInstances();
    }
    // The effect that holds a running copy after a hit; "(none)" when no
    // effect of the table started one.
    static std::string startedEffect() {
        // If several effects are running, the last one in table order wins, so a test that makes
        // several hits has to call clearCopies between them.
        std::string found = "(none)";
        for (auto& byType : pm::impactTable)
            for (auto& byDistance : byType)
                for (Ref<zv::Squib>& squib : byDistance)
                    if (squib.isValid() && squib->getEffect().isValid() && squib->getEffect()->instances.count > 0)
                        found = effectOf(squib);
        return found;
    }
};

TEST_F(ImpactsTest, TheTableHoldsFortyEightSquibsTwoOfThemEmpty) {
    int filled = 0, empty = 0;
    for (auto& byType : pm::impactTable)
        for (auto& byDistance : byType)
            for (Ref<zv::Squib>& squib : byDistance)
                if (squib.isValid()) {
                    ++filled;
                    // An empty squib is a valid entry with neither effect nor sounds, so it counts
                    // in both totals: of the 48 entries, 46 have something to show or play.
                    empty += squib->getEffect().isNull() && squib->getSounds().isNull() ? 1 : 0;
                }
    EXPECT_EQ(filled, 48);
    EXPECT_EQ(empty, 2);
    // These two materials have no squib at all, not even an empty one, for any damage type at
    // either distance.
    for (std::uint32_t m : {pm::None, pm::Silent})
        for (std::uint32_t t = 0; t < pm::damageTypeCount; ++t)
            EXPECT_TRUE(pm::impactTable[m][t][0].isNull() && pm::impactTable[m][t][1].isNull());
}

TEST_F(ImpactsTest, TheSquibIsChosenByMaterialDamageAndDistance) {
    struct Case {
        std::uint16_t material;
        std::uint32_t type;
        bool far;
        const char* effect;
    } cases[] = {
        {pm::Concrete, 1, false, "shotgunconcrete.pfx"},
        {pm::Concrete, 10, false, "concrete.pfx"},
        {pm::Concrete, 13, false, "concrete.pfx"},
        {pm::Concrete, 14, false, "concrete.pfx"},
        {pm::Concrete, 400, false, "concrete.pfx"},
        {pm::Flesh, 0, true, "distantblood.pfx"},
        {pm::Flesh, 1, true, "shotgunblood.pfx"},
        {pm::Metal, 0, true, "metal.pfx"},
        {pm::Flesh, 4, false, "(empty)"},
        {pm::Head, 4, false, "punch.pfx"},
        {pm::Head, 3, true, "distantheadblood.pfx"},
        {pm::Glass, 11, false, "(empty)"},
        {pm::Future, 11, false, "forcefield.pfx"},
        {pm::Silent, 0, false, "(none)"},
        {pm::None, 0, false, "(none)"},
        {13, 0, false, "(none)"},
        {65535, 2, false, "(none)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(effectOf(pm::selectSquib(c.material, c.type, c.far)), c.effect)
            << pm::materialName(c.material) << " type " << c.type << (c.far ? " far" : " near");
    // Unlike an empty squib, this one does have an effect; only its sounds are missing.
    EXPECT_TRUE(pm::impactTable[pm::Head][4][0]->getSounds().isNull()) << "the punch is silent";
}

TEST_F(ImpactsTest, AHitBeyondTheFarDistanceUsesTheFarEffect) {
    // The limit itself still counts as near: 100 gives the near effect, and only a greater
    // distance the far one.
    struct Case {
        float distance;
        const char* effect;
    } cases[] = {{150.0f, "distantblood.pfx"}, {100.0f, "blood.pfx"}, {99.0f, "blood.pfx"}};
    for (const Case& c : cases) {
        // Without this the copy started at 150 could still be running at 100, and startedEffect
        // might report it in place of the new one.
        clearCopies();
        pm::handleBulletHit(damageOf(0), Ref<zv::Object>(), pm::Flesh, Vector4(0, 0, 1, 0),
                            Vector4(0, 0, c.distance, 1), Vector4(0, 0, -1, 0), false);
        EXPECT_EQ(startedEffect(), c.effect) << c.distance;
    }
}

// A force-field hit shows its squib half a unit back toward the shooter,
// along the surface normal.
TEST_F(ImpactsTest, AShieldHitStandsBackAlongTheBullet) {
    // The bullet flies along z while the normal points along y, so the two directions can be told
    // apart in the matrix: the step back shows in z, the orientation in the y axis.
    pm::handleBulletHit(damageOf(0), Ref<zv::Object>(), pm::Future, Vector4(0, 0, 1, 0), Vector4(0, 0, 10, 1),
                        Vector4(0, 1, 0, 0), false);
    const Ref<zv::PEffect>& effect = pm::impactTable[pm::Future][0][0]->getEffect();
    ASSERT_EQ(effect->instances.count, 1u);
    const zv::Matrix4& m = effect->instances[0]->systems[0]->emitterMatrix;
    // 10 - 0.5 x 1 = 9.5 along the bullet; a step along the normal would have left z at 10.
    EXPECT_FLOAT_EQ(m.M[14], 9.5f);
    EXPECT_FLOAT_EQ(m.M[5], 1.0f) << "oriented along the normal";
    // The metal slot shares its system with concrete and wood, so a zero here rules out a decal in
    // any of the three.
    EXPECT_EQ(liveDecals(pm::decalMetal), 0u) << "force fields take no decal";
}

// Nothing of the hit is left but the destruction layer's burn: no squib,
// no decal, no ricochet (which would have drawn a random number).
TEST_F(ImpactsTest, ABurningRayOnGlassLeavesNoSquibDecalOrRicochet) {
    zv::globalRandom.state = 77;
    pm::handleBulletHit(damageOf(11), Ref<zv::Object>(), pm::Glass, Vector4(0, 0, 1, 0), Vector4(0, 0, 5, 1),
                        Vector4(0, 0, -1, 0), false);
    EXPECT_EQ(startedEffect(), "(none)");
    EXPECT_EQ(liveDecals(pm::decalGlass), 0u);
    EXPECT_EQ(zv::globalRandom.state, 77u);
}

TEST_F(ImpactsTest, MaterialsBeyondTheTableDoNothing) {
    zv::globalRandom.state = 5;
    for (std::uint16_t material : {std::uint16_t(13), std::uint16_t(200), std::uint16_t(0)})
        pm::handleBulletHit(damageOf(0), Ref<zv::Object>(), material, Vector4(0, 0, 1, 0), Vector4(0, 0, 5, 1),
                            Vector4(0, 0, -1, 0), false);
    // One check after the loop covers all three materials, since nothing clears or steps the
    // effects between the hits; the same goes for the random state below.
    EXPECT_EQ(startedEffect(), "(none)");
    EXPECT_EQ(zv::globalRandom.state, 5u);
    EXPECT_STREQ(pm::materialName(13), "???");
}

TEST_F(ImpactsTest, AMovingTargetGetsItsSquibButNoHole) {
    pm::handleBulletHit(damageOf(0), Ref<zv::Object>(), pm::Wood, Vector4(0, 0, 1, 0), Vector4(0, 0, 5, 1),
                        Vector4(0, 0, -1, 0), true);
    EXPECT_EQ(startedEffect(), "wood.pfx");
    EXPECT_EQ(liveDecals(pm::decalWood), 0u);
    // The same hit with the last argument false lays the hole, so that flag alone made the
    // difference; the count goes from 0 to 1.
    pm::handleBulletHit(damageOf(0), Ref<zv::Object>(), pm::Wood, Vector4(0, 0, 1, 0), Vector4(0, 0, 5, 1),
                        Vector4(0, 0, -1, 0), false);
    EXPECT_EQ(liveDecals(pm::decalWood), 1u);
}

TEST_F(ImpactsTest, TheDebugLineNamesTheSurface) {
    zv::test::LogCapture debug(zv::debugLog);
    pm::impactSettings.debug = true;
    pm::handleBulletHit(damageOf(0), Ref<zv::Object>(), pm::Metal, Vector4(0, 0, 1, 0), Vector4(0, 0, 5, 1),
                        Vector4(0, 0, -1, 0), false);
    // Material 20 has no name of its own, yet the hit is still logged, with the fallback name.
    pm::handleBulletHit(damageOf(0), Ref<zv::Object>(), 20, Vector4(0, 0, 1, 0), Vector4(0, 0, 5, 1),
                        Vector4(0, 0, -1, 0), false);
    // The question marks are escaped because two of them followed by a quote form a trigraph,
    // which older language modes would turn into another character.
    EXPECT_EQ(debug.text(), "impact on shape with material 'Metal'\nimpact on shape with material '\?\?\?'\n");
}

// ---- Decals

struct Laid {
    // The values are copied out of the system's arrays, so a Laid stays as it was when the system
    // is reset or takes another decal.
    Vector4 corners[4];
    zv::ParticleTexCoord uv;
    zv::Vector3 normal, tangent, binormal;
};

Laid lastLaid(int slot) {
    PSystem& s = *pm::decalSystems[slot];
    // Finds the live entry with the highest index, which is the newest decal as long as entries
    // are handed out in rising order. With nothing live it falls back to entry 0, so callers first
    // check that a decal was laid.
    std::uint32_t i = 0;
    for (std::uint32_t k = 0; k < s.Count; ++k)
        if (s.isLive(k))
            i = k;
    Laid l;
    for (int c = 0; c < 4; ++c)
        l.corners[c] = Vector4(s.corners[i].corner[c].x, s.corners[i].corner[c].y, s.corners[i].corner[c].z, 1);
    l.uv = s.texCoords[i];
    l.normal = s.normals[i];
    l.tangent = s.tangents[i];
    l.binormal = s.binormals[i];
    return l;
}

TEST_F(ImpactsTest, WoodHolesSitUnturnedInCellFifteen) {
    const Vector4 at(1, 2, 3, 1), n(0, 0, 1, 0);
    ASSERT_TRUE(pm::layDecal(pm::Wood, at, n, 0));
    const Laid l = lastLaid(pm::decalWood);
    const pm::DecalCell& cell = pm::decalCell(15);
    EXPECT_FLOAT_EQ(l.uv.uLeft, 0.252f);
    EXPECT_FLOAT_EQ(l.uv.vBottom, 0.754f);
    // T = (-1, 0, 0) for a normal along z, B = n x T = (0, -1, 0); half size 1.
    const float u = cell.width, v = cell.height;
    // 0.5 x 0.118 = 0.059. The corners lie this far to either side of the centre, so along x they
    // run from 0.941 to 1.059.
    EXPECT_NEAR(cell.width, 0.5f * (0.370f - 0.252f), 1e-6f) << "wood holes are drawn at half size";
    // The centre is lifted 0.05 along the normal, from z = 3 to 3.05.
    const Vector4 c(1, 2, 3.05f, 1);
    // The corners go round from C + uT + vB over C - uT + vB and C - uT - vB to C + uT - vB. As T
    // and B point to negative x and y, the first corner is the one with the smallest x and y.
    const Vector4 expected[4] = {{c.x - u, c.y - v, c.z, 1}, {c.x + u, c.y - v, c.z, 1}, {c.x + u, c.y + v, c.z, 1},
                                 {c.x - u, c.y + v, c.z, 1}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(l.corners[k].x, expected[k].x, 1e-5f) << k;
        EXPECT_NEAR(l.corners[k].y, expected[k].y, 1e-5f) << k;
        EXPECT_NEAR(l.corners[k].z, expected[k].z, 1e-5f) << k;
    }
    EXPECT_FLOAT_EQ(l.normal.z, 1.0f);
    EXPECT_FLOAT_EQ(l.tangent.x, 1.0f) << "-T";
    EXPECT_FLOAT_EQ(l.binormal.y, 1.0f) << "-B";
}

TEST_F(ImpactsTest, ConcreteHolesTakeTheFirstEightCellsAtRandomAngles) {
    std::set<float> cellsUsed;
    std::set<int> angles;
    const Vector4 n(0, 1, 0, 0);
    for (int i = 0; i < 4; ++i) {
        // Emptying the system leaves the new decal as the only live one, so lastLaid cannot pick
        // an older hole.
        pm::decalSystems[pm::decalConcrete]->reset();
        ASSERT_TRUE(pm::layDecal(pm::Concrete, Vector4(0, 0, 0, 1), n, 0));
        const Laid l = lastLaid(pm::decalConcrete);
        bool known = false;
        for (int cell = 0; cell < 8; ++cell)
            known = known || (pm::decalCell(cell).uLeft == l.uv.uLeft && pm::decalCell(cell).vTop == l.uv.vTop);
        EXPECT_TRUE(known) << l.uv.uLeft << " " << l.uv.vTop;
        cellsUsed.insert(l.uv.uLeft);
        // The corners lie about C = position + 0.05 n.
        float sumY = 0.0f;
        for (const Vector4& corner : l.corners)
            sumY += corner.y;
        // The offsets of the four corners cancel in their mean whatever the turn, which leaves the
        // height of the centre: 0 + 0.05 x 1.
        EXPECT_NEAR(sumY / 4.0f, 0.05f, 1e-5f);
        // One edge of the square lies in the plane of x and z, as the normal is y, so its
        // direction gives the turn. Rounded to whole degrees, equal turns fall together in the
        // set.
        const Vector4 side = l.corners[0] - l.corners[1];
        angles.insert(static_cast<int>(std::round(std::atan2(side.z, side.x) * 180.0f / 3.14159265f)));
    }
    EXPECT_GT(angles.size(), 1u) << "the holes turn";
}

TEST_F(ImpactsTest, MetalHolesUseCellFourteenAndBurnsLeaveAsh) {
    ASSERT_TRUE(pm::layDecal(pm::Metal, Vector4(0, 0, 0, 1), Vector4(1, 0, 0, 0), 0));
    EXPECT_FLOAT_EQ(lastLaid(pm::decalMetal).uv.uLeft, 0.754f);
    EXPECT_FLOAT_EQ(lastLaid(pm::decalMetal).uv.vTop, 0.870f);

    struct Case {
        // A slot of -1 stands for a pair that lays nothing, so layDecal has to return false and no
        // count may change.
        std::uint16_t material;
        std::uint32_t type;
        int slot;
    } cases[] = {{pm::Dirt, 11, pm::decalAsh},   {pm::Concrete, 11, pm::decalAsh}, {pm::Dirt, 0, pm::decalDirt},
                 {pm::Glass, 0, pm::decalGlass}, {pm::Cloth, 2, pm::decalCloth},   {pm::Head, 0, pm::decalBlood},
                 {pm::Metal, 11, -1},            {pm::Water, 0, -1},               {pm::Win, 0, -1},
                 {pm::Future, 0, -1},            {pm::Silent, 0, -1},              {99, 0, -1}};
    for (const Case& c : cases) {
        std::uint32_t before[pm::decalSlotCount];
        // Decals pile up over the cases, so each one is judged by what it adds. Ash gets the most,
        // two of its four places, so no case fails for lack of room.
        for (int s = 0; s < pm::decalSlotCount; ++s)
            before[s] = liveDecals(s);
        const bool laid = pm::layDecal(c.material, Vector4(0, 0, 0, 1), Vector4(0, 0, 1, 0), c.type);
        EXPECT_EQ(laid, c.slot >= 0) << c.material << " " << c.type;
        for (int s = 0; s < pm::decalSlotCount; ++s)
            if (s != pm::decalWood && s != pm::decalMetal)
                EXPECT_EQ(liveDecals(s), before[s] + (s == c.slot ? 1u : 0u)) << c.material << " " << c.type;
    }
    // The ash of a burn keeps the full picture.
    const Laid ash = lastLaid(pm::decalAsh);
    EXPECT_EQ(ash.uv.uLeft, 0.0f);
    EXPECT_EQ(ash.uv.uRight, 1.0f);
}

TEST_F(ImpactsTest, AFullDecalSystemLaysNothing) {
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(pm::layDecal(pm::Dirt, Vector4(0, 0, 0, 1), Vector4(0, 1, 0, 0), 0));
    // The four places are taken, so the fifth decal is refused and layDecal reports it; no older
    // decal gives way.
    EXPECT_FALSE(pm::layDecal(pm::Dirt, Vector4(0, 0, 0, 1), Vector4(0, 1, 0, 0), 0));
}

// The Concrete system fills three slots; it is stepped and drawn once.
TEST_F(ImpactsTest, TheSharedDecalSystemIsSteppedAndDrawnOnce) {
    pm::layDecal(pm::Concrete, Vector4(0, 0, 0, 1), Vector4(0, 1, 0, 0), 0);
    zv::VisibleSet set;
    pm::collectImpactSystems(set);
    // Concrete, wood and metal make one entry beside dirt, ash, glass, cloth and blood. Only
    // concrete has a live decal here, so systems without one are gathered too.
    EXPECT_EQ(set.impactDecalSystems.count, 6u);
    PSystem* concrete = pm::decalSystems[pm::decalConcrete].get();
    int seen = 0;
    for (std::uint32_t i = 0; i < set.impactDecalSystems.count; ++i)
        seen += set.impactDecalSystems[i] == concrete ? 1 : 0;
    EXPECT_EQ(seen, 1);
    // One frame steps it by one frame's time, not three.
    const float before = concrete->emitTime;
    pm::updateImpacts(0.25f);
    // Stepping once per slot would have added 0.75, as the system sits in three slots.
    EXPECT_FLOAT_EQ(concrete->emitTime - before, 0.25f);
}

// ---- The splat on the wall behind a body

class SplatTest : public ImpactsTest {
protected:
    void SetUp() override {
        ImpactsTest::SetUp();
        // Starts from an empty physics world, and the threading option is set before initPhysics
        // so that the new world is created with it.
        zv::test::resetPhysics();
        zv::physxOptions.threaded = false;
        ASSERT_TRUE(zv::initPhysics());
    }
    void TearDown() override {
        zv::test::resetPhysics();
        ImpactsTest::TearDown();
    }
    // A static wall across z at that distance, made of a grid of n x n
    // squares over the size, in a group bullets hit.
    void wallAt(float z, int n, float size) {
        NxTriangleMeshDesc wall;
        // Lays (n + 1) x (n + 1) points centred on the z axis, from -size/2 to size/2 in x and y.
        // For n = 4 and size 4 that is 25 points, one unit apart. n must be at least 1, as it
        // divides.
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i)
                wall.points.insert(wall.points.end(), {size * (static_cast<float>(i) / n - 0.5f),
                                                       size * (static_cast<float>(j) / n - 0.5f), z});
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                // a is the lower left corner of the square, c the one a row above it. With n = 4,
                // j = 1 and i = 2 they are a = 7, b = 8, c = 12 and d = 13; the two triangles
                // share the diagonal from a to d.
                const std::uint32_t a = static_cast<std::uint32_t>(j * (n + 1) + i), b = a + 1,
                                    c = a + static_cast<std::uint32_t>(n + 1), d = c + 1;
                wall.triangles.insert(wall.triangles.end(), {a, b, d, a, d, c});
            }
        std::vector<std::uint8_t> bytes;
        ASSERT_TRUE(NxCookTriangleMesh(wall, bytes));
        NxPhysicsSDK& sdk = *zv::physicsSdk();
        NxTriangleMesh* mesh = sdk.createTriangleMesh(bytes.data(), bytes.size());
        ASSERT_NE(mesh, nullptr);
        NxTriangleMeshShapeDesc shape;
        shape.meshData = mesh;
        shape.group = 1;
        // The actor gets no body description, which makes it static; the triangle test's ray looks
        // for static shapes only.
        NxActorDesc actor;
        actor.shapes = {&shape};
        ASSERT_NE(zv::physicsScene()->createActor(actor), nullptr);
    }
};

TEST_F(SplatTest, AWallTenUnitsBehindTheBodyTakesTheBlood) {
    wallAt(10.0f, 1, 20.0f);
    // The bullet's direction has length 2, and the splat must still land on the wall at 10. The
    // count of one also means that the body itself, at z = 0, took no blood decal.
    pm::handleBulletHit(damageOf(0), Ref<zv::Object>(), pm::Flesh, Vector4(0, 0, 2, 0), Vector4(0, 0, 0, 1),
                        Vector4(0, 0, -1, 0), false);
    ASSERT_EQ(liveDecals(pm::decalBlood), 1u);
    float z = 0.0f;
    for (const Vector4& corner : lastLaid(pm::decalBlood).corners)
        z += corner.z / 4.0f;
    EXPECT_NEAR(z, 9.95f, 1e-3f) << "on the wall, lifted toward the body";
}

TEST_F(SplatTest, AFarWallOrABrokenSurfaceTakesNone) {
    // The first wall is coarse but too far off. The second is near enough, but 20 squares over 4
    // units are only 0.2 wide, so dozens of triangles lie within half a unit of the hit.
    struct Case {
        float z;
        int grid;
        const char* what;
    } cases[] = {{14.0f, 1, "beyond reach"}, {10.0f, 20, "more than four triangles within half a unit"}};
    for (const Case& c : cases) {
        // Each case gets a new world; otherwise the wall of the case before would still stand in
        // the ray's way.
        zv::test::resetPhysics();
        zv::physxOptions.threaded = false;
        ASSERT_TRUE(zv::initPhysics());
        wallAt(c.z, c.grid, 4.0f);
        EXPECT_FALSE(pm::splatBehind(Vector4(0, 0, 0, 1), Vector4(0, 0, 1, 0))) << c.what;
        EXPECT_EQ(liveDecals(pm::decalBlood), 0u) << c.what;
    }
    // The same dense wall at 10 but hit where its triangles are large.
    zv::test::resetPhysics();
    zv::physxOptions.threaded = false;
    ASSERT_TRUE(zv::initPhysics());
    // Squares of 2 units: around (1, 1) the half unit reaches from 0.5 to 1.5 and stays inside one
    // square, so only 2 triangles count. At the origin, where four squares meet, it would touch 6.
    wallAt(10.0f, 2, 4.0f);
    EXPECT_TRUE(pm::splatBehind(Vector4(1.0f, 1.0f, 0, 1), Vector4(0, 0, 1, 0)));
}

TEST_F(SplatTest, TheTriangleQueryReportsWhatTouchesTheBox) {
    wallAt(10.0f, 4, 4.0f); // 32 triangles of 1 x 1 squares
    NxRaycastHit hit;
    // The ray serves only to get hold of the wall's shape. Its group mask 0x8A has bit 1 set,
    // which lets in group 1, the group wallAt gives the wall.
    ASSERT_TRUE(zv::raycastClosestShapeWithin(hit, zv::Ray(Vector4(0.5f, 0.5f, 0, 1), Vector4(0, 0, 1, 0)), 20.0f,
                                              0x8A, NX_RAYCAST_SHAPE, NX_STATIC_SHAPES));
    struct Case {
        // The hit is in the middle of the square from 0 to 1. A box from 0.25 to 0.75 stays within
        // it and touches its 2 triangles; a half size of 10 takes in the whole wall, 4 x 4 x 2 =
        // 32.
        float half;
        std::uint32_t expected;
    } cases[] = {{0.25f, 2}, {10.0f, 32}};
    for (const Case& c : cases) {
        pm::NvxIndexReporter reporter;
        NxBounds3 box;
        // In z the box runs from 9 to 11, so the flat wall at 10 lies well inside and only x and y
        // decide the count.
        box.min = NxVec3(0.5f - c.half, 0.5f - c.half, 9.0f);
        box.max = NxVec3(0.5f + c.half, 0.5f + c.half, 11.0f);
        EXPECT_TRUE(hit.shape->overlapAABBTriangles(box, reporter));
        EXPECT_EQ(reporter.count, c.expected) << c.half;
    }
}

} // namespace

// A quiet table is passed over; a hit's effect is stepped and gathered until
// it ends, also from a squib written into the table directly, as tests and
// benchmarks do.
TEST_F(ImpactsTest, AHitsEffectIsSteppedUntilItEndsThenTheTableRests) {
    EXPECT_FALSE(zv::Squib::anyRunning());
    Ref<zv::Squib> own = zv::Squib::create(zv::PEffect::get("base/particle/impact/wood.pfx", false), {});
    // Replaces the entry that the hit below selects: wood, type 5, and near, since the hit is only
    // 5 units from the camera.
    pm::impactTable[pm::Wood][5][0] = own;
    auto hit = [] {
        pm::handleBulletHit(damageOf(5), Ref<zv::Object>(), pm::Wood, Vector4(0, 0, 1, 0), Vector4(0, 0, 5, 1),
                            Vector4(0, 0, -1, 0), false);
    };
    hit();
    ASSERT_EQ(own->getEffect()->instances.count, 1u);
    EXPECT_TRUE(zv::Squib::anyRunning());
    zv::VisibleSet set;
    pm::collectImpactSystems(set);
    // The system goes into one of the two lists; adding the sizes makes the check hold for either.
    EXPECT_EQ(set.particleSystems.size() + set.blurParticleSystems.size(), 1u);

    // At most 20 steps of 0.1, so a burst that never ended would fail the check below and not hang
    // the test.
    for (int frame = 0; frame < 20 && own->isRunning(); ++frame)
        pm::updateImpacts(0.1f);
    EXPECT_FALSE(own->isRunning()) << "the burst is stepped until it ends";
    EXPECT_FALSE(zv::Squib::anyRunning());
    // The set keeps what was gathered before, so it is emptied first; otherwise the old entry
    // would be counted again.
    set.clear();
    pm::collectImpactSystems(set);
    EXPECT_EQ(set.particleSystems.size() + set.blurParticleSystems.size(), 0u);

    // A running squib destroyed with the table leaves nothing listed.
    hit();
    EXPECT_TRUE(zv::Squib::anyRunning());
    pm::freeImpacts();
    EXPECT_FALSE(zv::Squib::anyRunning());
    // A step after the table is freed must find nothing to do. TearDown then calls freeImpacts a
    // second time, so that call has to work on an already freed table as well.
    pm::updateImpacts(0.1f);
}

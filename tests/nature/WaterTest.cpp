// Water: the settings file, the box and the camera inside it, the surface's
// tiles, the ripples and splashes, and the water object's record, flood,
// hits and scaling.
#include <gtest/gtest.h>

#include <cmath>

#include "character/DamageInfo.h"
#include "core/Settings.h"
#include "core/Stream.h"
#include "effects/PSystem.h"
#include "nature/WaterObject.h"
#include "physics/CollisionGroups.h"
#include "physics/PhysicsNode.h"
#include "physics/PhysicsWorld.h"
#include "physics/Raycast.h"
#include "render/RenderGlobals.h"
#include "tests/support/TestFolder.h"
#include "world/Level.h"
#include "world/LevelFile.h"
#include "world/ObjectFactory.h"

namespace {

using zv::Ref;
using zv::Vector4;
using zv::WaterSurface;

// The line comment in the text is skipped and Simple stands alone without a value, so it switches
// one flag and each number checked below is what a surface holds when its text names no other key.
TEST(WaterSettingsTest, SimpleAloneKeepsTheDefaults) {
    Ref<WaterSurface> w = zv::loadWaterSettingsText("simple.water", "// sky only\nSimple\n");
    EXPECT_TRUE(w->isSimple());
    EXPECT_FALSE(w->hasTannin());
    EXPECT_FLOAT_EQ(w->getWidth(), 200.0f);
    EXPECT_FLOAT_EQ(w->getDepth(), 200.0f);
    EXPECT_FLOAT_EQ(w->getHeight(), 10.0f);
    EXPECT_FLOAT_EQ(w->reflectionMag[0], 0.8f);
    EXPECT_FLOAT_EQ(w->reflectionMag[1], 0.8f);
    EXPECT_FLOAT_EQ(w->refractionMag[0], 0.5f);
    EXPECT_FLOAT_EQ(w->tint[2], 1.0f);
    EXPECT_FLOAT_EQ(w->textureScale, 0.05f);
    EXPECT_FLOAT_EQ(w->murkFalloff, 0.04f);
    EXPECT_EQ(w->getName(), "simple.water");
    EXPECT_TRUE(w->surfaceAnimation.isNull());
    // The whole pool of 30 ripples is there from loading on, waiting in the free list.
    EXPECT_EQ(w->freeRipples.size(), 30u);
}

TEST(WaterSettingsTest, KeysSetTheirValues) {
    Ref<WaterSurface> w = zv::loadWaterSettingsText(
        "keys.water", "ReflectionDisturbance 1 RefractionDisturbance 2 /* tea */ Tannin 1 2 3 Tint 0.5 0.6 0.7 "
                      "MurkColor 0.1 0.2 0.3 MurkFalloff 0.5 Tint 1 oops");
    // One number in the text fills two values, the second 1.3 times the first: 1 gives 1 and 1.3,
    // 2 gives 2 and 2.6. The factor belongs to the key, since the defaults for reflection are 0.8
    // in both places.
    EXPECT_FLOAT_EQ(w->reflectionMag[0], 1.0f);
    EXPECT_FLOAT_EQ(w->reflectionMag[1], 1.3f);
    EXPECT_FLOAT_EQ(w->refractionMag[0], 2.0f);
    EXPECT_FLOAT_EQ(w->refractionMag[1], 2.6f);
    EXPECT_TRUE(w->hasTannin());
    EXPECT_FLOAT_EQ(w->tannin[2], 3.0f);
    EXPECT_FLOAT_EQ(w->murkColor[1], 0.2f);
    EXPECT_FLOAT_EQ(w->murkFalloff, 0.5f);
    // A tint cut short keeps the one before.
    EXPECT_FLOAT_EQ(w->tint[0], 0.5f);
    EXPECT_FALSE(w->isSimple());
}

// The position is the middle of the surface in x and z but its top in y; the box hangs below it by
// the height. Here x runs from 10 - 350 = -340 to 360, y from 2 - 3 = -1 to 2, and z from -55 to
// 45.
TEST(WaterSurfaceTest, TheBoxTheCameraAndTheTiles) {
    Ref<WaterSurface> w = zv::loadWaterSettingsText("box.water", "");
    w->setPosition(Vector4(10.0f, 2.0f, -5.0f, 0.0f));
    w->setWidth(700.0f);
    w->setDepth(100.0f);
    w->setHeight(3.0f);
    Vector4 lo, hi;
    w->getBounds(lo, hi);
    EXPECT_FLOAT_EQ(lo.x, -340.0f);
    EXPECT_FLOAT_EQ(lo.y, -1.0f);
    EXPECT_FLOAT_EQ(hi.z, 45.0f);
    // The first clip plane has to follow the surface when it is moved, so its w is the new level,
    // 2.
    EXPECT_FLOAT_EQ(w->clipHull.getPlane(0).w, 2.0f);
    // The distance is taken axis by axis from the nearest face: 400 - 360 = 40 in x and 5 - 2 = 3
    // in y. In z the point lies within the box, which gives 0.
    const Vector4 d = w->distanceTo(Vector4(400.0f, 5.0f, -5.0f, 1.0f));
    EXPECT_FLOAT_EQ(d.x, 40.0f);
    EXPECT_FLOAT_EQ(d.y, 3.0f);
    EXPECT_FLOAT_EQ(d.z, 0.0f);
    int nx = 0, nz = 0;
    w->gridTiles(nx, nz);
    EXPECT_EQ(nx, 2);
    EXPECT_EQ(nz, 1);
    // A width of 300 still fits in one tile while 700 took two. This width also stays for the
    // camera cases below, where x runs from -140 to 160.
    w->setWidth(300.0f);
    w->gridTiles(nx, nz);
    EXPECT_EQ(nx, 1);

    struct Case {
        Vector4 camera;
        bool inside;
    } cases[] = {{{10.0f, 2.0f, -5.0f, 1.0f}, false},  // exactly at the surface
                 {{10.0f, 1.9f, -5.0f, 1.0f}, true},
                 {{10.0f, -1.0f, -5.0f, 1.0f}, false}, // at the bottom
                 {{159.9f, 1.0f, -5.0f, 1.0f}, true},
                 {{160.0f, 1.0f, -5.0f, 1.0f}, false}};
    // The faces themselves count as outside: a camera at y 2, at y -1 or at x 160 is not in the
    // water, while one a tenth further in is. The position is set globally, and isCameraInside
    // takes no argument but reads it from there.
    for (const Case& c : cases) {
        zv::setCameraPosition(c.camera);
        EXPECT_EQ(w->isCameraInside(), c.inside) << c.camera.x << " " << c.camera.y;
    }
    // The camera position outlives this test, so it is put back to the origin for the tests that
    // run after it.
    zv::setCameraPosition(Vector4(0.0f, 0.0f, 0.0f, 1.0f));
}

TEST(WaterSurfaceTest, TheLayersScrollWithTime) {
    Ref<WaterSurface> w = zv::loadWaterSettingsText("time.water", "");
    // One update of 10 from a new surface makes the time 10, and the layers' shifts are sines of
    // that time, each layer with its own rate and reach.
    w->update(10.0f);
    EXPECT_FLOAT_EQ(w->time, 10.0f);
    EXPECT_NEAR(w->shift[1][0], std::sin(1.0f), 1e-6f);
    EXPECT_NEAR(w->shift[3][1], 10.0f * std::sin(0.1f), 1e-5f);
}

// The splash system the pool's last three ripples carry, in a folder of the
// test's own that stands in for the game's.
class RippleTest : public ::testing::Test {
protected:
    // The splash system's file has to be on disk before a test loads its surface, because the
    // ripples get their systems while the surface is being made. Writing it in the constructor
    // ensures that.
    RippleTest() : folder("ripples", true) {
        folder.write(zv::waterSplashSystemFile, "Count 4\nOneShot\nSize 0.2\n");
    }
    // Systems read from this folder must not stay in the shared cache, where a later test could be
    // handed them after the folder's own test is over.
    void TearDown() override { zv::clearParticleCache(); }
    zv::test::TestFolder folder;
};

TEST_F(RippleTest, ARippleGrowsAndFadesOverItsSize) {
    Ref<WaterSurface> w = zv::loadWaterSettingsText("ripple.water", "");
    // The arguments are x, z, the lifetime, the speed of entry and whether effects are wanted. The
    // largest radius follows from the lifetime, three times as much: 2.5 gives 7.5.
    ASSERT_TRUE(w->addSplash(3.0f, 4.0f, 2.5f, 0.0f, false));
    ASSERT_EQ(w->activeRipples.size(), 1u);
    const zv::Ripple& r = *w->activeRipples[0];
    EXPECT_FLOAT_EQ(r.lifetime, 2.5f);
    EXPECT_FLOAT_EQ(r.maxRadius, 7.5f);
    // Half of the lifetime has passed: the radius is half of 7.5, while alpha is still at 0.75, so
    // the two do not run at the same pace.
    w->update(1.25f);
    float alpha = 0.0f, radius = 0.0f;
    WaterSurface::rippleLook(r, alpha, radius);
    EXPECT_FLOAT_EQ(alpha, 0.75f);
    EXPECT_FLOAT_EQ(radius, 3.75f);
    // The second half brings the age to the full 2.5, which ends the ripple; it goes back to the
    // free list, so the pool counts 30 again.
    w->update(1.25f);
    EXPECT_TRUE(w->activeRipples.empty());
    EXPECT_EQ(w->freeRipples.size(), 30u);
}

// Ripples are taken from the back of the free list, where the three with a splash system sit. Each
// call here uses up one of them, whether or not its system starts, so the fourth call gets a
// ripple without one. Adding or reordering calls shifts which ripple each check looks at.
TEST_F(RippleTest, OnlyHardEntriesThrowUpASplash) {
    Ref<WaterSurface> w = zv::loadWaterSettingsText("splash.water", "");
    w->setPosition(Vector4(0.0f, 1.5f, 0.0f, 0.0f));
    // This stops the test at once if it fails, as the lines below follow the splash reference.
    ASSERT_TRUE(w->freeRipples.back()->splash.isValid()) << "the splash system did not load";
    // Exactly 8: a ripple without its system.
    ASSERT_TRUE(w->addSplash(1.0f, 2.0f, 6.0f, 8.0f, true));
    EXPECT_FALSE(w->activeRipples[0]->splash->active);
    // Faster, with effects: the system starts at the surface.
    ASSERT_TRUE(w->addSplash(1.0f, 2.0f, 6.0f, 8.5f, true));
    EXPECT_TRUE(w->activeRipples[1]->splash->active);
    EXPECT_FLOAT_EQ(w->activeRipples[1]->splash->getEmitterPosition().y, 1.5f);
    // Without effects, or from a ripple without a system: only the ripple.
    ASSERT_TRUE(w->addSplash(1.0f, 2.0f, 6.0f, 20.0f, false));
    EXPECT_FALSE(w->activeRipples[2]->splash->active);
    ASSERT_TRUE(w->addSplash(1.0f, 2.0f, 6.0f, 20.0f, true));
    EXPECT_TRUE(w->activeRipples[3]->splash.isNull());
}

// A size of zero or less is refused without taking a ripple from the pool, otherwise the 30 calls
// that follow could not all succeed. The 31st is turned down, and no running ripple is given up
// for it.
TEST_F(RippleTest, ThirtyRipplesAtOnceAndNoneOfNoSize) {
    Ref<WaterSurface> w = zv::loadWaterSettingsText("full.water", "");
    EXPECT_FALSE(w->addSplash(0.0f, 0.0f, 0.0f, 10.0f, true));
    EXPECT_FALSE(w->addSplash(0.0f, 0.0f, -1.0f, 10.0f, true));
    for (int i = 0; i < 30; ++i)
        EXPECT_TRUE(w->addSplash(0.0f, 0.0f, 1.0f, 0.0f, false)) << i;
    EXPECT_FALSE(w->addSplash(0.0f, 0.0f, 1.0f, 0.0f, false));
    EXPECT_EQ(w->activeRipples.size(), 30u);
}

class WaterObjectTest : public ::testing::Test {
protected:
    WaterObjectTest() : folder("waterobject") {}
    // The physics starts afresh for each test, with its threading option set before initPhysics is
    // called. The level is made current before any water is created.
    void SetUp() override {
        zv::shutdownPhysics();
        zv::physxOptions.threaded = false;
        ASSERT_TRUE(zv::initPhysics());
        level = zv::createLevel();
        zv::setCurrentLevel(level);
        settings = folder.write("pond.water", "Tint 0.9 0.9 0.9\n");
    }
    // The level is unloaded and its last reference here let go while physics is still running; the
    // physics shuts down last.
    void TearDown() override {
        zv::unloadLevel(false);
        level.release();
        zv::shutdownPhysics();
    }
    // A record of a water at (1, 2, 3), 6 wide, 4 deep and 2 high, naming
    // the settings file.
    zv::ByteArray record(const std::string& path) {
        zv::ByteArray bytes;
        zv::MemWriteStream out(&bytes);
        out.setVersion(static_cast<int>(zv::levelFileVersion));
        Ref<zv::WaterObject> water(new zv::WaterObject);
        Ref<WaterSurface> surface = zv::loadWaterSettings(settings);
        surface->setPosition(Vector4(1.0f, 2.0f, 3.0f, 0.0f));
        surface->setWidth(6.0f);
        surface->setDepth(4.0f);
        surface->setHeight(2.0f);
        // An EXPECT is used since an ASSERT returns without a value, which does not compile in a
        // function that returns bytes.
        EXPECT_TRUE(water->setSurface(surface));
        // The surface is loaded from the real file and only renamed just before writing, so a
        // record can name a file that does not exist.
        surface->name = path;
        water->writeLevel(out);
        water.deleteObject();
        return bytes;
    }
    // The factory returns a plain Object, and the way to the water type goes through its control
    // block and a weak reference. Callers check the result and call deleteObject on it before the
    // fixture tears the level down.
    Ref<zv::WaterObject> read(const zv::ByteArray& bytes) {
        zv::MemReadStream in(&bytes);
        in.setVersion(static_cast<int>(zv::levelFileVersion));
        Ref<zv::Object> made = zv::createLevelObject(zv::WaterObject::kind, in);
        return zv::WeakRef<zv::WaterObject>(made.block()).lock();
    }
    zv::test::TestFolder folder;
    std::string settings;
    Ref<zv::Level> level;
};

TEST_F(WaterObjectTest, TheRecordReadsBackAndPlacesTheTriggerBox) {
    const zv::ByteArray bytes = record(settings);
    Ref<zv::WaterObject> water = read(bytes);
    ASSERT_TRUE(water.isValid());
    EXPECT_EQ(water->getKind(), 5);
    EXPECT_STREQ(water->getTypeName(), "Water");
    const WaterSurface& s = *water->getSurface();
    EXPECT_FLOAT_EQ(s.getPosition().y, 2.0f);
    EXPECT_FLOAT_EQ(s.getWidth(), 6.0f);
    EXPECT_FLOAT_EQ(s.getDepth(), 4.0f);
    EXPECT_FLOAT_EQ(s.getHeight(), 2.0f);
    EXPECT_FLOAT_EQ(s.tint[0], 0.9f);
    EXPECT_FLOAT_EQ(water->getLevel(), 2.0f);
    EXPECT_FLOAT_EQ(water->storedB, -4.2f);
    EXPECT_FLOAT_EQ(water->storedC, -2.8f);
    // The sphere holds the box: centre in the middle, half the diagonal.
    EXPECT_FLOAT_EQ(water->centre.y, 1.0f);
    EXPECT_NEAR(water->radius, 0.5f * std::sqrt(36.0f + 4.0f + 16.0f), 1e-5f);
    // The trigger box is the water's box, no larger.
    EXPECT_FLOAT_EQ(water->boxSize.x, 6.0f);
    EXPECT_FLOAT_EQ(water->boxSize.y, 2.0f);
    EXPECT_FLOAT_EQ(water->boxSize.z, 4.0f);
    // Writing the object again must give the same bytes, which also covers fields that are not
    // compared one by one above.
    zv::ByteArray again;
    zv::MemWriteStream out(&again);
    out.setVersion(static_cast<int>(zv::levelFileVersion));
    water->writeLevel(out);
    EXPECT_EQ(again, bytes);
    water.deleteObject();
}

// The marker is appended right behind the record. It reads back intact only if the failed creation
// consumed exactly the record's bytes, no fewer and no more, as the objects after it in a level
// depend on that.
TEST_F(WaterObjectTest, AMissingSettingsFileIsReadPastAndTheNextRecordReads) {
    zv::ByteArray bytes = record(folder.path("none.water"));
    const std::uint32_t marker = 0xC0FFEE;
    zv::MemWriteStream out(&bytes);
    zv::writeValue(out, marker);
    zv::MemReadStream in(&bytes);
    in.setVersion(static_cast<int>(zv::levelFileVersion));
    EXPECT_TRUE(zv::createLevelObject(zv::WaterObject::kind, in).isNull());
    std::uint32_t next = 0;
    ASSERT_TRUE(zv::readValue(in, next));
    EXPECT_EQ(next, marker);
}

// The step is taken per call and not by elapsed time: 0.016 and 0.5 move the level by the same
// share. From 2 towards 12 the gap is 10, so the first update adds 0.1; the gap is then 9.9, and
// the second adds 0.099 to reach 2.199. The object and its surface must move together.
TEST_F(WaterObjectTest, AFloodClosesOnePercentOfTheGapEachUpdate) {
    Ref<zv::WaterObject> water = read(record(settings));
    ASSERT_TRUE(water.isValid());
    water->setTargetLevel(12.0f);
    water->update(0.016f);
    EXPECT_NEAR(water->getSurface()->getPosition().y, 2.1f, 1e-5f);
    EXPECT_NEAR(water->getPosition().y, 2.1f, 1e-5f);
    water->update(0.5f);
    EXPECT_NEAR(water->getLevel(), 2.199f, 1e-5f);
    EXPECT_NEAR(water->getSurface()->getPosition().y, 2.199f, 1e-5f);
    water.deleteObject();
}

TEST_F(WaterObjectTest, HitsRippleAndScalingDeepensTheVolume) {
    Ref<zv::WaterObject> water = read(record(settings));
    ASSERT_TRUE(water.isValid());
    zv::DamageInfo hit;
    hit.hitPoint = Vector4(2.0f, 2.0f, 4.0f, 1.0f);
    water->applyDamage(hit, nullptr);
    ASSERT_EQ(water->getSurface()->activeRipples.size(), 1u);
    EXPECT_FLOAT_EQ(water->getSurface()->activeRipples[0]->lifetime, 2.5f);
    EXPECT_FLOAT_EQ(water->getSurface()->activeRipples[0]->x, 2.0f);
    // The factor is the share added, not the new scale: 0.5 turns a height of 2 into 2 * 1.5 = 3,
    // and 1 doubles the width from 6 to 12. The surface stays at 2, so the extra height goes
    // downwards.
    water->scaleAlongAxis(1, 0.5f);
    EXPECT_FLOAT_EQ(water->getSurface()->getHeight(), 3.0f);
    EXPECT_FLOAT_EQ(water->getSurface()->getPosition().y, 2.0f);
    water->scaleAlongAxis(0, 1.0f);
    EXPECT_FLOAT_EQ(water->getSurface()->getWidth(), 12.0f);
    water.deleteObject();
}

// The water group's rays (a bullet's water ray, a water field's plants
// looking for the surface) meet the top of its trigger box, which belongs
// to the water; rays of the other groups pass through.
TEST_F(WaterObjectTest, TheWaterGroupsRaysMeetTheSurface) {
    Ref<zv::WaterObject> water = read(record(settings));
    ASSERT_TRUE(water.isValid());
    NxRaycastHit hit;
    // The ray falls from y 50 at x 1.5 and z 3.5, within the box that spans -2 to 4 in x and 1 to
    // 5 in z, and so meets its top at 2.
    const zv::Ray down(Vector4(1.5f, 50.0f, 3.5f, 1.0f), Vector4(0.0f, -1.0f, 0.0f, 0.0f));
    ASSERT_TRUE(zv::raycastClosestShape(hit, down, 1u << zv::NVX_WATER_GROUP, NX_RAYCAST_IMPACT, NX_STATIC_SHAPES));
    EXPECT_NEAR(hit.worldImpact.y, 2.0f, 0.02f);
    ASSERT_NE(hit.shape, nullptr);
    EXPECT_TRUE(hit.shape->isTrigger());
    EXPECT_EQ(zv::getActorUserData(&hit.shape->getActor())->owner.get(), water.get());
    // With every group but the water's in the mask and all shapes allowed, static or not, it is
    // the group alone that keeps the ray from hitting.
    EXPECT_FALSE(zv::raycastClosestShape(hit, down, ~(1u << zv::NVX_WATER_GROUP), NX_RAYCAST_IMPACT, NX_ALL_SHAPES));
    water.deleteObject();
}

TEST(ObliqueProjectionTest, TheNearPlaneBecomesTheGivenPlane) {
    zv::Matrix4 view, projection;
    // A plain perspective: near 1, no far plane.
    projection.M[0] = 1.0f, projection.M[5] = 1.0f, projection.M[10] = -1.0f, projection.M[11] = -1.0f;
    projection.M[14] = -2.0f, projection.M[15] = 0.0f;
    const zv::Matrix4 clipped = zv::setObliqueProjection(view, projection, Vector4(0.0f, -1.0f, 0.0f, 1.0f), false);
    // Only the third row changes.
    for (int i : {0, 1, 3, 4, 5, 7, 8, 9, 11, 12, 13, 15})
        EXPECT_FLOAT_EQ(clipped.M[i], projection.M[i]) << i;
    // The loop leaves out entries 2, 6, 10 and 14, which form the third row as the matrix is
    // stored. Entry 6 is the row's factor for y, and it has to change because the given plane
    // faces along y.
    EXPECT_NE(clipped.M[6], projection.M[6]);
    // The last argument turns on a limit for entry 14: even with the plane's w at 100 it must come
    // out at -3 or below.
    const zv::Matrix4 clamped = zv::setObliqueProjection(view, projection, Vector4(0.0f, -1.0f, 0.0f, 100.0f), true);
    EXPECT_LE(clamped.M[14], -3.0f);
}

} // namespace

// The render globals that need no GL context (fog and the light position
// are tested against GL in gl/RenderGlobalsContextTest.cpp).

#include "render/RenderGlobals.h"

#include <gtest/gtest.h>

#include <cmath>

#include "render/GL.h"

namespace {

using zv::Matrix4;
using zv::Ref;
using zv::Texture;

Matrix4 translation(float x, float y, float z) {
    Matrix4 m;
    m.translate(x, y, z);
    return m;
}

// Exact comparison without a tolerance. It fits here because the matrices are either stored as
// given or made by the same multiply call as the expected value.
bool same(const Matrix4& a, const Matrix4& b) {
    for (int i = 0; i < 16; ++i)
        if (a.M[i] != b.M[i])
            return false;
    return true;
}

TEST(RenderGlobalsTest, StillCameraKeepsThePreviousMatrixOneFrameLonger) {
    const Matrix4 a = translation(1, 0, 0), b = translation(2, 0, 0);
    // Makes the current matrix a known one, whatever earlier tests left behind; the next call then
    // has a as the value to keep.
    zv::setCameraMatrix(a, true);
    zv::setCameraMatrix(b, true); // moving: previous = a
    EXPECT_TRUE(same(*zv::getPreviousCameraMatrix(), a));
    zv::setCameraMatrix(b, true); // first still frame: previous stays a
    EXPECT_TRUE(same(*zv::getPreviousCameraMatrix(), a));
    zv::setCameraMatrix(b, true); // second still frame catches up
    EXPECT_TRUE(same(*zv::getPreviousCameraMatrix(), b));
    EXPECT_TRUE(same(*zv::getCameraMatrix(), b));

    // Off-screen views set and restore without keeping: no trace in the
    // previous matrix or the skip flag.
    const Matrix4 c = translation(0, 5, 0);
    zv::setCameraMatrix(c, false);
    // Puts b back as the current matrix, as an off-screen view does when it ends. The move to c
    // below therefore keeps b as the previous matrix.
    zv::setCameraMatrix(b, false);
    EXPECT_TRUE(same(*zv::getPreviousCameraMatrix(), b));
    zv::setCameraMatrix(c, true);
    EXPECT_TRUE(same(*zv::getPreviousCameraMatrix(), b));

    zv::setViewMatrix(a, false);
    zv::setViewMatrix(b, true);
    // What is kept is the matrix current at the time of the keeping call. Here that is a, although
    // a itself was set without keeping.
    EXPECT_TRUE(same(*zv::getPreviousViewMatrix(), a));
    zv::setViewMatrix(c, false);
    EXPECT_TRUE(same(*zv::getPreviousViewMatrix(), a));
    EXPECT_TRUE(same(*zv::getViewMatrix(), c));
    zv::setCameraMatrix(Matrix4(), false);
}

TEST(RenderGlobalsTest, DerivedMatricesAndWorldLightDirection) {
    Matrix4 sky;
    // A rotation and a translation do not commute, so the comparison with sky times camera would
    // fail if the product were taken the other way round.
    sky.setRotationAboutAxis(90, 1);
    const Matrix4 camera = translation(3, 4, 5);
    const Matrix4 shadow = translation(0, 0, -1);
    zv::setCameraMatrix(camera, false);
    zv::setSkyMatrix(sky);
    zv::setShadowMatrix(shadow);
    Matrix4 expected;
    Matrix4::multiply(expected, sky, camera);
    EXPECT_TRUE(same(*zv::getEyeToSkyMatrix(), expected));
    Matrix4::multiply(expected, shadow, camera);
    EXPECT_TRUE(same(*zv::getEyeToShadowMatrix(), expected));

    // The sun direction is given in sky space; w is forced to 0.
    zv::setLightDirection(zv::Vector4(1, 0, 0, 7));
    // The getter points at the global itself, and transform works in place, so a copy is taken
    // first. The stored direction is no longer in sky space: turning it by the sky matrix has to
    // give back (1, 0, 0), within rounding.
    zv::Vector4 back = *zv::getLightDirection();
    EXPECT_FLOAT_EQ(back.w, 0.0f);
    back.transform(sky);
    EXPECT_NEAR(back.x, 1.0f, 1e-6);
    EXPECT_NEAR(back.y, 0.0f, 1e-6);
    EXPECT_NEAR(back.z, 0.0f, 1e-6);

    zv::setSkyMatrix(Matrix4());
    zv::setShadowMatrix(Matrix4());
    zv::setCameraMatrix(Matrix4(), false);
    // Set after the sky matrix is back to its default, because the direction is converted through
    // the sky matrix. With the default one, y comes back as the -1 that was given.
    zv::setLightDirection(zv::Vector4(0, -1, 0, 0));
    EXPECT_FLOAT_EQ(zv::getLightDirection()->y, -1.0f);
}

TEST(RenderGlobalsTest, SpecularBandPicksTheNearerCone) {
    // An angle on a limit belongs to the lower band: 22.5 gives 0 and 22.6 gives 1, and likewise
    // 47.5 stays in 1, 75 in 2 and 105 in 3. Zero and negative angles do not fall into band 0 but
    // give 4, the same as angles past the last limit.
    const struct {
        float angle;
        int index;
    } cases[] = {{0, 4},  {-3, 4}, {5, 0},     {9.9f, 0}, {22.5f, 0}, {22.6f, 1}, {47.5f, 1},
                 {48, 2}, {75, 2}, {75.5f, 3}, {100, 3},  {105, 3},   {106, 4},   {500, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(zv::specularIrradianceIndex(c.angle), c.index) << c.angle;

    Ref<Texture> maps[5];
    for (auto& map : maps)
        map.reset(new Texture());
    // The flag picks one of two separate sets of five maps. Only the set for true is filled here,
    // so the same angle looked up with false finds nothing.
    zv::setSpecularIrradianceMaps(true, maps[0], maps[1], maps[2], maps[3], maps[4]);
    EXPECT_TRUE(zv::getSpecularIrradianceMap(22.6f, true) == maps[1]);
    EXPECT_TRUE(zv::getSpecularIrradianceMap(500, true) == maps[4]);
    EXPECT_TRUE(zv::getSpecularIrradianceMap(22.6f, false).isNull());
    // An empty handle keeps the entry it would replace.
    Ref<Texture> other(new Texture());
    zv::setSpecularIrradianceMaps(true, other, Ref<Texture>(), other, other, other);
    EXPECT_TRUE(zv::getSpecularIrradianceMap(5, true) == other);
    EXPECT_TRUE(zv::getSpecularIrradianceMap(30, true) == maps[1]);
    zv::releaseRenderGlobals();
    EXPECT_TRUE(zv::getSpecularIrradianceMap(30, true).isNull());
    // Only the array's own handle is left, so the release really dropped the share the globals
    // held.
    EXPECT_EQ(maps[1].useCount(), 1);
}

TEST(RenderGlobalsTest, SedimentStack) {
    EXPECT_EQ(zv::getSediment(), 0);
    // Popping at the bottom returns false and leaves the value at 0.
    EXPECT_FALSE(zv::popSediment());
    EXPECT_EQ(zv::getSediment(), 0);
    for (int i = 1; i <= 8; ++i)
        zv::pushSediment(static_cast<std::uint8_t>(i));
    // Depth stops at 7; the eighth push overwrote the top.
    EXPECT_EQ(zv::getSediment(), 8);
    // The 7 is missing because the push of 8 took its place: seven levels held 1 to 6 and then 8.
    // Seven pops lead down to the 0 at the bottom and the next one fails, which also leaves the
    // stack empty for other tests.
    const std::uint8_t below[] = {6, 5, 4, 3, 2, 1, 0};
    for (std::uint8_t expected : below) {
        EXPECT_TRUE(zv::popSediment());
        EXPECT_EQ(zv::getSediment(), expected);
    }
    EXPECT_FALSE(zv::popSediment());
}

TEST(RenderGlobalsTest, SharedTexturesCountTheirShares) {
    Ref<Texture> sky(new Texture());
    zv::setSkyBox(sky);
    // One share is the local handle, the other the global's.
    EXPECT_EQ(sky.useCount(), 2);
    zv::setSkyBox(sky); // the same texture again: no change
    EXPECT_EQ(sky.useCount(), 2);
    EXPECT_TRUE(zv::getSkyBox() == sky);

    // Setter and getter pairs as plain function pointers, so that one loop can run them all;
    // released tells whether releaseRenderGlobals empties the slot.
    struct Slot {
        void (*set)(Ref<Texture>);
        Ref<Texture> (*get)();
        bool released;
    };
    const Slot slots[] = {
        {zv::setVideoTexture, zv::getVideoTexture, true},
        {zv::setRefractionTexture, zv::getRefractionTexture, true},
        {zv::setReflectionTexture, zv::getReflectionTexture, true},
        {zv::setShadowMap, zv::getShadowMap, true},
        {zv::setBakedShadowMap, zv::getBakedShadowMap, true},
        {zv::setSedimentTexture, zv::getSedimentTexture, true},
        {zv::setBakedShadowDepthMap, zv::getBakedShadowDepthMap, false},
    };
    Ref<Texture> shared(new Texture());
    for (const Slot& slot : slots) {
        slot.set(shared);
        EXPECT_TRUE(slot.get() == shared);
    }
    // The two textures are assigned crosswise, so that mixing up light with shadow, or skin with
    // the ordinary maps, would return the wrong one. The getters' flag means shadow when true.
    zv::setLightIrradianceMap(shared);
    zv::setShadowIrradianceMap(sky);
    zv::setSkinLightIrradianceMap(sky);
    zv::setSkinShadowIrradianceMap(shared);
    EXPECT_TRUE(zv::getIrradianceMap(false) == shared);
    EXPECT_TRUE(zv::getIrradianceMap(true) == sky);
    EXPECT_TRUE(zv::getSkinIrradianceMap(false) == sky);
    EXPECT_TRUE(zv::getSkinIrradianceMap(true) == shared);

    // Level unload keeps only the baked depth map.
    zv::releaseRenderGlobals();
    for (const Slot& slot : slots)
        EXPECT_EQ(slot.get().isNull(), slot.released);
    EXPECT_TRUE(zv::getSkyBox().isNull());
    EXPECT_TRUE(zv::getIrradianceMap(false).isNull());
    EXPECT_TRUE(zv::getSkinIrradianceMap(true).isNull());
    EXPECT_EQ(sky.useCount(), 1);
    // Before the release ten handles shared this texture: the local one, seven slots and two
    // irradiance maps. The local one and the baked depth map remain.
    EXPECT_EQ(shared.useCount(), 2);
    // The release leaves this slot filled, so it is emptied by hand. An empty handle does clear
    // it, unlike in setSpecularIrradianceMaps, where an empty handle keeps the old entry.
    zv::setBakedShadowDepthMap(Ref<Texture>());
    EXPECT_EQ(shared.useCount(), 1);

    Ref<zv::ShaderUniform> bones(new zv::ShaderUniform{3, "bones"});
    zv::setSkinAttributes(bones);
    zv::setSkinAttributes(bones);
    // Setting the same uniform twice still adds a single share.
    EXPECT_EQ(bones.useCount(), 2);
    EXPECT_EQ(zv::getSkinAttributes()->location, 3);
    zv::setInstanceAttributes(bones);
    EXPECT_TRUE(zv::getInstanceAttributes() == bones);
    zv::setSkinAttributes({});
    zv::setInstanceAttributes({});
    EXPECT_EQ(bones.useCount(), 1);
}

TEST(RenderGlobalsTest, ScalarsAndColours) {
    zv::setCurrentLightRadius(-25);
    // The radius is stored without its sign: -25 reads back as 25.
    EXPECT_EQ(zv::getCurrentLightRadius(), 25.0f);
    zv::setCurrentLightRadius(80);
    zv::setCurrentLightColor(0.5f, 0.25f, 0.125f, 0.0f);
    // The fourth component reads 1 although 0 was passed.
    EXPECT_EQ(zv::getCurrentLightColor()[3], 1.0f);
    EXPECT_EQ(zv::getCurrentLightColor()[1], 0.25f);

    float scale = 0, bias = 0;
    zv::setShadowFadeDistance(100);
    zv::getShadowFade(scale, bias);
    // The fade runs over the last quarter of the distance. For 100 it starts at 75, so the scale
    // is 1 / 25 = 0.04 and the bias -75 * 0.04 = -3.
    EXPECT_FLOAT_EQ(scale, 0.04f);
    EXPECT_EQ(bias, -3.0f);
    EXPECT_FLOAT_EQ(75 * scale + bias, 0.0f);
    EXPECT_FLOAT_EQ(100 * scale + bias, 1.0f);

    zv::setLevelMapBounds(-100, 300, 50, 150);
    // Two scales followed by two offsets, mapping the bounds to 0..1. For -100 to 300 the scale is
    // 1 / 400 = 0.0025 and the offset 0.25; for 50 to 150 they are 0.01 and -0.5.
    const float* t = zv::getLevelMapTransform();
    EXPECT_FLOAT_EQ(-100 * t[0] + t[2], 0.0f);
    EXPECT_FLOAT_EQ(300 * t[0] + t[2], 1.0f);
    EXPECT_FLOAT_EQ(50 * t[1] + t[3], 0.0f);
    EXPECT_FLOAT_EQ(150 * t[1] + t[3], 1.0f);
    zv::setFilteredLevelMapBounds(0, 10, 0, 20);
    EXPECT_FLOAT_EQ(zv::getFilteredLevelMapTransform()[1], 0.05f);

    // From here on starting values are read that nothing in these tests sets. The checks hold only
    // while no other test in the same process has changed them.
    EXPECT_EQ(zv::getGodRayBrightness(), 0.75f);
    EXPECT_EQ(zv::getGodRayLength(), 0.5f);
    EXPECT_EQ(zv::getFieldOfView(), 45.0f);
    EXPECT_TRUE(zv::getEnvironmentMapFiltering());
    EXPECT_TRUE(zv::getUnit2CoordinateSwitch());
    EXPECT_EQ(zv::getFogDensity(), 0.001f);
    EXPECT_EQ(zv::getFogLimit(), 0.7f);
    EXPECT_EQ(zv::getFogColor()[2], 1.0f);
}

} // namespace

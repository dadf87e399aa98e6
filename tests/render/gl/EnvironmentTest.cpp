// Environments against the GL driver: reading .env texts, the rearranged
// sky box written once, the irradiance maps' average colours, publishing,
// the timed fog blend, the sky rotation and drawing the sky.

#include "render/Environment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/LogChannel.h"
#include "render/GL.h"
#include "render/Material.h"
#include "render/RenderGlobals.h"
#include "render/RenderOptions.h"
#include "render/Shader.h"
#include "render/TextureCache.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/SuiteGLContext.h"
#include "tests/support/TestFolder.h"

namespace {

using zv::Environment;
using zv::ImageResource;
using zv::Ref;
using zv::test::LogCapture;
using zv::test::TestFolder;

// A sky box as a vertical cross: 3 faces wide, 4 tall, of side s.
void writeCross(const std::string& path, std::uint32_t s) {
    // The folder has to exist before the image can be written into it.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // With s = 4 the picture is 12 wide and 16 tall, with three bytes to a pixel.
    Ref<ImageResource> image = ImageResource::create(3 * s, 4 * s, 3, ImageResource::typeUnsignedByte, true);
    ASSERT_TRUE(image.isValid());
    // The cast keeps the low eight bits, so the pattern wraps around and neighbouring bytes
    // differ.
    for (std::uint32_t i = 0; i < image->getDataSize(); ++i)
        image->getData()[i] = static_cast<std::uint8_t>(i * 7);
    ASSERT_TRUE(image->write(path));
}

// A cube map of six 1 x 1 faces of one float colour.
void writeFloatCube(const std::string& path, float r, float g, float b) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The six faces are stacked in one column, so the image is 1 wide and 6 tall. A pixel is three
    // floats, which gives the 12 bytes copied per face.
    Ref<ImageResource> image = ImageResource::create(1, 6, 3, ImageResource::typeFloat, true);
    ASSERT_TRUE(image.isValid());
    const float pixel[3] = {r, g, b};
    for (int p = 0; p < 6; ++p)
        std::memcpy(image->getData() + p * 12, pixel, 12);
    ASSERT_TRUE(image->write(path));
}

// Writes small environment texts and maps into a test folder, loads them and compares the
// environment's fields with the globals that apply and update publish. Those globals outlast an
// environment, so TearDown sets them back along with the caches.
class EnvironmentTest : public zv::test::SuiteGLContext<> {
protected:
    void SetUp() override {
        ASSERT_TRUE(context->ok()) << context->error();
        previous = std::filesystem::current_path();
        std::filesystem::current_path(std::string(CINDERVALE_TEST_DATA) + "/../../data");
        // The quality setting is global; it is fixed at 0 for the test and put back afterwards.
        savedQuality = zv::renderOptions.quality;
        zv::renderOptions.quality = 0;
    }
    void TearDown() override {
        zv::Material::unbindAll();
        zv::clearMaterialCache();
        zv::clearEnvironmentCache();
        zv::clearTextureCache();
        zv::clearShaderCaches();
        // Follows the clearing of the textures, as GL may hand their names out again and a
        // remembered binding would then be mistaken for a current one.
        zv::forgetBoundTextures();
        zv::releaseRenderGlobals();
        // An environment without irradiance maps keeps the average colours found in the globals,
        // so colours left by one test would show up in the next.
        zv::setAverageLightColor(1, 1, 1, 1);
        zv::setAverageShadowColor(0.1f, 0.1f, 0.1f, 0);
        zv::renderOptions.quality = savedQuality;
        std::filesystem::current_path(previous);
    }
    // Writes to the same path on each call within a test, so a second call replaces the text of
    // the first. The cache test depends on that.
    std::string envFile(const std::string& text) { return folder.write("sky/environment.env", text); }

    std::filesystem::path previous;
    TestFolder folder{"environment"};
    int savedQuality = 0;
};

// Reading ------------------------------------------------------------------------------------------

TEST_F(EnvironmentTest, EmptyFileGivesTheDefaultsAndBothSkinWarnings) {
    const std::string path = envFile("");
    // The captures are opened before the load, since the messages are written during it.
    LogCapture warnings(zv::warningLog), loads(zv::loadLog), errors(zv::errorLog);
    Ref<Environment> env = zv::loadEnvironment(path, false);
    ASSERT_TRUE(env.isValid());
    // Compares the whole text, so a further warning fails too, as does a change in the order of
    // the two.
    EXPECT_EQ(warnings.text(), "no skin light DIM defined in environment, using normal DIM instead\n"
                               "no skin shadow DIM defined in environment, using normal DIM instead\n");
    EXPECT_TRUE(loads.contains("Environment: loading \"" + path + "\"...\n")) << loads.text();
    EXPECT_EQ(errors.text(), "");
    EXPECT_EQ(env->name, path);
    EXPECT_TRUE(env->skyBox.isNull());
    EXPECT_TRUE(env->cloudBox.isNull());
    EXPECT_TRUE(env->lightDIM.isNull());
    // The skin map falls back to the normal one, which is empty here, so it stays empty as well.
    EXPECT_TRUE(env->skinLightDIM.isNull());
    EXPECT_FLOAT_EQ(env->fogDensity, 0.0003f);
    EXPECT_FLOAT_EQ(env->fogLimit, 0.7f);
    EXPECT_EQ(env->fogSkyAngle, 30.0f);
    // The current angle starts below the 30 it is heading for; update moves it.
    EXPECT_EQ(env->currentFogSkyAngle, 6.0f);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(env->fogColor[i], 1.0f);
    EXPECT_FLOAT_EQ(env->lightDirection.x, 0.57f);
    EXPECT_FLOAT_EQ(env->lightDirection.y, -0.57f);
    EXPECT_FLOAT_EQ(env->lightDirection.z, 0.57f);
    EXPECT_TRUE(env->shadows);
    EXPECT_FLOAT_EQ(env->getTreeScatterMagnitude(), 1.3f);
    EXPECT_EQ(env->getTreeScatterExponent(), 45.0f);
    // A timer of -1 means that no blend is running.
    EXPECT_EQ(env->blendTimer, -1.0f);
    // Both ends of the blend start out as the environment's own fog, so they hold usable values
    // before the first blendTo.
    EXPECT_FLOAT_EQ(env->blendStart.density, 0.0003f);
    EXPECT_EQ(env->blendTarget.skyAngle, 30.0f);
    // Without irradiance maps the average colours stay the globals'.
    EXPECT_EQ(env->averageLightColor[0], 1.0f);
    EXPECT_FLOAT_EQ(env->averageShadowColor[0], 0.1f);
    ASSERT_TRUE(env->skyProgram.isValid());
    EXPECT_TRUE(env->skyProgram->isLinked());
    EXPECT_GE(env->skyBoxUniform->location, 0);
    EXPECT_GE(env->fogAngleUniform->location, 0);

    // Loading alone does not publish the fog, rays and light direction; apply copies them to the
    // globals.
    env->apply();
    EXPECT_FLOAT_EQ(zv::getFogDensity(), 0.0003f);
    EXPECT_FLOAT_EQ(zv::getFogLimit(), 0.7f);
    EXPECT_EQ(zv::getFogColor()[0], 1.0f);
    EXPECT_FLOAT_EQ(zv::getGodRayBrightness(), 0.75f);
    EXPECT_FLOAT_EQ(zv::getGodRayLength(), 0.5f);
    // The default direction is kept as written and brought to length 1 when published: 0.57 over a
    // length of about 0.987 gives 0.577.
    const float n = 0.57f / std::sqrt(3 * 0.57f * 0.57f);
    EXPECT_NEAR(zv::getLightDirection()->y, -n, 1e-6);
}

TEST_F(EnvironmentTest, MissingFileGivesAnEmptyHandle) {
    LogCapture loads(zv::loadLog);
    EXPECT_TRUE(zv::loadEnvironment(folder.path("none/environment.env"), false).isNull());
    // A file that cannot be read leaves no loading line either.
    EXPECT_FALSE(loads.contains("Environment:"));
}

TEST_F(EnvironmentTest, LightDirectionIsNormalisedOrDefault) {
    // The texts go straight to readKeys, which needs neither a file nor the cache.
    struct Case {
        const char* values;
        float x, y, z;
    };
    // A vector of usable length is divided by it: (3, 0, -4) has length 5 and becomes (0.6, 0,
    // -0.8). Three times 0.05 gives about 0.087, which is below the limit, while 0.1 on one axis
    // is just long enough and becomes 1.
    const Case cases[] = {
        {"0 0 0", 0.57f, -0.57f, 0.57f},
        // Shorter than 0.1: no direction to trust.
        {"0.05 0.05 0.05", 0.57f, -0.57f, 0.57f},
        {"0 -2 0", 0.0f, -1.0f, 0.0f},
        {"0 2 0", 0.0f, 1.0f, 0.0f},
        {"3 0 -4", 0.6f, 0.0f, -0.8f},
        {"0.1 0 0", 1.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        Environment env;
        env.readKeys(std::string("LightDirection ") + c.values, false);
        EXPECT_NEAR(env.lightDirection.x, c.x, 1e-6) << c.values;
        EXPECT_NEAR(env.lightDirection.y, c.y, 1e-6) << c.values;
        EXPECT_NEAR(env.lightDirection.z, c.z, 1e-6) << c.values;
        // With w at 0 the vector is a direction, which a translation does not move.
        EXPECT_EQ(env.lightDirection.w, 0.0f) << c.values;
    }
}

TEST_F(EnvironmentTest, KeysCommentsRepeatsAndUnknownWords) {
    Environment env;
    // One text for several rules at once. SkyRotation stands at the very end, so its result also
    // shows that nothing before it stopped the reader.
    env.readKeys("// a dusk sky\n"
                 "FogDensity 0.01 FogDensity /* the last wins */ 0.02\n"
                 "FogColor 0.5 0.25 0.125 FogLimit 0.4 FogSkyAngle 12\n"
                 "Haze 7 Exposure 2 SkinExposure 3 SkyExposure 4 SpecularExposure 5\n"
                 "SunRotation 15 NoShadows GodRaysBrightness 0.2 GodRaysLength 0.3\n"
                 "TreeScatterMagnitude 2 TreeScatterExponent 9 FogLimit oops\n"
                 "LightSIM5 x.tga SkyRotation 90\n",
                 false);
    EXPECT_EQ(env.fogDensity, 0.02f);
    EXPECT_EQ(env.fogColor[0], 0.5f);
    EXPECT_EQ(env.fogColor[1], 0.25f);
    EXPECT_EQ(env.fogColor[2], 0.125f);
    // The key gives three numbers; the fourth component keeps its default.
    EXPECT_EQ(env.fogColor[3], 1.0f);
    // A value that is no number leaves the key's value as it was.
    EXPECT_EQ(env.fogLimit, 0.4f);
    EXPECT_EQ(env.fogSkyAngle, 12.0f);
    EXPECT_EQ(env.exposure, 2.0f);
    EXPECT_EQ(env.skinExposure, 3.0f);
    EXPECT_EQ(env.skyExposure, 4.0f);
    EXPECT_EQ(env.specularExposure, 5.0f);
    EXPECT_EQ(env.sunRotation, 15.0f);
    EXPECT_FALSE(env.shadows);
    EXPECT_EQ(env.godRaysBrightness, 0.2f);
    EXPECT_EQ(env.godRaysLength, 0.3f);
    EXPECT_EQ(env.getTreeScatterMagnitude(), 2.0f);
    EXPECT_EQ(env.getTreeScatterExponent(), 9.0f);
    // SkyRotation: a turn about y; the x axis goes to -z.
    EXPECT_NEAR(env.skyBoxMatrix.M[0], 0.0f, 1e-6);
    // The matrix is stored by columns, so entries 0 to 2 are where the x axis goes: the cosine of
    // 90 degrees is 0 in x, and the full length lands on -1 in z.
    EXPECT_NEAR(env.skyBoxMatrix.M[2], -1.0f, 1e-6);
    EXPECT_EQ(env.skyBoxMatrix.M[5], 1.0f);
}

TEST_F(EnvironmentTest, TextIsReadOnceUntilTheCacheIsCleared) {
    const std::string path = envFile("FogDensity 0.5");
    LogCapture loads(zv::loadLog);
    Ref<Environment> first = zv::loadEnvironment(path, false);
    // Changes the file behind the cache's back. The second environment still reads 0.5, so what is
    // kept is the text, while the environment object is made new.
    envFile("FogDensity 0.25");
    Ref<Environment> second = zv::loadEnvironment(path, false);
    ASSERT_TRUE(first.isValid() && second.isValid());
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(second->fogDensity, 0.5f);
    // Anyone who edits an environment file while the program runs has to clear the cache before
    // the change is seen.
    zv::clearEnvironmentCache();
    Ref<Environment> third = zv::loadEnvironment(path, false);
    EXPECT_EQ(third->fogDensity, 0.25f);
    std::size_t count = 0;
    // Counts the loading lines, stepping one character past each hit so that the search moves on.
    // Two are expected: the load served from the cache writes none.
    for (std::size_t at = 0; (at = loads.text().find("Environment: loading", at)) != std::string::npos; ++at)
        ++count;
    EXPECT_EQ(count, 2u);
}

// Maps -----------------------------------------------------------------------------------------------

TEST_F(EnvironmentTest, CrossSkyBoxIsRearrangedOnceAndTheWrittenFileUsedNextTime) {
    const std::string sky = folder.path("sky/sky.tga");
    const std::string shuffled = folder.path("sky/sky_shuffled.tga");
    writeCross(sky, 4);
    const std::string path = envFile("SkyBox " + sky);
    {
        // The inner block lets go of the environment, and with it of its sky texture, before the
        // texture cache is cleared below.
        Ref<Environment> env = zv::loadEnvironment(path, false);
        ASSERT_TRUE(env.isValid());
        ASSERT_TRUE(env->skyBox.isValid());
        // The first time, the texture keeps the name of the original although its picture was
        // rearranged.
        EXPECT_EQ(env->skyBox->getName(), sky);
        EXPECT_NE(env->skyBox->getTextureID(), 0u);
    }
    ASSERT_TRUE(std::filesystem::exists(shuffled));
    Ref<ImageResource> written = zv::loadImage(shuffled, false);
    ASSERT_TRUE(written.isValid());
    // The cross becomes a column of six faces of side 4: 4 wide and 6 * 4 = 24 tall.
    EXPECT_EQ(written->getWidth(), 4u);
    EXPECT_EQ(written->getHeight(), 24u);

    // The next load finds the rearranged file, even without the original.
    zv::clearTextureCache();
    // With the original gone, only the rearranged file can supply the sky.
    std::filesystem::remove(sky);
    // Taken before the second load; the same time afterwards shows that the file was used and not
    // written again.
    const auto stamp = std::filesystem::last_write_time(shuffled);
    Ref<Environment> again = zv::loadEnvironment(path, false);
    ASSERT_TRUE(again->skyBox.isValid());
    EXPECT_EQ(again->skyBox->getName(), shuffled);
    EXPECT_EQ(std::filesystem::last_write_time(shuffled), stamp);

    // A shuffled name, or another kind of image, gives no sky box at all.
    for (const std::string& name : {shuffled, folder.path("sky/sky.pfm")}) {
        Environment env;
        env.readKeys("SkyBox " + name, true);
        EXPECT_TRUE(env.skyBox.isNull()) << name;
    }
}

TEST_F(EnvironmentTest, DiffuseMapsGiveTheAverageColoursOnceEncoded) {
    const std::string light = folder.path("sky/light.pfm");
    const std::string shade = folder.path("sky/shade.pfm");
    // Each colour has three different components, so a mix-up of channels or of the two maps would
    // show in the averages.
    writeFloatCube(light, 2.0f, 1.0f, 0.5f);
    writeFloatCube(shade, 0.25f, 0.5f, 0.75f);
    const std::string path = envFile("LightDIM " + light + " ShadowDIM " + shade + " Exposure 2");
    LogCapture warnings(zv::warningLog);
    Ref<Environment> env = zv::loadEnvironment(path, false);
    ASSERT_TRUE(env.isValid());
    ASSERT_TRUE(env->lightDIM.isValid());
    // The skin pair falls back to the plain maps.
    EXPECT_TRUE(env->skinLightDIM == env->lightDIM);
    EXPECT_TRUE(env->skinShadowDIM == env->shadowDIM);
    EXPECT_TRUE(warnings.contains("no skin light DIM"));
    // The averages include the exposure: 2, 1 and 0.5 times 2 give 4, 2 and 1. The fourth
    // component is 0.
    const float expectedLight[4] = {4.0f, 2.0f, 1.0f, 0.0f};
    const float expectedShade[4] = {0.5f, 1.0f, 1.5f, 0.0f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(env->averageLightColor[i], expectedLight[i]) << i;
        EXPECT_FLOAT_EQ(env->averageShadowColor[i], expectedShade[i]) << i;
    }
    // The maps keep their images, now 8-bit RGBM, and are on the card.
    ASSERT_TRUE(env->lightDIM->getImage().isValid());
    // Encoding replaces the float data, so the average has to be taken before it. Afterwards the
    // image is no longer of a kind that averageImageColor reads.
    EXPECT_TRUE(env->lightDIM->getImage()->isEncoded());
    EXPECT_NE(env->lightDIM->getTextureID(), 0u);
    EXPECT_EQ(env->lightDIM->getMinFilter(), static_cast<std::uint32_t>(GL_LINEAR));

    // A second environment sharing the cached maps finds them encoded: the
    // exposure is not applied twice and the colours come from the globals.
    env->apply();
    // Overwrites just the light colour after apply has published both. The next environment must
    // then show 0.3 for light and still 1.5 for shadow; averages worked out anew would give 4 for
    // light.
    zv::setAverageLightColor(0.3f, 0.2f, 0.1f, 1.0f);
    // Clears the environment texts but not the textures, so the next load reads the file again and
    // meets the maps already encoded.
    zv::clearEnvironmentCache();
    Ref<Environment> shared = zv::loadEnvironment(path, false);
    EXPECT_TRUE(shared->lightDIM == env->lightDIM);
    EXPECT_FLOAT_EQ(shared->averageLightColor[0], 0.3f);
    EXPECT_FLOAT_EQ(shared->averageShadowColor[2], 1.5f);
    EXPECT_EQ(shared->lightDIM->getImage()->getScale(), 2.0f);
}

TEST_F(EnvironmentTest, AverageImageColourReadsFloatAndHalfImagesOnly) {
    // Starts from a value that is no result, so it shows that a refused texture also sets the
    // colour to zero.
    float out[4] = {9, 9, 9, 9};
    EXPECT_FALSE(Environment::averageImageColor(out, Ref<zv::Texture>()));
    EXPECT_EQ(out[0], 0.0f);

    Ref<ImageResource> floats = ImageResource::create(2, 1, 3, ImageResource::typeFloat, true);
    // Two pixels, (1, 2, 3) and (3, 4, 5), whose average is (2, 3, 4).
    const float values[6] = {1, 2, 3, 3, 4, 5};
    std::memcpy(floats->getData(), values, sizeof values);
    Ref<zv::Texture> t = zv::createTextureFromImage(floats, "", false);
    ASSERT_TRUE(t.isValid());
    EXPECT_TRUE(Environment::averageImageColor(out, t));
    EXPECT_EQ(out[0], 2.0f);
    EXPECT_EQ(out[1], 3.0f);
    EXPECT_EQ(out[2], 4.0f);
    EXPECT_EQ(out[3], 0.0f);

    Ref<ImageResource> halves = ImageResource::create(1, 2, 3, ImageResource::typeHalfFloat, true);
    const std::uint16_t one = 0x3C00, two = 0x4000, zero = 0;
    // Two pixels again, (1, 2, 0) and (1, 0, 0), which average to (1, 1, 0).
    const std::uint16_t h[6] = {one, two, zero, one, zero, zero};
    std::memcpy(halves->getData(), h, sizeof h);
    EXPECT_TRUE(Environment::averageImageColor(out, zv::createTextureFromImage(halves, "", false)));
    // Half zeros read as the smallest normal value.
    EXPECT_NEAR(out[0], 1.0f, 1e-4);
    EXPECT_NEAR(out[1], 1.0f, 1e-4);
    EXPECT_NEAR(out[2], 0.0f, 1e-4);

    Ref<ImageResource> bytes = ImageResource::create(1, 1, 3, ImageResource::typeUnsignedByte, true);
    EXPECT_FALSE(Environment::averageImageColor(out, zv::createTextureFromImage(bytes, "", false)));
    // The array held about 1 from the half image, so the 0 was written by this call.
    EXPECT_EQ(out[0], 0.0f);
}

// A surface of the simple environment model takes its light from the
// environment's diffuse irradiance map, decoded from its 8-bit form.
TEST_F(EnvironmentTest, ASimpleEnvironmentSurfaceIsLitByTheDiffuseMap) {
    const std::string light = folder.path("sky/light.pfm");
    const std::string shade = folder.path("sky/shade.pfm");
    // Both maps have the same colour, so the tint does not depend on how much of the surface
    // counts as shadowed.
    writeFloatCube(light, 0.5f, 0.25f, 1.0f);
    writeFloatCube(shade, 0.5f, 0.25f, 1.0f);
    Ref<Environment> env = zv::loadEnvironment(envFile("LightDIM " + light + " ShadowDIM " + shade), false);
    ASSERT_TRUE(env.isValid());
    // The material finds the irradiance maps in the globals, so the environment has to be applied
    // before the material is bound.
    env->apply();
    Ref<zv::Material> material(new zv::Material);
    ASSERT_TRUE(material->parse(
        "PhongSimpleEnvironment { DiffuseMap " + std::string(CINDERVALE_TEST_DATA) + "/materials/grey.tga }",
        "lit.mat"));
    ASSERT_TRUE(material->getChannel(2)->program->isLinked());

    glViewport(0, 0, 64, 64);
    // Black, so that a quad which failed to draw cannot pass for a lit one.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    // With both matrices at identity, the corners from -1 to 1 cover the whole 64 by 64 view, and
    // its middle pixel lies inside the quad.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    ASSERT_TRUE(material->bind(2));
    glBegin(GL_QUADS);
    glNormal3f(0, 0, 1);
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto& c : corners) {
        // Moves the corner range from -1..1 to 0..1, so the picture covers the quad once.
        glTexCoord2f((c[0] + 1) / 2, (c[1] + 1) / 2);
        glVertex3f(c[0], c[1], 0);
    }
    glEnd();
    zv::Material::unbindAll();
    std::uint8_t rgba[4] = {0, 0, 0, 0};
    // Unbinding does not touch the pixels, so the middle one can be read after it.
    glReadPixels(32, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Grey under (0.5, 0.25, 1): blue the grey itself, red half, green a
    // quarter of it.
    const int b = rgba[2];
    // The two ratios below would hold for a black pixel too, so a minimum brightness is asked for
    // first.
    EXPECT_GT(b, 40);
    // The margin of 2.5 steps leaves room for rounding in the 8-bit map and the 8-bit frame.
    EXPECT_NEAR(rgba[0], b * 0.5, 2.5) << int(rgba[0]) << ' ' << int(rgba[1]) << ' ' << b;
    EXPECT_NEAR(rgba[1], b * 0.25, 2.5) << int(rgba[0]) << ' ' << int(rgba[1]) << ' ' << b;
}

// Sky and sun ------------------------------------------------------------------------------------------

TEST_F(EnvironmentTest, SunRotationTiltsTheSkyMatrixOnly) {
    Environment env;
    env.readKeys("SkyRotation 30 LightDirection 0 -1 1", false);
    // With no sun rotation the two matrices must agree to the last bit, which is why they are
    // compared as bytes.
    env.setSkyRotation(env.skyBoxMatrix);
    EXPECT_EQ(std::memcmp(env.skyMatrix.M, env.skyBoxMatrix.M, sizeof env.skyMatrix.M), 0);

    env.sunRotation = 20.0f;
    zv::Matrix4 turn;
    turn.setRotationAboutAxis(30.0f, 1);
    env.setSkyRotation(turn);
    // The given turn is stored as it is; the tilt goes into the other matrix alone. Calling this
    // again therefore does not add one tilt to another.
    EXPECT_EQ(std::memcmp(env.skyBoxMatrix.M, turn.M, sizeof turn.M), 0);
    // The tilt is about a horizontal axis: the sky's up leans by 20 degrees.
    const zv::Vector4 up = zv::Vector4::transformed(env.skyMatrix, zv::Vector4(0, 1, 0, 0));
    // An upright vector leaning by 20 degrees keeps the cosine of that angle as its height, about
    // 0.94.
    EXPECT_NEAR(up.y, std::cos(20.0f * 3.14159265f / 180.0f), 1e-5);
}

TEST_F(EnvironmentTest, CloudsDriftAndTheSkyDrawsWithoutErrors) {
    const std::string sky = folder.path("sky/sky.tga");
    writeCross(sky, 4);
    const std::string clouds = folder.path("sky/clouds.tga");
    writeCross(clouds, 4);
    Ref<Environment> env = zv::loadEnvironment(envFile("SkyBox " + sky + " CloudBox " + clouds), false);
    ASSERT_TRUE(env.isValid() && env->cloudBox.isValid());
    // Ten units of time in two steps move the clouds by 7, a rate of 0.7 per unit, and the fog
    // angle has by then risen from 6 to its limit of 30.
    env->update(2.0f);
    env->update(8.0f);
    EXPECT_FLOAT_EQ(env->cloudAngle, 7.0f);
    EXPECT_EQ(env->currentFogSkyAngle, 30.0f);
    // GL keeps an error until it is asked for, so older ones are read away first and the check
    // below speaks for the sky alone.
    while (glGetError() != GL_NO_ERROR) {
    }
    for (bool closed : {false, true})
        env->drawSky(closed);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    float texture[16];
    // The texture matrix has a stack of its own and is selected just for this query; modelview is
    // made current again right after it.
    glMatrixMode(GL_TEXTURE);
    glGetFloatv(GL_TEXTURE_MATRIX, texture);
    glMatrixMode(GL_MODELVIEW);
    // A turn left in the texture matrix would shift the texture coordinates of whatever is drawn
    // next.
    EXPECT_EQ(std::memcmp(texture, zv::Matrix4().M, sizeof texture), 0);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    zv::ShaderProgram::unbind();
}

// Fog blends ------------------------------------------------------------------------------------------------

TEST_F(EnvironmentTest, ColourBlendIsHalfwayAfterHalfTheTime) {
    Ref<Environment> env = zv::loadEnvironment(envFile("FogDensity 0.002 FogLimit 0.5"), false);
    env->apply();
    zv::FogRecord record;
    record.density = 0.9f;
    record.limit = 0.1f;
    record.colour[0] = 0.0f;
    record.colour[1] = 0.5f;
    record.colour[2] = 1.0f;
    // The three switches choose density, limit and colour in that order. Only colour is on here,
    // so the record's density of 0.9 and limit of 0.1 must have no effect.
    env->blendTo(2.0f, false, false, true, record);
    EXPECT_EQ(env->blendTimer, 0.0f);
    // Half of the 2 seconds pass in two steps. Red goes from 1 towards 0 and stands at 0.5, green
    // from 1 towards 0.5 and stands at 0.75, and blue has the same value at both ends.
    env->update(0.5f);
    env->update(0.5f);
    EXPECT_FLOAT_EQ(zv::getFogColor()[0], 0.5f);
    EXPECT_FLOAT_EQ(zv::getFogColor()[1], 0.75f);
    EXPECT_FLOAT_EQ(zv::getFogColor()[2], 1.0f);
    EXPECT_FLOAT_EQ(zv::getFogDensity(), 0.002f);
    EXPECT_FLOAT_EQ(zv::getFogLimit(), 0.5f);
    EXPECT_FLOAT_EQ(env->blendTimer, 1.0f);

    // A second blend starts from the colour reached so far, sky angle 30.
    record.colour[0] = 1.0f;
    record.colour[1] = 1.0f;
    record.colour[2] = 1.0f;
    // Started while the first blend is still running. Beginning from the environment's own white
    // instead of the colour reached would make the fog jump.
    env->blendTo(1.0f, true, false, true, record);
    EXPECT_FLOAT_EQ(env->blendStart.colour[0], 0.5f);
    EXPECT_EQ(env->blendStart.skyAngle, 30.0f);
    EXPECT_FLOAT_EQ(env->blendTarget.density, 0.9f);
    // The limit is switched off, so its target is the environment's 0.5 and not the record's 0.1.
    EXPECT_FLOAT_EQ(env->blendTarget.limit, 0.5f);
    env->update(1.0f);
    // Reaching the full duration sets the timer back to idle, and the target values are the last
    // ones published.
    EXPECT_EQ(env->blendTimer, -1.0f);
    EXPECT_FLOAT_EQ(zv::getFogDensity(), 0.9f);
    EXPECT_FLOAT_EQ(zv::getFogColor()[0], 1.0f);
    // The environment's own fog is untouched.
    EXPECT_FLOAT_EQ(env->fogDensity, 0.002f);
    // Idle again: the globals keep the last values.
    env->update(1.0f);
    EXPECT_FLOAT_EQ(zv::getFogDensity(), 0.9f);
}

TEST_F(EnvironmentTest, BlendOfNoDurationEndsAtItsTarget) {
    Environment env;
    zv::FogRecord record;
    record.density = 0.25f;
    // With a duration of 0 the share of time passed would be 0 / 0, so this case must end at the
    // target without that division deciding the result.
    env.blendTo(0.0f, true, false, false, record);
    // Even a step of no length completes the blend.
    env.update(0.0f);
    EXPECT_EQ(env.blendTimer, -1.0f);
    EXPECT_FLOAT_EQ(zv::getFogDensity(), 0.25f);
    // The limit is not switched on, yet update publishes it as well, so a bad share of time would
    // show up here too.
    EXPECT_FALSE(std::isnan(zv::getFogLimit()));
}

} // namespace

// Mesh impostors drawn for real: the picture rendered into its atlas cell,
// the refresh thresholds counted in cell renders, the square drawn on the
// screen through the renderer's main view, and the program drawn by the
// start frames before any far object exists.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "render/RenderOptions.h"
#include "scene/Impostor.h"
#include "scene/Renderer.h"
#include "scene/VisibleSet.h"
#include "tests/scene/gl/RendererFixture.h"
#include "tests/scene/gl/SceneFixtures.h"
#include "tests/support/FirstDraw.h"

namespace {

using zv::Impostor;
using zv::Ref;
using zv::test::readPixel;
using zv::test::Rgb;

class ImpostorGLTest : public zv::test::RendererFixture {
protected:
    void SetUp() override {
        RendererFixture::SetUp();
        zv::releaseImpostors();
        material = Ref<zv::Material>(new zv::Material);
        ASSERT_TRUE(material->parse("FlatEnvironment { DiffuseMap " + std::string(CINDERVALE_TEST_DATA) +
                                        "/materials/orange.tga }",
                                    "flat.mat"));
        cube = zv::test::makeCube(material, 1.0f);
        part = zv::MeshInstance::create(cube, {});
        part->world.setIdentity();
        part->world.M[14] = -20.0f;
        zv::initImpostors();
        ASSERT_TRUE(zv::getImpostorAtlas().isValid());
        zv::test::placeCamera(0.0f);
    }
    void TearDown() override {
        if (impostor.isValid())
            impostor.deleteObject();
        zv::releaseImpostors();
        part.release();
        cube.release();
        material.release();
        RendererFixture::TearDown();
    }

    // The atlas as RGBA bytes, bottom row first.
    std::vector<std::uint8_t> atlasPixels() {
        std::vector<std::uint8_t> pixels(1024 * 1024 * 4);
        zv::setActiveTextureUnit(GL_TEXTURE0);
        zv::getImpostorAtlas()->bind();
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
    static const std::uint8_t* at(const std::vector<std::uint8_t>& pixels, int x, int y) {
        return &pixels[(static_cast<std::size_t>(y) * 1024 + static_cast<std::size_t>(x)) * 4];
    }
    // Runs a world frame's refresh and the main view's drawing; the cells
    // rendered meanwhile.
    std::uint64_t frameFrom(const zv::Vector4& eye, bool mainView = true) {
        zv::setCameraPosition(eye);
        const std::uint64_t before = zv::getImpostorCellRenderCount();
        zv::updateImpostors();
        zv::drawImpostors(mainView);
        return zv::getImpostorCellRenderCount() - before;
    }
    void makeImpostor() {
        impostor = zv::createImpostor({part}, Impostor::meshKind);
        ASSERT_TRUE(impostor.isValid());
        impostor->setBoundingSphere(zv::Vector4(0, 0, -20, 1), cube->getSphereRadius());
        impostor->setActive(true);
        impostor->setVisible(true);
    }

    Ref<zv::Material> material;
    Ref<zv::Mesh> cube;
    Ref<zv::MeshInstance> part;
    Ref<Impostor> impostor;
};

TEST_F(ImpostorGLTest, TheCellShowsTheMeshAndIsRenderedAgainOnlyPastAThreshold) {
    makeImpostor();
    ASSERT_EQ(impostor->cell, 0);
    EXPECT_EQ(frameFrom({0, 0, 0, 1}), 1u);
    EXPECT_FLOAT_EQ(impostor->renderedDistance, 20.0f);
    // The silhouette's half size at the centre: r / cos(asin(r / d)) for a
    // sphere of radius r seen from d.
    const float r = cube->getSphereRadius();
    EXPECT_NEAR(impostor->halfSize, r / std::sqrt(1.0f - (r / 20.0f) * (r / 20.0f)), 1e-3f);
    glFinish();
    std::vector<std::uint8_t> pixels = atlasPixels();
    // Cell 0's middle shows the orange cube face, its corner is empty.
    const std::uint8_t* middle = at(pixels, 64, 64);
    EXPECT_GT(middle[0], 150);
    EXPECT_GT(middle[0], middle[2]);
    EXPECT_EQ(at(pixels, 1, 1)[3], 0);
    // Nothing spills into the neighbouring cell.
    EXPECT_EQ(at(pixels, 192, 64)[3], 0);

    const std::vector<std::pair<zv::Vector4, std::uint64_t>> steps = {
        {{0, 0, 0, 1}, 0},
        {{0, 0, -0.5f, 1}, 0},          // 2.5 % nearer
        {{0.5f, 0, 0, 1}, 0},           // about 1.4 degrees aside
        {{0, 0, -1.5f, 1}, 1},          // 7.5 % nearer
        {{0, 0, -1.5f, 1}, 0},          // from there, still
        {{2.0f, 0, -1.5f, 1}, 1},       // about 6 degrees aside
    };
    for (const auto& [eye, renders] : steps)
        EXPECT_EQ(frameFrom(eye), renders) << eye.x << ", " << eye.z;
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // A reflection view never refreshes: the request waits for the main view.
    EXPECT_EQ(frameFrom({0, 0, 5, 1}, false), 0u);
    EXPECT_EQ(zv::getPendingImpostors().count, 1u);
    EXPECT_EQ(frameFrom({0, 0, 5, 1}), 1u);
    EXPECT_EQ(zv::getPendingImpostors().count, 0u);
}

TEST_F(ImpostorGLTest, NoPictureFromInsideTheSphereOrStraightAboveTheOldOneStays) {
    makeImpostor();
    ASSERT_EQ(frameFrom({0, 0, 0, 1}), 1u);
    glFinish();
    const std::vector<std::uint8_t> before = atlasPixels();
    const float renderedDistance = impostor->renderedDistance;
    for (const zv::Vector4& eye : {zv::Vector4(0, 0, -20.5f, 1), zv::Vector4(0, 30, -20, 1)}) {
        EXPECT_EQ(frameFrom(eye), 0u) << eye.y;
        EXPECT_EQ(impostor->renderedDistance, renderedDistance);
        glFinish();
        EXPECT_EQ(atlasPixels(), before) << eye.y;
        EXPECT_TRUE(std::isfinite(impostor->halfSize));
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ImpostorGLTest, TheMainViewDrawsTheSquareOnlyWithMeshesOn) {
    // The impostor stands 4 ahead of the renderer's camera.
    part->world.M[14] = 0.0f;
    makeImpostor();
    impostor->setBoundingSphere(zv::Vector4(0, 0, 0, 1), cube->getSphereRadius());
    zv::VisibleSet set;
    zv::Renderer renderer;
    renderer.visibleSet = &set;
    renderer.init();
    zv::test::placeCamera(4.0f);
    zv::updateImpostors();
    zv::RenderOptions options;
    options.post = false;
    options.dynamicLights = false;
    options.meshes = false;
    renderer.render(options);
    glFinish();
    EXPECT_LE(readPixel(32, 32)[0], 8);
    EXPECT_EQ(zv::getPendingImpostors().count, 1u);

    options.meshes = true;
    renderer.render(options);
    glFinish();
    const Rgb centre = readPixel(32, 32);
    EXPECT_GT(centre[0], 150);
    EXPECT_GT(centre[0], centre[2]);
    // The square's corners are the cell's empty corners, tested away.
    EXPECT_LE(readPixel(1, 1)[0], 8);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // An inactive impostor is not drawn.
    impostor->setActive(false);
    renderer.render(options);
    glFinish();
    EXPECT_LE(readPixel(32, 32)[0], 8);
}

// The driver makes a program's code at its first draw: the unseen start
// frames draw the far objects' program while no far object exists yet, with
// a square of no size, so the first far object to show does not wait for it.
// Without the warm-up nothing is sent and no state changes; with it exactly
// one square goes to the driver (no character library exists here) and not
// a pixel changes, in a frame of the renderer as in the module's own pass.
TEST_F(ImpostorGLTest, TheStartFramesMakeTheFarObjectsProgramBeforeAnyFarObjectExists) {
    ASSERT_EQ(zv::getMeshImpostors().count, 0u);
    ASSERT_EQ(zv::getCharacterImpostors().count, 0u);
    const GLuint square = zv::test::emptySquarePrimitives();
    ASSERT_GT(square, 0u);
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const zv::test::Rgb before = readPixel(32, 32);
    EXPECT_EQ(zv::test::primitivesSent([] { zv::drawImpostors(true); }), 0u);
    EXPECT_EQ(zv::test::primitivesSent([] { zv::drawImpostors(false, true); }), square);
    EXPECT_EQ(readPixel(32, 32), before);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // Through the renderer: its unseen warm-up draws two frames (one in
    // each shadow state), each sending that square; the same frames with
    // the far objects' module released send it in neither, and the shown
    // frames around them are alike.
    zv::VisibleSet set;
    auto play = [&set](bool farObjects) {
        zv::Renderer renderer;
        renderer.visibleSet = &set;
        renderer.init();
        if (!farObjects)
            zv::releaseImpostors();
        zv::RenderOptions options;
        options.post = false;
        renderer.warmShadowSwitch();
        std::vector<GLuint> sent;
        for (int frame = 0; frame < 3; ++frame)
            sent.push_back(zv::test::primitivesSent([&] { renderer.render(options); }));
        EXPECT_FALSE(renderer.shadowWarmUpPending());
        return sent;
    };
    const std::vector<GLuint> warmed = play(true);
    const std::vector<GLuint> without = play(false);
    ASSERT_EQ(warmed.size(), 3u);
    ASSERT_EQ(without.size(), 3u);
    EXPECT_EQ(warmed[0], without[0]);
    EXPECT_EQ(warmed[1], without[1] + 2 * square);
    EXPECT_EQ(warmed[2], without[2]);
}

} // namespace

// The renderer's destruction-layer passes in a real GL context: the chunks of
// a broken destructible and the layer's sprites reach the frame buffer.
#include <gtest/gtest.h>

#include "core/ConsoleVariable.h"
#include "physics/ApexRenderBuffers.h"
#include "platform/ApexDestructible.h"
#include "render/RenderOptions.h"
#include "scene/Renderer.h"
#include "scene/VisibleSet.h"
#include "tests/physics/ApexFixture.h"
#include "tests/scene/gl/RendererFixture.h"
#include "tests/scene/gl/SceneFixtures.h"
#include "tests/support/TestFolder.h"

namespace zv {
namespace {

constexpr float clearBlue[4] = {0.0f, 0.0f, 1.0f, 0.0f};

// Pixels of the 64 x 64 frame that are not the clear colour.
int drawnPixels() {
    std::vector<std::uint8_t> rgba(64 * 64 * 4);
    glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    int count = 0;
    for (std::size_t i = 0; i < rgba.size(); i += 4)
        count += !(rgba[i] == 0 && rgba[i + 1] == 0 && rgba[i + 2] == 255);
    return count;
}

void clearFrame() {
    glClearColor(clearBlue[0], clearBlue[1], clearBlue[2], 0.0f);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

class ApexDrawGL : public test::RendererFixture {
protected:
    void SetUp() override {
        RendererFixture::SetUp();
        if (!hasVertexBufferObjects())
            GTEST_SKIP() << "no buffer objects";
        test::resetPhysics();
        physxOptions.threaded = false;
        apexLevel = 2;
        ASSERT_TRUE(initPhysics());
        test::placeCamera(4.0f);
    }
    void TearDown() override {
        visibleSet.clear();
        test::resetPhysics();
        apexLevel = 0;
        RendererFixture::TearDown();
    }

    // A 2 x 2 x 2 box in four slabs at the origin, broken by two blows.
    NxDestructibleActor* brokenBox() {
        NxDestructibleAsset* asset = test::slabBoxAsset(4, 100.0f);
        if (!asset)
            return nullptr;
        NxDestructibleActorDesc desc;
        desc.destructibleParameters.flags = NX_DESTRUCTIBLE_ACCUMULATE_DAMAGE;
        desc.actorDescTemplate.density = 1.0f;
        NxDestructibleActor* actor = asset->createDestructibleActor(desc, *apexScene());
        if (!actor)
            return nullptr;
        const NxVec3 hit(0.0f, 0.0f, 1.0f), back(0.0f, 0.0f, -1.0f);
        actor->applyDamage(60.0f, 5.0f, hit, back);
        actor->applyDamage(60.0f, 5.0f, hit, back);
        return actor;
    }

    // What the layer's objects do each frame: write, then dispatch into the
    // camera's set.
    static void gather(NxApexRenderable& renderable) {
        visibleSet.clear();
        renderable.updateRenderResources(false);
        setApexRenderBatch(visibleSet);
        renderable.dispatchRenderResources(*apexRenderer());
    }
};

TEST_F(ApexDrawGL, BrokenDestructibleChunksDrawThroughTheFrame) {
    NxDestructibleActor* actor = brokenBox();
    ASSERT_NE(actor, nullptr);
    ASSERT_TRUE(actor->isFractured());
    gather(*actor->getRenderable());
    ASSERT_EQ(visibleSet.apexMeshes.size(), 1u);

    Renderer renderer;
    renderer.visibleSet = &visibleSet;
    renderer.currentSet = &visibleSet;

    // The pass on its own: the slabs cover the middle of the view.
    clearFrame();
    glEnable(GL_DEPTH_TEST);
    const std::uint64_t before = apexDrawCounts.resources;
    RenderOptions options;
    renderer.drawApexMeshes(options, channelEnvironment);
    glFinish();
    EXPECT_EQ(apexDrawCounts.resources, before + 1);
    const int covered = drawnPixels();
    EXPECT_GT(covered, 400);
    EXPECT_NE(test::readPixel(32, 32), (test::Rgb{0, 0, 255}));
    EXPECT_EQ(test::readPixel(1, 1), (test::Rgb{0, 0, 255}));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // The chunks are drawn where their bodies are: moved up out of view,
    // the frame stays empty.
    for (std::uint32_t c = 0; c < actor->getChunkCount(); ++c) {
        NxActor* body = actor->getChunkActor(c);
        ASSERT_NE(body, nullptr);
        NxMat34 pose = body->getGlobalPose();
        pose.t.y += 50.0f;
        body->setGlobalPose(pose);
    }
    test::StartedApex::step(1.0f / 120.0f);
    gather(*actor->getRenderable());
    clearFrame();
    renderer.drawApexMeshes(options, channelEnvironment);
    glFinish();
    EXPECT_EQ(drawnPixels(), 0);

    // Switched off by its console variable, the pass draws nothing.
    for (std::uint32_t c = 0; c < actor->getChunkCount(); ++c) {
        NxActor* body = actor->getChunkActor(c);
        NxMat34 pose = body->getGlobalPose();
        pose.t.y -= 50.0f;
        body->setGlobalPose(pose);
    }
    test::StartedApex::step(1.0f / 120.0f);
    gather(*actor->getRenderable());
    ConsoleVariableBase* meshes = findConsoleVariable("render.apex.meshes");
    ASSERT_NE(meshes, nullptr);
    meshes->setFromString("0");
    clearFrame();
    renderer.drawApexMeshes(options, channelEnvironment);
    glFinish();
    EXPECT_EQ(drawnPixels(), 0);
    meshes->reset();

    // A whole frame draws them in its mesh steps.
    renderer.init();
    options.post = false;
    options.dynamicLights = false;
    std::copy(std::begin(clearBlue), std::end(clearBlue), options.clearColor);
    renderer.render(options);
    glFinish();
    EXPECT_GT(drawnPixels(), covered / 2);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    actor->release();
}

// An emitter's live sprites reach the frame through the sprite pass, which
// needs geometry shaders and a channel.
TEST_F(ApexDrawGL, EmitterSpritesDrawThroughTheSpritePass) {
    if (!hasGeometryShaders())
        GTEST_SKIP() << "no geometry shaders";
    test::TestFolder folder("apex-sprites", true);
    folder.write("hit.iea", test::emitterBytes({"burst"}, 40));
    auto* asset = static_cast<NxEmitterAsset*>(
        apexSdk()->getNamedResourceProvider()->getResource("ImpactEmitterAsset", "hit.iea"));
    ASSERT_NE(asset, nullptr);
    NxEmitterActor* actor = asset->createActor(*apexScene(), NxMat34());
    ASSERT_NE(actor, nullptr);
    actor->emit(NxVec3(0, 0, 0), NxVec3(0, 0, 1), NxVec3(0, 0, -1), 0);
    ASSERT_GT(actor->getLiveSprites(), 0u);
    gather(*actor->getRenderable());
    ASSERT_EQ(visibleSet.apexSprites.size(), 1u);

    Renderer renderer;
    renderer.currentSet = &visibleSet;
    RenderOptions options;
    const std::uint64_t before = apexDrawCounts.sprites;
    clearFrame();
    glColor4f(1, 1, 1, 1);
    renderer.drawApexSprites(options, 0); // channel 0 draws nothing
    glFinish();
    EXPECT_EQ(drawnPixels(), 0);
    EXPECT_EQ(apexDrawCounts.sprites, before);
    renderer.drawApexSprites(options, channelEnvironment);
    glFinish();
    EXPECT_EQ(apexDrawCounts.sprites, before + 1);
    EXPECT_GT(drawnPixels(), 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    actor->release();
}

} // namespace
} // namespace zv

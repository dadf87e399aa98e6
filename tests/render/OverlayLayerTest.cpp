// Overlay layers without drawing: pushing, aging, removal and the fade.

#include "render/OverlayLayer.h"

#include <gtest/gtest.h>

#include "render/GL.h"

namespace {

using zv::BlurLayer;
using zv::Ref;

// The layer stacks are shared by the whole process, so both are emptied after each test. A layer
// left behind would add to the sizes the next test counts.
class OverlayLayerTest : public testing::Test {
protected:
    void SetUp() override { texture = zv::createTexture(4, 4, GL_RGBA, true, 2); }
    void TearDown() override {
        zv::clearOverlayLayers(zv::getBlurLayers());
        zv::clearOverlayLayers(zv::getColorLayers());
    }
    Ref<zv::Texture> texture;
};

TEST_F(OverlayLayerTest, PushedLayersStartAsConstructed) {
    Ref<BlurLayer> timed = zv::pushBlurLayer(texture, 2.0f);
    Ref<BlurLayer> untimed = zv::pushBlurLayer(texture, -1.0f);
    ASSERT_TRUE(timed.isValid());
    EXPECT_EQ(timed->timeLeft, 2.0f);
    // A negative duration is kept as given, but the time left starts at zero: pushing with -1
    // reads back as duration -1 and time left 0.
    EXPECT_EQ(untimed->timeLeft, 0.0f);
    EXPECT_EQ(untimed->duration, -1.0f);
    EXPECT_EQ(timed->blend, 0x03020303u);
    EXPECT_TRUE(timed->visible);
    EXPECT_FALSE(timed->keepAspect);
    EXPECT_EQ(timed->alpha, 1.0f);
    EXPECT_EQ(zv::getBlurLayers().size(), 2u);
    EXPECT_TRUE(zv::getColorLayers().empty());

    Ref<zv::ColorLayer> flash = zv::pushColorLayer(texture, 0.5f, 0x301);
    ASSERT_TRUE(flash.isValid());
    EXPECT_EQ(flash->blend, 0x301u);
    EXPECT_EQ(zv::getColorLayers().size(), 1u);
    // No texture: no layer.
    EXPECT_TRUE(zv::pushBlurLayer(Ref<zv::Texture>(), 1.0f).isNull());
    EXPECT_TRUE(zv::pushColorLayer(Ref<zv::Texture>(), 1.0f, 0).isNull());
    EXPECT_EQ(zv::getBlurLayers().size(), 2u);
    EXPECT_EQ(zv::getColorLayers().size(), 1u);
}

TEST_F(OverlayLayerTest, TimedLayersFadeAndGoOneUpdateAfterTheirTime) {
    Ref<BlurLayer> layer = zv::pushBlurLayer(texture, 2.0f);
    layer->setAlpha(0.5f);
    auto& stack = zv::getBlurLayers();
    zv::updateOverlayLayers(stack, 1.0f);
    // The fade is alpha times the share of time left: 0.5 * (2 - 1) / 2 = 0.25.
    EXPECT_FLOAT_EQ(layer->fade(), 0.25f);
    zv::updateOverlayLayers(stack, 1.5f); // time left -0.5: drawn once more
    ASSERT_EQ(stack.size(), 1u);
    // Removal looks at the time left before the step is taken off. It already stands at -0.5, so
    // this update drops the layer without subtracting 0.1, which is why the handle still reads
    // -0.5 below.
    zv::updateOverlayLayers(stack, 0.1f);
    EXPECT_TRUE(stack.empty());
    EXPECT_FLOAT_EQ(layer->timeLeft, -0.5f); // the owner's handle keeps it
}

TEST_F(OverlayLayerTest, UntimedLayersStayUntilGivenADuration) {
    Ref<BlurLayer> layer = zv::pushBlurLayer(texture, -1.0f);
    auto& stack = zv::getBlurLayers();
    for (int i = 0; i < 10; ++i)
        zv::updateOverlayLayers(stack, 100.0f);
    ASSERT_EQ(stack.size(), 1u);
    EXPECT_EQ(layer->fade(), 1.0f);
    // Giving a duration also restarts the time left, which turns the untimed layer into a timed
    // one; one unit later the fade is 1 / 2.
    layer->setDuration(2.0f);
    EXPECT_EQ(layer->timeLeft, 2.0f);
    zv::updateOverlayLayers(stack, 1.0f);
    EXPECT_FLOAT_EQ(layer->fade(), 0.5f);
    zv::updateOverlayLayers(stack, 1.5f);
    // A step of zero is enough, because the layer already went below zero in the update before.
    zv::updateOverlayLayers(stack, 0.0f);
    EXPECT_TRUE(stack.empty());
}

TEST_F(OverlayLayerTest, HiddenLayersDoNotAge) {
    Ref<BlurLayer> layer = zv::pushBlurLayer(texture, 2.0f);
    auto& stack = zv::getBlurLayers();
    zv::updateOverlayLayers(stack, 0.5f);
    layer->setVisible(false);
    EXPECT_FALSE(zv::hasVisibleBlurLayer());
    zv::updateOverlayLayers(stack, 10.0f);
    EXPECT_EQ(layer->timeLeft, 1.5f);
    layer->setVisible(true);
    EXPECT_TRUE(zv::hasVisibleBlurLayer());
    // The visible flag alone is not enough: a layer with zero alpha does not count as visible
    // either.
    layer->setAlpha(0.0f);
    EXPECT_FALSE(zv::hasVisibleBlurLayer());
}

TEST_F(OverlayLayerTest, ExpiredLayersAllGoWhateverTheirOrder) {
    auto& stack = zv::getColorLayers();
    // The untimed layer takes each of the four places in turn, so removal during the walk is tried
    // with the survivor first, in the middle and last.
    for (int untimedAt = 0; untimedAt < 4; ++untimedAt) {
        zv::clearOverlayLayers(stack);
        Ref<BlurLayer> keeper;
        for (int i = 0; i < 4; ++i) {
            Ref<zv::ColorLayer> layer = zv::pushColorLayer(texture, i == untimedAt ? 0.0f : 1.0f, 0x10001u);
            if (i == untimedAt)
                keeper = layer;
        }
        stack.push_back(Ref<BlurLayer>()); // an empty slot goes too
        zv::updateOverlayLayers(stack, 2.0f);
        // Five entries went in. The empty one is dropped at once, while the three timed layers go
        // from 1 to -1 and stay for one more update, beside the untimed one.
        EXPECT_EQ(stack.size(), 4u);
        zv::updateOverlayLayers(stack, 0.0f);
        ASSERT_EQ(stack.size(), 1u) << untimedAt;
        EXPECT_TRUE(stack[0] == keeper);
    }
}

} // namespace

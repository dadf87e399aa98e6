// The map view's overlay rendered into its target in a window: the level
// map image gives the target its size, and a frame with the map shown draws
// into it (cleared white, the mask multiplying what was drawn).

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "gui/HudMap.h"
#include "render/GL.h"
#include "render/ImageResource.h"
#include "render/TextureCache.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/TestFolder.h"

namespace {

TEST(HudMapGLTest, AShownMapRendersItsOverlayIntoATargetOfTheMapImagesSize) {
    zv::test::GLTestContext context{64, 64};
    ASSERT_TRUE(context.ok()) << context.error();
    zv::test::TestFolder folder("hudmapgl", true);
    zv::Ref<zv::ImageResource> image = zv::ImageResource::create(32, 16, 4, 2, true);
    std::memset(image->getData(), 40, image->getDataSize());
    std::filesystem::create_directories("base/level");
    ASSERT_TRUE(image->write(zv::mapfiles::defaultMap));

    zv::HudMap map;
    map.loadLevelMap("base/level/none/map.tga");
    ASSERT_TRUE(map.getOverlayTexture().isValid());
    EXPECT_EQ(map.getOverlayTexture()->getWidth(), 32u);
    EXPECT_EQ(map.getOverlayTexture()->getHeight(), 16u);
    EXPECT_EQ(zv::getTexture(zv::mapfiles::overlayName, true).get(), map.getOverlayTexture().get());

    map.setShown(true);
    map.update(0.02f);
    map.getOverlayTexture()->bind();
    std::vector<unsigned char> pixels(32 * 16 * 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    const unsigned char* middle = &pixels[(8 * 32 + 16) * 4];
    // Without a level there is nothing to place: the cleared white stays.
    EXPECT_GT(middle[0], 200) << int(middle[0]);
    EXPECT_EQ(middle[3], 255);
    map.setShown(false);
    zv::clearTextureCache();
}

} // namespace

// Texture settings, creation, memory estimates, the texture cache and the
// memory report: everything that needs no GL context.

#include "render/Texture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>

#include "core/Startup.h"
#include "render/GL.h"
#include "render/GLCaps.h"
#include "render/ImageResource.h"
#include "render/TextureCache.h"
#include "tests/support/TestFolder.h"

namespace {

using zv::ImageResource;
using zv::Ref;
using zv::Texture;
using zv::test::LogCapture;
using zv::test::TestFolder;

// Driver answers without a context: a 2.1 driver of the given vendor.
struct GivenDriver : zv::GLDriverInfo {
    // Tests change these two fields and then pass the driver to setGLDriverInfo again, so that the
    // new answer is taken up. A test that only assigned the field would rely on the strings being
    // read afresh each time.
    std::string vendor = "Mesa", version = "2.1";
    // Vendor and version get real answers here and every other string comes back empty, so a
    // feature looked up by another string, such as an extension name, finds nothing.
    std::string readString(zv::GLString which) override {
        switch (which) {
        case zv::GLString::Vendor:
            return vendor;
        case zv::GLString::Version:
            return version;
        default:
            return {};
        }
    }
    // This is the upper limit that setMaxAnisotropy meets in these tests: a request for 40 ends at
    // 16.
    float readMaxTextureAnisotropy() override { return 16.0f; }
};

// The texture cache, the driver answers and the static Texture settings belong to the whole
// process. The fixture therefore starts each test with an empty cache and this driver, and puts
// the settings back afterwards.
class TextureTest : public testing::Test {
protected:
    void SetUp() override {
        zv::setGLDriverInfo(&driver);
        zv::clearTextureCache();
    }
    // The driver is a member of the fixture and dies with it, so its pointer has to be withdrawn
    // here. The static switches return to mipmaps on, compression on and anisotropy 1, because
    // several tests change them and do not restore them themselves.
    void TearDown() override {
        zv::clearTextureCache();
        zv::setGLDriverInfo(nullptr);
        Texture::setMipmapsEnabled(true);
        Texture::setCompressionEnabled(true);
        Texture::setDefaultAnisotropy(1.0f);
        zv::imageManager.clear();
    }
    // A texture of an image, outside the cache.
    static Ref<Texture> withImage(const std::string& name, std::uint32_t w, std::uint32_t h, int components) {
        // The last argument keeps the texture out of textureCache, so tests can use the same name
        // repeatedly, as the slicing table does with v.tga, and get a new texture each time.
        return zv::createTextureFromImage(ImageResource::create(w, h, components, 2, true), name, false);
    }
    GivenDriver driver;
};

TEST_F(TextureTest, ConstructionDefaults) {
    // The default has to be set before the texture is constructed, as the test expects the new
    // object to report 4 without any call of its own.
    Texture::setDefaultAnisotropy(4.0f);
    Texture texture;
    EXPECT_EQ(texture.getType(), static_cast<std::uint32_t>(GL_TEXTURE_2D));
    EXPECT_EQ(texture.getMinFilter(), static_cast<std::uint32_t>(GL_LINEAR));
    EXPECT_EQ(texture.getMagFilter(), static_cast<std::uint32_t>(GL_LINEAR));
    EXPECT_EQ(texture.getContextFormat(), -1);
    EXPECT_EQ(texture.getMaxAnisotropy(), 4.0f);
    EXPECT_EQ(texture.getTextureID(), 0u);
    EXPECT_TRUE(texture.getImage().isNull());
    EXPECT_FALSE(texture.isCompressed());
    // Without an image or GL object nothing uploads or applies.
    EXPECT_FALSE(texture.contextUpload(true));
    EXPECT_FALSE(texture.setLodRange(4, 0));
    EXPECT_FALSE(texture.needsBind());
    // Requests are clamped at both ends: 40 falls to the driver's 16, and 0.5 rises to 1.
    texture.setMaxAnisotropy(40.0f);
    EXPECT_EQ(texture.getMaxAnisotropy(), 16.0f);
    texture.setMaxAnisotropy(0.5f);
    EXPECT_EQ(texture.getMaxAnisotropy(), 1.0f);
}

TEST_F(TextureTest, CompressionRequestsHonourTheNocompressName) {
    const struct {
        const char* name;
        bool compress, force, writeCache;
        bool compressed;
    } cases[] = {
        {"base/rock.tga", true, false, true, true},
        {"base/hud_nocompress.tga", true, false, true, false},
        {"base/HUD_NOCOMPRESS.tga", true, false, true, false},
        {"base/hud_NoCompress.tga", true, false, true, true}, // case-sensitive
        {"base/hud_nocompress.tga", true, true, true, true},  // forced
        {"base/rock.tga", false, false, true, false},
    };
    // Each case starts from a new texture, so the outcome depends on that one call and not on a
    // compression state left by the case before. The cache flag is expected to be taken even when
    // the name turns compression down.
    for (const auto& c : cases) {
        Ref<Texture> texture = withImage(c.name, 4, 4, 3);
        texture->setCompressed(c.compress, c.force, c.writeCache);
        EXPECT_EQ(texture->isCompressed(), c.compressed) << c.name;
        EXPECT_EQ(texture->writesCache(), c.writeCache) << c.name;
    }
    // Unforced, a nocompress name keeps what it had; switching off always works.
    Ref<Texture> texture = withImage("a_nocompress.tga", 4, 4, 3);
    // These calls build on each other. Forcing switches compression on in spite of the name, the
    // unforced request then changes nothing, and the unforced false switches it off.
    texture->setCompressed(true, true, false);
    texture->setCompressed(true, false, true);
    EXPECT_TRUE(texture->isCompressed());
    texture->setCompressed(false, false, false);
    EXPECT_FALSE(texture->isCompressed());
    // The call before passed false for the cache flag, yet the texture is expected to write the
    // cache after being marked as a normal map. Compression stays off.
    texture->setNormalMap(true);
    EXPECT_FALSE(texture->isCompressed());
    EXPECT_TRUE(texture->writesCache());
}

TEST_F(TextureTest, MipmapFilterFromBlend) {
    const struct {
        std::uint32_t min, blend;
        bool result;
        std::uint32_t after;
    } cases[] = {
        {GL_LINEAR, GL_NEAREST, true, GL_LINEAR_MIPMAP_NEAREST},
        {GL_NEAREST, GL_NEAREST, true, GL_NEAREST_MIPMAP_NEAREST},
        {GL_LINEAR, GL_LINEAR, true, GL_LINEAR_MIPMAP_LINEAR},
        {GL_NEAREST, GL_LINEAR, true, GL_NEAREST_MIPMAP_LINEAR},
        {GL_LINEAR_MIPMAP_LINEAR, GL_NEAREST, true, GL_LINEAR_MIPMAP_LINEAR},
        {GL_LINEAR, GL_REPEAT, false, GL_LINEAR},
    };
    // The minification filter supplies the part within a level and the blend the part between
    // levels, so GL_NEAREST with GL_LINEAR gives GL_NEAREST_MIPMAP_LINEAR. A filter that already
    // uses mipmaps is accepted and kept, and a blend that is no filter, GL_REPEAT, is refused
    // without touching the old one.
    for (const auto& c : cases) {
        Texture texture;
        texture.setFilters(c.min, GL_LINEAR);
        EXPECT_EQ(texture.setMipmapFilter(c.blend), c.result) << c.min << " " << c.blend;
        EXPECT_EQ(texture.getMinFilter(), c.after) << c.min << " " << c.blend;
    }
    // With the global switch off even a valid blend is refused, and the filter must stay at
    // GL_LINEAR: a mipmapping filter on a texture without its levels would leave it incomplete in
    // GL.
    Texture::setMipmapsEnabled(false);
    Texture texture;
    EXPECT_FALSE(texture.setMipmapFilter(GL_LINEAR));
    EXPECT_EQ(texture.getMinFilter(), static_cast<std::uint32_t>(GL_LINEAR));
}

TEST_F(TextureTest, GenerateMipmapsNeedsTheSwitchAnImageAndA2DTarget) {
    Ref<Texture> texture = withImage("t.tga", 8, 4, 3);
    EXPECT_TRUE(texture->generateMipmaps(GL_LINEAR, false));
    // The count leaves out the base image: 8x4 is followed by 4x2, 2x1 and 1x1, which makes 3.
    EXPECT_EQ(texture->getImage()->getMipmapCount(), 3u);
    EXPECT_EQ(texture->getMinFilter(), static_cast<std::uint32_t>(GL_LINEAR_MIPMAP_LINEAR));

    Texture empty;
    EXPECT_FALSE(empty.generateMipmaps(GL_LINEAR, false));
    Ref<Texture> rectangle = withImage("r.tga", 8, 4, 3);
    // The image is the same size as the one that succeeded above, so the target alone causes the
    // refusal. No levels may be left behind in the image after a refusal.
    rectangle->setRectangle();
    EXPECT_FALSE(rectangle->generateMipmaps(GL_LINEAR, false));
    EXPECT_EQ(rectangle->getImage()->getMipmapCount(), 0u);
    Texture::setMipmapsEnabled(false);
    Ref<Texture> off = withImage("o.tga", 8, 4, 3);
    EXPECT_FALSE(off->generateMipmaps(GL_LINEAR, false));
    EXPECT_EQ(off->getImage()->getMipmapCount(), 0u);
}

TEST_F(TextureTest, DepthSlicesNeedPowersOfTwoWithoutDriverSupport) {
    // Textures of any size became part of core OpenGL with 2.0, so a 1.5 driver that names no
    // extensions must be held to powers of two.
    driver.version = "1.5";
    zv::setGLDriverInfo(&driver);
    const struct {
        std::uint32_t w, h;
        int slices;
        bool ok;
    } cases[] = {
        {16, 64, 4, true}, {16, 48, 3, false}, {12, 64, 4, false}, {16, 96, 4, false}, {16, 16, 0, true},
    };
    // The slices are stacked in the image's height, so 16x64 in 4 gives slices of 16x16. 48 in 3
    // fails on the slice count, 12x64 on the width, and 96 in 4 on the slice height of 24. A count
    // of 0 is taken as one slice. After a refusal the texture is still 2D with depth 0.
    for (const auto& c : cases) {
        Ref<Texture> texture = withImage("v.tga", c.w, c.h, 1);
        EXPECT_EQ(texture->setDepthSlices(c.slices), c.ok) << c.w << "x" << c.h << "/" << c.slices;
        EXPECT_EQ(texture->getType(), static_cast<std::uint32_t>(c.ok ? GL_TEXTURE_3D : GL_TEXTURE_2D));
        EXPECT_EQ(texture->getDepth(), c.ok ? std::max(c.slices, 1) : 0);
    }
    Texture none;
    EXPECT_FALSE(none.setDepthSlices(2));
    // A driver with non-power-of-two textures takes any slicing.
    driver.version = "2.1";
    zv::setGLDriverInfo(&driver);
    // Both the width of 12 and the count of 3 would be refused under the 1.5 driver, so this
    // passes through the driver's answer alone.
    EXPECT_TRUE(withImage("v.tga", 12, 48, 3)->setDepthSlices(3));
}

TEST_F(TextureTest, CreateTextureTakesComponentsFromTheFormat) {
    const struct {
        std::uint32_t format;
        int components;
    } cases[] = {
        {GL_DEPTH_COMPONENT, 1},
        {GL_LUMINANCE, 1},
        {GL_DEPTH_COMPONENT16, 1},
        {GL_DEPTH_COMPONENT24, 1},
        {GL_DEPTH_COMPONENT32, 1},
        {GL_RGB, 3},
        {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 3},
        {GL_RGBA, 4},
        {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 4},
    };
    // The requested format is kept as the context format, while the image behind it gets the
    // matching component count. Creation makes no GL object, hence the texture ID of 0, and gives
    // no name, so nothing is entered in the cache.
    for (const auto& c : cases) {
        Ref<Texture> texture = zv::createTexture(64, 32, c.format, true, 2);
        ASSERT_TRUE(texture.isValid()) << c.format;
        EXPECT_EQ(texture->getImage()->getComponentCount(), c.components);
        EXPECT_EQ(texture->getContextFormat(), static_cast<std::int32_t>(c.format));
        EXPECT_EQ(texture->getWidth(), 64u);
        EXPECT_EQ(texture->getHeight(), 32u);
        EXPECT_EQ(texture->getType(), static_cast<std::uint32_t>(GL_TEXTURE_2D));
        EXPECT_TRUE(texture->getName().empty());
        EXPECT_EQ(texture->getTextureID(), 0u);
    }
    {
        // GL_BGR is a real GL format but not one that createTexture accepts. The result is a null
        // handle together with a logged error, so callers have to test the handle.
        LogCapture errors(zv::errorLog);
        EXPECT_TRUE(zv::createTexture(64, 32, GL_BGR, true, 2).isNull());
        EXPECT_FALSE(errors.text().empty());
    }
    // Storage only: no pixels until the card fills it.
    EXPECT_EQ(zv::createTexture(64, 32, GL_RGBA, false, 6)->getImage()->getData(), nullptr);
    // Odd sizes become rectangles only where the driver needs it.
    EXPECT_EQ(zv::createTexture(100, 30, GL_RGB, false, 2)->getType(),
              static_cast<std::uint32_t>(GL_TEXTURE_2D));
    // The same 100x30 request was a plain 2D texture under 2.1. Under 1.5 it becomes a rectangle,
    // while 128x32 stays 2D because both of its sides are powers of two.
    driver.version = "1.5";
    zv::setGLDriverInfo(&driver);
    EXPECT_EQ(zv::createTexture(100, 30, GL_RGB, false, 2)->getType(),
              static_cast<std::uint32_t>(GL_TEXTURE_RECTANGLE_ARB));
    EXPECT_EQ(zv::createTexture(128, 32, GL_RGB, false, 2)->getType(),
              static_cast<std::uint32_t>(GL_TEXTURE_2D));
}

TEST_F(TextureTest, MemoryEstimateByFormatAndMipmaps) {
    const struct {
        std::uint32_t format;
        bool mipmapped;
        const char* vendor;
        double megabytes;
    } cases[] = {
        {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, true, "Mesa", 256.0 * 256 * 0.5 * 1.333333 / 1048576},
        {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, false, "Mesa", 256.0 * 256 / 1048576},
        {GL_RGBA, false, "Mesa", 256.0 * 256 * 4 / 1048576},
        {GL_RGB, true, "Mesa", 256.0 * 256 * 3 * 1.333333 / 1048576},
        {GL_DEPTH_COMPONENT, false, "Mesa", 256.0 * 256 * 3 / 1048576},
        {GL_DEPTH_COMPONENT, false, "ATI Technologies", 256.0 * 256 * 2 / 1048576},
        {GL_LUMINANCE, false, "Mesa", 256.0 * 256 / 1048576},
    };
    // The table works in bytes per texel: half a byte for DXT1, one for DXT5, three for RGB and
    // four for RGBA. A depth texture counts three bytes in general but two when the vendor is ATI.
    // For 256x256 RGBA that is 262144 bytes, or 0.25 megabytes.
    for (const auto& c : cases) {
        driver.vendor = c.vendor;
        zv::setGLDriverInfo(&driver);
        Ref<Texture> texture = zv::createTexture(256, 256, c.format, false, 2);
        // The images are created without pixels, so the minifying filter is what marks a texture
        // as mipmapped. It adds a third to the estimate: RGB grows from 0.1875 to 0.25 megabytes.
        if (c.mipmapped)
            texture->setFilters(GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR);
        EXPECT_NEAR(texture->updateMemoryEstimate(), c.megabytes, 1e-6) << c.format;
        // The getter returns the stored figure, and working it out a second time must give exactly
        // the same one.
        EXPECT_EQ(texture->getMemoryEstimate(), texture->updateMemoryEstimate());
    }
    EXPECT_NEAR(256.0 * 256 * 0.5 * 1.333333 / 1048576, 0.0417, 0.0001);
    // A format outside the table counts the image's bytes; a cube map six faces.
    Ref<Texture> alpha = withImage("a.tga", 16, 16, 1);
    alpha->setContextFormat(GL_ALPHA8);
    EXPECT_NEAR(alpha->updateMemoryEstimate(), 256.0 / 1048576, 1e-9);
}

// The texture cache ----------------------------------------------------------------------

std::string tga(std::uint16_t w, std::uint16_t h, std::uint8_t bits) {
    // Builds the smallest uncompressed true-colour TGA: an 18-byte header with width and height
    // stored low byte first, followed directly by the pixels. The other header fields stay zero,
    // so there is no image ID or colour map to skip.
    std::string s(18, '\0');
    s[2] = 2;
    s[12] = static_cast<char>(w & 0xFF);
    s[13] = static_cast<char>(w >> 8);
    s[14] = static_cast<char>(h & 0xFF);
    s[15] = static_cast<char>(h >> 8);
    s[16] = static_cast<char>(bits);
    // Widening to size_t first keeps the product out of int arithmetic. A 4x2 image at 24 bits
    // gets 4 * 2 * 24 / 8 = 24 bytes.
    return s + std::string(std::size_t{w} * h * bits / 8, '\x40');
}

TEST_F(TextureTest, GetTextureSharesOneTexturePerPath) {
    TestFolder folder("texture-cache");
    const std::string path = folder.write("a.tga", tga(4, 2, 24));
    // The capture covers both calls, so the single load line expected below shows that the second
    // call was answered from the cache and did not read the file.
    LogCapture loads(zv::loadLog);
    Ref<Texture> first = zv::getTexture(path, true);
    Ref<Texture> second = zv::getTexture(path, true);
    ASSERT_TRUE(first.isValid());
    EXPECT_TRUE(first == second);
    EXPECT_EQ(first->getName(), path);
    EXPECT_EQ(first->getTextureID(), 0u); // not uploaded here
    EXPECT_EQ(loads.text(), "loading image '" + path + "' from disk ...\n");
    EXPECT_EQ(zv::textureCache.size(), 1u);

    // Without the cache: a new texture each time, the cache untouched.
    Ref<Texture> privateCopy = zv::getTexture(folder.write("b.tga", tga(4, 2, 24)), false);
    ASSERT_TRUE(privateCopy.isValid());
    EXPECT_FALSE(privateCopy == zv::getTexture(folder.path("b.tga"), false));
    EXPECT_EQ(zv::textureCache.size(), 1u);
    // A cached name is handed out as it is, even to a caller not caching.
    EXPECT_TRUE(zv::getTexture(path, false) == first);

    // Keys are the names as given.
    EXPECT_FALSE(zv::getTexture(folder.path("") + "//a.tga", true) == first);
    EXPECT_EQ(zv::textureCache.size(), 2u);

    // A missing file enters nothing; its error comes from the image loader.
    LogCapture errors(zv::errorLog);
    EXPECT_TRUE(zv::getTexture(folder.path("missing.tga"), true).isNull());
    EXPECT_EQ(errors.text(), "Failed to open image '" + folder.path("missing.tga") + "'\n");
    EXPECT_EQ(zv::textureCache.size(), 2u);

    // Level unload: textures held elsewhere survive.
    zv::clearTextureCache();
    EXPECT_TRUE(zv::textureCache.empty());
    EXPECT_EQ(first->getName(), path);
    // The two handles left are first and second. A count of 3 would mean that the cache still held
    // on to the texture after being cleared.
    EXPECT_EQ(first.useCount(), 2);
}

TEST_F(TextureTest, TexturesFromCompressedImagesNeverWriteTheCache) {
    Ref<ImageResource> image = ImageResource::create(4, 4, 1, 2, false);
    // A 4x4 DXT1 image is a single block of 8 bytes. The image takes over the buffer through the
    // move, so it must not be used here afterwards.
    std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[8]());
    image->setCompressedData(GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 8, std::move(bytes), {}, {});
    Ref<Texture> texture = zv::createTextureFromImage(image, "x.tga", true);
    EXPECT_TRUE(texture->isCompressed());
    EXPECT_FALSE(texture->writesCache());
    EXPECT_TRUE(zv::textureCache.at("x.tga") == texture);
    EXPECT_TRUE(zv::createTextureFromImage(Ref<ImageResource>(), "y.tga", true).isNull());
    // No name, no entry.
    zv::createTextureFromImage(image, "", true);
    EXPECT_EQ(zv::textureCache.size(), 1u);
}

TEST_F(TextureTest, NamingARenderTargetEntersItOnce) {
    Ref<Texture> target = zv::createTexture(64, 64, GL_RGBA, false, 2);
    // The texture is passed its own handle because the cache needs a counted reference to keep.
    // The first name becomes the key, and later names change what getName returns but neither move
    // the entry nor add another.
    target->setName("Reflection Render Target", target);
    EXPECT_TRUE(zv::textureCache.at("Reflection Render Target") == target);
    target->setName("Something Else", target);
    EXPECT_EQ(target->getName(), "Something Else");
    EXPECT_EQ(zv::textureCache.size(), 1u);
    EXPECT_TRUE(zv::textureCache.at("Reflection Render Target") == target);
    // Without a handle the name is only set.
    Ref<Texture> other = zv::createTexture(64, 64, GL_RGBA, false, 2);
    other->setName("Unlisted", Ref<Texture>());
    EXPECT_EQ(zv::textureCache.count("Unlisted"), 0u);

    std::ostringstream report;
    // The report prints the texture's present name, not the key it was entered under. The size is
    // 0M because no estimate has been worked out for this texture.
    zv::reportTextureMemory(report);
    EXPECT_NE(report.str().find("0M RGBA\t: Something Else\n"), std::string::npos) << report.str();
}

TEST_F(TextureTest, CubeTexturesUnfoldTheirCross) {
    TestFolder folder("texture-cube");
    // A cross is three faces wide and four high, so 6x8 holds faces of 2x2. They are restacked
    // into one column of six, 2 wide and 12 high. The 4x24 strip already has that shape and keeps
    // its width.
    const std::string cross = folder.write("sky.tga", tga(6, 8, 24));
    const std::string strip = folder.write("strip.tga", tga(4, 24, 24));
    Ref<Texture> sky = zv::getCubeTexture(cross);
    ASSERT_TRUE(sky.isValid());
    EXPECT_EQ(sky->getType(), static_cast<std::uint32_t>(GL_TEXTURE_CUBE_MAP));
    EXPECT_EQ(sky->getImage()->getWidth(), 2u);
    EXPECT_EQ(sky->getImage()->getHeight(), 12u);
    Ref<Texture> stacked = zv::getCubeTexture(strip);
    EXPECT_EQ(stacked->getImage()->getWidth(), 4u);
    EXPECT_TRUE(zv::getCubeTexture(folder.path("none.tga")).isNull());
}

// The memory report -------------------------------------------------------------------------

TEST_F(TextureTest, MemoryReportOrdersBySizeThenName) {
    // Luminance images under a format outside the table count their bytes:
    // 2.0, about 2.00005 and 3.0 megabytes.
    auto sized = [](const std::string& name, std::uint32_t bytes) {
        Ref<Texture> texture =
            zv::createTextureFromImage(ImageResource::create(bytes, 1, 1, 2, true), name, true);
        // GL_ALPHA8 has no entry in the size table, so the estimate is the image's byte count, and
        // a width of 2097152 with one component comes to exactly 2 megabytes.
        texture->setContextFormat(GL_ALPHA8);
        texture->updateMemoryEstimate();
        return texture;
    };
    // The textures are entered out of size order, so the report has to sort them. Names a and b
    // differ by 52 bytes, which still shows in the six digits a stream prints: 2.00005 against 2.
    sized("b", 2097152);
    sized("a", 2097204);
    sized("c", 3145728);
    Ref<Texture> small = zv::createTexture(512, 512, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, false, 2);
    small->setName("d", small);
    small->setCompressed(true, true, false);
    small->updateMemoryEstimate();
    Ref<ImageResource> cached = ImageResource::create(4, 4, 1, 2, true);
    cached->setCompressedData(GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 16,
                              std::unique_ptr<std::uint8_t[]>(new std::uint8_t[16]()), {}, {});
    Ref<Texture> unknown = zv::createTextureFromImage(cached, "e", true);
    // The switch is global and TearDown does not reset it, so it is on just for the creation and
    // reduction of this one texture.
    zv::lowResTextures = true;
    Ref<Texture> reduced = zv::createTexture(64, 32, GL_RGB, true, 2);
    reduced->setName("f", reduced);
    EXPECT_TRUE(reduced->applyLowResolution(true));
    zv::lowResTextures = false;
    EXPECT_TRUE(reduced->isReduced());

    std::ostringstream report;
    zv::reportTextureMemory(report);
    // 512x512 in DXT1 takes 131072 bytes, or 0.125 megabytes. Textures e and f have no estimate
    // yet, so they add nothing to the total and, being equal in size, are listed by name.
    const float total = 3.0f + 2097204.0f / 1048576 + 2.0f + 0.125f;
    std::ostringstream expected;
    expected << "---------------\nTexture Memory Usage:\n---------------\n"
             << 3.0f << "M\t: c\n"
             << 2097204.0f / 1048576 << "M\t: a\n"
             << 2.0f << "M\t: b\n"
             << "0.125M (compressed RGB)\t: d\n"
             << "0M (compressed)\t: e\n"
             << "0M RGB (reduced)\t: f\n"
             << "---------------\nTotal Texture Memory Estimate: " << total << "M\n---------------\n";
    EXPECT_EQ(report.str(), expected.str());
}

TEST_F(TextureTest, MemoryReportOfAnEmptyCache) {
    std::ostringstream report;
    // Without rows the two rules of dashes follow each other directly, and the total line is still
    // printed.
    zv::reportTextureMemory(report);
    EXPECT_EQ(report.str(), "---------------\nTexture Memory Usage:\n---------------\n---------------\nTotal "
                            "Texture Memory Estimate: 0M\n---------------\n");
}

} // namespace

// Texture uploads, read-backs and the compressed-texture cache against the
// GL driver of this machine (Mesa's software renderer when headless).

#include "render/GL.h"
#include "render/Texture.h"
#include "render/TextureCache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/Startup.h"
#include "render/GLCaps.h"
#include "render/ImageResource.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/TestFolder.h"

namespace {

using zv::ImageResource;
using zv::Ref;
using zv::Texture;
using zv::test::LogCapture;
using zv::test::TestFolder;

// Opening line of a GL error report in the log. The tests count its occurrences to learn how many
// reports an action caused.
constexpr const char* errorRule = "------OpenGL ERROR------";

// Searches again one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
int countOf(const std::string& text, const std::string& piece) {
    int n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++n;
    return n;
}

// The bytes run 3, 10, 17 and so on, modulo 256. Equal sizes give equal content, and neighbouring
// bytes differ, so a shifted row or channel shows up in a comparison.
Ref<ImageResource> filledImage(std::uint32_t w, std::uint32_t h, int components) {
    Ref<ImageResource> image = ImageResource::create(w, h, components, ImageResource::typeUnsignedByte, true);
    for (std::uint32_t i = 0; i < image->getDataSize(); ++i)
        image->getData()[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return image;
}

// Reads from whatever is bound to the target on the active unit, so bindForQuery comes first. A
// query that fails leaves -1, which cannot be taken for a real 0 or 1.
GLint levelParameter(GLenum target, GLint level, GLenum name) {
    GLint value = -1;
    glGetTexLevelParameteriv(target, level, name, &value);
    return value;
}

// One GL context serves the whole suite, while the switches on Texture and in zv are global. SetUp
// therefore starts from a known GL state and TearDown puts back each switch a test may have
// changed.
class TextureUploadTest : public testing::Test {
protected:
    static void SetUpTestSuite() { context = new zv::test::GLTestContext(); }
    static void TearDownTestSuite() {
        // Cached textures go while the context still exists, since deleting their GL objects needs
        // it.
        zv::clearTextureCache();
        delete context;
        context = nullptr;
    }
    void SetUp() override {
        // A fatal failure here makes gtest skip the test's body, so no GL call of a test runs
        // without a context.
        ASSERT_TRUE(context->ok()) << context->error();
        zv::setGLDriverInfo(nullptr);
        // The per-unit record of bound textures outlives a test. Left as it was, it could skip a
        // bind that this test needs.
        zv::forgetBoundTextures();
        zv::setActiveTextureUnit(GL_TEXTURE0);
        // glGetError hands out one pending error per call, so it is called until none is left.
        // Tests that end by checking for GL_NO_ERROR rely on this.
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    void TearDown() override {
        // Runs after a failed ASSERT as well, so a test that stops half-way with uploads suspended
        // or mipmaps off does not affect the next one.
        zv::clearTextureCache();
        zv::imageManager.clear();
        Texture::setCompressionEnabled(true);
        Texture::setMipmapsEnabled(true);
        Texture::setAnisotropyLimit(16.0f);
        Texture::resumeUploads();
        zv::textureCacheEnabled = true;
        zv::lowResTextures = false;
    }
    // Binds the texture behind the cache's back for a GL query.
    static void bindForQuery(const Texture& texture) {
        glBindTexture(texture.getType(), texture.getTextureID());
        // Without this the cache would still hold the earlier texture as bound, and a later bind()
        // of that one would be skipped. The queried texture itself stays bound in GL.
        zv::forgetBoundTextures();
    }
    // TextureCacheFileTest inherits this pointer. Its suite runs the inherited set-up again and
    // gets a context of its own once the other suite's is deleted.
    static inline zv::test::GLTestContext* context = nullptr;
};

TEST_F(TextureUploadTest, LuminanceAskedToCompressUploadsUncompressed) {
    Ref<Texture> texture = zv::createTextureFromImage(filledImage(8, 8, 1), "mask.tga", false);
    texture->setCompressed(true, true, true);
    LogCapture warnings(zv::warningLog);
    LogCapture errors(zv::errorLog);
    ASSERT_TRUE(texture->contextUpload(false));
    // The upload clears the request itself, because the format cannot be compressed. With the
    // global switch off the request stays set, as the last test shows.
    EXPECT_FALSE(texture->isCompressed());
    EXPECT_EQ(texture->getContextFormat(), GL_LUMINANCE8);
    bindForQuery(*texture);
    EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED), 0);
    EXPECT_EQ(warnings.text(), "");
    EXPECT_EQ(errors.text(), "");
    // The cache file's name is the texture's name with a "c" added, here in the working directory.
    EXPECT_FALSE(std::filesystem::exists("mask.tgac"));
}

// Each case spoils one value, so one GL call fails. The upload must report that call, carry on
// with the rest and still return true.
TEST_F(TextureUploadTest, EachGLErrorGivesOneReportBlockAndTheUploadGoesOn) {
    // The call strings are compared letter for letter, spacing included, so rewording or respacing
    // one of these calls in the upload code means changing its string here.
    const struct {
        const char* what;
        void (*configure)(Texture&);
        const char* call;
        const char* type;
    } cases[] = {
        {"wrap", [](Texture& t) { t.setWrap(GL_LINEAR, GL_REPEAT, GL_REPEAT); },
         "glTexParameteri( mTextureType, 0x2802, mWrapU );", "GL_INVALID_ENUM"},
        {"min filter", [](Texture& t) { t.setFilters(GL_REPEAT, GL_LINEAR); },
         "glTexParameteri( mTextureType, 0x2801, mMinFilter );", "GL_INVALID_ENUM"},
        {"format", [](Texture& t) { t.setContextFormat(0x1234); },
         "glTexImage2D( mTextureType, 0, mContextFormat, mWidth, mHeight, 0, format, datatype, "
         "mImage->getData() );",
         "GL_INVALID_VALUE"},
    };
    for (const auto& c : cases) {
        Ref<Texture> texture = zv::createTextureFromImage(filledImage(4, 4, 3), "e.tga", false);
        c.configure(*texture);
        LogCapture errors(zv::errorLog);
        EXPECT_TRUE(texture->contextUpload(false)) << c.what;
        const std::string text = errors.text();
        EXPECT_EQ(countOf(text, errorRule), 1) << c.what << "\n" << text;
        // Only the text up to "FILE: " is fixed. The folder and line number that follow depend on
        // the build, so the next check looks just for the end of the file name.
        const std::string head =
            std::string(errorRule) + "\nCALL: " + c.call + "\nTYPE: " + c.type + "\nFILE: ";
        EXPECT_EQ(text.substr(0, head.size()), head) << text;
        EXPECT_NE(text.find("Texture_upload.cpp\nLINE: "), std::string::npos) << text;
        // 26 characters: a newline, 24 dashes and a newline, as long a rule as the opening one.
        EXPECT_EQ(text.substr(text.size() - 26), "\n------------------------\n");
    }
    // An error left by someone else is not blamed on the upload.
    glEnable(0x1234);
    LogCapture errors(zv::errorLog);
    EXPECT_TRUE(zv::createTextureFromImage(filledImage(4, 4, 3), "ok.tga", false)->contextUpload(true));
    EXPECT_EQ(errors.text(), "");
}

TEST_F(TextureUploadTest, CubeCrossGivesSixFacesWithPositiveXFromTheLastSixth) {
    // A 12 x 16 cross of 4 x 4 faces, each face filled with its own value.
    TestFolder folder("texture-cubemap");
    const std::uint32_t s = 4;
    // Three faces wide and four high, 12 x 16 texels of three bytes.
    Ref<ImageResource> cross = ImageResource::create(3 * s, 4 * s, 3, 2, true);
    // The six places of the cross that hold no face stay 0, so a face cut from the wrong place
    // reads 0 or another face's value.
    std::memset(cross->getData(), 0, cross->getDataSize());
    struct Place {
        std::uint32_t column, rowFromTop;
    };
    // In GL's face order, +X, -X, +Y, -Y, +Z, -Z, each with its column and its row counted from
    // the top of the picture.
    const Place places[6] = {{2, 1}, {0, 1}, {1, 0}, {1, 2}, {1, 3}, {1, 1}};
    for (std::uint8_t face = 0; face < 6; ++face)
        for (std::uint32_t y = 0; y < s; ++y)
            for (std::uint32_t x = 0; x < s; ++x) {
                // The image data starts with the bottom row, so rows from the top are turned
                // round. For +X, at column 2 and row 1, the data rows are (3 - 1) * 4 = 8 to 11
                // and the texels across 8 to 11.
                const std::uint32_t row = (3 - places[face].rowFromTop) * s + y;
                std::uint8_t* pixel = cross->getData() + (row * 3 * s + places[face].column * s + x) * 3;
                // The faces get 40, 80, 120, 160, 200 and 240, all within a byte and none equal to
                // the empty background.
                pixel[0] = pixel[1] = pixel[2] = static_cast<std::uint8_t>(40 * (face + 1));
            }
    const std::string path = folder.path("sky.tga");
    ASSERT_TRUE(cross->write(path));

    Ref<Texture> sky = zv::getCubeTexture(path);
    ASSERT_TRUE(sky.isValid());
    LogCapture errors(zv::errorLog);
    ASSERT_TRUE(sky->contextUpload(false));
    EXPECT_EQ(errors.text(), "");
    EXPECT_EQ(sky->getWidth(), s);
    EXPECT_EQ(sky->getHeight(), s);
    // The image is stacked +X on top of the picture, -Z at the bottom.
    EXPECT_EQ(sky->getImage()->getData()[sky->getImage()->getDataSize() - 1], 40);
    // The data begins with the bottom face, the sixth, so byte 0 is 40 * 6 = 240, while +X takes
    // the last 48 bytes (4 x 4 x 3).
    EXPECT_EQ(sky->getImage()->getData()[0], 240);
    bindForQuery(*sky);
    for (GLenum face = 0; face < 6; ++face) {
        std::vector<std::uint8_t> pixels(s * s * 3, 0);
        // Rows are packed without padding, to match the vector's s * s * 3 bytes whatever s is.
        // GL's default of 4 is put back after the read.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        for (std::uint8_t value : pixels)
            ASSERT_EQ(value, 40 * (face + 1)) << "face " << face;
    }
    GLint wrap = 0;
    glGetTexParameteriv(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, &wrap);
    // The test sets no wrap mode and GL's own default is GL_REPEAT, so the clamp has to come from
    // loading or uploading the cube.
    EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
    // Six faces of 4 x 4 RGB texels.
    EXPECT_NEAR(sky->getMemoryEstimate(), 6 * 16 * 3 / 1048576.0, 1e-9);
}

TEST_F(TextureUploadTest, DownloadGivesTheLevelOrNullForOtherFormats) {
    Ref<Texture> texture = zv::createTextureFromImage(filledImage(64, 32, 3), "d.tga", false);
    // A mipmap filter has to be set before the upload, which then builds the chain. Without it
    // there would be no level 1 to read back.
    texture->setFilters(GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR);
    ASSERT_TRUE(texture->contextUpload(false));
    // Level 1 halves both sides, 64 x 32 to 32 x 16. The format asked for decides the component
    // count of the result, not the one uploaded.
    Ref<ImageResource> level1 = texture->contextDownload(GL_RGB, 2, 1);
    ASSERT_TRUE(level1.isValid());
    EXPECT_EQ(level1->getWidth(), 32u);
    EXPECT_EQ(level1->getHeight(), 16u);
    EXPECT_EQ(level1->getComponentCount(), 3);
    Ref<ImageResource> rgba = texture->contextDownload(GL_RGBA, 6, 0);
    EXPECT_EQ(rgba->getComponentCount(), 4);
    EXPECT_EQ(rgba->getType(), ImageResource::typeFloat);
    // Index 3 is the first texel's alpha. The texture holds RGB only, and GL fills in 1 for a
    // missing alpha.
    EXPECT_FLOAT_EQ(reinterpret_cast<const float*>(rgba->getData())[3], 1.0f);

    LogCapture errors(zv::errorLog);
    EXPECT_TRUE(texture->contextDownload(GL_BGR, 2, 1).isNull());
    EXPECT_EQ(errors.text(), "Invalid format specified in Texture::contextDownload\n");
}

TEST_F(TextureUploadTest, OddWidthRowsRoundTripRightAfterUpload) {
    // 5 x 3 RGB rows are 15 bytes: no padding on the way in or out, and the
    // read-back right after the upload must reach this texture although the
    // upload's attribute pop rebound the unit.
    Ref<ImageResource> image = filledImage(5, 3, 3);
    // Copied beforehand, because contextUpload(true) lets go of the texture's image.
    const std::vector<std::uint8_t> pixels(image->getData(), image->getData() + image->getDataSize());
    Ref<Texture> texture = zv::createTextureFromImage(image, "odd.tga", false);
    ASSERT_TRUE(zv::createTextureFromImage(filledImage(4, 4, 3), "first.tga", false)->contextUpload(true));
    ASSERT_TRUE(texture->contextUpload(true));
    // The upload leaves the texture unrecorded in the unit cache, so the download that follows
    // makes a real GL bind instead of reading whatever the unit holds.
    EXPECT_TRUE(texture->needsBind());
    Ref<ImageResource> back = texture->contextDownload(GL_RGB, 2, 0);
    ASSERT_TRUE(back.isValid());
    EXPECT_EQ(std::vector<std::uint8_t>(back->getData(), back->getData() + back->getDataSize()), pixels);
    // Unlike contextDownload, which returns a new image, this fills the texture's own image again
    // after the upload released it.
    texture->downloadImage();
    ASSERT_TRUE(texture->getImage().isValid());
    // 3 rows of 15 bytes. Rows padded to 4 bytes would take 16 each, 48 in all.
    EXPECT_EQ(texture->getImage()->getDataSize(), 45u);
}

TEST_F(TextureUploadTest, UploadStatesAndSwitches) {
    // Twice: the second finds no image and leaves the GL object alone.
    Ref<Texture> twice = zv::createTextureFromImage(filledImage(8, 8, 4), "twice.tga", false);
    ASSERT_TRUE(twice->contextUpload(true));
    const std::uint32_t name = twice->getTextureID();
    EXPECT_NE(name, 0u);
    // With the image gone there is nothing to send: the result is false, but the existing GL
    // object and its name stay in use.
    EXPECT_FALSE(twice->contextUpload(true));
    EXPECT_EQ(twice->getTextureID(), name);
    EXPECT_TRUE(glIsTexture(name));
    // 256 bytes in units of 1048576. A mipmap chain would add about a third, so this also shows
    // that none was counted.
    EXPECT_NEAR(twice->getMemoryEstimate(), 8 * 8 * 4 / 1048576.0, 1e-9);
    // Releasing deletes the GL object and also sets the size and the estimate to zero.
    twice->contextRelease();
    EXPECT_FALSE(glIsTexture(name));
    EXPECT_EQ(twice->getMemoryEstimate(), 0.0f);
    EXPECT_EQ(twice->getWidth(), 0u);

    // Mipmaps off: the mipmap filter is replaced for good.
    Texture::setMipmapsEnabled(false);
    Ref<Texture> flat = zv::createTextureFromImage(filledImage(8, 8, 3), "flat.tga", false);
    flat->setFilters(GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR);
    // Passing false keeps the image, which the second upload of this texture below needs.
    ASSERT_TRUE(flat->contextUpload(false));
    EXPECT_EQ(flat->getMinFilter(), static_cast<std::uint32_t>(GL_LINEAR));
    bindForQuery(*flat);
    GLint filter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    EXPECT_EQ(filter, GL_LINEAR);
    // Now the filter is set with mipmaps on and the switch goes off just before the upload, so it
    // is the upload that makes the replacement. GL_NEAREST_MIPMAP_NEAREST turns into GL_NEAREST,
    // keeping the kind of sampling within a level.
    Texture::setMipmapsEnabled(true);
    flat->setFilters(GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST);
    Texture::setMipmapsEnabled(false);
    ASSERT_TRUE(flat->contextUpload(false));
    EXPECT_EQ(flat->getMinFilter(), static_cast<std::uint32_t>(GL_NEAREST));
    Texture::setMipmapsEnabled(true);

    // Suspended: nothing at all happens.
    Ref<Texture> later = zv::createTextureFromImage(filledImage(8, 8, 3), "later.tga", false);
    Texture::suspendUploads();
    EXPECT_TRUE(Texture::uploadsSuspended());
    // A suspended upload makes no GL object and keeps the image although true was passed, so the
    // same call succeeds once uploads resume.
    EXPECT_FALSE(later->contextUpload(true));
    EXPECT_EQ(later->getTextureID(), 0u);
    EXPECT_TRUE(later->getImage().isValid());
    Texture::resumeUploads();
    EXPECT_TRUE(later->contextUpload(true));

    // The loading screen's compression switch round trip.
    Texture::saveCompressionEnabled();
    Texture::setCompressionEnabled(false);
    EXPECT_FALSE(Texture::isCompressionEnabled());
    Texture::restoreCompressionEnabled();
    EXPECT_TRUE(Texture::isCompressionEnabled());
}

TEST_F(TextureUploadTest, CompressedEstimateDepthAnd3DTextures) {
    Ref<Texture> rgb = zv::createTextureFromImage(filledImage(256, 256, 3), "big.tga", false);
    rgb->setFilters(GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR);
    rgb->setCompressed(true, true, false);
    LogCapture warnings(zv::warningLog);
    ASSERT_TRUE(rgb->contextUpload(true));
    EXPECT_EQ(warnings.text(), "compressing big.tga\n");
    EXPECT_EQ(rgb->getContextFormat(), GL_COMPRESSED_RGB_S3TC_DXT1_EXT);
    // This compressed format takes half a byte per texel: 256 * 256 / 2 = 32768 bytes, or 0.03125
    // in units of 1048576. A full chain adds a third, giving 0.0417.
    EXPECT_NEAR(rgb->getMemoryEstimate(), 0.0417, 0.0001);
    bindForQuery(*rgb);
    EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED), 1);
    EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT), GL_COMPRESSED_RGB_S3TC_DXT1_EXT);
    // The card built the chain.
    EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 8, GL_TEXTURE_WIDTH), 1);

    LogCapture errors(zv::errorLog);
    // This texture has no image; the upload only makes storage for a shadow map and still counts
    // as a success.
    Ref<Texture> depth = zv::createTexture(64, 64, GL_DEPTH_COMPONENT24, false, 2);
    depth->setMaxAnisotropy(8);
    ASSERT_TRUE(depth->contextUpload(false));
    // For a depth texture the upload overwrites the stored value with 1. A colour texture keeps
    // the value it asked for, as the next test checks.
    EXPECT_EQ(depth->getMaxAnisotropy(), 1.0f);
    bindForQuery(*depth);
    GLint mode = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, &mode);
    EXPECT_EQ(mode, GL_COMPARE_R_TO_TEXTURE);
    // Takes effect on the live GL object without another upload, so the same query can simply be
    // repeated.
    depth->disableCompare();
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, &mode);
    EXPECT_EQ(mode, GL_NONE);
    EXPECT_TRUE(depth->setLodRange(4, 1));

    Ref<Texture> volume = zv::createTextureFromImage(filledImage(4, 16, 1), "volume.tga", false);
    // The slices lie one above another in the image: a height of 16 cut into 4 slices leaves 4 x 4
    // texels each. This has to be set before the upload, which then uses the 3D target.
    ASSERT_TRUE(volume->setDepthSlices(4));
    ASSERT_TRUE(volume->contextUpload(false));
    EXPECT_EQ(volume->getHeight(), 4u);
    bindForQuery(*volume);
    EXPECT_EQ(levelParameter(GL_TEXTURE_3D, 0, GL_TEXTURE_DEPTH), 4);
    EXPECT_EQ(errors.text(), "");
}

// The anisotropy a mipmapped texture asks for reaches the driver within the
// limit set at start-up (a software renderer filters those without any); a
// texture without mipmaps, which only its filter shrinks, keeps what it asks
// for. The asked value stays stored, for the settings and the weapons.
TEST_F(TextureUploadTest, AnisotropyReachesTheDriverWithinTheLimitUnderMipmaps) {
    GLfloat most = 0.0f;
    glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &most);
    // Without the extension the query raises an error and leaves the value at 0. Reading the error
    // here also clears it before the test is skipped.
    if (glGetError() != GL_NO_ERROR || most < 8.0f)
        GTEST_SKIP() << "the driver filters with an anisotropy below 8";
    const auto driverAnisotropy = [](const Texture& texture) {
        bindForQuery(texture);
        GLfloat value = 0.0f;
        glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &value);
        return value;
    };
    // Each case asks twice: once before the upload, then again on the live texture with no new
    // upload. Each request is paired with the value the driver should then hold.
    struct Case {
        float limit;
        GLenum minFilter;
        float asked, uploaded; // before the upload, and at the upload
        float askedLater, later;
    };
    // With a limit of 4, asking for 8 gives 4 and asking for 2 gives 2, so the limit only lowers.
    // A limit of 0 acts as 1. The last case has no mipmap filter, so 8 passes despite a limit of
    // 1.
    for (const Case& c : {Case{16.0f, GL_LINEAR_MIPMAP_LINEAR, 8.0f, 8.0f, 4.0f, 4.0f},
                          Case{1.0f, GL_LINEAR_MIPMAP_LINEAR, 8.0f, 1.0f, 4.0f, 1.0f},
                          Case{4.0f, GL_NEAREST_MIPMAP_NEAREST, 8.0f, 4.0f, 2.0f, 2.0f},
                          Case{0.0f, GL_LINEAR_MIPMAP_NEAREST, 8.0f, 1.0f, 16.0f, 1.0f},
                          Case{1.0f, GL_LINEAR, 8.0f, 8.0f, 4.0f, 4.0f}}) {
        SCOPED_TRACE(testing::Message() << "limit " << c.limit << ", min filter " << c.minFilter);
        Texture::setAnisotropyLimit(c.limit);
        // Limits below 1 are stored as 1, the smallest anisotropy GL accepts.
        EXPECT_EQ(Texture::getAnisotropyLimit(), c.limit < 1.0f ? 1.0f : c.limit);
        Ref<Texture> texture = zv::createTextureFromImage(filledImage(64, 64, 4), "filtered.tga", false);
        texture->setFilters(c.minFilter, GL_LINEAR);
        texture->setMaxAnisotropy(c.asked);
        ASSERT_TRUE(texture->contextUpload(false));
        EXPECT_EQ(driverAnisotropy(*texture), c.uploaded);
        EXPECT_EQ(texture->getMaxAnisotropy(), c.asked);
        texture->setMaxAnisotropy(c.askedLater);
        EXPECT_EQ(driverAnisotropy(*texture), c.later);
        EXPECT_EQ(texture->getMaxAnisotropy(), c.askedLater);
    }

    // A live texture whose filter changes takes what the new filter allows.
    Texture::setAnisotropyLimit(1.0f);
    Ref<Texture> switched = zv::createTextureFromImage(filledImage(64, 64, 4), "switched.tga", false);
    switched->setFilters(GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR);
    switched->setMaxAnisotropy(8.0f);
    ASSERT_TRUE(switched->contextUpload(false));
    EXPECT_EQ(driverAnisotropy(*switched), 1.0f);
    // Leaving the mipmap filter lifts the limit, so the stored request of 8 must be sent to the
    // driver again although nobody sets the anisotropy anew.
    switched->setFilters(GL_LINEAR, GL_LINEAR);
    EXPECT_EQ(driverAnisotropy(*switched), 8.0f);
}

TEST_F(TextureUploadTest, BindingGoesThroughThePerUnitCache) {
    Ref<Texture> a = zv::createTextureFromImage(filledImage(4, 4, 3), "a.tga", false);
    Ref<Texture> b = zv::createTextureFromImage(filledImage(4, 4, 3), "b.tga", false);
    ASSERT_TRUE(a->contextUpload(true));
    ASSERT_TRUE(b->contextUpload(true));
    zv::setActiveTextureUnit(GL_TEXTURE3);
    EXPECT_TRUE(a->needsBind());
    a->bind();
    EXPECT_FALSE(a->needsBind());
    // The record is kept per unit: the texture is known on unit 3 only, and unit 0 would still
    // need a bind.
    EXPECT_TRUE(a->needsBindOnUnit(GL_TEXTURE0));
    EXPECT_FALSE(a->needsBindOnUnit(GL_TEXTURE3));
    GLint bound = 0, unit = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(unit, GL_TEXTURE3);
    EXPECT_EQ(static_cast<std::uint32_t>(bound), a->getTextureID());
    // Bound behind the cache's back: the cache still believes a is there.
    glBindTexture(GL_TEXTURE_2D, b->getTextureID());
    // Skipped, since the cache has a recorded on this unit. GL still reports b, which proves that
    // bind() made no GL call.
    a->bind();
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<std::uint32_t>(bound), b->getTextureID());
    zv::forgetBoundTextures();
    a->bind();
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<std::uint32_t>(bound), a->getTextureID());
    // Units past the cache are bound every time.
    zv::setActiveTextureUnit(GL_TEXTURE0 + 20);
    EXPECT_TRUE(a->needsBind());
    a->bind();
    // There is no slot to remember this unit, so the texture asks for a bind even right after one.
    EXPECT_TRUE(a->needsBind());
    zv::setActiveTextureUnit(GL_TEXTURE0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TextureUploadTest, ReloadReadsTheFileAgain) {
    TestFolder folder("texture-reload");
    const std::string path = folder.path("r.tga");
    ASSERT_TRUE(filledImage(8, 8, 3)->write(path));
    Ref<Texture> texture = zv::getTexture(path, true);
    ASSERT_TRUE(texture->contextUpload(true));
    // Same path, different shape: a width of 16 and a height of 4 can only come from reading the
    // file again.
    ASSERT_TRUE(filledImage(16, 4, 3)->write(path));
    zv::reloadAllTextures();
    EXPECT_EQ(texture->getWidth(), 16u);
    EXPECT_EQ(texture->getHeight(), 4u);
    EXPECT_TRUE(texture->getImage().isNull()); // released again, as before
    // A file gone: nothing changes.
    std::filesystem::remove(path);
    // With nothing to read, the texture keeps its earlier size and its GL object instead of losing
    // them.
    texture->reload();
    EXPECT_EQ(texture->getWidth(), 16u);
    EXPECT_NE(texture->getTextureID(), 0u);
}

// The compressed-texture cache ------------------------------------------------------------

struct CacheRecord {
    // Fields the file is too short to give stay 0, so a cut-off file shows in the values as well
    // as in the flag below.
    std::uint16_t width = 0, height = 0, levels = 0;
    std::uint32_t format = 0, size = 0;
    std::vector<std::uint32_t> levelSizes;
    // True only when the last level ends exactly at the end of the file, with no byte missing or
    // left over.
    bool complete = false;
};

// Walks the file in its stored order: width and height (2 bytes each), format and size (4 each),
// the top level's data, the count of further levels (2), then a 4-byte size and the data for each.
// Numbers are read in this machine's byte order.
CacheRecord readRecord(const std::string& path) {
    const std::string bytes = zv::test::readBytes(path);
    CacheRecord r;
    std::size_t at = 0;
    // Copies the next value and moves on, or returns false without touching it when too few bytes
    // are left. memcpy is used because a value may start at an unaligned offset.
    auto take = [&](auto& value) {
        if (at + sizeof value > bytes.size())
            return false;
        std::memcpy(&value, bytes.data() + at, sizeof value);
        at += sizeof value;
        return true;
    };
    if (!take(r.width) || !take(r.height) || !take(r.format) || !take(r.size))
        return r;
    // Skips the texel data unchecked. If the size runs past the end, the next take fails and the
    // record stays incomplete.
    at += r.size;
    if (!take(r.levels))
        return r;
    for (std::uint16_t i = 0; i < r.levels; ++i) {
        std::uint32_t size = 0;
        if (!take(size))
            return r;
        r.levelSizes.push_back(size);
        // A last level that claims too many bytes puts the offset beyond the end, which the
        // comparison after the loop catches.
        at += size;
    }
    r.complete = at == bytes.size();
    return r;
}

// What a material does with its colour map.
Ref<Texture> loadLikeAMaterial(const std::string& path, bool reduce = false) {
    Ref<Texture> texture = zv::getTexture(path, true);
    if (texture.isNull())
        return texture;
    // Compression, mipmaps and the optional reduction are all settled before the upload, which
    // acts on them and then releases the image.
    texture->setCompressed(true, false, true);
    texture->generateMipmaps(GL_LINEAR, false);
    if (reduce)
        texture->applyLowResolution(false);
    texture->contextUpload(true);
    return texture;
}

// Adds to the base fixture a folder with one 16 x 16 picture, written afresh for each test, and a
// way to act out a restart of the program.
class TextureCacheFileTest : public TextureUploadTest {
protected:
    void SetUp() override {
        TextureUploadTest::SetUp();
        ASSERT_TRUE(filledImage(16, 16, 3)->write(path));
    }
    // A new run: nothing in memory but the files.
    void nextRun() {
        // Both caches have to go: a texture or an image still in memory would be handed out again,
        // and the files on disk would not be read.
        zv::clearTextureCache();
        zv::imageManager.clear();
    }
    // Declared before path, because members are initialised in order and path is built from the
    // folder.
    TestFolder folder{"texture-cache-file"};
    const std::string path = folder.path("x.tga");
};

TEST_F(TextureCacheFileTest, CompressingUploadWritesTheCacheAndTheNextRunUsesIt) {
    {
        // The inner block drops the texture and this log capture before the next run starts, so
        // neither reaches into it.
        LogCapture warnings(zv::warningLog);
        Ref<Texture> first = loadLikeAMaterial(path);
        ASSERT_TRUE(first.isValid());
        EXPECT_EQ(warnings.text(), "compressing " + path + "\n");
        EXPECT_TRUE(first->getImage().isNull());
    }
    // A complete file for this picture has 214 bytes: 12 of header, 128 for the top level, 2 for
    // the level count, 4 + 32 for the 8 x 8 level and three times 4 + 8 for the smaller ones.
    const CacheRecord record = readRecord(path + "c");
    EXPECT_TRUE(record.complete);
    EXPECT_EQ(record.width, 16);
    EXPECT_EQ(record.height, 16);
    EXPECT_EQ(record.format, static_cast<std::uint32_t>(GL_COMPRESSED_RGB_S3TC_DXT1_EXT));
    EXPECT_EQ(record.size, 16u * 16 / 2);
    // 8 x 8, 4 x 4, 2 x 2 and 1 x 1; S3TC blocks are 4 x 4 texels of 8 bytes.
    EXPECT_EQ(record.levelSizes, (std::vector<std::uint32_t>{32, 8, 8, 8}));

    nextRun();
    LogCapture warnings(zv::warningLog);
    LogCapture errors(zv::errorLog);
    Ref<Texture> second = loadLikeAMaterial(path);
    ASSERT_TRUE(second.isValid());
    // The "compressing" line is logged when an upload compresses, so an empty log means the texels
    // came from the cache file.
    EXPECT_EQ(warnings.text(), "");
    EXPECT_EQ(errors.text(), "");
    EXPECT_TRUE(second->isCompressed());
    EXPECT_EQ(second->getContextFormat(), GL_COMPRESSED_RGB_S3TC_DXT1_EXT);
    bindForQuery(*second);
    EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED), 1);
    // 16 halved four times is 1: the smaller levels came along with the top one.
    EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 4, GL_TEXTURE_WIDTH), 1);

    // The low-resolution setting drops the cached top level.
    nextRun();
    zv::lowResTextures = true;
    Ref<Texture> reduced = loadLikeAMaterial(path, true);
    EXPECT_TRUE(reduced->isReduced());
    // The cached 8 x 8 level takes the place of the 16 x 16 one, so both sides halve.
    EXPECT_EQ(reduced->getWidth(), 8u);
    EXPECT_EQ(reduced->getHeight(), 8u);
    std::ostringstream report;
    zv::reportTextureMemory(report);
    EXPECT_NE(report.str().find(" (compressed RGB) (reduced)\t: " + path + "\n"), std::string::npos)
        << report.str();
}

TEST_F(TextureCacheFileTest, WithoutTheCacheNothingIsReadOrWritten) {
    zv::textureCacheEnabled = false;
    LogCapture warnings(zv::warningLog);
    Ref<Texture> texture = loadLikeAMaterial(path);
    // Compression itself still happens; only keeping its result is switched off.
    EXPECT_EQ(warnings.text(), "compressing " + path + "\n");
    EXPECT_FALSE(std::filesystem::exists(path + "c"));

    // A cache file left from an earlier run is not read either.
    nextRun();
    zv::textureCacheEnabled = true;
    loadLikeAMaterial(path);
    // The file must exist here, or the check that it is ignored would prove nothing.
    ASSERT_TRUE(std::filesystem::exists(path + "c"));
    nextRun();
    zv::textureCacheEnabled = false;
    // Fetched without an upload, so the image is still held and shows where it came from: the
    // cache file would give a compressed one, the picture an uncompressed one.
    Ref<ImageResource> image = zv::getTexture(path, true)->getImage();
    EXPECT_FALSE(image->isCompressed());
    // "-lowres" also turns the cache off: the full-size file is used as it is.
    nextRun();
    zv::lowResTextures = true;
    Ref<Texture> full = loadLikeAMaterial(path, true);
    // The cache is still off here, so there are no stored levels to drop and the request to reduce
    // has no effect.
    EXPECT_EQ(full->getWidth(), 16u);
    EXPECT_FALSE(full->isReduced());
    zv::lowResTextures = false;
    // With compression switched off in the preferences: neither.
    nextRun();
    zv::textureCacheEnabled = true;
    Texture::setCompressionEnabled(false);
    // The file written earlier in this test is removed, so that the last check speaks only of the
    // upload below.
    std::filesystem::remove(path + "c");
    LogCapture quiet(zv::warningLog);
    Ref<Texture> plain = loadLikeAMaterial(path);
    EXPECT_EQ(quiet.text(), "");
    // The cache is on again, yet with compression off the upload uses the plain format, logs
    // nothing and writes no file.
    EXPECT_EQ(plain->getContextFormat(), GL_RGB8);
    EXPECT_TRUE(plain->isCompressed()); // asked for, shown as such in the report
    EXPECT_FALSE(std::filesystem::exists(path + "c"));
}

} // namespace

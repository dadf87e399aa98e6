/*
 * Checks ImageResource from creation through its TGA, PFM and compressed forms to loading by name
 * and pixel operations such as halving, scaling and cube unfolding. Helpers build an image from
 * literal bytes, run a reader or writer on a stream in memory and copy the buffer out for
 * comparison. Tests that go through file names work in a TestFolder, and those that change the
 * global switches hold a SwitchScope, which also empties the image manager at its end. Error
 * messages are compared word for word through LogCapture. Pixel rows are stored bottom up, and
 * many expected values rely on that.
 */
#include "render/ImageResource.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include <filesystem>
#include <string>
#include <vector>

#include "core/Startup.h"
#include "core/Stream.h"
#include "render/GL.h"
#include "render/Texture.h"
#include "tests/support/TestFolder.h"

namespace {

using zv::ImageResource;
using zv::Ref;
using zv::test::LogCapture;
using zv::test::TestFolder;

// Second line of the message for a file that no reader accepts. It follows "Cannot understand
// <path>" for PFM and cache files as well as for TGA.
const std::string notUnderstoodTail =
    "If this is a tga file, it is probably compressed, which is not supported.\n";

// Both conversions go by length and not by a terminator, so zero bytes inside a file image
// survive.
zv::ByteArray bytesOf(const std::string& s) {
    return zv::ByteArray(s.begin(), s.end());
}
std::string textOf(const zv::ByteArray& b) {
    return std::string(b.begin(), b.end());
}

// data must hold exactly w * h * components * bytes per component, because the copy goes by its
// length. A half float takes two bytes, so a 3 x 1 image with one component needs six.
Ref<ImageResource> makeImage(std::uint32_t w, std::uint32_t h, int components, int type,
                             const std::vector<std::uint8_t>& data) {
    Ref<ImageResource> image = ImageResource::create(w, h, components, type, true);
    EXPECT_EQ(image->getDataSize(), data.size());
    std::memcpy(image->getData(), data.data(), data.size());
    return image;
}
Ref<ImageResource> makeFloatImage(std::uint32_t w, std::uint32_t h, int components,
                                  const std::vector<float>& v) {
    Ref<ImageResource> image = ImageResource::create(w, h, components, ImageResource::typeFloat, true);
    EXPECT_EQ(image->getDataSize(), v.size() * 4);
    std::memcpy(image->getData(), v.data(), v.size() * 4);
    return image;
}
// Returns a copy, so a test can alter it, or alter the image afterwards, and still compare the
// two.
std::vector<std::uint8_t> dataOf(const ImageResource& image) {
    return std::vector<std::uint8_t>(image.getData(), image.getData() + image.getDataSize());
}
// The buffer is typed as bytes, so the floats are copied out with memcpy; reading it through a
// float pointer would break the aliasing rules.
std::vector<float> floatsOf(const ImageResource& image) {
    std::vector<float> v(image.getDataSize() / 4);
    std::memcpy(v.data(), image.getData(), v.size() * 4);
    return v;
}
float floatOfBits(std::uint32_t bits) {
    return std::bit_cast<float>(bits);
}
std::uint32_t bitsOf(float f) {
    return std::bit_cast<std::uint32_t>(f);
}

// Builds the 18-byte TGA header. Width and height go in low byte first, so a width of 256 is
// stored as 0, 1. Bytes not set here stay 0, which means no id field, no colour map and an origin
// of 0; the refusal test sets those bytes by hand.
std::string tgaHeader(std::uint8_t type, std::uint16_t w, std::uint16_t h, std::uint8_t bits,
                      std::uint8_t descriptor) {
    std::string s(18, '\0');
    s[2] = static_cast<char>(type);
    s[12] = static_cast<char>(w & 0xFF);
    s[13] = static_cast<char>(w >> 8);
    s[14] = static_cast<char>(h & 0xFF);
    s[15] = static_cast<char>(h >> 8);
    s[16] = static_cast<char>(bits);
    s[17] = static_cast<char>(descriptor);
    return s;
}

// The member pointer lets one helper drive readTGA, readPFM and readCompressed. The bytes are a
// named local because the stream is given their address and they must last until the reader
// returns.
bool readWith(bool (ImageResource::*reader)(zv::FileReadStream&), ImageResource& image,
              const std::string& file) {
    const zv::ByteArray bytes = bytesOf(file);
    zv::MemReadStream in(&bytes);
    return (image.*reader)(in);
}

// Checks the writer's answer against expect and returns what reached the stream. With expect
// false, callers compare the result to "", which shows that a refusing writer puts out no partial
// header.
template <class Writer> std::string writeWith(Writer writer, const ImageResource& image, bool expect = true) {
    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    EXPECT_EQ((image.*writer)(out), expect);
    return textOf(bytes);
}

// Raw bytes of the values in the wanted order. The swap is relative to the machine's own order, so
// the helper assumes a little-endian host: 1.0 is 0x3F800000 and comes out as 00 00 80 3F, or as
// 3F 80 00 00 with bigEndian.
std::string floatBytes(const std::vector<float>& v, bool bigEndian) {
    std::string s;
    for (float f : v) {
        std::uint32_t b = bitsOf(f);
        if (bigEndian)
            b = __builtin_bswap32(b);
        s.append(reinterpret_cast<const char*>(&b), 4);
    }
    return s;
}

// Half floats -----------------------------------------------------------------

TEST(ImageResourceTest, HalfConversionsAreBitExact) {
    // The exponent is only moved from bias 15 to bias 127, with no special cases. 0x3555 has
    // exponent 13 and mantissa 0x155: 13 - 15 + 127 = 125 gives 0x3E800000, and 0x155 << 13 adds
    // 0x2AA000, together 0x3EAAA000. Exponent 0 becomes 112 in the same way, which is 2^-15 and
    // not zero.
    const struct {
        std::uint16_t half;
        float value;
    } toFloat[] = {
        {0x3C00, 1.0f},
        {0x0000, std::ldexp(1.0f, -15)}, // exponent 0 converts as if normal
        {0xC000, -2.0f},
        {0x7BFF, 65504.0f},
        {0x7C00, 65536.0f}, // exponent 31 stays finite
        {0x3555, floatOfBits(0x3EAAA000)},
    };
    for (const auto& c : toFloat)
        EXPECT_EQ(bitsOf(zv::halfToFloat(c.half)), bitsOf(c.value)) << std::hex << c.half;

    // floatToHalf takes the float's bits, not its value. In 0x3F801000 the highest of the 13
    // dropped bits is set, so the mantissa goes from 0 to 1. 0x3FFFF000 has that bit set too, but
    // its mantissa is already 0x3FF and stays there. For 1.0e10 the rebiased exponent would be 48,
    // is held at 31, and with mantissa 0xA8 gives 0x7CA8.
    const struct {
        std::uint32_t bits;
        std::uint16_t half;
    } toHalf[] = {
        {bitsOf(1.0f), 0x3C00},
        {bitsOf(65504.0f), 0x7BFF},
        {bitsOf(-2.0f), 0xC000},
        {0x3F801000, 0x3C01},                                      // the first dropped bit rounds up
        {0x3FFFF000, 0x3FFF},                                      // ... but never carries into the exponent
        {0x3F800FFF, 0x3C00},                                      // lower dropped bits are truncated
        {bitsOf(1.0e10f), 0x7C00 | ((0x501502F9u >> 13) & 0x3FF)}, // exponent held at 31, mantissa kept
        {bitsOf(1.0e-10f),
         static_cast<std::uint16_t>((bitsOf(1.0e-10f) >> 13) & 0x3FF)}, // exponent held at 0
    };
    for (const auto& c : toHalf)
        EXPECT_EQ(zv::floatToHalf(c.bits), c.half) << std::hex << c.bits;
}

// Creation and GL formats -------------------------------------------------------

TEST(ImageResourceTest, CreateRefusesEmptyShapesWithTheirMessage) {
    // Each row has one bad argument and three good ones, so the message shows which check refused
    // it.
    const struct {
        std::uint32_t w, h;
        int components, type;
        const char* message;
    } cases[] = {
        {0, 4, 3, 2, "invalid dimensions 0 x 4 passed to ImageResource::create\n"},
        {4, 0, 3, 2, "invalid dimensions 4 x 0 passed to ImageResource::create\n"},
        {4, 4, 0, 2, "invalid component count 0 passed to ImageResource::create\n"},
        {4, 4, 3, 0, "unknown datatype passed to ImageResource::create\n"},
    };
    for (const auto& c : cases) {
        LogCapture errors(zv::errorLog);
        EXPECT_TRUE(ImageResource::create(c.w, c.h, c.components, c.type, true).isNull());
        EXPECT_EQ(errors.text(), c.message);
    }
    // A buffer beyond 32-bit sizes would be allocated short.
    EXPECT_TRUE(ImageResource::create(65536, 65536, 4, ImageResource::typeFloat, true).isNull());

    Ref<ImageResource> image = ImageResource::create(3, 2, 4, ImageResource::typeHalfFloat, true);
    ASSERT_TRUE(image.isValid());
    EXPECT_EQ(image->getDataSize(), 3u * 2 * 4 * 2);
    EXPECT_EQ(image->getBytesPerComponent(), 2);
    EXPECT_EQ(image->getScale(), 1.0f);
    // Without a buffer the size is reported as 0, not as the size the shape would need.
    Ref<ImageResource> bare = ImageResource::create(3, 2, 4, ImageResource::typeFloat, false);
    EXPECT_EQ(bare->getDataSize(), 0u);
    EXPECT_EQ(bare->getData(), nullptr);
}

TEST(ImageResourceTest, GLFormatsFollowTypeAndComponents) {
    // The outputs start at 111, 222 and 333, so a value still there was not written. With two
    // components the pixel and internal formats stay as they were, while the data type, which
    // depends on the component type alone, is still set. Float data keeps GL_FLOAT as its data
    // type although the internal format is a 16-bit one.
    const struct {
        int components, type;
        std::uint32_t pixel, internal, data;
    } cases[] = {
        {1, 2, GL_LUMINANCE, GL_LUMINANCE8, GL_UNSIGNED_BYTE},
        {3, 1, GL_RGB, GL_RGB8, GL_UNSIGNED_BYTE},
        {4, 3, GL_RGBA, GL_RGBA16, GL_UNSIGNED_SHORT},
        {1, 4, GL_LUMINANCE, GL_LUMINANCE16, GL_UNSIGNED_INT},
        {3, 5, GL_RGB, GL_RGB16F_ARB, GL_HALF_FLOAT_ARB},
        {4, 6, GL_RGBA, GL_RGBA16F_ARB, GL_FLOAT},
        {2, 2, 111, 222, GL_UNSIGNED_BYTE}, // no format for two components
    };
    for (const auto& c : cases) {
        Ref<ImageResource> image = ImageResource::create(2, 2, c.components, c.type, false);
        std::uint32_t pixel = 111, internal = 222, data = 333;
        image->getGLFormats(pixel, internal, data);
        EXPECT_EQ(pixel, c.pixel) << c.components << " " << c.type;
        EXPECT_EQ(internal, c.internal) << c.components << " " << c.type;
        EXPECT_EQ(data, c.data) << c.components << " " << c.type;
    }
    // create hands back an image for type 9 when no buffer is asked for, so getGLFormats has to
    // cope with it: the internal format and data type are left alone.
    Ref<ImageResource> unknown = ImageResource::create(2, 2, 3, 9, false);
    std::uint32_t pixel = 0, internal = 222, data = 333;
    unknown->getGLFormats(pixel, internal, data);
    EXPECT_EQ(internal, 222u);
    EXPECT_EQ(data, 333u);

    // Once compressed data is set, its format takes the place of the internal format that one byte
    // component would give.
    Ref<ImageResource> compressed = ImageResource::create(4, 4, 1, 2, false);
    compressed->setCompressedData(GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 16, std::make_unique<std::uint8_t[]>(16),
                                  {}, {});
    compressed->getGLFormats(pixel, internal, data);
    EXPECT_EQ(internal, static_cast<std::uint32_t>(GL_COMPRESSED_RGBA_S3TC_DXT5_EXT));
}

// TGA ----------------------------------------------------------------------

TEST(ImageResourceTest, TgaRoundTripsAndStoresBlueGreenRed) {
    // 3 x 2 pixels of three components, 18 bytes. The sides differ, so a swapped width and height
    // would show.
    const std::vector<std::uint8_t> rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    const struct {
        int components;
        std::vector<std::uint8_t> data;
        char fileType;
    } cases[] = {
        {1, {1, 2, 3, 4, 5, 6}, 3},
        {3, rgb, 2},
        {4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}, 2},
    };
    for (const auto& c : cases) {
        Ref<ImageResource> image = makeImage(3, 2, c.components, 2, c.data);
        const std::string file = writeWith(&ImageResource::writeTGA, *image);
        ASSERT_EQ(file.size(), 18 + c.data.size());
        EXPECT_EQ(file.substr(0, 18),
                  tgaHeader(c.fileType, 3, 2, static_cast<std::uint8_t>(c.components * 8), 0));
        if (c.components >= 3) {
            // The first pixel is 1, 2, 3 and is stored as 3, 2, 1. The single-component case has
            // nothing to swap, hence the condition.
            EXPECT_EQ(file.substr(18, 3), "\3\2\1");
        }
        EXPECT_EQ(dataOf(*image), c.data) << "the image itself is not swapped";

        ImageResource back;
        ASSERT_TRUE(readWith(&ImageResource::readTGA, back, file));
        EXPECT_EQ(back.getWidth(), 3u);
        EXPECT_EQ(back.getHeight(), 2u);
        EXPECT_EQ(back.getComponentCount(), c.components);
        EXPECT_EQ(back.getType(), ImageResource::typeUnsignedByte);
        EXPECT_EQ(dataOf(back), c.data);
    }
    // Only the answer and the empty output count here: a float image has no TGA form and nothing
    // is written for it.
    EXPECT_EQ(writeWith(&ImageResource::writeTGA, *makeFloatImage(1, 1, 1, {1.0f}), false), "");
}

TEST(ImageResourceTest, TgaSixteenBitPixelsAndTopLeftOrigin) {
    ImageResource image;
    // Three little-endian pixels: 0x7FFF is white, 0x8000 black and 0x7C00 red, its five bits
    // being 10 to 14. Alpha is 255 in all three although the top bit is set only in the second, so
    // that bit is ignored. The explicit length 6 keeps the zero bytes, at which a plain literal
    // would stop.
    std::string file = tgaHeader(2, 3, 1, 16, 0) + std::string("\xFF\x7F\x00\x80\x00\x7C", 6);
    ASSERT_TRUE(readWith(&ImageResource::readTGA, image, file));
    EXPECT_EQ(image.getType(), ImageResource::typeUnpacked555);
    EXPECT_EQ(image.getComponentCount(), 4);
    EXPECT_EQ(image.getDataSize(), 12u);
    EXPECT_EQ(dataOf(image), (std::vector<std::uint8_t>{255, 255, 255, 255, 0, 0, 0, 255, 255, 0, 0, 255}));

    // Bit 5 of the descriptor: the file's first row is the picture's top.
    file = tgaHeader(2, 1, 3, 24, 0x20) + std::string("\1\1\1\2\2\2\3\3\3", 9);
    ASSERT_TRUE(readWith(&ImageResource::readTGA, image, file));
    // The file holds rows 1, 2, 3 from the top and the buffer receives 3, 2, 1, because its row 0
    // is the bottom of the picture. The same image object is read into again, so a new read must
    // replace the former size and data.
    EXPECT_EQ(dataOf(image), (std::vector<std::uint8_t>{3, 3, 3, 2, 2, 2, 1, 1, 1}));
    // Bit 4 (right to left) is ignored.
    file = tgaHeader(3, 2, 1, 8, 0x10) + "\1\2";
    ASSERT_TRUE(readWith(&ImageResource::readTGA, image, file));
    EXPECT_EQ(dataOf(image), (std::vector<std::uint8_t>{1, 2}));
}

TEST(ImageResourceTest, TgaReaderRefusesOtherKindsAndShortFiles) {
    const std::string pixels(12, '\x40');
    // Each of these headers departs from an accepted one in the field under test, while 12 pixel
    // bytes, enough for 2 x 2 x 3, follow it. An id field would sit between header and pixels and
    // shift every pixel if it were not refused.
    std::string withId = tgaHeader(2, 2, 2, 24, 0);
    withId[0] = 4;
    std::string colourMapped = tgaHeader(1, 2, 2, 8, 0);
    colourMapped[1] = 1;
    std::string origin = tgaHeader(2, 2, 2, 24, 0);
    origin[8] = 1;
    // Type 10 is the run-length form of type 2, and 15 is not among the accepted pixel depths. The
    // last header asks for 65535 * 65535 * 4 bytes with only 12 behind it.
    const std::string refused[] = {
        withId + pixels,
        colourMapped + pixels,
        tgaHeader(10, 2, 2, 24, 0) + pixels,
        origin + pixels,
        tgaHeader(2, 2, 2, 15, 0) + pixels,
        tgaHeader(2, 65535, 65535, 32, 0) + pixels, // claims 16 GB
    };
    for (const std::string& file : refused) {
        ImageResource image;
        EXPECT_FALSE(readWith(&ImageResource::readTGA, image, file));
        EXPECT_EQ(image.getData(), nullptr);
    }
    const std::string whole = tgaHeader(2, 2, 2, 24, 0) + pixels;
    // The complete file has 18 + 12 = 30 bytes, so the lengths 0 to 29 cut it at every place in
    // the header and in the pixels.
    for (std::size_t n = 0; n < whole.size(); ++n) {
        ImageResource image;
        EXPECT_FALSE(readWith(&ImageResource::readTGA, image, whole.substr(0, n))) << n;
    }
}

// PFM ----------------------------------------------------------------------

TEST(ImageResourceTest, PfmScaleGivesByteOrderAndFactor) {
    const std::vector<float> values = {1.0f, 2.0f, 3.0f, -4.0f, 0.5f, 6.0f};
    // The sign of the scale gives the byte order, negative for little-endian, and its size
    // multiplies the values: with "-2.0" the stored -4.0 becomes -8.0. Any single blank, tab, CR
    // or line feed may end a header token. The factors are powers of two, so the products are
    // exact and can be compared with ==.
    const struct {
        std::string header;
        bool bigEndian;
        float factor;
    } cases[] = {
        {"PF\n2 1\n-1.0\n", false, 1.0f}, {"PF 2 1 -1.0 ", false, 1.0f},    {"PF\t2\n1\r-1\n", false, 1.0f},
        {"PF\n2 1\n1.0\n", true, 1.0f},   {"PF\n2 1\n-2.0\n", false, 2.0f}, {"PF\n2 1\n0.5\n", true, 0.5f},
    };
    for (const auto& c : cases) {
        ImageResource image;
        ASSERT_TRUE(readWith(&ImageResource::readPFM, image, c.header + floatBytes(values, c.bigEndian)))
            << c.header;
        EXPECT_EQ(image.getWidth(), 2u);
        EXPECT_EQ(image.getHeight(), 1u);
        EXPECT_EQ(image.getComponentCount(), 3);
        EXPECT_EQ(image.getType(), ImageResource::typeFloat);
        // The factor from the header goes into the pixels themselves, so the image's own scale
        // still reads 1.
        EXPECT_EQ(image.getScale(), 1.0f);
        std::vector<float> expected = values;
        for (float& v : expected)
            v *= c.factor;
        EXPECT_EQ(floatsOf(image), expected) << c.header;
    }

    // Half floats, one component, doubled through the half conversions.
    ImageResource half;
    const std::string halves("\x00\x3C\x00\xC0", 4); // 1.0, -2.0
    ASSERT_TRUE(readWith(&ImageResource::readPFM, half, "pf\n2 1\n-2\n" + halves));
    EXPECT_EQ(half.getType(), ImageResource::typeHalfFloat);
    EXPECT_EQ(half.getComponentCount(), 1);
    // 2.0 is 0x4000 and -4.0 is 0xC400, low byte first. Lower-case "pf" marks half floats, where
    // "Pf" marks one full float.
    EXPECT_EQ(dataOf(half), (std::vector<std::uint8_t>{0x00, 0x40, 0x00, 0xC4}));

    // CR LF line ends take an extra token: the values come out wrong.
    ImageResource crlf;
    // Either outcome is accepted, a refused read or wrong contents; the test only rules out that
    // size and values are both right.
    const bool read =
        readWith(&ImageResource::readPFM, crlf, "PF\r\n2 1\r\n-1.0\r\n" + floatBytes(values, false));
    EXPECT_FALSE(read && crlf.getWidth() == 2 && floatsOf(crlf) == values);
}

TEST(ImageResourceTest, PfmRoundTripsAndRefusesBadFiles) {
    Ref<ImageResource> rgb = makeFloatImage(2, 2, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    std::string file = writeWith(&ImageResource::writePFM, *rgb);
    // The writer states a scale of -1: little-endian values with factor 1, so reading them back
    // changes nothing.
    EXPECT_EQ(file.substr(0, 10), "PF\n2 2\n-1\n");
    ImageResource back;
    ASSERT_TRUE(readWith(&ImageResource::readPFM, back, file));
    EXPECT_EQ(floatsOf(back), floatsOf(*rgb));

    // Three half floats, 1.0, 2.0 and -2.0. They are compared as bytes, so the round trip must
    // keep every bit.
    Ref<ImageResource> grey = makeImage(3, 1, 1, ImageResource::typeHalfFloat, {0, 0x3C, 0, 0x40, 0, 0xC0});
    file = writeWith(&ImageResource::writePFM, *grey);
    EXPECT_EQ(file.substr(0, 10), "pf\n3 1\n-1\n");
    ASSERT_TRUE(readWith(&ImageResource::readPFM, back, file));
    EXPECT_EQ(back.getType(), ImageResource::typeHalfFloat);
    EXPECT_EQ(dataOf(back), dataOf(*grey));
    EXPECT_EQ(writeWith(&ImageResource::writePFM, *makeImage(1, 1, 1, 2, {7}), false), "");

    {
        LogCapture errors(zv::errorLog);
        // A wrong second letter and a wrong first letter are tried separately, so both have to be
        // checked.
        EXPECT_FALSE(readWith(&ImageResource::readPFM, back, "PX\n1 1\n-1\n" + floatBytes({1}, false)));
        EXPECT_FALSE(readWith(&ImageResource::readPFM, back, "QF\n1 1\n-1\n" + floatBytes({1}, false)));
        EXPECT_EQ(errors.text(), "image not in PFM format\nimage not in PFM format\n");
    }
    // Short files, a header that never ends, sizes beyond the file.
    file = writeWith(&ImageResource::writePFM, *rgb);
    // Cuts the file at every length below its full 58 bytes, 10 of header and 48 of floats.
    for (std::size_t n = 0; n < file.size(); ++n)
        EXPECT_FALSE(readWith(&ImageResource::readPFM, back, file.substr(0, n))) << n;
    // The width token runs on to the end of the data without a blank, so the reader has to stop by
    // itself.
    EXPECT_FALSE(readWith(&ImageResource::readPFM, back, "PF\n" + std::string(100000, '1')));
    // In 32 bits 4294967295 * 4294967295 wraps to 1, which would pass for a one-pixel image. The
    // next case, 100000 x 100000, claims 120 GB with four bytes present.
    EXPECT_FALSE(
        readWith(&ImageResource::readPFM, back, "PF\n4294967295 4294967295\n-1\n" + floatBytes({1}, false)));
    EXPECT_FALSE(readWith(&ImageResource::readPFM, back, "PF\n100000 100000\n-1\n" + floatBytes({1}, false)));
}

// A side of 0 is refused by both readers with a line naming the file: the
// halving and mip steps read and write past such an image's buffer.
TEST(ImageResourceTest, ReadersRefuseZeroSides) {
    struct Case {
        bool (ImageResource::*reader)(zv::FileReadStream&);
        std::string file;
        const char* message;
    };
    // With a side of 0 the pixel data is 0 bytes long, so each header here is already a complete
    // file. No check for short data can catch it, only one on the sides themselves.
    const Case cases[] = {
        {&ImageResource::readTGA, tgaHeader(2, 0, 4, 24, 0), "Image: zero.img: TGA width or height is 0\n"},
        {&ImageResource::readTGA, tgaHeader(3, 4, 0, 8, 0), "Image: zero.img: TGA width or height is 0\n"},
        {&ImageResource::readPFM, "PF\n0 4\n-1\n", "Image: zero.img: PFM width or height is 0\n"},
        {&ImageResource::readPFM, "Pf\n4 0\n-1\n", "Image: zero.img: PFM width or height is 0\n"},
    };
    for (const Case& c : cases) {
        LogCapture errors(zv::errorLog);
        const zv::ByteArray bytes = bytesOf(c.file);
        zv::MemReadStream in(&bytes);
        // The log line contains the stream's name. That is why the stream is built here and not by
        // readWith, which sets none.
        in.setName("zero.img");
        ImageResource image;
        EXPECT_FALSE((image.*c.reader)(in)) << c.file;
        EXPECT_EQ(image.getData(), nullptr);
        EXPECT_EQ(errors.text(), c.message);
    }
}

// The compressed record --------------------------------------------------------

Ref<ImageResource> makeCompressed(std::uint32_t w, std::uint32_t h, std::vector<std::uint32_t> levelSizes) {
    // Builds a compressed image without real compression: the top level is the bytes 0 to 31 and
    // each smaller level is filled with its own length, so one byte tells which level a test is
    // looking at. The sizes are free choices and do not follow from w and h. create makes no
    // buffer because setCompressedData takes over the one built here.
    Ref<ImageResource> image = ImageResource::create(w, h, 1, 2, false);
    auto top = std::make_unique<std::uint8_t[]>(32);
    for (int i = 0; i < 32; ++i)
        top[i] = static_cast<std::uint8_t>(i);
    std::vector<std::unique_ptr<std::uint8_t[]>> levels;
    for (std::uint32_t n : levelSizes) {
        levels.push_back(std::make_unique<std::uint8_t[]>(n));
        std::memset(levels.back().get(), static_cast<int>(n), n);
    }
    image->setCompressedData(GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 32, std::move(top), levelSizes,
                             std::move(levels));
    return image;
}

TEST(ImageResourceTest, CompressedRecordRoundTripsAndRefusesShortFiles) {
    Ref<ImageResource> image = makeCompressed(8, 4, {16, 8});
    const std::string file = writeWith(&ImageResource::writeCompressed, *image);
    // Layout: 12 bytes of header, the top level, a two-byte level count, then for each level a
    // four-byte size and its data. Here that is 12 + 32 + 2 + 20 + 12 = 78 bytes.
    ASSERT_EQ(file.size(), 12u + 32 + 2 + (4 + 16) + (4 + 8));
    // Width 8, height 4, format 0x83F0 and top size 32, all low byte first. The level count then
    // starts at 12 + 32 = 44, followed by the first level's size, 16.
    EXPECT_EQ(file.substr(0, 12), std::string("\x08\x00\x04\x00\xF0\x83\x00\x00\x20\x00\x00\x00", 12));
    EXPECT_EQ(file.substr(44, 6), std::string("\x02\x00\x10\x00\x00\x00", 6));

    ImageResource back;
    ASSERT_TRUE(readWith(&ImageResource::readCompressed, back, file));
    EXPECT_EQ(back.getWidth(), 8u);
    EXPECT_EQ(back.getHeight(), 4u);
    EXPECT_EQ(back.getCompressedFormat(), static_cast<std::uint32_t>(GL_COMPRESSED_RGB_S3TC_DXT1_EXT));
    // The record stores neither component type nor count, so the reader leaves 0 and -1. Code that
    // uses an image from the cache must not compute sizes from them.
    EXPECT_EQ(back.getType(), 0);
    EXPECT_EQ(back.getComponentCount(), -1);
    EXPECT_EQ(dataOf(back), dataOf(*image));
    ASSERT_EQ(back.getMipmapCount(), 2u);
    EXPECT_EQ(back.getMipmapSizes(), (std::vector<std::uint32_t>{16, 8}));
    EXPECT_EQ(back.getMipmapData()[1][7], 8);

    for (std::size_t n = 0; n < file.size(); ++n)
        EXPECT_FALSE(readWith(&ImageResource::readCompressed, back, file.substr(0, n))) << n;
    std::string lying = file;
    // Byte 11 is the highest byte of the top level's size, turning 32 into 0x7F000020.
    lying[11] = '\x7F'; // a top level of 2 GB
    EXPECT_FALSE(readWith(&ImageResource::readCompressed, back, lying));
    // back held a complete image after the first read, so this also shows that a refused read
    // drops the old buffer.
    EXPECT_EQ(back.getData(), nullptr);
}

// Loading and writing by name ----------------------------------------------------

struct SwitchScope {
    // Sets the two global switches that decide whether loadImage may use a cache file. Keep the
    // scope alive for the length of the test, since its end changes them again.
    SwitchScope(bool cache, bool compression) {
        zv::textureCacheEnabled = cache;
        zv::Texture::setCompressionEnabled(compression);
    }
    // Puts back fixed values, not the ones found at the start, so a scope nested in another ends
    // with both switches on. It also turns low-resolution textures off for tests that set them
    // directly, and empties the manager so that no image is carried into the next test.
    ~SwitchScope() {
        zv::textureCacheEnabled = true;
        zv::Texture::setCompressionEnabled(true);
        zv::lowResTextures = false;
        zv::imageManager.clear();
    }
};

TEST(ImageResourceTest, LoadImageChoosesTheReaderByExtension) {
    TestFolder folder("images-load");
    SwitchScope switches(false, true);
    // A 2 x 1 grey picture; the escapes are octal, so the pixels are 7 and 9. In the errors below
    // % stands for the path, which is known only once the folder has written the file.
    const std::string tga = tgaHeader(3, 2, 1, 8, 0) + "\7\11";
    // Extensions in all small or all capital letters are accepted, but "Tga" is not. f.tga lacks
    // its second pixel and g.pfm all of its data, and both give the same message as an unknown
    // extension.
    const struct {
        std::string name;
        std::string content;
        bool loads;
        std::string error;
    } cases[] = {
        {"a.tga", tga, true, ""},
        {"b.TGA", tga, true, ""},
        {"c.pfm", "Pf\n1 1\n-1\n" + floatBytes({1}, false), true, ""},
        {"d.Tga", tga, false, "Cannot understand %\n" + notUnderstoodTail},
        {"e.png", tga, false, "Cannot understand %\n" + notUnderstoodTail},
        {"f.tga", tga.substr(0, 19), false, "Cannot understand %\n" + notUnderstoodTail},
        {"g.pfm", "PF\n1 1\n-1\n", false, "Cannot understand %\n" + notUnderstoodTail},
    };
    for (const auto& c : cases) {
        const std::string path = folder.write(c.name, c.content);
        std::string error = c.error;
        if (auto at = error.find('%'); at != std::string::npos)
            error.replace(at, 1, path);
        LogCapture errors(zv::errorLog);
        // The second argument asks for the image to be kept in the manager. A failed load must
        // leave no entry behind, which the find below checks.
        Ref<ImageResource> image = zv::loadImage(path, true);
        EXPECT_EQ(image.isValid(), c.loads) << c.name;
        EXPECT_EQ(errors.text(), error) << c.name;
        EXPECT_EQ(zv::imageManager.find(path).isValid(), c.loads) << c.name;
    }
    {
        LogCapture errors(zv::errorLog);
        // The name "tga" has no dot, so it counts as a name without extension and not as an
        // extension.
        EXPECT_TRUE(zv::loadImage("tga", false).isNull());
        EXPECT_TRUE(zv::loadImage(folder.path("missing.tga"), false).isNull());
        EXPECT_EQ(errors.text(), "Cannot load image \"tga\", it has no extension!\nFailed to open image '" +
                                     folder.path("missing.tga") + "'\n");
    }
    // The manager hands back the image it holds; without it every load reads.
    const std::string a = folder.path("a.tga");
    EXPECT_TRUE(zv::loadImage(a, true) == zv::imageManager.find(a));
    Ref<ImageResource> fresh = zv::loadImage(a, false);
    // == on two Refs asks whether they hold the same object, so equal pixels in a second image do
    // not count as equal.
    EXPECT_FALSE(fresh == zv::imageManager.find(a));
    EXPECT_EQ(dataOf(*fresh), (std::vector<std::uint8_t>{7, 9}));
    // The three files that loaded are a.tga, b.TGA and c.pfm; failed loads and those made without
    // the manager add nothing.
    EXPECT_EQ(zv::imageManager.size(), 3u);
}

TEST(ImageResourceTest, CompressedImagesGoToTheCacheFileAndAreReadFromIt) {
    TestFolder folder("images-cache");
    SwitchScope switches(true, true);
    const std::string path = folder.path("rock.tga");
    Ref<ImageResource> compressed = makeCompressed(8, 4, {16});
    ASSERT_TRUE(compressed->write(path));
    // write appends a "c" to the name of a compressed image, so rock.tga itself is not created.
    EXPECT_TRUE(std::filesystem::exists(path + "c"));
    EXPECT_FALSE(std::filesystem::exists(path));
    // A newer plain file beside it does not matter.
    folder.write("rock.tga", tgaHeader(3, 1, 1, 8, 0) + "\5");

    Ref<ImageResource> cached = zv::loadImage(path, false);
    ASSERT_TRUE(cached.isValid());
    EXPECT_TRUE(cached->isCompressed());
    EXPECT_EQ(dataOf(*cached), dataOf(*compressed));

    // The cache file is used only when both switches are on; turning off either one gives the
    // plain picture. The inner scope ends with both on again, as the outer one set them, and the
    // damaged-file case below depends on that.
    for (auto [cache, compression] : {std::pair{false, true}, std::pair{true, false}}) {
        SwitchScope off(cache, compression);
        Ref<ImageResource> plain = zv::loadImage(path, false);
        ASSERT_TRUE(plain.isValid());
        EXPECT_FALSE(plain->isCompressed());
    }

    // A damaged cache file is reported under its own name.
    folder.write("rock.tgac", "\x08\x00");
    LogCapture errors(zv::errorLog);
    // rock.tga is still there and readable, but an unreadable cache file ends the load with null;
    // there is no second try with the plain file.
    EXPECT_TRUE(zv::loadImage(path, false).isNull());
    EXPECT_EQ(errors.text(), "Cannot understand " + path + "c\n" + notUnderstoodTail);
}

TEST(ImageResourceTest, WriteReportsFilesItCannotMakeOrFill) {
    TestFolder folder("images-write");
    Ref<ImageResource> floats = makeFloatImage(1, 1, 1, {1.0f});
    LogCapture errors(zv::errorLog);
    const std::string noFolder = folder.path("none/x.pfm");
    // Two failures with two messages: here the file cannot be created, while below it is created
    // and the writer then refuses the pixel type. TGA has no float form, so nothing fills that
    // file.
    EXPECT_FALSE(floats->write(noFolder));
    const std::string wrongKind = folder.path("x.tga");
    EXPECT_FALSE(floats->write(wrongKind));
    EXPECT_TRUE(std::filesystem::exists(wrongKind)) << "the created file stays";
    EXPECT_EQ(errors.text(), "failed to write image '" + noFolder +
                                 "' (file creation failed)\nfailed to write to image '" + wrongKind + "'\n");
    EXPECT_TRUE(floats->write(folder.path("x.PFM")));
    Ref<ImageResource> back = zv::loadImage(folder.path("x.PFM"), false);
    ASSERT_TRUE(back.isValid());
    EXPECT_EQ(floatsOf(*back), (std::vector<float>{1.0f}));
}

// Several games may write the same cache file at once while others read it:
// a reader finds the whole old file or the whole new one, never a short one,
// and a finished write leaves nothing else beside the file.
TEST(ImageResourceTest, ReadersNeverSeeAHalfWrittenFile) {
    TestFolder folder("images-atomic");
    const std::string path = folder.path("big.tga");
    std::vector<std::uint8_t> pixels(256 * 256);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>(i * 7 + 1);
    Ref<ImageResource> image = makeImage(256, 256, 1, 2, pixels);
    ASSERT_TRUE(image->write(path));
    // The folder must hold exactly one entry, big.tga, so any helper file a write uses has to be
    // gone when it returns.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path("")),
                            std::filesystem::directory_iterator()),
              1);

    const pid_t writer = fork();
    // A failed fork gives -1, and passing that to kill below would signal every process the user
    // may signal, so the test has to stop here.
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        // The child must not return into the test runner, or it would run the remaining tests a
        // second time. It loops until the parent kills it.
        for (;;)
            image->write(path);
    }
    // Torn reads are counted and judged after the loop. An ASSERT inside it would leave the
    // function at once and the child would go on writing.
    int torn = 0;
    for (int i = 0; i < 20; ++i) {
        // Loading without the manager makes each pass read the disk again.
        Ref<ImageResource> back = zv::loadImage(path, false);
        if (!back.isValid() || dataOf(*back) != pixels)
            ++torn;
    }
    kill(writer, SIGKILL);
    // Waits until the child is really gone, so it cannot write into the folder while that is being
    // cleared away, and leaves no zombie process.
    waitpid(writer, nullptr, 0);
    EXPECT_EQ(torn, 0) << "loads of a file being written found it short";
}

// Pixel operations -------------------------------------------------------------

TEST(ImageResourceTest, MipChainsAndHalvingUseTheBoxFilter) {
    // A side that is already 1 is sampled twice, which is why each pair appears doubled in the
    // sums below. 142 >> 2 is 35: the half is cut off, not rounded.
    Ref<ImageResource> row = makeImage(4, 1, 1, 2, {10, 20, 30, 41});
    ASSERT_TRUE(row->generateMipmaps());
    ASSERT_EQ(row->getMipmapCount(), 2u);
    EXPECT_EQ(row->getMipmapSizes(), (std::vector<std::uint32_t>{2, 1}));
    // (10 + 20 + 10 + 20) >> 2 and (30 + 41 + 30 + 41) >> 2, then (15 + 35 + 15 + 35) >> 2.
    EXPECT_EQ(row->getMipmapData()[0][0], 15);
    EXPECT_EQ(row->getMipmapData()[0][1], 35);
    EXPECT_EQ(row->getMipmapData()[1][0], 25);

    // A 1 x 1 image has no smaller level, which counts as success with an empty chain. A width of
    // 3, float data and compressed data are refused instead.
    Ref<ImageResource> one = makeImage(1, 1, 3, 2, {1, 2, 3});
    EXPECT_TRUE(one->generateMipmaps());
    EXPECT_EQ(one->getMipmapCount(), 0u);
    EXPECT_FALSE(makeImage(3, 4, 1, 2, std::vector<std::uint8_t>(12))->generateMipmaps());
    EXPECT_FALSE(makeFloatImage(2, 2, 1, {1, 2, 3, 4})->generateMipmaps());
    EXPECT_FALSE(makeCompressed(8, 4, {})->generateMipmaps());

    EXPECT_FALSE(makeImage(3, 4, 1, 2, std::vector<std::uint8_t>(12))->halve());
    // Two rows of four floats. The left block gives (1 + 2 + 3 + 4) / 4 = 2.5 and the right one
    // (10 + 20 + 30 + 40) / 4 = 25. Floats can be halved although no mip chain is built for them.
    Ref<ImageResource> floats = makeFloatImage(4, 2, 1, {1, 2, 10, 20, 3, 4, 30, 40});
    ASSERT_TRUE(floats->halve());
    EXPECT_EQ(floats->getWidth(), 2u);
    EXPECT_EQ(floats->getHeight(), 1u);
    EXPECT_EQ(floats->getDataSize(), 8u);
    EXPECT_EQ(floatsOf(*floats), (std::vector<float>{2.5f, 25.0f}));
    // Components are averaged apart from each other: 0 + 1 + 2 + 2 and 1 + 1 + 1 + 2 are both 5,
    // and 5 >> 2 is 1.
    Ref<ImageResource> bytes = makeImage(2, 2, 2, 2, {0, 1, 1, 1, 2, 1, 2, 2});
    ASSERT_TRUE(bytes->halve());
    EXPECT_EQ(dataOf(*bytes), (std::vector<std::uint8_t>{1, 1}));
    EXPECT_FALSE(makeImage(2, 2, 1, ImageResource::typeHalfFloat, std::vector<std::uint8_t>(8))->halve());
}

TEST(ImageResourceTest, LowResolutionDropsCachedTopLevels) {
    SwitchScope switches(true, true);
    Ref<ImageResource> cached = makeCompressed(8, 4, {16, 8});
    EXPECT_FALSE(cached->halveResolution(true)) << "only with the low-resolution setting";
    zv::lowResTextures = true;
    // Nothing is decompressed: the first smaller level becomes the new top, so the data is 16
    // bytes long and its first byte is 16, the fill value of that level. The level of 8 bytes
    // stays in the list.
    ASSERT_TRUE(cached->halveResolution(false));
    EXPECT_EQ(cached->getWidth(), 4u);
    EXPECT_EQ(cached->getHeight(), 2u);
    EXPECT_EQ(cached->getDataSize(), 16u);
    EXPECT_EQ(cached->getData()[0], 16);
    EXPECT_EQ(cached->getMipmapSizes(), (std::vector<std::uint32_t>{8}));
    // With no smaller level to move up, the compressed image cannot be reduced.
    EXPECT_FALSE(makeCompressed(8, 4, {})->halveResolution(true));

    Ref<ImageResource> plain = makeImage(2, 2, 1, 2, {4, 4, 8, 8});
    // For an uncompressed image the argument decides, even with the low-resolution setting on; a
    // compressed one was reduced with false above. When allowed, the pixels are averaged: (4 + 4 +
    // 8 + 8) / 4 = 6.
    EXPECT_FALSE(plain->halveResolution(false));
    ASSERT_TRUE(plain->halveResolution(true));
    EXPECT_EQ(dataOf(*plain), (std::vector<std::uint8_t>{6}));
}

TEST(ImageResourceTest, ScaleEncodingAndAlpha) {
    Ref<ImageResource> floats = makeFloatImage(2, 1, 1, {1.0f, -3.0f});
    floats->setScale(4.0f);
    // A scale replaces the earlier one and does not multiply with it: after 4 and then 2 the
    // pixels are the originals times 2. Byte images, tested below, keep their pixels unchanged.
    floats->setScale(2.0f);
    EXPECT_EQ(floatsOf(*floats), (std::vector<float>{2.0f, -6.0f}));
    EXPECT_EQ(floats->getScale(), 2.0f);
    Ref<ImageResource> halves = makeImage(1, 1, 1, ImageResource::typeHalfFloat, {0x00, 0x3C});
    halves->setScale(3.0f);
    // 1.0 times 3 is 3.0, which is 0x4200 as a half float, low byte first.
    EXPECT_EQ(dataOf(*halves), (std::vector<std::uint8_t>{0x00, 0x42}));
    Ref<ImageResource> bytes = makeImage(1, 1, 1, 2, {9});
    bytes->setScale(5.0f);
    EXPECT_EQ(dataOf(*bytes), (std::vector<std::uint8_t>{9}));

    Ref<ImageResource> bright =
        makeFloatImage(3, 1, 4, {2.0f, 1.0f, 0.0f, 9.0f, 0.1f, 0.05f, -1.0f, 0.0f, 40.0f, 0.0f, 0.0f, 0.0f});
    ASSERT_TRUE(bright->encodeHighRange());
    EXPECT_TRUE(bright->isEncoded());
    EXPECT_EQ(bright->getComponentCount(), 4);
    EXPECT_EQ(bright->getType(), ImageResource::typeUnsignedByte);
    // The alpha byte counts eighths of a shared factor. For the largest value 2.0 it is 16, and
    // 1.0 becomes 1 / 2 * 255 = 127. For 0.1 it is 0.8 raised to 1, so 0.1 becomes 0.1 / 0.125 *
    // 255 = 204. 40.0 would need 320 and is held at 255. Negative values become 0, and the old
    // fourth component is discarded.
    EXPECT_EQ(dataOf(*bright), (std::vector<std::uint8_t>{255, 127, 0, 16, 204, 102, 0, 1, 255, 0, 0, 255}));
    EXPECT_TRUE(bright->encodeHighRange());
    Ref<ImageResource> rgbBytes = makeImage(1, 1, 3, 2, {255, 51, 0});
    ASSERT_TRUE(rgbBytes->encodeHighRange());
    // Bytes count as 0 to 1, so a largest value of 255 gives alpha 8 and the colours stay as they
    // were.
    EXPECT_EQ(dataOf(*rgbBytes), (std::vector<std::uint8_t>{255, 51, 0, 8}));
    EXPECT_FALSE(makeImage(1, 1, 1, 2, {1})->encodeHighRange());

    Ref<ImageResource> rgba = makeImage(2, 1, 4, 2, {1, 2, 3, 4, 5, 6, 7, 8});
    ASSERT_TRUE(rgba->dropAlpha());
    EXPECT_EQ(rgba->getComponentCount(), 3);
    EXPECT_EQ(dataOf(*rgba), (std::vector<std::uint8_t>{1, 2, 3, 5, 6, 7}));
    // Three components are left after the first call, so there is no alpha to drop.
    EXPECT_FALSE(rgba->dropAlpha());
}

TEST(ImageResourceTest, FlipsAndRectangles) {
    Ref<ImageResource> image = makeImage(3, 2, 2, 2, {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6});
    std::vector<std::uint8_t> data = dataOf(*image);
    // flip works on the buffer it is given; the image only supplies the layout of a pixel, here
    // two bytes. The first flag swaps the rows, the second reverses the pixels in each row. Both
    // are then undone in one call, which must give the untouched image again.
    image->flip(data.data(), 3, 2, true, false);
    EXPECT_EQ(data, (std::vector<std::uint8_t>{4, 4, 5, 5, 6, 6, 1, 1, 2, 2, 3, 3}));
    image->flip(data.data(), 3, 2, false, true);
    EXPECT_EQ(data, (std::vector<std::uint8_t>{6, 6, 5, 5, 4, 4, 3, 3, 2, 2, 1, 1}));
    image->flip(data.data(), 3, 2, true, true);
    EXPECT_EQ(data, dataOf(*image));

    const std::vector<std::uint8_t> source = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::vector<std::uint8_t> target(8, 0);
    // Positions are passed as row, then column. The 2 x 2 block starts at row 1, column 1 of a
    // source three wide (5, 6, 8, 9) and lands at row 0, column 2 of a target four wide; the other
    // bytes keep their 0.
    ImageResource::copyRect(source.data(), 3, 1, 1, target.data(), 4, 0, 2, 2, 2, 1);
    EXPECT_EQ(target, (std::vector<std::uint8_t>{0, 0, 5, 6, 0, 0, 8, 9}));
}

TEST(ImageResourceTest, CubeCrossUnfoldsAndDirectionsFindTheirTexel) {
    const std::uint32_t s = 256;
    Ref<ImageResource> cross = ImageResource::create(3 * s, 4 * s, 1, 2, true);
    // Each face of the cross is filled with its own value, and its picture's
    // top-left texel marked, so that half turns show.
    const std::uint32_t at[6][2] = {{2, 1}, {0, 1}, {1, 0}, {1, 2}, {1, 3}, {1, 1}};
    std::memset(cross->getData(), 0, cross->getDataSize());
    for (std::uint32_t face = 0; face < 6; ++face) {
        // Rows are stored bottom up, so row 0 of the cross begins at stored row (3 - 0) * 256 =
        // 768. For the same reason the top-left texel of a face lies in its last stored row.
        const std::uint32_t firstRow = (3 - at[face][1]) * s, firstColumn = at[face][0] * s;
        for (std::uint32_t r = 0; r < s; ++r)
            std::memset(cross->getData() + (firstRow + r) * 3 * s + firstColumn, static_cast<int>(10 + face),
                        s);
        cross->getData()[(firstRow + s - 1) * 3 * s + firstColumn] = static_cast<std::uint8_t>(100 + face);
    }
    ASSERT_TRUE(cross->crossToCubeFaces());
    EXPECT_EQ(cross->getWidth(), s);
    EXPECT_EQ(cross->getHeight(), 6 * s);
    EXPECT_EQ(cross->getDataSize(), s * 6 * s);
    for (std::uint32_t face = 0; face < 6; ++face) {
        // Face 0 comes last in the buffer, at the top of the picture, and face 5 first.
        const std::uint8_t* block = cross->getData() + (5 - face) * s * s;
        // Row 128, column 3 lies away from the corners, so the marked texel cannot be hit
        // whichever way the face was turned.
        EXPECT_EQ(block[s * s / 2 + 3], 10 + face) << face;
        const bool halfTurn = face == 0 || face == 1 || face == 5;
        // The mark was at the picture's top left; a half turn brings it to the
        // bottom right (stored row 0, last column).
        const std::uint8_t* mark = halfTurn ? block + s - 1 : block + (s - 1) * s;
        EXPECT_EQ(*mark, 100 + face) << face;
    }
    EXPECT_FALSE(makeImage(3, 3, 1, 2, std::vector<std::uint8_t>(9))->crossToCubeFaces());

    // A coordinate from -1 to 1 becomes (v + 1) / 2 * 255, cut to a whole number: 0 gives 127, 0.5
    // gives 191 and -0.25 gives 95. The face's first row, (5 - face) * 256, is then added to the
    // row, matching the unfolded layout. In the row with 1, -1, -0.5 a tie between X and Y goes to
    // X.
    const struct {
        float x, y, z;
        int face;
        std::uint32_t column, row;
    } lookups[] = {
        {1, 0, 0, 0, 127, 127 + 5 * s},
        {-1, 0, 0, 1, 127, 127 + 4 * s},
        {0, 2, 0, 2, 127, 127 + 3 * s},
        {0, -1, 0, 3, 127, 127 + 2 * s},
        {0, 0, 1, 4, 127, 127 + s},
        {0, 0, -1, 5, 127, 127},
        {1, 1, 1, 4, 255, 0 + s}, // ties with Z go to Z
        {1, -1, -0.5f, 0, 191, 255 + 5 * s},
        {0.5f, 1, 1, 4, 191, 0 + s},
        {-1, 0.5f, -0.25f, 1, 95, 63 + 4 * s},
    };
    for (const auto& l : lookups) {
        std::uint32_t column = 9999, row = 9999;
        EXPECT_EQ(cross->lookupCube(l.x, l.y, l.z, column, row), l.face) << l.x << " " << l.y << " " << l.z;
        EXPECT_EQ(column, l.column) << l.x << " " << l.y << " " << l.z;
        EXPECT_EQ(row, l.row) << l.x << " " << l.y << " " << l.z;
    }
    // Without pixels the lookup answers face 0 and leaves the column as it was, so callers cannot
    // tell this from a real hit by the result alone.
    ImageResource empty;
    std::uint32_t column = 7, row = 7;
    EXPECT_EQ(empty.lookupCube(1, 0, 0, column, row), 0);
    EXPECT_EQ(column, 7u);
}

} // namespace

// Reading single pixels of CPU images: byte samples at normalised
// coordinates and whole pixels as three floats.

#include "render/ImageResource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using zv::ImageResource;
using zv::Ref;

// An image of that shape whose bytes count up from 0.
Ref<ImageResource> counting(std::uint32_t w, std::uint32_t h, int components, int type) {
    // The factor 0.2 or a pixel index can be checked by hand because each byte equals its own
    // offset in the buffer.
    Ref<ImageResource> image = ImageResource::create(w, h, components, type, true);
    // The cast keeps the low eight bits, so values would start again at 0 after 255; the largest
    // image built here has 12 bytes, so every byte is distinct.
    for (std::uint32_t i = 0; i < image->getDataSize(); ++i)
        image->getData()[i] = static_cast<std::uint8_t>(i);
    return image;
}

TEST(ImageSampleTest, SampleByteTruncatesAndClamps) {
    // 4 x 3 one-byte pixels: the byte is the pixel index.
    Ref<ImageResource> image = counting(4, 3, 1, ImageResource::typeUnsignedByte);
    struct Case {
        float u, v;
        int expected;
    };
    // Coordinates scale by the size minus one and then truncate: u = 0.999 gives 0.999 * 3 =
    // 2.997, column 2, and (0.5, 0.5) gives column 1 of row 1, byte 1 * 4 + 1 = 5. Values past
    // either end stick to the edge, so (7, -1) reads column 3 of row 0, and NaN counts as 0.
    const Case cases[] = {
        {0.0f, 0.0f, 0},  {1.0f, 1.0f, 11}, {0.999f, 0.0f, 2}, {0.5f, 0.5f, 5},
        {-3.0f, 0.0f, 0}, {7.0f, -1.0f, 3}, {0.0f, 2.0f, 8},   {std::nanf(""), std::nanf(""), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(image->sampleByte(c.u, c.v), c.expected) << c.u << ", " << c.v;
    // Three components: the first byte of the pixel.
    Ref<ImageResource> rgb = counting(2, 2, 3, ImageResource::typeUnsignedByte);
    // Pixel (1, 1) has index 1 * 2 + 1 = 3 and starts at byte 3 * 3 = 9.
    EXPECT_EQ(rgb->sampleByte(1.0f, 1.0f), 9);
    // An image without pixels gives 0.
    ImageResource empty;
    EXPECT_EQ(empty.sampleByte(0.5f, 0.5f), 0);
    // The same image gave 9 above, so the 0 that follows comes from dropping its pixels.
    rgb->empty();
    EXPECT_EQ(rgb->sampleByte(0.5f, 0.5f), 0);
}

TEST(ImageSampleTest, SamplePixelReadsEachDataType) {
    Ref<ImageResource> bytes = ImageResource::create(2, 1, 3, ImageResource::typeUnsignedByte, true);
    // Pixel 1 starts at byte 3. Bytes are divided by 255, so 51 gives 0.2 and 102 gives 0.4.
    const std::uint8_t b[] = {0, 0, 0, 255, 51, 102};
    std::memcpy(bytes->getData(), b, sizeof b);
    // No expected value in this test is -1 until the float case, so an output left unwritten shows
    // up.
    float r = -1, g = -1, bl = -1;
    bytes->samplePixel(1, 0, r, g, bl);
    EXPECT_FLOAT_EQ(r, 1.0f);
    EXPECT_FLOAT_EQ(g, 0.2f);
    EXPECT_FLOAT_EQ(bl, 0.4f);

    Ref<ImageResource> shorts = ImageResource::create(1, 1, 3, ImageResource::typeUnsignedShort, true);
    // The divisor is 65535, not 65536: 32768 must come out slightly above one half, a gap far
    // wider than the tolerance of EXPECT_FLOAT_EQ.
    const std::uint16_t s[] = {65535, 0, 32768};
    std::memcpy(shorts->getData(), s, sizeof s);
    shorts->samplePixel(0, 0, r, g, bl);
    EXPECT_FLOAT_EQ(r, 1.0f);
    EXPECT_FLOAT_EQ(g, 0.0f);
    EXPECT_FLOAT_EQ(bl, 32768.0f / 65535.0f);

    Ref<ImageResource> ints = ImageResource::create(1, 1, 3, ImageResource::typeUnsignedInt, true);
    const std::uint32_t n[] = {0x80000000u, 0, 0x40000000u};
    std::memcpy(ints->getData(), n, sizeof n);
    ints->samplePixel(0, 0, r, g, bl);
    EXPECT_FLOAT_EQ(r, 0.5f);
    EXPECT_FLOAT_EQ(bl, 0.25f);

    // Half floats widened bit by bit: 1.0, 0.5, and a zero that reads 2^-15.
    Ref<ImageResource> halves = ImageResource::create(1, 1, 3, ImageResource::typeHalfFloat, true);
    // The exponent fields are 15, 14 and 0. Moving from a bias of 15 to one of 127 adds 112, with
    // no special case for zero, so the last value becomes 2^(112 - 127) = 2^-15.
    const std::uint16_t h[] = {0x3C00, 0x3800, 0x0000};
    std::memcpy(halves->getData(), h, sizeof h);
    halves->samplePixel(0, 0, r, g, bl);
    EXPECT_FLOAT_EQ(r, 1.0f);
    EXPECT_FLOAT_EQ(g, 0.5f);
    EXPECT_FLOAT_EQ(bl, std::ldexp(1.0f, -15));

    Ref<ImageResource> floats = ImageResource::create(2, 2, 3, ImageResource::typeFloat, true);
    // Pixel (1, 1) is index 3, floats 9 to 11. Floats pass through without scaling or clamping, so
    // 2.5 and -1 survive and the comparison can be exact.
    const float f[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 2.5f, -1.0f, 0.125f};
    std::memcpy(floats->getData(), f, sizeof f);
    floats->samplePixel(1, 1, r, g, bl);
    EXPECT_EQ(r, 2.5f);
    EXPECT_EQ(g, -1.0f);
    EXPECT_EQ(bl, 0.125f);
}

// Narrow images give grey from the first component of the pixel, and
// nothing is read outside the pixel data.
TEST(ImageSampleTest, NarrowImagesGiveGreyFromTheirOwnPixel) {
    struct Case {
        int components, type;
    };
    for (const Case& c : {Case{1, ImageResource::typeUnsignedByte}, Case{2, ImageResource::typeUnsignedByte},
                          Case{1, ImageResource::typeFloat}, Case{2, ImageResource::typeHalfFloat},
                          Case{1, ImageResource::typeUnsignedShort}}) {
        SCOPED_TRACE(testing::Message() << c.components << " components, type " << c.type);
        Ref<ImageResource> image = ImageResource::create(3, 2, c.components, c.type, true);
        const std::int32_t size = ImageResource::bytesPerComponentOf(c.type);
        // With all other bytes zero, a value taken from a neighbouring pixel or a second component
        // cannot pass for 1. Pixel (2, 1) has index 1 * 3 + 2 = 5; for two half floats it starts
        // at byte 5 * 2 * 2 = 20 of 24, so reading three components there would run past the end.
        std::memset(image->getData(), 0, image->getDataSize());
        // The last pixel's first component.
        std::uint8_t* last = image->getData() + (5u * c.components) * size;
        const float one = 1.0f;
        // Each type gets the bit pattern that reads as 1.0, which lets one set of checks serve all
        // the cases.
        const std::uint16_t halfOne = 0x3C00, shortMax = 0xFFFF;
        if (c.type == ImageResource::typeFloat)
            std::memcpy(last, &one, 4);
        else if (c.type == ImageResource::typeHalfFloat)
            std::memcpy(last, &halfOne, 2);
        else if (c.type == ImageResource::typeUnsignedShort)
            std::memcpy(last, &shortMax, 2);
        else
            *last = 255;
        float r = -1, g = -1, b = -1;
        image->samplePixel(2, 1, r, g, b);
        EXPECT_FLOAT_EQ(r, 1.0f);
        EXPECT_FLOAT_EQ(g, 1.0f);
        EXPECT_FLOAT_EQ(b, 1.0f);
    }
}

TEST(ImageSampleTest, OutsideOrEmptyGivesZero) {
    Ref<ImageResource> image = counting(2, 2, 3, ImageResource::typeUnsignedByte);
    struct Case {
        std::uint32_t x, y;
    };
    // Each axis needs its own check. In a 2 x 2 image, x = 2 on row 0 would give index 2, which is
    // a real pixel on row 1, and 0x80000000 * 2 wraps to 0 in 32 bits.
    for (const Case& c : {Case{2, 0}, Case{0, 2}, Case{0xFFFFFFFFu, 0}, Case{0, 0x80000000u}}) {
        float r = -1, g = -1, b = -1;
        image->samplePixel(c.x, c.y, r, g, b);
        EXPECT_EQ(r, 0.0f) << c.x << ", " << c.y;
        EXPECT_EQ(g, 0.0f);
        EXPECT_EQ(b, 0.0f);
    }
    float r = -1, g = -1, b = -1;
    ImageResource empty;
    empty.samplePixel(0, 0, r, g, b);
    // All three outputs start at -1, so the sum would be negative if any were left unwritten and
    // the others zeroed.
    EXPECT_EQ(r + g + b, 0.0f);
    image->empty();
    // Only r is reset, because g and b already hold 0 from the call before and could prove
    // nothing.
    r = -1;
    image->samplePixel(0, 0, r, g, b);
    EXPECT_EQ(r, 0.0f);
}

} // namespace

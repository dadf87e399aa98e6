#pragma once
// A TGA picture read back the way an image viewer reads it, by the format's
// own rules rather than through the game's image reader: the image-id field
// is skipped, bit 5 of the image descriptor set means the first stored row
// is the picture's top (clear: its bottom), bit 4 set means each row is
// stored right to left. Uncompressed true colour (type 2, 24 or 32 bits,
// stored blue, green, red) and greyscale (type 3, 8 bits) are read; anything
// else is refused. Tests of the game's screenshots use it to ask what a
// player opening the file sees:
//
//     zv::test::TgaPicture picture;
//     ASSERT_TRUE(picture.read(folder + "/screenshot0.tga")) << picture.fault;
//     const zv::test::TgaPicture::Colour top = picture.mean(0, 0, picture.width, picture.height / 5);

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zv::test {

class TgaPicture {
public:
    struct Colour {
        double r = 0.0, g = 0.0, b = 0.0;
    };

    std::uint32_t width = 0, height = 0;
    // What the header held, as stored.
    std::uint8_t descriptor = 0;
    // Why the last read failed.
    std::string fault;

    bool read(const std::string& path) {
        width = height = 0;
        mRgb.clear();
        std::ifstream in(path, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                              std::istreambuf_iterator<char>()};
        if (bytes.size() < 18)
            return fail("shorter than a TGA header");
        const std::size_t idLength = bytes[0];
        const std::uint8_t colourMapType = bytes[1], imageType = bytes[2];
        const std::uint32_t w = bytes[12] | bytes[13] << 8, h = bytes[14] | bytes[15] << 8;
        const std::uint32_t bits = bytes[16];
        descriptor = bytes[17];
        if (colourMapType != 0)
            return fail("colour-mapped");
        const bool colour = imageType == 2 && (bits == 24 || bits == 32);
        const bool grey = imageType == 3 && bits == 8;
        if (!colour && !grey)
            return fail("not uncompressed 24/32-bit colour or 8-bit grey");
        const std::size_t pixelBytes = bits / 8;
        const std::size_t start = 18 + idLength;
        if (w == 0 || h == 0 || bytes.size() < start + pixelBytes * w * h)
            return fail("pixel data shorter than the header says");
        const bool topFirst = (descriptor & 0x20) != 0, rightToLeft = (descriptor & 0x10) != 0;
        width = w;
        height = h;
        mRgb.resize(std::size_t(w) * h * 3);
        for (std::uint32_t stored = 0; stored < h; ++stored) {
            const std::uint32_t row = topFirst ? stored : h - 1 - stored;
            for (std::uint32_t i = 0; i < w; ++i) {
                const std::uint32_t column = rightToLeft ? w - 1 - i : i;
                const std::uint8_t* p = &bytes[start + (std::size_t(stored) * w + i) * pixelBytes];
                std::uint8_t* out = &mRgb[(std::size_t(row) * w + column) * 3];
                if (grey) {
                    out[0] = out[1] = out[2] = p[0];
                } else {
                    out[0] = p[2];
                    out[1] = p[1];
                    out[2] = p[0];
                }
            }
        }
        return true;
    }

    // The pixel at column x, row y counted from the top, as a viewer shows it.
    Colour at(std::uint32_t x, std::uint32_t y) const {
        const std::uint8_t* p = &mRgb[(std::size_t(y) * width + x) * 3];
        return {double(p[0]), double(p[1]), double(p[2])};
    }
    // The mean colour (0..255) of the columns x0..x1 and rows y0..y1 (from
    // the top), ends excluded and clamped to the picture.
    Colour mean(std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1) const {
        Colour sum;
        std::size_t n = 0;
        for (std::uint32_t y = y0; y < y1 && y < height; ++y)
            for (std::uint32_t x = x0; x < x1 && x < width; ++x, ++n) {
                const Colour c = at(x, y);
                sum.r += c.r, sum.g += c.g, sum.b += c.b;
            }
        if (n)
            sum.r /= double(n), sum.g /= double(n), sum.b /= double(n);
        return sum;
    }

private:
    bool fail(const char* why) {
        fault = why;
        width = height = 0;
        return false;
    }
    std::vector<std::uint8_t> mRgb;
};

} // namespace zv::test

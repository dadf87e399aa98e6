// Pixel operations on images: mip chains and halving, scale, high-range
// encoding, flips, rectangles and cube maps.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

#include "core/Startup.h"
#include "render/ImageResource.h"

namespace zv {

namespace {

// Returns null when memory runs out instead of throwing, so callers can return false with mData
// untouched. The bytes are not zeroed: the caller must fill them.
std::unique_ptr<std::uint8_t[]> allocate(std::uint64_t bytes) {
    return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[bytes ? bytes : 1]);
}

float loadFloat(const std::uint8_t* at) {
    float v;
    std::memcpy(&v, at, sizeof v);
    return v;
}
void storeFloat(std::uint8_t* at, float v) {
    std::memcpy(at, &v, sizeof v);
}
std::uint16_t loadHalf(const std::uint8_t* at) {
    std::uint16_t v;
    std::memcpy(&v, at, sizeof v);
    return v;
}
void storeHalf(std::uint8_t* at, std::uint16_t v) {
    std::memcpy(at, &v, sizeof v);
}

// The 8-bit and float downsamplers share one rule: result pixel (i, j) is
// built from source pixels (2i, 2j), (2i + dx, 2j), (2i, 2j + dy) and
// (2i + dx, 2j + dy), where a side of 1 has no neighbour (d = 0).
template <class Combine>
void boxFilter(std::uint32_t width, std::uint32_t height, std::uint32_t components, Combine&& combine) {
    // A side of 1 stays 1 instead of becoming 0. An odd side above 1 loses its last column or row:
    // width 5 gives 2 result columns, read from columns 0 to 3.
    const std::uint32_t halfWidth = std::max(width / 2, 1u), halfHeight = std::max(height / 2, 1u);
    const std::size_t dx = width > 1 ? 1 : 0, dy = height > 1 ? 1 : 0;
    for (std::size_t j = 0; j < halfHeight; ++j) {
        for (std::size_t i = 0; i < halfWidth; ++i) {
            // Offsets count components, not bytes, so combine scales them by the component size.
            // For width 4, result pixel (1, 0) reads source pixels 2, 3, 6 and 7.
            const std::size_t p00 = (2 * j * width + 2 * i) * components;
            const std::size_t p10 = (2 * j * width + 2 * i + dx) * components;
            const std::size_t p01 = ((2 * j + dy) * width + 2 * i) * components;
            const std::size_t p11 = ((2 * j + dy) * width + 2 * i + dx) * components;
            const std::size_t out = (j * halfWidth + i) * components;
            for (std::size_t c = 0; c < components; ++c)
                combine(out + c, p00 + c, p10 + c, p01 + c, p11 + c);
        }
    }
}

void boxFilterBytes(const std::uint8_t* source, std::uint32_t width, std::uint32_t height,
                    std::uint32_t components, std::uint8_t* destination) {
    boxFilter(width, height, components,
              [&](std::size_t o, std::size_t a, std::size_t b, std::size_t c, std::size_t d) {
                  // The sum is formed in int, so four bytes of 255 give 1020 without wrapping. The
                  // shift rounds down: 255, 255, 255 and 254 sum to 1019 and give 254.
                  destination[o] =
                      static_cast<std::uint8_t>((source[a] + source[b] + source[c] + source[d]) >> 2);
              });
}

void boxFilterFloats(const std::uint8_t* source, std::uint32_t width, std::uint32_t height,
                     std::uint32_t components, std::uint8_t* destination) {
    boxFilter(width, height, components,
              [&](std::size_t o, std::size_t a, std::size_t b, std::size_t c, std::size_t d) {
                  const float sum = loadFloat(source + 4 * a) + loadFloat(source + 4 * b) +
                                    loadFloat(source + 4 * c) + loadFloat(source + 4 * d);
                  storeFloat(destination + 4 * o, sum * 0.25f);
              });
}

bool isPowerOfTwo(std::uint32_t v) {
    // v & (v - 1) clears the lowest set bit: 8 & 7 is 0, while 12 & 11 leaves 8. Zero would pass
    // that test, so it is ruled out first.
    return v != 0 && (v & (v - 1)) == 0;
}

// trunc(v) as a byte; values out of range (or not a number) are held at the
// ends rather than converted undefined.
std::uint8_t truncToByte(float v) {
    // Written as a negation so that a NaN, which fails the comparison, ends here and never reaches
    // the cast.
    if (!(v > 0.0f))
        return 0;
    if (v >= 255.0f)
        return 255;
    return static_cast<std::uint8_t>(v);
}

// trunc(n x u) for u in 0 ... 1.
std::uint32_t scaleIndex(std::uint32_t n, float u) {
    if (!(u > 0.0f))
        return 0;
    // u = 1 gives n itself, so callers pass the last index and not the count: with n = 63, u = 0.5
    // gives trunc(31.5) = 31.
    if (u >= 1.0f)
        return n;
    return static_cast<std::uint32_t>(static_cast<float>(n) * u);
}

} // namespace

bool ImageResource::generateMipmaps(bool) {
    // The chain is built with the 8-bit filter: only byte images qualify
    // (others would get levels of the wrong byte count), and driver-
    // compressed bytes are no pixels.
    const std::uint32_t components = pixelSize();
    if (!mData || isCompressed() || mBytesPerComponent != 1 || components == 0)
        return false;
    if (!isPowerOfTwo(mWidth) || !isPowerOfTwo(mHeight))
        return false;
    // Multiplied in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and pass the test, and the
    // filter would then read past the data.
    if (static_cast<std::uint64_t>(mWidth) * mHeight * components > mDataSize)
        return false;
    freeMipmaps();
    // The longer side sets the count, the top level not included. 256 x 64 has bit_width 9, so 8
    // levels run from 128 x 32 down to 1 x 1. A 1 x 1 image gets an empty chain and still
    // succeeds.
    const std::uint32_t levels = static_cast<std::uint32_t>(std::bit_width(std::max(mWidth, mHeight))) - 1;
    // The levels gather in locals and move to the members only when all exist, so a failed
    // allocation leaves no half-built chain.
    std::vector<std::unique_ptr<std::uint8_t[]>> data;
    std::vector<std::uint32_t> sizes;
    std::uint32_t width = mWidth, height = mHeight;
    const std::uint8_t* source = mData.get();
    for (std::uint32_t i = 0; i < levels; ++i) {
        const std::uint32_t w = std::max(width / 2, 1u), h = std::max(height / 2, 1u);
        const std::uint32_t bytes = w * h * components;
        std::unique_ptr<std::uint8_t[]> level = allocate(bytes);
        if (!level)
            return false;
        boxFilterBytes(source, width, height, components, level.get());
        // Each level is filtered from the one before. Moving the unique_ptr below does not
        // relocate the array, so this pointer stays good.
        source = level.get();
        data.push_back(std::move(level));
        sizes.push_back(bytes);
        width = w;
        height = h;
    }
    mMipData = std::move(data);
    mMipSizes = std::move(sizes);
    return true;
}

bool ImageResource::halve() {
    if ((mWidth & 1) || (mHeight & 1) || !mData || isCompressed())
        return false;
    if ((mType != typeUnsignedByte && mType != typeFloat) || mComponents < 1)
        return false;
    const std::uint32_t components = static_cast<std::uint32_t>(mComponents);
    if (static_cast<std::uint64_t>(mWidth) * mHeight * pixelSize() > mDataSize)
        return false;
    const std::uint32_t width = mWidth / 2, height = mHeight / 2;
    const std::uint32_t bytes = width * height * pixelSize();
    std::unique_ptr<std::uint8_t[]> data = allocate(bytes);
    if (!data)
        return false;
    if (mType == typeUnsignedByte)
        boxFilterBytes(mData.get(), mWidth, mHeight, components, data.get());
    else
        boxFilterFloats(mData.get(), mWidth, mHeight, components, data.get());
    mData = std::move(data);
    mWidth = width;
    mHeight = height;
    mDataSize = bytes;
    return true;
}

bool ImageResource::halveResolution(bool mayHalve) {
    if (!lowResTextures)
        return false;
    if (isCompressed()) {
        // The cached levels were made by the card: the first one becomes the
        // top level, without resampling.
        if (!mData || mMipData.empty())
            return false;
        // Array and size move up before both vectors drop their first entry; the two vectors match
        // by index and must shrink together.
        mData = std::move(mMipData.front());
        mDataSize = mMipSizes.front();
        mMipData.erase(mMipData.begin());
        mMipSizes.erase(mMipSizes.begin());
        mWidth = std::max(mWidth / 2, 1u);
        mHeight = std::max(mHeight / 2, 1u);
        return true;
    }
    return mayHalve ? halve() : false;
}

void ImageResource::setScale(float scale) {
    if (scale == mScale)
        return;
    // The stored values already carry mScale, so only the ratio is applied: going from 2 to 3
    // multiplies by 1.5. Types other than float and half float keep their pixels and just take the
    // new mScale.
    const float ratio = scale / mScale;
    if (mData && mType == typeFloat) {
        for (std::uint32_t at = 0; at + 4 <= mDataSize; at += 4)
            storeFloat(mData.get() + at, loadFloat(mData.get() + at) * ratio);
    } else if (mData && mType == typeHalfFloat) {
        for (std::uint32_t at = 0; at + 2 <= mDataSize; at += 2) {
            const float v = halfToFloat(loadHalf(mData.get() + at)) * ratio;
            // floatToHalf takes the float's bit pattern, not its value, hence the bit_cast.
            storeHalf(mData.get() + at, floatToHalf(std::bit_cast<std::uint32_t>(v)));
        }
    }
    mScale = scale;
}

bool ImageResource::encodeHighRange() {
    // A second pass would take the encoded colours for real ones and overwrite the multiplier in
    // alpha, so an encoded image reports success unchanged.
    if (mEncoded)
        return true;
    if ((mType != typeUnsignedByte && mType != typeHalfFloat && mType != typeFloat) || mComponents < 3 ||
        !mData || isCompressed())
        return false;
    const std::uint32_t stride = pixelSize();
    const std::uint64_t pixels = static_cast<std::uint64_t>(mWidth) * mHeight;
    if (pixels * stride > mDataSize || pixels * 4 > UINT32_MAX)
        return false;
    std::unique_ptr<std::uint8_t[]> out = allocate(pixels * 4);
    if (!out)
        return false;
    const std::uint32_t width = static_cast<std::uint32_t>(mBytesPerComponent);
    for (std::uint64_t p = 0; p < pixels; ++p) {
        const std::uint8_t* in = mData.get() + p * stride;
        float rgb[3];
        for (int c = 0; c < 3; ++c) {
            const std::uint8_t* v = in + c * width;
            const float value = mType == typeUnsignedByte ? *v / 255.0f
                                : mType == typeHalfFloat  ? halfToFloat(loadHalf(v))
                                                          : loadFloat(v);
            rgb[c] = value > 0.0f ? value : 0.0f;
        }
        // The floor of 0.125 keeps a at 1/8 or more, so a black pixel does not divide by zero.
        const float peak = std::max({rgb[0], rgb[1], rgb[2], 0.125f});
        // The shared multiplier is the peak rounded up to a multiple of 1/8, so no colour exceeds
        // 1 after the division. Example: (2, 1, 0.5) gives a = 2, colours 255, 127, 63 and alpha
        // 16; colour / 255 * alpha / 8 returns roughly the input.
        const float a = std::ceil(8.0f * peak) / 8.0f;
        std::uint8_t* o = out.get() + p * 4;
        // With truncation, the factor 255.9 maps a ratio of 1 to 255 and cannot reach 256.
        for (int c = 0; c < 3; ++c)
            o[c] = truncToByte(rgb[c] / a * 255.9f);
        // Alpha counts eighths, so 255 stands for a multiplier of 31.875; larger ones are held
        // there and their extra brightness is lost.
        o[3] = truncToByte(a * 8.0f);
    }
    mData = std::move(out);
    mComponents = 4;
    mBytesPerComponent = 1;
    mType = typeUnsignedByte;
    mDataSize = static_cast<std::uint32_t>(pixels * 4);
    freeMipmaps();
    mEncoded = true;
    return true;
}

bool ImageResource::dropAlpha() {
    if (isCompressed() || mComponents != 4 || !mData || mBytesPerComponent < 1)
        return false;
    const std::uint32_t width = static_cast<std::uint32_t>(mBytesPerComponent);
    const std::uint64_t pixels = static_cast<std::uint64_t>(mWidth) * mHeight;
    if (pixels * 4 * width > mDataSize)
        return false;
    std::unique_ptr<std::uint8_t[]> out = allocate(pixels * 3 * width);
    if (!out)
        return false;
    // Components are copied as raw bytes, so their size does not matter: a half-float pixel
    // shrinks from 8 bytes to 6.
    for (std::uint64_t p = 0; p < pixels; ++p)
        std::memcpy(out.get() + p * 3 * width, mData.get() + p * 4 * width, 3 * width);
    mData = std::move(out);
    mComponents = 3;
    mDataSize = static_cast<std::uint32_t>(pixels * 3 * width);
    return true;
}

// Works in place on any buffer of width * height pixels that have this image's pixel size. Both
// flags together make a half turn.
void ImageResource::flip(std::uint8_t* buffer, std::uint32_t width, std::uint32_t height, bool vertical,
                         bool horizontal) const {
    const std::size_t pixel = pixelSize();
    if (!buffer || pixel == 0)
        return;
    const std::size_t row = pixel * width;
    if (vertical) {
        // Row i trades places with its mirror row, up to the middle only, since going on would
        // swap them back. With 5 rows, 0 and 4, then 1 and 3 change, and row 2 stays.
        for (std::size_t i = 0; i < height / 2; ++i)
            std::swap_ranges(buffer + i * row, buffer + (i + 1) * row, buffer + (height - 1 - i) * row);
    }
    if (horizontal) {
        for (std::size_t r = 0; r < height; ++r) {
            std::uint8_t* line = buffer + r * row;
            for (std::size_t j = 0; j < width / 2; ++j)
                std::swap_ranges(line + j * pixel, line + (j + 1) * pixel, line + (width - 1 - j) * pixel);
        }
    }
}

// Rows and columns are counted in pixels of tightly packed images. Nothing is checked: the caller
// keeps both rectangles inside their buffers, and memcpy needs them not to overlap.
void ImageResource::copyRect(const std::uint8_t* source, std::uint32_t sourceWidth, std::uint32_t sourceRow,
                             std::uint32_t sourceColumn, std::uint8_t* destination,
                             std::uint32_t destinationWidth, std::uint32_t destinationRow,
                             std::uint32_t destinationColumn, std::uint32_t width, std::uint32_t rows,
                             std::uint32_t bytesPerPixel) {
    for (std::size_t r = 0; r < rows; ++r) {
        const std::size_t from = ((sourceRow + r) * std::size_t{sourceWidth} + sourceColumn) * bytesPerPixel;
        const std::size_t to =
            ((destinationRow + r) * std::size_t{destinationWidth} + destinationColumn) * bytesPerPixel;
        std::memcpy(destination + to, source + from, std::size_t{width} * bytesPerPixel);
    }
}

bool ImageResource::crossToCubeFaces() {
    const std::uint32_t s = mWidth / 3;
    const std::uint32_t pixel = pixelSize();
    if (!mData || isCompressed() || pixel == 0 || s == 0 || mHeight != 4 * s ||
        static_cast<std::uint64_t>(mWidth) * mHeight * pixel > mDataSize)
        return false;
    const std::uint64_t faceBytes = std::uint64_t{s} * s * pixel;
    std::unique_ptr<std::uint8_t[]> out = allocate(faceBytes * 6);
    if (!out)
        return false;
    // Where each face stands in the cross, in faces from the picture's left
    // and top; the bottom stored row is the picture's last.
    struct Place {
        std::uint32_t column, rowFromTop;
        bool halfTurn;
    };
    static const Place places[6] = {
        {2, 1, true},  // +X
        {0, 1, true},  // -X
        {1, 0, false}, // +Y
        {1, 2, false}, // -Y
        {1, 3, false}, // +Z
        {1, 1, true},  // -Z
    };
    for (std::uint32_t face = 0; face < 6; ++face) {
        const Place& p = places[face];
        // rowFromTop is turned round because the stored rows start at the bottom, and a face goes
        // to slot 5 - face of a strip one face wide. With s = 64, +X is read from row 128, column
        // 128 and written from row 320.
        copyRect(mData.get(), mWidth, (3 - p.rowFromTop) * s, p.column * s, out.get(), s, (5 - face) * s, 0,
                 s, s, pixel);
        // Done on the copy, where the rows of a face are contiguous; flip could not turn a tile
        // inside the wider picture.
        if (p.halfTurn)
            flip(out.get() + (5 - face) * faceBytes, s, s, true, true);
    }
    mData = std::move(out);
    mWidth = s;
    mHeight = 6 * s;
    mDataSize = static_cast<std::uint32_t>(faceBytes * 6);
    return true;
}

int ImageResource::lookupCube(float x, float y, float z, std::uint32_t& column, std::uint32_t& row) const {
    if (!mData)
        return 0;
    const float ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
    int face;
    float u, v;
    // The major axis, as OpenGL picks the cube face; ties with Z go to Z, a
    // tie of X and Y above Z to X.
    if (az >= ax && az >= ay) {
        // A zero vector lands here; dividing by 1 instead of 0 gives the centre of face 4.
        const float m = az > 0.0f ? az : 1.0f;
        face = z >= 0.0f ? 4 : 5;
        u = face == 4 ? (1.0f + x / m) / 2.0f : (1.0f - x / m) / 2.0f;
        v = (1.0f - y / m) / 2.0f;
    } else if (ax >= ay) {
        face = x >= 0.0f ? 0 : 1;
        u = face == 0 ? (1.0f - z / ax) / 2.0f : (1.0f + z / ax) / 2.0f;
        v = (1.0f - y / ax) / 2.0f;
    } else {
        face = y >= 0.0f ? 2 : 3;
        u = (1.0f + x / ay) / 2.0f;
        v = face == 2 ? (1.0f + z / ay) / 2.0f : (1.0f - z / ay) / 2.0f;
    }
    const std::uint32_t s = mHeight / 6;
    column = scaleIndex(mWidth > 0 ? mWidth - 1 : 0, u);
    // The 5 - face offset matches the strip crossToCubeFaces builds. For (1, 0.5, 0) with s = 64,
    // the face is 0, u is 0.5 and v is 0.25: column trunc(31.5) = 31, row 15 + 5 * 64 = 335.
    row = scaleIndex(s > 0 ? s - 1 : 0, v) + static_cast<std::uint32_t>(5 - face) * s;
    return face;
}

} // namespace zv

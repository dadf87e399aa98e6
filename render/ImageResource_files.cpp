// The image file formats: uncompressed TGA, PFM float maps and the
// compressed image record of the texture cache.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "core/LogChannel.h"
#include "core/Stream.h"
#include "render/ImageResource.h"

namespace zv {

namespace {

// Bytes the stream still holds from its position on.
// A buffer for a payload the file claims to hold: none when the file is
// shorter than that (no allocation on a lying header) or memory runs out.
std::unique_ptr<std::uint8_t[]> allocateFor(FileReadStream& in, std::uint64_t bytes) {
    // The size comes from a file header, so it is compared with what the file can deliver before
    // memory is requested. The second limit keeps it within the 32-bit mDataSize.
    if (bytes > static_cast<std::uint64_t>(in.bytesLeft()) || bytes > UINT32_MAX)
        return nullptr;
    // An empty payload still gets one byte, so the callers can treat null as failure and nothing
    // else.
    return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[bytes ? bytes : 1]);
}

bool readExactly(FileReadStream& in, void* to, std::uint32_t bytes) {
    // A short read counts as failure. For 0 bytes the stream is not asked at all.
    return bytes == 0 || in.read(to, static_cast<int>(bytes)) == static_cast<int>(bytes);
}

bool writeExactly(FileWriteStream& out, const void* from, std::uint64_t bytes) {
    // The stream takes its length as an int, so a larger block is refused before the cast could
    // turn it negative.
    return bytes == 0 ||
           (bytes <= INT32_MAX && out.write(from, static_cast<int>(bytes)) == static_cast<int>(bytes));
}

template <class T> bool writeAll(FileWriteStream& out, const T& value) {
    return writeValue(out, value);
}

// The two headers accepted: no image id, no colour map, uncompressed true
// colour (2) or greyscale (3), zero colour-map specification and origin.
constexpr std::uint8_t tgaTrueColour[12] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr std::uint8_t tgaGrey[12] = {0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0};

std::uint8_t widen5(std::uint32_t x) {
    // The top three bits are repeated at the bottom so that the full range is reached: 31 gives
    // 248 | 7 = 255, 16 gives 128 | 4 = 132 and 0 stays 0. A plain shift would end at 248.
    return static_cast<std::uint8_t>((x << 3) | (x >> 2));
}

// The stride is the pixel size in bytes and must be at least 3. The swap is its own inverse, so
// readTGA and writeTGA both use it.
void swapRedBlue(std::uint8_t* pixels, std::uint64_t pixelCount, std::uint32_t stride) {
    for (std::uint64_t i = 0; i < pixelCount; ++i, pixels += stride)
        std::swap(pixels[0], pixels[2]);
}

} // namespace

// TGA ----------------------------------------------------------------------

bool ImageResource::readTGA(FileReadStream& in) {
    // The new data stays in local variables until everything has been read, so any failure below
    // leaves the image empty, not half filled.
    empty();
    std::uint8_t header[18];
    if (!readExactly(in, header, sizeof header))
        return false;
    // All twelve bytes must match, which also turns away run-length encoded files, as their type
    // byte is neither 2 nor 3. From here on only the bit depth matters, not which of the two
    // headers it was.
    if (std::memcmp(header, tgaTrueColour, 12) != 0 && std::memcmp(header, tgaGrey, 12) != 0)
        return false;
    // Sides are stored low byte first: the bytes 0 and 1 make 0 | (1 << 8) = 256.
    const std::uint32_t width = header[12] | (header[13] << 8);
    const std::uint32_t height = header[14] | (header[15] << 8);
    const std::uint32_t bits = header[16];
    const std::uint8_t descriptor = header[17];
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return false;
    // An image has at least one pixel: later steps (halving, lower levels)
    // read from a side of 0 past the one-byte buffer.
    if (width == 0 || height == 0) {
        errorLog.write("Image: ", in.name(), ": TGA width or height is 0\n");
        return false;
    }
    const std::uint32_t components = bits / 8;
    // Computed in 64 bits, because two 16-bit sides and four components can pass 32 bits: 65535 x
    // 65535 x 4 is 17179344900. allocateFor then refuses such a size.
    const std::uint64_t pixelCount = static_cast<std::uint64_t>(width) * height;
    const std::uint64_t bytes = pixelCount * components;

    std::unique_ptr<std::uint8_t[]> data = allocateFor(in, bytes);
    if (!data || !readExactly(in, data.get(), static_cast<std::uint32_t>(bytes)))
        return false;

    std::int32_t type = typeUnsignedByte;
    std::uint32_t finalComponents = components;
    if (components >= 3) {
        swapRedBlue(data.get(), pixelCount, components); // the file's B, G, R order
    } else if (components == 2) {
        // 5-5-5 pixels become RGBA bytes; the attribute bit is ignored.
        if (pixelCount * 4 > UINT32_MAX)
            return false;
        // A second buffer is needed because each pixel grows from two bytes to four and cannot be
        // unpacked in place.
        std::unique_ptr<std::uint8_t[]> rgba(new (std::nothrow)
                                                 std::uint8_t[std::max<std::uint64_t>(pixelCount * 4, 1)]);
        if (!rgba)
            return false;
        for (std::uint64_t i = 0; i < pixelCount; ++i) {
            // The low byte comes first, then five bits each for red, green and blue from the top
            // down. 0x7C1F has red 31, green 0 and blue 31 and becomes 255, 0, 255, 255. Red is
            // already written first, so this branch needs no swapRedBlue.
            const std::uint32_t v = data[2 * i] | (data[2 * i + 1] << 8);
            rgba[4 * i] = widen5((v >> 10) & 31);
            rgba[4 * i + 1] = widen5((v >> 5) & 31);
            rgba[4 * i + 2] = widen5(v & 31);
            rgba[4 * i + 3] = 255;
        }
        data = std::move(rgba);
        type = typeUnpacked555;
        // From here on the image counts as four components, although the file had two bytes per
        // pixel.
        finalComponents = 4;
    }

    mData = std::move(data);
    mWidth = width;
    mHeight = height;
    // This and the next member give the pixel size that flip works with, so they have to be set
    // before the call below.
    mComponents = static_cast<std::int32_t>(finalComponents);
    mBytesPerComponent = 1;
    mType = type;
    // Counts the bytes now held, not those read: a 64 x 64 file of 16 bits per pixel supplies 8192
    // bytes and leaves 16384.
    mDataSize = static_cast<std::uint32_t>(pixelCount * finalComponents);
    // Top-left origin: the first stored row must be the bottom one.
    if (descriptor & 0x20)
        flip(mData.get(), mWidth, mHeight, true, false);
    return true;
}

bool ImageResource::writeTGA(FileWriteStream& out) const {
    // The header holds 16-bit sides.
    if (mBytesPerComponent != 1 || mComponents < 1 || mComponents > 4 || mWidth > 0xFFFF ||
        mHeight > 0xFFFF || (!mData && mDataSize != 0))
        return false;
    // The last byte, the descriptor, is 0 for a bottom-left origin. That matches the stored row
    // order, so no flip is needed, and readTGA will not flip either. An image unpacked from 5-5-5
    // pixels has four one-byte components and is written with 32 bits per pixel.
    const std::uint8_t header[18] = {0,
                                     0,
                                     static_cast<std::uint8_t>(mComponents == 1 ? 3 : 2),
                                     0,
                                     0,
                                     0,
                                     0,
                                     0,
                                     0,
                                     0,
                                     0,
                                     0,
                                     static_cast<std::uint8_t>(mWidth & 0xFF),
                                     static_cast<std::uint8_t>(mWidth >> 8),
                                     static_cast<std::uint8_t>(mHeight & 0xFF),
                                     static_cast<std::uint8_t>(mHeight >> 8),
                                     static_cast<std::uint8_t>(mComponents * 8),
                                     0};
    if (!writeExactly(out, header, sizeof header))
        return false;
    // With fewer than three components there is no red and blue to exchange, so the bytes go out
    // as they are.
    if (mComponents < 3)
        return writeExactly(out, mData.get(), mDataSize);
    // The file wants B, G, R order.
    std::unique_ptr<std::uint8_t[]> copy(new (std::nothrow) std::uint8_t[mDataSize ? mDataSize : 1]);
    if (!copy)
        return false;
    // The swap works on a copy because the method is const and the image must keep its R, G, B
    // order for later use.
    std::memcpy(copy.get(), mData.get(), mDataSize);
    swapRedBlue(copy.get(), mDataSize / static_cast<std::uint32_t>(mComponents),
                static_cast<std::uint32_t>(mComponents));
    return writeExactly(out, copy.get(), mDataSize);
}

// PFM ----------------------------------------------------------------------

bool ImageResource::readPFM(FileReadStream& in) {
    empty();
    // Four tokens, each ended by exactly one blank, tab, line feed or
    // carriage return, which stays as the token's last character.
    constexpr std::size_t maxToken = 64;
    // In order: the tag, the width, the height and the scale.
    std::string tokens[4];
    for (std::string& token : tokens) {
        for (;;) {
            // One byte at a time, so that the stream stops right behind the last separator. The
            // pixel data may itself begin with a byte that looks like a blank, so skipping runs of
            // white space would eat into it.
            char c = 0;
            if (in.read(&c, 1) != 1 || token.size() >= maxToken)
                return false; // the header never ends
            token += c;
            if (c == '\n' || c == '\t' || c == ' ' || c == '\r')
                break;
        }
    }

    std::int32_t type = 0, bytesPerComponent = 0, components = 0;
    // Index 0 always exists, as a token holds at least its separator. The first letter chooses the
    // value size and the second the component count: "PF" is three floats per pixel, "pf" one
    // half.
    if (tokens[0][0] == 'P') {
        type = typeFloat;
        bytesPerComponent = 4;
    } else if (tokens[0][0] == 'p') {
        type = typeHalfFloat;
        bytesPerComponent = 2;
    }
    if (tokens[0].size() >= 2 && tokens[0][1] == 'F')
        components = 3;
    else if (tokens[0].size() >= 2 && tokens[0][1] == 'f')
        components = 1;
    if (type == 0 || components == 0) {
        errorLog.write("image not in PFM format\n");
        return false;
    }
    // Text that is not a number converts to 0 and is caught by the check for empty sides.
    const unsigned long width = std::strtoul(tokens[1].c_str(), nullptr, 10);
    const unsigned long height = std::strtoul(tokens[2].c_str(), nullptr, 10);
    const float scale = std::strtof(tokens[3].c_str(), nullptr);
    if (width == 0 || height == 0) {
        errorLog.write("Image: ", in.name(), ": PFM width or height is 0\n");
        return false;
    }
    // unsigned long has 64 bits on some platforms, while the members that receive the sides have
    // 32.
    if (width > UINT32_MAX || height > UINT32_MAX)
        return false;
    const std::uint64_t values =
        static_cast<std::uint64_t>(width) * height * static_cast<std::uint64_t>(components);
    if (values != 0 &&
        (values > UINT32_MAX || values * static_cast<std::uint64_t>(bytesPerComponent) > UINT32_MAX))
        return false;
    // A "PF" file of 512 x 256 has 393216 values and so 1572864 bytes.
    const std::uint64_t bytes = values * static_cast<std::uint64_t>(bytesPerComponent);

    std::unique_ptr<std::uint8_t[]> data = allocateFor(in, bytes);
    if (!data || !readExactly(in, data.get(), static_cast<std::uint32_t>(bytes)))
        return false;

    // A positive scale marks big-endian values.
    if (scale > 0.0f) {
        // Each value is reversed on its own, for a little-endian machine: 3F 80 00 00 becomes 00
        // 00 80 3F, which is 1.0. This must happen before the scaling below, which calculates with
        // the values.
        for (std::uint64_t i = 0; i < values; ++i)
            std::reverse(data.get() + i * bytesPerComponent, data.get() + (i + 1) * bytesPerComponent);
    }
    // The sign has served its purpose as the byte-order mark; only the magnitude scales. The usual
    // -1 gives 1 and skips the loop.
    const float factor = std::fabs(scale);
    if (factor != 1.0f) {
        for (std::uint64_t i = 0; i < values; ++i) {
            if (type == typeFloat) {
                float v;
                // Copied through a local variable because the buffer is made of bytes and must not
                // be accessed as if it held floats.
                std::memcpy(&v, data.get() + 4 * i, 4);
                v *= factor;
                std::memcpy(data.get() + 4 * i, &v, 4);
            } else {
                std::uint16_t h;
                std::memcpy(&h, data.get() + 2 * i, 2);
                // Halves are scaled by way of float: 0x3C00 is 1.0, times 2 is 2.0, which goes
                // back as 0x4000.
                h = floatToHalf(std::bit_cast<std::uint32_t>(halfToFloat(h) * factor));
                std::memcpy(data.get() + 2 * i, &h, 2);
            }
        }
    }

    mData = std::move(data);
    mWidth = static_cast<std::uint32_t>(width);
    mHeight = static_cast<std::uint32_t>(height);
    mComponents = components;
    mBytesPerComponent = bytesPerComponent;
    mType = type;
    mDataSize = static_cast<std::uint32_t>(bytes);
    return true;
}

bool ImageResource::writePFM(FileWriteStream& out) const {
    if (mType != typeHalfFloat && mType != typeFloat)
        return false;
    // A data size without a buffer would make the last write read from null.
    if (!mData && mDataSize != 0)
        return false;
    // Scale -1: little-endian values at their stored size.
    std::string header;
    header += mType == typeFloat ? 'P' : 'p';
    header += mComponents == 1 ? 'f' : 'F';
    // For a float image of 512 x 256 with three components the header is "PF", "512 256" and "-1"
    // on three lines. Each token ends in exactly one separator, as readPFM expects, and the -1
    // makes it neither reverse nor scale the values.
    header += '\n' + std::to_string(mWidth) + ' ' + std::to_string(mHeight) + "\n-1\n";
    return writeExactly(out, header.data(), header.size()) && writeExactly(out, mData.get(), mDataSize);
}

// Compressed record ------------------------------------------------------------

bool ImageResource::readCompressed(FileReadStream& in) {
    empty();
    // The types of these variables fix the field widths of the record: 16-bit sides, 32-bit format
    // and size, the data, a 16-bit level count, then a 32-bit size and the bytes for each level.
    // writeCompressed has to write the same fields in the same order.
    std::uint16_t width = 0, height = 0, levelCount = 0;
    std::uint32_t format = 0, size = 0;
    if (!readValue(in, width) || !readValue(in, height) || !readValue(in, format) || !readValue(in, size))
        return false;
    // Format 0 would make the record an uncompressed image of no type.
    if (format == 0)
        return false;
    std::unique_ptr<std::uint8_t[]> data = allocateFor(in, size);
    // The level count stands behind the top level's data, so it can be read only now.
    if (!data || !readExactly(in, data.get(), size) || !readValue(in, levelCount))
        return false;
    std::vector<std::uint32_t> mipSizes;
    std::vector<std::unique_ptr<std::uint8_t[]>> mipData;
    mipSizes.reserve(levelCount);
    mipData.reserve(levelCount);
    for (std::uint32_t i = 0; i < levelCount; ++i) {
        std::uint32_t levelSize = 0;
        if (!readValue(in, levelSize))
            return false;
        // Each level is checked against the bytes still left, so a wrong size ends the read
        // without a large allocation.
        std::unique_ptr<std::uint8_t[]> level = allocateFor(in, levelSize);
        if (!level || !readExactly(in, level.get(), levelSize))
            return false;
        mipSizes.push_back(levelSize);
        mipData.push_back(std::move(level));
    }
    // Reached only with every level read. The sides are set here because setCompressedData does
    // not take them.
    mWidth = width;
    mHeight = height;
    setCompressedData(format, size, std::move(data), std::move(mipSizes), std::move(mipData));
    return true;
}

bool ImageResource::writeCompressed(FileWriteStream& out) const {
    // The level count is stored in 16 bits; a longer chain would be cut by the cast below and the
    // reader would stop too early.
    if ((!mData && mDataSize != 0) || mMipData.size() > 0xFFFF)
        return false;
    // The order of the operands is the order in the file, and the first failure stops the rest.
    // The casts give the sides and the level count the 16 bits that readCompressed reads.
    bool ok = writeAll(out, static_cast<std::uint16_t>(mWidth)) &&
              writeAll(out, static_cast<std::uint16_t>(mHeight)) && writeAll(out, mCompressedFormat) &&
              writeAll(out, mDataSize) && writeExactly(out, mData.get(), mDataSize) &&
              writeAll(out, static_cast<std::uint16_t>(mMipData.size()));
    // Tests ok before each level, so nothing more is written once a write has failed.
    for (std::size_t i = 0; ok && i < mMipData.size(); ++i)
        ok = writeAll(out, mMipSizes[i]) && writeExactly(out, mMipData[i].get(), mMipSizes[i]);
    return ok;
}

} // namespace zv

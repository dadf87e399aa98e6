// Reading single pixels of CPU images: ground-material, grass-density and
// grass-colour masks are images used as data.

#include "render/ImageResource.h"

#include <cstring>

namespace zv {

namespace {

// Copies instead of casting, as the offset need not be aligned for T.
template <class T> T readAt(const std::uint8_t* data, std::size_t offset) {
    T value;
    std::memcpy(&value, data + offset, sizeof value);
    return value;
}

} // namespace

// Reads only the first byte of the chosen pixel, whatever its type. Coordinates run from 0 on the
// first pixel to 1 on the last, truncating between: with 256 columns, u = 0.5 gives trunc(127.5) =
// 127.
std::uint8_t ImageResource::sampleByte(float u, float v) const {
    if (!getData() || mWidth == 0 || mHeight == 0)
        return 0;
    // Not a number reads the first pixel, as 0 would.
    u = u > 0.0f ? (u < 1.0f ? u : 1.0f) : 0.0f;
    v = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
    const auto column = static_cast<std::uint64_t>(u * static_cast<float>(mWidth - 1));
    const auto row = static_cast<std::uint64_t>(v * static_cast<float>(mHeight - 1));
    std::uint64_t pixelSize = static_cast<std::uint64_t>(mComponents > 0 ? mComponents : 1);
    if (const std::int32_t size = bytesPerComponentOf(mType); size > 0)
        pixelSize *= static_cast<std::uint64_t>(size);
    const std::uint64_t offset = (row * mWidth + column) * pixelSize;
    // The position is inside the image by now, but the data may hold fewer bytes than the sides
    // call for; then the answer is 0.
    return offset < mDataSize ? getData()[offset] : 0;
}

void ImageResource::samplePixel(std::uint32_t x, std::uint32_t y, float& r, float& g, float& b) const {
    // Set first so that every early return gives black; the results are written again only after
    // all values have been read.
    r = g = b = 0.0f;
    const std::int32_t size = bytesPerComponentOf(mType);
    if (!getData() || x >= mWidth || y >= mHeight || mComponents <= 0 || size <= 0)
        return;
    const auto components = static_cast<std::uint64_t>(mComponents);
    const std::uint64_t pixel = static_cast<std::uint64_t>(y) * mWidth + x;
    const std::uint64_t start = pixel * components * static_cast<std::uint64_t>(size);
    // Narrow images give grey from their first component.
    const std::uint64_t used = components >= 3 ? 3 : 1;
    // Checks just the components that will be read, so data that ends before the last pixel's
    // alpha still gives that pixel's colour.
    if (start + used * static_cast<std::uint64_t>(size) > mDataSize)
        return;
    float values[3] = {0.0f, 0.0f, 0.0f};
    for (std::uint64_t i = 0; i < used; ++i) {
        const std::size_t offset = static_cast<std::size_t>(start + i * static_cast<std::uint64_t>(size));
        switch (mType) {
        case typeUnpacked555:
        case typeUnsignedByte:
            values[i] = getData()[offset] / 255.0f;
            break;
        case typeUnsignedShort:
            values[i] = readAt<std::uint16_t>(getData(), offset) / 65535.0f;
            break;
        case typeUnsignedInt:
            // Goes through double because a float cannot hold every 32-bit integer exactly;
            // 2147483648 gives 0.5.
            values[i] = static_cast<float>(static_cast<double>(readAt<std::uint32_t>(getData(), offset)) *
                                           (1.0 / 4294967296.0));
            break;
        case typeHalfFloat:
            values[i] = halfToFloat(readAt<std::uint16_t>(getData(), offset));
            break;
        case typeFloat:
            values[i] = readAt<float>(getData(), offset);
            break;
        default:
            return;
        }
    }
    if (used == 1)
        values[1] = values[2] = values[0];
    r = values[0];
    g = values[1];
    b = values[2];
}

} // namespace zv

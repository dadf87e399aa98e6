#pragma once
// CPU-side images.
//
// Every texture is uploaded from a zv::ImageResource: a block of pixels of one
// size, component count and data type, optionally followed by a chain of
// smaller mip levels, or a block of data the graphics driver already
// compressed (the compressed-texture cache). Environment maps, grass and
// ground masks, impostor sheets, screenshots and the baked shadow map are
// read, built or written through it. Nothing here needs a GL context: the GL
// formats are only named for the upload.
//
// Pixels are stored row by row, the first stored row being the bottom row of
// the picture (OpenGL's convention), left to right, components interleaved in
// R, G, B, A order.
//
// Files: an uncompressed subset of TGA (".tga"), PFM float maps (".pfm", with
// a half-float variant "p" instead of "P") and the compressed image record
// that backs the texture cache (the image's path with a "c" appended):
//
//     zv::Ref<zv::ImageResource> sky = zv::loadImage("base/env/sky.pfm", true);
//     if (sky.isNull()) ... the loader already logged why ...
//
// Images are held through zv::Ref handles; images loaded by name with the
// manager are kept in zv::imageManager until the level is unloaded.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Ref.h"
#include "render/ResourceManager.h"

namespace zv {

class FileReadStream;
class FileWriteStream;

// Half floats, bit-exact with the rest of the engine's data. halfToFloat has
// no special cases (exponent 0 converts as if normal, 31 stays finite);
// floatToHalf rounds half up on the first dropped bit without carrying into
// the exponent and clamps the exponent to 0 ... 31.
std::uint16_t floatToHalf(std::uint32_t floatBits);
float halfToFloat(std::uint16_t half);

class ImageResource {
public:
    // Data type codes.
    enum : std::int32_t {
        typeNone = 0,
        typeUnpacked555 = 1, // bytes unpacked from 16-bit 5-5-5 TGA pixels
        typeUnsignedByte = 2,
        typeUnsignedShort = 3,
        typeUnsignedInt = 4,
        typeHalfFloat = 5,
        typeFloat = 6,
    };
    // 0 for codes outside the table.
    static std::int32_t bytesPerComponentOf(std::int32_t dataType);

    ImageResource() = default;
    ImageResource(const ImageResource&) = delete;
    ImageResource& operator=(const ImageResource&) = delete;
    ~ImageResource() { empty(); }

    // A new image of that shape; with allocate a buffer of width x height x
    // components x bytes per component (contents undefined) is attached.
    // Null, with a line on the error channel, for a zero side, zero
    // components, type 0 or a buffer too large to address.
    static Ref<ImageResource> create(std::uint32_t width, std::uint32_t height, std::int32_t componentCount,
                                     std::int32_t dataType, bool allocate);

    // Frees the data and every lower level; width, height, data size and type
    // become 0 and the encoded flag false. Component count, bytes per
    // component, scale and compressed format keep their values.
    void empty();

    std::uint8_t* getData() const { return mData.get(); }
    std::uint32_t getDataSize() const { return mDataSize; }
    const std::vector<std::unique_ptr<std::uint8_t[]>>& getMipmapData() const { return mMipData; }
    const std::vector<std::uint32_t>& getMipmapSizes() const { return mMipSizes; }
    std::uint32_t getMipmapCount() const { return static_cast<std::uint32_t>(mMipData.size()); }
    std::uint32_t getCompressedFormat() const { return mCompressedFormat; }
    bool isCompressed() const { return mCompressedFormat != 0; }
    std::uint32_t getWidth() const { return mWidth; }
    std::uint32_t getHeight() const { return mHeight; }
    std::int32_t getComponentCount() const { return mComponents; }
    std::int32_t getBytesPerComponent() const { return mBytesPerComponent; }
    std::int32_t getType() const { return mType; }

    // Image data read by game code (ground and grass masks). The byte at the
    // start of the pixel at u, v (each clamped to 0 ... 1, the pixel position
    // truncated, not rounded); 0 for an image without pixels.
    std::uint8_t sampleByte(float u, float v) const;
    // The pixel's first three components as 0 ... 1 (floats as they are); one
    // or two components give grey from the first. 0, 0, 0 outside the image
    // or for an unknown data type.
    void samplePixel(std::uint32_t x, std::uint32_t y, float& r, float& g, float& b) const;
    float getScale() const { return mScale; }
    bool isEncoded() const { return mEncoded; }

    // Takes over driver-compressed data and its lower levels (largest first),
    // freeing what the image held.
    void setCompressedData(std::uint32_t compressedFormat, std::uint32_t dataSize,
                           std::unique_ptr<std::uint8_t[]> data, std::vector<std::uint32_t> mipSizes,
                           std::vector<std::unique_ptr<std::uint8_t[]>> mipData);

    // Writes the image: a compressed image to path + "c" as a compressed
    // record, others by the path's extension (tga/TGA, pfm/PFM).
    bool write(const std::string& path);

    // Each reader empties the image first and fails on a file it does not
    // understand or that ends early.
    bool readTGA(FileReadStream& in);
    bool readPFM(FileReadStream& in);
    bool readCompressed(FileReadStream& in);
    bool writeTGA(FileWriteStream& out) const;
    bool writePFM(FileWriteStream& out) const;
    bool writeCompressed(FileWriteStream& out) const;

    // The formats for glTexImage: pixel format by component count, internal
    // format by type and component count (the compressed format when there
    // is one), data type by type. Outputs whose case is not covered keep the
    // value the caller put there.
    void getGLFormats(std::uint32_t& pixelFormat, std::uint32_t& internalFormat,
                      std::uint32_t& dataType) const;

    // Builds the chain of lower levels with the 8-bit box filter, down to
    // 1 x 1. Needs uncompressed data of one byte per component and sides that
    // are powers of two. The flag is not used.
    bool generateMipmaps(bool flag = false);
    // Halves an image of even sides (8-bit or float); lower levels stay.
    bool halve();
    // With the low-resolution setting on: a compressed image with lower
    // levels drops its top level; an uncompressed one is halved when
    // mayHalve is set.
    bool halveResolution(bool mayHalve);
    // Rescales float and half data by scale / the stored scale.
    void setScale(float scale);
    // Encodes colour of range 0 ... 31.875 into 8-bit RGB and an alpha that
    // holds the multiplier in eighths: colour = (byte / 255) x (alpha / 8).
    bool encodeHighRange();
    // Rebuilds a 4-component image with its first three components.
    bool dropAlpha();
    // Flips a buffer of width x height pixels of this image's pixel size.
    void flip(std::uint8_t* buffer, std::uint32_t width, std::uint32_t height, bool vertical,
              bool horizontal) const;
    // Copies a rectangle of whole pixels row by row between two buffers whose
    // rows are sourceWidth and destinationWidth pixels long.
    static void copyRect(const std::uint8_t* source, std::uint32_t sourceWidth, std::uint32_t sourceRow,
                         std::uint32_t sourceColumn, std::uint8_t* destination,
                         std::uint32_t destinationWidth, std::uint32_t destinationRow,
                         std::uint32_t destinationColumn, std::uint32_t width, std::uint32_t rows,
                         std::uint32_t bytesPerPixel);
    // Unfolds a vertical cross (3 faces wide, 4 tall) into the six faces
    // stacked in OpenGL order, +X on top of the picture and -Z at the bottom:
    // cube face i occupies the stored rows from (5 - i) x s. False, and the
    // image unchanged, unless it holds such a cross.
    bool crossToCubeFaces();
    // For an image in the stacked layout: the face a direction points at and
    // the pixel it meets. 0 and nothing written without data.
    int lookupCube(float x, float y, float z, std::uint32_t& column, std::uint32_t& row) const;

private:
    std::uint32_t pixelSize() const {
        return static_cast<std::uint32_t>(mComponents > 0 ? mComponents : 0) *
               static_cast<std::uint32_t>(mBytesPerComponent > 0 ? mBytesPerComponent : 0);
    }
    void freeMipmaps();

    std::int32_t mComponents = -1;
    std::int32_t mBytesPerComponent = -1;
    std::int32_t mType = typeNone;
    std::uint32_t mWidth = 0;
    std::uint32_t mHeight = 0;
    std::uint32_t mDataSize = 0;
    std::unique_ptr<std::uint8_t[]> mData;
    float mScale = 1.0f;
    std::vector<std::unique_ptr<std::uint8_t[]>> mMipData;
    std::vector<std::uint32_t> mMipSizes;
    bool mEncoded = false;
    std::uint32_t mCompressedFormat = 0;
};

// Loads an image by path: ".tga"/".TGA" (or its compressed cache file while
// the texture cache and compression are both on) or ".pfm"/".PFM". With
// useManager the image manager is asked first and a loaded image is entered
// under the path. Null, with lines on the error channel, on failure.
Ref<ImageResource> loadImage(const std::string& path, bool useManager);

// Images loaded by name, keyed by the path exactly as given.
extern ResourceManager<ImageResource> imageManager;

} // namespace zv

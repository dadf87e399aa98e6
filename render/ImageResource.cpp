/*
 * Allocates images, names their GL upload formats, converts between float and half, and moves
 * images between disk and memory by path. loadImage asks imageManager first when told to, picks a
 * reader from the last three letters of the path, and enters the image only once it has been read
 * completely. ImageResource::write goes the other way, through a temporary file. Both append a "c"
 * to the path for compressed data, so a record that write leaves behind is found by a later
 * loadImage of the same path. Failures are logged and come back as a null handle or false.
 */
#include "render/ImageResource.h"

#include <bit>
#include <cstdio>
#include <new>

#include "core/LogChannel.h"
#include "core/Startup.h"
#include "core/Stream.h"
#include "render/GL.h"
#include "render/Texture.h"

namespace zv {

ResourceManager<ImageResource> imageManager;

// Takes the bits of the float, not its value. For 1.0 the bits are 0x3F800000: the exponent 127
// less 112 gives 15, the mantissa is 0, and the result is 0x3C00.
std::uint16_t floatToHalf(std::uint32_t f) {
    const std::uint32_t m = (f >> 13) & 0x3FF;
    const std::uint32_t s = (f >> 16) & 0x8000;
    std::uint32_t r = s | m;
    // Round half up on the first dropped bit, never into the exponent.
    if ((f & 0x1000) && m != 0x3FF)
        r += 1;
    // 112 is the difference between the exponent biases, 127 - 15. The clamps below change only
    // the exponent and leave the mantissa alone: 131072 has exponent 144, which gives 32 and is
    // held at 31, so the half is 0x7C00 and halfToFloat reads it back as 65536.
    std::int32_t e = static_cast<std::int32_t>((f >> 23) & 0xFF) - 112;
    if (e < 0)
        e = 0;
    if (e > 31)
        e = 31;
    return static_cast<std::uint16_t>(r | (static_cast<std::uint32_t>(e) << 10));
}

// Each half survives the trip through floatToHalf unchanged, because the 13 low mantissa bits are
// 0 and nothing gets rounded. Even 0x0000 does: it becomes 2 to the power -15, whose exponent 112
// maps back to 0.
float halfToFloat(std::uint16_t h) {
    const std::uint32_t bits = (static_cast<std::uint32_t>(h & 0x8000) << 16) |
                               ((static_cast<std::uint32_t>((h >> 10) & 0x1F) + 112) << 23) |
                               (static_cast<std::uint32_t>(h & 0x3FF) << 13);
    return std::bit_cast<float>(bits);
}

std::int32_t ImageResource::bytesPerComponentOf(std::int32_t dataType) {
    switch (dataType) {
    case typeUnpacked555:
    case typeUnsignedByte:
        return 1;
    case typeUnsignedShort:
    case typeHalfFloat:
        return 2;
    case typeUnsignedInt:
    case typeFloat:
        return 4;
    default:
        return 0;
    }
}

Ref<ImageResource> ImageResource::create(std::uint32_t width, std::uint32_t height,
                                         std::int32_t componentCount, std::int32_t dataType, bool allocate) {
    // A negative component count passes these first checks and is refused only when a buffer is
    // asked for. Without allocate the image has its shape, but getData() is null and the data size
    // is 0.
    if (width == 0 || height == 0) {
        errorLog.write("invalid dimensions ", width, " x ", height, " passed to ImageResource::create\n");
        return {};
    }
    if (componentCount == 0) {
        errorLog.write("invalid component count ", 0, " passed to ImageResource::create\n");
        return {};
    }
    if (dataType == 0) {
        errorLog.write("unknown datatype passed to ImageResource::create\n");
        return {};
    }
    Ref<ImageResource> image(new ImageResource());
    image->mWidth = width;
    image->mHeight = height;
    image->mComponents = componentCount;
    image->mType = dataType;
    image->mBytesPerComponent = bytesPerComponentOf(dataType);
    if (allocate) {
        // The byte count must fit the 32-bit data size, or the buffer would
        // be smaller than the pixels written into it.
        const std::uint64_t bytes = static_cast<std::uint64_t>(width) * height *
                                    static_cast<std::uint64_t>(componentCount < 0 ? 0 : componentCount) *
                                    static_cast<std::uint64_t>(image->mBytesPerComponent);
        if (componentCount < 0 || bytes > UINT32_MAX) {
            errorLog.write("image of ", width, " x ", height, " x ", componentCount,
                           " components is too large for ImageResource::create\n");
            return {};
        }
        // At least one byte is requested, so a null pointer here means only that memory ran out. A
        // type code outside the table has 0 bytes per component and ends up with this one-byte
        // buffer and a data size of 0.
        image->mData.reset(new (std::nothrow) std::uint8_t[bytes ? bytes : 1]);
        if (!image->mData) {
            errorLog.write("out of memory for an image of ", width, " x ", height,
                           " in ImageResource::create\n");
            return {};
        }
        image->mDataSize = static_cast<std::uint32_t>(bytes);
    }
    return image;
}

// Both lists are cleared together, since a level and its size share an index.
void ImageResource::freeMipmaps() {
    mMipData.clear();
    mMipSizes.clear();
}

void ImageResource::empty() {
    mData.reset();
    freeMipmaps();
    mWidth = 0;
    mHeight = 0;
    mDataSize = 0;
    mType = typeNone;
    mEncoded = false;
}

void ImageResource::setCompressedData(std::uint32_t compressedFormat, std::uint32_t dataSize,
                                      std::unique_ptr<std::uint8_t[]> data,
                                      std::vector<std::uint32_t> mipSizes,
                                      std::vector<std::unique_ptr<std::uint8_t[]>> mipData) {
    // Width, height and type are not touched here, so the caller has to set the sides itself, as
    // readCompressed does.
    mCompressedFormat = compressedFormat;
    mDataSize = dataSize;
    mData = std::move(data);
    mMipSizes = std::move(mipSizes);
    mMipData = std::move(mipData);
    // Leaves exactly one size per level: surplus sizes are cut off and absent ones become 0.
    // writeCompressed relies on this when it indexes both lists with one counter.
    mMipSizes.resize(mMipData.size(), 0);
}

void ImageResource::getGLFormats(std::uint32_t& pixelFormat, std::uint32_t& internalFormat,
                                 std::uint32_t& dataType) const {
    switch (mComponents) {
    case 1:
        pixelFormat = GL_LUMINANCE;
        break;
    case 3:
        pixelFormat = GL_RGB;
        break;
    case 4:
        pixelFormat = GL_RGBA;
        break;
    default:
        break;
    }

    // Float images of either width are stored on the card at half precision.
    static const std::uint32_t internal[3][3] = {
        {GL_LUMINANCE8, GL_RGB8, GL_RGBA8},
        {GL_LUMINANCE16, GL_RGB16, GL_RGBA16},
        {GL_LUMINANCE16F_ARB, GL_RGB16F_ARB, GL_RGBA16F_ARB},
    };
    // The comparisons depend on the order of the type codes: 0 to 2 select the 8-bit row, 3 and 4
    // the 16-bit row, 5 and 6 the float row. A half-float image of three components takes row 2,
    // column 1, which is GL_RGB16F_ARB.
    const int row = mType <= typeUnsignedByte  ? 0
                    : mType <= typeUnsignedInt ? 1
                    : mType <= typeFloat       ? 2
                                               : -1;
    const int column = mComponents == 1 ? 0 : mComponents == 3 ? 1 : mComponents == 4 ? 2 : -1;
    // A negative type code would land in row 0 above, so it is excluded here separately.
    if (row >= 0 && column >= 0 && mType >= 0)
        internalFormat = internal[row][column];
    // Comes after the table so that it wins over the format chosen there.
    if (mCompressedFormat != 0)
        internalFormat = mCompressedFormat;

    // typeNone is a real case here: readCompressed empties the image and sets no type, so an image
    // from the cache arrives with it.
    switch (mType) {
    case typeNone:
    case typeUnpacked555:
    case typeUnsignedByte:
        dataType = GL_UNSIGNED_BYTE;
        break;
    case typeUnsignedShort:
        dataType = GL_UNSIGNED_SHORT;
        break;
    case typeUnsignedInt:
        dataType = GL_UNSIGNED_INT;
        break;
    case typeHalfFloat:
        dataType = GL_HALF_FLOAT_ARB;
        break;
    case typeFloat:
        dataType = GL_FLOAT;
        break;
    default:
        break;
    }
}

// Loading and writing by name ----------------------------------------------------

namespace {

enum class ImageFormat { unknown, tga, pfm };

// Only the all-lower and all-upper spellings are known.
ImageFormat formatOf(const std::string& path) {
    if (path.size() < 3)
        return ImageFormat::unknown;
    // No dot is looked for; the last three characters alone decide.
    const std::string last = path.substr(path.size() - 3);
    if (last == "tga" || last == "TGA")
        return ImageFormat::tga;
    if (last == "pfm" || last == "PFM")
        return ImageFormat::pfm;
    return ImageFormat::unknown;
}

Ref<ImageResource> notUnderstood(const std::string& name) {
    errorLog.write("Cannot understand ", name, "\n");
    errorLog.write("If this is a tga file, it is probably compressed, which is not supported.\n");
    return {};
}

} // namespace

Ref<ImageResource> loadImage(const std::string& path, bool useManager) {
    if (useManager) {
        // A hit returns before anything is logged or opened, and callers asking for the same path
        // share one image.
        Ref<ImageResource> found = imageManager.find(path);
        if (found.isValid())
            return found;
    }
    Ref<ImageResource> image(new ImageResource());
    loadLog.write("loading image '", path, "' from disk ...\n");
    if (path.size() <= 3) {
        errorLog.write("Cannot load image \"", path, "\", it has no extension!\n");
        return {};
    }
    // The format is settled before any file is opened, so an unknown extension never touches the
    // disk.
    const ImageFormat format = formatOf(path);
    if (format == ImageFormat::unknown)
        return notUnderstood(path);

    FileReadStream in;
    // Follows the file that was really opened, so that the error message names the cache file when
    // that one could not be read.
    std::string name = path;
    bool read = false;
    // A texture compressed on the card earlier left its bytes beside the
    // image; they are taken without comparing dates.
    if (format == ImageFormat::tga && textureCacheEnabled && Texture::isCompressionEnabled() &&
        in.open(path + "c")) {
        name = path + "c";
        read = image->readCompressed(in);
    } else {
        if (!in.open(path)) {
            errorLog.write("Failed to open image '", path, "'\n");
            return {};
        }
        read = format == ImageFormat::tga ? image->readTGA(in) : image->readPFM(in);
    }
    if (!read)
        return notUnderstood(name);
    // Entered under the plain path even when the bytes came from the cache file, because the
    // lookup above uses the plain path too.
    if (useManager)
        imageManager.insert(path, image);
    return image;
}

bool ImageResource::write(const std::string& path) {
    saveLog.write("writing image '", path, "' to disk...\n");
    const std::string name = isCompressed() ? path + "c" : path;
    // Written under a name of this process's own and renamed over the real
    // one when done: another game writing the same cache at once, or one
    // reading it, never sees half a file.
    const std::string temporary = privateTemporaryName(name);
    FileWriteStream out;
    if (!out.open(temporary)) {
        errorLog.write("failed to write image '", name, "' (file creation failed)\n");
        return false;
    }
    // Stays false unless a writer reports success, so a path with an unknown extension ends as a
    // failure.
    bool written = false;
    if (isCompressed()) {
        written = writeCompressed(out);
    } else {
        switch (formatOf(path)) {
        case ImageFormat::tga:
            written = writeTGA(out);
            break;
        case ImageFormat::pfm:
            written = writePFM(out);
            break;
        case ImageFormat::unknown:
            break;
        }
    }
    // Bytes still buffered count too: a full disk shows only at close.
    if (out.close() != 0)
        written = false;
    // The file stays under its name even when the writer failed.
    if (std::rename(temporary.c_str(), name.c_str()) != 0) {
        std::remove(temporary.c_str());
        written = false;
    }
    if (!written) {
        errorLog.write("failed to write to image '", name, "'\n");
        return false;
    }
    return true;
}

} // namespace zv

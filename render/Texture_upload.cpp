// Texture upload: the GL object from the image, every call checked, and the
// compressed-texture cache written after a compression on the card.

#include "render/Texture.h"

#include "core/LogChannel.h"
#include "core/Startup.h"
#include "render/GL.h"
#include "render/GLCaps.h"
#include "render/GLContext.h"
#include "render/ImageResource.h"

#include <bit>
#include <memory>
#include <string>
#include <vector>

namespace zv {

namespace {

// Null for a code without a name here; reportGLErrors then takes the error off the queue without
// logging it.
const char* glErrorName(GLenum error) {
    switch (error) {
    case GL_INVALID_ENUM:
        return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE:
        return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION:
        return "GL_INVALID_OPERATION";
    case GL_STACK_OVERFLOW:
        return "GL_STACK_OVERFLOW";
    case GL_STACK_UNDERFLOW:
        return "GL_STACK_UNDERFLOW";
    case GL_OUT_OF_MEMORY:
        return "GL_OUT_OF_MEMORY";
    case GL_TABLE_TOO_LARGE:
        return "GL_TABLE_TOO_LARGE";
    default:
        return nullptr;
    }
}

// A lost context answers every glGetError with an error; the bound keeps
// these loops finite then.
constexpr int maxQueuedErrors = 64;

// Each glGetError call returns one recorded error and clears it, so the loop condition does all
// the work. Without this, ZV_CHECKED_GL would blame its call for errors left by earlier ones.
void drainGLErrors() {
    for (int i = 0; i < maxQueuedErrors && glGetError() != GL_NO_ERROR; ++i) {
    }
}

void reportGLErrors(const char* call, const char* file, int line) {
    for (int i = 0; i < maxQueuedErrors; ++i) {
        const GLenum error = glGetError();
        if (error == GL_NO_ERROR)
            return;
        if (const char* name = glErrorName(error))
            errorLog.write("------OpenGL ERROR------\nCALL: ", call, "\nTYPE: ", name, "\nFILE: ", file,
                           "\nLINE: ", line, "\n------------------------\n");
    }
}

// Runs one GL call between a drain of older errors and the report of its
// own, naming the call by its text and this source line.
#define ZV_CHECKED_GL(text, ...)                                                                             \
    do {                                                                                                     \
        drainGLErrors();                                                                                     \
        __VA_ARGS__;                                                                                         \
        reportGLErrors(text, __FILE__, __LINE__);                                                            \
    } while (0)

// A depth format changes the upload in three ways: the pixel format is forced to depth, anisotropy
// is set to 1 and the comparison modes are turned on.
bool isDepthFormat(std::int32_t format) {
    return format == GL_DEPTH_COMPONENT || format == GL_DEPTH_COMPONENT16 || format == GL_DEPTH_COMPONENT24 ||
           format == GL_DEPTH_COMPONENT32;
}

// Lets contextUpload send a one-channel luminance image as alpha when the texture was asked to be
// an alpha one.
bool isAlphaFormat(std::int32_t format) {
    return format == GL_ALPHA || format == GL_ALPHA4 || format == GL_ALPHA8 || format == GL_ALPHA12 ||
           format == GL_ALPHA16;
}

// Applied after the compression choice, which is why the S3TC formats appear here as well. A
// format without an entry, such as GL_RGB16, comes back unchanged and the texture stays linear.
std::int32_t srgbFormatOf(std::int32_t format) {
    switch (format) {
    case GL_RGB:
    case GL_RGB8:
        return GL_SRGB;
    case GL_RGBA:
    case GL_RGBA8:
        return GL_SRGB_ALPHA;
    case GL_LUMINANCE:
    case GL_LUMINANCE8:
        return GL_SLUMINANCE;
    case GL_COMPRESSED_RGB_S3TC_DXT1_EXT:
        return GL_COMPRESSED_SRGB;
    case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT:
        return GL_COMPRESSED_SRGB_ALPHA;
    default:
        return format;
    }
}

} // namespace

// Settles the formats, makes and binds the GL object, has uploadImageData send the pixels, then
// sets the parameters and perhaps writes the compressed cache. False means that nothing was
// touched: the early return comes before contextRelease. True means only that the calls were made,
// since GL errors are logged and not returned.
bool Texture::contextUpload(bool releaseImage) {
    if (mImage.isNull() || sUploadsSuspended)
        return false;
    contextRelease();

    bool mipmapped = false;
    if (isMipmapFilter(mMinFilter)) {
        if (sMipmapsEnabled)
            mipmapped = true;
        else
            mMinFilter = mMinFilter == GL_NEAREST_MIPMAP_NEAREST ? GL_NEAREST : GL_LINEAR;
    }
    bool compress = mCompress && sCompressionEnabled;

    std::uint32_t pixelFormat = 0, internalFormat = 0, dataType = 0;
    mImage->getGLFormats(pixelFormat, internalFormat, dataType);
    // Negative means no format was asked for, so the image decides. A format set beforehand is
    // kept, whatever the image suggests.
    if (mContextFormat < 0)
        mContextFormat = static_cast<std::int32_t>(internalFormat);
    if (pixelFormat == GL_LUMINANCE && isAlphaFormat(mContextFormat))
        pixelFormat = GL_ALPHA;

    bool precompressed = false;
    if (compress) {
        // Three-channel formats become DXT1 and four-channel ones DXT5. A format already
        // compressed falls to the default case and keeps compress set, so an image from the cache
        // still counts as precompressed below.
        switch (mContextFormat) {
        case GL_RGB:
        case GL_RGB8:
        case GL_RGB16:
            mContextFormat = GL_COMPRESSED_RGB_S3TC_DXT1_EXT;
            break;
        case GL_RGBA:
        case GL_RGBA8:
        case GL_RGBA16:
            mContextFormat = GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
            break;
        case GL_LUMINANCE:
        case GL_LUMINANCE8:
            // S3TC has no one-channel format worth its loss.
            mCompress = false;
            compress = false;
            break;
        default:
            break;
        }
        precompressed = compress && mImage->isCompressed();
    }
    if (mSRGB && hasTextureSRGB())
        mContextFormat = srgbFormatOf(mContextFormat);

    // Saves the texture bindings and enables, so the upload leaves the caller's state as it was.
    // No return may come between the two pushes and their pops, or the GL attribute stacks would
    // stay one level too deep.
    glPushAttrib(GL_TEXTURE_BIT);
    // The image's rows are tightly packed; GL's default 4-byte row alignment
    // would read odd-width RGB rows past the end of the buffer.
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    ZV_CHECKED_GL("glEnable( mTextureType );", glEnable(mTextureType));

    // A name from a context that is gone means nothing to this one.
    if (mTextureID == 0 || !isGLObjectLive(mGeneration)) {
        GLuint name = 0;
        glGenTextures(1, &name);
        mTextureID = name;
        // The generation is stored along with the name, as the test above needs both to tell a
        // live object from one of an earlier context.
        mGeneration = glContextGeneration();
    }
    const bool depth = isDepthFormat(mContextFormat);
    if (depth)
        pixelFormat = GL_DEPTH_COMPONENT;

    // The texture calls below act on whatever is bound, so bind() must not rely on a binding
    // remembered from before.
    forgetBoundTextures();
    bind();
    // Taken afresh from the image at each upload, because uploadImageData divides mHeight for 3D
    // and cube textures. A cube image of 256 by 1536 ends with mHeight 256; without this reset a
    // second upload would divide that again.
    mWidth = mImage->getWidth();
    mHeight = mImage->getHeight();

    // GL builds the lower levels at the moment level 0 is specified, so the flag has to be set
    // before uploadImageData. An image that brings its own levels has them uploaded there instead.
    if (mipmapped && mTextureType != GL_TEXTURE_RECTANGLE_ARB && mImage->getMipmapCount() == 0) {
        glHint(GL_GENERATE_MIPMAP_HINT, GL_NICEST);
        glTexParameteri(mTextureType, GL_GENERATE_MIPMAP, GL_TRUE);
    }

    uploadImageData(pixelFormat, dataType, compress, precompressed);

    // The wrap modes follow the pixel upload because uploadImageData forces them to
    // GL_CLAMP_TO_EDGE for rectangle and cube textures. Set earlier, they would still carry the
    // caller's values.
    ZV_CHECKED_GL("glTexParameteri( mTextureType, 0x2802, mWrapU );",
                  glTexParameteri(mTextureType, GL_TEXTURE_WRAP_S, static_cast<GLint>(mWrapU)));
    ZV_CHECKED_GL("glTexParameteri( mTextureType, 0x2803, mWrapV );",
                  glTexParameteri(mTextureType, GL_TEXTURE_WRAP_T, static_cast<GLint>(mWrapV)));
    if (mTextureType != GL_TEXTURE_RECTANGLE_ARB)
        ZV_CHECKED_GL("glTexParameteri( mTextureType, 0x8072, mWrapW );",
                      glTexParameteri(mTextureType, GL_TEXTURE_WRAP_R, static_cast<GLint>(mWrapW)));
    ZV_CHECKED_GL("glTexParameteri( mTextureType, 0x2801, mMinFilter );",
                  glTexParameteri(mTextureType, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(mMinFilter)));
    ZV_CHECKED_GL("glTexParameteri( mTextureType, 0x2800, mMagFilter );",
                  glTexParameteri(mTextureType, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(mMagFilter)));
    // One is the smallest value GL takes and means no anisotropic filtering. The member itself is
    // changed, not just the value for this upload.
    if (mTextureType == GL_TEXTURE_3D || mTextureType == GL_TEXTURE_CUBE_MAP || depth)
        mMaxAnisotropy = 1.0f;
    ZV_CHECKED_GL("glTexParameterf( mTextureType, 0x84FE, mMaxAnisotropy );",
                  glTexParameterf(mTextureType, GL_TEXTURE_MAX_ANISOTROPY_EXT, filterAnisotropy()));
    // Sampling a depth texture then yields the result of a comparison instead of the depth. With
    // 0.5 stored, a texture coordinate r of 0.4 passes GL_LEQUAL and gives 1, while 0.6 gives 0.
    // Luminance mode copies that result to red, green and blue.
    if (depth) {
        ZV_CHECKED_GL("glTexParameteri( mTextureType, 0x884B, 0x1909 );",
                      glTexParameteri(mTextureType, GL_DEPTH_TEXTURE_MODE, GL_LUMINANCE));
        ZV_CHECKED_GL("glTexParameteri( mTextureType, 0x884C, 0x884E );",
                      glTexParameteri(mTextureType, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_R_TO_TEXTURE));
        ZV_CHECKED_GL("glTexParameteri( mTextureType, 0x884D, 0x0203 );",
                      glTexParameteri(mTextureType, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL));
    }

    glPopClientAttrib();
    glPopAttrib();
    // The pop restored whatever the units had bound before, behind the
    // cache's back.
    forgetBoundTextures();
    updateMemoryEstimate();

    // Only data the driver has just compressed is worth reading back; a precompressed image came
    // in that form already. Cube maps are left out because downloadCompressed queries levels by
    // mTextureType, and GL answers such queries for single faces only.
    if (compress && !precompressed && mTextureType != GL_TEXTURE_CUBE_MAP && mWriteCache &&
        textureCacheEnabled) {
        downloadCompressed();
        // downloadCompressed drops the original image first, so after a failed read-back mImage is
        // null and nothing is written.
        if (mImage.isValid() && mImage->isCompressed())
            mImage->write(mName);
    }
    // Must come after the cache write, which still needs the image. Without an image the next
    // contextUpload returns false until one is set again.
    if (releaseImage)
        mImage.release();
    return true;
}

// Sends the pixels to the bound texture, with mWidth and mHeight still the size of the whole
// image. It may change mHeight and the wrap modes, which contextUpload relies on afterwards. Image
// data may be null on the uncompressed paths: GL then allocates the storage and leaves its
// contents undefined.
void Texture::uploadImageData(std::uint32_t pixelFormat, std::uint32_t dataType, bool compress,
                              bool precompressed) {
    const GLenum format = pixelFormat;
    const GLenum datatype = dataType;
    const std::uint8_t* data = mImage->getData();
    const GLsizei dataSize = static_cast<GLsizei>(mImage->getDataSize());
    const GLenum compressedFormat = mImage->getCompressedFormat();
    const auto& levelData = mImage->getMipmapData();
    const auto& levelSizes = mImage->getMipmapSizes();

    switch (mTextureType) {
    case GL_TEXTURE_1D:
        if (precompressed)
            ZV_CHECKED_GL(
                "GLeeFuncPtr_glCompressedTexImage1DARB( mTextureType, 0, "
                "mImage->getCompressedFormat(), mWidth, 0, mImage->getDataSize(), mImage->getData() );",
                glCompressedTexImage1DARB(mTextureType, 0, compressedFormat, mWidth, 0, dataSize, data));
        else
            ZV_CHECKED_GL("glTexImage1D( mTextureType, 0, mContextFormat, mWidth, 0, format, datatype, "
                          "mImage->getData() );",
                          glTexImage1D(mTextureType, 0, mContextFormat, mWidth, 0, format, datatype, data));
        break;

    case GL_TEXTURE_3D:
        // A 3D texture always has slices (setDepthSlices); guard the
        // division all the same.
        mHeight /= static_cast<std::uint32_t>(mDepth > 0 ? mDepth : 1);
        if (precompressed)
            ZV_CHECKED_GL("GLeeFuncPtr_glCompressedTexImage3DARB( mTextureType, 0, "
                          "mImage->getCompressedFormat(), mWidth, mHeight, mDepth, 0, mImage->getDataSize(), "
                          "mImage->getData() );",
                          glCompressedTexImage3DARB(mTextureType, 0, compressedFormat, mWidth, mHeight,
                                                    mDepth, 0, dataSize, data));
        else
            ZV_CHECKED_GL(
                "GLeeFuncPtr_glTexImage3D( mTextureType, 0, mContextFormat, mWidth, mHeight, mDepth, 0, "
                "format, datatype, mImage->getData() );",
                glTexImage3D(mTextureType, 0, mContextFormat, mWidth, mHeight, mDepth, 0, format, datatype,
                             data));
        break;

    case GL_TEXTURE_RECTANGLE_ARB:
    case GL_TEXTURE_2D: {
        // Rectangle textures do not accept the repeating wrap modes.
        if (mTextureType == GL_TEXTURE_RECTANGLE_ARB)
            mWrapU = mWrapV = mWrapW = GL_CLAMP_TO_EDGE;
        std::uint32_t w = mWidth, h = mHeight;
        if (precompressed) {
            ZV_CHECKED_GL("GLeeFuncPtr_glCompressedTexImage2DARB( mTextureType, 0, "
                          "mImage->getCompressedFormat(), mWidth, mHeight, 0, mImage->getDataSize(), "
                          "mImage->getData() );",
                          glCompressedTexImage2DARB(mTextureType, 0, compressedFormat, mWidth, mHeight, 0,
                                                    dataSize, data));
            // Entry i holds level i + 1, since level 0 is the image itself. Sizes halve down to 1
            // and stay there: 8 by 2 is followed by 4 by 1, 2 by 1 and 1 by 1.
            for (std::size_t i = 0; i < levelData.size(); ++i) {
                w = std::max(w / 2, 1u);
                h = std::max(h / 2, 1u);
                ZV_CHECKED_GL(
                    "GLeeFuncPtr_glCompressedTexImage2DARB( mTextureType, i+1, "
                    "mImage->getCompressedFormat(), w, h, 0, mImage->getMipmapSizes()[i], "
                    "mImage->getMipmapData()[i] );",
                    glCompressedTexImage2DARB(mTextureType, static_cast<GLint>(i + 1), compressedFormat, w, h,
                                              0, static_cast<GLsizei>(levelSizes[i]), levelData[i].get()));
            }
        } else {
            // The internal format is a compressed one here, so the driver compresses during
            // glTexImage2D. The log line shows which textures pay that cost.
            if (compress)
                warningLog.write("compressing ", mName, "\n");
            ZV_CHECKED_GL(
                "glTexImage2D( mTextureType, 0, mContextFormat, mWidth, mHeight, 0, format, datatype, "
                "mImage->getData() );",
                glTexImage2D(mTextureType, 0, mContextFormat, mWidth, mHeight, 0, format, datatype, data));
            for (std::size_t i = 0; i < levelData.size(); ++i) {
                w = std::max(w / 2, 1u);
                h = std::max(h / 2, 1u);
                ZV_CHECKED_GL("glTexImage2D( mTextureType, i+1, mContextFormat, w, h, 0, format, datatype, "
                              "mImage->getMipmapData()[i] );",
                              glTexImage2D(mTextureType, static_cast<GLint>(i + 1), mContextFormat, w, h, 0,
                                           format, datatype, levelData[i].get()));
            }
        }
        break;
    }

    case GL_TEXTURE_CUBE_MAP: {
        // Faces are stacked in the image with +X at the top of the picture,
        // that is in the last sixth of the bottom-up rows.
        mHeight /= 6;
        // For 256 by 1536 RGB a face takes 196608 bytes. +X, with i at 0, starts at byte 983040,
        // and -Z, with i at 5, at byte 0.
        const std::size_t faceBytes = static_cast<std::size_t>(dataSize) / 6;
        for (GLenum i = 0; i < 6; ++i) {
            const GLenum target = GL_TEXTURE_CUBE_MAP_POSITIVE_X + i;
            // Null has to stay null: an offset added to it would make GL read from a meaningless
            // address.
            const std::uint8_t* face = data ? data + (5 - i) * faceBytes : nullptr;
            ZV_CHECKED_GL(
                "glTexImage2D( target, 0, mContextFormat, mWidth, mHeight, 0, format, datatype, data );",
                glTexImage2D(target, 0, mContextFormat, mWidth, mHeight, 0, format, datatype, face));
        }
        // Repeating would blend the opposite edge of the same face into its border and show as
        // seams.
        mWrapU = mWrapV = mWrapW = GL_CLAMP_TO_EDGE;
        break;
    }

    default:
        break;
    }
}

// Replaces mImage by the compressed data GL now holds, all levels included. The old image goes
// first, so each early return leaves mImage null, and contextUpload tests for that before writing.
// It binds the texture itself, because the caller has already restored the old bindings.
void Texture::downloadCompressed() {
    mImage.release();
    if (mTextureID == 0)
        return;
    bind();
    GLint compressed = 0;
    glGetTexLevelParameteriv(mTextureType, 0, GL_TEXTURE_COMPRESSED_ARB, &compressed);
    // Asking for a compressed format does not oblige the driver to use one, so the stored level is
    // queried.
    if (compressed != 1)
        return;

    // Returns the bytes of one level and sets size to their number. A level without data gives
    // size 0 and a one-byte buffer, so the pointer is never null.
    auto fetchLevel = [&](GLint level, GLint& size) {
        size = 0;
        glGetTexLevelParameteriv(mTextureType, level, GL_TEXTURE_COMPRESSED_IMAGE_SIZE_ARB, &size);
        // A negative size would become a huge allocation once cast to size_t.
        if (size < 0)
            size = 0;
        std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[static_cast<std::size_t>(size) + 1]);
        if (size > 0)
            glGetCompressedTexImageARB(mTextureType, level, bytes.get());
        return bytes;
    };

    GLint format = 0;
    // Asked of GL instead of taken from mContextFormat: a generic format such as
    // GL_COMPRESSED_SRGB leaves the actual choice to the driver, and the bytes only make sense
    // with that choice.
    glGetTexLevelParameteriv(mTextureType, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    GLint size = 0;
    std::unique_ptr<std::uint8_t[]> top = fetchLevel(0, size);

    std::vector<std::uint32_t> levelSizes;
    std::vector<std::unique_ptr<std::uint8_t[]>> levels;
    if (isMipmapFilter(mMinFilter)) {
        // The number of levels below the top, which is the base-two logarithm of the longer side
        // rounded down. For 256 bit_width gives 9, so 8 levels follow; a 1 by 1 texture has none.
        const int count = static_cast<int>(std::bit_width(std::max(mWidth, mHeight))) - 1;
        for (int level = 1; level <= count; ++level) {
            GLint levelCompressed = 0;
            glGetTexLevelParameteriv(mTextureType, level, GL_TEXTURE_COMPRESSED_ARB, &levelCompressed);
            if (levelCompressed != 1)
                warningLog.write("cannot get compressed mip level ", level - 1, "!\n");
            GLint levelSize = 0;
            // Pushed even after the warning, so that entry i of both lists goes on meaning level i
            // + 1, as uploadImageData expects.
            levels.push_back(fetchLevel(level, levelSize));
            levelSizes.push_back(static_cast<std::uint32_t>(levelSize));
        }
    }

    Ref<ImageResource> image =
        ImageResource::create(mWidth, mHeight, 1, ImageResource::typeUnsignedByte, false);
    if (image.isNull())
        return;
    // The buffers are moved into the image, so top, levelSizes and levels must not be used after
    // this call.
    image->setCompressedData(static_cast<std::uint32_t>(format), static_cast<std::uint32_t>(size),
                             std::move(top), std::move(levelSizes), std::move(levels));
    mImage = image;
}

} // namespace zv

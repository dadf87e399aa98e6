/*
 * Keeps a texture's stored settings in step with its GL object, moves pixels from the card or a
 * file into the CPU image, and skips binds the driver already has. The wrap, filter and anisotropy
 * setters record the value first and then go through bind(), which consults a table of names
 * indexed by the active unit. That table and the active unit are shared by all textures and by
 * bindNoTexture. createTexture prepares image, format and size but leaves the GL object to
 * contextUpload; contextRelease drops the object again.
 */
#include "render/Texture.h"

#include "core/LogChannel.h"
#include "render/ChannelModel_local.h"
#include "render/GL.h"
#include "render/GLCaps.h"
#include "render/GLContext.h"
#include "render/ImageResource.h"

#include <algorithm>

namespace zv {

// The per-unit bind cache -------------------------------------------------------

namespace {

constexpr std::uint32_t cachedUnits = 16;
// Starts at the unit a new GL context has active, so selecting GL_TEXTURE0 first costs no call.
std::uint32_t activeUnit = GL_TEXTURE0;
// What a unit holds: a texture's name, 0 for none (as a new context
// starts), or unknownBinding once forgotten.
constexpr std::uint32_t unknownBinding = ~0u;
std::uint32_t boundTextures[cachedUnits] = {};

// The cache slot of a unit; null for units the cache does not cover, which
// are then bound every time.
std::uint32_t* boundSlot(std::uint32_t unit) {
    // The unsigned subtraction also covers units below GL_TEXTURE0: they wrap to a huge index and
    // fail the range test. GL_TEXTURE0 + 3 gives slot 3, GL_TEXTURE0 + 16 gives null.
    const std::uint32_t index = unit - GL_TEXTURE0;
    return index < cachedUnits ? &boundTextures[index] : nullptr;
}

bool isPowerOfTwo(std::uint32_t n) {
    // Clearing the lowest set bit leaves nothing only for a power of two: 8 & 7 is 0, 6 & 5 is 4.
    // Zero would pass that test too, hence n >= 1.
    return n >= 1 && (n & (n - 1)) == 0;
}

} // namespace

bool Texture::isMipmapFilter(std::uint32_t filter) {
    return filter == GL_NEAREST_MIPMAP_NEAREST || filter == GL_LINEAR_MIPMAP_NEAREST ||
           filter == GL_NEAREST_MIPMAP_LINEAR || filter == GL_LINEAR_MIPMAP_LINEAR;
}

void setActiveTextureUnit(std::uint32_t unit) {
    if (unit == activeUnit)
        return;
    activeUnit = unit;
    glActiveTexture(unit);
}

void forgetBoundTextures() {
    // Filling with 0 instead would claim that nothing is bound, and bindNoTexture would then skip
    // its call while a foreign texture stayed bound. The active unit is not forgotten, so code
    // that calls glActiveTexture itself must put it back.
    std::fill(std::begin(boundTextures), std::end(boundTextures), unknownBinding);
}


// Construction -------------------------------------------------------------------

Texture::Texture()
    : mWrapU(GL_REPEAT), mWrapV(GL_REPEAT), mWrapW(GL_REPEAT), mMinFilter(GL_LINEAR), mMagFilter(GL_LINEAR),
      mMaxAnisotropy(sDefaultAnisotropy), mTextureType(GL_TEXTURE_2D) {}

Texture::~Texture() {
    contextRelease();
}

void Texture::bind() {
    std::uint32_t* slot = boundSlot(activeUnit);
    if (slot && *slot == mTextureID)
        return;
    glBindTexture(mTextureType, mTextureID);
    if (slot)
        *slot = mTextureID;
}

bool Texture::needsBind() const {
    return needsBindOnUnit(activeUnit);
}

bool Texture::needsBindOnUnit(std::uint32_t unit) const {
    const std::uint32_t* slot = boundSlot(unit);
    // Without a GL object there is nothing to bind, so the answer is false; on a unit outside the
    // cache an existing object reports true each time.
    return mTextureID != 0 && (!slot || *slot != mTextureID);
}

// Parameters -----------------------------------------------------------------------

void Texture::applyParameterI(std::uint32_t name, std::int32_t value) {
    // The value is dropped here when no object exists, which is why setWrap and setFilters store
    // theirs beforehand.
    if (mTextureID == 0)
        return;
    bind();
    glTexParameteri(mTextureType, name, value);
}

void Texture::setWrap(std::uint32_t u, std::uint32_t v, std::uint32_t w) {
    mWrapU = u;
    mWrapV = v;
    mWrapW = w;
    if (mTextureID == 0)
        return;
    applyParameterI(GL_TEXTURE_WRAP_S, static_cast<std::int32_t>(u));
    applyParameterI(GL_TEXTURE_WRAP_T, static_cast<std::int32_t>(v));
    applyParameterI(GL_TEXTURE_WRAP_R, static_cast<std::int32_t>(w));
}

void Texture::setFilters(std::uint32_t minFilter, std::uint32_t magFilter) {
    mMinFilter = minFilter;
    mMagFilter = magFilter;
    applyParameterI(GL_TEXTURE_MIN_FILTER, static_cast<std::int32_t>(minFilter));
    applyParameterI(GL_TEXTURE_MAG_FILTER, static_cast<std::int32_t>(magFilter));
    // The filter decides whether the limit applies.
    applyAnisotropy();
}

void Texture::setMaxAnisotropy(float anisotropy) {
    // The negated comparison also catches not-a-number, which fails any ordering test: NaN and 0.5
    // both give 1, 32 gives 16.
    mMaxAnisotropy = !(anisotropy >= 1.0f) ? 1.0f : std::min(anisotropy, 16.0f);
    applyAnisotropy();
}

void Texture::applyAnisotropy() {
    if (mTextureID == 0)
        return;
    bind();
    // Asking for 8 under a limit of 4 sends 4 with a mipmapped min filter, but 8 with plain
    // GL_LINEAR.
    glTexParameterf(mTextureType, GL_TEXTURE_MAX_ANISOTROPY_EXT, filterAnisotropy());
}

void Texture::setAnisotropyLimit(float limit) {
    // Only the shared limit changes; an existing GL object keeps its value until its filters or
    // anisotropy are set again or it is uploaded anew.
    sAnisotropyLimit = !(limit >= 1.0f) ? 1.0f : std::min(limit, 16.0f);
}

bool Texture::setLodRange(float maxLod, float minLod) {
    if (mTextureID == 0)
        return false;
    bind();
    glTexParameterf(mTextureType, GL_TEXTURE_MAX_LOD, maxLod);
    glTexParameterf(mTextureType, GL_TEXTURE_MIN_LOD, minLod);
    return true;
}

void Texture::disableCompare() {
    applyParameterI(GL_TEXTURE_COMPARE_MODE, GL_NONE);
}

bool Texture::setMipmapFilter(std::uint32_t blend) {
    if (!sMipmapsEnabled)
        return false;
    // The blend argument picks how levels are mixed, while the current filter keeps deciding the
    // sampling within a level: GL_LINEAR with blend GL_NEAREST becomes GL_LINEAR_MIPMAP_NEAREST.
    if (blend == GL_NEAREST) {
        if (mMinFilter == GL_LINEAR)
            mMinFilter = GL_LINEAR_MIPMAP_NEAREST;
        else if (mMinFilter == GL_NEAREST)
            mMinFilter = GL_NEAREST_MIPMAP_NEAREST;
        // A filter that is already mipmapped matches neither case and stays as it is, even if its
        // level blending differs from the one asked for; the call still succeeds.
        return true;
    }
    if (blend == GL_LINEAR) {
        if (mMinFilter == GL_LINEAR)
            mMinFilter = GL_LINEAR_MIPMAP_LINEAR;
        else if (mMinFilter == GL_NEAREST)
            mMinFilter = GL_NEAREST_MIPMAP_LINEAR;
        return true;
    }
    return false;
}

void Texture::setCompressed(bool compress, bool force, bool writeCache) {
    mWriteCache = writeCache;
    // Switching compression off needs no force. Only an unforced request to switch it on looks at
    // the name, and a refused one leaves mCompress at its earlier value.
    if (force || !compress) {
        mCompress = compress;
        return;
    }
    // Artists keep textures that must stay sharp (interface art, masks) out
    // of compression by their file names.
    if (mName.find("nocompress") == std::string::npos && mName.find("NOCOMPRESS") == std::string::npos)
        mCompress = true;
}

bool Texture::setRectangle() {
    mTextureType = GL_TEXTURE_RECTANGLE_ARB;
    return true;
}

bool Texture::setDepthSlices(std::int32_t slices) {
    if (mImage.isNull())
        return false;
    if (slices < 1)
        slices = 1;
    // Raising slices to at least 1 before this cast keeps the division below from a zero divisor
    // and negative counts from turning huge. A 64 x 512 image with 8 slices is checked as 64 x 64
    // x 8.
    const std::uint32_t n = static_cast<std::uint32_t>(slices);
    if (!hasNonPowerOfTwoTextures() &&
        (!isPowerOfTwo(mImage->getWidth()) || !isPowerOfTwo(mImage->getHeight() / n) || !isPowerOfTwo(n)))
        return false;
    mDepth = slices;
    mTextureType = GL_TEXTURE_3D;
    return true;
}

// Image work -------------------------------------------------------------------------

bool Texture::generateMipmaps(std::uint32_t blend, bool flag) {
    // setMipmapFilter comes last because it changes the min filter: a texture without image or
    // with another target is turned down with its filter untouched.
    if (!sMipmapsEnabled || mImage.isNull() || mTextureType != GL_TEXTURE_2D || !setMipmapFilter(blend))
        return false;
    return mImage->generateMipmaps(flag);
}

bool Texture::applyLowResolution(bool mayHalve) {
    if (mImage.isNull())
        return false;
    const bool changed = mImage->halveResolution(mayHalve);
    // Stays set once any call has shrunk the image, even if a later call changes nothing.
    mReduced = mReduced || changed;
    return changed;
}

void Texture::releaseImage() {
    mImage.release();
}

// GL object -------------------------------------------------------------------------

void Texture::contextRelease() {
    if (mTextureID == 0)
        return;
    mMemoryEstimate = 0.0f;
    const GLuint name = mTextureID;
    // A name means something only in the context that made it; in a newer one the same number
    // could belong to another texture, so an object of a lost context is just forgotten.
    if (isGLObjectLive(mGeneration))
        glDeleteTextures(1, &name);
    // A zero name makes a second release, including the destructor's, do nothing.
    mTextureID = 0;
    mWidth = 0;
    mHeight = 0;
}

Ref<ImageResource> Texture::contextDownload(std::uint32_t format, std::int32_t dataType, std::int32_t level) {
    std::int32_t components = 0;
    switch (format) {
    case GL_DEPTH_COMPONENT:
    case GL_LUMINANCE:
        components = 1;
        break;
    case GL_RGB:
    case GL_RGB8:
        components = 3;
        break;
    case GL_RGBA:
    case GL_RGBA8:
        components = 4;
        break;
    default:
        errorLog.write("Invalid format specified in Texture::contextDownload\n");
        return {};
    }
    // Shifting a 32-bit value by 32 or more is undefined, so the level is capped at 31; negative
    // levels use the full size.
    const std::uint32_t shift = level > 0 ? static_cast<std::uint32_t>(std::min(level, 31)) : 0u;
    // Each level halves the size but never goes below one texel: 256 x 64 at level 7 is 2 x 1.
    const std::uint32_t width = std::max(mWidth >> shift, 1u);
    const std::uint32_t height = std::max(mHeight >> shift, 1u);
    Ref<ImageResource> image = ImageResource::create(width, height, components, dataType, true);
    if (image.isNull())
        return {};
    bind();
    // The image's rows are tightly packed; with GL's default 4-byte row
    // alignment an odd-width RGB level would be written past the buffer.
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(mTextureType, level, format,
                  dataType == ImageResource::typeFloat ? GL_FLOAT : GL_UNSIGNED_BYTE, image->getData());
    // Pack alignment is context-wide state, so the caller's value is put back for other readbacks.
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    return image;
}

void Texture::downloadImage() {
    // The old image is replaced even when contextDownload returns null, as it does for a stored
    // format outside its list, such as -1 or a compressed one.
    mImage = contextDownload(static_cast<std::uint32_t>(mContextFormat), ImageResource::typeUnsignedByte, 0);
}

float Texture::updateMemoryEstimate() {
    // Multiplying as double keeps large sizes from overflowing 32 bits.
    double texels = static_cast<double>(mWidth) * mHeight;
    if (mTextureType == GL_TEXTURE_CUBE_MAP)
        texels *= 6.0;
    double perTexel = 0.0;
    switch (mContextFormat) {
    case GL_COMPRESSED_RGB_S3TC_DXT1_EXT:
        // DXT1 packs a 4 x 4 block into 8 bytes, half a byte per texel; DXT5 takes 16 bytes, one
        // per texel.
        perTexel = 0.5;
        break;
    case GL_LUMINANCE:
    case GL_LUMINANCE8:
    case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT:
        perTexel = 1.0;
        break;
    case GL_LUMINANCE16:
    case GL_DEPTH_COMPONENT16:
    case GL_LUMINANCE16F_ARB:
        perTexel = 2.0;
        break;
    case GL_DEPTH_COMPONENT:
        perTexel = getGLVendor() == glVendorAti ? 2.0 : 3.0;
        break;
    case GL_RGB:
    case GL_RGB8:
    case GL_DEPTH_COMPONENT24:
        perTexel = 3.0;
        break;
    case GL_RGBA:
    case GL_RGBA8:
    case GL_DEPTH_COMPONENT32:
    case GL_LUMINANCE32F_ARB:
        perTexel = 4.0;
        break;
    case GL_RGB16:
    case GL_RGB16F_ARB:
        perTexel = 6.0;
        break;
    case GL_RGBA16:
    case GL_RGBA16F_ARB:
        perTexel = 8.0;
        break;
    case GL_RGB32F_ARB:
        perTexel = 12.0;
        break;
    case GL_RGBA32F_ARB:
        perTexel = 16.0;
        break;
    default:
        break;
    }
    double bytes = texels * perTexel;
    // Formats missing from the table, including -1, fall back on the image's data size; without an
    // image the estimate is 0.
    if (bytes == 0.0 && mImage.isValid())
        bytes = mImage->getDataSize();
    // A full mip chain adds a third.
    if (isMipmapFilter(mMinFilter))
        bytes *= 1.333333;
    // A 1024 x 1024 GL_RGBA texture comes to 4 MB, or about 5.33 with a mipmapped filter.
    mMemoryEstimate = static_cast<float>(bytes / 1048576.0);
    return mMemoryEstimate;
}

void Texture::reload() {
    Ref<ImageResource> image = loadImage(mName, false);
    if (image.isNull())
        return;
    if (mTextureType == GL_TEXTURE_CUBE_MAP && image->getWidth() % 3 == 0)
        image->crossToCubeFaces();
    // Must be read before mImage is replaced: a texture that had dropped its CPU copy drops the
    // reloaded one after the upload too.
    const bool hadImage = mImage.isValid();
    mImage = image;
    // Compress again from the fresh pixels rather than keep the cached format.
    if (mCompress)
        mContextFormat = -1;
    contextUpload(!hadImage);
}

// Creation ------------------------------------------------------------------------------

Ref<Texture> createTexture(std::uint32_t width, std::uint32_t height, std::uint32_t format, bool allocate,
                           std::int32_t dataType) {
    // Stays 0 for an unlisted format, and the null image that ImageResource::create then gives
    // ends the function below.
    std::int32_t components = 0;
    switch (format) {
    case GL_DEPTH_COMPONENT:
    case GL_LUMINANCE:
    case GL_DEPTH_COMPONENT16:
    case GL_DEPTH_COMPONENT24:
    case GL_DEPTH_COMPONENT32:
        components = 1;
        break;
    case GL_RGB:
    case GL_COMPRESSED_RGB_S3TC_DXT1_EXT:
        components = 3;
        break;
    case GL_RGBA:
    case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT:
        components = 4;
        break;
    default:
        break;
    }
    Ref<ImageResource> image = ImageResource::create(width, height, components, dataType, allocate);
    if (image.isNull())
        return {};
    Ref<Texture> texture(new Texture());
    texture->mImage = image;
    texture->mContextFormat = static_cast<std::int32_t>(format);
    texture->mWidth = width;
    texture->mHeight = height;
    // Without the extension a 640 x 480 texture becomes a rectangle, whose coordinates run in
    // texels rather than 0 to 1; 512 x 256 stays 2D.
    if (!hasNonPowerOfTwoTextures() && (!isPowerOfTwo(width) || !isPowerOfTwo(height)))
        texture->mTextureType = GL_TEXTURE_RECTANGLE_ARB;
    return texture;
}

} // namespace zv

namespace zv::model_detail {

// Unbinds through the same table as Texture::bind. A direct glBindTexture would leave the old name
// in the slot, and the next bind of that texture would wrongly be skipped.
void bindNoTexture() {
    std::uint32_t* slot = boundSlot(activeUnit);
    if (slot && *slot == 0)
        return;
    glBindTexture(GL_TEXTURE_2D, 0);
    if (slot)
        *slot = 0;
}

} // namespace zv::model_detail

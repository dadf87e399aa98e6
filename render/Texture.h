#pragma once
// Textures.
//
// A zv::Texture is the renderer's handle on one OpenGL texture object: its
// GL name and target, the parameters it is uploaded with, the internal
// format the card stores it in, and the CPU image (zv::ImageResource) it is
// uploaded from. Textures come from images loaded by path (render/
// TextureCache.h), or empty with a size and format from zv::createTexture for
// render targets, shadow maps, impostor sheets and screenshots. Callers set
// what they want, then upload:
//
//     zv::Ref<zv::Texture> rock = zv::getTexture("base/texturelib/rock.tga", true);
//     if (rock.isValid()) {
//         rock->setCompressed(true, false, true);   // compress on the card, keep the result
//         rock->generateMipmaps(GL_LINEAR, false);
//         rock->contextUpload(true);                // true: drop the CPU copy afterwards
//     }
//
// An upload that compresses on the card reads the driver's bytes back and
// writes them beside the image (rock.tga gives rock.tgac), so the next run
// loads them directly instead of compressing again. Every GL call of the
// upload is checked; errors are reported on the error channel with the
// call's text and never stop the upload.
//
// Binding goes through a cache of the texture bound on each of the units
// GL_TEXTURE0 ... GL_TEXTURE15, so repeated binds of the same texture cost
// nothing. Code that binds textures behind its back must call
// zv::forgetBoundTextures afterwards.
//
// Beside the class sit the process-wide switches the preferences file and
// the options menu set: texture compression, mipmapped filtering, the
// default anisotropy of textures made from then on, and the suspension of
// uploads while impostor sheets are rendered.
//
// Main thread only, with the GL context current for everything that talks
// to the card. GL enums are passed as plain integers so that this header
// does not need the GL loader.

#include <algorithm>
#include <cstdint>
#include <string>

#include "core/Ref.h"
#include "render/ImageResource.h"

namespace zv {

class Texture;

// Makes the unit (GL_TEXTURE0 + n) active unless it already is.
void setActiveTextureUnit(std::uint32_t unit);
// Forgets which texture is bound on every unit, so that the next bind of
// each texture reaches the GL.
void forgetBoundTextures();

class Texture {
public:
    Texture();
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    // Binding through the per-unit cache of the active unit.
    void bind();
    bool needsBind() const;
    bool needsBindOnUnit(std::uint32_t unit) const;

    // Parameters. Each setter stores its value and, when a GL object exists,
    // binds it and applies the value at once; otherwise the next upload
    // applies it.
    void setWrap(std::uint32_t u, std::uint32_t v, std::uint32_t w);
    void setFilters(std::uint32_t minFilter, std::uint32_t magFilter);
    // Clamped to 1 ... 16.
    void setMaxAnisotropy(float anisotropy);
    // Applied at once and not stored; false without a GL object.
    bool setLodRange(float maxLod, float minLod);
    // Depth textures sampled as plain values.
    void disableCompare();
    // Turns a plain min filter into the mipmapped one blending levels with
    // blend (GL_NEAREST or GL_LINEAR). False while mipmaps are switched off
    // or for another blend. Stored only; the upload applies it.
    bool setMipmapFilter(std::uint32_t blend);
    // Asks for compression on the card and for the cache file. Unless forced,
    // a texture whose name contains "nocompress" or "NOCOMPRESS" is not
    // switched to compression; set the name first.
    void setCompressed(bool compress, bool force, bool writeCache);
    void setNormalMap(bool writeCache) { setCompressed(true, false, writeCache); }
    void setSRGB(bool srgb) { mSRGB = srgb; }
    // -1: take the image's own format.
    void setContextFormat(std::int32_t format) { mContextFormat = format; }
    bool setRectangle();
    // A 3D texture of n slices stacked vertically in the image. Without
    // non-power-of-two support the width, slice height and n must be powers
    // of two; false otherwise, and without image.
    bool setDepthSlices(std::int32_t slices);

    std::uint32_t getType() const { return mTextureType; }
    std::uint32_t getMinFilter() const { return mMinFilter; }
    std::uint32_t getMagFilter() const { return mMagFilter; }
    const std::string& getName() const { return mName; }
    std::uint32_t getWidth() const { return mWidth; }
    std::uint32_t getHeight() const { return mHeight; }
    std::int32_t getDepth() const { return mDepth; }
    std::uint32_t getTextureID() const { return mTextureID; }
    // The context generation the GL object was made in (render/GLContext.h).
    std::uint32_t getGeneration() const { return mGeneration; }
    std::int32_t getContextFormat() const { return mContextFormat; }
    float getMaxAnisotropy() const { return mMaxAnisotropy; }
    Ref<ImageResource> getImage() const { return mImage; }
    // The compress flag (asked for, whether or not the card compressed).
    bool isCompressed() const { return mCompress; }
    bool writesCache() const { return mWriteCache; }
    // Set once the low-resolution setting shrank the image.
    bool isReduced() const { return mReduced; }
    // Megabytes on the card, as of the last upload.
    float getMemoryEstimate() const { return mMemoryEstimate; }

    // The texture cache's name (render/TextureCache.h): a texture without a
    // name that gets a non-empty one is entered in the cache under it through
    // self, a handle to this texture.
    void setName(const std::string& name, const Ref<Texture>& self);

    // Image work before upload. generateMipmaps builds the image's own chain
    // when mipmaps are on, the target is 2D and setMipmapFilter(blend)
    // succeeds.
    bool generateMipmaps(std::uint32_t blend, bool flag);
    bool applyLowResolution(bool mayHalve);
    void releaseImage();

    // Creates the GL object from the image; false without image or while
    // uploads are suspended (nothing else happens then).
    bool contextUpload(bool releaseImage);
    // Deletes the GL object; image and settings stay for a later upload.
    void contextRelease();
    // Reads a level back into a new image of GL_DEPTH_COMPONENT, GL_LUMINANCE,
    // GL_RGB(8) or GL_RGBA(8) with data type 2 (bytes) or 6 (floats); null for
    // another format.
    Ref<ImageResource> contextDownload(std::uint32_t format, std::int32_t dataType, std::int32_t level);
    // The image becomes the texture's GL pixels.
    void downloadImage();
    float updateMemoryEstimate();
    // Loads the image again by name and uploads it; nothing changes when the
    // file cannot be read.
    void reload();

    // Whether a minification filter reads the mipmap levels.
    static bool isMipmapFilter(std::uint32_t filter);

    // Process-wide switches.
    static void setCompressionEnabled(bool enabled) { sCompressionEnabled = enabled; }
    static bool isCompressionEnabled() { return sCompressionEnabled; }
    // The loading state uploads its screen uncompressed between these two.
    static void saveCompressionEnabled() { sSavedCompressionEnabled = sCompressionEnabled; }
    static void restoreCompressionEnabled() { sCompressionEnabled = sSavedCompressionEnabled; }
    static void setMipmapsEnabled(bool enabled) { sMipmapsEnabled = enabled; }
    static bool areMipmapsEnabled() { return sMipmapsEnabled; }
    // The most anisotropy a mipmapped texture hands to the driver, whatever
    // it asks for (16 unless lowered at start-up). Textures made later, and
    // later requests, keep to it. A texture without mipmaps keeps what it
    // asks for: filtering is then its only way to shrink.
    static void setAnisotropyLimit(float limit);
    static float getAnisotropyLimit() { return sAnisotropyLimit; }
    // Clamped to 1 ... 16 (not a number gives 1); applies to textures made afterwards.
    static void setDefaultAnisotropy(float anisotropy) {
        sDefaultAnisotropy = !(anisotropy >= 1.0f) ? 1.0f : anisotropy > 16.0f ? 16.0f : anisotropy;
    }
    static float getDefaultAnisotropy() { return sDefaultAnisotropy; }
    // While suspended every upload returns false at once.
    static void suspendUploads() { sUploadsSuspended = true; }
    static void resumeUploads() { sUploadsSuspended = false; }
    static bool uploadsSuspended() { return sUploadsSuspended; }

private:
    friend Ref<Texture> createTexture(std::uint32_t, std::uint32_t, std::uint32_t, bool, std::int32_t);
    friend Ref<Texture> createTextureFromImage(const Ref<ImageResource>&, const std::string&, bool);
    friend Ref<Texture> getCubeTexture(const std::string&);

    void applyParameterI(std::uint32_t name, std::int32_t value);
    // The anisotropy handed to the driver: the asked one, within the limit
    // under a mipmap filter.
    float filterAnisotropy() const {
        return isMipmapFilter(mMinFilter) ? std::min(mMaxAnisotropy, sAnisotropyLimit) : mMaxAnisotropy;
    }
    void applyAnisotropy();
    void uploadImageData(std::uint32_t pixelFormat, std::uint32_t dataType, bool compress,
                         bool precompressed);
    void downloadCompressed();

    std::uint32_t mWidth = 0;
    std::uint32_t mHeight = 0;
    std::int32_t mDepth = 0;
    std::int32_t mContextFormat = -1;
    std::uint32_t mTextureID = 0;
    // The GL context the texture object was made in.
    std::uint32_t mGeneration = 0;
    std::uint32_t mWrapU;
    std::uint32_t mWrapV;
    std::uint32_t mWrapW;
    std::string mName;
    std::uint32_t mMinFilter;
    std::uint32_t mMagFilter;
    float mMaxAnisotropy;
    bool mSRGB = false;
    bool mCompress = false;
    bool mWriteCache = false;
    bool mReduced = false;
    float mMemoryEstimate = 0.0f;
    std::uint32_t mTextureType;
    Ref<ImageResource> mImage;

    static inline bool sCompressionEnabled = true;
    static inline bool sSavedCompressionEnabled = true;
    static inline bool sMipmapsEnabled = true;
    static inline float sAnisotropyLimit = 16.0f;
    static inline float sDefaultAnisotropy = 1.0f;
    static inline bool sUploadsSuspended = false;
};

// A texture with a new image of that size for render targets and the like:
// GL_DEPTH_COMPONENT(16/24/32) and GL_LUMINANCE give one component, GL_RGB
// and DXT1 three, GL_RGBA and DXT5 four; null for other formats or when the
// image cannot be made. Without non-power-of-two support odd sizes become
// rectangle textures. No name and no GL object yet.
Ref<Texture> createTexture(std::uint32_t width, std::uint32_t height, std::uint32_t format, bool allocate,
                           std::int32_t dataType);

} // namespace zv

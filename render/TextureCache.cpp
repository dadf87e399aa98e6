/*
 * Looks textures up by name in one global map and builds the missing ones from their images.
 * getTexture is the usual way in: on a miss it loads the image and passes it to
 * createTextureFromImage, which may enter the result. getCubeTexture builds on getTexture, and
 * Texture::setName can add entries too. The reload, clear and report functions then work on
 * whatever the map holds.
 */
#include "render/TextureCache.h"

#include "render/GL.h"
#include "render/ImageResource.h"

#include <cmath>
#include <utility>
#include <vector>

namespace zv {

std::map<std::string, Ref<Texture>> textureCache;

// Only the first naming enters the cache, replacing an entry of the same name. A later rename
// changes mName alone, so the entry stays under its old key.
void Texture::setName(const std::string& name, const Ref<Texture>& self) {
    if (self.isValid() && mName.empty() && !name.empty())
        textureCache[name] = self;
    mName = name;
}

Ref<Texture> createTextureFromImage(const Ref<ImageResource>& image, const std::string& name,
                                    bool addToCache) {
    if (image.isNull())
        return {};
    Ref<Texture> texture(new Texture());
    // Set directly instead of through setName, so that addToCache alone decides whether the
    // texture is entered.
    texture->mName = name;
    texture->mImage = image;
    if (image->isCompressed()) {
        texture->mCompress = true;
        texture->mWriteCache = false;
    }
    if (addToCache && !name.empty())
        textureCache[name] = texture;
    return texture;
}

Ref<Texture> getTexture(const std::string& name, bool addToCache) {
    auto found = textureCache.find(name);
    if (found != textureCache.end())
        return found->second;
    Ref<ImageResource> image = loadImage(name, false);
    if (image.isNull())
        return {};
    return createTextureFromImage(image, name, addToCache);
}

Ref<Texture> getCubeTexture(const std::string& name) {
    Ref<Texture> texture = getTexture(name, true);
    if (texture.isNull())
        return texture;
    // Set on every call, so a texture first cached as a flat one becomes a cube map at its next
    // upload.
    texture->mTextureType = GL_TEXTURE_CUBE_MAP;
    Ref<ImageResource> image = texture->getImage();
    // A width of 768 divides by 3 and is taken as a cross; 256 leaves 1 and is taken as faces
    // already stacked.
    if (image.isValid() && image->getWidth() % 3 == 0)
        image->crossToCubeFaces();
    return texture;
}

void reloadAllTextures() {
    for (auto& [name, texture] : textureCache)
        if (texture.isValid())
            texture->reload();
}

void clearTextureCache() {
    textureCache.clear();
}

void reportTextureMemory(std::ostream& out) {
    const char* const rule = "---------------\n";
    out << rule << "Texture Memory Usage:\n" << rule;

    std::vector<const Texture*> list;
    list.reserve(textureCache.size());
    for (const auto& [name, texture] : textureCache)
        if (texture.isValid())
            list.push_back(texture.get());
    // Estimates closer than 0.0001 count as equal and go by name. That
    // tolerance is not a strict ordering (a ~ b and b ~ c without a ~ c),
    // which std::sort may answer by running off the list; an insertion sort
    // stays within it whatever the comparison says.
    auto before = [](const Texture* a, const Texture* b) {
        const float ea = a->getMemoryEstimate(), eb = b->getMemoryEstimate();
        if (std::fabs(ea - eb) >= 0.0001f)
            return ea > eb;
        return a->getName() < b->getName();
    };
    for (std::size_t i = 1; i < list.size(); ++i)
        for (std::size_t j = i; j > 0 && before(list[j], list[j - 1]); --j)
            std::swap(list[j], list[j - 1]);

    float total = 0.0f;
    for (const Texture* texture : list) {
        const float estimate = texture->getMemoryEstimate();
        total += estimate;
        out << estimate << "M";
        if (texture->isCompressed())
            out << " (compressed";
        // Gives lines such as "0.5M (compressed RGB)". Formats not listed, among them the sRGB
        // ones chosen by contextUpload, print no channel word.
        switch (texture->getContextFormat()) {
        case GL_RGB:
        case GL_RGB8:
        case GL_COMPRESSED_RGB_S3TC_DXT1_EXT:
            out << " RGB";
            break;
        case GL_RGBA:
        case GL_RGBA8:
        case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT:
            out << " RGBA";
            break;
        default:
            break;
        }
        if (texture->isCompressed())
            out << ")";
        if (texture->isReduced())
            out << " (reduced)";
        out << "\t: " << texture->getName() << "\n";
    }
    out << rule << "Total Texture Memory Estimate: " << total << "M\n" << rule;
}

} // namespace zv

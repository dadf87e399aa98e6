#pragma once
// The texture cache: one shared zv::Texture per image path.
//
// Materials, fonts, the interface, effects, decals, vegetation, environments
// and the renderer's own resources all ask for textures by image path:
//
//     zv::Ref<zv::Texture> bark = zv::getTexture("base/texturelib/bark.tga", true);
//
// The first request loads the image and creates the texture, later ones get
// the same texture, whatever parameters and upload state the first user gave
// it (so the first upload decides wrap, compression and mipmapping for all).
// Textures are not uploaded here; callers set parameters and upload.
//
// Keys are the names exactly as given: case-sensitive, no path
// normalisation. Render targets and other textures made by zv::createTexture
// enter the cache when they are first given a name (Texture::setName), and so
// appear in the memory report. Level unload empties the cache; textures still
// held elsewhere live on. Main thread only.

#include <map>
#include <ostream>
#include <string>

#include "core/Ref.h"
#include "render/Texture.h"

namespace zv {

extern std::map<std::string, Ref<Texture>> textureCache;

// The cached texture of that name, else one made from the image loaded by
// name (entered in the cache with addToCache); null when the image cannot be
// loaded (the loader has logged why).
Ref<Texture> getTexture(const std::string& name, bool addToCache);
// A new texture of the image under the name; null without image. A
// compressed image (from the compressed-texture cache) is uploaded as it is
// and never written back.
Ref<Texture> createTextureFromImage(const Ref<ImageResource>& image, const std::string& name,
                                    bool addToCache);
// As getTexture, as a cube map; a cube cross still held is unfolded into
// stacked faces. The caller uploads.
Ref<Texture> getCubeTexture(const std::string& name);
// Reloads every cached texture from disk, in name order ("reload-tex").
void reloadAllTextures();
void clearTextureCache();
// Every cached texture, largest estimate first, with its size on the card
// and the total ("memstats").
void reportTextureMemory(std::ostream& out);

} // namespace zv

// Leaf occlusion files: the image beside a tree file, read by the tree's
// model when it loads (a one-leaf tree served from memory, so that an image
// that does not read is computed again quickly). Texture uploads are held
// back: no window.
#include "FuzzSupport.h"
#include "nature/TreeModel.h"
#include "render/Texture.h"
#include "render/TextureCache.h"

namespace {

fuzz::MemoryFiles* served = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    served = &fuzz::setUpWithoutWindow();
    zv::Texture::suspendUploads();
    served->files["base/tree/fuzz/leaf.spt"] = "Leaves 1\nCollision 1 0 0 0 0.5 20 0\n";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    served->files["base/tree/fuzz/leaf_occ.tga"].assign(reinterpret_cast<const char*>(data), size);
    zv::clearTextureCache();
    zv::Ref<zv::TreeModel> model = zv::TreeModel::load("base/tree/fuzz/leaf.spt", false);
    if (model.isNull())
        std::abort();
    return 0;
}

#pragma once
// The content builder's files that object records of the outdoor and effect
// kinds name, served from memory beside the world files
// (fuzz/fuzz_world_files.h): the tree kit's trees, the pond's water settings,
// the ridge's underbrush fields (their plants the sample crate), the effect
// object files with small bursts for their systems, and the decal files.
#include <string>

#include "EffectObjectFiles.h"
#include "FuzzSupport.h"
#include "fuzz_world_files.h"
#include "nature/TreeModel.h"
#include "render/ImageResource.h"
#include "tools/content/DecalFiles.h"
#include "tools/content/NatureFiles.h"
#include "tools/content/Trees.h"
#include "tools/content/UnderbrushFiles.h"

namespace fuzz {

// The paths the tree seeds name.
inline const char* const fuzzTreeNames[] = {"oak", "pine", "birch"};

inline void addContentFiles(MemoryFiles& files, const char* crateMesh) {
    for (std::size_t k = 0; k < content::treeKindCount() && k < std::size(fuzzTreeNames); ++k)
        files.files[std::string("base/tree/fuzz/") + fuzzTreeNames[k] + ".spt"] = content::treeFileText(k);
    files.files["base/water/pond/pond.water"] = content::waterSettingsText(content::pondWater());
    const std::string mesh = fileText(crateMesh);
    const std::pair<std::string, content::UnderbrushSettings> fields[] = {
        {content::ridgeFernsFile, content::ridgeFerns()},
        {content::ridgeGridFile, content::ridgeGrid()},
        {content::ridgeMeadowFile, content::ridgeMeadow()},
        {content::villageReedsFile, content::villageReeds()}};
    for (const auto& [name, settings] : fields) {
        files.files[name] = content::underbrushFileText(settings);
        for (const content::UnderbrushPlant& plant : settings.plants)
            files.files[plant.mesh] = mesh;
    }
    serveEffectObjectFiles(files);
    for (const auto& [path, text] : content::decalFileTexts())
        files.files[path] = path.ends_with(".mat") ? std::string("MadeOf Silent\n") : text;
    files.files[content::bulletHoleSet] = content::bulletHoleSetText();
}

// Each tree's leaf occlusion volume beside it, as a first load writes it:
// computing one takes seconds, and a level unload empties the model cache.
inline void addTreeOcclusionFiles(MemoryFiles& files) {
    for (std::size_t k = 0; k < content::treeKindCount() && k < std::size(fuzzTreeNames); ++k) {
        CSpeedTreeRT tree;
        const std::string text = content::treeFileText(k);
        if (!tree.LoadTree(reinterpret_cast<const unsigned char*>(text.data()),
                           static_cast<std::uint32_t>(text.size())) ||
            !tree.Compute(nullptr, 1, true))
            continue;
        CSpeedTreeRT::SGeometry geometry;
        tree.GetGeometry(geometry, CSpeedTreeRT::GeometryLeaves);
        zv::Vector4 minimum, size;
        const std::vector<std::uint8_t> voxels = zv::computeLeafOcclusion(geometry, minimum, size, true);
        zv::Ref<zv::ImageResource> image =
            zv::ImageResource::create(16, 256, 1, zv::ImageResource::typeUnsignedByte, true);
        if (image.isNull() || voxels.size() != 16u * 256u)
            continue;
        std::copy(voxels.begin(), voxels.end(), image->getData());
        zv::ByteArray bytes;
        zv::MemWriteStream out(&bytes);
        image->writeTGA(out);
        files.files[std::string("base/tree/fuzz/") + fuzzTreeNames[k] + "_occ.tga"].assign(bytes.begin(),
                                                                                           bytes.end());
    }
}

} // namespace fuzz

#pragma once
// The content builder's files that object records of the outdoor and effect
// kinds name, served from memory beside the world files
// (fuzz/fuzz_world_files.h): the tree kit's trees, the pond's water settings,
// the ridge's underbrush fields (their plants the sample crate), the effect
// object files with small bursts for their systems, and the decal files.
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include "EffectObjectFiles.h"
#include "FuzzSupport.h"
#include "fuzz_underbrush_files.h"
#include "fuzz_world_files.h"
#include "nature/TreeModel.h"
#include "render/ImageResource.h"
#include "tools/content/DecalFiles.h"
#include "tools/content/NatureFiles.h"
#include "tools/content/Trees.h"

namespace fuzz {

// The paths the tree seeds name.
inline const char* const fuzzTreeNames[] = {"oak", "pine", "birch"};

inline void addContentFiles(MemoryFiles& files, const char* crateMesh) {
    for (std::size_t k = 0; k < content::treeKindCount() && k < std::size(fuzzTreeNames); ++k)
        files.files[std::string("base/tree/fuzz/") + fuzzTreeNames[k] + ".spt"] = content::treeFileText(k);
    files.files["base/water/pond/pond.water"] = content::waterSettingsText(content::pondWater());
    addUnderbrushFiles(files, crateMesh);
    serveEffectObjectFiles(files);
    for (const auto& [path, text] : content::decalFileTexts())
        files.files[path] = path.ends_with(".mat") ? std::string("MadeOf Silent\n") : text;
    files.files[content::bulletHoleSet] = content::bulletHoleSetText();
}

// Each tree's leaf occlusion volume beside it, as the content builder wrote
// it into the build's base/ (computing one takes seconds, and a level unload
// empties the model cache); computed with the builder's own function where
// the content is not built.
inline void addTreeOcclusionFiles(MemoryFiles& files, const std::string& builtTreeFolder) {
    for (std::size_t k = 0; k < content::treeKindCount() && k < std::size(fuzzTreeNames); ++k) {
        const std::string name = std::string(fuzzTreeNames[k]) + "_occ.tga";
        std::ifstream built(builtTreeFolder + name, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(built)), std::istreambuf_iterator<char>());
        if (bytes.empty()) {
            const zv::Ref<zv::ImageResource> image = zv::treeOcclusionImage(content::treeFileText(k), name);
            zv::ByteArray written;
            zv::MemWriteStream out(&written);
            if (image.isNull() || !image->writeTGA(out))
                continue;
            bytes.assign(written.begin(), written.end());
        }
        files.files["base/tree/fuzz/" + name] = std::move(bytes);
    }
}

} // namespace fuzz

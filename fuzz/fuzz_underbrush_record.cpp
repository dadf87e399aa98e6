// Underbrush object level records (kind 32): the first input byte is the
// stream's data version. The definition files the seeds name are served from
// memory (the content builder's texts, their meshes the crate sample); what
// was read is written back.
#include <fstream>
#include <iterator>

#include "FuzzSupport.h"
#include "nature/UnderBrushObject.h"
#include "render/GLCaps.h"
#include "tools/content/UnderbrushFiles.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::MemoryFiles& files = fuzz::setUpWithoutWindow();
    std::ifstream sample(CINDERVALE_FUZZ_CRATE_MESH, std::ios::binary);
    const std::string mesh{std::istreambuf_iterator<char>(sample), std::istreambuf_iterator<char>()};
    const std::pair<std::string, content::UnderbrushSettings> fields[] = {
        {content::ridgeFernsFile, content::ridgeFerns()},
        {content::ridgeGridFile, content::ridgeGrid()},
        {content::ridgeMeadowFile, content::ridgeMeadow()}};
    for (const auto& [name, settings] : fields) {
        files.files[name] = content::underbrushFileText(settings);
        for (const content::UnderbrushPlant& plant : settings.plants)
            files.files[plant.mesh] = mesh;
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::readRecordAndWriteBack(data, size,
                                 [](zv::MemReadStream& in) { return zv::UnderBrushObject::createFromLevel(in); });
    return 0;
}

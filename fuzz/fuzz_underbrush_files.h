#pragma once
// The shipped levels' underbrush definition files served from memory, as the content
// builder writes them, every plant mesh they name the given sample mesh.
#include <string>
#include <utility>

#include "FuzzSupport.h"
#include "tools/content/UnderbrushFiles.h"

namespace fuzz {

inline void addUnderbrushFiles(MemoryFiles& files, const char* plantMesh) {
    const std::string mesh = fileText(plantMesh);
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
}

} // namespace fuzz

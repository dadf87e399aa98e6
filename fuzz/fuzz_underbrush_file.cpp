// Underbrush definition files: the text read as a field over a 40 x 30
// rectangle, which builds its cells and places its plants. The plant meshes
// the seeds name are served from memory (the crate sample); without a
// driver nothing reaches a GL context.
#include <fstream>
#include <iterator>

#include "FuzzSupport.h"
#include "core/Matrix.h"
#include "nature/Underbrush.h"
#include "render/ConvexHull.h"
#include "render/GLCaps.h"
#include "tools/content/UnderbrushFiles.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::MemoryFiles& files = fuzz::setUpWithoutWindow();
    std::ifstream sample(CINDERVALE_FUZZ_CRATE_MESH, std::ios::binary);
    const std::string mesh{std::istreambuf_iterator<char>(sample), std::istreambuf_iterator<char>()};
    for (const content::UnderbrushSettings& settings :
         {content::ridgeFerns(), content::ridgeGrid(), content::ridgeMeadow()})
        for (const content::UnderbrushPlant& plant : settings.plants)
            files.files[plant.mesh] = mesh;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const zv::Matrix4 placed;
    zv::Ref<zv::Underbrush> field = zv::Underbrush::fromText("fuzz.ub", fuzz::textOf(data, size), placed, 40.0f, 30.0f);
    // A frame of the field's update from its middle.
    zv::frustum view;
    field->updateGrid(0.02f, view, false);
    field->flattenAt(zv::Vector4(0.0f, 0.0f, 0.0f, 1.0f), 3.0f);
    return 0;
}

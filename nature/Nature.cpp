/*
 * Reads a whole file into a string for the other nature sources, and connects grass, water, tree
 * and underbrush drawing to the hooks the renderer calls.
 */
#include "nature/Nature.h"

#include <algorithm>

#include "core/Stream.h"
#include "nature/Grass.h"
#include "nature/Nature_local.h"
#include "nature/TreeModel.h"
#include "nature/Underbrush.h"
#include "nature/WaterSurface.h"
#include "scene/Renderer.h"

namespace zv {

bool readWholeText(const std::string& path, std::string& text) {
    FileReadStream in(path);
    if (!in.isOpen())
        return false;
    const int size = in.size();
    // A negative size gives an empty text, and the later resize cuts it to the bytes really read.
    // An empty file still returns true.
    text.assign(static_cast<std::size_t>(std::max(size, 0)), '\0');
    const int got = size > 0 ? in.read(text.data(), size) : 0;
    text.resize(static_cast<std::size_t>(std::max(got, 0)));
    in.close();
    return true;
}

void installNaturePasses() {
    grassPassHooks.begin = beginGrassDraw;
    grassPassHooks.draw = [](Grass& grass, int passType, bool lowDetail, bool shadowed, const convexHull* planes) {
        grass.draw(passType, lowDetail, shadowed, planes);
    };
    grassPassHooks.end = endGrassDraw;
    installWaterPasses();
    installTreePasses();
    installUnderbrushPasses();
}

} // namespace zv

#include "nature/Nature.h"

#include "nature/Grass.h"
#include "nature/WaterSurface.h"
#include "scene/Renderer.h"

namespace zv {

void installNaturePasses() {
    grassPassHooks.begin = beginGrassDraw;
    grassPassHooks.draw = [](Grass& grass, int passType, bool lowDetail, bool shadowed, const convexHull* planes) {
        grass.draw(passType, lowDetail, shadowed, planes);
    };
    grassPassHooks.end = endGrassDraw;
    installWaterPasses();
}

} // namespace zv

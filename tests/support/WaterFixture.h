#pragma once
// A water object for tests that splash: a 200 x 200 pond at height 0, 10
// deep, with default settings; needs a started physics world. Its splashes
// are the surface's active ripples (x, z and lifetime = the size asked for).

#include "nature/WaterObject.h"

namespace zv::test {

inline Ref<WaterObject> makeTestWater() {
    Ref<WaterSurface> surface = loadWaterSettingsText("test.water", "// defaults\n");
    surface->setPosition(Vector4(0.0f, 0.0f, 0.0f, 0.0f));
    surface->setWidth(200.0f);
    surface->setDepth(200.0f);
    surface->setHeight(10.0f);
    Ref<WaterObject> water(new WaterObject);
    water->setSurface(surface);
    water->setHandle(water);
    return water;
}

} // namespace zv::test

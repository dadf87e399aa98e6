#include "scene/TreeInstance.h"

namespace zv {

namespace {

struct MatrixTable {
    float values[12 * 16];
    MatrixTable() {
        for (int m = 0; m < 12; ++m)
            for (int i = 0; i < 16; ++i)
                values[m * 16 + i] = (i % 5 == 0) ? 1.0f : 0.0f;
    }
};

MatrixTable windMatrices;
MatrixTable leafAngles;
TreeUniforms treeUniforms;
TreeBillboardDrawer billboardDrawer = nullptr;

} // namespace

TreePassHooks treePassHooks;

float treeLightFactor = 1.2f;
float treeShadowFactor = 0.5f;
float treeShadowFade = 0.55f;

const float* getTreeWindMatrices() {
    return windMatrices.values;
}

const float* getTreeLeafAngles() {
    return leafAngles.values;
}

float* editTreeWindMatrices() {
    return windMatrices.values;
}

float* editTreeLeafAngles() {
    return leafAngles.values;
}

TreeUniforms& currentTreeUniforms() {
    return treeUniforms;
}

void setTreeBillboardDrawer(TreeBillboardDrawer drawer) {
    billboardDrawer = drawer;
}

void drawTreeBillboards() {
    if (billboardDrawer)
        billboardDrawer();
}

} // namespace zv

/*
 * Holds the state the tree passes share: two matrix tables, the uniforms, the current sight and
 * the hooks. The get and edit functions return pointers into the same storage, so a write shows at
 * once through pointers handed out earlier. Sights are made by sightFromPoint or sightAlong, and
 * treeSightTowards turns one into a direction for a given point.
 */
#include "scene/TreeInstance.h"

namespace zv {

namespace {

struct MatrixTable {
    float values[12 * 16];
    MatrixTable() {
        // Elements 0, 5, 10 and 15 form the diagonal, so each matrix starts as the identity.
        for (int m = 0; m < 12; ++m)
            for (int i = 0; i < 16; ++i)
                values[m * 16 + i] = (i % 5 == 0) ? 1.0f : 0.0f;
    }
};

MatrixTable windMatrices;
MatrixTable leafAngles;
TreeUniforms treeUniforms;
TreeSight treeSight;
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

TreeSight& currentTreeSight() {
    return treeSight;
}

TreeSight sightFromPoint(const Vector4& eye) {
    TreeSight sight;
    sight.kind = TreeSight::Kind::fromPoint;
    sight.eye = Vector4(eye.x, eye.y, eye.z, 1.0f);
    return sight;
}

TreeSight sightAlong(const Vector4& direction) {
    TreeSight sight;
    sight.kind = TreeSight::Kind::alongDirection;
    sight.direction = Vector4(direction.x, direction.y, direction.z, 0.0f);
    return sight;
}

// The result is not normalised, and a sight of kind none gives the zero vector, which callers must
// not divide by the length of.
Vector4 treeSightTowards(const TreeSight& sight, const Vector4& point) {
    switch (sight.kind) {
    case TreeSight::Kind::fromPoint:
        return Vector4(point.x - sight.eye.x, point.y - sight.eye.y, point.z - sight.eye.z, 0.0f);
    case TreeSight::Kind::alongDirection:
        return Vector4(sight.direction.x, sight.direction.y, sight.direction.z, 0.0f);
    case TreeSight::Kind::none:
        break;
    }
    return Vector4(0.0f, 0.0f, 0.0f, 0.0f);
}

void setTreeBillboardDrawer(TreeBillboardDrawer drawer) {
    billboardDrawer = drawer;
}

void drawTreeBillboards() {
    if (billboardDrawer)
        billboardDrawer();
}

} // namespace zv

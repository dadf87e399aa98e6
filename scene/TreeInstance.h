#pragma once
// The tree kit: what the renderer's tree passes need of a tree.
//
// The trees themselves (models, their level of detail, wind, occlusion
// volumes, billboards) belong to the game's nature code, which derives its
// tree objects from zv::TreeInstance and draws their parts in the four draw
// operations. The renderer sets up the program and the per-pass state,
// walks a visible set's tree list and asks each tree for its parts:
//
//     for (each tree in the set, culled by its sphere)
//         if (tree->getModel().branches)
//             tree->drawBranches();
//
// Before a tree's trunk and fronds are drawn the renderer hands the tree's
// matrix to the vertex program as four constant texture coordinates (units
// 1, 2, 3 and 6, one column each); leaves draw under the matrix themselves.
// While a pass runs, the tree code finds the program's occlusion and
// alpha-test uniforms here and sets them per tree model.
//
// Main thread only, with the GL context current for drawing.

#include <cstdint>

#include "core/Matrix.h"
#include "core/Ref.h"
#include "render/Shader.h"
#include "render/Texture.h"

namespace zv {

// Which parts a tree has at the level of detail it is drawn at.
struct TreeParts {
    bool branches = false;
    bool fronds = false;
    bool leafCards = false;
    bool leafTriangles = false;
};

class TreeInstance {
public:
    TreeInstance() = default;
    virtual ~TreeInstance() = default;
    TreeInstance(const TreeInstance&) = delete;
    TreeInstance& operator=(const TreeInstance&) = delete;

    // The parts its model has now.
    virtual TreeParts getModel() const { return parts; }
    // World bounding sphere.
    virtual void getBoundingSphere(Vector4& centre, float& radius) const {
        centre = sphereCentre;
        radius = sphereRadius;
    }
    // The parts, each with the program and state the renderer set up.
    // useFixedLod: a shadow or depth pass, which takes the tree's shadow
    // detail instead of choosing by distance.
    virtual void drawBranches(bool useFixedLod) { (void)useFixedLod; }
    virtual void drawFronds(bool useFixedLod) { (void)useFixedLod; }
    virtual void drawLeafCards(bool useFixedLod) { (void)useFixedLod; }
    virtual void drawLeafTriangles(bool useFixedLod) { (void)useFixedLod; }
    // The texture its leaves are cut out of (the baked shadow pass samples
    // it nearest while the tree draws); none by default.
    virtual Ref<Texture> getLeafTexture() const { return {}; }

    // Object to world, in GL order.
    Matrix4 matrix;
    Vector4 sphereCentre{0.0f, 0.0f, 0.0f, 1.0f};
    float sphereRadius = 0.0f;
    TreeParts parts;
};

// The twelve wind sway matrices and the twelve leaf rotations the tree
// programs take as "windMatrices" and "leafMatrices": 12 x 16 floats each.
// Identities until the wind moves them (the game's world frame copies the
// wind's matrices in every frame).
const float* getTreeWindMatrices();
const float* getTreeLeafAngles();
float* editTreeWindMatrices();
float* editTreeLeafAngles();

// The current uniforms of the running tree pass (null handles outside one).
struct TreeUniforms {
    Ref<ShaderUniform> occlusionScale;
    Ref<ShaderUniform> occlusionOffset;
    Ref<ShaderUniform> alphaTest;
};
TreeUniforms& currentTreeUniforms();

// Where the running pass looks from, so that a tree can draw its leaf cards
// nearest first and the depth test spares the hidden ones their shading: from
// the eye's point (a perspective view) or along one direction (the sun's
// parallel shadow views). The renderer sets it before a pass draws leaves;
// none (the default) draws the cards in their stored order.
struct TreeSight {
    enum class Kind { none, fromPoint, alongDirection };
    Kind kind = Kind::none;
    // The eye (fromPoint) or the direction looked along (alongDirection),
    // world space.
    Vector4 eye{0.0f, 0.0f, 0.0f, 1.0f};
    Vector4 direction{0.0f, 0.0f, -1.0f, 0.0f};
};
TreeSight& currentTreeSight();
// A sight from the point, and one along the direction.
TreeSight sightFromPoint(const Vector4& eye);
TreeSight sightAlong(const Vector4& direction);
// The direction the sight looks at a point along (world space, not unit
// length; zero without a sight or at the eye itself).
Vector4 treeSightTowards(const TreeSight& sight, const Vector4& point);

// Sets the pass's sight while it lives and puts back the one before.
class TreeSightScope {
public:
    explicit TreeSightScope(const TreeSight& sight) : before(currentTreeSight()) {
        currentTreeSight() = sight;
    }
    ~TreeSightScope() { currentTreeSight() = before; }
    TreeSightScope(const TreeSightScope&) = delete;
    TreeSightScope& operator=(const TreeSightScope&) = delete;

private:
    TreeSight before;
};

// The level's tree lighting: leaves and billboards take the environment's
// light colour times the light factor, the average shadow colour times the
// shadow factor, and blend between them by the shadow fade.
extern float treeLightFactor;
extern float treeShadowFactor;
extern float treeShadowFade;

// The tree code's brackets around a run of draw calls: the array state it
// needs for the parts (flags: 0x02 textures, 0x20 normals, 0x40 tangent
// frames) and, for leaves, whether unit 1 takes a constant instead of an
// array (leaf meshes). Null slots do nothing.
struct TreePassHooks {
    void (*beginBranches)(std::uint32_t flags) = nullptr;
    void (*endBranches)() = nullptr;
    void (*beginLeaves)(std::uint32_t flags, bool constantUnit1) = nullptr;
    void (*endLeaves)() = nullptr;
};
extern TreePassHooks treePassHooks;

// Distant trees as billboards; the tree code installs its drawing here.
using TreeBillboardDrawer = void (*)();
void setTreeBillboardDrawer(TreeBillboardDrawer drawer);
void drawTreeBillboards();

} // namespace zv

#pragma once
// Tree objects: the level objects that place trees.
//
// A zv::TreeObject owns a KitTreeInstance: the renderer's TreeInstance
// (scene/TreeInstance.h) bound to a shared TreeModel (nature/TreeModel.h),
// with the tree's current level of detail and its slot in the model's
// billboard table. Every frame the object's tree is stepped: the detail by the
// distance to the tree camera, its billboard active while the tree is far
// and in view. The object only asks for the step; the world steps every
// asked-for tree in one pass over the models' stands (nature/TreeStand.h).
// While the camera is within "lod.trunk.raycull" of the trunk the tree has a
// static collision actor cooked from the model's coarsest branch level.
// Trees are not saved and take no part in the update or physics passes.
//
// Level record (kind 3), after the object head: the tree file path
// (zero-terminated, only its first 255 characters used), the transform (16
// little-endian floats, column order), then a legacy block that is skipped:
// from stream version 52 a u32, a u32 block count and per block a u32 n and
// n x 4 bytes; before, a u32 block count and per block a u32 n and n x 6
// bytes (versions 19 to 51) or n x 12 bytes (18 and before). The writer
// writes an empty block of the current form.
//
// Main thread only.

#include "core/Ref.h"
#include "nature/TreeModel.h"
#include "nature/TreeStand.h"
#include "nature/TreeWind.h"
#include "physics/PhysicsNode.h"
#include "scene/TreeInstance.h"
#include "world/Object.h"

namespace zv {

// A tree instance of a kit tree model.
class KitTreeInstance : public TreeInstance {
public:
    KitTreeInstance() = default;
    ~KitTreeInstance() override;

    // The parts its model has.
    TreeParts getModel() const override;
    // Around the trunk; a model without a trunk takes the centre of its
    // branch bounds and their largest horizontal extent.
    void getBoundingSphere(Vector4& centre, float& radius) const override;
    void drawBranches(bool useFixedLod) override;
    void drawFronds(bool useFixedLod) override;
    void drawLeafCards(bool useFixedLod) override;
    void drawLeafTriangles(bool useFixedLod) override;
    // The sorted order of leaf cards the running pass's sight
    // (currentTreeSight) looks at this tree along; -1 without a sight.
    int leafSight() const;

    void setModel(const Ref<TreeModel>& model);
    const Ref<TreeModel>& getTreeModel() const { return mModel; }
    const std::string& getModelName() const;
    Ref<Texture> getLeafTexture() const override;
    // Copies the matrix; a billboard slot moves with it.
    void setTransform(const Matrix4& transform);
    const Matrix4& getTransform() const { return matrix; }
    // The per-frame level of detail and billboard step: the detail by the
    // squared distance to the tree camera (four times it at half detail),
    // the billboard active while the tree is far and in view, its record
    // rewritten when its fade changes. Most trees keep their levels from one
    // frame to the next: while the distance stays inside the span over which
    // they hold still, nothing changed last time and the billboard is
    // already as it should be, the step has nothing to do; inside a span
    // where the thresholds fade, it recomputes only the fade.
    void update(bool visible, bool halfDetail);
    // Asks for the step in every stepTreeStands pass from now on
    // (nature/TreeStand.h), or in the next one only while the steps are
    // held; nothing without a model (a new model starts without an ask).
    void requestStep(bool visible) {
        if (mStand) {
            mStand->asked[mStandIndex] = (visible ? 2u : 1u) | (mHeld ? TreeStand::askOnce : 0u);
            mStand->onceAsked = mStand->onceAsked || mHeld;
        }
    }
    // Holding: each ask counts for one pass (an ask already made this frame
    // included). Released: asks stand again from the next one.
    void holdSteps(bool held) {
        mHeld = held;
        if (held && mStand && mStand->asked[mStandIndex]) {
            mStand->asked[mStandIndex] |= TreeStand::askOnce;
            mStand->onceAsked = true;
        }
    }
    // Withdraws the ask.
    void stopSteps() {
        if (mStand)
            mStand->asked[mStandIndex] = 0;
    }
    TreeStand* getStand() const { return mStand; }
    std::uint32_t getStandIndex() const { return mStandIndex; }

    const Ref<std::int32_t>& getBillboardSlot() const { return mSlot; }
    bool isBillboardActive() const { return billboardActive != 0; }

private:
    friend class TreeStand;
    // Whether the step at d2 only moves the fade: the levels hold, a
    // threshold fades, and the billboard is already as it should be.
    bool onlyFades(bool visible, float d2) const {
        const TreeStand& stand = *mStand;
        const std::uint32_t i = mStandIndex;
        return mFading && stand.spanOf[i] == treeLodSettings && d2 >= stand.low[i] && d2 <= stand.high[i] &&
               billboardActive == static_cast<std::uint8_t>(visible && lod.billboardThreshold < 1.0f);
    }
    // The step at the squared distance d2, beyond the quiet case.
    void step(bool visible, float d2);
    // The step that computes every level and sets the billboard.
    void fullStep(bool visible, float d2);
    void joinStand();
    void leaveStand();

    // The place in the model's stand, which keeps the translation and the
    // span over which the levels hold still; null without a model.
    TreeStand* mStand = nullptr;
    std::uint32_t mStandIndex = 0;
    // Whether the thresholds fade inside the span.
    bool mFading = false;
    // Whether each ask counts for one pass only.
    bool mHeld = false;

public:
    // The step's result, which the step itself keeps from frame to frame.
    TreeLod lod;
    std::uint8_t billboardActive = 0;

private:
    Ref<TreeModel> mModel;
    Ref<std::int32_t> mSlot;
};

// A new instance of the tree file's cached model; null when it cannot be
// loaded.
Ref<KitTreeInstance> createTreeInstance(const std::string& path);

class TreeObject : public Object {
public:
    static constexpr ObjectKind kind = 3;

    static Ref<Object> createFromLevel(FileReadStream& in);

    TreeObject();
    ~TreeObject() override;

    ObjectKind getKind() const override { return kind; }
    std::uint16_t getListFlags() const override;
    Vector4 getPosition() const override;
    void setPosition(const Vector4& position) override;
    void rotateAboutAxis(int axis, float angle, bool worldAxes) override;
    void setTransform(const Matrix4& transform) override;
    Matrix4 getTransform() const override;
    void updateLod() override;
    bool hasLevelOfDetail() const override { return true; }
    void updateVisible(float dt) override;
    void addToLevel() override;
    void removeFromLevel() override;
    void addToVisibleSet(VisibleSet& set) override;
    bool writeLevel(FileWriteStream& out) override;
    const char* getTypeName() const override { return "Tree"; }
    bool init(FileReadStream& in) override;
    void setHandle(const Ref<Object>& self) override;
    void enterWater(Ref<Object> water) override { water.release(); }
    void leaveWater(Ref<Object> water) override { water.release(); }

    // Takes the instance and its bounding sphere.
    virtual bool setInstance(const Ref<KitTreeInstance>& instance);

    const Ref<KitTreeInstance>& getInstance() const { return mInstance; }
    // A far group holds its trees' steps: they are stepped only in the frames
    // the group hands them their visibility.
    void holdTreeSteps(bool held) {
        if (mInstance.isValid())
            mInstance->holdSteps(held);
    }
    bool hasTrunkActor() const { return mTrunkActor.isValid(); }

private:
    void dropTrunkActor();

    Ref<KitTreeInstance> mInstance;
    Ref<PhysicsNode> mTrunkActor;
};

} // namespace zv

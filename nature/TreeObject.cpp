#include "nature/TreeObject.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/LogChannel.h"
#include "core/Stream.h"
#include "effects/Impacts.h"
#include "nature/TreeWind.h"
#include "physics/MeshCooking.h"
#include "physics/PhysicsNodeDesc.h"
#include "physics/PhysicsWorld.h"
#include "render/LevelOfDetail.h"
#include "render/RenderGlobals.h"
#include "render/RenderOptions.h"
#include "scene/VisibleSet.h"
#include "world/ObjectFactory.h"

namespace zv {

namespace {

constexpr std::size_t pathBuffer = 256;
// A trunk is made of wood: bullets into it lay wood's impact.
constexpr std::uint16_t trunkMaterial = pmaterial::Wood;

// The trunk's collision mesh, cooked once per model from the kit's branches.
NxTriangleMesh* treeCollisionMesh(TreeModel& model) {
    if (model.getCollisionMesh())
        return model.getCollisionMesh();
    NxPhysicsSDK* sdk = physicsSdk();
    if (!sdk || !model.getKitTree())
        return nullptr;
    CSpeedTreeRT::SGeometry geometry;
    model.getKitTree()->GetGeometry(geometry, CSpeedTreeRT::GeometryBranches);
    TreeBranchGeometry branches;
    branches.positions = geometry.branches.coords;
    for (const auto& level : geometry.branches.strips) {
        std::vector<std::vector<std::uint16_t>> strips;
        for (const auto& strip : level) {
            std::vector<std::uint16_t> indices;
            for (std::int32_t index : strip)
                if (index >= 0 && static_cast<std::uint32_t>(index) < geometry.branches.vertexCount)
                    indices.push_back(static_cast<std::uint16_t>(index));
            strips.push_back(std::move(indices));
        }
        branches.lodStrips.push_back(std::move(strips));
    }
    NxTriangleMeshShapeDesc shape;
    if (!cookTreeMesh(shape, branches, *sdk) || !shape.meshData)
        return nullptr;
    model.setCollisionMesh(shape.meshData);
    return shape.meshData;
}

// Reads past the legacy block of the record; false when the stream ends
// inside it or its sizes cannot be.
bool skipLegacyBlock(FileReadStream& in) {
    const int version = in.getVersion();
    std::uint32_t word = 0, blocks = 0;
    if (version > 51 && !readValue(in, word))
        return false;
    if (!readValue(in, blocks))
        return false;
    const std::uint64_t itemBytes = version > 51 ? 4 : version >= 19 ? 6 : 12;
    for (std::uint32_t b = 0; b < blocks; ++b) {
        std::uint32_t n = 0;
        if (!readValue(in, n))
            return false;
        const std::uint64_t bytes = itemBytes * n;
        if (bytes > static_cast<std::uint64_t>(in.bytesLeft()))
            return false;
        in.skip(static_cast<int>(bytes));
    }
    return true;
}

} // namespace

// ---- KitTreeInstance ----

KitTreeInstance::~KitTreeInstance() {
    leaveStand();
    if (mModel.isValid() && mSlot.isValid() && billboardActive)
        mModel->deactivateBillboard(mSlot);
    mSlot.release();
    mModel.release();
}

void KitTreeInstance::joinStand() {
    if (mModel.isNull())
        return;
    mStand = treeStandOf(mModel.get(), true);
    mStandIndex = mStand->join(this, matrix.M + 12);
}

void KitTreeInstance::leaveStand() {
    if (!mStand)
        return;
    TreeStand* stand = mStand;
    stand->leave(mStandIndex);
    mStand = nullptr;
    mStandIndex = 0;
    dropTreeStandIfEmpty(stand);
}

void KitTreeInstance::setModel(const Ref<TreeModel>& model) {
    // The billboard slot is one of the old model's: it goes from that table
    // (left active there, another model's tree would draw it on) and the new
    // model hands out its own at the next step.
    if (model.get() != mModel.get()) {
        if (mModel.isValid() && mSlot.isValid() && billboardActive)
            mModel->deactivateBillboard(mSlot);
        billboardActive = 0;
        mSlot = Ref<std::int32_t>();
        leaveStand();
        mModel = model;
        joinStand();
    }
    // Whatever the model, the next step computes every level.
    if (mStand)
        mStand->spanOf[mStandIndex] = 0;
    parts = TreeParts();
    if (model.isValid())
        parts = {model->hasBranches(), model->hasFronds(), model->hasLeafCards(), model->hasLeafMeshes()};
}

TreeParts KitTreeInstance::getModel() const {
    return parts;
}

const std::string& KitTreeInstance::getModelName() const {
    static const std::string none;
    return mModel.isValid() ? mModel->getName() : none;
}

Ref<Texture> KitTreeInstance::getLeafTexture() const {
    return mModel.isValid() ? mModel->getCompositeDiffuse() : Ref<Texture>();
}

void KitTreeInstance::getBoundingSphere(Vector4& centre, float& radius) const {
    centre = Vector4(matrix.M[12], matrix.M[13], matrix.M[14], 1.0f);
    radius = 0.0f;
    if (mModel.isNull())
        return;
    float r = 0.0f, h = 0.0f;
    Vector4 base;
    if (mModel->getTrunk(true, r, h, base)) {
        centre = Vector4::transformed(matrix, Vector4(base.x, base.y, base.z, 1.0f));
        radius = std::sqrt(r * r + 0.25f * h * h);
        return;
    }
    Vector4 lo, hi;
    if (mModel->getBounds(lo, hi)) {
        centre = Vector4::transformed(
            matrix, Vector4(0.5f * (lo.x + hi.x), 0.5f * (lo.y + hi.y), 0.5f * (lo.z + hi.z), 1.0f));
        radius = std::max(hi.x - lo.x, hi.z - lo.z);
    }
}

void KitTreeInstance::setTransform(const Matrix4& transform) {
    matrix = transform;
    if (mStand) {
        mStand->x[mStandIndex] = matrix.M[12];
        mStand->y[mStandIndex] = matrix.M[13];
        mStand->z[mStandIndex] = matrix.M[14];
    }
    if (mSlot.isValid() && mModel.isValid())
        mModel->setBillboard(mSlot, Vector4(matrix.M[12], matrix.M[13], matrix.M[14], 1.0f), lod.billboardThreshold);
}

void KitTreeInstance::update(bool visible, bool halfDetail) {
    if (!mStand)
        return;
    const float* camera = getTreeCameraPosition();
    const float dx = matrix.M[12] - camera[0], dy = matrix.M[13] - camera[1], dz = matrix.M[14] - camera[2];
    float d2 = dx * dx + dy * dy + dz * dz;
    if (halfDetail)
        d2 *= 4.0f;
    const TreeStand& stand = *mStand;
    const std::uint32_t i = mStandIndex;
    if (stand.spanOf[i] == treeLodSettings && d2 >= stand.low[i] && d2 <= stand.high[i] &&
        (stand.state[i] & (visible ? TreeStand::stillIn : TreeStand::stillOut)))
        return;
    step(visible, d2);
}

void KitTreeInstance::step(bool visible, float d2) {
    if (mModel.isNull() || !mStand)
        return;
    if (onlyFades(visible, d2)) {
        // The levels stay; only the fade moves. A leaf level fading into the
        // next leaves the billboard alone (tested first: known before the
        // fade is).
        mModel->computeFade(d2, lod);
        if (lod.leafLodB < 0 && lod.changed)
            mModel->setBillboard(mSlot, Vector4(matrix.M[12], matrix.M[13], matrix.M[14], 1.0f),
                                 lod.billboardThreshold);
        return;
    }
    fullStep(visible, d2);
}

void KitTreeInstance::fullStep(bool visible, float d2) {
    TreeModel& model = *mModel;
    const Vector4 at(matrix.M[12], matrix.M[13], matrix.M[14], 1.0f);
    if (mSlot.isNull())
        mSlot = model.addBillboard(at);
    model.computeLod(d2, lod);
    if (lod.billboardThreshold < 1.0f) {
        if (!billboardActive && visible) {
            model.activateBillboard(mSlot);
            billboardActive = 1;
        } else if (billboardActive && !visible) {
            model.deactivateBillboard(mSlot);
            billboardActive = 0;
        }
        if (lod.changed)
            model.setBillboard(mSlot, at, lod.billboardThreshold);
    } else if (billboardActive) {
        model.deactivateBillboard(mSlot);
        billboardActive = 0;
    }
    // A model without billboards hands out no slot and asks again next time,
    // which changes nothing; with billboards the slot is there from now on.
    TreeStand& stand = *mStand;
    const std::uint32_t i = mStandIndex;
    stand.spanOf[i] = treeLodSettings;
    model.lodSpan(d2, stand.low[i], stand.high[i], mFading);
    // Still next time: nothing fades, lod.changed is already clear, and the
    // billboard is active exactly when the tree is far and in view.
    std::uint32_t bits = 0;
    const bool far = lod.billboardThreshold < 1.0f;
    if (!mFading && !lod.changed)
        bits = (billboardActive == 0 ? TreeStand::stillOut : 0u) |
               (billboardActive == (far ? 1 : 0) ? TreeStand::stillIn : 0u);
    // Inside a fading span only the thresholds move: the levels hold, and
    // the billboard threshold stays on its side of 1 (1 itself while a leaf
    // level fades, between the threshold base and 0.7 while the billboard
    // does), so whether the billboard is as it should be holds as well.
    if (mFading) {
        bits = (billboardActive == 0 ? TreeStand::fadeOut : 0u) |
               (billboardActive == (far ? 1 : 0) ? TreeStand::fadeIn : 0u) |
               (lod.leafLodB < 0 ? TreeStand::fadesBillboard : 0u);
        stand.level[i] = static_cast<float>(lod.leafLodA);
    }
    stand.state[i] = bits;
}

void KitTreeInstance::drawBranches(bool useFixedLod) {
    if (mModel.isValid())
        mModel->drawBranches(useFixedLod ? mModel->getFixedLod().branchLod : lod.branchLod);
}

void KitTreeInstance::drawFronds(bool useFixedLod) {
    if (mModel.isValid())
        mModel->drawFronds(useFixedLod ? mModel->getFixedLod().frondLod : lod.frondLod);
}

void KitTreeInstance::drawLeafCards(bool useFixedLod) {
    if (mModel.isValid())
        mModel->drawLeafCards(useFixedLod ? mModel->getFixedLod() : lod, leafSight());
}

int KitTreeInstance::leafSight() const {
    Vector4 centre;
    float radius = 0.0f;
    getBoundingSphere(centre, radius);
    const Vector4 along = treeSightTowards(currentTreeSight(), centre);
    // A card's world depth along the sight is its model point's along the
    // transposed rotation of the sight: sort by that.
    const float* m = matrix.M;
    return nearestLeafSight(Vector4(m[0] * along.x + m[1] * along.y + m[2] * along.z,
                                    m[4] * along.x + m[5] * along.y + m[6] * along.z,
                                    m[8] * along.x + m[9] * along.y + m[10] * along.z, 0.0f));
}

void KitTreeInstance::drawLeafTriangles(bool useFixedLod) {
    if (mModel.isValid())
        mModel->drawLeafTriangles(useFixedLod ? mModel->getFixedLod() : lod);
}

Ref<KitTreeInstance> createTreeInstance(const std::string& path) {
    Ref<TreeModel> model = TreeModel::load(path, true);
    if (model.isNull())
        return {};
    Ref<KitTreeInstance> instance(new KitTreeInstance);
    instance->setModel(model);
    return instance;
}

// ---- TreeObject ----

Ref<Object> TreeObject::createFromLevel(FileReadStream& in) {
    Ref<TreeObject> tree(new TreeObject);
    if (!tree->init(in))
        return {};
    tree->setHandle(tree);
    return tree;
}

TreeObject::TreeObject() {
    makeUniqueName();
}

TreeObject::~TreeObject() {
    mTrunkActor.release();
    mInstance.release();
}

std::uint16_t TreeObject::getListFlags() const {
    const bool branches = mInstance.isValid() && mInstance->getTreeModel().isValid() &&
                          mInstance->getTreeModel()->hasBranches();
    return branches ? 0x86 : 0x87;
}

Vector4 TreeObject::getPosition() const {
    if (mInstance.isNull())
        return Vector4(0.0f, 0.0f, 0.0f, 1.0f);
    const float* m = mInstance->matrix.M;
    return Vector4(m[12], m[13], m[14], m[15]);
}

void TreeObject::setPosition(const Vector4& position) {
    centre = Vector4(position.x, position.y, position.z, 1.0f);
    if (mInstance.isValid()) {
        Matrix4 m = mInstance->matrix;
        m.M[12] = position.x;
        m.M[13] = position.y;
        m.M[14] = position.z;
        mInstance->setTransform(m);
    }
    setAwake(true);
}

void TreeObject::rotateAboutAxis(int axis, float angle, bool worldAxes) {
    (void)worldAxes;
    if (mInstance.isValid()) {
        Matrix4 m = mInstance->matrix;
        m.rotateAboutAxis(angle * 180.0f / 3.1415927f, axis);
        mInstance->setTransform(m);
    }
    setAwake(true);
}

void TreeObject::setTransform(const Matrix4& transform) {
    // Through the instance, so that a billboard already out moves along.
    if (mInstance.isValid())
        mInstance->setTransform(transform);
    centre = Vector4(transform.M[12], transform.M[13], transform.M[14], 1.0f);
    setAwake(true);
}

Matrix4 TreeObject::getTransform() const {
    return mInstance.isValid() ? mInstance->matrix : Matrix4();
}

void TreeObject::dropTrunkActor() {
    mTrunkActor.release();
}

void TreeObject::updateLod() {
    if (mInstance.isNull() || mInstance->getTreeModel().isNull() || !mInstance->getTreeModel()->hasBranches())
        return;
    const Vector4* camera = getCameraPosition();
    const float dx = centre.x - camera->x, dy = centre.y - camera->y, dz = centre.z - camera->z;
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz) - radius;
    const bool near = d < levelOfDetail.trunkRayCull;
    if (near && mTrunkActor.isNull()) {
        NxTriangleMesh* mesh = treeCollisionMesh(*mInstance->getTreeModel());
        if (!mesh)
            return;
        auto* shape = new NxTriangleMeshShapeDesc;
        shape->meshData = mesh;
        shape->materialIndex = trunkMaterial;
        PhysicsNodeDesc desc;
        desc.addShape(Ref<NxShapeDesc>(shape));
        desc.setGlobalPose(mInstance->matrix);
        Ref<PhysicsNode> node = PhysicsNode::create(desc);
        if (node.isNull())
            return;
        node->setOwner(getHandle().weak(), {});
        node->setRaycastEnabled(true);
        node->setEnabled(true);
        mTrunkActor = node;
    } else if (!near && mTrunkActor.isValid()) {
        dropTrunkActor();
    }
}

void TreeObject::updateVisible(float) {
    if (mInstance.isNull())
        return;
    // A tree's first step (it has no billboard slot yet: at level load, or a
    // model without billboards) is taken at once, so that slots are handed
    // out in the order the trees are met. Every later step is left to the
    // world's one pass over the stands after the visibility updates; the ask
    // stands until the next replaces it.
    const bool visible = getVisibility() > 0;
    if (mInstance->getBillboardSlot().isNull())
        mInstance->update(visible, renderOptions.reducedVegetation);
    else
        mInstance->requestStep(visible);
}

void TreeObject::addToLevel() {
    Object::addToLevel();
    dropTrunkActor();
    updateLod();
}

void TreeObject::removeFromLevel() {
    dropTrunkActor();
    // Out of the level the tree is no longer stepped.
    if (mInstance.isValid())
        mInstance->stopSteps();
    Object::removeFromLevel();
}

void TreeObject::addToVisibleSet(VisibleSet& set) {
    if (mInstance.isNull() || mInstance->getTreeModel().isNull())
        return;
    const TreeLod& lod = mInstance->lod;
    const bool branches = lod.branchLod >= 0 && mInstance->getTreeModel()->hasBranches();
    if (lod.leafLodA < 0 && lod.frondLod < 0 && !branches)
        return;
    set.trees.push_back({mInstance.get(), 0});
}

bool TreeObject::writeLevel(FileWriteStream& out) {
    const bool ok = Object::writeLevel(out);
    writeString(out, mInstance.isValid() ? mInstance->getModelName() : std::string());
    for (float value : settledPose(getTransform()).M)
        writeValue(out, value);
    writeValue(out, std::uint32_t(0));
    writeValue(out, std::uint32_t(0));
    return ok;
}

bool TreeObject::init(FileReadStream& in) {
    const bool head = Object::init(in);
    char path[pathBuffer];
    std::size_t length = 0;
    bool ended = false;
    while (length < pathBuffer) {
        char c = 0;
        if (in.read(&c, 1) != 1)
            break;
        path[length++] = c;
        if (c == 0) {
            ended = true;
            break;
        }
    }
    if (!ended) {
        // Too long (or cut off by the end of the stream): the first 255
        // characters stay and the rest of the string is dropped.
        const std::size_t kept = std::min(length, pathBuffer - 1);
        path[kept] = 0;
        if (length == pathBuffer) {
            for (char c = 1; c != 0;)
                if (in.read(&c, 1) != 1)
                    break;
        }
        errorLog.write("TreeObject::init: ", path, " is too long a filepath! max length is ", pathBuffer,
                       " characters!\n");
    }
    Matrix4 transform;
    transform.setIdentity();
    for (float& value : transform.M)
        if (!readValue(in, value)) {
            errorLog.write("Tree: ", in.name(), ": the record of \"", mName, "\" ends inside its transform\n");
            markLevelRecordUnreadable();
            return false;
        }
    mInstance = createTreeInstance(path);
    if (!skipLegacyBlock(in)) {
        errorLog.write("Tree: ", in.name(), ": the record of \"", mName, "\" ends inside its legacy block\n");
        markLevelRecordUnreadable();
        return false;
    }
    if (mInstance.isNull())
        return false;
    repairStoredPose(in, transform);
    mInstance->setTransform(transform);
    if (!head)
        return false;
    return setInstance(mInstance);
}

void TreeObject::setHandle(const Ref<Object>& self) {
    Object::setHandle(self);
    if (mTrunkActor.isValid())
        mTrunkActor->setOwner(getHandle().weak(), {});
}

bool TreeObject::setInstance(const Ref<KitTreeInstance>& instance) {
    mInstance = instance;
    if (mInstance.isValid()) {
        Vector4 sphereCentre;
        float sphereRadius = 0.0f;
        mInstance->getBoundingSphere(sphereCentre, sphereRadius);
        mInstance->sphereCentre = sphereCentre;
        mInstance->sphereRadius = sphereRadius;
        centre = sphereCentre;
        radius = sphereRadius;
    }
    return true;
}

} // namespace zv

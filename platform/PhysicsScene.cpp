// Scenes: the Bullet world, group filtering, material combining, dominance,
// stepping on the scene's thread and the contact and trigger reports.

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include <BulletCollision/CollisionDispatch/btConvexConvexAlgorithm.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>

#include "platform/PhysicsSdk_local.h"

namespace {

// Gives one coefficient from the two materials in a contact. An unknown mode is averaged, so
// friction 0.2 against 0.8 gives 0.5, where multiplying would give 0.16.
float combine(NxCombineMode mode, float a, float b) {
    switch (mode) {
    case NX_CM_MIN:
        return std::min(a, b);
    case NX_CM_MULTIPLY:
        return a * b;
    case NX_CM_MAX:
        return std::max(a, b);
    case NX_CM_AVERAGE:
    default:
        return 0.5f * (a + b);
    }
}

// Packs two serials with the first in the high half, so sorting by key groups entries by the first
// serial and then the second. The order matters: (1, 2) and (2, 1) are different keys, so callers
// must order the two sides the same way each time.
std::uint64_t pairKey(std::uint32_t a, std::uint32_t b) {
    return (static_cast<std::uint64_t>(a) << 32) | b;
}

std::uint32_t colorWord(const btVector3& c) {
    auto byte = [](btScalar v) {
        return static_cast<std::uint32_t>(std::clamp(v, btScalar(0), btScalar(1)) * 255.0f);
    };
    return (byte(c.x()) << 16) | (byte(c.y()) << 8) | byte(c.z());
}

} // namespace

// Contacts between a dominant and a dominated body are solved as if the
// dominant body could not move: after the solver has set up its rows, the
// dominant side of each such row is removed and the row rescaled to the
// dominated body alone (warm-start impulses already given to the dominant body
// are taken back).
class DominanceSolver : public btSequentialImpulseConstraintSolver {
public:
    explicit DominanceSolver(NxSceneImpl& scene) : mScene(scene) {}

    // The base setup must run first, since it fills the row pools, the solver bodies and the
    // warm-start impulses that adjust() then edits. The iterations that follow work on the changed
    // rows. Contact rows and their friction rows both need the change, otherwise friction would
    // still drag the dominant body.
    btScalar solveGroupCacheFriendlySetup(btCollisionObject** bodies, int numBodies,
                                          btPersistentManifold** manifolds, int numManifolds,
                                          btTypedConstraint** constraints, int numConstraints,
                                          const btContactSolverInfo& info,
                                          btIDebugDraw* debugDrawer) override {
        btScalar result = btSequentialImpulseConstraintSolver::solveGroupCacheFriendlySetup(
            bodies, numBodies, manifolds, numManifolds, constraints, numConstraints, info, debugDrawer);
        if (mScene.anyDominance && dominanceAmong()) {
            for (int i = 0; i < m_tmpSolverContactConstraintPool.size(); ++i)
                adjust(m_tmpSolverContactConstraintPool[i]);
            for (int i = 0; i < m_tmpSolverContactFrictionConstraintPool.size(); ++i)
                adjust(m_tmpSolverContactFrictionConstraintPool[i]);
        }
        return result;
    }

private:
    // Whether some group of this island's bodies is not pushed by another
    // group present: otherwise no row needs adjusting. Looks at each body
    // once instead of at both ends of every row.
    bool dominanceAmong() const {
        // One bit per dominance group found in this island. With groups 0 and 3 present the word
        // is 0b1001, and one AND with notPushedBy[g] tests group g against both at once.
        std::uint32_t present = 0;
        for (int i = 0; i < m_tmpSolverBodyPool.size(); ++i)
            if (const btCollisionObject* body = m_tmpSolverBodyPool[i].m_originalBody)
                present |= 1u << ((body->getUserIndex3() >> kDominanceShift) & 31);
        for (int g = 0; g < 32; ++g)
            if (((present >> g) & 1u) && (mScene.notPushedBy[g] & present))
                return true;
        return false;
    }

    // Turns a two-body row into a row for the dominated body alone. The order inside matters: the
    // denominators and the warm-start correction read the normals and angular terms that are
    // zeroed afterwards.
    void adjust(btSolverConstraint& c) {
        btSolverBody& a = m_tmpSolverBodyPool[c.m_solverBodyIdA];
        btSolverBody& b = m_tmpSolverBodyPool[c.m_solverBodyIdB];
        // A side without a rigid body behind it has no dominance bits to read, and it already acts
        // as immovable in the solver.
        if (!a.m_originalBody || !b.m_originalBody)
            return;
        int ga = (a.m_originalBody->getUserIndex3() >> kDominanceShift) & 31;
        int gb = (b.m_originalBody->getUserIndex3() >> kDominanceShift) & 31;
        bool aFixed = (mScene.notPushedBy[ga] >> gb) & 1u;
        bool bFixed = (mScene.notPushedBy[gb] >> ga) & 1u;
        // Equal answers mean that neither side dominates, which covers two bodies of the same
        // group, so the row stays an ordinary two-way contact.
        if (aFixed == bFixed)
            return;
        // Each denominator is the velocity change along the row that a unit impulse gives to that
        // body: the linear part from the inverse mass plus the angular part.
        btScalar denomA = a.m_originalBody->getInvMass() + c.m_relpos1CrossNormal.dot(c.m_angularComponentA);
        btScalar denomB = b.m_originalBody->getInvMass() + c.m_relpos2CrossNormal.dot(c.m_angularComponentB);
        btScalar keep = aFixed ? denomB : denomA;
        // The body left in the row cannot be moved by it, so dividing by its share would blow up.
        // The row is left as it was set up.
        if (keep <= SIMD_EPSILON)
            return;
        // The row was prepared with the inverse of both shares together, and multiplying by this
        // ratio leaves the inverse of the kept share. With shares of 1 and 1 the ratio is 2: one
        // body must now take the whole velocity change that two used to split.
        btScalar scale = (denomA + denomB) / keep;
        if (aFixed) {
            // Applying the negated warm-start impulse cancels what the setup gave this body. It
            // has to happen while the normal and angular component are still intact, because
            // zeroed ones would cancel nothing.
            a.internalApplyImpulse(c.m_contactNormal1 * a.internalGetInvMass(), c.m_angularComponentA,
                                   -c.m_appliedImpulse);
            c.m_contactNormal1.setZero();
            c.m_relpos1CrossNormal.setZero();
            c.m_angularComponentA.setZero();
        } else {
            b.internalApplyImpulse(c.m_contactNormal2 * b.internalGetInvMass(), c.m_angularComponentB,
                                   -c.m_appliedImpulse);
            c.m_contactNormal2.setZero();
            c.m_relpos2CrossNormal.setZero();
            c.m_angularComponentB.setZero();
        }
        // The right-hand sides were already multiplied by the old inverse during setup, so they
        // need the same factor as the inverse itself to keep asking for the same velocity change.
        c.m_jacDiagABInv *= scale;
        c.m_rhs *= scale;
        c.m_rhsPenetration *= scale;
    }

    NxSceneImpl& mScene;
};

// ---- Broadphase filter and debug drawer ----

bool PhysicsBroadphaseFilter::needBroadphaseCollision(btBroadphaseProxy* proxy0,
                                                      btBroadphaseProxy* proxy1) const {
    // User index 3 carries the object's flag bits, user index 2 its collision group, and the user
    // pointer tells the layer's own objects from others.
    auto* a = static_cast<const btCollisionObject*>(proxy0->m_clientObject);
    auto* b = static_cast<const btCollisionObject*>(proxy1->m_clientObject);
    int fa = a->getUserIndex3(), fb = b->getUserIndex3();
    // Tested before the ownership check, so an object with collision switched off is dropped even
    // against a controller's object.
    if ((fa | fb) & kObjectNoCollision)
        return false;
    // Objects outside the layer (controllers' own objects) collide with all.
    if (!a->getUserPointer() || !b->getUserPointer())
        return true;
    bool triggerA = fa & kObjectTrigger, triggerB = fb & kObjectTrigger;
    if (triggerA && triggerB)
        return false;
    bool movingA = fa & (kObjectDynamic | kObjectKinematic),
         movingB = fb & (kObjectDynamic | kObjectKinematic);
    // Two objects at rest cannot start to touch, so a trigger on a static actor does not report
    // static shapes inside it.
    if (!movingA && !movingB)
        return false;
    // Kinematic against static or kinematic bodies only matters to triggers.
    if (!triggerA && !triggerB && !(fa & kObjectDynamic) && !(fb & kObjectDynamic))
        return false;
    // A trigger shape and the solid body of one actor are separate collision objects that overlap
    // for as long as the actor exists. Without this test an actor would set off its own triggers.
    if (actorOf(a) == actorOf(b))
        return false;
    // Groups are taken modulo 32, so group 33 filters as group 1. Only one row of the table is
    // read, which relies on setGroupCollisionFlag() writing both rows of a pair alike.
    int ga = a->getUserIndex2() & 31, gb = b->getUserIndex2() & 31;
    return (mGroupMasks[ga] >> gb) & 1u;
}

// ---- Broadphase ----

btBroadphaseProxy* PhysicsBroadphase::createProxy(const btVector3& aabbMin, const btVector3& aabbMax,
                                                  int shapeType, void* userPtr, int collisionFilterGroup,
                                                  int collisionFilterMask, btDispatcher* dispatcher) {
    const auto* object = static_cast<const btCollisionObject*>(userPtr);
    const bool resting =
        object && object->getUserPointer() && !(object->getUserIndex3() & (kObjectDynamic | kObjectKinematic));
    if (!resting) {
        // The plain broadphase pairs a new moving body against both trees.
        fileWaitingProxies();
        return btDbvtBroadphase::createProxy(aabbMin, aabbMax, shapeType, userPtr, collisionFilterGroup,
                                             collisionFilterMask, dispatcher);
    }
    // The placement form on Bullet's aligned allocator has to match how the proxy is freed:
    // forgetWaitingProxy() destroys and frees it by hand, and the base class does so once it has a
    // leaf.
    auto* proxy = new (btAlignedAlloc(sizeof(RestingProxy), 16))
        RestingProxy(aabbMin, aabbMax, userPtr, collisionFilterGroup, collisionFilterMask);
    proxy->m_uniqueId = ++m_gid;
    // STAGECOUNT is the base class's mark for a proxy in the fixed tree. It starts there directly,
    // where the plain broadphase would first put it in the moving tree and let it age over.
    proxy->stage = STAGECOUNT;
    proxy->leaf = nullptr;
    // The slot lets destroyProxy() find the entry without a search. It holds while the proxy
    // waits, because removals leave a null hole instead of shifting the others.
    proxy->waitingSlot = mWaiting.size();
    mWaiting.push_back(proxy);
    // Head insertion into the doubly linked list of the fixed stage: links[0] points to the
    // previous proxy, links[1] to the next.
    btDbvtProxy*& list = m_stageRoots[STAGECOUNT];
    proxy->links[0] = nullptr;
    proxy->links[1] = list;
    if (list)
        list->links[0] = proxy;
    list = proxy;
    // Paired with the moving bodies it touches; a body asleep in the resting
    // tree is paired when it wakes and moves, as the plain broadphase does.
    struct Pairing : btDbvt::ICollide {
        btOverlappingPairCache* cache;
        btDbvtProxy* proxy;
        void Process(const btDbvtNode* leaf) override {
            cache->addOverlappingPair(proxy, static_cast<btDbvtProxy*>(leaf->data));
        }
    } pairing;
    pairing.cache = m_paircache;
    pairing.proxy = proxy;
    // Only the moving tree is searched, as two resting bodies are turned away by the filter
    // anyway. The pairs exist from this moment, even though the proxy itself has no leaf yet.
    m_sets[DYNAMIC_SET].collideTV(m_sets[DYNAMIC_SET].m_root, btDbvtVolume::FromMM(aabbMin, aabbMax), pairing);
    return proxy;
}

namespace {

// The rebuild joins, group by group, the pair of boxes whose joint box is
// smallest; with boxes of endless size (read from a hostile record) every
// joint volume is infinite, no pair is found and the tree is left with a
// node that is not one. Such a tree keeps the shape its inserts gave it.
bool hasFiniteVolume(const btDbvt& tree) {
    if (!tree.m_root)
        return true;
    const btVector3 extent = tree.m_root->volume.Lengths();
    return std::isfinite(extent.x() * extent.y() * extent.z());
}

} // namespace

// Empties mWaiting into the fixed tree, by single inserts or by one rebuild. Afterwards each proxy
// that was waiting has a leaf, which the base class's methods depend on. It is cheap to call when
// nothing waits.
void PhysicsBroadphase::fileWaitingProxies() {
    if (mWaiting.empty())
        return;
    btDbvt& resting = m_sets[FIXED_SET];
    // Closing the holes leaves waitingSlot out of date for proxies that move, which does no harm:
    // the rest of this call gives them leaves and empties the list, and destroyProxy() looks at
    // the slot only when there is no leaf.
    if (mWaitingHoles > 0) {
        std::size_t out = 0;
        for (RestingProxy* proxy : mWaiting)
            if (proxy)
                mWaiting[out++] = proxy;
        mWaiting.resize(out);
        mWaitingHoles = 0;
    }
    const std::size_t waiting = mWaiting.size();
    // A few bodies go into a large tree one by one, as the plain
    // broadphase files them.
    if (4 * waiting < static_cast<std::size_t>(resting.m_leaves)) {
        for (RestingProxy* proxy : mWaiting)
            proxy->leaf = resting.insert(btDbvtVolume::FromMM(proxy->m_aabbMin, proxy->m_aabbMax), proxy);
        mWaiting.clear();
        return;
    }
    // Otherwise the new leaves and the old tree are joined under any
    // balanced tree (linked in pairs, level by level) and the whole is
    // rebuilt top-down, which reads only the leaves.
    std::vector<btDbvtNode*> level;
    level.reserve(waiting + 1);
    for (RestingProxy* proxy : mWaiting) {
        // Nodes are allocated just as btDbvt allocates its own, because the tree later recycles or
        // frees them as if it had made them.
        auto* leaf = new (btAlignedAlloc(sizeof(btDbvtNode), 16)) btDbvtNode();
        leaf->volume = btDbvtVolume::FromMM(proxy->m_aabbMin, proxy->m_aabbMax);
        leaf->parent = nullptr;
        // In btDbvtNode the data pointer shares storage with childs[0], and a null childs[1] is
        // what marks a leaf. Setting both makes this node read as a leaf that carries its proxy.
        leaf->data = proxy;
        leaf->childs[1] = nullptr;
        proxy->leaf = leaf;
        level.push_back(leaf);
    }
    // The old tree joins as a single node, whatever its size, so its own leaves need no visit
    // here.
    if (resting.m_root)
        level.push_back(resting.m_root);
    // Each pass halves the level. Five nodes become two joined pairs plus the odd one carried up,
    // so three, then two, then one root.
    while (level.size() > 1) {
        std::size_t out = 0;
        for (std::size_t i = 0; i + 1 < level.size(); i += 2) {
            auto* node = new (btAlignedAlloc(sizeof(btDbvtNode), 16)) btDbvtNode();
            node->parent = nullptr;
            node->childs[0] = level[i];
            node->childs[1] = level[i + 1];
            Merge(level[i]->volume, level[i + 1]->volume, node->volume);
            level[i]->parent = node;
            level[i + 1]->parent = node;
            // Writing back into the same vector works because the output position never passes the
            // pair being read: out is at most half of i.
            level[out++] = node;
        }
        // The node without a partner moves up unchanged. It is read before the resize cuts off the
        // tail.
        if (level.size() % 2 != 0)
            level[out++] = level.back();
        level.resize(out);
    }
    // There is at least one node here: forgetWaitingProxy() trims nulls from the end of mWaiting,
    // so a list that is not empty holds a real proxy.
    resting.m_root = level.front();
    resting.m_root->parent = nullptr;
    // insert() counts its leaf itself, but these leaves were linked by hand, so the tree's count
    // has to be raised here. The thresholds above and in calculateOverlappingPairs() read it.
    resting.m_leaves += static_cast<int>(waiting);
    mWaiting.clear();
    // Split down to groups of eight: the default groups of 128 are merged
    // by trying every pair, which on thousands of bodies costs more than the
    // better tree saves. A tree holding a box of endless size keeps the
    // balanced shape it was just given.
    if (hasFiniteVolume(resting))
        resting.optimizeTopDown(8);
    // Remembered as the baseline against which calculateOverlappingPairs() measures growth. The
    // one-by-one path does not touch it, so such inserts count as growth.
    restingLeavesAtRebuild = resting.m_leaves;
}

// Undoes createProxy() for a body that never reached the tree, so adding and removing a body while
// loading costs no rebuild.
void PhysicsBroadphase::forgetWaitingProxy(RestingProxy* proxy, btDispatcher* dispatcher) {
    mWaiting[proxy->waitingSlot] = nullptr;
    ++mWaitingHoles;
    // Trimming the tail keeps the last entry real. With slots [A, null, B], removing B leaves two
    // holes, both are popped, and the list is [A] with a hole count of 0.
    while (!mWaiting.empty() && !mWaiting.back()) {
        mWaiting.pop_back();
        --mWaitingHoles;
    }
    // Out of the resting stage's list, as the plain broadphase takes it.
    btDbvtProxy*& list = m_stageRoots[STAGECOUNT];
    // Without a previous proxy this one was the head of the list, so the head moves on to the
    // next.
    if (proxy->links[0])
        proxy->links[0]->links[1] = proxy->links[1];
    else
        list = proxy->links[1];
    if (proxy->links[1])
        proxy->links[1]->links[0] = proxy->links[0];
    // The pairs made in createProxy() point at this proxy, so they have to leave the cache before
    // the memory is freed.
    m_paircache->removeOverlappingPairsContainingProxy(proxy, dispatcher);
    proxy->~RestingProxy();
    btAlignedFree(proxy);
    // Asks the base class to sweep its pair cache on the next update, as its own removal does.
    m_needcleanup = true;
}

void PhysicsBroadphase::destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) {
    auto* dbvtProxy = static_cast<btDbvtProxy*>(proxy);
    // Only a resting body still waiting to be filed has no leaf.
    if (!dbvtProxy->leaf) {
        // The cast holds only for proxies made by the waiting path in createProxy(). The slot test
        // confirms it, since the entry found there must be this very proxy.
        auto* resting = static_cast<RestingProxy*>(dbvtProxy);
        if (resting->waitingSlot < mWaiting.size() && mWaiting[resting->waitingSlot] == resting) {
            forgetWaitingProxy(resting, dispatcher);
            return;
        }
    }
    fileWaitingProxies();
    btDbvtBroadphase::destroyProxy(proxy, dispatcher);
}

// The base class moves the proxy's leaf, so a body that is still waiting must get one first. One
// moved body thus files all that wait.
void PhysicsBroadphase::setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax,
                                btDispatcher* dispatcher) {
    fileWaitingProxies();
    btDbvtBroadphase::setAabb(proxy, aabbMin, aabbMax, dispatcher);
}

// The base class walks the trees alone, so a body still waiting would be missed by the ray.
void PhysicsBroadphase::rayTest(const btVector3& rayFrom, const btVector3& rayTo,
                                btBroadphaseRayCallback& rayCallback, const btVector3& aabbMin,
                                const btVector3& aabbMax) {
    fileWaitingProxies();
    btDbvtBroadphase::rayTest(rayFrom, rayTo, rayCallback, aabbMin, aabbMax);
}

// As with rays, a box query sees tree leaves and nothing else, so waiting bodies are filed first.
void PhysicsBroadphase::aabbTest(const btVector3& aabbMin, const btVector3& aabbMax,
                                 btBroadphaseAabbCallback& callback) {
    fileWaitingProxies();
    btDbvtBroadphase::aabbTest(aabbMin, aabbMax, callback);
}

// The bounds come from the roots of the two trees, so without filing they would leave out the
// waiting bodies.
void PhysicsBroadphase::getBroadphaseAabb(btVector3& aabbMin, btVector3& aabbMax) const {
    // Reading the bounds files nothing the caller sees: only the tree's
    // layout changes.
    const_cast<PhysicsBroadphase*>(this)->fileWaitingProxies();
    btDbvtBroadphase::getBroadphaseAabb(aabbMin, aabbMax);
}

// The base class rebuilds or clears its trees and stage lists here, so no proxy may be left that
// is in a stage list but has no leaf.
void PhysicsBroadphase::resetPool(btDispatcher* dispatcher) {
    fileWaitingProxies();
    btDbvtBroadphase::resetPool(dispatcher);
}

// Runs once per collision pass. Besides filing, it rebuilds the fixed tree after bodies have been
// added to it singly for some time, since single inserts leave it less well shaped.
void PhysicsBroadphase::calculateOverlappingPairs(btDispatcher* dispatcher) {
    fileWaitingProxies();
    btDbvt& resting = m_sets[FIXED_SET];
    // If the tree has shrunk, the baseline follows it down. Otherwise a tree rebuilt at 1000
    // leaves, emptied and refilled to 900 would count as not having grown.
    restingLeavesAtRebuild = std::min(restingLeavesAtRebuild, resting.m_leaves);
    // Rebuilds once the tree has grown by more than half: with 100 leaves at the last rebuild, 150
    // are left alone and 151 trigger it. Below 64 leaves the shape hardly matters.
    if (resting.m_leaves >= 64 && 2 * resting.m_leaves > 3 * restingLeavesAtRebuild && hasFiniteVolume(resting)) {
        // Split down to groups of eight: the default groups of 128 are
        // merged by trying every pair, which on thousands of bodies costs
        // more than the better tree saves.
        resting.optimizeTopDown(8);
        restingLeavesAtRebuild = resting.m_leaves;
    }
    btDbvtBroadphase::calculateOverlappingPairs(dispatcher);
}

void PhysicsDebugDrawer::drawLine(const btVector3& from, const btVector3& to, const btVector3& color) {
    if (target)
        target->lines.push_back({fromBt(from), fromBt(to), colorWord(color)});
}

// The normal is drawn at least 0.1 long, so touching or penetrating points, whose distance is zero
// or negative, still show a line in the right direction. The lifetime argument is ignored.
void PhysicsDebugDrawer::drawContactPoint(const btVector3& point, const btVector3& normal, btScalar distance,
                                          int, const btVector3& color) {
    if (target) {
        target->points.push_back({fromBt(point), colorWord(color)});
        drawLine(point, point + normal * std::max(distance, btScalar(0.1)), color);
    }
}


// Contacts of a box or hull with a triangle of a room's mesh: a body lying
// on one wide triangle touches it in a single point per query, and Bullet
// drops a point once it drifts by a fiftieth of the body's size, so a small
// body on a floor of two triangles rocks on one point, sinks and falls
// through. Probing a few tilted poses while the pair has fewer than three
// points finds the whole patch at once. Height fields keep the plain
// algorithm: their triangles are small and probing them tilts the ground.
struct MeshContactCreateFunc : btConvexConvexAlgorithm::CreateFunc {
    using btConvexConvexAlgorithm::CreateFunc::CreateFunc;
    btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& info,
                                                   const btCollisionObjectWrapper* a,
                                                   const btCollisionObjectWrapper* b) override {
        // The wrapper may stand for one triangle, so the shape is read from the whole collision
        // object. That is how a triangle of a mesh is told from a triangle of a height field,
        // which reach this function as the same shape type.
        const auto meshObject = [](const btCollisionObjectWrapper* w) {
            return w->getCollisionObject()->getCollisionShape()->getShapeType() == TRIANGLE_MESH_SHAPE_PROXYTYPE;
        };
        const int probes = meshObject(a) || meshObject(b) ? 3 : 0;
        // The memory must come from the dispatcher's pool, because the dispatcher returns it there
        // when the pair ends.
        void* memory = info.m_dispatcher1->allocateCollisionAlgorithm(sizeof(btConvexConvexAlgorithm));
        // The same number serves twice: as the count of tilted probes and as the point count below
        // which they are made. Zero switches probing off.
        return new (memory) btConvexConvexAlgorithm(info.m_manifold, info, a, b, m_pdSolver, probes, probes);
    }
};

// ---- Scene implementation ----

NxSceneImpl::NxSceneImpl(NxScene& owner, const NxSceneDesc& sceneDesc)
    : scene(owner), desc(sceneDesc), gravity(sceneDesc.gravity), maxTimestep(sceneDesc.maxTimestep),
      maxIter(sceneDesc.maxIter), method(sceneDesc.timeStepMethod) {
    // By default all 32 groups collide with each other.
    for (std::uint32_t& mask : groupMasks)
        mask = 0xFFFFFFFFu;
    // The dispatcher keeps plain pointers to the creation functions, so they must outlive it.
    // Being static, they are shared by all scenes and are never released while one still runs.
    static btGjkEpaPenetrationDepthSolver depthSolver;
    static MeshContactCreateFunc meshContacts(&depthSolver);
    // Registered in both orders, since the dispatcher looks up its table by the first and second
    // shape type and either may be the triangle.
    for (int shape : {BOX_SHAPE_PROXYTYPE, CONVEX_HULL_SHAPE_PROXYTYPE}) {
        dispatcher.registerCollisionCreateFunc(shape, TRIANGLE_SHAPE_PROXYTYPE, &meshContacts);
        dispatcher.registerCollisionCreateFunc(TRIANGLE_SHAPE_PROXYTYPE, shape, &meshContacts);
    }
    // Points are kept until they drift by the world's fixed contact
    // distance, whatever the body's size.
    dispatcher.setDispatcherFlags(dispatcher.getDispatcherFlags() &
                                  ~btCollisionDispatcher::CD_USE_RELATIVE_CONTACT_BREAKING_THRESHOLD);
    // The world takes bare pointers to the solver, dispatcher, broadphase and configuration, so
    // these must exist before it and be destroyed after it.
    solver = std::make_unique<DominanceSolver>(*this);
    world = std::make_unique<btDiscreteDynamicsWorld>(&dispatcher, &broadphase, solver.get(), &configuration);
    world->setGravity(toBt(gravity));
    world->getPairCache()->setOverlapFilterCallback(&filter);
    // Only awake bodies have their bounds refreshed each step: bodies at
    // rest keep theirs until they wake, and every pose or shape set from
    // outside refreshes the bounds it changes.
    world->setForceUpdateAllAabbs(false);
    // The last argument chooses the moment: false runs after each substep, when the solver's
    // impulses can be read, and true runs before it. Both callbacks find the scene again through
    // the world's user info.
    world->setInternalTickCallback(
        [](btDynamicsWorld* w, btScalar timeStep) {
            static_cast<NxSceneImpl*>(w->getWorldUserInfo())->gatherAfterSubstep(timeStep);
        },
        this, false);
    world->setInternalTickCallback(
        [](btDynamicsWorld* w, btScalar) {
            static_cast<NxSceneImpl*>(w->getWorldUserInfo())->syncTriggers();
        },
        this, true);
    world->setWorldUserInfo(this);
    debugDrawer.target = &debug;
    world->setDebugDrawer(&debugDrawer);
    // This hook is one global for the whole process, not one per world. contactAdded() is
    // therefore static and finds its scene through the actors in contact.
    gContactAddedCallback = &NxSceneImpl::contactAdded;

    static const char* const names[6] = {"Actors", "DynamicActors", "AwakeActors",
                                         "Shapes", "Joints",        "ContactPairs"};
    // A parent is an index into the names above, and 0xFFFFFFFF means none: awake actors sit under
    // dynamic actors, which sit under actors. The order must match the values filled in by
    // getStats2().
    static const std::uint32_t parents[6] = {0xFFFFFFFFu, 0, 1, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    for (int i = 0; i < 6; ++i) {
        stats[i].name = names[i];
        stats[i].parent = parents[i];
    }
    stats2.numStats = 6;
    stats2.stats = stats;

    threaded = (desc.flags & NX_SF_SIMULATE_SEPARATE_THREAD) != 0;
    // The thread is started last, because it may use whatever the lines above have set up.
    if (threaded)
        worker = std::thread([this] { workerLoop(); });
}

NxSceneImpl::~NxSceneImpl() {
    // Nothing to do if shutdownWorkerThreads() has already joined the thread. A thread still
    // joinable when its std::thread is destroyed would end the program.
    if (worker.joinable()) {
        {
            std::lock_guard<std::mutex> guard(lock);
            quit = true;
        }
        wake.notify_all();
        worker.join();
    }
}

// Sleeps until simulate() hands over a step or the scene closes. quit is looked at first, so a
// step handed over but not yet begun is dropped when the scene closes.
void NxSceneImpl::workerLoop() {
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
        wake.wait(guard, [this] { return workReady || quit; });
        if (quit)
            return;
        workReady = false;
        float dt = workDt;
        // The lock is let go during the step, so that checkResults() can ask for progress without
        // waiting for the whole step to end.
        guard.unlock();
        runStep(dt);
        guard.lock();
        workDone = true;
        // Both directions share one condition variable, so all sleepers are woken and each checks
        // its own condition.
        wake.notify_all();
    }
}

// Returns at once without a worker, since runStep() then ran inside simulate(). workDone stays set
// until the next simulate(), so waiting twice for the same step does not block.
void NxSceneImpl::waitForStep() {
    if (!threaded)
        return;
    std::unique_lock<std::mutex> guard(lock);
    wake.wait(guard, [this] { return workDone; });
}

// A report is wanted if either actor or their group pair asks for it, so the flags are joined. The
// smaller group goes in the high half of the key: groups 5 and 2 give 0x00020005, the same form
// setActorGroupPairFlags() stores.
std::uint32_t NxSceneImpl::pairFlags(const NxActor& a, const NxActor& b) const {
    std::uint32_t flags = a.mDesc.contactReportFlags | b.mDesc.contactReportFlags;
    std::uint16_t g1 = a.mDesc.group, g2 = b.mDesc.group;
    if (g1 > g2)
        std::swap(g1, g2);
    std::uint32_t key = (static_cast<std::uint32_t>(g1) << 16) | g2;
    for (const auto& [k, f] : actorPairFlags)
        if (k == key) {
            flags |= f;
            break;
        }
    return flags;
}

// Maps a Bullet object back to a shape, or null if it has no actor or no solid shape. A child
// index that is out of range falls back to the first solid.
NxShape* NxSceneImpl::shapeOf(const btCollisionObject* object, int childIndex) {
    NxActor* actor = actorOf(object);
    if (!actor)
        return nullptr;
    // On a trigger object the user index is its position in the actor's trigger list. On a body
    // the same field holds the ray group mask, so the flag has to be tested before the index is
    // used.
    if (object->getUserIndex3() & kObjectTrigger)
        return actor->mImpl->triggers[static_cast<std::size_t>(object->getUserIndex())];
    const auto& solids = actor->mImpl->solids;
    if (solids.empty())
        return nullptr;
    if (actor->mImpl->compound && childIndex >= 0 && static_cast<std::size_t>(childIndex) < solids.size())
        return solids[static_cast<std::size_t>(childIndex)];
    return solids[0];
}

// The span points into the actor's own lists and goes stale when shapes are added or removed.
// Without a compound the body carries one solid, so the span has length 1.
std::span<NxShape* const> NxSceneImpl::shapesOf(const btCollisionObject* object) {
    NxActor* actor = actorOf(object);
    if (!actor)
        return {};
    if (object->getUserIndex3() & kObjectTrigger)
        return {&actor->mImpl->triggers[static_cast<std::size_t>(object->getUserIndex())], 1};
    const auto& solids = actor->mImpl->solids;
    if (solids.empty())
        return {};
    return {solids.data(), actor->mImpl->compound ? solids.size() : 1};
}

// Condenses what rays need to know into the Bullet objects. Call it again when a shape's group or
// raycast flag changes, as nothing here watches for that.
void NxSceneImpl::noteRayGroups(NxActor& actor) {
    NxActorImpl& impl = *actor.mImpl;
    if (btRigidBody* body = impl.body) {
        // A bit stays clear when no shape of that group takes rays. Shapes in groups 1 and 3 give
        // 0b1010, and a body whose shapes all refuse rays gets 0.
        std::uint32_t groups = 0;
        for (const NxShape* shape : shapesOf(body))
            if (!shape->getFlag(NX_SF_DISABLE_RAYCASTING))
                groups |= 1u << (shape->getGroup() & 31);
        body->setUserIndex(static_cast<int>(groups));
    }
    for (const NxShape* shape : impl.triggers)
        if (btCollisionObject* object = shape->mTriggerObject)
            object->setUserIndex3(shape->getFlag(NX_SF_DISABLE_RAYCASTING)
                                      ? (object->getUserIndex3() | kObjectNoRaycast)
                                      : (object->getUserIndex3() & ~kObjectNoRaycast));
}

// Finds the cell and then the triangle under the point, and reads the material of that half.
// Whenever the field gives no usable cell, the shape's own material is returned.
std::uint16_t NxSceneImpl::heightFieldMaterialAt(const NxShape& shape, const NxVec3& worldPoint) {
    const auto* desc = dynamic_cast<const NxHeightFieldShapeDesc*>(shape.mDesc);
    if (!desc || !desc->heightField || desc->rowScale <= 0.0f || desc->columnScale <= 0.0f)
        return shape.getMaterial();
    const NxHeightField& field = *desc->heightField;
    if (field.getNbRows() < 2 || field.getNbColumns() < 2)
        return shape.getMaterial();
    const btVector3 local = toBt(shape.getGlobalPose()).invXform(toBt(worldPoint));
    // Rows run along local x and columns along local z, so dividing by the scales gives positions
    // counted in cells.
    const float u = local.x() / desc->rowScale, v = local.z() / desc->columnScale;
    // Clamping does not remove NaN, and converting it to an index below would be undefined.
    if (!std::isfinite(u) || !std::isfinite(v))
        return shape.getMaterial();
    // Cells lie between samples, so 5 rows give cells 0 to 3 and the last valid start is 5 - 2 =
    // 3. A point on or just past the border is counted to the nearest cell.
    const float lastRow = static_cast<float>(field.getNbRows() - 2);
    const float lastColumn = static_cast<float>(field.getNbColumns() - 2);
    const float row = std::clamp(std::floor(u), 0.0f, lastRow);
    const float column = std::clamp(std::floor(v), 0.0f, lastColumn);
    const float fu = std::clamp(u - row, 0.0f, 1.0f), fv = std::clamp(v - column, 0.0f, 1.0f);
    const NxHeightFieldSample& sample =
        field.getSample(static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(column));
    const bool tessellated = (sample.materialIndex0 & 0x80) != 0;
    // The top bit of the first material index tells which diagonal splits the cell. At u = 2.8, v
    // = 1.4 the fractions are 0.8 and 0.4: with the bit set the point is in the first half,
    // without it the sum of 1.2 puts it in the second.
    const bool firstHalf = tessellated ? fu >= fv : fu + fv <= 1.0f;
    const std::uint8_t index = (firstHalf ? sample.materialIndex0 : sample.materialIndex1) & 0x7F;
    // A sample has 7 bits for its material, and the description supplies the bits above them.
    // Index 5 with high bits 1 gives 5 + 128 = 133.
    return static_cast<std::uint16_t>(index | (desc->materialIndexHighBits << 7));
}

// Picks the material at the finest level available: height field cell, then mesh triangle, then
// the whole shape. Objects without an actor or shape get the default material 0.
std::uint16_t NxSceneImpl::materialOf(const btCollisionObjectWrapper* wrapper, const btVector3& worldPoint) {
    const btCollisionObject* object = wrapper->getCollisionObject();
    NxActor* actor = actorOf(object);
    if (!actor)
        return 0;
    NxShape* shape = nullptr;
    if (actor->mImpl->compound && !(object->getUserIndex3() & kObjectTrigger)) {
        // The wrapper just below the object's own is the compound child.
        const btCollisionObjectWrapper* child = wrapper;
        // Wrappers form a chain from the innermost part up to the object. The loop climbs until
        // the next one up is the object's own wrapper, which has no parent. A wrapper without a
        // parent leaves child index 0.
        while (child->m_parent && child->m_parent->m_parent)
            child = child->m_parent;
        shape = shapeOf(object, child->m_parent ? child->m_index : 0);
    } else {
        shape = shapeOf(object, 0);
    }
    if (!shape)
        return 0;
    const NxShapeDesc& desc = *shape->mDesc;
    if (desc.getType() == NX_SHAPE_HEIGHTFIELD)
        return heightFieldMaterialAt(*shape, fromBt(worldPoint));
    if (desc.getType() == NX_SHAPE_MESH) {
        // Per-triangle materials: the innermost wrapper is the triangle.
        const NxTriangleMesh* mesh = static_cast<const NxTriangleMeshShapeDesc&>(desc).meshData;
        if (mesh && !mesh->mMaterials.empty() && wrapper->m_index >= 0)
            return mesh->getTriangleMaterial(static_cast<std::uint32_t>(wrapper->m_index));
    }
    return desc.materialIndex;
}

// Called by Bullet when a contact point is added, to set its friction and restitution from the two
// materials. One side may belong to no actor, such as a controller, so either side can supply the
// scene.
bool NxSceneImpl::contactAdded(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                               const btCollisionObjectWrapper* w1, int, int) {
    NxActor* actor = actorOf(w0->getCollisionObject());
    if (!actor)
        actor = actorOf(w1->getCollisionObject());
    if (!actor)
        return true;
    const auto& materials = actor->mScene->mImpl->materials;
    auto material = [&materials](std::uint16_t index) -> const NxMaterial& {
        // A shape may still name a material that was released. Its empty slot then reads as the
        // default, which releaseMaterial() refuses to remove.
        if (index < materials.size() && materials[index])
            return *materials[index];
        return *materials[0];
    };
    const NxMaterial& m0 = material(materialOf(w0, cp.m_positionWorldOnA));
    const NxMaterial& m1 = material(materialOf(w1, cp.m_positionWorldOnB));
    // When the materials disagree on the mode, the one with the larger enum value wins, so the
    // order of the enum's values matters here.
    NxCombineMode frictionMode = std::max(m0.getFrictionCombineMode(), m1.getFrictionCombineMode());
    NxCombineMode restitutionMode = std::max(m0.getRestitutionCombineMode(), m1.getRestitutionCombineMode());
    // Bullet has a single friction value per point, and the dynamic one is used. The static
    // friction of the materials does not enter.
    cp.m_combinedFriction = combine(frictionMode, m0.getDynamicFriction(), m1.getDynamicFriction());
    cp.m_combinedRestitution = combine(restitutionMode, m0.getRestitution(), m1.getRestitution());
    return true;
}

// Runs before each substep, so triggers are tested where their body is now and not where it was at
// the start of the step. Actors in this list must have a body, and triggerOffsets must run
// parallel to triggers.
void NxSceneImpl::syncTriggers() {
    for (NxActor* actor : movingTriggerActors) {
        NxActorImpl& impl = *actor->mImpl;
        const btTransform& body = impl.body->getWorldTransform();
        for (std::size_t i = 0; i < impl.triggers.size(); ++i)
            impl.triggers[i]->mTriggerObject->setWorldTransform(body * impl.triggerOffsets[i]);
    }
}

// Copies the contacts out after each substep, because the manifolds and their impulses are
// overwritten by the next one. finishStep() later merges the entries of all substeps.
void NxSceneImpl::gatherAfterSubstep(btScalar timeStep) {
    ++substeps;
    simulatedTime += timeStep;
    int manifolds = dispatcher.getNumManifolds();
    int pairs = 0;
    for (int i = 0; i < manifolds; ++i) {
        btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        int n = m->getNumContacts();
        if (n == 0)
            continue;
        const btCollisionObject* a = m->getBody0();
        const btCollisionObject* b = m->getBody1();
        NxActor* actorA = actorOf(a);
        NxActor* actorB = actorOf(b);
        if (!actorA || !actorB)
            continue;
        int fa = a->getUserIndex3(), fb = b->getUserIndex3();
        if ((fa | fb) & kObjectTrigger) {
            bool aIsTrigger = fa & kObjectTrigger;
            const btCollisionObject* other = aIsTrigger ? b : a;
            bool touching = false;
            int child = -1;
            for (int p = 0; p < n; ++p) {
                const btManifoldPoint& point = m->getContactPoint(p);
                // Bullet also keeps points for shapes that are close but still apart. For triggers
                // just a distance of zero or less counts as touching, so nothing is entered early.
                if (point.getDistance() <= 0.0f) {
                    touching = true;
                    // The index belonging to the other object names the shape of its compound that
                    // is inside the trigger.
                    child = aIsTrigger ? point.m_index1 : point.m_index0;
                    break;
                }
            }
            if (!touching)
                continue;
            TriggerEntry entry;
            entry.trigger = shapeOf(aIsTrigger ? a : b, 0);
            entry.other = shapeOf(other, child);
            if (!entry.trigger || !entry.other)
                continue;
            // The trigger's serial comes first whichever body it was, so the same pair gets the
            // same key in each substep.
            entry.key = pairKey(entry.trigger->mSerial, entry.other->mSerial);
            triggersNow.push_back(entry);
            continue;
        }
        ++pairs;
        // Skips the lookup of pair flags for the whole scene while nobody has asked for contact
        // reports. The pair is still counted for the statistics.
        if (!anyContactFlags)
            continue;
        std::uint32_t flags = pairFlags(*actorA, *actorB);
        if (!(flags & NX_NOTIFY_ALL) || (flags & NX_IGNORE_PAIR))
            continue;
        ContactEntry& entry = contactsNow.emplace_back();
        // Bullet may list the two bodies in either order. Putting the lower serial first gives a
        // pair one key, which the merging and the comparison with the previous step depend on.
        bool swap = actorA->mImpl->serial > actorB->mImpl->serial;
        entry.actors[0] = swap ? actorB : actorA;
        entry.actors[1] = swap ? actorA : actorB;
        entry.key = pairKey(entry.actors[0]->mImpl->serial, entry.actors[1]->mImpl->serial);
        entry.flags = flags;
        // Bullet's normal points from body 1 to body 0; the pair's normal
        // points towards actor 0.
        btScalar sign = swap ? -1.0f : 1.0f;
        for (int p = 0; p < n; ++p) {
            const btManifoldPoint& point = m->getContactPoint(p);
            // Impulses are summed here and become forces in fetchResults(), where they are divided
            // by the simulated time.
            entry.normalImpulse += point.m_normalWorldOnB * (point.m_appliedImpulse * sign);
            entry.frictionImpulse += (point.m_lateralFrictionDir1 * point.m_appliedImpulseLateral1 +
                                      point.m_lateralFrictionDir2 * point.m_appliedImpulseLateral2) *
                                     sign;
            if (entry.pointCount < 4) {
                NxContactPoint& out = entry.points[entry.pointCount++];
                // The choice follows the swap, so the position lies on the surface of actor 1 in
                // both cases.
                out.position = fromBt(swap ? point.getPositionWorldOnA() : point.getPositionWorldOnB());
                out.normal = fromBt(point.m_normalWorldOnB * sign);
                out.separation = point.getDistance();
            }
        }
    }
    // Overwritten by each substep, so the statistics show the pairs of the last one and not a sum.
    contactPairCount = pairs;
}

// Performs one simulate() call, on the worker or on the caller's thread. Contacts gathered here
// replace those of the step before, so unfetched results are lost.
void NxSceneImpl::runStep(float dt) {
    substeps = 0;
    simulatedTime = 0.0f;
    contactsNow.clear();
    triggersNow.clear();
    if (method == NX_TIMESTEP_VARIABLE) {
        // Equal substeps no longer than the maximum, at most maxIter of them.
        int count = maxTimestep > 0.0f ? static_cast<int>(std::ceil(dt / maxTimestep)) : 1;
        count = std::clamp(count, 1, static_cast<int>(std::max<std::uint32_t>(maxIter, 1)));
        for (int i = 0; i < count; ++i)
            world->stepSimulation(dt / static_cast<float>(count), 0);
    } else {
        // Bullet clears every body's forces at the end of each call, also of
        // a call too short for one fixed step. Forces added since the last
        // step (a push, a door opened) must act in the next step that runs,
        // so a call without a step gives them back.
        std::vector<std::pair<btRigidBody*, std::pair<btVector3, btVector3>>> pending;
        const btCollisionObjectArray& objects = world->getCollisionObjectArray();
        for (int i = 0; i < objects.size(); ++i) {
            btRigidBody* body = btRigidBody::upcast(objects[i]);
            if (body && (!body->getTotalForce().isZero() || !body->getTotalTorque().isZero()))
                pending.push_back({body, {body->getTotalForce(), body->getTotalTorque()}});
        }
        // Here Bullet keeps the remainder: 0.05 with steps of 0.02 runs two and carries 0.01 to
        // the next call. Steps beyond maxIter are dropped, so the simulation falls behind instead
        // of taking ever longer.
        world->stepSimulation(dt, static_cast<int>(std::max<std::uint32_t>(maxIter, 1)), maxTimestep);
        // substeps was raised by the tick callback during the call, so zero means that no fixed
        // step came due.
        if (substeps == 0)
            for (const auto& [body, held] : pending) {
                body->applyCentralForce(held.first);
                body->applyTorque(held.second);
            }
    }
    finishStep();
}

// Turns the gathered entries into events by comparing this step's pairs with those of the last.
// contactsPrev and triggersPrev must be sorted by key, which holds because they are built here in
// key order.
void NxSceneImpl::finishStep() {
    contactEvents.clear();
    triggerEvents.clear();
    // The previous lists are left as they are, so a touch that lasts across such a call is neither
    // ended nor started again.
    if (substeps == 0)
        return; // too short for a fixed step: nothing moved, nothing to report
    // Merge the substeps' entries per pair, in gathering order: the sums
    // of all, the points of the last.
    contactOrder.clear();
    contactOrder.reserve(contactsNow.size());
    for (std::size_t i = 0; i < contactsNow.size(); ++i)
        contactOrder.emplace_back(contactsNow[i].key, static_cast<std::uint32_t>(i));
    // Sorting key and index together, instead of the large entries, keeps gathering order within a
    // key, so the last entry of a pair is the latest.
    std::sort(contactOrder.begin(), contactOrder.end());
    std::size_t out = 0;
    for (std::size_t i = 0; i < contactOrder.size(); ++i) {
        // For the sorted list (7,0), (7,2), (9,1), entry 2 is added into entry 0, which also takes
        // its points, and the list shrinks to (7,0), (9,1).
        if (out > 0 && contactOrder[out - 1].first == contactOrder[i].first) {
            ContactEntry& into = contactsNow[contactOrder[out - 1].second];
            const ContactEntry& later = contactsNow[contactOrder[i].second];
            into.normalImpulse += later.normalImpulse;
            into.frictionImpulse += later.frictionImpulse;
            into.pointCount = later.pointCount;
            std::copy(later.points, later.points + 4, into.points);
        } else {
            contactOrder[out++] = contactOrder[i];
        }
    }
    contactOrder.resize(out);
    auto byKey = [](const auto& x, const auto& y) { return x.key < y.key; };
    std::sort(triggersNow.begin(), triggersNow.end(), byKey);
    // The same pair appears once per substep and per manifold, but a trigger needs only one entry,
    // and there is nothing to sum.
    triggersNow.erase(
        std::unique(triggersNow.begin(), triggersNow.end(),
                    [](const TriggerEntry& x, const TriggerEntry& y) { return x.key == y.key; }),
        triggersNow.end());

    // Impulse divided by time gives the average force over the step: an impulse of 0.5 over 0.02
    // seconds is reported as 25.
    contactForceScale = simulatedTime > 0.0f ? 1.0f / simulatedTime : 0.0f;
    contactsTouched.clear();
    contactsTouched.reserve(contactOrder.size());
    auto emitContact = [&](std::uint32_t index, NxActor* const* actors, std::uint32_t flags,
                           std::uint32_t events) {
        events &= flags;
        if (events)
            contactEvents.push_back({index, {actors[0], actors[1]}, events});
    };
    std::size_t i = 0, j = 0;
    // Walks both sorted lists together. A key found just now is a new touch, one found just before
    // is an ended touch, and one in both goes on. A new touch raises the start and the touch bit
    // at once.
    while (i < contactOrder.size() || j < contactsPrev.size()) {
        if (j == contactsPrev.size() || (i < contactOrder.size() && contactOrder[i].first < contactsPrev[j].key)) {
            const ContactEntry& now = contactsNow[contactOrder[i].second];
            emitContact(contactOrder[i++].second, now.actors, now.flags,
                        NX_NOTIFY_ON_START_TOUCH | NX_NOTIFY_ON_TOUCH);
            contactsTouched.push_back({now.key, {now.actors[0], now.actors[1]}, now.flags});
        } else if (i == contactOrder.size() || contactsPrev[j].key < contactOrder[i].first) {
            const TouchedPair& ended = contactsPrev[j++];
            // An ended pair has no entry this step, so the actors and flags saved when it last
            // touched are used.
            emitContact(ContactEvent::noEntry, ended.actors, ended.flags, NX_NOTIFY_ON_END_TOUCH);
        } else {
            const ContactEntry& now = contactsNow[contactOrder[i].second];
            emitContact(contactOrder[i++].second, now.actors, now.flags, NX_NOTIFY_ON_TOUCH);
            contactsTouched.push_back({now.key, {now.actors[0], now.actors[1]}, now.flags});
            ++j;
        }
    }
    auto emitTrigger = [&](const TriggerEntry& entry, std::uint32_t status) {
        // Events the trigger did not ask for are dropped here. The pair itself stays in the list,
        // so a later leave is still noticed.
        status &= entry.trigger->getFlags();
        if (status)
            triggerEvents.push_back({entry.trigger, entry.other, status});
    };
    i = 0, j = 0;
    while (i < triggersNow.size() || j < triggersPrev.size()) {
        if (j == triggersPrev.size() ||
            (i < triggersNow.size() && triggersNow[i].key < triggersPrev[j].key)) {
            emitTrigger(triggersNow[i++], NX_TRIGGER_ON_ENTER);
        } else if (i == triggersNow.size() || triggersPrev[j].key < triggersNow[i].key) {
            emitTrigger(triggersPrev[j++], NX_TRIGGER_ON_LEAVE);
        } else {
            emitTrigger(triggersNow[i++], NX_TRIGGER_ON_STAY);
            ++j;
        }
    }
    // The swap makes this step's pairs the previous ones and reuses the old buffers. contactsNow
    // stays untouched, because the contact events refer to it by index until they are delivered.
    std::swap(contactsTouched, contactsPrev);
    std::swap(triggersNow, triggersPrev);
}

// Removes the actor from the lists kept between steps, so no end of touch or leave is reported for
// it later. It has to run while the shapes still exist, since trigger entries are asked for their
// actor.
void NxSceneImpl::forgetActor(NxActor* actor) {
    auto involves = [actor](const TouchedPair& e) { return e.actors[0] == actor || e.actors[1] == actor; };
    contactsPrev.erase(std::remove_if(contactsPrev.begin(), contactsPrev.end(), involves),
                       contactsPrev.end());
    auto triggerInvolves = [actor](const TriggerEntry& e) {
        return &e.trigger->getActor() == actor || &e.other->getActor() == actor;
    };
    triggersPrev.erase(std::remove_if(triggersPrev.begin(), triggersPrev.end(), triggerInvolves),
                       triggersPrev.end());
    movingTriggerActors.erase(std::remove(movingTriggerActors.begin(), movingTriggerActors.end(), actor),
                              movingTriggerActors.end());
}

// Removed actors leave null holes. Closing them keeps the order and updates each actor's slot.
// Code that walks the list calls this first and so needs no null test.
void NxSceneImpl::compactActors() {
    if (actorHoles == 0)
        return;
    std::size_t out = 0;
    for (NxActor* actor : actors)
        if (actor) {
            actor->mImpl->slot = out;
            actors[out++] = actor;
        }
    actors.resize(out);
    actorHoles = 0;
}

// Bullet destroys the proxy and makes a new one, which finds the object's pairs again. An object
// without a proxy is not in the broadphase and is skipped.
void NxSceneImpl::refreshObject(btCollisionObject* object) {
    if (object->getBroadphaseHandle())
        world->refreshBroadphaseProxy(object);
}

// Redraws the geometry from the SDK's settings. A scale of zero or less leaves it invalid, so
// getDebugRenderable() gives null. With a positive scale but nothing selected it is valid and
// empty.
void NxSceneImpl::buildDebugGeometry() {
    debug.clear();
    debugValid = false;
    const NxPhysicsSDK& sdk = scene.getPhysicsSDK();
    if (sdk.getParameter(NX_VISUALIZATION_SCALE) <= 0.0f)
        return;
    int mode = 0;
    if (sdk.getParameter(NX_VISUALIZE_COLLISION_SHAPES) > 0.0f)
        mode |= btIDebugDraw::DBG_DrawWireframe;
    if (sdk.getParameter(NX_VISUALIZE_COLLISION_AABBS) > 0.0f)
        mode |= btIDebugDraw::DBG_DrawAabb;
    if (sdk.getParameter(NX_VISUALIZE_CONTACT_POINT) > 0.0f ||
        sdk.getParameter(NX_VISUALIZE_CONTACT_NORMAL) > 0.0f)
        mode |= btIDebugDraw::DBG_DrawContactPoints;
    if (sdk.getParameter(NX_VISUALIZE_JOINT_LIMITS) > 0.0f ||
        sdk.getParameter(NX_VISUALIZE_JOINT_WORLD_AXES) > 0.0f)
        mode |= btIDebugDraw::DBG_DrawConstraints | btIDebugDraw::DBG_DrawConstraintLimits;
    if (sdk.getParameter(NX_VISUALIZE_ACTOR_AXES) > 0.0f || sdk.getParameter(NX_VISUALIZE_BODY_AXES) > 0.0f)
        mode |= btIDebugDraw::DBG_DrawFrames;
    debugDrawer.setDebugMode(mode);
    if (mode)
        world->debugDrawWorld();
    debugValid = true;
}

// ---- NxScene ----

NxScene::NxScene(NxPhysicsSDK& sdk, const NxSceneDesc& desc) : mSdk(&sdk) {
    mImpl = std::make_unique<NxSceneImpl>(*this, desc);
    // Material 0 is the default material.
    NxMaterialDesc defaults;
    defaults.dynamicFriction = 0.5f;
    defaults.staticFriction = 0.5f;
    mImpl->materials.emplace_back(new NxMaterial(0, defaults));
}

// The worker is stopped first, so nothing steps while the scene is taken apart. Joints go before
// actors because they connect them. Both loops rely on each release making its list shorter.
NxScene::~NxScene() {
    shutdownWorkerThreads();
    while (!mImpl->joints.empty())
        releaseJoint(*mImpl->joints.back());
    while (!mImpl->actors.empty())
        releaseActor(*mImpl->actors.back());
}

// Waits for a running step and then drops it: with pending cleared, fetchResults() has nothing to
// give. From then on simulate() steps on the caller's thread, and a second call changes nothing.
void NxScene::shutdownWorkerThreads() {
    if (mImpl->pending)
        mImpl->waitForStep();
    mImpl->pending = false;
    if (mImpl->worker.joinable()) {
        {
            std::lock_guard<std::mutex> guard(mImpl->lock);
            mImpl->quit = true;
        }
        mImpl->wake.notify_all();
        mImpl->worker.join();
    }
    mImpl->threaded = false;
}

NxMaterial* NxScene::createMaterial(const NxMaterialDesc& desc) {
    if (!desc.isValid()) {
        mSdk->report(NXE_INVALID_PARAMETER, "material description is invalid");
        return nullptr;
    }
    auto& materials = mImpl->materials;
    // Takes the lowest free slot above the default one: with 1 and 3 in use the new material gets
    // 2. Indices are 16 bits wide, so 0xFFFF and above are refused.
    std::size_t index = 1;
    while (index < materials.size() && materials[index])
        ++index;
    if (index >= 0xFFFF)
        return nullptr;
    if (index == materials.size())
        materials.emplace_back();
    materials[index].reset(new NxMaterial(static_cast<std::uint16_t>(index), desc));
    return materials[index].get();
}

// Refuses the default material and a material of another scene, which would have the same index
// but a different address. The slot stays as a hole, so the indices of the others do not change.
void NxScene::releaseMaterial(NxMaterial& material) {
    std::uint16_t index = material.getMaterialIndex();
    if (index == 0 || index >= mImpl->materials.size() || mImpl->materials[index].get() != &material)
        return;
    mImpl->materials[index].reset();
}

NxMaterial* NxScene::getMaterialFromIndex(std::uint16_t index) {
    return index < mImpl->materials.size() ? mImpl->materials[index].get() : nullptr;
}

std::uint32_t NxScene::getNbMaterials() const {
    return static_cast<std::uint32_t>(std::count_if(mImpl->materials.begin(), mImpl->materials.end(),
                                                    [](const auto& m) { return m != nullptr; }));
}

std::uint32_t NxScene::getNbActors() const {
    mImpl->compactActors();
    return static_cast<std::uint32_t>(mImpl->actors.size());
}

// The pointer leads into the scene's own list and holds until actors are added or removed.
NxActor** NxScene::getActors() {
    mImpl->compactActors();
    return mImpl->actors.data();
}

std::uint32_t NxScene::getNbJoints() const {
    return static_cast<std::uint32_t>(mImpl->joints.size());
}

NxCompartment* NxScene::createCompartment(const NxCompartmentDesc& desc) {
    mImpl->compartments.emplace_back(new NxCompartment(desc));
    return mImpl->compartments.back().get();
}

std::uint32_t NxScene::getNbCompartments() const {
    return static_cast<std::uint32_t>(mImpl->compartments.size());
}

// Writes the bit in both rows, since the filter reads just one of them. Changing the table is not
// enough: pairs found earlier stay in the cache, so each direction needs its own clean-up. Groups
// above 31 are ignored.
void NxScene::setGroupCollisionFlag(std::uint16_t group1, std::uint16_t group2, bool enable) {
    if (group1 > 31 || group2 > 31)
        return;
    std::uint32_t* masks = mImpl->groupMasks;
    bool was = (masks[group1] >> group2) & 1u;
    if (was == enable)
        return;
    if (enable) {
        masks[group1] |= 1u << group2;
        masks[group2] |= 1u << group1;
        // Pairs the filter turned away are found again only when their
        // proxies are made afresh.
        btCollisionObjectArray& objects = mImpl->world->getCollisionObjectArray();
        for (int i = 0; i < objects.size(); ++i)
            mImpl->refreshObject(objects[i]);
        return;
    } else {
        masks[group1] &= ~(1u << group2);
        masks[group2] &= ~(1u << group1);
    }
    // Pairs already found by the broadphase are filtered again.
    btOverlappingPairCache* cache = mImpl->world->getPairCache();
    struct Remove : btOverlapCallback {
        const btOverlapFilterCallback* filter;
        bool processOverlap(btBroadphasePair& pair) override {
            // Returning true tells the cache to remove the pair. The whole filter is asked again,
            // and as the table has changed, just the pairs of these two groups change their
            // answer.
            return !filter->needBroadphaseCollision(pair.m_pProxy0, pair.m_pProxy1);
        }
    } remove;
    remove.filter = &mImpl->filter;
    cache->processAllOverlappingPairs(&remove, &mImpl->dispatcher);
}

bool NxScene::getGroupCollisionFlag(std::uint16_t group1, std::uint16_t group2) const {
    if (group1 > 31 || group2 > 31)
        return false;
    return (mImpl->groupMasks[group1] >> group2) & 1u;
}

void NxScene::setActorGroupPairFlags(std::uint16_t group1, std::uint16_t group2, std::uint32_t flags) {
    if (group1 > group2)
        std::swap(group1, group2);
    std::uint32_t key = (static_cast<std::uint32_t>(group1) << 16) | group2;
    auto& pairs = mImpl->actorPairFlags;
    auto it = std::find_if(pairs.begin(), pairs.end(), [key](const auto& p) { return p.first == key; });
    if (it != pairs.end())
        it->second = flags;
    else
        pairs.emplace_back(key, flags);
    // Lets gatherAfterSubstep() look up flags from now on. It is not lowered again here, even when
    // the flags are set to 0.
    mImpl->anyContactFlags = true;
}

std::uint32_t NxScene::getActorGroupPairFlags(std::uint16_t group1, std::uint16_t group2) const {
    if (group1 > group2)
        std::swap(group1, group2);
    std::uint32_t key = (static_cast<std::uint32_t>(group1) << 16) | group2;
    for (const auto& [k, f] : mImpl->actorPairFlags)
        if (k == key)
            return f;
    return 0;
}

// Factors of 1 and 0 set the bit of group2 in notPushedBy[group1], so group1 acts as immovable
// against group2. Equal factors clear both directions and restore an ordinary contact.
void NxScene::setDominanceGroupPair(std::uint16_t group1, std::uint16_t group2, float dominance1,
                                    float dominance2) {
    if (group1 > 31 || group2 > 31)
        return;
    auto set = [this](std::uint16_t g, std::uint16_t other, bool fixed) {
        if (fixed)
            mImpl->notPushedBy[g] |= 1u << other;
        else
            mImpl->notPushedBy[g] &= ~(1u << other);
    };
    // A group with factor 0 against a group with factor 1 does not push it.
    set(group1, group2, dominance2 <= 0.0f && dominance1 > 0.0f);
    set(group2, group1, dominance1 <= 0.0f && dominance2 > 0.0f);
    // Worked out again from the whole table, since clearing one pair may leave others set. While
    // it is false the solver skips its dominance pass.
    mImpl->anyDominance = false;
    for (std::uint32_t m : mImpl->notPushedBy)
        mImpl->anyDominance |= m != 0;
}

void NxScene::setGravity(const NxVec3& gravity) {
    if (gravity == mImpl->gravity)
        return;
    mImpl->gravity = gravity;
    mImpl->world->setGravity(toBt(gravity));
}

NxVec3 NxScene::getGravity() const {
    return mImpl->gravity;
}

// The values take effect with the next runStep(), which reads them without a lock, so they must
// not be changed while a step is pending.
void NxScene::setTiming(float maxTimestep, std::uint32_t maxIter, NxTimeStepMethod method) {
    mImpl->maxTimestep = maxTimestep;
    mImpl->maxIter = maxIter;
    mImpl->method = method;
}

void NxScene::getTiming(float& maxTimestep, std::uint32_t& maxIter, NxTimeStepMethod& method) const {
    maxTimestep = mImpl->maxTimestep;
    maxIter = mImpl->maxIter;
    method = mImpl->method;
}

std::uint32_t NxScene::getFlags() const {
    return mImpl->desc.flags;
}

void NxScene::setUserContactReport(NxUserContactReport* report) {
    mImpl->desc.userContactReport = report;
}

void NxScene::setUserTriggerReport(NxUserTriggerReport* report) {
    mImpl->desc.userTriggerReport = report;
}

// Starts a step and returns at once when there is a worker. Otherwise the step is finished on
// return, but the results still have to be fetched.
void NxScene::simulate(float elapsedTime) {
    NxSceneImpl& impl = *mImpl;
    if (impl.pending)
        impl.waitForStep();
    impl.compactActors();
    // Kinematic targets become the bodies' poses; Bullet derives their
    // velocities from the move.
    for (NxActor* actor : impl.actors) {
        NxActorImpl& a = *actor->mImpl;
        if (a.hasKinematicTarget) {
            // The target is the actor's pose, while Bullet's body is placed at its centre of mass,
            // so the mass frame is applied on top.
            a.body->setWorldTransform(a.kinematicTarget * a.massFrame);
            a.hasKinematicTarget = false;
        }
    }
    impl.pending = true;
    if (impl.threaded) {
        {
            std::lock_guard<std::mutex> guard(impl.lock);
            impl.workDt = elapsedTime;
            impl.workReady = true;
            // Cleared together with handing over the work. Left at true from the step before, it
            // would let waitForStep() return before this one has run.
            impl.workDone = false;
        }
        impl.wake.notify_all();
    } else {
        impl.runStep(elapsedTime);
    }
}

// Returns false when no step was started. Without a worker a started step has already run, so the
// answer is true. Without blocking it merely looks at the flag.
bool NxScene::checkResults(NxSimulationStatus, bool block) {
    NxSceneImpl& impl = *mImpl;
    if (!impl.pending)
        return false;
    if (!impl.threaded)
        return true;
    if (block) {
        impl.waitForStep();
        return true;
    }
    std::lock_guard<std::mutex> guard(impl.lock);
    return impl.workDone;
}

// Ends the step: delivers the contact events, then the trigger events, then carries out releases
// put off meanwhile, and last updates statistics and debug geometry.
bool NxScene::fetchResults(NxSimulationStatus status, bool block, std::uint32_t* errorState) {
    if (errorState)
        *errorState = 0;
    NxSceneImpl& impl = *mImpl;
    if (!checkResults(status, block))
        return false;
    impl.waitForStep();
    // Cleared before the callbacks run, so isWritable() already answers true inside them.
    impl.pending = false;

    // Marks the time in which events still point at actors. An actor released by a callback is
    // passed over by the mReleased tests and destroyed further down.
    impl.delivering = true;
    if (NxUserContactReport* report = impl.desc.userContactReport) {
        for (const ContactEvent& event : impl.contactEvents) {
            NxContactPair pair;
            pair.actors[0] = event.actors[0];
            pair.actors[1] = event.actors[1];
            if (pair.actors[0]->mReleased || pair.actors[1]->mReleased)
                continue;
            if (event.entry != ContactEvent::noEntry) {
                const ContactEntry& entry = impl.contactsNow[event.entry];
                pair.sumNormalForce = fromBt(entry.normalImpulse * impl.contactForceScale);
                pair.sumFrictionForce = fromBt(entry.frictionImpulse * impl.contactForceScale);
                pair.pointCount = entry.pointCount;
                std::copy(entry.points, entry.points + 4, pair.points);
            } else {
                // The end of a touch: no forces and no points.
                pair.sumNormalForce = fromBt(btVector3(0, 0, 0));
                pair.sumFrictionForce = fromBt(btVector3(0, 0, 0));
                pair.pointCount = 0;
                const ContactEntry none;
                std::copy(none.points, none.points + 4, pair.points);
            }
            report->onContactNotify(pair, event.events);
        }
    }
    if (NxUserTriggerReport* report = impl.desc.userTriggerReport) {
        for (const TriggerEvent& event : impl.triggerEvents) {
            if (event.trigger->getActor().mReleased || event.other->getActor().mReleased)
                continue;
            // The listener gets one call per status bit, so it can compare the flag directly.
            for (std::uint32_t bit : {NX_TRIGGER_ON_ENTER, NX_TRIGGER_ON_STAY, NX_TRIGGER_ON_LEAVE})
                if (event.status & bit)
                    report->onTrigger(*event.trigger, *event.other, static_cast<NxTriggerFlag>(bit));
        }
    }
    // The events hold plain pointers to actors and shapes, so they are cleared before the releases
    // below destroy any.
    impl.contactEvents.clear();
    impl.triggerEvents.clear();
    impl.delivering = false;
    std::vector<NxActor*> releases;
    // Swapped into a local list, so the loop does not walk a member that releaseActor() could
    // change. delivering is already false.
    releases.swap(impl.deferredReleases);
    for (NxActor* actor : releases)
        releaseActor(*actor);

    getStats2(); // keeps the maxima current
    impl.buildDebugGeometry();
    return true;
}

bool NxScene::isWritable() const {
    return !mImpl->pending;
}

// Counts afresh on each call and raises the maxima, so a peak is recorded only if a call happens
// while it lasts. The values are in the order of the names set in the constructor.
const NxSceneStats2* NxScene::getStats2() const {
    NxSceneImpl& impl = *mImpl;
    std::int32_t values[6] = {};
    impl.compactActors();
    values[0] = static_cast<std::int32_t>(impl.actors.size());
    for (NxActor* actor : impl.actors) {
        if (actor->isDynamic()) {
            ++values[1];
            if (!actor->isSleeping())
                ++values[2];
        }
        values[3] += static_cast<std::int32_t>(actor->getNbShapes());
    }
    values[4] = static_cast<std::int32_t>(impl.joints.size());
    values[5] = impl.contactPairCount;
    for (int i = 0; i < 6; ++i) {
        impl.stats[i].curValue = values[i];
        impl.stats[i].maxValue = std::max(impl.stats[i].maxValue, values[i]);
    }
    return &impl.stats2;
}

// Null until fetchResults() has built geometry with visualization on. The geometry belongs to the
// scene and is replaced by the next fetch.
const NxDebugRenderable* NxScene::getDebugRenderable() {
    return mImpl->debugValid ? &mImpl->debug : nullptr;
}

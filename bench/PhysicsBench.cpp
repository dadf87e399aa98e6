// 1,000 boxes dropped in a 10 x 10 x 10 block onto a triangle-mesh floor and
// stepped 300 times at 60 Hz: once through our physics layer, once written
// directly against Bullet with the same settings (friction 0.5, restitution
// 0, the layer's default damping and sleep thresholds). The layer's share
// (material combining, group filtering, trigger syncing, report gathering)
// should stay under 10 % of the step time. A third run turns contact reports
// on for every pair and sets the dominance pair, as the game's world does:
// that is the figure that counts, and its equal-work baseline is
// BM_BoxesDirectBulletWithCallbacks, Bullet with the same callbacks doing
// the least they can: a material callback for every new contact point
// combining the two bodies' friction and restitution, and after every step a
// walk over the touching pairs that sums each pair's impulses, takes up to
// four points (what the layer's report is handed) and hands the pair to a
// report that ignores it.

#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "bench/support/BenchSmoke.h"
#include "platform/PhysicsSdk.h"

namespace {

// Drops the same boxes through the Nx layer and through plain Bullet and times the simulation. The
// mesh and position helpers feed both sides, so geometry and starting places agree. The box runs
// build a fresh world per iteration with the timer paused and then time the steps; a flag on
// throughLayer and directBullet adds contact reporting. The static level runs start the timer
// earlier, so that adding the bodies counts too. Where an awake counter is given, it shows how
// many bodies were still moving at the end of the last iteration.
const int boxesPerSide = benchsmoke::size(10, 3);
const int steps = benchsmoke::size(300, 10);
// Serves both as the time passed in and as the longest step allowed, so one simulate or
// stepSimulation call makes one step on either side.
constexpr float stepLength = 1.0f / 60.0f;
constexpr float gravity = -32.15f;
constexpr int floorCells = 40;
constexpr float floorHalf = 40.0f;
// Bullet multiplies the two bodies' frictions; the layer averages its
// materials' (0.5 with 0.5). Both give 0.5 this way.
const float directFriction = std::sqrt(0.5f);

// Appends a flat grid at height 0. Both vectors must arrive empty, because the indices written
// count from 0. Cells are 80 / 40 = 2 units wide, giving 41 x 41 = 1,681 points and 3,200
// triangles.
void floorMesh(std::vector<float>& points, std::vector<std::uint32_t>& triangles) {
    const float cell = 2.0f * floorHalf / floorCells;
    for (int z = 0; z <= floorCells; ++z)
        for (int x = 0; x <= floorCells; ++x)
            points.insert(points.end(), {-floorHalf + x * cell, 0.0f, -floorHalf + z * cell});
    for (int z = 0; z < floorCells; ++z)
        for (int x = 0; x < floorCells; ++x) {
            // A row holds floorCells + 1 points, one more than its cells. For x = 1, z = 2 the
            // corners are a = 83, b = 84, c = 124 and d = 125.
            std::uint32_t a = static_cast<std::uint32_t>(z * (floorCells + 1) + x);
            std::uint32_t b = a + 1, c = a + floorCells + 1, d = c + 1;
            // Both triangles wind so that their normals point up, towards the falling boxes.
            triangles.insert(triangles.end(), {a, c, b, b, c, d});
        }
}

NxVec3 boxPosition(int i) {
    // x runs fastest, then z, then height, so the block fills layer by layer from the bottom. With
    // ten to a side, box 345 has x = 5, y = 3, z = 4 and stands at (0, 5.5, -1.5). Spacing of 1.5
    // leaves gaps of 0.5 between unit boxes, and the lowest layer starts half a unit above the
    // floor.
    int x = i % boxesPerSide, y = i / (boxesPerSide * boxesPerSide), z = (i / boxesPerSide) % boxesPerSide;
    return {(x - boxesPerSide / 2) * 1.5f, 1.0f + y * 1.5f, (z - boxesPerSide / 2) * 1.5f};
}

// The floor is cooked once, before the loop, and its bytes are reused; SDK, scene and bodies are
// made anew per iteration, so the same drop is measured from the start and not a pile that has
// already settled.
void throughLayer(benchmark::State& state, bool reports) {
    // Does nothing with a pair, so the reporting run measures what it costs to gather and deliver
    // the contacts. It lives outside the loop and so outlasts the scenes that point to it.
    struct Ignore : NxUserContactReport {
        void onContactNotify(NxContactPair&, std::uint32_t) override {}
    } ignore;
    std::vector<float> points;
    std::vector<std::uint32_t> triangles;
    floorMesh(points, triangles);
    NxTriangleMeshDesc soup;
    soup.points = points;
    soup.triangles = triangles;
    std::vector<std::uint8_t> cooked;
    NxCookTriangleMesh(soup, cooked);
    float awake = 0.0f;
    for (auto _ : state) {
        state.PauseTiming();
        NxPhysicsSDK* sdk = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION, nullptr, nullptr);
        NxSceneDesc sceneDesc;
        sceneDesc.gravity = NxVec3(0, gravity, 0);
        sceneDesc.maxTimestep = stepLength;
        sceneDesc.maxIter = 1;
        sceneDesc.flags = 0;
        NxScene* scene = sdk->createScene(sceneDesc);
        if (reports) {
            // No descriptor here picks a group, so the bodies share default group 0 and the flags
            // for (0, 0) cover their pairs. The dominance pair (0, 1) is set for the cost of
            // having one, as no body is put in group 1.
            scene->setUserContactReport(&ignore);
            scene->setActorGroupPairFlags(0, 0, NX_NOTIFY_ALL);
            scene->setDominanceGroupPair(0, 1, 1.0f, 0.0f);
        }
        // Index 0 is the scene's default material, used by shapes that name no other, so this one
        // change reaches floor and boxes alike.
        NxMaterial* ground = scene->getMaterialFromIndex(0);
        ground->setDynamicFriction(0.5f);
        ground->setRestitution(0.0f);
        NxTriangleMesh* mesh = sdk->createTriangleMesh(cooked.data(), cooked.size());
        NxTriangleMeshShapeDesc floorShape;
        floorShape.meshData = mesh;
        NxActorDesc floorDesc;
        // No body is given, which makes the floor a static actor.
        floorDesc.shapes.push_back(&floorShape);
        scene->createActor(floorDesc);
        NxBoxShapeDesc box;
        box.dimensions = NxVec3(0.5f, 0.5f, 0.5f);
        NxBodyDesc body;
        NxActorDesc boxDesc;
        boxDesc.shapes.push_back(&box);
        boxDesc.body = &body;
        // Dimensions are half extents, so the box is a unit cube; density 1 gives it mass 1, the
        // mass directBullet uses.
        boxDesc.density = 1.0f;
        for (int i = 0; i < boxesPerSide * boxesPerSide * boxesPerSide; ++i) {
            boxDesc.globalPose.t = boxPosition(i);
            scene->createActor(boxDesc);
        }
        state.ResumeTiming();
        for (int s = 0; s < steps; ++s) {
            // The order is fixed: start the step, flush it, then fetch with blocking on, so the
            // step is complete before the next one begins.
            scene->simulate(stepLength);
            scene->flushStream();
            scene->fetchResults(NX_RIGID_BODY_FINISHED, true);
        }
        state.PauseTiming();
        // Must be read before the release below takes the scene away.
        awake = static_cast<float>(scene->getStats2()->stats[2].curValue);
        sdk->release();
        state.ResumeTiming();
    }
    state.counters["awake"] = awake;
}

void BM_BoxesThroughLayer(benchmark::State& state) {
    throughLayer(state, false);
}

void BM_BoxesThroughLayerWithReports(benchmark::State& state) {
    throughLayer(state, true);
}

// What a contact report is handed, as the layer hands it: the two bodies,
// the summed impulses and up to four points (position, normal, separation).
struct DirectPoint {
    btVector3 position, normal;
    float separation;
};
// The impulses are summed over all contacts of the pair, while points keeps the first four at
// most; only the first pointCount entries are filled.
struct DirectPair {
    const btCollisionObject* bodies[2];
    btVector3 normalImpulse, frictionImpulse;
    int pointCount;
    DirectPoint points[4];
};
// The virtual call stands for handing a pair to user code; the default body ignores it.
struct DirectReport {
    virtual ~DirectReport() = default;
    virtual void onPair(const DirectPair&) {}
};

// Bullet calls this for a new contact point when one of the bodies carries the custom material
// flag. It replaces the product Bullet has already worked out: frictions of 0.5 and 0.5 would
// multiply to 0.25, and the average brings the pair back to 0.5.
bool directContactAdded(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                        const btCollisionObjectWrapper* w1, int, int) {
    const btCollisionObject* a = w0->getCollisionObject();
    const btCollisionObject* b = w1->getCollisionObject();
    cp.m_combinedFriction = 0.5f * (a->getFriction() + b->getFriction());
    cp.m_combinedRestitution = 0.5f * (a->getRestitution() + b->getRestitution());
    return true;
}

// Has to run after a step, since it reads the impulses the solver has left in the contact points.
void reportPairs(btCollisionDispatcher& dispatcher, DirectReport& report) {
    const int manifolds = dispatcher.getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
        const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        const int n = m->getNumContacts();
        // A manifold can exist for bodies whose bounds overlap without touching; it has no
        // contacts and is not reported.
        if (n == 0)
            continue;
        DirectPair pair{{m->getBody0(), m->getBody1()}, btVector3(0, 0, 0), btVector3(0, 0, 0), 0, {}};
        for (int p = 0; p < n; ++p) {
            const btManifoldPoint& point = m->getContactPoint(p);
            // The solver stores a size along the normal, so it is turned into a vector before
            // adding. Two points pushing straight up with 2 and 3 sum to (0, 5, 0).
            pair.normalImpulse += point.m_normalWorldOnB * point.m_appliedImpulse;
            // Friction acts along two tangent directions, each with an impulse of its own.
            pair.frictionImpulse += point.m_lateralFrictionDir1 * point.m_appliedImpulseLateral1 +
                                    point.m_lateralFrictionDir2 * point.m_appliedImpulseLateral2;
            if (pair.pointCount < 4)
                pair.points[pair.pointCount++] = {point.getPositionWorldOnB(), point.m_normalWorldOnB,
                                                  point.getDistance()};
        }
        report.onPair(pair);
    }
}

// Repeats throughLayer's scene in Bullet's own calls. With callbacks set, the bodies use the
// averaging material callback and reportPairs runs after each step, inside the timed part.
void directBullet(benchmark::State& state, bool callbacks) {
    std::vector<float> points;
    std::vector<std::uint32_t> triangles;
    floorMesh(points, triangles);
    float awake = 0.0f;
    for (auto _ : state) {
        state.PauseTiming();
        // Later objects hold plain pointers to earlier ones. Declared in this order they are
        // destroyed in reverse, the world before the parts it uses.
        auto configuration = std::make_unique<btDefaultCollisionConfiguration>();
        auto dispatcher = std::make_unique<btCollisionDispatcher>(configuration.get());
        auto broadphase = std::make_unique<btDbvtBroadphase>();
        auto solver = std::make_unique<btSequentialImpulseConstraintSolver>();
        auto world = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(),
                                                               solver.get(), configuration.get());
        world->setGravity(btVector3(0, gravity, 0));
        btIndexedMesh part;
        // Three indices to a triangle and three floats to a point. Bullet reads the vectors in
        // place through these pointers, so points and triangles must outlive the floor shape and
        // stay unchanged.
        part.m_numTriangles = static_cast<int>(triangles.size() / 3);
        part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(triangles.data());
        part.m_triangleIndexStride = 3 * sizeof(std::uint32_t);
        part.m_numVertices = static_cast<int>(points.size() / 3);
        part.m_vertexBase = reinterpret_cast<const unsigned char*>(points.data());
        part.m_vertexStride = 3 * sizeof(float);
        btTriangleIndexVertexArray array;
        array.addIndexedMesh(part, PHY_INTEGER);
        btBvhTriangleMeshShape floorShape(&array, true);
        // Mass 0 makes the body static.
        btRigidBody floor(btRigidBody::btRigidBodyConstructionInfo(0.0f, nullptr, &floorShape));
        floor.setFriction(directFriction);
        if (callbacks) {
            // The material callback combines by averaging: the bodies carry
            // the materials' own friction.
            floor.setFriction(0.5f);
            floor.setCollisionFlags(floor.getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
            // This pointer is global to Bullet and stays set after the run. Runs without callbacks
            // are not affected, because their bodies lack the flag that triggers it.
            gContactAddedCallback = &directContactAdded;
        }
        world->addRigidBody(&floor);
        btBoxShape boxShape(btVector3(0.5f, 0.5f, 0.5f));
        btVector3 inertia;
        // The boxes are alike, so one inertia serves them all: for a unit cube of mass 1 it is 1/6
        // about each axis.
        boxShape.calculateLocalInertia(1.0f, inertia);
        std::vector<std::unique_ptr<btRigidBody>> boxes;
        for (int i = 0; i < boxesPerSide * boxesPerSide * boxesPerSide; ++i) {
            btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, &boxShape, inertia);
            NxVec3 p = boxPosition(i);
            info.m_startWorldTransform.setOrigin(btVector3(p.x, p.y, p.z));
            info.m_friction = directFriction;
            boxes.push_back(std::make_unique<btRigidBody>(info));
            // Bullet keeps (1 - damping) of the velocity per second, so this value leaves
            // exp(-0.05) of the spin after a second. Over the full 300 steps, 5 seconds, that is
            // about 78 %. Linear motion is not damped.
            boxes.back()->setDamping(0.0f, 1.0f - std::exp(-0.05f));
            boxes.back()->setSleepingThresholds(0.15f, 0.14f);
            if (callbacks) {
                boxes.back()->setFriction(0.5f);
                boxes.back()->setCollisionFlags(boxes.back()->getCollisionFlags() |
                                                btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
            }
            world->addRigidBody(boxes.back().get());
        }
        DirectReport ignore;
        DirectReport* report = &ignore;
        // Hides from the compiler which report the pointer leads to, so it can't drop the virtual
        // call and the pair built for it.
        benchmark::DoNotOptimize(report);
        state.ResumeTiming();
        for (int s = 0; s < steps; ++s) {
            // Time passed in equals the fixed step and one substep is allowed, so a call advances
            // exactly one step with nothing left over.
            world->stepSimulation(stepLength, 1, stepLength);
            if (callbacks)
                reportPairs(*dispatcher, *report);
        }
        state.PauseTiming();
        int active = 0;
        for (auto& b : boxes) {
            active += b->isActive() ? 1 : 0;
            // The boxes and the floor are declared after the world and so destroyed before it.
            // They must be taken out first, or the world would be left with pointers to dead
            // bodies.
            world->removeRigidBody(b.get());
        }
        awake = static_cast<float>(active);
        world->removeRigidBody(&floor);
        state.ResumeTiming();
    }
    state.counters["awake"] = awake;
}

void BM_BoxesDirectBullet(benchmark::State& state) {
    directBullet(state, false);
}

void BM_BoxesDirectBulletWithCallbacks(benchmark::State& state) {
    directBullet(state, true);
}


// A level's worth of static bodies: 4,096 boxes standing for room pieces on
// a 64 x 64 grid (each overlapping its neighbours a little, as rooms' shells
// do) and 64 crates dropped onto them. Timed: filing every body and 120
// steps, the way a level's load and its first two seconds go. Once through
// the layer, once directly against Bullet with its defaults (every body
// filed in the moving tree, every body's bounds refreshed every step).
constexpr int staticSide = 64;
const int staticSteps = benchsmoke::size(120, 5);
constexpr int crateSide = 8;

// Pieces are 4 apart but 4.2 wide, so neighbours overlap by 0.2. Piece 65 is column 1, row 1, and
// stands at (-124, 0, -124).
NxVec3 piecePosition(int i) {
    return {(i % staticSide - staticSide / 2) * 4.0f, 0.0f, (i / staticSide - staticSide / 2) * 4.0f};
}
// The extra 1 in x and z sets a crate off its piece's centre but wholly on that one piece: it
// covers 0.5 to 1.5 from the centre, and the next piece begins at 1.9. A crate falls 3 units, from
// 3.5 to the piece's top at 0.5, which takes about 0.43 s or 26 steps, well inside a full run.
NxVec3 cratePosition(int i) {
    return {(i % crateSide - crateSide / 2) * 16.0f + 1.0f, 4.0f, (i / crateSide - crateSide / 2) * 16.0f + 1.0f};
}

void BM_StaticLevelThroughLayer(benchmark::State& state) {
    float awake = 0.0f;
    for (auto _ : state) {
        state.PauseTiming();
        NxPhysicsSDK* sdk = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION, nullptr, nullptr);
        NxSceneDesc sceneDesc;
        sceneDesc.gravity = NxVec3(0, gravity, 0);
        sceneDesc.maxTimestep = stepLength;
        sceneDesc.maxIter = 1;
        sceneDesc.flags = 0;
        NxScene* scene = sdk->createScene(sceneDesc);
        // Timing starts with an empty scene, so the cost of creating the actors is counted along
        // with the steps.
        state.ResumeTiming();
        NxBoxShapeDesc piece;
        piece.dimensions = NxVec3(2.1f, 0.5f, 2.1f);
        NxActorDesc pieceDesc;
        pieceDesc.shapes.push_back(&piece);
        for (int i = 0; i < staticSide * staticSide; ++i) {
            // Only the pose changes from one actor to the next; without a body in the descriptor
            // the pieces are static.
            pieceDesc.globalPose.t = piecePosition(i);
            scene->createActor(pieceDesc);
        }
        NxBoxShapeDesc crate;
        crate.dimensions = NxVec3(0.5f, 0.5f, 0.5f);
        NxBodyDesc body;
        NxActorDesc crateDesc;
        crateDesc.shapes.push_back(&crate);
        crateDesc.body = &body;
        crateDesc.density = 1.0f;
        for (int i = 0; i < crateSide * crateSide; ++i) {
            crateDesc.globalPose.t = cratePosition(i);
            scene->createActor(crateDesc);
        }
        for (int s = 0; s < staticSteps; ++s) {
            scene->simulate(stepLength);
            scene->flushStream();
            scene->fetchResults(NX_RIGID_BODY_FINISHED, true);
        }
        state.PauseTiming();
        awake = static_cast<float>(scene->getStats2()->stats[2].curValue);
        sdk->release();
        state.ResumeTiming();
    }
    state.counters["awake"] = awake;
}
BENCHMARK(BM_StaticLevelThroughLayer)->Apply(benchsmoke::iterations<3>)->Unit(benchmark::kMillisecond);

// Does the layer run's work in direct Bullet calls: the world and the two shapes are prepared
// untimed, then adding the bodies and stepping are timed together.
void BM_StaticLevelDirectBullet(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto configuration = std::make_unique<btDefaultCollisionConfiguration>();
        auto dispatcher = std::make_unique<btCollisionDispatcher>(configuration.get());
        auto broadphase = std::make_unique<btDbvtBroadphase>();
        auto solver = std::make_unique<btSequentialImpulseConstraintSolver>();
        auto world = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(),
                                                               configuration.get());
        world->setGravity(btVector3(0, gravity, 0));
        btBoxShape pieceShape(btVector3(2.1f, 0.5f, 2.1f));
        btBoxShape crateShape(btVector3(0.5f, 0.5f, 0.5f));
        // Comes after the shapes and the world, because the bodies refer to a shape they do not
        // own.
        std::vector<std::unique_ptr<btRigidBody>> bodies;
        state.ResumeTiming();
        for (int i = 0; i < staticSide * staticSide; ++i) {
            const NxVec3 p = piecePosition(i);
            btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, &pieceShape);
            info.m_startWorldTransform.setOrigin(btVector3(p.x, p.y, p.z));
            // Pieces and crates both carry the square root of 0.5, so Bullet's product for a
            // touching pair is 0.5.
            info.m_friction = directFriction;
            bodies.push_back(std::make_unique<btRigidBody>(info));
            world->addRigidBody(bodies.back().get());
        }
        btVector3 inertia;
        crateShape.calculateLocalInertia(1.0f, inertia);
        for (int i = 0; i < crateSide * crateSide; ++i) {
            const NxVec3 p = cratePosition(i);
            btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, &crateShape, inertia);
            info.m_startWorldTransform.setOrigin(btVector3(p.x, p.y, p.z));
            info.m_friction = directFriction;
            bodies.push_back(std::make_unique<btRigidBody>(info));
            world->addRigidBody(bodies.back().get());
        }
        for (int s = 0; s < staticSteps; ++s)
            world->stepSimulation(stepLength, 1, stepLength);
        state.PauseTiming();
        // Bodies leave the world before they are destroyed, and the world goes last. Doing this by
        // hand keeps the work under the paused timer; left to the end of the scope, it would run
        // after timing resumes.
        for (auto& b : bodies)
            world->removeRigidBody(b.get());
        bodies.clear();
        world.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StaticLevelDirectBullet)->Apply(benchsmoke::iterations<3>)->Unit(benchmark::kMillisecond);

} // namespace

// The machine is shared: with repetitions, the fastest run is the one to
// compare.
double fastest(const std::vector<double>& times) {
    // The list must not be empty, as the result of the search is dereferenced without a check.
    return *std::min_element(times.begin(), times.end());
}

// The extra statistic appears as a "min" row beside the library's own mean and median when a run
// is repeated.
BENCHMARK(BM_BoxesDirectBullet)
    ->Unit(benchmark::kMillisecond)
    ->Apply(benchsmoke::minTime<1000>)
    ->ComputeStatistics("min", fastest);
BENCHMARK(BM_BoxesDirectBulletWithCallbacks)
    ->Unit(benchmark::kMillisecond)
    ->Apply(benchsmoke::minTime<1000>)
    ->ComputeStatistics("min", fastest);
BENCHMARK(BM_BoxesThroughLayer)
    ->Unit(benchmark::kMillisecond)
    ->Apply(benchsmoke::minTime<1000>)
    ->ComputeStatistics("min", fastest);
BENCHMARK(BM_BoxesThroughLayerWithReports)
    ->Unit(benchmark::kMillisecond)
    ->Apply(benchsmoke::minTime<1000>)
    ->ComputeStatistics("min", fastest);

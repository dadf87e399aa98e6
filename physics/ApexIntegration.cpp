/*
 * Starts, steps and stops the destruction layer, and collects the draws it dispatches. A single
 * state object holds the SDK, its scene and modules, and the helper objects the SDK calls back
 * into; the other functions here do nothing or return null or zero while the part they need is
 * absent. Each step is simulateApex followed by fetchApexResults. For drawing, setApexRenderBatch
 * must name a visible set first; renderResource then copies each dispatched context into a store
 * kept for that set and appends a pointer to the copy to the set's sprite or mesh list.
 */
#include "physics/ApexIntegration.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <map>

#include "core/LogChannel.h"
#include "core/Settings.h"
#include "physics/ApexRenderBuffers.h"
#include "physics/ApexResources.h"
#include "physics/PhysicsReports.h"
#include "physics/PhysicsWorld.h"
#include "physics/NvxAllocator.h"
#include "render/RenderGlobals.h"
#include "scene/VisibleSet.h"

namespace zv {

namespace {

// The SDK, scene and modules are released through the SDK, while handler, manager and renderer are
// created with new here and deleted in shutdownApex. batch points at a visible set owned
// elsewhere.
struct ApexState {
    NxApexSDK* sdk = nullptr;
    NxApexScene* scene = nullptr;
    NxModule* destructible = nullptr;
    NxModule* wind = nullptr;
    NxModule* particles = nullptr;
    NxModule* emitter = nullptr;
    NxModule* explosion = nullptr;
    APEX::UserNamedResourceHandler* handler = nullptr;
    ApexResourceManager* manager = nullptr;
    APEX::OurRenderer* renderer = nullptr;
    VisibleSet* batch = nullptr;
};
ApexState apex;
// Grows by one at each successful SDK creation and is not reset by shutdown, so numbers from
// different starts differ.
std::uint32_t generation = 0;

// The drawing state shared with the objects and the renderer's passes; reset
// at every start.
std::uint32_t apexDrawState[7] = {};

// The contexts a batch's lists point at: they live until the batch is
// filled again (its lists are empty then, having been cleared after the
// frame).
std::map<VisibleSet*, std::deque<APEX::RenderContext>>& contextStore() {
    static std::map<VisibleSet*, std::deque<APEX::RenderContext>> store;
    return store;
}

// Handed to the scene at creation and again before each step.
constexpr float resourceBudget = 19000.0f;

} // namespace

namespace APEX {

void OurRenderer::renderResource(const NxApexRenderContext& context) {
    // Without a batch the draw is dropped.
    VisibleSet* set = apex.batch;
    if (!set || !context.renderResource)
        return;
    // A deque keeps its elements in place when it grows at the end, so the pointers already in the
    // set's lists stay valid. A vector would move them.
    RenderContext& stored = contextStore()[set].emplace_back();
    stored.renderResource = context.renderResource;
    // The matrices are copied, so the stored context does not depend on the caller's context after
    // this call.
    std::memcpy(stored.local2world, context.local2world, sizeof stored.local2world);
    std::memcpy(stored.world2local, context.world2local, sizeof stored.world2local);
    if (context.renderResource->getSpriteBuffer()) {
        set->apexSprites.push_back(&stored);
    } else {
        // Grows the list by 32 entries at a time whenever it is full.
        if (set->apexMeshes.size() == set->apexMeshes.capacity)
            set->apexMeshes.reserve(set->apexMeshes.capacity + 32);
        set->apexMeshes.append(&stored);
    }
}

} // namespace APEX

bool initApex() {
    // With an SDK already present the call starts nothing.
    if (apex.sdk)
        return true;
    std::fill(std::begin(apexDrawState), std::end(apexDrawState), 0u);

    NxApexSDKDesc desc;
    desc.reserved = 0;
    desc.allocator = &nvxAllocator;
    desc.outputStream = &nvxLog;
    // The helper objects outlive a failed SDK creation, so a later attempt finds and reuses them
    // instead of allocating again.
    if (!apex.manager)
        apex.manager = new ApexResourceManager;
    desc.renderResourceManager = apex.manager;
    desc.physXSDK = physicsSdk();
    desc.cooking = physicsCooking();
    if (!apex.handler)
        apex.handler = new APEX::UserNamedResourceHandler;
    desc.resourceCallback = apex.handler;
    desc.physXSDKVersion = NX_PHYSICS_SDK_VERSION;
    desc.reserved2 = 0;
    desc.wireframeMaterial = "ApexWireframe";
    desc.solidShadedMaterial = "ApexSolidShaded";
    if (!apex.renderer)
        apex.renderer = new APEX::OurRenderer;
    apex.sdk = NxCreateApexSDK(desc, nullptr, 0);
    if (!apex.sdk)
        return false;
    installApexPasses();
    ++generation;

    NxApexSceneDesc sceneDesc;
    sceneDesc.reserved = 0;
    // The layer's scene is built over the world's physics scene, which therefore has to exist
    // before this call.
    sceneDesc.scene = physicsScene();
    sceneDesc.mask = 0xFFFFFFFFu;
    apex.scene = apex.sdk->createScene(sceneDesc);
    if (!apex.scene) {
        std::fputs("\nError: Unable to initialize APEX Scene, exiting the sample.\n\n", stdout);
        return false;
    }
    apex.scene->setLODResourceBudget(resourceBudget);

    apex.destructible = apex.sdk->createModule("Destructible");
    if (!apex.destructible) {
        std::fputs("\nError: Unable to initialize APEX destructible module, return false.\n\n", stdout);
        return false;
    }
    // The module receives this struct as a bare address, so the order and width of the fields are
    // part of the call and must not be changed.
    struct DestructibleModuleDesc {
        std::uint32_t a = 0, b = 0, c = 2048, d = 4096;
        float e = 0.0f, f = 0.5f;
        std::uint32_t g = 0xFFFFFFFFu, h = 0;
        std::uint16_t i = 0;
    } destructibleDesc;
    apex.destructible->init(&destructibleDesc);
    apex.destructible->setIntValue(0, 0);

    // Optional modules: absent ones are skipped with their settings.
    apex.wind = apex.sdk->createModule("Wind");
    if (apex.wind) {
        const std::uint32_t windDesc[2] = {0, 0};
        apex.wind->init(windDesc);
    }
    apex.particles = apex.sdk->createModule("Particles");
    if (apex.particles) {
        const std::uint32_t particlesDesc[3] = {0, 0xFFFFFFFFu, 0xFFFFFFFFu};
        apex.particles->init(particlesDesc);
        apex.particles->setLODUnitCost(1.0f);
        apex.particles->setLODBenefitValue(1.0f);
    }
    apex.emitter = apex.sdk->createModule("Emitter");
    if (apex.emitter) {
        const std::uint32_t emitterDesc[1] = {0};
        apex.emitter->init(emitterDesc);
        apex.emitter->setLODUnitCost(1.0f);
        apex.emitter->setLODBenefitValue(1.0f);
    }
    apex.explosion = apex.sdk->createModule("Explosion");
    if (apex.explosion) {
        const std::uint32_t explosionDesc[2] = {0, 0};
        apex.explosion->init(explosionDesc);
    }
    return true;
}

// The camera position and budget are set before simulate so that the step works with this frame's
// view.
void simulateApex(float dt) {
    if (!apex.scene)
        return;
    const Vector4 eye = *getCameraPosition();
    apex.scene->setViewerPosition(NxVec3(eye.x, eye.y, eye.z));
    apex.scene->setLODResourceBudget(resourceBudget);
    apex.scene->simulate(dt);
}

// Completes the step begun by simulateApex, waiting for it if needed. Without a scene errorState
// is left untouched.
void fetchApexResults(std::uint32_t* errorState) {
    if (apex.scene)
        apex.scene->fetchResults(true, errorState);
}

// The order matters: scene, then modules, then the SDK, and only then the handler, manager and
// renderer, because the SDK may still release its render buffers through the manager. It also
// works on a layer that never started, since deleting null does nothing.
void shutdownApex() {
    if (apex.sdk) {
        if (apex.scene)
            apex.sdk->releaseScene(apex.scene);
        apex.scene = nullptr;
        for (NxModule** module : {&apex.destructible, &apex.wind, &apex.particles, &apex.emitter, &apex.explosion})
            if (*module) {
                apex.sdk->releaseModule(*module);
                *module = nullptr;
            }
        apex.sdk->release();
        apex.sdk = nullptr;
    }
    delete apex.handler;
    apex.handler = nullptr;
    delete apex.manager;
    apex.manager = nullptr;
    delete apex.renderer;
    apex.renderer = nullptr;
    apex.batch = nullptr;
    // This destroys the contexts that visible sets point at, so a set that still lists any must be
    // cleared before it is drawn again.
    contextStore().clear();
}

void setApexRenderBatch(VisibleSet& set) {
    apex.batch = &set;
    // Naming a set whose lists are still filled keeps its contexts, since those lists point at
    // them; new ones are then added behind.
    if (set.apexMeshes.size() == 0 && set.apexSprites.empty())
        contextStore()[&set].clear();
}

// Compares addresses, so the answer follows the last setApexRenderBatch call. The sprite buffers
// use it to skip their writes.
bool isApexShadowPass() {
    return apex.batch == &shadowSet;
}

NxApexSDK* apexSdk() {
    return apex.sdk;
}

NxApexScene* apexScene() {
    return apex.scene;
}

NxModule* apexModule(const char* name) {
    return apex.sdk ? apex.sdk->findModule(name) : nullptr;
}

VisibleSet* apexRenderBatch() {
    return apex.batch;
}

APEX::OurRenderer* apexRenderer() {
    return apex.renderer;
}

// For example, an actor made in start 1 sees 0 after shutdown and 2 after the next start, and so
// never mistakes the new layer for its own.
std::uint32_t apexGeneration() {
    return apex.sdk ? generation : 0;
}

void forceLoadApexAssets() {
    if (!apex.sdk)
        return;
    loadLog.write("loading apex assets by force ... ");
    // Repeats until a round reports nothing loaded, so assets that become pending during one round
    // are taken by the next.
    while (apex.sdk->getNamedResourceProvider()->forceLoadAssets() > 0) {
    }
    loadLog.write("done\n");
}

} // namespace zv

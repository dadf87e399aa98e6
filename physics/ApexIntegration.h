#pragma once
// The destruction layer (platform/Apex.h) in the physics world.
//
// When the preference "UseApex" is not 0 the world starts the layer after
// its own scene: one SDK with the program's named-resource handler and render
// resource manager, one scene over the world's physics scene, and the
// destructible and emitter modules (wind, particles and explosions are not
// part of the layer and are skipped). While the layer's scene exists the
// world's step and fetch go through it. Objects of the layer hand their draws
// to zv::APEX::OurRenderer, which collects them into the visible set named
// by zv::setApexRenderBatch.
//
// Main thread only.

#include <cstdint>

#include "platform/Apex.h"

namespace zv {

struct VisibleSet;

namespace APEX {

// Collects dispatched render resources into the current batch: sprite
// resources into its sprite list, others into its mesh list.
class OurRenderer : public NxUserRenderer {
public:
    void renderResource(const NxApexRenderContext& context) override;
};

// What the visible set stores of a dispatched resource.
struct RenderContext {
    NxUserRenderResource* renderResource = nullptr;
    float local2world[12];
    float world2local[12];
};

} // namespace APEX

bool initApex();
void simulateApex(float dt);
void fetchApexResults(std::uint32_t* errorState);
void shutdownApex();
void setApexRenderBatch(VisibleSet& set);
// The current batch is the shadow visible set.
bool isApexShadowPass();

// The layer's objects; null while it is off.
NxApexSDK* apexSdk();
NxApexScene* apexScene();
NxModule* apexModule(const char* name);
VisibleSet* apexRenderBatch();
APEX::OurRenderer* apexRenderer();

// Counts the layer's starts: actors made under an earlier start are gone
// with it and must not be released again.
std::uint32_t apexGeneration();

// Loads every asset the layer still has pending (level loading).
void forceLoadApexAssets();

} // namespace zv

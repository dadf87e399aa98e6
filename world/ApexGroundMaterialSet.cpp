/*
 * Answers batches of material lookups by drawing random numbers against the brightness of up to
 * three masks. loadMask stores a mask and, if there is a current level, that level's bounds;
 * lookupMaterials maps points into the masks through these stored bounds. Masks therefore have to
 * be loaded while their level is current. Each request ends with a mask index from 0 to 2 or with
 * noMaterial.
 */
#include "world/ApexGroundMaterialSet.h"

#include <cmath>

#include "core/ConsoleVariable.h"
#include "core/LogChannel.h"
#include "core/Random.h"
#include "render/RenderGlobals.h"
#include "world/Level.h"

namespace zv {

float apexGroundEmitterRadius = 250.0f;

namespace {

constexpr std::uint32_t noMaterial = 666;

void bindRadius() {
    // The static binds the variable on the first call; later calls do nothing.
    static auto radius = bindConsoleVariable("apex.groundEmitterRadius", &apexGroundEmitterRadius);
}

} // namespace

ApexGroundMaterialSet::ApexGroundMaterialSet() : boundsMin(0.0f, 0.0f, 0.0f, 0.0f), boundsMax(0.0f, 0.0f, 0.0f, 0.0f) {}

ApexGroundMaterialSet::~ApexGroundMaterialSet() = default;

bool ApexGroundMaterialSet::loadMask(int index, const std::string& name) {
    if (index < 0 || index > 2)
        return false;
    // Done before the name is looked at, so clearing a mask refreshes the bounds too.
    if (Level* level = currentLevelPointer())
        level->getBounds(boundsMin, boundsMax, false);
    GroundMaterialMask& mask = masks[index];
    if (name.empty()) {
        mask.name.clear();
        mask.image = Ref<ImageResource>();
        return true;
    }
    mask.name = name;
    mask.image = loadImage(name, true);
    if (mask.image.isValid() && mask.image->getComponentCount() == 1)
        return true;
    errorLog.write("failed to load ground material mask '", name, "', make sure the file is a grayscale image!\n");
    return false;
}

void ApexGroundMaterialSet::lookupMaterials(std::uint32_t count, NxMaterialLookupRequest* requests) {
    bindRadius();
    if (!requests)
        return;
    const float extentX = boundsMax.x - boundsMin.x;
    const float extentZ = boundsMax.z - boundsMin.z;
    // Without an area the masks cover nothing: no material anywhere (the
    // scales would be infinite and every point would sample a corner).
    if (!(extentX > 0.0f) || !(extentZ > 0.0f) || !std::isfinite(extentX) || !std::isfinite(extentZ)) {
        for (std::uint32_t i = 0; i < count; ++i)
            requests[i].materialIndex = noMaterial;
        return;
    }
    const float invX = 1.0f / extentX;
    const float invZ = 1.0f / extentZ;
    const Vector4 camera = *getCameraPosition();
    const float radius = apexGroundEmitterRadius;
    RandomGenerator& random = globalRandom;
    for (std::uint32_t i = 0; i < count; ++i) {
        NxMaterialLookupRequest& request = requests[i];
        // Tested per axis, so the area is a square: with radius 250 a point 240 away in both x and
        // z passes, though it is about 339 away.
        if (std::fabs(camera.x - request.x) > radius || std::fabs(camera.z - request.z) > radius) {
            request.materialIndex = noMaterial;
            continue;
        }
        // Maps the bounds to 0 to 1: from -500 to 500, x = 250 gives 0.75.
        const float u = (request.x - boundsMin.x) * invX;
        const float w = (request.z - boundsMin.z) * invZ;
        std::uint32_t answer = noMaterial;
        for (std::uint32_t j = 0; j < 3; ++j) {
            if (masks[j].image.isNull())
                continue;
            // The draw below runs from 0 to 255 and passes unless it is greater: 255 passes every
            // time, 127 half the time.
            const std::uint32_t brightness = masks[j].image->sampleByte(u, w);
            // The mask's byte is the chance out of 256 that the material is
            // there at all.
            if ((random.step() >> 24) > brightness)
                continue;
            // Then a coin toss: a later mask that passes overrides.
            const std::uint32_t s2 = random.step();
            // The result is dropped, but the call advances the shared generator, so removing it
            // changes every later draw.
            random.step();
            if ((s2 & 0x80000000u) == 0)
                answer = j;
        }
        request.materialIndex = answer;
    }
}

} // namespace zv

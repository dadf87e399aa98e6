#pragma once
// Buoyancy sample points of a physics node, shared between the node and its
// description.

#include <cstdint>
#include <vector>

#include "core/Vector.h"

namespace zv {

struct BuoyancyPoint {
    std::uint8_t flag = 0;
    float depth = 0.0f;
    float weight = 0.0f;
    Vector4 localPoint{0.0f, 0.0f, 0.0f, 1.0f};
    float state[8] = {};
};

struct BuoyancyPoints {
    std::vector<BuoyancyPoint> points;
    // Grid steps across the bounding sphere's diameter.
    float sampleDensity = 1.0f;
    // The actor's mass is divided by it (and by the number of points) to
    // weigh each point.
    float massDivisor = 24.0f;
};

} // namespace zv

#include "tools/content/GunSmoke.h"

#include <cmath>

#include "tools/content/ContentWriters.h"
#include "weapon/SmokeNode.h"

namespace content {

void buildGunSmoke() {
    // A soft band: opaque along the ribbon's middle (u = 0.5), fading to the
    // edges, with a slow wobble along its length so the wisp looks uneven.
    const std::string path = zv::SmokeNode::texturePath;
    report(writeImage(path, 64, 64, true,
                      [](float u, float v) {
                          const float across = 1.0f - std::fabs(u - 0.5f) * 2.0f;
                          const float wobble = 0.8f + 0.2f * std::sin(v * 6.2831853f * 3.0f);
                          return Colour{0.9f, 0.92f, 1.0f, clamp01(across * across * wobble)};
                      }),
           path);
}

} // namespace content

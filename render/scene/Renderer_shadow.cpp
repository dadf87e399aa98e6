// The sun's dynamic shadow map and the sky: the parts of the frame that
// draw with the level's environment.

#include "render/Environment.h"
#include "render/scene/Renderer.h"

namespace zv {

bool Renderer::castsSunShadows() const {
    return environment && environment->shadows;
}

void Renderer::renderShadowMap(const RenderOptions& options) {
    (void)options;
}

void Renderer::drawSky(const RenderOptions& options) {
    if (environment)
        environment->drawSky(options.skyGeometry);
}

} // namespace zv

// The underbrush passes: the fields belong to the game, reached through
// underbrushPassHooks.

#include "render/Material.h"
#include "render/Shader.h"
#include "scene/Renderer.h"

namespace zv {

UnderbrushPassHooks underbrushPassHooks;

void Renderer::drawUnderbrush(bool shadow, const convexHull* frustum, bool skipInfinite) {
    if (!underbrushPassHooks.drawFields)
        return;
    Material::unbindAll();
    underbrushPassHooks.drawFields(shadow, frustum, skipInfinite);
    ShaderProgram::unbind();
}

} // namespace zv

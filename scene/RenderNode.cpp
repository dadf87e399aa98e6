/*
 * Draws a frame's list of render nodes in order and passes their vertices on to immediate-mode GL.
 */
#include "scene/RenderNode.h"

#include "render/GL.h"
#include "render/Material.h"
#include "render/Shader.h"

namespace zv {

void GLNodeVertices::vertex(const Vector4& colour, float u, float v, const Vector4& position) {
    // Without colours the current GL colour stays in force, so a node can set one for all its
    // vertices.
    if (mColour)
        glColor4f(colour.x, colour.y, colour.z, colour.w);
    glTexCoord2f(u, v);
    const float p[3] = {position.x, position.y, position.z};
    glVertex3fv(p);
}

void drawRenderNodes(const Array<RenderNode*>& list, bool velocity) {
    if (list.count == 0)
        return;
    // Nodes issue GL calls directly, so they must not inherit a mesh's material or program.
    Material::unbindAll();
    ShaderProgram::unbind();
    for (std::uint32_t i = 0; i < list.count; ++i) {
        RenderNode* node = list[i];
        if (!node)
            continue;
        if (velocity)
            node->drawVelocity();
        else
            node->draw();
    }
}

} // namespace zv

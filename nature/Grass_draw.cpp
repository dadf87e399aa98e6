// Drawing grass fields: the three programs and the pass brackets.
//
// The vertex programs read the blade's shared ground point, its height byte
// (the primary colour's alpha) and its width byte (the secondary colour's
// alpha). The fixed-function secondary-colour array takes only three
// components, so the secondary colours reach the programs as the generic
// attribute "secondColor", from the same four bytes per vertex.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/Ref.h"
#include "nature/Grass.h"
#include "render/ConvexHull.h"
#include "render/GL.h"
#include "render/RenderGlobals.h"
#include "render/Shader.h"
#include "nature/Nature_local.h"

namespace zv {

void clearGrassCachedData();

namespace {

// Uniform positions, in the order each program registers them.
enum GrassUniform { uWind, uNearFar, uBob, uSb, uGrass, uBakedShadow, uMaskTransform, uColorMask, uShadowMap,
                    uShadowFade, uS };
enum DirectUniform { dWind, dNearFar, dBob, dGrass, dLightRadius, dLightColor };

using GrassProgram = NatureProgram;

GrassProgram plainProgram, shadowedProgram, directProgram;
GrassProgram* currentProgram = nullptr;
GLint secondColorAttribute = -1;

} // namespace

void loadGrassShaders() {
    plainProgram.make("base/shaders/grass.vert", "base/shaders/grass.frag", 0,
                      {"wind", "nearfar", "bob", "Sb", "grass", "bakedshadow", "mask_transform", "colormask"});
    shadowedProgram.make("base/shaders/grass.vert", "base/shaders/grass.frag", shaderGeneric0,
                         {"wind", "nearfar", "bob", "Sb", "grass", "bakedshadow", "mask_transform", "colormask",
                          "shadowmap", "shadowfade", "S"});
    directProgram.make("base/shaders/grass_direct.vert", "base/shaders/grass_direct.frag", 0,
                       {"wind", "nearfar", "bob", "grass", "light_radius", "light_color"});
}

void clearGrassCaches() {
    clearGrassCachedData();
    plainProgram = GrassProgram();
    shadowedProgram = GrassProgram();
    directProgram = GrassProgram();
    currentProgram = nullptr;
}

void beginGrassDraw(int passType, bool shadowed) {
    const GrassWind& wind = getGrassWind();
    if (passType == 2) {
        currentProgram = shadowed ? &shadowedProgram : &plainProgram;
        GrassProgram& p = *currentProgram;
        if (p.program.isValid()) {
            p.program->bind();
            glUniform4fARB(p.at(uBob), wind.bob[0], wind.bob[1], 0.0f, 0.0f);
            glUniformMatrix4fvARB(p.at(uSb), 1, GL_FALSE, getBakedShadowMatrix()->M);
            glUniform1iARB(p.at(uGrass), 0);
            glUniform1iARB(p.at(uBakedShadow), 1);
            setActiveTextureUnit(GL_TEXTURE1);
            if (Ref<Texture> baked = getBakedShadowMap(); baked.isValid())
                baked->bind();
            const float* mask = getLevelMapTransform();
            glUniform4fARB(p.at(uMaskTransform), mask[0], mask[1], mask[2], mask[3]);
            glUniform1iARB(p.at(uColorMask), 2);
            if (shadowed) {
                setActiveTextureUnit(GL_TEXTURE3);
                glUniform1iARB(p.at(uShadowMap), 3);
                if (Ref<Texture> map = getShadowMap(); map.isValid())
                    map->bind();
                float scale = 0.0f, bias = 0.0f;
                getShadowFade(scale, bias);
                glUniform2fARB(p.at(uShadowFade), scale, bias);
                glUniformMatrix4fvARB(p.at(uS), 1, GL_FALSE, getShadowMatrix()->M);
            }
            setActiveTextureUnit(GL_TEXTURE0);
        }
    } else {
        currentProgram = &directProgram;
        GrassProgram& p = directProgram;
        if (p.program.isValid()) {
            p.program->bind();
            glUniform4fARB(p.at(dBob), wind.bob[0], wind.bob[1], 0.0f, 0.0f);
            glUniform1iARB(p.at(dGrass), 0);
            const float r = getCurrentLightRadius();
            glUniform3fARB(p.at(dLightRadius), r, r != 0.0f ? 1.0f / r : 0.0f, r != 0.0f ? 1.0f / (r * r) : 0.0f);
            const float* colour = getCurrentLightColor();
            glUniform4fARB(p.at(dLightColor), colour[0], colour[1], colour[2], colour[3]);
        }
    }
    glPushAttrib(GL_ENABLE_BIT);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.49f);
    glEnable(GL_DEPTH_TEST);
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    secondColorAttribute = -1;
    if (currentProgram->program.isValid() && currentProgram->program->getProgramObject())
        secondColorAttribute =
            glGetAttribLocationARB(currentProgram->program->getProgramObject(), "secondColor");
    if (secondColorAttribute >= 0)
        glEnableVertexAttribArrayARB(static_cast<GLuint>(secondColorAttribute));
    glClientActiveTextureARB(GL_TEXTURE0);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
}

void endGrassDraw() {
    if (secondColorAttribute >= 0)
        glDisableVertexAttribArrayARB(static_cast<GLuint>(secondColorAttribute));
    secondColorAttribute = -1;
    glPopAttrib();
    glPopClientAttrib();
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    ShaderProgram::unbind();
    currentProgram = nullptr;
}

void Grass::draw(int passType, bool lowDetail, bool shadowed, const convexHull* lightPlanes) {
    GrassProgram* p = passType == 2 ? (shadowed ? &shadowedProgram : &plainProgram) : &directProgram;
    const GrassWind& w = getGrassWind();
    const float fadeSpan = visibleDistance - fadeStart;
    if (p->program.isValid()) {
        glUniform4fARB(p->at(uWind), bladeStiffness * w.wind.x / 3.0f, bladeStiffness * w.wind.y / 3.0f,
                       bladeStiffness * w.wind.z / 3.0f, w.gust);
        glUniform4fARB(p->at(uNearFar), fadeSpan != 0.0f ? 1.0f / fadeSpan : 0.0f,
                       fadeSpan != 0.0f ? visibleDistance / fadeSpan : 0.0f, 0.0f, 0.0f);
    }
    // A field without a colour mask is tinted by nothing, not by whatever
    // the unit held from an earlier draw.
    if (colorMask.isNull() && plainMask.isNull()) {
        plainMask = createTexture(1, 1, GL_RGBA, true, ImageResource::typeUnsignedByte);
        if (plainMask.isValid()) {
            const Ref<ImageResource> texel = plainMask->getImage();
            std::fill(texel->getData(), texel->getData() + texel->getDataSize(), std::uint8_t{255});
            plainMask->contextUpload(false);
        }
    }
    const Ref<Texture>& mask = colorMask.isValid() ? colorMask : plainMask;
    if (mask.isValid()) {
        setActiveTextureUnit(GL_TEXTURE2);
        mask->bind();
    }
    setActiveTextureUnit(GL_TEXTURE0);
    if (texture.isValid())
        texture->bind();
    // Nearest the eye first, patch by patch and blade by blade (as the
    // update ordered them): the depth test spares the blades behind the
    // near ones their shading.
    for (const GrassPatch* patch : drawOrder)
        drawPatch(patch, lowDetail, lightPlanes);
}

void Grass::drawPatch(const GrassPatch* patch, bool lowDetail, const convexHull* lightPlanes) {
    if (patch->inView.empty() || patch->vertexCount == 0)
        return;
    if (lightPlanes && !lightPlanes->intersectsSphere(patch->center, patch->radius))
        return;
    const std::uint8_t* base = nullptr;
    if (patch->bufferObject)
        glBindBufferARB(GL_ARRAY_BUFFER_ARB, patch->bufferObject);
    else if (patch->clientBlock)
        base = patch->clientBlock;
    else
        return;
    const std::uint32_t v = patch->vertexCount;
    // In the client block, or as offsets into the bound buffer object.
    const auto at = [base](std::uint32_t offset) -> const void* {
        return base ? static_cast<const void*>(base + offset)
                    : reinterpret_cast<const void*>(static_cast<std::uintptr_t>(offset));
    };
    glVertexPointer(3, GL_FLOAT, 0, at(0));
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, at(16u * v));
    if (secondColorAttribute >= 0)
        glVertexAttribPointerARB(static_cast<GLuint>(secondColorAttribute), 4, GL_UNSIGNED_BYTE, GL_TRUE, 0,
                                 at(20u * v));
    glClientActiveTextureARB(GL_TEXTURE0);
    glTexCoordPointer(2, GL_SHORT, 0, at(12u * v));
    if (lowDetail) {
        glDrawArrays(GL_QUADS, 0, static_cast<GLsizei>((v / 16u) * 4u));
    } else {
        glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
        glDrawRangeElements(GL_QUADS, 0, v - 1, static_cast<GLsizei>(patch->inView.size()), GL_UNSIGNED_INT,
                            patch->inView.data());
    }
    if (patch->bufferObject)
        glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
}

} // namespace zv

#pragma once
// Helpers the channel models share inside the renderer: reading and writing
// map keys, setting sampler and matrix uniforms, binding a map on a unit, and
// the binding steps of the lit models (the dynamic light, the environment's
// frame matrices, the ash, the diffuse map last on unit 0).

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

#include "core/Matrix.h"
#include "core/Ref.h"
#include "core/TextTokens.h"
#include "render/GL.h"
#include "render/LightGroup.h"
#include "render/RenderGlobals.h"
#include "render/Shader.h"
#include "render/Texture.h"
#include "render/TextureCache.h"

namespace zv::model_detail {

inline bool isSet(const Ref<ShaderUniform>& uniform) {
    return uniform.isValid() && uniform->location >= 0;
}

inline void setSampler(const Ref<ShaderUniform>& uniform, int unit) {
    if (isSet(uniform))
        glUniform1iARB(uniform->location, unit);
}

// Makes the unit active and binds the map; a missing map leaves the unit
// (and which unit is active) as it was.
inline void bindOnUnit(std::uint32_t unit, const Ref<Texture>& map) {
    if (map.isNull())
        return;
    setActiveTextureUnit(GL_TEXTURE0 + unit);
    map->bind();
}

// Binds no 2D texture on the active unit, through the textures' bind cache
// (Texture.cpp): a program sampling it reads black.
void bindNoTexture();

// Makes the unit active and binds the map, or no texture without one: the
// programs take a missing normal map's black for a flat surface, where a
// texture an earlier draw left on the unit would bend the surface's light
// by that picture.
inline void bindOnUnitOrNone(std::uint32_t unit, const Ref<Texture>& map) {
    setActiveTextureUnit(GL_TEXTURE0 + unit);
    if (map.isValid())
        map->bind();
    else
        bindNoTexture();
}

// Makes unit 0 active and binds the map there: a model's bind ends so, with
// unit 0 active as drawing expects. Without the map unit 0 keeps the texture
// it had.
inline void bindOnUnitZero(const Ref<Texture>& map) {
    setActiveTextureUnit(GL_TEXTURE0);
    if (map.isValid())
        map->bind();
}

// The rotation part of a matrix: its first three axes, three floats each.
inline void sendRotation(const Ref<ShaderUniform>& uniform, const Matrix4* matrix) {
    if (!isSet(uniform) || !matrix)
        return;
    const float* m = matrix->M;
    const float rotation[9] = {m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]};
    glUniformMatrix3fvARB(uniform->location, 1, GL_FALSE, rotation);
}

inline void sendMatrix(const Ref<ShaderUniform>& uniform, const Matrix4* matrix) {
    if (isSet(uniform) && matrix)
        glUniformMatrix4fvARB(uniform->location, 1, GL_FALSE, matrix->M);
}

// The current dynamic light: its radius (r, 1 / r, 1 / r^2) and colour.
inline void sendLight(const Ref<ShaderUniform>& radiusUniform, const Ref<ShaderUniform>& colourUniform) {
    if (isSet(radiusUniform)) {
        const float r = getCurrentLightRadius();
        glUniform3fARB(radiusUniform->location, r, 1.0f / r, 1.0f / (r * r));
    }
    if (isSet(colourUniform))
        glUniform4fvARB(colourUniform->location, 1, getCurrentLightColor());
}

// The current light group's radius triples and colours, one of each a light.
inline void sendLightGroup(const Ref<ShaderUniform>& radiiUniform, const Ref<ShaderUniform>& coloursUniform) {
    const int count = getCurrentLightGroupSize();
    if (isSet(radiiUniform))
        glUniform3fvARB(radiiUniform->location, count, getCurrentLightGroupRadii());
    if (isSet(coloursUniform))
        glUniform4fvARB(coloursUniform->location, count, getCurrentLightGroupColors());
}

// The environment's frame values: the eye-to-sky rotation, the eye-to-shadow
// matrix and the sun shadow's fade (scale, bias).
inline void sendEnvironmentFrame(const Ref<ShaderUniform>& eyeToSky, const Ref<ShaderUniform>& eyeToShadow,
                                 const Ref<ShaderUniform>& shadowFade) {
    sendRotation(eyeToSky, getEyeToSkyMatrix());
    sendMatrix(eyeToShadow, getEyeToShadowMatrix());
    if (isSet(shadowFade)) {
        float scale = 0.0f, bias = 0.0f;
        getShadowFade(scale, bias);
        glUniform2fARB(shadowFade->location, scale, bias);
    }
}

// The falling-ash texture on its unit, for a program that samples it.
inline void bindSediment(const Ref<ShaderUniform>& uniform, std::uint32_t unit) {
    if (!isSet(uniform))
        return;
    glUniform1iARB(uniform->location, static_cast<GLint>(unit));
    bindOnUnit(unit, getSedimentTexture());
}

// The texture of the image named by the next word, from the texture cache;
// empty when the image does not load. The caller prepares and uploads it.
inline Ref<Texture> readTexture(std::istream& in) {
    std::string path;
    readToken(in, path);
    return getTexture(path, true);
}

// "\t<key> <name>\n" for a map that is set.
inline void writeTextureLine(std::ostream& out, const char* key, const Ref<Texture>& map) {
    if (map.isValid())
        out << '\t' << key << ' ' << map->getName() << '\n';
}

inline void writeFloat3(std::ostream& out, const char* key, const float v[3]) {
    out << '\t' << key << ' ' << v[0] << ' ' << v[1] << ' ' << v[2] << '\n';
}

} // namespace zv::model_detail

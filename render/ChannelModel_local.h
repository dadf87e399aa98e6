#pragma once
// Helpers the channel models share inside the renderer: reading and writing
// map keys, setting sampler and matrix uniforms, binding a map on a unit.

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

#include "core/Matrix.h"
#include "core/Ref.h"
#include "core/TextTokens.h"
#include "render/GL.h"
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

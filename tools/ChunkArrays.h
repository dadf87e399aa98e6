#pragma once
// Filling a mesh chunk's arrays from vertices built on the CPU, shared by the
// tools that model meshes (content_builder, mesh_fixtures).
#include <algorithm>
#include <cstdint>
#include <vector>

#include "anim/Mesh.h"

namespace tools {

// A lit, textured vertex: position, normal, one texture coordinate pair and
// the tangent frame.
struct MeshVertex {
    float p[3], n[3], uv[2], t[3], b[3];
};

// A new array the chunk owns, holding a copy of the values.
template <class T> T* copyOut(const std::vector<T>& values) {
    T* array = new T[values.size()];
    std::copy(values.begin(), values.end(), array);
    return array;
}

// Positions, normals, one texture coordinate set, tangents, binormals and
// the triangle list of the chunk.
inline void fillChunkArrays(zv::MeshChunk& c, const std::vector<MeshVertex>& vertices,
                            const std::vector<std::uint32_t>& indices) {
    c.vertexCount = static_cast<std::uint32_t>(vertices.size());
    std::vector<float> p, n, uv, t, b;
    for (const MeshVertex& v : vertices) {
        p.insert(p.end(), v.p, v.p + 3);
        n.insert(n.end(), v.n, v.n + 3);
        uv.insert(uv.end(), v.uv, v.uv + 2);
        t.insert(t.end(), v.t, v.t + 3);
        b.insert(b.end(), v.b, v.b + 3);
    }
    c.positions = copyOut(p);
    c.normals = copyOut(n);
    c.texCoordSetCount = 1;
    c.texCoordSets = new zv::TexCoordSet[1];
    c.texCoordSets[0] = {copyOut(uv), 2};
    c.tangentWidth = 3;
    c.tangents = copyOut(t);
    c.binormalWidth = 3;
    c.binormals = copyOut(b);
    c.indexCount = static_cast<std::uint32_t>(indices.size());
    c.indices = copyOut(indices);
}

} // namespace tools

#pragma once
// A small scene for the renderer tests: a cube mesh with normals, texture
// coordinates, tangents and binormals, its instances, and a camera looking
// down -z from a point on the z axis.

#include <cmath>
#include <string>

#include "anim/Mesh.h"
#include "anim/MeshInstance.h"
#include "core/Matrix.h"
#include "render/GL.h"
#include "render/Material.h"
#include "render/RenderGlobals.h"

namespace zv::test {

// A cube of half-size h around the origin; every face has its own four
// corners so that each carries the face's normal.
inline Ref<Mesh> makeCube(const Ref<Material>& material, float h = 0.5f) {
    struct Face {
        float n[3], t[3], b[3];
    };
    static const Face faces[] = {
        {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
    };
    static const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    Ref<Mesh> mesh = Mesh::createSingleChunk();
    MeshChunk& c = mesh->chunk(0);
    c.name = "cube";
    c.material = material;
    c.vertexCount = 24;
    c.positions = new float[24 * 3];
    c.normals = new float[24 * 3];
    c.tangentWidth = 3;
    c.tangents = new float[24 * 3];
    c.binormalWidth = 3;
    c.binormals = new float[24 * 3];
    c.texCoordSetCount = 1;
    c.texCoordSets = new TexCoordSet[1];
    c.texCoordSets[0] = {new float[24 * 2], 2};
    c.indexCount = 36;
    c.indices = new std::uint32_t[36];
    for (int f = 0; f < 6; ++f) {
        for (int k = 0; k < 4; ++k) {
            const int v = f * 4 + k;
            for (int i = 0; i < 3; ++i) {
                c.positions[v * 3 + i] =
                    h * (faces[f].n[i] + corners[k][0] * faces[f].t[i] + corners[k][1] * faces[f].b[i]);
                c.normals[v * 3 + i] = faces[f].n[i];
                c.tangents[v * 3 + i] = faces[f].t[i];
                c.binormals[v * 3 + i] = faces[f].b[i];
            }
            c.texCoordSets[0].data[v * 2] = (corners[k][0] + 1) * 0.5f;
            c.texCoordSets[0].data[v * 2 + 1] = (corners[k][1] + 1) * 0.5f;
        }
        const std::uint32_t base = std::uint32_t(f * 4);
        const std::uint32_t quad[6] = {base, base + 1, base + 2, base, base + 2, base + 3};
        for (int i = 0; i < 6; ++i)
            c.indices[f * 6 + i] = quad[i];
    }
    mesh->computeBounds();
    return mesh;
}

// Publishes a camera at (0, 0, distance) looking down -z with a 90 degree
// square frustum (near 1, far 100), and loads the view into GL's
// model-view matrix as the world frame does.
inline void placeCamera(float distance, bool keepPrevious = false) {
    Matrix4 camera;
    camera.setIdentity();
    camera.M[14] = distance;
    Matrix4 view = camera;
    view.invertAffine();
    zv::setCameraMatrix(camera, keepPrevious);
    zv::setViewMatrix(view, keepPrevious);
    zv::setCameraPosition(Vector4(0, 0, distance, 1));
    zv::setFieldOfView(90.0f);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-1, 1, -1, 1, 1, 100);
    Matrix4 projection;
    glGetFloatv(GL_PROJECTION_MATRIX, projection.M);
    zv::setProjectionMatrix(projection);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(view.M);
}

} // namespace zv::test

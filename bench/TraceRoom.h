#pragma once
// The walled room the bullet benchmarks trace through, alike in each so that
// their figures compare: a floor of 20 x 20 cells and four walls of 30 x 5,
// one static triangle mesh in collision group 3, and the crates standing in it.

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/Vector.h"
#include "physics/PhysicsWorld.h"
#include "platform/PhysicsSdk.h"

namespace benchroom {

// A grid of nu x nv quads spanning u and v from the origin, two triangles
// each, added to the mesh.
inline void quadGrid(NxTriangleMeshDesc& mesh, zv::Vector4 origin, zv::Vector4 u, zv::Vector4 v, int nu,
                     int nv) {
    const auto base = static_cast<std::uint32_t>(mesh.points.size() / 3);
    for (int j = 0; j <= nv; ++j)
        for (int i = 0; i <= nu; ++i) {
            const zv::Vector4 p =
                origin + u * (static_cast<float>(i) / nu) + v * (static_cast<float>(j) / nv);
            mesh.points.insert(mesh.points.end(), {p.x, p.y, p.z});
        }
    for (int j = 0; j < nv; ++j)
        for (int i = 0; i < nu; ++i) {
            const std::uint32_t a = base + static_cast<std::uint32_t>(j * (nu + 1) + i), b = a + 1,
                                c = a + static_cast<std::uint32_t>(nu + 1), d = c + 1;
            mesh.triangles.insert(mesh.triangles.end(), {a, b, d, a, d, c});
        }
}

// The room, centred on the origin, its floor at y = 0.
inline void addTraceRoom(float roomHalf, float wallHeight) {
    NxTriangleMeshDesc room;
    const float w = 2.0f * roomHalf;
    const zv::Vector4 x(w, 0, 0, 0), z(0, 0, w, 0), y(0, wallHeight, 0, 0);
    quadGrid(room, zv::Vector4(-roomHalf, 0, -roomHalf, 1), x, z, 20, 20);
    quadGrid(room, zv::Vector4(-roomHalf, 0, -roomHalf, 1), x, y, 30, 5);
    quadGrid(room, zv::Vector4(-roomHalf, 0, roomHalf, 1), x, y, 30, 5);
    quadGrid(room, zv::Vector4(-roomHalf, 0, -roomHalf, 1), z, y, 30, 5);
    quadGrid(room, zv::Vector4(roomHalf, 0, -roomHalf, 1), z, y, 30, 5);
    std::vector<std::uint8_t> bytes;
    NxCookTriangleMesh(room, bytes);
    NxTriangleMeshShapeDesc mesh;
    mesh.meshData = zv::physicsSdk()->createTriangleMesh(bytes.data(), bytes.size());
    mesh.group = 3;
    NxActorDesc roomActor;
    roomActor.shapes = {&mesh};
    zv::createActor(roomActor);
}

// Crates of 1 x 1 x 1, 10 kg each, standing on the floor in ten rings from
// inner units about the middle, step apart (collision group 1); by default
// 200 in rings of 8 to 39.5 units.
inline void addCrateRings(int count = 200, float inner = 8.0f, float step = 3.5f) {
    NxBodyDesc body;
    body.mass = 10.0f;
    for (int i = 0; i < count; ++i) {
        const float angle = static_cast<float>(i) * 0.7f;
        const float radius = inner + static_cast<float>(i % 10) * step;
        NxBoxShapeDesc box;
        box.dimensions = NxVec3(0.5f, 0.5f, 0.5f);
        box.group = 1;
        NxActorDesc actor;
        actor.shapes = {&box};
        actor.body = &body;
        actor.globalPose.t = NxVec3(radius * std::cos(angle), 0.5f, radius * std::sin(angle));
        zv::createActor(actor);
    }
}

} // namespace benchroom

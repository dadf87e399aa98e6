#pragma once
// A current level with rooms made of a few triangles, for the decal tests,
// run inside a scratch folder that holds the decals' files under base/.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../world/WorldFixture.h"
#include "anim/Mesh.h"
#include "anim/MeshInstance.h"
#include "effects/ProjectionDecalObject.h"
#include "tests/support/TestFolder.h"
#include "world/RoomObject.h"

namespace decaltest {

struct Triangle {
    zv::Vector4 a, b, c;
};

// One chunk of separate triangles, each with its face normal at its corners.
inline zv::Ref<zv::Mesh> triangleMesh(const std::vector<Triangle>& triangles) {
    zv::Ref<zv::Mesh> mesh = zv::Mesh::createSingleChunk();
    zv::MeshChunk& chunk = mesh->chunk(0);
    const std::uint32_t n = static_cast<std::uint32_t>(triangles.size() * 3);
    chunk.vertexCount = n;
    chunk.indexCount = n;
    chunk.positions = new float[3 * std::size_t(n) + 1];
    chunk.normals = new float[3 * std::size_t(n) + 1];
    chunk.indices = new std::uint32_t[std::size_t(n) + 1];
    for (std::uint32_t t = 0; t < triangles.size(); ++t) {
        const Triangle& tri = triangles[t];
        const zv::Vector4 normal = zv::Vector4::cross(tri.b - tri.a, tri.c - tri.a).normalized();
        const zv::Vector4* corners[3] = {&tri.a, &tri.b, &tri.c};
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t i = 3 * t + k;
            chunk.positions[3 * i] = corners[k]->x, chunk.positions[3 * i + 1] = corners[k]->y,
            chunk.positions[3 * i + 2] = corners[k]->z;
            chunk.normals[3 * i] = normal.x, chunk.normals[3 * i + 1] = normal.y, chunk.normals[3 * i + 2] = normal.z;
            chunk.indices[i] = i;
        }
    }
    mesh->computeBounds();
    return mesh;
}

// A square floor at height y from (x0, z0) to (x1, z1), two triangles facing
// up.
inline std::vector<Triangle> floorQuad(float x0, float z0, float x1, float z1, float y) {
    const zv::Vector4 a(x0, y, z0, 1), b(x1, y, z0, 1), c(x1, y, z1, 1), d(x0, y, z1, 1);
    return {{a, d, c}, {a, c, b}};
}

class DecalLevel : public worldtest::LevelFixture {
protected:
    void SetUp() override {
        worldtest::LevelFixture::SetUp();
        folder = std::make_unique<zv::test::TestFolder>("decals", true);
    }
    void TearDown() override {
        worldtest::LevelFixture::TearDown();
        zv::clearDecalCaches();
        folder.reset();
    }

    // A room shaped by the triangles; its bounds are theirs.
    zv::Ref<zv::RoomObject> addRoom(const std::vector<Triangle>& triangles) {
        zv::Ref<zv::Mesh> mesh = triangleMesh(triangles);
        zv::Ref<zv::Room> record(new zv::Room);
        record->meshInstance = zv::MeshInstance::create(mesh, {});
        zv::Ref<zv::RoomObject> room = worldtest::adopt(new zv::RoomObject);
        room->setRoom(record);
        room->boundsMin = mesh->getBoundsMin();
        room->boundsMax = mesh->getBoundsMax();
        room->addToLevel();
        return room;
    }

    // A decal in the level, placed at the point with the given box.
    zv::Ref<zv::ProjectionDecalObject> addDecal(const std::string& name, const zv::Vector4& at,
                                                const zv::Vector3& scale) {
        zv::Ref<zv::ProjectionDecalObject> decal = worldtest::adopt(new zv::ProjectionDecalObject);
        decal->load("base/decals/plain.mat");
        decal->setName(name);
        decal->setPosition(at);
        decal->setScale(scale);
        decal->addToLevel();
        return decal;
    }

    std::unique_ptr<zv::test::TestFolder> folder;
};

} // namespace decaltest

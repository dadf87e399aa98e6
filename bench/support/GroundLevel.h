#pragma once
// A level of one rolling ground for the vegetation benchmarks: a triangle
// mesh 2 km across (3 units of relief) in the physics world, shared by four
// rooms in two rows and columns (the room grid needs both), so that room
// look-ups and scene ray casts both find it.

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/Settings.h"
#include "physics/PhysicsNode.h"
#include "physics/PhysicsWorld.h"
#include "scene/Room.h"
#include "world/Level.h"
#include "world/RoomObject.h"

namespace bench {

constexpr float groundHalf = 1000.0f;
constexpr int groundCells = 64;

struct GroundLevel {
    // The ground's shapes take the collision group (3 is the rooms').
    explicit GroundLevel(std::uint16_t group = 0) {
        zv::physxOptions.threaded = false;
        zv::initPhysics();
        level = zv::createLevel();
        zv::setCurrentLevel(level);
        NxTriangleMeshDesc soup;
        const float cell = 2.0f * groundHalf / groundCells;
        for (int z = 0; z <= groundCells; ++z)
            for (int x = 0; x <= groundCells; ++x) {
                const float px = -groundHalf + x * cell, pz = -groundHalf + z * cell;
                soup.points.insert(soup.points.end(), {px, 3.0f * std::sin(px * 0.01f) * std::cos(pz * 0.013f), pz});
            }
        for (int z = 0; z < groundCells; ++z)
            for (int x = 0; x < groundCells; ++x) {
                const auto a = static_cast<std::uint32_t>(z * (groundCells + 1) + x), b = a + 1,
                           c = a + groundCells + 1, d = c + 1;
                soup.triangles.insert(soup.triangles.end(), {a, c, b, b, c, d});
            }
        std::vector<std::uint8_t> bytes;
        NxCookTriangleMesh(soup, bytes);
        zv::Ref<NxTriangleMeshShapeDesc> shape(new NxTriangleMeshShapeDesc);
        shape->meshData = zv::physicsSdk()->createTriangleMesh(bytes.data(), bytes.size());
        shape->group = group;
        zv::PhysicsNodeDesc desc(0);
        desc.addShape(shape);
        desc.shapeGroup = group;
        desc.createActor = true;
        const zv::Ref<zv::PhysicsNode> node = zv::PhysicsNode::create(desc);
        for (int i = 0; i < 4; ++i) {
            zv::Ref<zv::RoomObject> room(new zv::RoomObject);
            const float x = i < 2 ? -groundHalf : 0.0f, z = i % 2 ? 0.0f : -groundHalf;
            room->boundsMin = zv::Vector4(x, -10.0f, z, 0.0f);
            room->boundsMax = zv::Vector4(x + groundHalf, 10.0f, z + groundHalf, 0.0f);
            room->setRoom(zv::Ref<zv::Room>(new zv::Room));
            room->setPhysicsNode(node);
            room->setHandle(room);
            room->addToLevel();
            rooms.push_back(room);
        }
        level->buildRoomGrid();
        ground = node->getActor()->getShapes()[0];
    }
    zv::Ref<zv::Level> level;
    std::vector<zv::Ref<zv::RoomObject>> rooms;
    NxShape* ground = nullptr;
};

} // namespace bench

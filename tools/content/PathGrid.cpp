#include "tools/content/PathGrid.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "ai/PathFinder.h"
#include "anim/Mesh.h"
#include "anim/MeshInstance.h"
#include "tools/content/LevelPlan.h"
#include "tools/content/Units.h"
#include "world/BuildingObject.h"
#include "world/MeshObject.h"
#include "world/PhysicsObject.h"
#include "world/RoomObject.h"
#include "world/WallObject.h"

namespace content {

namespace {

// Ground steeper than this (the normal's y below the cosine) is not
// walkable; ground steeper than the gentle limit is marked for the debug
// map only.
const float steepGround = std::cos(40.0f * 3.1415927f / 180.0f);
const float gentleGround = std::cos(10.0f * 3.1415927f / 180.0f);
// Faces whose normal's y is below this are walls.
constexpr float wallNormal = 0.7f;
// A wall blocks a cell where it stands between just below the ground and
// head height: a lintel over a doorway does not.
constexpr float wallFoot = units(-0.25f);
constexpr float headHeight = units(1.8f);
// Walls are sampled this finely (in world units: against the grid's cells).
constexpr float wallStep = 0.5f;
// Objects lower than this are stepped over.
constexpr float lowestFootprint = units(0.3f);
// Objects lower than this are cover one may shoot over.
constexpr float lowCoverHeight = units(1.5f);

struct Triangle {
    zv::Vector4 a, b, c;
};

std::vector<Triangle> roomTriangles(const LevelPlan& plan) {
    std::vector<Triangle> triangles;
    for (const zv::Ref<zv::Room>& room : plan.rooms) {
        if (room.isNull() || room->meshInstance.isNull() || room->meshInstance->getMesh().isNull())
            continue;
        const zv::Matrix4& world = room->meshInstance->world;
        const zv::Mesh& mesh = *room->meshInstance->getMesh();
        for (std::uint32_t c = 0; c < mesh.getChunkCount(); ++c) {
            const zv::MeshChunk& chunk = mesh.chunk(c);
            if (!chunk.positions || !chunk.indices)
                continue;
            const auto vertex = [&](std::uint32_t i) {
                const float* p = chunk.positions + 3 * i;
                return zv::Vector4::transformed(world, zv::Vector4(p[0], p[1], p[2], 1.0f));
            };
            for (std::uint32_t i = 0; i + 2 < chunk.indexCount; i += 3) {
                const std::uint32_t x = chunk.indices[i], y = chunk.indices[i + 1], z = chunk.indices[i + 2];
                if (x < chunk.vertexCount && y < chunk.vertexCount && z < chunk.vertexCount)
                    triangles.push_back({vertex(x), vertex(y), vertex(z)});
            }
        }
    }
    return triangles;
}

zv::Vector4 unitNormal(const Triangle& t) {
    zv::Vector4 n = zv::Vector4::cross(t.b - t.a, t.c - t.a);
    n.w = 0.0f;
    const float length = n.length();
    return length > 0.0f ? n * (1.0f / length) : n;
}

// The height of the triangle over (x, z), or false outside it seen from
// above.
bool heightAt(const Triangle& t, float x, float z, float& y) {
    const float d = (t.b.z - t.c.z) * (t.a.x - t.c.x) + (t.c.x - t.b.x) * (t.a.z - t.c.z);
    if (std::fabs(d) < 1e-9f)
        return false;
    const float u = ((t.b.z - t.c.z) * (x - t.c.x) + (t.c.x - t.b.x) * (z - t.c.z)) / d;
    const float v = ((t.c.z - t.a.z) * (x - t.c.x) + (t.a.x - t.c.x) * (z - t.c.z)) / d;
    const float w = 1.0f - u - v;
    constexpr float e = -1e-4f;
    if (u < e || v < e || w < e)
        return false;
    y = u * t.a.y + v * t.b.y + w * t.c.y;
    return true;
}

struct Bake {
    zv::PathFinder grid;
    std::int32_t columns = 0, rows = 0;
    std::vector<float> ground;       // the lowest upward surface, +inf without
    std::vector<float> groundNormal; // its normal's y
    std::vector<std::uint8_t> flags;

    std::int32_t index(const zv::PathCoord& c) const {
        if (c.x < 0 || c.z < 0 || c.x >= columns || c.z >= rows)
            return -1;
        return c.z * columns + c.x;
    }
};

void rasteriseGround(Bake& bake, const Triangle& t, float normalY) {
    const float minX = std::min({t.a.x, t.b.x, t.c.x}), maxX = std::max({t.a.x, t.b.x, t.c.x});
    const float minZ = std::min({t.a.z, t.b.z, t.c.z}), maxZ = std::max({t.a.z, t.b.z, t.c.z});
    const zv::PathCoord lo = bake.grid.toCell(minX - 1.0f, minZ - 1.0f), hi = bake.grid.toCell(maxX + 1.0f, maxZ + 1.0f);
    for (std::int32_t z = lo.z; z <= hi.z; ++z)
        for (std::int32_t x = lo.x; x <= hi.x; ++x) {
            const std::int32_t i = bake.index({x, z});
            if (i < 0)
                continue;
            const zv::Vector4 centre = bake.grid.cellCentre({x, z});
            float y = 0.0f;
            if (heightAt(t, centre.x, centre.z, y) && y < bake.ground[static_cast<std::size_t>(i)]) {
                bake.ground[static_cast<std::size_t>(i)] = y;
                bake.groundNormal[static_cast<std::size_t>(i)] = normalY;
            }
        }
}

void rasteriseWall(Bake& bake, const Triangle& t) {
    const float longest = std::max({(t.b - t.a).length(), (t.c - t.a).length(), (t.c - t.b).length()});
    const int steps = std::max(1, static_cast<int>(std::ceil(longest / wallStep)));
    for (int i = 0; i <= steps; ++i)
        for (int j = 0; i + j <= steps; ++j) {
            // Inside the triangle: a wall's edge on a cell's border (a
            // doorway's jamb) does not reach into the next cell.
            const float u = (static_cast<float>(i) + 0.25f) / (steps + 1), v = (static_cast<float>(j) + 0.25f) / (steps + 1);
            const zv::Vector4 p = t.a + (t.b - t.a) * u + (t.c - t.a) * v;
            const std::int32_t k = bake.index(bake.grid.toCell(p));
            if (k < 0)
                continue;
            const float g = bake.ground[static_cast<std::size_t>(k)];
            if (std::isfinite(g) && p.y > g + wallFoot && p.y < g + headHeight)
                bake.flags[static_cast<std::size_t>(k)] |= zv::pathSolid;
        }
}

// Something stands on the cell's ground: the nearest surface over the
// ground's lowest one at the cell's middle lies below head height and is not
// a step one walks onto (an upward face lower than a footprint). The inside
// of a rock or a hut built into the rooms stays out of reach behind its
// walls, and a ceiling that low leaves no room to stand.
void markCovered(Bake& bake, const std::vector<Triangle>& triangles) {
    // Surfaces this close over the ground are the ground itself: the
    // neighbouring faces of the same floor.
    constexpr float sameSurface = units(0.05f);
    std::vector<float> nearest(bake.ground.size(), std::numeric_limits<float>::infinity());
    std::vector<std::uint8_t> facesUp(bake.ground.size(), 0);
    for (const Triangle& t : triangles) {
        const float ny = unitNormal(t).y;
        if (ny < wallNormal && ny > -wallNormal)
            continue;
        const float minX = std::min({t.a.x, t.b.x, t.c.x}), maxX = std::max({t.a.x, t.b.x, t.c.x});
        const float minZ = std::min({t.a.z, t.b.z, t.c.z}), maxZ = std::max({t.a.z, t.b.z, t.c.z});
        const zv::PathCoord lo = bake.grid.toCell(minX - 1.0f, minZ - 1.0f);
        const zv::PathCoord hi = bake.grid.toCell(maxX + 1.0f, maxZ + 1.0f);
        for (std::int32_t z = lo.z; z <= hi.z; ++z)
            for (std::int32_t x = lo.x; x <= hi.x; ++x) {
                const std::int32_t i = bake.index({x, z});
                if (i < 0)
                    continue;
                const std::size_t k = static_cast<std::size_t>(i);
                const zv::Vector4 centre = bake.grid.cellCentre({x, z});
                float y = 0.0f;
                if (!std::isfinite(bake.ground[k]) || !heightAt(t, centre.x, centre.z, y))
                    continue;
                if (y > bake.ground[k] + sameSurface && y < nearest[k]) {
                    nearest[k] = y;
                    facesUp[k] = ny > 0.0f;
                }
            }
    }
    for (std::size_t k = 0; k < nearest.size(); ++k) {
        const float over = nearest[k] - bake.ground[k];
        if (over < headHeight && !(facesUp[k] && over < lowestFootprint))
            bake.flags[k] |= zv::pathSolid;
    }
}

// The object's world box (min x, y, z, max x, y, z): its body's when it has
// one, else its mesh's or its wall's box placed by its transform.
bool worldBounds(zv::Object& object, float b[6]) {
    if (auto* body = dynamic_cast<zv::PhysicsObject*>(&object);
        body && body->getPhysicsNode().isValid() && body->getPhysicsNode()->getActor()) {
        const float* node = body->getPhysicsNode()->getBounds();
        std::copy(node, node + 6, b);
        return true;
    }
    zv::Vector4 lo, hi;
    zv::Matrix4 pose = object.getTransform();
    if (auto* prop = dynamic_cast<zv::MeshObject*>(&object); prop && prop->getMeshSet().high.isValid()) {
        lo = prop->getMeshSet().high->getBoundsMin();
        hi = prop->getMeshSet().high->getBoundsMax();
    } else if (auto* wall = dynamic_cast<zv::WallObject*>(&object)) {
        hi = wall->getHalfExtents();
        lo = hi * -1.0f;
    } else if (auto* house = dynamic_cast<zv::BuildingObject*>(&object);
               house && house->getCombinedInstance().isValid() && house->getCombinedInstance()->getMesh().isValid()) {
        lo = house->getCombinedInstance()->getMesh()->getBoundsMin();
        hi = house->getCombinedInstance()->getMesh()->getBoundsMax();
        pose = house->getCombinedInstance()->world;
    } else {
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        b[i] = std::numeric_limits<float>::infinity();
        b[i + 3] = -b[i];
    }
    for (int corner = 0; corner < 8; ++corner) {
        const zv::Vector4 p = zv::Vector4::transformed(
            pose, zv::Vector4(corner & 1 ? hi.x : lo.x, corner & 2 ? hi.y : lo.y, corner & 4 ? hi.z : lo.z, 1.0f));
        const float v[3] = {p.x, p.y, p.z};
        for (int i = 0; i < 3; ++i) {
            b[i] = std::min(b[i], v[i]);
            b[i + 3] = std::max(b[i + 3], v[i]);
        }
    }
    return true;
}

// Walls, buildings and the placed props stand in the way; doors, platforms,
// items, machines and breakable things move or go.
void markFootprints(Bake& bake, const LevelPlan& plan) {
    for (std::uint32_t i = 0; i < plan.level->allObjects.size(); ++i) {
        const zv::Ref<zv::Object>& object = plan.level->allObjects[i];
        if (object.isNull())
            continue;
        const zv::ObjectKind kind = object->getKind();
        if (kind != zv::MeshObject::kind && kind != zv::WallObject::kind && kind != zv::BuildingObject::kind)
            continue;
        float b[6];
        if (!worldBounds(*object, b) || !(b[4] - b[1] >= lowestFootprint))
            continue;
        const std::uint8_t flag =
            kind == zv::MeshObject::kind && b[4] - b[1] < lowCoverHeight ? zv::pathLowCover : zv::pathSolid;
        const zv::PathCoord lo = bake.grid.toCell(b[0] + 0.1f, b[2] + 0.1f);
        const zv::PathCoord hi = bake.grid.toCell(b[3] - 0.1f, b[5] - 0.1f);
        for (std::int32_t z = lo.z; z <= hi.z; ++z)
            for (std::int32_t x = lo.x; x <= hi.x; ++x) {
                const std::int32_t k = bake.index({x, z});
                // Only what stands on the ground: not lamps overhead.
                if (k >= 0 && b[1] < bake.ground[static_cast<std::size_t>(k)] + headHeight)
                    bake.flags[static_cast<std::size_t>(k)] |= flag;
            }
    }
}

} // namespace

void bakePathGrid(LevelPlan& plan) {
    const std::vector<Triangle> triangles = roomTriangles(plan);
    if (triangles.empty())
        return;
    float minX = std::numeric_limits<float>::infinity(), minZ = minX, maxX = -minX, maxZ = -minX;
    for (const Triangle& t : triangles)
        for (const zv::Vector4* p : {&t.a, &t.b, &t.c}) {
            minX = std::min(minX, p->x), maxX = std::max(maxX, p->x);
            minZ = std::min(minZ, p->z), maxZ = std::max(maxZ, p->z);
        }
    // Half a cell of margin keeps the outer walls inside the grid, and puts
    // the cells' borders on odd coordinates: the demo levels' doorways span
    // two metres from an odd one.
    const float originX = std::floor(minX) - 1.0f, originZ = std::floor(minZ) - 1.0f;
    Bake bake;
    bake.columns = static_cast<std::int32_t>(std::ceil((maxX + 2.0f - originX) * 0.5f));
    bake.rows = static_cast<std::int32_t>(std::ceil((maxZ + 2.0f - originZ) * 0.5f));
    bake.grid.resize(originX, originZ, (bake.columns + 15) / 16, (bake.rows + 15) / 16);
    const std::size_t cells = static_cast<std::size_t>(bake.columns) * static_cast<std::size_t>(bake.rows);
    bake.ground.assign(cells, std::numeric_limits<float>::infinity());
    bake.groundNormal.assign(cells, 1.0f);
    bake.flags.assign(cells, 0);

    for (const Triangle& t : triangles) {
        const float ny = unitNormal(t).y;
        if (ny >= wallNormal)
            rasteriseGround(bake, t, ny);
    }
    for (const Triangle& t : triangles) {
        const float ny = unitNormal(t).y;
        if (ny < wallNormal && ny > -wallNormal)
            rasteriseWall(bake, t);
    }
    markCovered(bake, triangles);
    markFootprints(bake, plan);

    zv::Ref<zv::PathFinder> grid(new zv::PathFinder);
    grid->resize(originX, originZ, bake.grid.widthBlocks, bake.grid.heightBlocks);
    for (std::int32_t z = 0; z < bake.rows; ++z)
        for (std::int32_t x = 0; x < bake.columns; ++x) {
            const std::size_t i = static_cast<std::size_t>(bake.index({x, z}));
            std::uint8_t f = bake.flags[i];
            if (!f && (!std::isfinite(bake.ground[i]) || bake.groundNormal[i] < steepGround))
                f = zv::pathNoWalk;
            else if (!f && bake.groundNormal[i] < gentleGround)
                f = zv::pathMarked;
            if (f)
                grid->setCellFlags({x, z}, f);
        }
    // Cells beyond the rooms' rectangle, up to the blocks' edge, are no
    // ground.
    for (std::int32_t z = 0; z < bake.grid.heightBlocks * 16; ++z)
        for (std::int32_t x = 0; x < bake.grid.widthBlocks * 16; ++x)
            if (bake.index({x, z}) < 0)
                grid->setCellFlags({x, z}, zv::pathNoWalk);
    plan.level->pathFinder = grid;
}

} // namespace content

#include "tools/content/Props.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "physics/PhysicsWorld.h"
#include "tools/content/ContentWriters.h"
#include "tools/content/Units.h"
#include "world/MeshObject.h"

namespace content {

namespace {

// ---- Movable props: crates and barrels

// The props' meshes stand on their origin, the middle of their base.
const std::string crateMesh = "base/props/crate.mesh";
const std::string barrelMesh = "base/props/barrel.mesh";
// The meshes as written, which the props are made from.
zv::Ref<zv::Mesh> crateModel, barrelModel;
constexpr float barrelRadius = 0.3f;
constexpr float barrelHeight = 0.9f;

} // namespace

void buildPropMeshes() {
    Part crate{"crate", crateMaterial, {}};
    const float h = crateSize * 0.5f;
    crate.geometry.box(-h, 0, -h, h, crateSize, h, crateSize);
    crateModel = writeMesh(crateMesh, {crate});
    if (crateModel.isValid())
        crateModel->computeBounds();

    // A steel drum: sixteen staves with smooth normals and a plate at each
    // end.
    constexpr int sides = 16;
    Part drum{"drum", "base/texturelib/samples/brushed_steel.mat", {}};
    Part ends{"ends", "base/texturelib/samples/metal_plate.mat", {}};
    const auto ring = [](int i, float& x, float& z) {
        const float a = 2 * pi * static_cast<float>(i) / sides;
        x = barrelRadius * std::cos(a);
        z = barrelRadius * std::sin(a);
    };
    for (int i = 0; i < sides; ++i) {
        float x0, z0, x1, z1;
        ring(i, x0, z0);
        ring(i + 1, x1, z1);
        // Walked backwards round the ring so that the faces look outwards.
        const float o[3] = {x1, 0, z1}, u[3] = {x0 - x1, 0, z0 - z1}, v[3] = {0, barrelHeight, 0};
        const float circumference = 2 * pi * barrelRadius;
        drum.geometry.quad(o, u, v, circumference / 2, circumference * static_cast<float>(sides - 1 - i) / sides);
        Vertex* quad = &drum.geometry.vertices[drum.geometry.vertices.size() - 4];
        const float corner[4][2] = {{x1, z1}, {x0, z0}, {x0, z0}, {x1, z1}};
        for (int k = 0; k < 4; ++k) {
            quad[k].n[0] = corner[k][0] / barrelRadius, quad[k].n[1] = 0, quad[k].n[2] = corner[k][1] / barrelRadius;
            quad[k].t[0] = corner[k][1] / barrelRadius, quad[k].t[1] = 0,
            quad[k].t[2] = -corner[k][0] / barrelRadius;
        }
    }
    for (const bool top : {true, false}) {
        Geometry& g = ends.geometry;
        const auto centre = static_cast<std::uint32_t>(g.vertices.size());
        const float y = top ? barrelHeight : 0.0f;
        for (int i = -1; i < sides; ++i) {
            Vertex v{};
            if (i >= 0)
                ring(i, v.p[0], v.p[2]);
            v.p[1] = y;
            v.n[1] = top ? 1.0f : -1.0f;
            v.t[0] = 1;
            v.b[2] = top ? -1.0f : 1.0f;
            v.uv[0] = 0.5f + v.p[0], v.uv[1] = 0.5f - v.p[2];
            g.vertices.push_back(v);
        }
        for (int i = 0; i < sides; ++i) {
            const std::uint32_t a = centre + 1 + static_cast<std::uint32_t>(i);
            const std::uint32_t b = centre + 1 + static_cast<std::uint32_t>((i + 1) % sides);
            g.indices.insert(g.indices.end(), {centre, top ? b : a, top ? a : b});
        }
    }
    barrelModel = writeMesh(barrelMesh, {drum, ends});
    if (barrelModel.isValid())
        barrelModel->computeBounds();
}

namespace {

// A mesh object made as MeshObject::init makes it from its file, but from the
// mesh just written: reading the file back would read the materials of its
// .rig, and they load and upload their textures, which needs GL. The level
// record names the mesh's file, from which the game loads it.
class BuiltProp : public zv::MeshObject {
public:
    // The mesh as the level loader reads it back (with its rig's materials,
    // whose physical material sets the body's damping), so that the record
    // written holds what a level read back writes.
    bool build(const zv::Ref<zv::Mesh>& mesh, std::uint16_t shapeKind, zv::PhysicsNodeDesc& desc) {
        if (!mMeshes.load(mesh->getFileName(), true, true, true))
            return false;
        return initPhysics(shapeKind, desc) && initMeshHugger();
    }
};

// A movable prop standing on the point given, turned about the vertical by
// degrees: a dynamic body of the mesh's shape kind (its bounding box, or the
// hull of its points). It is placed asleep, resting until something touches
// it.
void placeProp(LevelPlan& plan, const zv::Ref<zv::Mesh>& mesh, std::uint16_t shapeKind, float density, float x, float y,
               float z, float turn = 0.0f, bool asleep = true) {
    zv::PhysicsNodeDesc desc(1);
    desc.setDensity(content::density(density));
    if (desc.body.isValid() && asleep)
        desc.body->wakeUpCounter = 0.0f;
    zv::Matrix4 pose;
    pose.setRotationAboutAxis(turn, 1);
    pose.M[12] = units(x), pose.M[13] = units(y), pose.M[14] = units(z);
    desc.setGlobalPose(pose);
    zv::Ref<BuiltProp> prop(new BuiltProp);
    if (mesh.isNull() || !prop->build(mesh, shapeKind, desc)) {
        std::fprintf(stderr, "content_builder: cannot place %s in %s\n",
                     mesh.isValid() ? mesh->getFileName().c_str() : "a prop", plan.name.c_str());
        prop.deleteObject();
        ++failures;
        return;
    }
    addObject(plan, prop);
    plan.bodies.push_back(prop);
}

} // namespace

void placeCrate(LevelPlan& plan, float x, float y, float z, float turn, float density) {
    placeProp(plan, crateModel, zv::meshShapeBox, density, x, y, z, turn);
}

void placeFallingCrate(LevelPlan& plan, float x, float y, float z) {
    placeProp(plan, crateModel, zv::meshShapeBox, 300.0f, x, y, z, 0.0f, false);
}

void placeBarrel(LevelPlan& plan, float x, float y, float z) {
    placeProp(plan, barrelModel, zv::meshShapeConvex, 400.0f, x, y, z);
}

void releasePropMeshes() {
    crateModel.release();
    barrelModel.release();
}

} // namespace content

#pragma once
// What the physics shapes use of a mesh: its file name and the collision
// meshes cooked from it, which it keeps so that a mesh is cooked once. The
// mesh (anim/Mesh.h) provides it; the physics library, which sits above the
// meshes, reaches meshes only through it.

#include <cstdint>
#include <string>

#include "platform/PhysicsSdk.h"

namespace zv {

class PhysicsMesh {
public:
    virtual ~PhysicsMesh() = default;
    virtual const std::string& getFileName() const = 0;
    virtual NxTriangleMesh* getCookedTriangleMesh() const = 0;
    virtual void setCookedTriangleMesh(NxTriangleMesh* mesh) = 0;
    virtual NxConvexMesh* getCookedConvexMesh() const = 0;
    virtual void setCookedConvexMesh(NxConvexMesh* mesh) = 0;
    virtual std::uint16_t getPhysicsMaterial() const = 0;
    virtual void setPhysicsMaterial(std::uint16_t material) = 0;
};

} // namespace zv

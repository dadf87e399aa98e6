#pragma once
// The counted record a mesh shape description keeps in its user data: the
// mesh file the shape was made from (so that a record can name it), and the
// collision mesh when the record owns one. Every physics description holding
// the shape holds one reference.

#include <cstdint>
#include <string>

#include "platform/PhysicsSdk.h"

namespace zv {

struct CookedMesh {
    std::uint32_t referenceCount = 0;
    std::string name;
    // Null in the records the shape operations make: the mesh keeps the
    // collision mesh then.
    NxTriangleMesh* triangleMesh = nullptr;
    NxConvexMesh* convexMesh = nullptr;

    explicit CookedMesh(std::string meshName = {}) : name(std::move(meshName)) {}

    void addRef() { ++referenceCount; }
    // Drops one reference; the last one releases the record's own collision
    // mesh through the SDK, deletes the record and sets mesh to null.
    static void release(CookedMesh*& mesh);
};

} // namespace zv

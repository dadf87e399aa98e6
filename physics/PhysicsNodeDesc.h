#pragma once
// Physics descriptions.
//
// A PhysicsNodeDesc describes one physics actor completely: the actor
// description with its shapes, the body of a dynamic or kinematic actor, and
// the game's additions (compartment, the collision group every shape gets,
// the physical material, buoyancy, whether the node makes its actor at once).
// A physics node is built from one and keeps one current, so its actor can
// be released and made again at will.
//
// Level objects fill a description with the add operations:
//
//     zv::PhysicsNodeDesc desc(1);                 // dynamic
//     desc.setGlobalPose(transform);
//     desc.addBox(0.5f, 0.5f, 0.5f, zv::Matrix4(), 3, false);   // wooden crate
//     desc.setDensity(10.0f);
//
// Every physical level object writes its description into level files and
// saved games as a binary record (write / read); the stream's data version
// gates the optional fields. Copies share the body, the shapes and the
// buoyancy record.

#include <cstdint>
#include <vector>

#include "core/Matrix.h"
#include "core/Ref.h"
#include "core/Stream.h"
#include "physics/BuoyancyPoints.h"
#include "platform/PhysicsSdk.h"

namespace zv {

class PhysicsMesh;

// Matrix4 (column-major) to the SDK's pose (rotation row by row) and back.
NxMat34 toPhysicsPose(const Matrix4& m);
Matrix4 fromPhysicsPose(const NxMat34& pose);
// Equal to within the rounding of the physics engine's form of a pose (the
// sign of zeros, the last bits): a body at the one has not moved from the
// other.
bool isSamePoseWithinRounding(const NxMat34& a, const NxMat34& b);

class PhysicsNodeDesc {
public:
    // Static: no body, identity pose, density 1, shape group 1.
    PhysicsNodeDesc();
    // 0 static, 1 dynamic, 2 kinematic.
    explicit PhysicsNodeDesc(std::int32_t bodyKind);
    PhysicsNodeDesc(const PhysicsNodeDesc& other);
    PhysicsNodeDesc& operator=(const PhysicsNodeDesc& other);
    // A move hands over the shapes with the references they hold on their
    // cooked meshes; the source is left without shapes or body. Every node
    // made keeps the description read back from its actor, so this spares
    // a load of thousands of bodies a copy of each.
    PhysicsNodeDesc(PhysicsNodeDesc&& other) noexcept;
    PhysicsNodeDesc& operator=(PhysicsNodeDesc&& other) noexcept;
    // Constructs the default and reads the record.
    explicit PhysicsNodeDesc(FileReadStream& stream);
    ~PhysicsNodeDesc();

    // 1 or 2 gives the description a body (made with the defaults the first
    // time); any other kind drops it. The body, or null.
    NxBodyDesc* setBodyKind(std::int32_t kind);
    std::int32_t getBodyKind() const;
    void setDensity(float density);
    // Makes mass and density agree with the SDK's rules: exactly one of
    // them gives the mass; a body of triggers only gets mass 1.
    void checkMass();
    // True when the description has shapes and every one is a trigger.
    bool hasOnlyTriggerShapes() const;
    // 0 to 2; other values change nothing.
    void setCompartment(std::int32_t index);
    void setGlobalPose(const Matrix4& pose);
    Matrix4 getGlobalPose() const;
    // Sets the pose unless the stored one is the same to within rounding: a
    // body that has not moved keeps its pose bit for bit (the physics
    // engine's form of it loses the sign of zeros and may round the last
    // bit), so a level read and written again is unchanged.
    void updateGlobalPose(const Matrix4& pose);
    void updateGlobalPose(const NxMat34& pose);
    void setPosition(const Vector4& position);
    Vector4 getPosition() const;

    // Appends the shape; the description's material type becomes the
    // shape's material (and a body's damping follows it).
    void addShape(Ref<NxShapeDesc> shape);
    void clearShapes();

    // The add operations: one shape with the game's defaults, appended;
    // the new shape description, or null when nothing was added.
    Ref<NxShapeDesc> addBox(float halfX, float halfY, float halfZ, const Matrix4& pose,
                            std::uint16_t material, bool trigger);
    // Only the position places a sphere.
    Ref<NxShapeDesc> addSphere(float radius, const Vector4& position, std::uint16_t material, bool trigger);
    // The capsule takes the description's shape group.
    Ref<NxShapeDesc> addCapsule(float radius, float height, const Matrix4& pose, std::uint16_t material,
                                bool trigger);
    // Mesh shapes use the collision mesh the mesh keeps, cooking it the
    // first time.
    Ref<NxShapeDesc> addTriangleMesh(const Ref<PhysicsMesh>& mesh, float unused, const Matrix4& pose,
                                     bool trigger);
    // For room height fields: smooth sphere collisions.
    Ref<NxShapeDesc> addSmoothTriangleMesh(const Ref<PhysicsMesh>& mesh, float unused, const Matrix4& pose,
                                           bool trigger);
    Ref<NxShapeDesc> addConvex(const Ref<PhysicsMesh>& mesh, float unused, const Matrix4& pose, bool trigger);

    void write(FileWriteStream& stream) const;
    // Reads into a freshly constructed description. False when the record
    // holds a shape type it cannot read or is cut short (both logged).
    bool read(FileReadStream& stream);

    std::int32_t compartmentIndex = 0;
    // Carried along by copies; nothing here interprets it.
    std::uint32_t carriedWord = 0;
    NxActorDesc actorDesc;
    Ref<NxBodyDesc> body;
    std::vector<Ref<NxShapeDesc>> shapes;
    std::uint32_t shapeGroup = 1;
    Ref<BuoyancyPoints> buoyancy;
    std::uint16_t materialType = 0;
    bool createActor = false;
    // Set by read when a pose of the record placed nothing sensibly (not
    // finite, a zero or doubled axis, a bottom row other than 0, 0, 0, 1) and
    // was repaired; the object that owns the record names itself in the
    // warning.
    bool poseRepaired = false;

private:
    Ref<NxShapeDesc> addMeshShape(const Ref<PhysicsMesh>& mesh, const Matrix4& pose, bool trigger,
                                  bool convex, bool smooth);
    void releaseCookedMeshes();
    void copyFrom(const PhysicsNodeDesc& other);
    void moveFrom(PhysicsNodeDesc& other) noexcept;
};

} // namespace zv

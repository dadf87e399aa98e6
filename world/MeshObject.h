#pragma once
// Mesh objects: one mesh with a physics body. Crates, barrels and props, and
// every class built on them (doors, items, platforms, effect pieces,
// explosives, arrows).
//
// A mesh object loads the set of meshes of one model: the drawn mesh, its
// distant version ("LOW" before the extension), its collision version
// ("COL") and its ray-test version ("RAY"); the missing ones fall back to the
// drawn mesh. The collision shape of its physics body is built from the set
// in one of the shape kinds below; a placed mesh instance (the "mesh hugger")
// follows the body for the renderer. Past its LOD distance the distant mesh
// is drawn, past its cull distance nothing, and an object that falls out of
// the world (y below -250 or above 3000) deletes itself.
//
//     zv::PhysicsNodeDesc desc(1);                 // a dynamic body
//     desc.setDensity(10.0f);
//     desc.setGlobalPose(placement);
//     zv::Ref<zv::MeshObject> crate =
//         zv::MeshObject::create("base/props/crate.mesh", zv::meshShapeBox, desc);
//     if (crate) crate->addToLevel();
//
// A triangle-mesh body cannot be simulated: asked for on a dynamic
// description it makes the body static.
//
// Level record (kind 4): the object head, the u16 shape kind, a
// PhysicsNodeDesc record without shapes (they are built again from the
// meshes) and the mesh file name, zero-terminated.
//
// Main thread only.

#include <algorithm>
#include <cstdint>
#include <string>

#include "anim/Mesh.h"
#include "anim/MeshInstance.h"
#include "scene/Impostor.h"
#include "world/PhysicsObject.h"

namespace zv {

// How the collision shape is built; stored as 16 bits.
enum MeshShapeKind : std::uint16_t {
    meshShapeNone = 0,
    meshShapeConvex = 1,
    meshShapeTriangleMesh = 2,
    meshShapeBox = 3,
    meshShapeCapsule = 4,
    meshShapeSphere = 5,
};

// The meshes of one model.
struct MeshSet {
    Ref<Mesh> high;
    // The high mesh when no distant file exists.
    Ref<Mesh> low;
    // The high mesh when no collision file exists.
    Ref<Mesh> collision;
    // Chosen by the high mesh's raycast mode; may be empty.
    Ref<Mesh> ray;

    // False when the high mesh cannot be loaded.
    bool load(const std::string& name, bool loadLow, bool loadCollision, bool loadRay);
};

// The name of a model's companion mesh: "LOW", "COL" or "RAY" inserted
// before the last five characters (".mesh").
std::string meshVariantName(const std::string& name, const char* variant);

class MeshObject : public PhysicsObject {
public:
    static constexpr ObjectKind kind = 4;
    // Meshes whose world radius is above this use an impostor unless their
    // rig forbids it.
    static constexpr float impostorRadius = 19.0f;
    // Beyond these heights an object has left the world.
    static constexpr float lowestY = -250.0f;
    static constexpr float highestY = 3000.0f;

    MeshObject();
    ~MeshObject() override;

    static Ref<MeshObject> createFromLevel(FileReadStream& in);
    // A run-time object (thrown and dropped things, effect pieces) with its
    // own handle; empty on failure.
    static Ref<MeshObject> create(const std::string& meshName, std::uint16_t shapeKind, PhysicsNodeDesc desc);

    ObjectKind getKind() const override { return kind; }
    std::uint16_t getListFlags() const override;
    void setPosition(const Vector4& position) override;
    void setTransform(const Matrix4& transform) override;
    void updateLod() override;
    void updateVisible(float dt) override;
    void updateFromPhysics() override;
    // Within its cull distance the instance joins the set's meshes.
    void addToVisibleSet(VisibleSet& set) override;
    // A hit pushes a free body at the hit point along the hit's direction,
    // by no more than 130 times its mass.
    void applyDamage(DamageInfo& damage, void* extra) override;
    void addToLevel() override;
    void onAddedToLevel() override;
    bool writeLevel(FileWriteStream& out) override;
    const char* getTypeName() const override { return "Mesh"; }
    bool isSavable() const override { return true; }
    bool init(FileReadStream& in) override;
    using PhysicsObject::init;

    // Loads the set, builds the body and the instance; false (logged) when
    // the shape kind is none or the mesh, the shape or the instance fails.
    virtual bool init(const std::string& meshName, std::uint16_t shapeKind, PhysicsNodeDesc& desc);
    virtual bool initMeshHugger();
    virtual bool initPhysics(std::uint16_t shapeKind, PhysicsNodeDesc& desc);

    // Adds the collision shape of the kind to the description.
    bool initPhysicsDesc(PhysicsNodeDesc& desc, std::uint16_t shapeKind);
    // Large meshes, and those whose rig asks for it, are drawn far away as an
    // impostor picture.
    bool usesImpostor() const;
    void createImpostor();

    Ref<MeshInstance> getMeshInstance() const { return mInstance; }
    const MeshSet& getMeshSet() const { return mMeshes; }
    float getCullDistance() const { return mCullDistance; }
    float getLodDistance() const { return mLodDistance; }
    // The last distance test: drawn this frame.
    bool isInRange() const { return mInRange; }
    const Ref<Impostor>& getImpostor() const { return mImpostor; }

    // A blast's short way to the body of a plain mesh object (of this class
    // itself, not a derived one): the push record behind the key the object
    // took from its actor when it was added or last hit. Null when the hit
    // must go through applyDamage: no key yet, the actor made again since,
    // unable to take forces, or a derived class.
    const NxPushRecord* findPushRecord() const { return NxFindPushRecord(mPushKey); }
    // The impulse a hit along direction gives a free body of the mass, to
    // be applied at the hit point: the direction's length, capped at 130
    // times the mass.
    static NxVec3 pushImpulse(float mass, const Vector4& direction) {
        // One length serves the cap and the direction.
        const float length = direction.length();
        const float push = std::min(mass * 130.0f, length);
        const Vector4 along =
            length != 0.0f ? Vector4(direction.x / length, direction.y / length, direction.z / length, 0.0f)
                           : direction;
        return NxVec3(along.x * push, along.y * push, along.z * push);
    }

private:
    // Takes the actor's key when this is a plain mesh object.
    void takePushKey(const NxActor& actor);

protected:
protected:
    // The instance's current mesh: the distant one while it draws that.
    const Ref<Mesh>& currentMesh() const;
    // "<name>: " for the error lines.
    void writeNamePrefix() const;

    Ref<MeshInstance> mInstance;
    Ref<Impostor> mImpostor;
    MeshSet mMeshes;
    float mCullDistance = -1.0f;
    float mLodDistance = -1.0f;
    // False: never culled by distance when drawn.
    bool mMeshDistanceCull = true;

private:
    // Taken from the actor by a plain mesh object; an actor's node releases
    // it whenever it takes another one, so a key that still finds its
    // record names the node's actor.
    NxPushKey mPushKey;
    bool mInRange = false;
};

} // namespace zv

#pragma once
// Arrows: a physical mesh object the bow (player's or NPC's) launches.
//
// An arrow flies under the physics simulation, spinning about its shaft
// with a slight wobble and turned along its velocity (its y axis points
// back along the flight). Its first contact decides its fate:
//   - a non-player character: the arrow sticks, the character keeps it (its
//     ragdoll carries it on) and it is gone 0.15 s later;
//   - the player: it sticks and rides along with the view (a player wounded
//     in battle makes it bounce);
//   - anything else by the touched surface's material: dirt, wood, flesh,
//     glass, cloth, silent, win and head take it (it sinks in a little and
//     stays "arrow.life" seconds, riding along when the object is dynamic);
//     none, metal, water, concrete, future and unknown materials throw it
//     back: it tumbles and is gone 5 s later.
// A stuck arrow damages what it hit. Arrows never block bullets or traces.
// A contact report without points removes the arrow at the end of the
// frame. An arrow lives 10 s unless its contact says otherwise. Arrows are
// never written to level files (kind 39).
//
//     zv::Ref<zv::ArrowObject> arrow = zv::ArrowWeapon::spawnArrow(ray, speed, record);
//
// Main thread only.

#include <cstdint>

#include "character/DamageInfo.h"
#include "core/Matrix.h"
#include "core/Ref.h"
#include "world/MeshObject.h"

namespace zv {

inline constexpr const char* arrowMeshFile = "base/prop/ZUV/arrow/weaponArrow.mesh";
// Seconds an arrow lives after launch, and after a bounce.
inline constexpr float arrowFlightLifetime = 10.0f;
inline constexpr float arrowBounceLifetime = 5.0f;
// Seconds an arrow stays in a non-player character.
inline constexpr float arrowInCharacterLifetime = 0.15f;

class ArrowObject : public MeshObject {
public:
    static constexpr ObjectKind kind = 39;

    ArrowObject();
    ~ArrowObject() override;

    // A new arrow carrying the record (as an arrow's damage) with its own
    // handle, not in the level; empty when its mesh cannot be made.
    static Ref<ArrowObject> create(const DamageInfo& record);

    ObjectKind getKind() const override { return kind; }
    const char* getTypeName() const override { return "Arrow"; }
    bool isSavable() const override { return false; }
    void update(float dt) override;
    void updateFromPhysics() override;
    void onContact(NxContactPair& pair, std::uint32_t events) override;

    using MeshObject::init;
    bool init(const DamageInfo& record);
    // Fastens the arrow into a body at the point, pointing along direction.
    void stickInto(const Ref<Object>& target, const Vector4& point, const Vector4& direction);
    // A stuck arrow brought back by a saved game, in the level: fastened
    // into target at placement (relative to the target's frame), or, with
    // no target, standing at placement in the world; gone after lifetime
    // seconds. Empty when its mesh cannot be made.
    static Ref<ArrowObject> createStuck(const Ref<Object>& target, const Matrix4& placement, float lifetime);
    // Where the arrow was last drawn, in the world.
    Matrix4 drawnMatrix() const;
    // Turns the arrow along its actor's velocity, at the node's position.
    void alignToVelocity();
    // Turns the axes so that y points against d; nothing for a tiny d.
    void orient(const Vector4& d);
    // Makes localMatrix relative to the target's frame and follows it.
    void attachTo(const Ref<Object>& target);
    // The contact at point with the surface normal, against the other
    // actor (owned by owner): sticks or bounces and damages.
    void handleContact(const Vector4& point, const Vector4& normal, NxActor& otherActor, NxShape* otherShape,
                       Object& owner);

    // Whether a surface of the material throws arrows back; otherwise the
    // depth an arrow sinks in.
    static bool bouncesOff(std::uint16_t material, float& depth);
    // The velocity change of a bounce: the velocity's part along the normal
    // times -2 "arrow.bounce"; none for a zero normal.
    static Vector4 bouncePush(const Vector4& velocity, const Vector4& normal, float bounce);

    // Fields, in the order the arrow keeps them.
    bool attached = false;
    Ref<Object> attachedTo;
    DamageInfo damage;
    Matrix4 localMatrix;
    bool armed = true;
    bool bounced = false;
    std::int32_t physicsSyncs = 0;
    float spinPhase = 0.0f;
    float wobble = 0.0f;
    float spinAngle = 0.0f;
    Vector4 contactPoint;
    Vector4 contactNormal;
};

} // namespace zv

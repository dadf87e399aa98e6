// The habits that ask the world: ray-cast movement, rain around the camera,
// self-shadowing against the sun and particles with physics bodies.

#include <algorithm>
#include <cmath>

#include "core/QuaternionMatrix.h"
#include "anim/Mesh.h"
#include "core/LogChannel.h"
#include "effects/PHabit.h"
#include "effects/PHabit_local.h"
#include "effects/PSystem.h"
#include "physics/PhysicsNode.h"
#include "physics/PhysicsNodeDesc.h"
#include "physics/PhysicsWorld.h"
#include "physics/Raycast.h"
#include "render/Material.h"
#include "render/RenderGlobals.h"

namespace zv {

using namespace habit;

namespace {

// Everything a flying particle may strike.
constexpr std::uint32_t particleHitGroups = 0x816BA;
// Static level geometry, for roofs over the rain.
constexpr std::uint32_t roofGroups = 2;
// A step longer than this would let particles tunnel through thin walls.
constexpr float longestRaycastStep = 0.1f;

// 0 stays 0, so in PHabitRainSpawn a drop level with the camera on an axis gets no offset there.
float sign(float v) {
    return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f);
}

} // namespace

// Moves particles like PHabitMove but stops them where a ray hits. Rays are costly, so in an
// update only one particle in Interleave casts one and the others move on unchecked; each ray
// reaches far enough ahead to cover that gap.
bool PHabitRaycastMove::update(PSystem& s, float dt) {
    if (dt <= 0.0f || !present(s.positions, s.velocities))
        return true;
    // With Interleave 4, particles 0, 4 and 8 cast at turn 0, and 1, 5 and 9 at turn 1.
    turn = (turn + 1) % Interleave;
    const float step = std::min(dt, longestRaycastStep);
    for (std::uint32_t i = 0; i < s.Count; ++i) {
        if (!s.isLive(i))
            continue;
        Vector3& p = s.positions[i];
        Vector3& v = s.velocities[i];
        if (s.isNewborn(i))
            addScaled(p, v, s.ageOf(i));
        if (s.flags[i] & ParticleStuck)
            continue;
        const float speed = toVector4(v).length();
        // Without speed there is no ray direction, and the division below would be by zero.
        if (speed <= 0.0f)
            continue;
        NxRaycastHit hit;
        bool struck = false;
        if (static_cast<std::int32_t>(i % static_cast<std::uint32_t>(Interleave)) == turn) {
            // Long enough to cover the updates until this particle's next turn.
            const Ray ray(Vector4(p.x, p.y, p.z, 1.0f), Vector4(v.x / speed, v.y / speed, v.z / speed, 0.0f));
            // Step 0.05, speed 10 and Interleave 4 give 0.05 x 10 x 4 x 1.05 = 2.1 units, a little
            // past the next turn.
            struck = raycastClosestShapeWithin(hit, ray, step * speed * static_cast<float>(Interleave) * 1.05f,
                                               particleHitGroups, NX_RAYCAST_IMPACT, NX_ALL_SHAPES);
        }
        if (!struck) {
            addScaled(p, v, step);
        } else if (DieOnImpact) {
            s.killParticle(i);
        } else {
            // The particle goes straight to the point of impact. The flag is needed besides the
            // zero velocity, as habits such as gravity may speed it up again.
            p = Vector3(hit.worldImpact.x, hit.worldImpact.y, hit.worldImpact.z);
            v = Vector3(0.0f, 0.0f, 0.0f);
            s.flags[i] |= ParticleStuck;
        }
    }
    return true;
}

bool PHabitRaycastMove::parseKey(const std::string& key, std::istream& in) {
    if (key == "Interleave") {
        if (!readValue(in, Interleave))
            return false;
        // Every particle must get a turn; 0 would divide by zero.
        if (Interleave < 1) {
            warningLog.write("ParticleHabit: \"Interleave\" of ", Interleave, " in \"", getTypeName(),
                             "\" block taken as 1\n");
            Interleave = 1;
        }
        return true;
    }
    return key == "DieOnImpact" && readValue(in, DieOnImpact);
}

bool PHabitRaycastMove::writeKeys(std::ostream& out) const {
    writeKey(out, "Interleave", Interleave);
    writeKey(out, "DieOnImpact", DieOnImpact);
    return true;
}

// Keeps rain around the camera: a drop that leaves the horizontal circle of Radius is carried to
// the other side at the same height.
bool PHabitRainSpawn::update(PSystem& s, float) {
    if (!present(s.positions))
        return true;
    const Vector4 c = *getCameraPosition();
    const float r2 = Radius * Radius;
    for (std::uint32_t i = 0; i < s.Count; ++i) {
        if (!s.isLive(i))
            continue;
        Vector3& p = s.positions[i];
        float dx = p.x - c.x, dz = p.z - c.z;
        bool moved = false;
        // With the camera at 0 and Radius 10, a drop at 11 lands at 11 - 20.9 = -9.9, inside
        // again. One farther out than Radius / 0.9 is still outside and comes nearer by a tenth
        // each time.
        if (dx * dx + dz * dz > r2) {
            // Back in on the far side of the camera at 0.9 of the distance.
            p.x -= 1.9f * dx;
            p.z -= 1.9f * dz;
            // The ray's offset below needs the new side, not the old one.
            dx = p.x - c.x;
            dz = p.z - c.z;
            moved = true;
        }
        // Only drops at a new place are tested, since each test costs a ray.
        if (!Ceiling || !(moved || s.isNewborn(i)))
            continue;
        NxRaycastHit hit;
        // The ray starts at camera height, 1.5 units nearer the camera on each axis, and looks
        // straight up; a static shape above kills the drop.
        const Ray up(Vector4(p.x - sign(dx) * 1.5f, c.y, p.z - sign(dz) * 1.5f, 1.0f), Vector4(0.0f, 1.0f, 0.0f, 0.0f));
        if (raycastClosestShape(hit, up, roofGroups, NX_RAYCAST_SHAPE, NX_STATIC_SHAPES))
            s.killParticle(i);
    }
    return true;
}

bool PHabitRainSpawn::parseKey(const std::string& key, std::istream& in) {
    if (key == "Radius")
        return readValue(in, Radius);
    if (key == "Ceiling") {
        // Ceiling takes no value: the key alone turns it on.
        Ceiling = true;
        return true;
    }
    return false;
}

bool PHabitRainSpawn::writeKeys(std::ostream& out) const {
    writeKey(out, "Radius", Radius);
    writeSwitch(out, "Ceiling", Ceiling);
    return true;
}

// Estimates how much the other particles shade each one, from all around (ambient) and towards the
// sun (direct). Each pass compares all pairs, so the cost grows with the square of Count. Colours
// are only read; the results go to occlusion.
bool PHabitOcclusion::update(PSystem& s, float) {
    if (!(Ambient || Direct) || !present(s.colors, s.occlusion, s.positions, s.sizes))
        return true;
    Vector4 light = getLightDirection()->negated();
    light.w = 0.0f;
    light = normalised(light);
    // The sums are weighted by the stored occlusion, so a shaded particle casts less shade itself,
    // and more passes let this spread. Values change in place: later particles in a pass see the
    // new values of earlier ones.
    for (std::int32_t pass = 0; pass < Passes; ++pass) {
        for (std::uint32_t l = 0; l < s.Count; ++l) {
            if (!s.isLive(l))
                continue;
            float ambient = 0.0f, direct = 0.0f;
            const Vector4 here = toVector4(s.positions[l]);
            for (std::uint32_t i = 0; i < s.Count; ++i) {
                if (i == l || !s.isLive(i))
                    continue;
                const Vector4 v = toVector4(s.positions[i]) - here;
                const float dist = v.length();
                // A burst spawns at one point: coincident particles say
                // nothing about direction.
                if (dist < 1e-6f)
                    continue;
                const Vector4 n = v / dist;
                const float alpha = s.colors[i].a / 255.0f;
                if (Ambient) {
                    const float r = std::fabs(s.sizes[i].left) * 0.5f;
                    if (r < 0.01f)
                        continue;
                    // The share of the surrounding sphere covered by a disc of radius r at
                    // distance dist: r 1 at distance 1 gives (1 - 0.707) x 0.5, about 0.146.
                    const float c = (1.0f - dist / std::sqrt(r * r + dist * dist)) * 0.5f * alpha * AmbientMult;
                    // Blockers overhead count most: the weight is 2.2 straight above and 1.2 at or
                    // below the particle's level.
                    ambient += (1.0f - s.occlusion[i].ambient) * (std::max(n.y + 1.0f, 1.0f) + 0.2f) * c;
                }
                if (Direct) {
                    const float k = dot(n, light);
                    // Only blockers on the sun's side count. DirectExp narrows the beam: k 0.5
                    // with exponent 4 leaves 0.0625.
                    if (k > 0.0f)
                        direct += std::pow(k, DirectExp) * alpha * DirectMult * (1.0f - s.occlusion[i].direct);
                }
            }
            // Many neighbours can add up past 1; the clamp keeps 1 - occlusion from going negative
            // in later sums.
            if (Ambient)
                s.occlusion[l].ambient = std::clamp(ambient, 0.0f, 1.0f);
            if (Direct)
                s.occlusion[l].direct = std::clamp(direct, 0.0f, 1.0f);
        }
    }
    return true;
}

bool PHabitOcclusion::parseKey(const std::string& key, std::istream& in) {
    if (key == "Passes")
        return readValue(in, Passes);
    if (key == "DirectExp")
        return readValue(in, DirectExp);
    if (key == "DirectMult")
        return readValue(in, DirectMult);
    if (key == "AmbientMult")
        return readValue(in, AmbientMult);
    if (key == "Ambient" || key == "Direct") {
        (key == "Ambient" ? Ambient : Direct) = true;
        return true;
    }
    return false;
}

bool PHabitOcclusion::writeKeys(std::ostream& out) const {
    writeKey(out, "Passes", Passes);
    writeKey(out, "DirectExp", DirectExp);
    writeKey(out, "DirectMult", DirectMult);
    writeKey(out, "AmbientMult", AmbientMult);
    writeSwitch(out, "Ambient", Ambient);
    writeSwitch(out, "Direct", Direct);
    return true;
}

namespace {

// Body flags of a particle body.
constexpr std::uint32_t frozenRotation = NX_BF_FROZEN_ROT_X | NX_BF_FROZEN_ROT_Y | NX_BF_FROZEN_ROT_Z;
// Collision groups of particle bodies that do and do not hit each other.
constexpr std::uint32_t collidingParticleGroup = 1;
constexpr std::uint32_t particleGroup = 21;
// Force commands: a plain force, and a torque.
constexpr std::uint32_t forceKindForce = 0;
constexpr std::uint32_t forceKindTorque = 3;

// A dynamic body with one sphere of radius 1 at its origin.
PhysicsNodeDesc makeParticleBody() {
    PhysicsNodeDesc desc(1);
    // configureBody replaces this radius with one taken from the particle's size.
    desc.addSphere(1.0f, Vector4(0.0f, 0.0f, 0.0f, 1.0f), 0, false);
    return desc;
}

} // namespace

PHabitPhysicsMove::PHabitPhysicsMove() = default;
PHabitPhysicsMove::~PHabitPhysicsMove() = default;

namespace {

// Fits a body description to the habit's settings and one particle's size. It serves new and
// reused bodies alike, so each flag is cleared as well as set; otherwise a reused body would keep
// an old setting.
void configureBody(const PHabitPhysicsMove& h, PhysicsNodeDesc& desc, float size, std::int32_t madeOf,
                   const Vector4& offset) {
    if (desc.body.isValid()) {
        NxBodyDesc& body = *desc.body;
        body.flags = h.Rotation ? body.flags & ~frozenRotation : body.flags | frozenRotation;
        body.flags = h.Gravity ? body.flags & ~NX_BF_DISABLE_GRAVITY : body.flags | NX_BF_DISABLE_GRAVITY;
        body.angularDamping = getMaterialAngularDamping(static_cast<std::int16_t>(madeOf));
        body.linearDamping = getMaterialLinearDamping(static_cast<std::int16_t>(madeOf));
    }
    desc.shapeGroup = h.ParticleCollision ? collidingParticleGroup : particleGroup;
    for (Ref<NxShapeDesc>& shape : desc.shapes) {
        if (shape.isNull())
            continue;
        shape->shapeFlags =
            h.Raytracable ? shape->shapeFlags & ~NX_SF_DISABLE_RAYCASTING : shape->shapeFlags | NX_SF_DISABLE_RAYCASTING;
        shape->materialIndex = static_cast<std::uint16_t>(madeOf);
        // The mesh's centre is scaled with the particle: 0.5 at size 2 becomes 1.
        shape->localPose.t = NxVec3(offset.x * size, offset.y * size, offset.z * size);
        // The type test makes the cast valid. The floor of 0.01 still gives a sphere where size is
        // 0, as it is without a sizes array.
        if (shape->getType() == NX_SHAPE_SPHERE)
            static_cast<NxSphereShapeDesc&>(*shape).radius = std::max(size * h.radiusFactor, 0.01f);
    }
}

} // namespace

// Slot i of nodes belongs to particle i. A body is made at the slot's first birth, switched off at
// death and set up again for the next birth. After its birth update a particle takes its position
// from the body, so physics decides where it goes.
bool PHabitPhysicsMove::update(PSystem& s, float dt) {
    if (!present(s.positions, s.velocities))
        return true;
    if (nodes.size() < s.Count)
        nodes.resize(s.Count);
    // Without a mesh, bodies use material 0 and stay centred on the particle.
    std::int32_t madeOf = 0;
    Vector4 offset(0.0f, 0.0f, 0.0f, 0.0f);
    if (const Mesh* mesh = s.getMesh().get()) {
        if (mesh->getChunkCount() > 0 && mesh->chunk(0).material.isValid())
            madeOf = mesh->chunk(0).material->getMadeOf();
        offset = mesh->getSphereCentre();
    }
    for (std::uint32_t i = 0; i < s.Count; ++i) {
        Ref<PhysicsNode>& node = nodes[i];
        Vector3& p = s.positions[i];
        Vector3& v = s.velocities[i];
        if (!s.isLive(i)) {
            if (node.isValid() && node->getActor())
                node->setEnabled(false);
            continue;
        }
        if (s.isNewborn(i)) {
            addScaled(p, v, s.ageOf(i));
            const float size = s.sizes.exists() ? std::fabs(s.sizes[i].left) : 0.0f;
            if (node.isValid()) {
                // A reused body's description is changed between hibernate and wake; keep that
                // order.
                node->hibernate();
                configureBody(*this, node->getDesc(), size, madeOf, offset);
                node->wake();
            } else {
                PhysicsNodeDesc desc = makeParticleBody();
                configureBody(*this, desc, size, madeOf, offset);
                node = PhysicsNode::create(desc);
                // If no body could be made the slot stays empty, and the null check further down
                // skips the particle until the next birth here tries again.
                if (node.isNull())
                    continue;
            }
            node->setEnabled(true);
            Matrix4 pose;
            // Starting from identity drops the turn a reused body may still have.
            pose.setIdentity();
            pose.setTranslation(p);
            node->setGlobalPose(pose);
            if (NxActor* actor = node->getActor())
                actor->setLinearVelocity(NxVec3(v.x, v.y, v.z));
            if (Rotation && s.spins.exists()) {
                ForceCommand spin;
                spin.kind = forceKindTorque;
                spin.mode = NX_VELOCITY_CHANGE;
                // The strength follows spins[i], so a habit that draws the spins must run before
                // this one to have an effect at birth.
                spin.vector = globalRandom.rangeVector(Vector4(-1.0f, -1.0f, -1.0f, 0.0f),
                                                       Vector4(1.0f, 1.0f, 1.0f, 0.0f)) *
                              s.spins[i];
                node->addForce(spin, true);
            }
            continue;
        }
        if (node.isNull())
            continue;
        node->trackMovement();
        // Here the particle's velocity leads and the body follows. The pull is the velocity that
        // closes the gap in one physics step: 0.1 units with a step of 0.02 give 5 units per
        // second.
        if (Kinematic && dt > 0.0f) {
            addScaled(p, v, dt);
            const Vector4 at = node->getPosition();
            ForceCommand pull;
            pull.kind = forceKindForce;
            pull.mode = NX_VELOCITY_CHANGE;
            pull.vector = Vector4(p.x - at.x, p.y - at.y, p.z - at.z, 0.0f) / getAveragePhysicsStep();
            node->addForce(pull, false);
        }
        // The body's place replaces the target computed above, so whatever holds the body back
        // holds the particle too.
        const Vector4 at = node->getPosition();
        p = Vector3(at.x, at.y, at.z);
        // Without Kinematic the simulation owns the velocity, and other habits see what collisions
        // made of it. With it v stays as it is, since it steers the body.
        if (!Kinematic)
            if (NxActor* actor = node->getActor()) {
                const NxVec3 velocity = actor->getLinearVelocity();
                v = Vector3(velocity.x, velocity.y, velocity.z);
            }
        if (s.orientations.exists()) {
            Quaternion q;
            if (Rotation) {
                q = matrixToQuaternion(node->getGlobalPose());
                const float length = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
                if (length > 0.0f)
                    q = {q.w / length, q.x / length, q.y / length, q.z / length};
            }
            s.orientations[i] = q;
        }
        node->applyQueuedForces();
    }
    return true;
}

// Unlike Ceiling, these switches need a value after the key. radiusFactor has no key here and is
// not written.
bool PHabitPhysicsMove::parseKey(const std::string& key, std::istream& in) {
    static const struct {
        const char* key;
        bool PHabitPhysicsMove::*value;
    } switches[] = {{"ParticleCollision", &PHabitPhysicsMove::ParticleCollision},
                    {"Rotation", &PHabitPhysicsMove::Rotation},
                    {"Gravity", &PHabitPhysicsMove::Gravity},
                    {"Kinematic", &PHabitPhysicsMove::Kinematic},
                    {"Raytracable", &PHabitPhysicsMove::Raytracable}};
    for (const auto& entry : switches)
        if (key == entry.key)
            return readValue(in, this->*entry.value);
    return false;
}

bool PHabitPhysicsMove::writeKeys(std::ostream& out) const {
    writeKey(out, "ParticleCollision", ParticleCollision);
    writeKey(out, "Rotation", Rotation);
    writeKey(out, "Gravity", Gravity);
    writeKey(out, "Kinematic", Kinematic);
    writeKey(out, "Raytracable", Raytracable);
    return true;
}

// Settings reach a body only at a birth, so the old bodies are dropped; update grows the list
// again and births fill it.
bool PHabitPhysicsMove::finishParse() {
    nodes.clear();
    return true;
}

bool PHabitPhysicsMove::copyTo(PHabit& target) const {
    // The cast gives null for another kind of habit, and the copy is refused.
    auto* copy = dynamic_cast<PHabitPhysicsMove*>(&target);
    if (!copy)
        return false;
    copy->ParticleCollision = ParticleCollision;
    copy->Rotation = Rotation;
    copy->Gravity = Gravity;
    copy->Kinematic = Kinematic;
    copy->Raytracable = Raytracable;
    copy->radiusFactor = radiusFactor;
    // nodes is left out, as shared references would have two habits driving the same bodies.
    return true;
}

} // namespace zv

/*
 * Turns a posed, skinned character into jointed physics bodies, lets them fall and settle, then
 * bakes the result into a still mesh. create builds bodies and joints from the skeleton; update
 * runs the countdowns that loosen the joints, put the bodies to sleep and at last call freeze,
 * which drops bodies and model. A level record comes in through init, which ends in the same
 * create. All instances share one live count, which shortens some of their timers when many are
 * about. An empty bones list marks a ragdoll without physics, and many methods branch on it.
 */
#include "character/RagdollObject.h"

#include <algorithm>
#include <cmath>

#include "anim/RagdollAnimator.h"
#include "anim/Skeleton.h"
#include "character/AnimatedCharacter.h"
#include "character/BoneObject.h"
#include "character/RagdollRecord.h"
#include "core/ConsoleVariable.h"
#include "core/LogChannel.h"
#include "core/Stream.h"
#include "effects/Impacts.h"
#include "effects/PSystem.h"
#include "physics/JointFile.h"
#include "physics/MeshCooking.h"
#include "physics/PhysicsNode.h"
#include "physics/PhysicsWorld.h"
#include "physics/Raycast.h"
#include "render/LevelOfDetail.h"
#include "render/RenderGlobals.h"
#include "scene/VisibleSet.h"
#include "weapon/ArrowObject.h"
#include "world/ObjectFactory.h"

namespace zv {

RagdollSettings ragdollSettings;

namespace {

// Raised by the constructor and lowered in releaseBones, so a frozen ragdoll no longer counts
// although its object and mesh are still there.
std::int32_t liveRagdolls = 0;

// Level bodies from this version on carry the description name.
constexpr int descriptionVersion = 37;

// Falls below this many seconds per frame a sleeping ragdoll waits out its
// rigor; a longer frame freezes it at once.
constexpr float longFrame = 0.06f;

// Left squared to save the root, so it must be compared with squared limits, as updateLod does.
// The w parts are ignored.
float cameraDistanceSquared(const Vector4& p) {
    const Vector4* eye = getCameraPosition();
    const float dx = p.x - eye->x, dy = p.y - eye->y, dz = p.z - eye->z;
    return dx * dx + dy * dy + dz * dz;
}

// Mass and mass-space inertia of a body by its bone's name; mass 0 leaves
// the description's density to give it.
void massForBone(const std::string& name, float& mass, float& inertia) {
    // The names are matched as substrings and the first match wins, so a prefix or suffix such as
    // a side makes no difference. A bone called "LeftKnee" gets mass 0 and inertia 10, and create
    // then gives it density 23 instead of a mass.
    if (name.find("SpineBase") != std::string::npos || name.find("Neck2") != std::string::npos) {
        mass = 30.0f;
        inertia = 20.0f;
    } else if (name.find("NeckMid") != std::string::npos) {
        mass = 5.0f;
        inertia = 10.0f;
    } else if (name.find("NeckBase") != std::string::npos) {
        mass = 30.0f;
        inertia = 20.0f;
    } else if (name.find("Knee") != std::string::npos) {
        mass = 0.0f;
        inertia = 10.0f;
    } else {
        mass = 10.0f;
        inertia = 3.0f;
    }
}

} // namespace

// Every constructor calls this, and the flag lets just the first call bind. The variables point
// straight into ragdollSettings: a change to the two removal times acts on ragdolls already lying
// there, while the limp and rigor times are copied into timers by create and affect later ones.
void bindRagdollVariables() {
    static bool bound = false;
    if (bound)
        return;
    bound = true;
    RagdollSettings& s = ragdollSettings;
    static auto a = bindConsoleVariable("ragdoll.sleep.time", &s.sleepTime);
    static auto b = bindConsoleVariable("ragdoll.limp.time", &s.limpTime);
    static auto c = bindConsoleVariable("ragdoll.rigormortis.time", &s.rigorMortisTime);
    static auto d = bindConsoleVariable("ragdoll.time", &s.time);
    static auto e = bindConsoleVariable("ragdoll.hardtime", &s.hardTime);
}

RagdollObject::RagdollObject() {
    bindRagdollVariables();
    ++liveRagdolls;
    makeUniqueName();
}

RagdollObject::~RagdollObject() {
    releaseBones();
    joints.clear();
    animator.reset();
}

std::int32_t RagdollObject::getLiveCount() {
    return liveRagdolls;
}

std::uint16_t RagdollObject::getListFlags() const {
    if (!startDead)
        return 4;
    // 140 is 12 plus 128, so among ragdolls that start dead, having no bodies changes a single
    // bit.
    return bones.empty() ? 140 : 12;
}

Matrix4 RagdollObject::getTransform() const {
    // The front bone stands for the whole ragdoll: create puts a bone without a bodied ancestor at
    // the front. Once the bodies are gone the stored transform takes over, which freeze has filled
    // in beforehand.
    if (!bones.empty() && bones.front().isValid())
        return bones.front()->getTransform();
    return transform;
}

Vector4 RagdollObject::getPosition() const {
    return getTransform().column(3);
}

void RagdollObject::setPosition(const Vector4& position) {
    if (!bones.empty() && bones.front().isValid()) {
        // Moves the front body and leaves the others where they are; the stored transform is not
        // touched while bodies exist.
        bones.front()->setPosition(position);
        return;
    }
    // Elements 12 to 14 are the translation column, the same one getPosition reads as column 3.
    transform.M[12] = position.x;
    transform.M[13] = position.y;
    transform.M[14] = position.z;
}

void RagdollObject::setTransform(const Matrix4& m) {
    if (!bones.empty() && bones.front().isValid())
        bones.front()->setTransform(m);
    else
        transform = m;
}

// Adds v to the velocity each body already has rather than replacing it, so the bodies keep their
// motion relative to one another. Bodies without an actor are passed over.
void RagdollObject::setVelocity(const Vector4& v) {
    for (const Ref<BoneObject>& bone : bones) {
        NxActor* actor = bone.isValid() && bone->getPhysicsNode().isValid() ? bone->getPhysicsNode()->getActor() : nullptr;
        if (!actor)
            continue;
        const NxVec3 now = actor->getLinearVelocity();
        actor->setLinearVelocity(NxVec3(now.x + v.x, now.y + v.y, now.z + v.z));
    }
}

Ref<RagdollObject> RagdollObject::createFromCharacter(const Ref<AnimatedCharacter>& character) {
    if (character.isNull())
        return {};
    Ref<RagdollObject> ragdoll(new RagdollObject);
    // The handle has to be set before initFromCharacter, because create locks mSelf to make the
    // ragdoll the owner of its bones.
    ragdoll->setHandle(ragdoll);
    if (!ragdoll->initFromCharacter(*character)) {
        ragdoll.deleteObject();
        return {};
    }
    return ragdoll;
}

bool RagdollObject::initFromCharacter(AnimatedCharacter& c) {
    guyDesc = c.getGuyDesc();
    skeletonName = guyDesc.isValid() ? guyDesc->skeleton : std::string();
    meshInstance = c.getMeshInstance();
    skinnedModel = c.getSkinnedModel();
    // create places the bodies from the world matrices of the pose, so these must be current
    // before it runs.
    if (skinnedModel.isValid() && skinnedModel->getPose().isValid())
        skinnedModel->getPose()->updateWorldTransforms();
    if (!create(meshInstance, skinnedModel, true))
        return false;
    // Set after create, whose updateFromPhysics writes centre from the front body and would
    // overwrite an earlier value.
    centre = c.centre;
    radius = c.radius * 1.3f;
    // Reached only when create has succeeded, so after a failure the character has not been told
    // to release its model.
    c.releaseModel();
    return true;
}

// Sets the timers, takes over mesh and model and, if bodies are wanted, builds one body per
// skeleton bone that has a shape, joins them and lets them drive the pose. Without bodies it stops
// after the shared setup, and bones stays empty. False means the skeleton did not fit or a body or
// joint could not be made; the bones made so far have then been deleted.
bool RagdollObject::create(const Ref<MeshInstance>& mesh, const Ref<SkinnedModel>& model, bool withBodies) {
    const std::int32_t n = liveRagdolls;
    const RagdollSettings& s = ragdollSettings;
    // The count already includes this ragdoll, since the constructor raised it. With 3 alive the
    // sleep time is doubled, with 4 to 6 it is half as long again, and from 7 on it is the plain
    // setting.
    sleepTimer = s.sleepTime * (n <= 3 ? 2.0f : (n <= 6 ? 1.5f : 1.0f));
    limpTimer = n > 10 ? 0.0f : s.limpTime;
    rigorTimer = s.rigorMortisTime;

    meshInstance = mesh;
    skinnedModel = model;
    Matrix4 t;
    if (meshInstance.isValid()) {
        // The old placement is kept in t before the instance goes to the identity. The bodies are
        // placed through t below; reading the instance's matrix after the move would put them all
        // around the origin.
        t = meshInstance->world;
        meshInstance->previousWorld = meshInstance->world;
        meshInstance->moveTo(Matrix4());
    }
    detailLevel = 0;
    bloodPainted = skinnedModel.isValid() && skinnedModel->getMesh().isValid() &&
                   skinnedModel->getMesh()->hasVertexColors();
    pose = skinnedModel.isValid() ? skinnedModel->getPose() : Ref<Pose>();
    if (!withBodies) {
        updateFromPhysics();
        return true;
    }
    Skeleton* skeleton = pose.isValid() ? pose->skeleton() : nullptr;
    // The loops below index the pose by skeleton bone number, so a pose with fewer bones than the
    // skeleton would be read past its end.
    if (!skeleton || skeleton->boneCount() == 0 || pose->boneCount() < skeleton->boneCount()) {
        errorLog.write("Invalid skeleton passed to RagdollObject::create()\n");
        return false;
    }
    const std::uint16_t count = skeleton->boneCount();
    Ref<Pose> bind = skinnedModel->getBindPose();
    // A bind pose shorter than the skeleton is replaced by the skeleton's own for the same reason.
    if (bind.isNull() || bind->boneCount() < count)
        bind = skeleton->bindPose();
    std::vector<Matrix4> a(count), aInv(count);
    for (std::uint16_t i = 0; i < count; ++i) {
        a[i] = bind->bone(i).world;
        aInv[i] = a[i];
        aInv[i].invertAffine();
    }
    // One description serves all the bodies in turn. Pose, shape, density, mass and inertia are
    // set afresh for every bone, and clearShapes keeps the shape of the previous bone out of the
    // next body.
    PhysicsNodeDesc desc(1);
    desc.setDensity(23.0f);
    desc.shapeGroup = 10;
    desc.createActor = true;

    std::vector<Ref<BoneObject>> made(count);
    const float step = getLastPhysicsStep();
    for (std::uint16_t i = 0; i < count; ++i) {
        Matrix4 place;
        // Bone matrices are relative to the mesh instance, so t in front brings them into the
        // level.
        Matrix4::multiply(place, t, pose->bone(i).world);
        desc.setGlobalPose(place);
        desc.clearShapes();
        Ref<NxShapeDesc> body = skeleton->getBoneBody(i);
        // A bone without a shape gets no body and leaves its slot in made null; the joint loop
        // below has to skip such gaps.
        if (body.isNull())
            continue;
        desc.addShape(body);
        desc.setCompartment(2);
        float mass = 0.0f, inertia = 3.0f;
        massForBone(skeleton->getBoneName(i), mass, inertia);
        // A body's mass comes from its own value or from the density, never
        // both.
        desc.actorDesc.density = mass > 0.0f ? 0.0f : 23.0f;
        if (desc.body.isValid()) {
            desc.body->mass = mass;
            desc.body->massSpaceInertia = NxVec3(inertia, inertia, inertia);
        }
        const BoneSphere sphere = skeleton->getBoneBounds(i);
        Ref<BoneObject> bone = BoneObject::create(i, desc, sphere.centre, sphere.radius);
        if (bone.isNull()) {
            errorLog.write("Could not create bone object for bone ", skeleton->getBoneName(i), "!\n");
            for (Ref<BoneObject>& m : made)
                if (m.isValid())
                    m.deleteObject();
            return false;
        }
        // Carries the animation's motion over into the body, so that a character killed while
        // running falls forward instead of dropping on the spot. The bone's last movement divided
        // by the physics step is a speed: 0.1 units in a step of 0.02 seconds gives 5 units per
        // second. Without a step there is nothing to divide by.
        if (!startDead && step > 0.0f && bone->getPhysicsNode().isValid()) {
            Vector4 d = pose->bone(i).getWorldDelta();
            // With w at 0 the matrix turns the movement but does not add its translation.
            d.w = 0.0f;
            d = Vector4::transformed(t, d);
            d.w = 0.0f;
            ForceCommand push;
            push.vector = d / step;
            push.kind = 0;
            // A velocity change acts without regard to mass, so heavy and light bodies get the
            // same speed.
            push.mode = NX_VELOCITY_CHANGE;
            bone->getPhysicsNode()->addForce(push, false);
        }
        made[i] = bone;
    }
    for (std::uint16_t i = 0; i < count; ++i) {
        if (made[i].isNull())
            continue;
        std::int16_t p = skeleton->bone(i).parent;
        // Climbs past ancestors that have no body. If bone 7 hangs on 6, which has none, and 6
        // hangs on 5, then 7 is joined to 5. Running out of parents ends the climb with p below 0,
        // and the bone counts as a root.
        while (p >= 0 && p < count && made[static_cast<std::size_t>(p)].isNull())
            p = skeleton->bone(static_cast<std::uint32_t>(p)).parent;
        if (p >= 0 && p < count) {
            Ref<NxJointDesc> jointDesc = skeleton->getBoneJoint(i);
            if (jointDesc.isValid()) {
                Matrix4 frame0;
                // The joint frame comes from the bind pose, not from the pose at death, so it is
                // the same whatever the character was doing.
                Matrix4::multiply(frame0, a[static_cast<std::size_t>(p)], aInv[i]);
                Ref<Joint> joint = Joint::createWithFrames(*jointDesc, made[static_cast<std::size_t>(p)]->getPhysicsNode(),
                                                           made[i]->getPhysicsNode(), frame0, Matrix4());
                if (joint.isNull()) {
                    // Joints and the bones list let go first, then the bodies are deleted through
                    // made, which also holds those not yet moved into bones.
                    joints.clear();
                    bones.clear();
                    for (Ref<BoneObject>& m : made)
                        if (m.isValid())
                            m.deleteObject();
                    return false;
                }
                joints.push_back(joint);
            }
            bones.push_back(made[i]);
        } else {
            // A root goes to the front because getTransform, setPosition and setTransform treat
            // the front bone as the ragdoll's own place.
            bones.insert(bones.begin(), made[i]);
        }
    }
    // Bones with a parent but no body have nothing to drive them, so they take the skeleton's own
    // bone in place of the last animated one.
    for (std::uint16_t i = 1; i < count; ++i)
        if (skeleton->bone(i).parent >= 0 && skeleton->getBoneBody(i).isNull())
            pose->bone(i).copyFrom(skeleton->bone(i));
    animator = RagdollAnimator::create(&bones);
    // The old animation channels go, so that the bodies alone drive the pose. The update with zero
    // time then poses the model from them at once.
    skinnedModel->mixer.clear();
    skinnedModel->mixer.addChannel(animator);
    skinnedModel->update(0.0f, true);
    // Gives an owner only if setHandle was called on this object before; the functions here that
    // lead to create do so.
    Ref<RagdollObject> self = WeakRef<RagdollObject>(mSelf.block()).lock();
    for (const Ref<BoneObject>& bone : bones)
        bone->setOwner(self);
    updateFromPhysics();
    return true;
}

void RagdollObject::releaseBones() {
    // freeze and the destructor both come here, and the flag keeps the second call from lowering
    // the count again.
    if (countsActive) {
        countsActive = false;
        --liveRagdolls;
    }
    for (Ref<BoneObject>& bone : bones) {
        if (bone.isNull())
            continue;
        // The owner link is cut before the bone is taken out and deleted, so the bone no longer
        // refers to this ragdoll while it goes.
        bone->owner.reset();
        bone->removeFromLevel();
        bone.deleteObject();
    }
    bones.clear();
}

// Ends the physics for good: the mesh keeps its last skinned shape, and bodies, joints, model,
// animator and effect are let go. mesh and pose stay, which is what writeLevel needs to save a
// frozen ragdoll. After this update only counts rigorTimer down.
void RagdollObject::freeze() {
    // Must come before releaseBones, since getTransform reads the front body while there is one.
    transform = getTransform();
    releaseBones();
    joints.clear();
    mDeleteFlag = false;
    if (meshInstance.isValid() && skinnedModel.isValid()) {
        // Both mesh levels are skinned once more while the model still exists. updateLod can
        // switch between them later, and a level skipped here would show an older pose.
        meshInstance->flags |= MeshInstance::useLowMesh;
        skinnedModel->updateSkin();
        meshInstance->flags &= ~MeshInstance::useLowMesh;
        skinnedModel->updateSkin();
    }
    if (skinnedModel.isValid())
        skinnedModel->mixer.clear();
    if (meshInstance.isValid())
        meshInstance->flags |= MeshInstance::noVelocity;
    effect.reset();
    skinnedModel.reset();
    animator.reset();
}

void RagdollObject::updateEffect(float dt) {
    if (effect.isNull())
        return;
    if (effect->isFinished()) {
        effect.reset();
        return;
    }
    if (effect->active) {
        // The system rises from below the body's frame.
        Matrix4 at = getTransform();
        at.M[13] -= 4.0f;
        effect->setTransform(at);
        effect->update(dt, true);
    }
    if (effectTimer > 0.0f) {
        effectTimer -= dt;
        if (effectTimer <= 0.0f)
            effect->activate();
    }
}

// Runs the life of the bodies in order: limp, asleep, stiff, frozen. The sleep countdown runs
// while the bodies are awake, and rigorTimer while they sleep. Waking does not reset rigorTimer,
// so time already slept still counts towards the freeze.
void RagdollObject::update(float dt) {
    if (bones.empty()) {
        // Keeps running below 0 after the freeze, because updateVisible measures from it how long
        // the ragdoll has been lying there.
        rigorTimer -= dt;
        return;
    }
    if (limpTimer > 0.0f) {
        limpTimer -= dt;
        if (limpTimer <= 0.0f)
            for (const Ref<Joint>& joint : joints)
                if (joint.isValid()) {
                    // Happens once, when the timer crosses 0. The joints hold some stiffness until
                    // then, and rebuild follows the change to each joint.
                    joint->disableSprings();
                    joint->rebuild();
                }
    }
    bool fellAsleep = false;
    if (sleepTimer > 0.0f) {
        sleepTimer -= dt;
        if (sleepTimer <= 0.0f && !asleep) {
            asleep = true;
            fellAsleep = true;
            for (const Ref<BoneObject>& bone : bones)
                if (bone.isValid() && bone->getPhysicsNode().isValid() && bone->getPhysicsNode()->getActor())
                    bone->getPhysicsNode()->getActor()->putToSleep();
        }
    }
    // The frame that put the bodies to sleep is left out, so they are not tested for waking
    // straight after. Later a single moving body, perhaps pushed by something, wakes the whole
    // ragdoll.
    if (asleep && !fellAsleep) {
        for (const Ref<BoneObject>& bone : bones) {
            NxActor* actor = bone.isValid() && bone->getPhysicsNode().isValid() ? bone->getPhysicsNode()->getActor() : nullptr;
            if (actor && !actor->isSleeping()) {
                asleep = false;
                // The plain setting, without the factor for few ragdolls that create applies.
                sleepTimer = ragdollSettings.sleepTime;
                break;
            }
        }
    }
    if (asleep) {
        if (fellAsleep && skinnedModel.isValid()) {
            skinnedModel->update(dt, true);
            if (meshInstance.isValid()) {
                // Flipping the flag, skinning and flipping back brings the mesh level not in use
                // up to the final pose as well. A sleeping ragdoll is not posed again before
                // freeze, so a later change of level would otherwise show a stale shape.
                meshInstance->flags ^= MeshInstance::useLowMesh;
                skinnedModel->updateSkin();
                meshInstance->flags ^= MeshInstance::useLowMesh;
            }
        }
        rigorTimer -= dt;
        if (rigorTimer <= 0.0f || dt > longFrame) {
            freeze();
            return;
        }
    } else {
        if (skinnedModel.isValid())
            skinnedModel->update(dt, true);
        for (const Ref<Joint>& joint : joints)
            if (joint.isValid())
                joint->refresh();
    }
    updateEffect(dt);
    // The kill is replayed once, in the update that finds frameCount at 1, after the bodies have
    // been through an earlier update. A ragdoll that is already beyond the culling distance and
    // did not start dead is removed instead.
    if (frameCount == 1) {
        if (detailLevel == 2 && !startDead)
            setLifetime(0.0f);
        else
            replayKill();
    }
    ++frameCount;
}

// Gives the killing damage to the new bodies, which did not exist when it struck. An explosion
// reaches every bone; the types that travel along a line are cast again as a ray and reach the one
// body they hit. Other types do nothing here.
void RagdollObject::replayKill() {
    const std::uint32_t type = damage.type;
    if (type == damageExplosive) {
        for (const Ref<BoneObject>& bone : bones)
            if (bone.isValid())
                bone->applyDamage(damage, nullptr);
        return;
    }
    const bool ray = type == 0 || type == 1 || type == 2 || type == damageMelee || type == damageImpact ||
                     type == damageStab;
    // The limit is on the squared length, so directions up to 0.001 long count as none and are not
    // normalized.
    if (!ray || damage.direction.lengthSquared() <= 1e-6f)
        return;
    Vector4 dir = damage.direction.normalized();
    dir.w = 0.0f;
    Vector4 from = damage.sourcePosition;
    from.w = 1.0f;
    // bloodPainted lets addToVisibleSet list the mesh among the blood meshes. Here it becomes true
    // if vertices lie within 0.26 of the ray; melee hits are left out, and a mesh that already has
    // it set is not searched.
    if (type != damageMelee && !bloodPainted && skinnedModel.isValid())
        bloodPainted = skinnedModel->findVerticesInRadius(Ray(from, dir), 0.26f) > 0;
    NxRaycastHit hit;
    // Only the arrow still waiting in the character's body; one a saved
    // game brought back is fastened already.
    auto* waiting = dynamic_cast<ArrowObject*>(stuckArrow.get());
    const bool arrow = waiting && !waiting->attached;
    // The ray query expects a direction of length 1, which dir has from the normalizing above.
    if (raycastClosestShapeNormalizing(hit, Ray(from, dir), 1024u, 0x17u, NX_ALL_SHAPES) && hit.shape) {
        ActorUserData* data = getActorUserData(&hit.shape->getActor());
        Object* object = data ? data->owner.get() : nullptr;
        if (object) {
            // The copy carries the point and normal where the ray met the body, since the body may
            // lie elsewhere than the character did when it was hit. The recorded damage itself
            // stays unchanged.
            DamageInfo copy = damage;
            copy.hitPoint = Vector4(hit.worldImpact.x, hit.worldImpact.y, hit.worldImpact.z, 1.0f);
            copy.hitNormal = Vector4(hit.worldNormal.x, hit.worldNormal.y, hit.worldNormal.z, 0.0f);
            object->applyDamage(copy, nullptr);
            // The bodies move: the impact effect follows the bone it hit.
            pmaterial::handleBulletHit(damage, data->owner.lock(),
                                       damage.zone == -1 ? pmaterial::Head : pmaterial::Flesh, dir,
                                       copy.hitPoint, copy.hitNormal, true);
            // The arrow that killed goes into the body the hit reached and
            // stays with it.
            if (arrow)
                waiting->stickInto(data->owner.lock(), copy.hitPoint, copy.hitNormal);
        }
    } else if (arrow) {
        // The ray met nothing, so there is no body to hold the waiting arrow and its lifetime is
        // ended.
        stuckArrow->setLifetime(0.0f);
    }
}

// Decides when a ragdoll that did not start dead is removed. Its limit runs from the moment
// rigorTimer passed 0: the full time with up to 4 alive, half with 5 to 9, a quarter from 10. A
// ragdoll in view outlasts that limit, but not hardTime.
void RagdollObject::updateVisible(float dt) {
    (void)dt;
    if (startDead)
        return;
    const std::int32_t n = liveRagdolls;
    const float t = ragdollSettings.time * (n > 9 ? 0.25f : (n >= 5 ? 0.5f : 1.0f));
    const bool seen = detailLevel < 2 && getVisibility() > 0;
    if ((rigorTimer < -t && !seen) || rigorTimer < -ragdollSettings.hardTime)
        setLifetime(0.0f);
}

void RagdollObject::updateLod() {
    const float d2 = cameraDistanceSquared(centre);
    // Ragdolls that start dead have their own, separate culling distance.
    const float cull = startDead ? levelOfDetail.characterImpostorSquared : levelOfDetail.ragdollCullSquared;
    if (d2 > cull) {
        // The mesh flag is left as it was, since addToVisibleSet draws nothing at level 2.
        detailLevel = 2;
    } else if (d2 > levelOfDetail.characterDetailSquared) {
        detailLevel = 1;
        if (meshInstance.isValid())
            meshInstance->flags |= MeshInstance::useLowMesh;
    } else {
        detailLevel = 0;
        if (meshInstance.isValid())
            meshInstance->flags &= ~MeshInstance::useLowMesh;
    }
}

// Brings the object's bounds into line with the bodies. Without bodies it returns at once, so the
// stored centre stays as it is.
void RagdollObject::updateFromPhysics() {
    if (bones.empty())
        return;
    for (const Ref<BoneObject>& bone : bones)
        if (bone.isValid() && bone->isAwake()) {
            // One awake body is enough to keep the whole object awake.
            setAwake(true);
            break;
        }
    centre = getTransform().column(3);
    if (meshInstance.isValid()) {
        // The vertices are skinned into the world: the instance's matrix
        // stays the identity and its sphere is the ragdoll's.
        meshInstance->setWorldSphere(centre, radius);
    }
}

void RagdollObject::addToLevel() {
    Object::addToLevel();
    for (const Ref<BoneObject>& bone : bones) {
        if (bone.isNull())
            continue;
        bone->addToLevel();
        // The bodies are switched on here, when the ragdoll enters the level. A bone that fails is
        // logged, and the others still go in.
        if (bone->getPhysicsNode().isNull() || !bone->getPhysicsNode()->setEnabled(true))
            errorLog.write("ragdoll failed to enable a bone\n");
    }
}

void RagdollObject::removeFromLevel() {
    Object::removeFromLevel();
    for (const Ref<BoneObject>& bone : bones)
        if (bone.isValid())
            bone->removeFromLevel();
}

void RagdollObject::addToVisibleSet(VisibleSet& set) {
    if (detailLevel > 1 || meshInstance.isNull())
        return;
    set.meshes.append(meshInstance.get());
    // The blood meshes are drawn from the full mesh level only, and in addition to the normal
    // entry.
    if (detailLevel == 0 && bloodPainted)
        set.bloodMeshes.append(meshInstance.get());
    if (effect.isValid() && effect->active)
        set.addParticleSystem(effect.get());
}

bool RagdollObject::writeLevel(FileWriteStream& out) {
    // Everything the record needs is checked before a byte is written: the
    // level writer then leaves the whole record out.
    if (meshInstance.isNull() || pose.isNull() || skeletonName.empty())
        return false;
    bool ok = Object::writeLevel(out);
    // The order of the fields must match init. The first byte is 1 for a ragdoll without bodies,
    // and init then freezes it again instead of building any.
    ok = writeValue(out, std::uint8_t(bones.empty() ? 1 : 0)) && ok;
    ok = writeValue(out, std::uint8_t(startDead ? 1 : 0)) && ok;
    ok = writeValue(out, radius) && ok;
    ok = writeValue(out, centre.x) && ok;
    ok = writeValue(out, centre.y) && ok;
    ok = writeValue(out, centre.z) && ok;
    const Ref<Mesh>& low = meshInstance->getLowMesh();
    const Ref<Mesh>& high = meshInstance->getHighMesh();
    // A missing mesh is written as an empty name, which init reads back as no mesh. It can do
    // without the low one but not the high one.
    writeString(out, low.isValid() ? low->getName() : std::string());
    writeString(out, high.isValid() ? high->getName() : std::string());
    writeString(out, skeletonName);
    if (out.getVersion() >= descriptionVersion)
        writeString(out, guyDesc.isValid() ? guyDesc->getName() : std::string());
    // World matrices are stored, so a ragdoll comes back in the shape it lay in and not in an
    // animation pose.
    const std::uint16_t count = pose->boneCount();
    ok = writeValue(out, count) && ok;
    for (std::uint16_t i = 0; i < count; ++i)
        for (float v : pose->bone(i).world.M)
            ok = writeValue(out, v) && ok;
    return ok;
}

// Reads the whole record before it builds anything, so a record that cannot be used has still been
// read to its end and the level can go on behind it. mRecordCut separates that case from a record
// that stops short.
bool RagdollObject::init(FileReadStream& in) {
    const bool head = Object::init(in);
    std::uint8_t noBodies = 0, dead = 0;
    float r = 0.0f, cx = 0.0f, cy = 0.0f, cz = 0.0f;
    std::string lowName, highName, skeleton, descName;
    bool ok = head && readValue(in, noBodies) && readValue(in, dead) && readValue(in, r) && readValue(in, cx) &&
              readValue(in, cy) && readValue(in, cz) && readStringInto(in, lowName) && readStringInto(in, highName) &&
              readStringInto(in, skeleton);
    if (ok && in.getVersion() >= descriptionVersion)
        ok = readStringInto(in, descName);
    std::uint16_t count = 0;
    ok = ok && readValue(in, count);
    std::vector<Matrix4> matrices;
    // ok ends the loop at the first short read, so a large count in a damaged record does not keep
    // it running.
    for (std::uint16_t i = 0; ok && i < count; ++i) {
        Matrix4 m;
        for (float& v : m.M)
            ok = ok && readValue(in, v);
        matrices.push_back(m);
    }
    if (!head || !ok) {
        mRecordCut = true;
        if (head)
            errorLog.write("RagdollObject: ", in.name(), ": level record cut short\n");
        return false;
    }
    startDead = dead != 0;
    radius = r;
    centre = Vector4(cx, cy, cz, 1.0f);
    skeletonName = skeleton;
    if (!descName.empty()) {
        guyDesc = zv::getGuyDesc(descName);
        // The description's skeleton takes precedence over the name stored in the record.
        if (guyDesc.isValid())
            skeletonName = guyDesc->skeleton;
    }
    Ref<Mesh> low = lowName.empty() ? Ref<Mesh>() : Mesh::load(lowName);
    Ref<Mesh> high = highName.empty() ? Ref<Mesh>() : Mesh::load(highName);
    Ref<Pose> skeletonPose = getSkeleton(skeletonName);
    // The stored matrices belong to bones by index, so a different bone count would put them on
    // the wrong bones.
    if (skeletonPose.isValid() && count != skeletonPose->boneCount()) {
        errorLog.write("Cannot create RagdollObject from disk, skeleton mismatch!\n");
        return false;
    }
    if (high.isNull() || skeletonPose.isNull() || !skeletonPose->skeleton())
        return false;
    // The skeleton is prepared before create, which reads its bone bodies and joints.
    if (guyDesc.isValid()) {
        skeletonPose->updateWorldTransforms();
        Ref<Mesh> ragdollMesh = Mesh::load(guyDesc->ragdoll);
        if (ragdollMesh.isValid())
            buildRagdollChunks(*skeletonPose->skeleton(), *ragdollMesh);
        Ref<JointConstraintFile> jointFile = getJointConstraintFile(guyDesc->joints, false);
        if (jointFile.isValid())
            jointFile->applyToSkeleton(skeletonPose, false);
    }
    Ref<SkinnedModel> model = SkinnedModel::create(high, skeletonPose, low);
    if (model.isNull())
        return false;
    const Ref<Pose>& mixerPose = model->getPose();
    for (std::uint16_t i = 0; i < count && i < mixerPose->boneCount(); ++i) {
        PoseBone& bone = mixerPose->bone(i);
        bone.world = matrices[i];
        // A movement of zero means create gives the loaded bodies no starting speed.
        bone.worldDelta = Vector3(0.0f, 0.0f, 0.0f);
        bone.flags |= PoseBone::worldSetFlag;
    }
    if (!create(model->instance, model, noBodies == 0))
        return false;
    if (noBodies) {
        // The model has to be posed from the stored matrices first, because freeze keeps whatever
        // was skinned last and then drops the model.
        skinnedModel->update(0.0f, true);
        freeze();
        // Without bodies nothing else places the instance's bounds: they are
        // the stored sphere.
        if (meshInstance.isValid())
            meshInstance->setWorldSphere(centre, radius);
    }
    return true;
}

namespace {

// The saved state's first byte: whether the ragdoll counts as live, and
// whether the arrow stuck in it follows the object's state.
constexpr std::uint8_t stateCountsActive = 1;
// The two values are separate bits, so a flags byte of 3 means both.
constexpr std::uint8_t stateArrowKept = 2;
// The arrow's body index when it stands free (its bone was released).
constexpr std::uint16_t arrowStandsFree = 0xFFFF;

} // namespace

// Returns the arrow that the saved state has to carry, or null. The lifetime test is written as a
// negated comparison so that a value that is not a number is refused too.
ArrowObject* RagdollObject::keptArrow() const {
    auto* arrow = dynamic_cast<ArrowObject*>(stuckArrow.get());
    // Only an arrow fastened by the replayed hit stays; one still waiting
    // in the character's body is gone within the frame.
    if (!arrow || arrow->armed || arrow->bounced || !arrow->attached || !(arrow->getLifetime() > 0.0f))
        return nullptr;
    return arrow;
}

// Writes the flags, the base object's state and then, only if its bit is set, the arrow. The flags
// come first because readState needs them to know whether an arrow follows.
bool RagdollObject::writeState(FileWriteStream& out) {
    ArrowObject* arrow = keptArrow();
    std::uint8_t flags = countsActive ? stateCountsActive : 0;
    if (arrow)
        flags |= stateArrowKept;
    bool ok = writeValue(out, flags);
    ok = Object::writeState(out) && ok;
    if (!arrow)
        return ok;
    // Fastened into one of this ragdoll's bodies: its bone and the
    // placement relative to it; otherwise where it stands.
    std::uint16_t boneIndex = arrowStandsFree;
    Matrix4 placement = arrow->drawnMatrix();
    if (const auto* bone = dynamic_cast<const BoneObject*>(arrow->attachedTo.get()))
        if (std::find(bones.begin(), bones.end(), arrow->attachedTo) != bones.end()) {
            boneIndex = bone->getBoneIndex();
            placement = arrow->localMatrix;
        }
    ok = writeValue(out, boneIndex) && ok;
    for (float v : placement.M)
        ok = writeValue(out, v) && ok;
    return writeValue(out, arrow->getLifetime()) && ok;
}

// False means the data stopped short. An arrow that was read in full but cannot be used is logged
// and left out with true, since the stream already stands behind it.
bool RagdollObject::readState(FileReadStream& in) {
    std::uint8_t flags = 0;
    if (!readValue(in, flags)) {
        errorLog.write("RagdollObject: ", in.name(), ": saved state cut short\n");
        return false;
    }
    countsActive = (flags & stateCountsActive) != 0;
    if (!Object::readState(in))
        return false;
    if (!(flags & stateArrowKept))
        return true;
    std::uint16_t boneIndex = 0;
    Matrix4 placement;
    float lifetime = 0.0f;
    bool ok = readValue(in, boneIndex);
    for (float& v : placement.M)
        ok = ok && readValue(in, v);
    ok = ok && readValue(in, lifetime);
    if (!ok) {
        errorLog.write("RagdollObject: ", in.name(), ": saved state cut short in its arrow\n");
        return false;
    }
    // A matrix with an infinite or undefined element, or a lifetime that is not above 0, would
    // give an arrow that cannot be placed or has already run out.
    const bool finite = std::all_of(std::begin(placement.M), std::end(placement.M),
                                    [](float v) { return std::isfinite(v); }) &&
                        std::isfinite(lifetime) && lifetime > 0.0f;
    Ref<Object> bone;
    if (boneIndex != arrowStandsFree)
        for (const Ref<BoneObject>& body : bones)
            if (body.isValid() && body->getBoneIndex() == boneIndex)
                bone = body;
    if (!finite || (boneIndex != arrowStandsFree && bone.isNull())) {
        errorLog.write("RagdollObject: ", in.name(), ": the arrow stuck in ", getName(),
                       finite ? " names a body it does not have" : " has no usable placement", "; left out\n");
        return true;
    }
    stuckArrow = ArrowObject::createStuck(bone, placement, lifetime);
    return true;
}

// Wraps a mesh that is already posed, without calling create, so the ragdoll has no bodies. With
// mesh, pose and a skeleton name it holds what writeLevel asks for.
Ref<Object> createPosedRagdoll(const Ref<MeshInstance>& mesh, const Ref<Pose>& pose, const std::string& skeletonName,
                               const Vector4& centre, float radius, bool corpse) {
    Ref<RagdollObject> ragdoll(new RagdollObject);
    ragdoll->setHandle(ragdoll);
    ragdoll->meshInstance = mesh;
    ragdoll->pose = pose;
    ragdoll->skeletonName = skeletonName;
    ragdoll->centre = Vector4(centre.x, centre.y, centre.z, 1.0f);
    ragdoll->radius = radius;
    ragdoll->startDead = corpse;
    return ragdoll;
}

Ref<Object> RagdollObject::createFromLevel(FileReadStream& in) {
    Ref<RagdollObject> ragdoll(new RagdollObject);
    ragdoll->setHandle(ragdoll);
    if (!ragdoll->init(in)) {
        // A record read through (a skeleton that does not match, missing
        // meshes) gives no object and the level goes on; one cut short
        // leaves nothing after it readable.
        if (ragdoll->mRecordCut)
            markLevelRecordUnreadable();
        ragdoll.deleteObject();
        return {};
    }
    return ragdoll;
}

} // namespace zv

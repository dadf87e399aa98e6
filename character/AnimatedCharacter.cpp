// The animated character: loading the body, level of detail, the per-frame
// update, the model and props, voice lines and the level record. Death,
// wounds and revival: AnimatedCharacter_death.cpp.

#include "character/AnimatedCharacter.h"

#include <algorithm>
#include <cmath>

#include "ai/AiEntity.h"
#include "anim/Skeleton.h"
#include "character/GuyImpostor.h"
#include "character/Player.h"
#include "core/ConsoleVariable.h"
#include "core/LogChannel.h"
#include "core/Random.h"
#include "core/Stream.h"
#include "physics/FootstepForceFields.h"
#include "physics/JointFile.h"
#include "physics/MeshCooking.h"
#include "physics/Raycast.h"
#include "render/LevelOfDetail.h"
#include "render/RenderGlobals.h"
#include "scene/Impostor.h"
#include "scene/VisibleSet.h"
#include "weapon/LaserNode.h"
#include "sound/SoundEffect.h"
#include "sound/VolumeTrack.h"
#include "world/Level.h"
#include "world/MeshObject.h"
#include "world/World.h"

namespace zv {

AnimatedCharacterSettings animatedCharacterSettings;
// Shared by all characters: how many more bodies may stay models beyond the impostor distance.
// updateLod takes and returns slots, and holdsModelSlot records a body's claim so that it is
// returned once.
std::int32_t fullModelSlots = 7;

namespace {

// Voice lines nearer the eye than this (squared) jump to it; farther ones
// glide.
constexpr float voiceSnapSquared = 400.0f;
// Walkers nearer the camera than this (squared) push the footstep field.
constexpr float footstepFieldSquared = 19600.0f;

// Squared, to spare the root, so it must be compared with squared limits: 400 stands for 20 units
// and 19600 for 140.
float cameraDistanceSquared(const Vector4& p) {
    const Vector4* eye = getCameraPosition();
    const float dx = p.x - eye->x, dy = p.y - eye->y, dz = p.z - eye->z;
    return dx * dx + dy * dy + dz * dz;
}

} // namespace

// Runs from every constructor but binds only once. The static handles keep the bindings for the
// rest of the program, and the settings they point at are global, so the addresses stay good.
void bindAnimatedCharacterVariables() {
    static bool bound = false;
    if (bound)
        return;
    bound = true;
    AnimatedCharacterSettings& s = animatedCharacterSettings;
    static auto jointCache = bindConsoleVariable("joint.cache", &s.jointCache);
    static auto snap = bindConsoleVariable("voice.snapdecay", &s.voiceSnapDecay);
    static auto minGain = bindConsoleVariable("voice.mingain", &s.voiceMinGain);
    static auto ragdoll = bindConsoleVariable("ragdoll", &s.ragdoll);
    static auto limit = bindConsoleVariable("ragdoll.countlimit", &s.ragdollCountLimit);
}

// Speaks at once and without interrupting, so the cue gives way to a line that is still playing.
void AnimatedCharacter::VoiceOwner::speakCue(const std::string& cue) {
    character->playVoice(cue, false, false, 0.0f, false);
}

AnimatedCharacter::AnimatedCharacter() {
    bindAnimatedCharacterVariables();
    mVoiceOwner.character = this;
}

AnimatedCharacter::~AnimatedCharacter() {
    if (impostor.isValid())
        impostor.deleteObject();
    // A body destroyed while holding a slot must hand it back, or the shared count would stay one
    // lower for good.
    if (holdsModelSlot) {
        ++fullModelSlots;
        holdsModelSlot = false;
    }
}

bool AnimatedCharacter::wasSeen() const {
    return getVisibility() > 0;
}

// The transform sits at the body's centre, while bone matrices start from the model's origin.
// Taking centreOffset off gives the matrix that bones can be multiplied onto.
Matrix4 AnimatedCharacter::getModelBase() const {
    Matrix4 m = getTransform();
    m.translate(-centreOffset.x, -centreOffset.y, -centreOffset.z);
    return m;
}

// Builds the model, then the voice, the props and the named bones. A description without meshes
// skips the model and still loads. guyDesc is set only near the end, so a failure before that
// leaves it as it was.
bool AnimatedCharacter::load(const Ref<GuyDesc>& descHandle) {
    if (descHandle.isNull())
        return false;
    const GuyDesc& d = *descHandle;
    if (!d.meshes.empty()) {
        const std::size_t count = d.meshes.size();
        // Three meshes give a draw from 0 to 2. A single mesh draws nothing, so the shared random
        // sequence does not advance.
        const std::string& file =
            count >= 2 ? d.meshes[static_cast<std::size_t>(globalRandom.rangeInt(0, static_cast<int>(count) - 1))]
                       : d.meshes[0];
        MeshSet meshes;
        if (!meshes.load(file, true, false, false) || meshes.high.isNull()) {
            errorLog.write("AnimatedCharacter: failed to load mesh from file ", file, "\n");
            return false;
        }
        Ref<Pose> pose = getSkeleton(d.skeleton);
        if (pose.isNull() || !pose->skeleton() || pose->boneCount() == 0) {
            errorLog.write("failed to load skeleton from file ", d.skeleton, "\n");
            return false;
        }
        Skeleton* skeleton = pose->skeleton();
        // Joints are kept on the skeleton. With the cache on, a valid joint on bone 0 means an
        // earlier load has put them there, and the joint file is not fetched.
        if (!(animatedCharacterSettings.jointCache && skeleton->getBoneJoint(0).isValid())) {
            Ref<JointConstraintFile> joints = getJointConstraintFile(d.joints, false);
            if (joints.isValid()) {
                if (!animatedCharacterSettings.jointCache)
                    joints->reload();
                pose->updateWorldTransforms();
                if (!skeleton->hasJoints())
                    joints->applyToSkeleton(pose, false);
            }
        }
        // The ragdoll is optional: if its mesh or chunks fail, ragdollBodiesReady stays false and
        // the load goes on.
        if (!d.ragdoll.empty()) {
            ragdollMesh = Mesh::load(d.ragdoll);
            ragdollBodiesReady = ragdollMesh.isValid() && buildRagdollChunks(*skeleton, *ragdollMesh);
        }
        skinnedModel = SkinnedModel::create(meshes.high, pose, meshes.low);
        if (skinnedModel.isValid())
            meshInstance = skinnedModel->instance;
        // The logic drives the model's own mixer, so the model must exist first. A model that
        // could not be created therefore ends in the same error as a missing logic file.
        animLogic = skinnedModel.isValid() ? AnimLogic::load(d.animationLogic, &skinnedModel->mixer) : Ref<AnimLogic>();
        if (animLogic.isNull()) {
            errorLog.write("Failed to load animation logic file \"", d.animationLogic, "\" as referenced by \"",
                           d.getName(), "\"\n");
            return false;
        }
        detailLevel = 0;
    }
    if (!d.voice.empty()) {
        voice.setVoiceSet(d.voice);
        voice.setOwner(&mVoiceOwner);
    }
    props.reserve(d.items.size());
    for (const Ref<GuyItem>& item : d.items)
        addProp(item);
    if (skinnedModel.isValid()) {
        const Ref<Pose>& pose = skinnedModel->getPose();
        // Cleared before the look-ups, so a name that is empty or not found leaves null and not a
        // bone of an earlier pose. A missing bone is logged but does not fail the load.
        headBone = nullptr;
        markerBone = nullptr;
        if (!d.headBone.empty()) {
            const std::int16_t index = findBoneIndex(pose, d.headBone);
            if (index >= 0 && index < pose->boneCount())
                headBone = &pose->bone(static_cast<std::uint32_t>(index));
            else
                errorLog.write("failed to find head bone named '", d.headBone, "'\n");
        }
        if (!d.markerBone.empty()) {
            const std::int16_t index = findBoneIndex(pose, d.markerBone);
            if (index >= 0 && index < pose->boneCount())
                markerBone = &pose->bone(static_cast<std::uint32_t>(index));
            else
                errorLog.write("failed to find marker bone named '", d.markerBone, "'\n");
        }
    }
    guyDesc = descHandle;
    return Character::init(d);
}

void AnimatedCharacter::addProp(const Ref<GuyItem>& item) {
    if (item.isNull())
        return;
    // The item is kept when the draw is not above its odds: with odds of 0.25, a draw of 0.2 keeps
    // it and 0.3 leaves it out.
    const float r = globalRandom.nextFloat();
    if (r > item->odds)
        return;
    Ref<CharacterProp> prop = createCharacterProp(*item);
    if (prop.isNull())
        return;
    if (skinnedModel.isValid() && !item->bone.empty()) {
        const Ref<Pose>& pose = skinnedModel->getPose();
        const std::int16_t index = findBoneIndex(pose, item->bone);
        // A prop whose bone is missing is still added, but updateModel passes over props without a
        // bone and never moves it.
        if (index >= 0 && index < pose->boneCount())
            prop->bone = &pose->bone(static_cast<std::uint32_t>(index));
        else
            errorLog.write("Cannot find prop bone ", item->bone, "!\n");
    }
    props.push_back(prop);
    // Makes updateModel place the props even while the body is far or unseen, so that the laser
    // keeps following its bone.
    if (prop->laser.isValid())
        hasNodeProp = true;
}

// Turns a carried prop into an object of the level, at the place where it was worn and with the
// velocity v.
void AnimatedCharacter::dropProp(const Ref<CharacterProp>& prop, const Vector4& v) {
    if (prop.isNull() || !prop->droppable)
        return;
    // The draw runs from 0 to 99, so dropOdds of 30 passes for 0 to 29, 100 passes every time and
    // 0 never does.
    if (globalRandom.rangeInt(0, 99) >= static_cast<std::int32_t>(prop->dropOdds))
        return;
    if (prop->object.isNull())
        return;
    const Matrix4 t = getModelBase();
    Matrix4 m = t;
    // A prop with a mesh already has its world matrix from updateModel. One without a mesh is
    // worked out from the bone here, and one without a bone falls at the model's origin.
    if (prop->bone && prop->mesh.isValid()) {
        m = prop->mesh->world;
    } else if (prop->bone) {
        Matrix4::multiply(m, t, prop->bone->world);
        if (prop->hasTransform)
            Matrix4::multiply(m, m, prop->transform);
    }
    Ref<Object> object = prop->object;
    // Placed before it joins the level, so that the room look-up finds it where it was worn. The
    // updates with zero time then bring its state in line without moving time on.
    object->setTransform(m);
    object->setLifetime(prop->lifespan);
    object->addToLevel();
    object->updateRooms();
    object->update(0.0f);
    object->updateVisible(0.0f);
    object->updateFromPhysics();
    const ObjectKind kind = object->getKind();
    // The cast is unchecked, so these two kinds must be classes derived from PhysicsObject. The
    // physics node is enabled before the spin and the velocity are given.
    if (kind == 4 || kind == 14) {
        auto* physical = static_cast<PhysicsObject*>(object.get());
        if (physical->getPhysicsNode().isValid())
            physical->getPhysicsNode()->setEnabled(true);
        physical->setAngularVelocity(Vector4(globalRandom.range(-600.0f, 600.0f), globalRandom.range(-600.0f, 600.0f),
                                             globalRandom.range(-600.0f, 600.0f), 0.0f));
    }
    object->setVelocity(v);
    // The character lets go of the object and its mesh, so it no longer draws them, and a second
    // call stops at the null object test above.
    prop->object.reset();
    prop->mesh.reset();
}

// Visible sets hold raw pointers to prop meshes and lasers. A prop taken off in mid-frame must
// stay alive until they are done, so it waits here until the next update.
void AnimatedCharacter::setPropAside(const Ref<CharacterProp>& prop) {
    if (prop.isValid())
        propsSetAside.push_back(prop);
}

void AnimatedCharacter::createImpostor() {
    // Before the level's renderer exists nothing can be drawn from a
    // library: the level-of-detail choice asks again.
    if (impostor.isValid() || impostorRefused || deathStepCounter != 0 || !impostorsInitialised())
        return;
    std::vector<Ref<MeshInstance>> parts;
    if (meshInstance.isValid())
        parts.push_back(meshInstance);
    for (const Ref<CharacterProp>& prop : props)
        if (prop.isValid() && prop->mesh.isValid())
            parts.push_back(prop->mesh);
    impostor = makeCharacterImpostor(*this, parts);
    // A refusal is remembered, so updateLod does not ask for the same impostor on every call. The
    // early return above leaves this unset, which is what allows a later try.
    impostorRefused = impostor.isNull();
}

void AnimatedCharacter::updateLod() {
    if (meshInstance.isNull())
        return;
    const float factor = guyDesc.isValid() ? guyDesc->description.lodFactor : description.lodFactor;
    // The factor scales the squared distance: a lodFactor of 4 makes the body switch at half the
    // usual distances.
    const float d2 = cameraDistanceSquared(getPosition()) * factor;
    const float far = levelOfDetail.characterImpostorSquared;
    const float detail = levelOfDetail.characterDetailSquared;
    farFlag = false;
    // Beyond the detail distance the body is the low one, also where it is
    // kept as a model beyond the impostor distance without ever having come
    // nearer (as at the level's start).
    if (d2 > detail)
        meshInstance->flags |= MeshInstance::useLowMesh;
    else
        meshInstance->flags &= ~MeshInstance::useLowMesh;
    if (d2 > far) {
        // Four times the square is twice the distance. With an impostor distance of 100, a body
        // between 100 and 200 units may keep or take a slot, and from 200 on it gives its slot
        // back.
        if (d2 >= 4.0f * far) {
            farFlag = true;
            if (holdsModelSlot) {
                ++fullModelSlots;
                holdsModelSlot = false;
            }
        } else if (fullModelSlots > 0 && !holdsModelSlot) {
            --fullModelSlots;
            holdsModelSlot = true;
        }
        // A slot holder stays a model at level 1 and its impostor rests. Without a slot the body
        // goes to level 2, where a living one shows its impostor, made on first need.
        if (holdsModelSlot) {
            detailLevel = 1;
            if (impostor.isValid())
                impostor->setActive(false);
        } else {
            detailLevel = 2;
            if (impostor.isNull() && !isDead())
                createImpostor();
            if (impostor.isValid() && !isDead())
                impostor->setActive(true);
        }
    } else {
        // Within the impostor distance every body is a model anyway, so the slot goes back for a
        // farther one to use.
        if (holdsModelSlot) {
            ++fullModelSlots;
            holdsModelSlot = false;
        }
        detailLevel = d2 > detail ? 1 : 0;
        if (impostor.isValid())
            impostor->setActive(false);
    }
    // Far bodies do not steer around their friends.
    if (getAiEntity().isValid())
        getAiEntity()->setDistant(detailLevel >= 2);
}

// A point in the gun's own axes, gunnerStandOff behind its origin. The height is the mesh's lowest
// point but never above the origin: a minimum of -1.2 gives -1.2, while 0.3 or no mesh gives 0.
// update and updateModel both use it, so the body and the drawn man agree.
Vector4 gunnerFeetOnGun(const Object& gun) {
    float foot = 0.0f;
    if (const auto* model = dynamic_cast<const MeshObject*>(&gun))
        if (const Ref<MeshInstance> instance = model->getMeshInstance();
            instance.isValid() && instance->getMesh().isValid())
            foot = std::min(0.0f, instance->getMesh()->getBoundsMin().y);
    return Vector4(0.0f, foot, -gunnerStandOff, 1.0f);
}

void AnimatedCharacter::update(float dt) {
    // The sets that listed the props taken off were cleared after the last
    // frame.
    propsSetAside.clear();
    Character::update(dt);
    // Comes after Character::update, so the gun's place replaces whatever position that left.
    // centreOffset is added because the position is the body's centre, and w is reset because the
    // sum may have changed it.
    if (mountedGun.isValid()) {
        Vector4 p = Vector4::transformed(mountedGun->getTransform(), gunnerFeetOnGun(*mountedGun)) + centreOffset;
        p.w = 1.0f;
        setPosition(p);
    }
    // An impostor body is not drawn from its mesh, so the impostor is told each frame where the
    // body's sphere now is.
    if (detailLevel >= 2 && meshInstance.isValid() && impostor.isValid()) {
        const MeshInstance::WorldSphere& sphere = meshInstance->getWorldSphere();
        impostor->setBoundingSphere(sphere.centre, sphere.radius);
    }
    const Vector4 eye = getEyePosition();
    if (voiceSound.isValid()) {
        if (!voiceSound->isPlaying()) {
            voiceSound.reset();
        } else if (!voiceSound->isRelative()) {
            // The voice follows the speaker's eye. A relative sound is left alone, as its position
            // is not a place in the world.
            const Vector4 p = voiceSound->getPosition();
            const Vector4 d = p - eye;
            if (d.lengthSquared() < voiceSnapSquared) {
                voiceSound->setPosition(eye);
            } else {
                // The share of the gap that remains after dt, so the glide does not depend on the
                // frame rate. A setting of -3 with dt of 0.1 gives about 0.74: the voice covers 26
                // % of the way.
                const float k = std::exp(animatedCharacterSettings.voiceSnapDecay * dt);
                Vector4 q = p * k + eye * (1.0f - k);
                q.w = 1.0f;
                voiceSound->setPosition(q);
            }
        }
    }
    if (detailLevel == 0 || description.horseFeet) {
        // In the air or dead the speed counts as zero, whatever the body's horizontal speed is.
        const float speed = (isOnGround() && !isDead()) ? horizontalSpeed : 0.0f;
        footsteps.update(eye, speed, dt, false);
        if (!timeBattleActive || actsInStoppedTime)
            voice.update(dt);
    }
    // A walker near the camera stirs the destruction layer's dust.
    if (horizontalSpeed > 0.0f && cameraDistanceSquared(getPosition()) < footstepFieldSquared)
        placeFootstepForceField(getPosition(), getKind() == playerKind);
    // While a scripted state is set, the body is pinned to anchorMatrix, whatever the movement
    // above has done.
    if (scriptedState) {
        // Status 0 means the state is over. The anchor moves to where the animation's root ended
        // and down to the ground, so the body does not jump back to its starting place.
        if (scriptedState->getStatus() == 0) {
            Vector4 end = anchorMatrix.column(3);
            if (scriptedState->animator.isValid() && skinnedModel.isValid()) {
                const Vector4 motion = scriptedState->animator->getRootEndPosition(skinnedModel->getBindPose());
                end = Vector4(end.x + motion.x, end.y + motion.y, end.z + motion.z, 1.0f);
            }
            end.w = 1.0f;
            dropToGround(end);
            anchorMatrix.M[12] = end.x;
            anchorMatrix.M[13] = end.y;
            anchorMatrix.M[14] = end.z;
            scriptedState = nullptr;
            // Must be cleared before the test below, or the object's transform would overwrite the
            // end position just worked out.
            anchorObject.reset();
        }
        // The anchor object may move, so its transform is taken anew each frame and shifted by
        // centreOffset to the body's centre.
        if (anchorObject.isValid()) {
            anchorMatrix = anchorObject->getTransform();
            anchorMatrix.M[12] += centreOffset.x;
            anchorMatrix.M[13] += centreOffset.y;
            anchorMatrix.M[14] += centreOffset.z;
        }
        setTransform(anchorMatrix);
        grounded = true;
    }
    if (pendingVoiceDelay > 0.0f) {
        pendingVoiceDelay -= dt;
        if (pendingVoiceDelay < 0.0f) {
            // The cue is copied and the delay marked idle before the call, which leaves the
            // pending fields free. The delay of zero makes playVoice speak now and not queue the
            // line again.
            const std::string cue = pendingVoice;
            pendingVoiceDelay = -1.0f;
            playVoice(cue, pendingVoiceKeep, pendingVoiceInterrupt, 0.0f, pendingVoiceLoud);
        }
    }
}

void AnimatedCharacter::updateVisible(float dt) {
    Character::updateVisible(dt);
    const bool seen = wasSeen();
    if (impostor.isValid())
        impostor->setVisible(seen);
    if (animLogic.isValid()) {
        // The speed goes in before the logic's update, so that the states it picks match this
        // frame's movement.
        animLogic->setMoveSpeed(horizontalSpeed);
        animLogic->update(dt, true);
    }
    if (skinnedModel.isValid()) {
        // Skinning is spent only on a body that is seen and drawn as a model, or whose impostor
        // wants a new picture. Otherwise the model is updated with skin false.
        const bool skin = seen && (detailLevel < 2 || (impostor.isValid() && impostor->wantsNewPicture()));
        skinnedModel->update(dt, skin);
    }
    // Follows the model's update because the props are hung on the bones' world matrices.
    updateModel(false);
    const float d2 = cameraDistanceSquared(getPosition());
    // Grows with the squared distance between two limits: the lower one holds up to about 33
    // units, 100 units give 0.0324, and the upper one is reached at about 222.
    const float f = std::clamp(d2 * 0.00000324f, 0.0036f, 0.16f);
    motionThreshold = f;
    const float cull = levelOfDetail.physicsCull;
    // As a distance this is about 0.89 of the physics cull: with a cull of 100 it sets in beyond
    // some 89 units.
    alwaysGrounded = d2 > 0.8f * cull * cull;
    // Unseen bodies get a far higher threshold: the least value, 0.0036, becomes 0.23, and from
    // about 67 units on the cap of 0.93 applies.
    if (!seen)
        motionThreshold = std::min(f * 64.0f, 0.93f);
}

// Works out the drawn matrix from the body's transform, then moves the mesh, props and lasers to
// it. force does the ground tilt and the props even for a body that is far or unseen.
void AnimatedCharacter::updateModel(bool force) {
    Matrix4 m = getTransform();
    const bool seenNear = wasSeen() && detailLevel < 2;
    const float align = guyDesc.isValid() ? guyDesc->description.groundAlign : description.groundAlign;
    if ((force || seenNear) && align > 0.0f && !isDead()) {
        NxRaycastHit hit;
        const Vector4 from(m.M[12], m.M[13], m.M[14], 1.0f);
        if (raycastClosestShape(hit, Ray(from, Vector4(0.0f, -1.0f, 0.0f, 0.0f)), 0x600Au, NX_RAYCAST_NORMAL,
                                NX_STATIC_SHAPES)) {
            const Vector4 n(hit.worldNormal.x, hit.worldNormal.y, hit.worldNormal.z, 0.0f);
            // Blends the ground's normal with straight up. An align of 0.25 on the normal (0.6,
            // 0.8, 0) gives (0.15, 0.95, 0), so the body leans only part of the way.
            const Vector4 target = n * align + Vector4(0.0f, 1.0f - align, 0.0f, 0.0f);
            // Only a fifth of the target is mixed in each time, so the body tilts over several
            // frames and does not snap at an edge in the ground.
            groundUp = (groundUp + target * 0.2f).normalized();
            groundUp.w = 0.0f;
            const Vector4 forward = m.column(2);
            // Rebuilds the axes around the new up: side from up and forward, then forward from
            // side and up. The three stay at right angles, and the facing changes only as far as
            // the tilt requires.
            const Vector4 side = Vector4::cross(groundUp, forward).normalized();
            const Vector4 newForward = Vector4::cross(side, groundUp).normalized();
            for (int i = 0; i < 3; ++i) {
                // Columns 0, 1 and 2 take side, up and forward. The position in M[12] to M[14] is
                // left alone.
                m.M[i] = (&side.x)[i];
                m.M[4 + i] = (&groundUp.x)[i];
                m.M[8 + i] = (&newForward.x)[i];
            }
        }
    }
    // Done after the tilt, so that the offset from centre to feet runs along the tilted axes.
    m.translate(-centreOffset.x, -centreOffset.y, -centreOffset.z);
    // The clip's sideways and forward travel is taken out of the drawn model, as
    // getRootMotionDelta reports it for moving the body; left in, it would show twice. The height
    // stays in.
    if (!isDead() && skinnedModel.isValid() && animLogic.isValid() && animLogic->offsetAnimationActive) {
        const Vector4 offset = skinnedModel->mixer.getMotionOffset();
        m.translate(-offset.x, 0.0f, -offset.z);
    }
    // A gunner is drawn with the gun's axes where his body stands, behind
    // the gun: the hits his body takes land on the man the player sees.
    if (mountedGun.isValid()) {
        m = mountedGun->getTransform();
        const Vector4 feet = gunnerFeetOnGun(*mountedGun);
        m.translate(feet.x, feet.y, feet.z);
    }
    if (meshInstance.isValid()) {
        // Last frame's matrix must be saved before moveTo replaces it.
        meshInstance->previousWorld = meshInstance->world;
        meshInstance->moveTo(m);
    }
    if (force || seenNear || hasNodeProp) {
        for (const Ref<CharacterProp>& prop : props) {
            if (prop.isNull() || !prop->bone)
                continue;
            Matrix4 p;
            // The order matters: the model's matrix, then the bone within the model, then the
            // prop's own transform within the bone.
            Matrix4::multiply(p, m, prop->bone->world);
            if (prop->hasTransform)
                Matrix4::multiply(p, p, prop->transform);
            if (prop->mesh.isValid()) {
                prop->mesh->previousWorld = prop->mesh->world;
                prop->mesh->moveTo(p);
            }
            // A laser shines from the bone along its forward axis.
            if (prop->laser.isValid()) {
                prop->laser->start = Vector4(p.M[12], p.M[13], p.M[14], 1.0f);
                prop->laser->end = prop->laser->start + Vector4(p.M[8], p.M[9], p.M[10], 0.0f) * prop->laser->range;
            }
        }
    }
}

// At level 2 the impostor stands for the body and its props, so nothing is added. The set gets raw
// pointers, so what is listed must outlive its use.
void AnimatedCharacter::addToVisibleSet(VisibleSet& set) {
    if (detailLevel > 1)
        return;
    if (meshInstance.isValid()) {
        set.meshes.append(meshInstance.get());
        // Blood is drawn only on the nearest bodies, and only where the mesh has vertex colours.
        if (detailLevel == 0 && skinnedModel.isValid() && skinnedModel->getMesh().isValid() &&
            skinnedModel->getMesh()->hasVertexColors())
            set.bloodMeshes.append(meshInstance.get());
    }
    for (const Ref<CharacterProp>& prop : props) {
        if (prop.isNull() || !prop->visible)
            continue;
        if (prop->mesh.isValid())
            set.meshes.append(prop->mesh.get());
        if (prop->laser.isValid())
            set.addRenderNode(prop->laser.get());
    }
}

void AnimatedCharacter::setAnimState(const std::string& state, bool play, bool immediate) {
    if (animLogic.isNull())
        return;
    if (play)
        animLogic->playState(state, immediate);
    else
        animLogic->stopState(state);
}

void AnimatedCharacter::playVoice(const std::string& cue, bool keep, bool interrupt, float delay, bool loud) {
    // Only one line can wait: a second delayed call replaces the first. update counts the delay
    // down and calls back with none.
    if (delay > 0.00001f) {
        pendingVoice = cue;
        pendingVoiceKeep = keep;
        pendingVoiceInterrupt = interrupt;
        pendingVoiceDelay = delay;
        pendingVoiceLoud = loud;
        return;
    }
    // A cue that yields no line or no sound ends here, and a line already playing goes on.
    Ref<VoiceLine> line = voice.speak(cue, getEyePosition());
    if (line.isNull() || line->sound.isNull())
        return;
    if (voiceSound.isValid() && voiceSound->isPlaying()) {
        // Without interrupt the new line is dropped, not queued, and its caption is not shown
        // either.
        if (!interrupt)
            return;
        voiceSound->cancel();
    }
    voiceSound = line->sound;
    voiceSound->setPriority(100);
    // Loud or important lines keep a least gain, and for others the floor is zero.
    voiceSound->setMinGain((loud || line->important) ? animatedCharacterSettings.voiceMinGain : 0.0f);
    voiceSound->play();
    if (keep)
        detachedSounds.append(voiceSound);
    Player* player = Player::current();
    if (!line->caption.empty() && player)
        player->showSubtitle(line->caption, 0);
    Ref<VolumeTrack> track = voiceSound->getVolumeTrack();
    // The track goes to the animation logic only while the body is a model; an impostor has no use
    // for it.
    if (track.isValid() && animLogic.isValid() && detailLevel <= 1)
        animLogic->setVoiceTrack(track);
}

// Stops the line being spoken and takes its track from the animation. A line still waiting out its
// delay is not touched.
void AnimatedCharacter::stopVoice() {
    if (voiceSound.isNull())
        return;
    voiceSound->cancel();
    if (animLogic.isValid())
        animLogic->setVoiceTrack(Ref<LoudnessEnvelope>());
}

// Turns the mixer's step from the model's axes into the world's: a step of 2 along z, with the
// forward column at (1, 0, 0), gives (2, 0, 0). Height is dropped, and an impostor body or one
// without an offset animation yields zero.
Vector4 AnimatedCharacter::getRootMotionDelta() const {
    if (detailLevel >= 2 || animLogic.isNull() || skinnedModel.isNull() || !animLogic->offsetAnimationActive)
        return {};
    const Vector4 d = skinnedModel->mixer.getMotionDelta();
    const Vector4 side = orientation.column(0);
    const Vector4 forward = orientation.column(2);
    Vector4 r = side * d.x + forward * d.z;
    r.w = 0.0f;
    return r;
}

Matrix4 AnimatedCharacter::getHeadMatrix() const {
    Matrix4 result;
    if (!headBone)
        return result;
    Matrix4 m = getModelBase();
    // The same offset that updateModel takes out of the drawn model, so that the head stays on the
    // visible body.
    if (!isDead() && skinnedModel.isValid() && animLogic.isValid() && animLogic->offsetAnimationActive) {
        const Vector4 offset = skinnedModel->mixer.getMotionOffset();
        m.translate(-offset.x, 0.0f, -offset.z);
    }
    Matrix4::multiply(result, m, headBone->world);
    return result;
}

Ref<Pose> AnimatedCharacter::getPose() const {
    return skinnedModel.isValid() ? skinnedModel->getPose() : Ref<Pose>();
}

// Afterwards getPose returns null, updateLod does nothing and setAnimState is ignored.
void AnimatedCharacter::releaseModel() {
    meshInstance.reset();
    skinnedModel.reset();
    animLogic.reset();
}

// The agent gets its team from the description, so load has to come first. The transform is pushed
// last, once the agent is attached.
void AnimatedCharacter::onAddedToLevel() {
    Ref<AiEntity> agent = createAiEntity();
    agent->setSolid(true);
    agent->setRadius(1.0f);
    if (guyDesc.isValid())
        agent->addTeam(guyDesc->teamMask);
    setAiEntity(agent);
    pushTransformToAgent();
}

void AnimatedCharacter::removeFromLevel() {
    // The impostor is an object of its own and would otherwise be left standing in the level after
    // the body has gone.
    if (impostor.isValid())
        impostor.deleteObject();
    Character::removeFromLevel();
}

// The record is the object's own part, the 16 floats of the transform, then the description's
// name. init reads them in this order, so the two must change together.
bool AnimatedCharacter::writeLevel(FileWriteStream& out) {
    bool ok = Object::writeLevel(out);
    const Matrix4 t = getTransform();
    for (float v : t.M)
        ok = writeValue(out, v) && ok;
    writeString(out, guyDesc.isValid() ? guyDesc->getName() : std::string());
    (void)ok;
    return true;
}

bool AnimatedCharacter::init(FileReadStream& in) {
    const bool head = Object::init(in);
    Matrix4 t;
    bool ok = head;
    // The read stands before the && so that it runs for each float, even after one has failed.
    for (float& v : t.M)
        ok = readValue(in, v) && ok;
    std::string name;
    ok = readStringInto(in, name) && ok;
    // A failure in the object's own part returns without a message from here; the message below is
    // for a record that ends after it.
    if (!head)
        return false;
    if (!ok) {
        errorLog.write("AnimatedCharacter: ", in.name(), ": level record cut short\n");
        return false;
    }
    Ref<GuyDesc> desc = zv::getGuyDesc(name);
    if (desc.isNull())
        return false;
    // Set before load, which passes the description on to Character::init.
    desc->placement = t;
    return load(desc);
}

} // namespace zv

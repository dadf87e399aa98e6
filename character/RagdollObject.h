#pragma once
// Ragdolls: the body of a dead animated character once physics has taken
// it over.
//
// A ragdoll owns one rigid body (character/BoneObject.h) for every skeleton
// bone that has a ragdoll body, the joints between them, and the
// character's skinned model, which a ragdoll animator poses from the bodies.
// It is made at a death, taking over the character's model
// (AnimatedCharacter::createRagdoll), or from a level record that stores
// every bone's pose.
//
// Its life: the first update only animates; the second replays the killing
// hit against its own bodies (blood, impulse, the hit's impact effects,
// stuck arrow), or removes a fresh ragdoll beyond the cull distance. A dead
// character's second particle system follows the body until it has
// finished. Then the joints go limp, the
// bodies are put to sleep, and after some time asleep the ragdoll freezes:
// bodies and joints are released and the mesh stays in its last pose. A
// fresh-death ragdoll is removed some time after freezing once it is not
// seen; a corpse ragdoll (one placed dead) stays. Every timer shrinks as
// more ragdolls are alive (RagdollObject::getLiveCount).
//
// Level record (after the object head, little-endian): u8 noBodies (1 for a
// frozen ragdoll), u8 startDead, f32 radius, 3 x f32 centre, the low and high
// mesh file names, the skeleton name, from level version 37 the description
// name (all zero-terminated), u16 bone count, then one 16-float world matrix
// per bone. Saved state: a flag byte (1 countsActive, 2 an arrow follows),
// the object's state, then for a stuck arrow the u16 bone it is fastened to
// (0xFFFF: it stands free), its 16-float placement relative to that body (or
// in the world) and its f32 seconds left.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "anim/Animator.h"
#include "anim/MeshInstance.h"
#include "anim/Pose.h"
#include "anim/SkinnedModel.h"
#include "character/DamageInfo.h"
#include "character/GuyDesc.h"
#include "core/Matrix.h"
#include "core/Ref.h"
#include "effects/PSystem.h"
#include "physics/Joint.h"
#include "world/Object.h"

namespace zv {

class AnimatedCharacter;
class ArrowObject;
class BoneObject;

// Console variables of the ragdoll timeline (bound on first use).
struct RagdollSettings {
    float sleepTime = 4.0f;       // "ragdoll.sleep.time"
    float limpTime = 2.0f;        // "ragdoll.limp.time"
    float rigorMortisTime = 3.0f; // "ragdoll.rigormortis.time"
    float time = 20.0f;           // "ragdoll.time"
    float hardTime = 90.0f;       // "ragdoll.hardtime"
};
extern RagdollSettings ragdollSettings;
void bindRagdollVariables();

class RagdollObject : public Object {
public:
    static constexpr ObjectKind kind = 12;

    RagdollObject();
    ~RagdollObject() override;

    // A ragdoll that takes the character's body; empty when none can be made.
    static Ref<RagdollObject> createFromCharacter(const Ref<AnimatedCharacter>& character);
    // The level factory's reader.
    static Ref<Object> createFromLevel(FileReadStream& in);
    static std::int32_t getLiveCount();

    ObjectKind getKind() const override { return kind; }
    std::uint16_t getListFlags() const override;
    Vector4 getPosition() const override;
    void setPosition(const Vector4& position) override;
    void setTransform(const Matrix4& transform) override;
    Matrix4 getTransform() const override;
    void setVelocity(const Vector4& velocity) override;
    bool isPhysical() const override { return false; }
    void updateLod() override;
    bool hasLevelOfDetail() const override { return true; }
    void update(float dt) override;
    void updateVisible(float dt) override;
    void updateFromPhysics() override;
    void addToLevel() override;
    void removeFromLevel() override;
    void addToVisibleSet(VisibleSet& set) override;
    void applyDamage(DamageInfo& damage, void* result) override {
        (void)damage;
        (void)result;
    }
    bool writeLevel(FileWriteStream& out) override;
    bool writeState(FileWriteStream& out) override;
    bool readState(FileReadStream& in) override;
    const char* getTypeName() const override { return "Ragdoll"; }
    bool isSavable() const override { return true; }
    bool init(FileReadStream& in) override;

    bool initFromCharacter(AnimatedCharacter& character);
    // Takes the model over (its vertices are skinned in world space from
    // now on) and, with bodies, builds a body per bone that has a ragdoll
    // body and the joints between them.
    bool create(const Ref<MeshInstance>& mesh, const Ref<SkinnedModel>& model, bool withBodies);
    void setDamage(const DamageInfo& kill) { damage = kill; }
    void setStuckArrow(const Ref<Object>& arrow) { stuckArrow = arrow; }
    // The dead character's second particle system: started after the delay
    // and carried with the body until it has finished.
    void setEffect(const Ref<PSystem>& system, float delay) {
        effect = system;
        effectTimer = delay;
    }
    void freeze();
    void releaseBones();
    const std::vector<Ref<BoneObject>>& getBones() const { return bones; }
    bool isFrozen() const { return bones.empty(); }

    Matrix4 transform;
    Ref<MeshInstance> meshInstance;
    Ref<SkinnedModel> skinnedModel;
    Ref<Pose> pose;
    Ref<Animator> animator;
    Ref<GuyDesc> guyDesc;
    std::string skeletonName;
    bool countsActive = true;
    bool startDead = false;
    bool asleep = false;
    std::int32_t detailLevel = 0;
    float limpTimer = 0.0f;
    float rigorTimer = 0.0f;
    float sleepTimer = 0.0f;
    std::vector<Ref<Joint>> joints;
    std::vector<Ref<BoneObject>> bones;
    DamageInfo damage;
    std::int32_t frameCount = 0;
    bool bloodPainted = false;
    Ref<Object> stuckArrow;
    Ref<PSystem> effect;
    float effectTimer = 0.0f;

private:
    void replayKill();
    // The arrow the saved state keeps: one the replayed hit fastened and
    // still alive; null otherwise.
    ArrowObject* keptArrow() const;
    void updateEffect(float dt);

    // The last level record read ran short: the stream is inside it.
    bool mRecordCut = false;
};

} // namespace zv

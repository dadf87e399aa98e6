#pragma once
// A character with a body: a skinned mesh on a skeleton posed by its
// animation logic, a voice, props on its bones and, far away, an impostor.
// Every non-player character and the player is one; the class itself has no
// object kind, so only its subclasses are made.
//
//     zv::Ref<MyGuy> guy = ...;                   // a concrete subclass
//     guy->setHandle(guy);
//     if (guy->load(zv::getGuyDesc("base/character/soldier.guy")))
//         guy->addToLevel();
//
// Each frame the character picks its detail level from the camera distance
// (full model, low mesh, impostor), advances its animation logic, skins only
// what the camera sees, and keeps its model, props and voice where the body
// is. Beyond the impostor distance at most seven characters keep their full
// model (first come, first served); the others show their impostor.
//
// When it dies the body either plays a wounded fall and stays, or is handed
// to a ragdoll (character/RagdollObject.h) and the character leaves the
// level (AnimatedCharacter_death.cpp).
//
// Joining the level gives the character its navigation agent (ai/AiEntity.h),
// solid to its friends, with the description's team bits; a death switches
// the agent and the brain off and a revival on again. The impostor is made
// from the description's impostor library (character/GuyImpostor.h) once the
// renderer has set the impostors up: a character loaded before the level's
// first frame makes it when it first needs it. Main thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "anim/AnimLogic.h"
#include "anim/MeshInstance.h"
#include "anim/Pose.h"
#include "anim/SkinnedModel.h"
#include "character/Character.h"
#include "character/CharacterProp.h"
#include "character/GuyDesc.h"
#include "core/Matrix.h"
#include "core/Ref.h"
#include "effects/PSystem.h"
#include "sound/Footsteps.h"
#include "sound/Voice.h"

namespace zv {

class AnimatedCharacter;
class RagdollObject;
class SoundEffect;

// What a character needs of the billboard drawn in its place at long range
// (made by makeCharacterImpostor, character/GuyImpostor.h).
class ImpostorLink {
public:
    virtual ~ImpostorLink() = default;
    virtual void setActive(bool on) = 0;
    virtual bool isActive() const = 0;
    // The character was seen this frame.
    virtual void setVisible(bool seen) = 0;
    virtual void setBoundingSphere(const Vector4& centre, float radius) = 0;
    // The picture must be drawn again from the current pose.
    virtual bool wantsNewPicture() const { return false; }
};

// Console variables of the animated characters (bound on first use).
struct AnimatedCharacterSettings {
    bool jointCache = true;      // "joint.cache"
    float voiceSnapDecay = -9.0f; // "voice.snapdecay"
    float voiceMinGain = 0.333f; // "voice.mingain"
    bool ragdoll = true;         // "ragdoll"
    int ragdollCountLimit = 13;  // "ragdoll.countlimit"
};
extern AnimatedCharacterSettings animatedCharacterSettings;
void bindAnimatedCharacterVariables();

// How far a character manning a mounted gun stands behind it, along the
// gun's z axis, in world units (feet).
inline constexpr float gunnerStandOff = 2.0f;

// How a killed character dies: a wounded fall that stays as a body, or a
// ragdoll.
enum class DeathChoice { wounded, ragdoll };

// What the choice weighs.
struct DeathSituation {
    std::int32_t stance = 0;
    // The animation logic has the wounded falls.
    bool hasWoundedStates = false;
    // The killing hit asks for a wound (a limb hit).
    bool wound = false;
    bool fromPlayer = false;
    bool aura = false;
    std::int32_t liveRagdolls = 0;
    std::int32_t countLimit = 13;
    // The body lies in front of the level's player.
    bool inPlayerView = false;
};
// A wounded fall when the character can play one and no ragdoll is wanted;
// a ragdoll otherwise. A ragdoll is wanted for a hit without wound while
// the live ragdolls stay within the limit (half as many again for the
// player's kills) and the body is in the player's view, or always with the
// aura.
DeathChoice chooseDeath(const DeathSituation& situation);

// A hit's direction turned to run from its source towards the victim,
// keeping its length; unchanged when source and victim coincide.
Vector4 towardsVictim(const Vector4& direction, const Vector4& source, const Vector4& victim);

// The full-model slots characters between the impostor distance and twice
// it may hold; 7 at start.
extern std::int32_t fullModelSlots;

class AnimatedCharacter : public Character {
public:
    AnimatedCharacter();
    ~AnimatedCharacter() override;

    ObjectKind getKind() const override = 0;
    void updateLod() override;
    bool hasLevelOfDetail() const override { return true; }
    void update(float dt) override;
    void updateVisible(float dt) override;
    void onAddedToLevel() override;
    void removeFromLevel() override;
    void addToVisibleSet(VisibleSet& set) override;
    bool writeLevel(FileWriteStream& out) override;
    bool init(FileReadStream& in) override;
    using Character::init;
    void onKilled(const DamageInfo& kill) override;
    void deathStep() override;
    const char* getTypeName() const override { return "AnimatedCharacter"; }

    // Builds the body from the description and ends with Character::init;
    // false (logged) when a part cannot be loaded.
    virtual bool load(const Ref<GuyDesc>& desc);
    // 0 standing; the non-player character gives its stance (above 1 prone).
    virtual std::int32_t getStance() const { return 0; }
    // Lays a wounded body down on the ground.
    virtual bool settleWounded();
    // Brings a dead character back.
    virtual void revive();
    // A body read dead from a saved game lies as it lay: its fall's state
    // played on to the time saved, laid down when it had been, its props
    // and brain gone as at the death.
    void restoreCorpse(const std::string& state, float stateTime, std::int32_t zone, bool laidDown);
    // How far the fall's state has played; 0 while it waits its turn.
    float deathStateTime() const;

    void setAnimState(const std::string& state, bool play, bool immediate);
    void playVoice(const std::string& cue, bool keep, bool interrupt, float delay, bool loud);
    void stopVoice();
    void addProp(const Ref<GuyItem>& item);
    void dropProp(const Ref<CharacterProp>& prop, const Vector4& velocity);
    // Takes the prop off the body (a death, armour shot away). The frame's
    // visible sets list its mesh by a plain pointer until they are cleared
    // after the frame is drawn, so the prop is kept aside until the
    // character's next update (or its end) instead of going at once.
    void setPropAside(const Ref<CharacterProp>& prop);
    void createImpostor();
    void updateModel(bool force);
    Ref<RagdollObject> createRagdoll(const Vector4& startVelocity);
    Vector4 getRootMotionDelta() const;
    Matrix4 getHeadMatrix() const;
    Ref<Pose> getPose() const;
    Ref<AnimLogic> getAnimLogic() const { return animLogic; }
    Ref<SkinnedModel> getSkinnedModel() const { return skinnedModel; }
    Ref<MeshInstance> getMeshInstance() const { return meshInstance; }
    Ref<RagdollObject> getRagdoll() const;
    Ref<GuyDesc> getGuyDesc() const { return guyDesc; }
    // The body lies in front of the level's player (normalised direction
    // from the eye, dot the view direction, at least 0.5).
    bool isInPlayerView() const;
    // Lets go of the body (a ragdoll took it).
    void releaseModel();
    // Seen in this frame (visibility stamp and count).
    bool wasSeen() const;
    // The transform moved by -centreOffset in its own axes: where the model
    // stands.
    Matrix4 getModelBase() const;
    // Keeps a counted handle of the last arrow that hit the character: its
    // ragdoll takes the arrow over.
    void setStuckArrow(const Ref<Object>& arrow) { stuckArrow = arrow; }

    // Fields, in the order the character keeps them.
    Ref<AnimLogic> animLogic;
    Ref<MeshInstance> meshInstance;
    Ref<SkinnedModel> skinnedModel;
    Ref<Object> stuckArrow;
    // The description's second particle system (non-player characters set
    // it); at death the ragdoll takes it over and starts it 0.4 s later.
    Ref<PSystem> secondEffect;
    // A counted handle kept as an Object handle: the ragdoll's class sits in
    // its own file (getRagdoll gives it typed).
    Ref<Object> ragdollObject;
    PoseBone* headBone = nullptr;
    PoseBone* markerBone = nullptr;
    std::vector<Ref<CharacterProp>> props;
    // Props taken off the body since the last update (setPropAside).
    std::vector<Ref<CharacterProp>> propsSetAside;
    Ref<CharacterProp> primaryProp;
    Ref<CharacterProp> secondaryProp;
    Ref<CharacterProp> grenadeProp;
    CharacterVoice voice;
    Vector4 groundUp{0.0f, 0.0f, 0.0f, 0.0f};
    std::int32_t woundZone = -1;
    bool settled = false;
    // The state a wounded fall plays; empty while alive or after a ragdoll
    // death.
    std::string deathState;
    Ref<ImpostorLink> impostor;
    // The description gave no impostor once the renderer could make one: the
    // character is not asked again.
    bool impostorRefused = false;
    std::int32_t detailLevel = 0;
    bool farFlag = false;
    bool holdsModelSlot = false;
    bool hasNodeProp = false;
    bool actsInStoppedTime = false;
    bool ragdollBodiesReady = false;
    Ref<GuyDesc> guyDesc;
    Ref<Mesh> ragdollMesh;
    Ref<Object> mountedGun;
    Ref<SoundEffect> voiceSound;
    std::string pendingVoice;
    bool pendingVoiceKeep = false;
    bool pendingVoiceInterrupt = false;
    float pendingVoiceDelay = -1.0f;
    bool pendingVoiceLoud = false;
    AnimState* scriptedState = nullptr;
    Matrix4 anchorMatrix;
    Ref<Object> anchorObject;
    Footsteps footsteps;

protected:
    // The ragdoll path of a death: a ragdoll takes the body when one can be
    // made and the killing hit goes with it.
    void startRagdollDeath(const DamageInfo& kill, const Vector4& startVelocity);
    static std::int32_t liveRagdollCount();
    // The controller of a laid-down body: no collision, the wound's flat
    // box, the model's centre moved by the wound offset; moved down first
    // when asked. Returns that move from the standing centre to the lying
    // one, in the world.
    Vector4 flattenForWound(bool moveDown);

private:
    // The voice's chatter asks the character to speak.
    struct VoiceOwner final : VoiceSpeaker {
        AnimatedCharacter* character = nullptr;
        void speakCue(const std::string& cue) override;
    } mVoiceOwner;
};

} // namespace zv

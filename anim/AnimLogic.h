#pragma once
// Animation logic: a character's animation state machine.
//
// A .alogic file lists layers (one mixer channel each) and the states of
// every layer: their animations, speeds, fades, the transitions into them
// and their flags, plus a few per-character values (wound offsets and
// scales, the number of idle variants). The file is read once into a master
// kept in a cache by file name; every owner gets its own copy bound to its
// mixer:
//
//     zv::Ref<zv::AnimLogic> logic = zv::AnimLogic::load("base/character/soldier.alogic", &mixer);
//
// Binding a logic to a mixer replaces the mixer's channels with the layers'
// current animators. A copy shares only the state-name map with its master.
//
// Main thread only.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "anim/AnimMixer.h"
#include "anim/Animator.h"
#include "anim/VoiceAnimator.h"
#include "core/Ref.h"
#include "core/Vector.h"

namespace zv {

class AnimLogic;

struct AnimTransition {
    Ref<Animator> animator; // the transition's own animation; null for a plain cross-fade
    std::int16_t toState = -1;
    std::int16_t fromState = -1;
    float remaining = 0.0f;
    float total = 0.0f;

    // A copy playing a clone of the animation.
    Ref<AnimTransition> clone() const;
    // Sets the times: the animation's duration, or the target's fade (0
    // when either end has NoFade, and the target's animation is picked).
    void start(AnimLogic& logic);
    // The state nearer in time: the target past half way, else the source.
    std::int16_t nearerState() const { return remaining < total * 0.5f ? toState : fromState; }
};

struct AnimState {
    // Flag fields.
    static constexpr std::uint32_t statusMask = 0xf;
    static constexpr std::uint32_t statusIdle = 0;
    static constexpr std::uint32_t statusEntering = 1;
    static constexpr std::uint32_t statusActive = 2;
    static constexpr std::uint32_t statusFinished = 3;
    static constexpr std::uint32_t layerShift = 4;
    static constexpr std::uint32_t layerMask = 0xf0;
    static constexpr std::uint32_t impostorShift = 8;
    static constexpr std::uint32_t impostorMask = 0x3f00;
    static constexpr std::uint32_t aimFlag = 1u << 14;
    static constexpr std::uint32_t onceFlag = 1u << 15;
    static constexpr std::uint32_t offsetAnimationFlag = 1u << 16;
    static constexpr std::uint32_t waitsFlag = 1u << 17;
    static constexpr std::uint32_t randomStartTimeFlag = 1u << 18;
    static constexpr std::uint32_t noFadeFlag = 1u << 19;
    static constexpr std::uint32_t savedFlags = 0xfffff;
    static constexpr int maxAlternatives = 5;

    AnimState();

    std::string name;
    Ref<Animator> animator;
    Ref<Animator> alternatives[maxAlternatives];
    std::vector<Ref<AnimTransition>> transitions;
    // Half floats.
    std::uint16_t fadeTime;
    std::uint16_t speedMin;
    std::uint16_t speedMax;
    std::uint16_t startOffset = 0;
    std::int16_t returnState = -1;
    std::int16_t index = 0;
    std::uint32_t flags = 0;

    // Into the first free alternative slot; with all five taken the first is
    // replaced. An empty handle changes nothing.
    void addAnimation(const Ref<Animator>& animator);
    // Alternatives from the first up to the first empty slot.
    int alternativeCount() const;
    // Picks one alternative at random, restarts it and gives it a speed.
    void pickAnimation();
    // The first transition from the state; null when none.
    Ref<AnimTransition> findTransitionFrom(std::int16_t state) const;

    std::uint32_t getStatus() const { return flags & statusMask; }
    void setStatus(std::uint32_t status) { flags = (flags & ~statusMask) | (status & statusMask); }
    std::uint32_t getLayer() const { return (flags & layerMask) >> layerShift; }
    std::uint32_t getImpostorFps() const { return (flags & impostorMask) >> impostorShift; }
};

struct AnimLayer {
    std::int16_t defaultState = -1;
    std::int16_t voiceState = -1;
    std::int16_t currentState = -1;
    std::vector<AnimState*> queue; // consumed from the back
    Ref<AnimTransition> pending;
    Ref<AnimTransition> fadeTransition{new AnimTransition};
};

class AnimLogic {
public:
    // Mixer channels are told apart by four flag bits of each state.
    static constexpr int maxLayers = 16;

    // A logic bound to the mixer; null when the file cannot be opened.
    static Ref<AnimLogic> load(const std::string& name, AnimMixer* mixer);
    // A copy of the master bound to the mixer (its channels become the
    // layers' current animators).
    static Ref<AnimLogic> clone(const Ref<AnimLogic>& master, AnimMixer* mixer);
    // Level unload; logics handed out stay valid.
    static void clearCache();

    // -1 when no state has the name.
    std::int16_t findStateIndex(const std::string& name) const;
    std::uint16_t getIdleCount() const { return idleCount; }
    const Vector4* getWoundOffsets() const { return woundOffsets; }
    const Vector4* getWoundScales() const { return woundScales; }
    const std::map<std::string, std::int16_t>* getDefinition() const { return definition.get(); }
    unsigned getLayerCount() const { return static_cast<unsigned>(layers.size()); }

    AnimState* findState(const std::string& name);
    // Null for an index outside the states.
    AnimState* getState(std::int16_t index);
    // Null for a layer outside the layers or one without a valid state.
    AnimState* getCurrentState(unsigned layer);
    AnimState* getDefaultState(unsigned layer);
    // No transition under way and nothing queued.
    bool isLayerIdle(unsigned layer) const;
    // Current, being faded into, or queued on its layer.
    bool isStatePlaying(const AnimState* state) const;

    // Immediate: switches at once. Otherwise queues the route through the
    // states' return states, taken over the next updates.
    void enterState(AnimState* state, bool immediate);
    AnimState* playState(const std::string& name, bool immediate);
    // Routes back to the state's return state (or its layer's default).
    void leaveState(AnimState* state);
    AnimState* stopState(const std::string& name);
    void leaveSecondLayer();
    // Starts the voice states on the track; a null track leaves them.
    void setVoiceTrack(const Ref<LoudnessEnvelope>& track);
    void setMoveSpeed(float speed);
    void setStareTarget(const Vector4& target) { stareTarget = target; }
    // The head-look direction in the skeleton's frame: handed to the aim
    // states' look animators (their corners turn the head).
    void setLookDirection(const Vector4& direction) { aimTarget = direction; }
    // Once per frame, before the mixer's update.
    void update(float dt, bool unused = false);
    // One line per layer for the debug display.
    std::string describe() const;

    std::vector<AnimLayer> layers;
    std::vector<AnimState> states;
    Ref<std::map<std::string, std::int16_t>> definition;
    AnimMixer* mixer = nullptr;
    Vector4 stareTarget{0.0f, 0.0f, -1.0f, 0.0f};
    Vector4 aimTarget{0.0f, 0.0f, -1.0f, 0.0f};
    std::uint16_t idleCount = 1;
    bool offsetAnimationActive = false;
    bool aimActive = false;
    Vector4 woundOffsets[4];
    Vector4 woundScales[4] = {{1.4f, 0.2f, 3.7f, 0.0f},
                              {1.4f, 0.2f, 3.7f, 0.0f},
                              {1.4f, 0.2f, 3.7f, 0.0f},
                              {1.4f, 0.2f, 3.7f, 0.0f}};
};

} // namespace zv

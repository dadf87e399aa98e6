/*
 * Turns an animation logic file into a master state machine and hands each owner a private copy of
 * it. load looks the name up in the cache; on a miss it expands includes and lets LogicReader fill
 * a new master, layer by layer. A state is built as a local value and then moved into the states
 * vector, and links between states are kept by name until their layer has been read. Once the
 * whole file is in, finish drops return loops and makes sure that layers have a default state.
 * Both paths of load end in clone, which copies states and animators, shares the name map and
 * fills the mixer's channels.
 */
#include "anim/AnimLogic.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <utility>

#include "anim/KeyFrameAnimator.h"
#include "anim/LookAnimator.h"
#include "anim/VoiceAnimator.h"
#include "core/ConsoleVariable.h"
#include "core/LogChannel.h"
#include "core/Stream.h"
#include "core/TextTokens.h"
#include "render/ImageResource.h"

namespace zv {

namespace {

// Bound to a console variable by the first load. Turning it off stops both lookups and inserts,
// but masters already stored stay until clearCache.
bool gCacheEnabled = true;
// Masters by the file name exactly as passed to load. They serve only as sources for clone and are
// never handed out themselves.
std::map<std::string, Ref<AnimLogic>> gCache;

// floatToHalf works on the bit pattern of a float, hence the bit_cast instead of a numeric
// conversion.
std::uint16_t toHalf(float value) {
    return floatToHalf(std::bit_cast<std::uint32_t>(value));
}

// A word that does not start with a number gives 0, without a log entry.
float readNumber(std::istream& in) {
    std::string word;
    readToken(in, word);
    return std::strtof(word.c_str(), nullptr);
}

std::string readWord(std::istream& in) {
    std::string word;
    readToken(in, word);
    return word;
}

// Skips a block whose opening brace was just read, nested blocks included.
void skipBlock(std::istream& in) {
    // The brace already read counts as one open level. For "a { b } c }" the depth goes 1, 2, 1,
    // 0, so reading stops just behind the block's own brace; the end of the input also stops it.
    int depth = 1;
    std::string word;
    while (depth > 0 && readToken(in, word)) {
        if (word == "{")
            ++depth;
        else if (word == "}")
            --depth;
    }
}

// Reads one file into a master logic.
class LogicReader {
public:
    // The name, logic and stream are held by reference and must outlive the reader. One null
    // animator is made here and shared by the states of this file that have no animation.
    LogicReader(const std::string& fileName, AnimLogic& logic, std::istream& in)
        : mFileName(fileName), mLogic(logic), mIn(in), mNull(NullAnimator::create()) {}

    void read() {
        std::string word;
        // Count the wound lines seen so far: the first WoundOffset line fills slot 0, the second
        // slot 1, and likewise for the scales. Slots without a line keep their defaults.
        std::size_t woundOffsets = 0, woundScales = 0;
        while (readToken(mIn, word)) {
            if (word == "Using") {
                // The prefix holds for every animation file named after it, in later layers too,
                // until the next Using. With "base/anim" the prefix becomes "base/anim/", so plain
                // file names can be appended.
                mPrefix = readWord(mIn);
                if (mPrefix.empty() || mPrefix.back() != '/')
                    mPrefix += '/';
            } else if (word == "WoundOffset" || word == "WoundScale") {
                // Separate declarators are evaluated left to right, so the three reads follow the
                // file's order; as arguments of one call their order would not be fixed. The
                // numbers are read even when the four slots are full, so that they are not taken
                // for keywords.
                const float x = readNumber(mIn), y = readNumber(mIn), z = readNumber(mIn);
                Vector4* target = word == "WoundOffset" ? mLogic.woundOffsets : mLogic.woundScales;
                std::size_t& count = word == "WoundOffset" ? woundOffsets : woundScales;
                if (count < 4)
                    target[count++] = {x, y, z, 0.0f};
            } else if (word == "IdleCount") {
                // A bad count keeps the one before.
                double count = 0.0;
                if (readWhole(word, 0.0, 65535.0, count))
                    mLogic.idleCount = static_cast<std::uint16_t>(count);
            } else if (word == "Layer") {
                readWord(mIn); // the opening brace
                readLayer();
            }
        }
        finish();
    }

private:
    struct Link {
        std::size_t owner; // state index (OnlyFrom) or transition of a state
        Ref<AnimTransition> transition;
        std::string name;
    };

    const std::string& mFileName;
    AnimLogic& mLogic;
    std::istream& mIn;
    Ref<Animator> mNull;
    std::string mPrefix;

    void readLayer() {
        if (mLogic.layers.size() >= AnimLogic::maxLayers) {
            // The layer index lives in four flag bits: a seventeenth layer
            // would silently share a channel number with the first.
            errorLog.write("Error in animlogic file ", mFileName, ": more than ", AnimLogic::maxLayers,
                           " layers, layer ignored\n");
            // The whole block has to be consumed here, or read would go through its words as if
            // they stood at file level.
            skipBlock(mIn);
            return;
        }
        mLogic.layers.emplace_back();
        std::vector<Link> froms, onlyFroms;
        std::string word;
        while (readToken(mIn, word) && word != "}") {
            if (word == "S")
                readState(froms, onlyFroms);
        }
        // Names are resolved after the layer's closing brace, so a state may name one that comes
        // later in the same layer. States of earlier layers are found too, those of later layers
        // are not. The transition is shared with the state's list, so setting it here reaches the
        // stored one; an unknown name leaves it at -1.
        for (const Link& link : froms) {
            link.transition->fromState = mLogic.findStateIndex(link.name);
            if (link.transition->fromState < 0)
                badLink("Bad transition link in AnimLogic file ", link.name);
        }
        // These links go by index because the state was moved into the vector after its block was
        // read, and the vector may have moved its elements since.
        for (const Link& link : onlyFroms) {
            if (link.owner >= mLogic.states.size())
                continue; // the state itself was refused
            mLogic.states[link.owner].returnState = mLogic.findStateIndex(link.name);
            if (mLogic.states[link.owner].returnState < 0)
                badLink("Bad exclusion link in AnimLogic file ", link.name);
        }
    }

    // The next word as a number cut to a whole one, for a field narrower
    // than a float. A word that is no number counts as 0; a value outside
    // [low, high] (or not finite) is logged and refused.
    bool readWhole(const std::string& key, double low, double high, double& value) {
        // Cutting comes before the range test, so with a high of 65535 the word "65535.9" passes
        // as 65535 while "65536" is refused. The test must precede the caller's cast, since
        // converting an out-of-range double to an integer is undefined. On refusal the caller's
        // value is left untouched.
        const std::string word = readWord(mIn);
        const double number = std::trunc(std::strtod(word.c_str(), nullptr));
        if (!std::isfinite(number) || number < low || number > high) {
            errorLog.write("Error in animlogic file ", mFileName, ": ", key, " value \"", word,
                           "\" is out of range\n");
            return false;
        }
        value = number;
        return true;
    }

    void badLink(const char* text, const std::string& name) {
        warningLog.write(text, mFileName, "\n");
        warningLog.write("\"", name, "\" does not appear to be an anim state!\n");
    }

    // Empty when the logic is loaded without a mixer. Only the wince, stare and sub-skeleton keys
    // ask for it.
    Ref<Pose> bindPose() const { return mLogic.mixer ? mLogic.mixer->getBindPose() : Ref<Pose>(); }

    void readState(std::vector<Link>& froms, std::vector<Link>& onlyFroms) {
        const std::uint32_t layer = static_cast<std::uint32_t>(mLogic.layers.size() - 1);
        AnimState state;
        // The index is the position the state will take when addState appends it, so nothing else
        // may be appended to the states before then.
        state.index = static_cast<std::int16_t>(mLogic.states.size());
        // Starts the flags with the layer number and an idle status; layer 2 gives 0x20. Later
        // keys must add bits or replace their own field only, or the layer would be lost.
        state.flags = layer << AnimState::layerShift;
        state.name = readWord(mIn);
        readWord(mIn); // the opening brace
        // Travel speed, looping and sub-skeleton are collected first and applied after the block,
        // so their keys may stand before or after the animations they affect.
        float travelSpeed = -1.0f;
        bool once = false;
        std::string subSkeleton;
        std::string word;
        // The length of the shared list on entry. A longer list means that this state already has
        // a link, and a second OnlyFrom then renames it instead of adding one: the last name wins.
        std::size_t firstOnlyFrom = onlyFroms.size();
        while (readToken(mIn, word) && word != "}") {
            if (word == "Default") {
                mLogic.layers[layer].defaultState = state.index;
            } else if (word == "Anim") {
                // Each Anim line adds an alternative, while state.animator follows the last one
                // read. clone later points the copy's animator at the first alternative.
                state.animator = KeyFrameAnimator::create(mPrefix + readWord(mIn));
                state.addAnimation(state.animator);
            } else if (word == "AimPose" || word == "AimAnim") {
                std::string files[4];
                for (std::string& file : files)
                    file = mPrefix + readWord(mIn);
                state.animator =
                    LookAnimator::create(files[0], files[1], files[2], files[3], word == "AimAnim");
                state.addAnimation(state.animator);
                // The flag also keeps the state out of the travel speed, looping and sub-skeleton
                // settings applied after the block.
                state.flags |= AnimState::aimFlag;
            } else if (word == "VoiceAnim") {
                Ref<Animator> keys = KeyFrameAnimator::create(mPrefix + readWord(mIn));
                // Without its key frames the voice animation is skipped and the layer's voiceState
                // stays as it was. A layer remembers one voice state, the last one read.
                if (keys.isValid()) {
                    static_cast<KeyFrameAnimator*>(keys.get())->markStillBones();
                    state.animator = VoiceAnimator::create(keys);
                    mLogic.layers[layer].voiceState = state.index;
                    state.addAnimation(state.animator);
                }
            } else if (word == "WinceAnim") {
                const std::string bone = readWord(mIn);
                const float limit = readNumber(mIn);
                const float x = readNumber(mIn), y = readNumber(mIn), z = readNumber(mIn);
                state.animator = WinceAnimator::create(bone, bindPose(), limit, {x, y, z, 0.0f});
                state.addAnimation(state.animator);
            } else if (word == "StareAnim") {
                Ref<Animator> stare = StareAnimator::create(readWord(mIn), bindPose());
                // A stare animator that could not be made leaves an animation read earlier in the
                // block in place.
                if (stare.isValid()) {
                    state.animator = stare;
                    state.addAnimation(stare);
                }
            } else if (word == "FadeTime") {
                state.fadeTime = toHalf(readNumber(mIn));
            } else if (word == "Speed") {
                // Equal ends of the range leave no variation in the speed.
                state.speedMin = state.speedMax = toHalf(readNumber(mIn));
            } else if (word == "SpeedAndVar") {
                const float speed = readNumber(mIn), variation = readNumber(mIn);
                // Stored as the two ends of a range: speed 1 with variation 0.25 gives 0.75 to
                // 1.25.
                state.speedMin = toHalf(speed - variation);
                state.speedMax = toHalf(speed + variation);
            } else if (word == "TravelSpeed") {
                travelSpeed = readNumber(mIn);
            } else if (word == "From") {
                readFrom(state, froms);
            } else if (word == "OnlyFrom") {
                const std::string name = readWord(mIn);
                if (onlyFroms.size() > firstOnlyFrom)
                    onlyFroms.back().name = name;
                else
                    onlyFroms.push_back({std::size_t(state.index), {}, name});
            } else if (word == "Once") {
                // Once stops the looping and also marks the state itself; AnimOnce below only
                // stops the looping.
                state.flags |= AnimState::onceFlag;
                once = true;
            } else if (word == "AnimOnce") {
                once = true;
            } else if (word == "ImpostorFPS") {
                double number = 0.0;
                if (!readWhole(word, INT_MIN, INT_MAX, number)) {
                    // What follows in the state cannot be trusted.
                    skipBlock(mIn);
                    // skipBlock has consumed the state's closing brace, so the loop must end here
                    // or it would read on into the next state. The state is still added with what
                    // was read up to this key.
                    break;
                }
                // Only the low six bits are kept.
                const std::uint32_t fps = static_cast<std::uint32_t>(static_cast<std::int32_t>(number));
                // The old field is cleared first, so a repeated key replaces the rate instead of
                // mixing bits. 30 is stored as 0x1e00; 70 is cut to 6 and stored as 0x600. The
                // mask keeps the high bits out of the aim flag just above the field.
                state.flags = (state.flags & ~AnimState::impostorMask) |
                              ((fps << AnimState::impostorShift) & AnimState::impostorMask);
            } else if (word == "OffsetAnimation") {
                state.flags |= AnimState::offsetAnimationFlag;
            } else if (word == "Waits") {
                state.flags |= AnimState::waitsFlag;
            } else if (word == "RandomStartTime") {
                state.flags |= AnimState::randomStartTimeFlag;
            } else if (word == "NoFade") {
                state.flags |= AnimState::noFadeFlag;
            } else if (word == "SubSkeleton") {
                subSkeleton = readWord(mIn);
            }
        }

        // Gives the state an animator even when its block named none, so later code can use
        // state.animator without a null test.
        if (state.animator.isNull()) {
            state.animator = mNull;
            state.addAnimation(mNull);
        }
        if (!(state.flags & AnimState::aimFlag)) {
            // The settings go to every alternative, since any of them may be picked to play. The
            // null animator is passed over: it is one object shared between states.
            for (const Ref<Animator>& alternative : state.alternatives) {
                if (alternative.isNull() || alternative->isNull())
                    continue;
                if (!subSkeleton.empty())
                    alternative->restrictToSubSkeleton(subSkeleton, bindPose());
                alternative->setTravelSpeed(travelSpeed);
                alternative->setLooping(!once);
            }
        }
        addState(std::move(state));
    }

    void readFrom(AnimState& state, std::vector<Link>& froms) {
        Ref<AnimTransition> transition(new AnimTransition);
        transition->toState = state.index;
        const std::string name = readWord(mIn);
        readWord(mIn); // the opening brace
        // Kept until the block ends because Speed may come before Anim. Without a Speed line the
        // animation is set to speed 1.
        float speed = 1.0f;
        std::string word;
        while (readToken(mIn, word) && word != "}") {
            if (word == "Anim") {
                transition->animator = KeyFrameAnimator::create(mPrefix + readWord(mIn));
                // A transition is passed through once, so its animation must not loop.
                if (transition->animator.isValid())
                    transition->animator->setLooping(false);
            } else if (word == "Speed") {
                speed = readNumber(mIn);
            }
        }
        if (transition->animator.isValid())
            transition->animator->setSpeed(speed);
        state.transitions.push_back(transition);
        // The state's list and the link hold the same transition; readLayer fills in its fromState
        // through the link once the names are known.
        froms.push_back({std::size_t(state.index), transition, name});
    }

    void addState(AnimState&& state) {
        // Indices are signed 16-bit numbers with -1 for none. Refusing at 0x7fff states makes
        // 0x7ffe the highest index in use.
        if (mLogic.states.size() >= 0x7fff) {
            errorLog.write("Error in animlogic file ", mFileName, ": too many states, \"", state.name,
                           "\" ignored\n");
            return;
        }
        // Copied before the move, which may leave the state's own name empty.
        const std::string name = state.name;
        const std::int16_t index = state.index;
        mLogic.states.push_back(std::move(state));
        auto& names = *mLogic.definition;
        // A duplicate is logged but still appended, because its index is already used by its links
        // and transitions. emplace does not overwrite, so the name keeps leading to the first
        // state.
        if (names.count(name))
            errorLog.write("Error in animlogic file ", mFileName, ", state \"", name,
                           "\" is specified twice! Dont do this!\n");
        names.emplace(name, index);
    }

    // Entering a state queues its return chain; a chain that runs into a
    // loop would never end. The link that closes a loop is dropped.
    void breakReturnLoops() {
        // Walks each chain of return links once. With A to B, B to C and C to A, the walk from A
        // marks all three, finds A still marked 1 when it looks at C's link, and drops that link;
        // the chain is then A, B, C. A state that returns to itself loses its link in the same
        // way.
        std::vector<AnimState>& states = mLogic.states;
        // 0 not reached yet, 1 on the chain being walked, 2 known to end.
        std::vector<std::uint8_t> mark(states.size(), 0);
        std::vector<std::size_t> chain;
        for (std::size_t start = 0; start < states.size(); ++start) {
            chain.clear();
            std::size_t i = start;
            while (mark[i] == 0) {
                mark[i] = 1;
                chain.push_back(i);
                const std::int16_t next = states[i].returnState;
                if (next < 0 || std::size_t(next) >= states.size())
                    break;
                if (mark[std::size_t(next)] == 1) {
                    errorLog.write("Error in animlogic file ", mFileName, ": the return chain of state \"",
                                   states[start].name, "\" loops at \"", states[i].name,
                                   "\", link dropped\n");
                    states[i].returnState = -1;
                    break;
                }
                i = std::size_t(next);
            }
            // The chain now ends, at a dropped link, a state without one or a state known to end.
            // Marking it 2 lets later walks stop on reaching it and not mistake it for a loop.
            for (std::size_t walked : chain)
                mark[walked] = 2;
        }
    }

    void finish() {
        // Has to wait for the last layer, when the return links of all states are resolved.
        breakReturnLoops();
        for (std::size_t j = 0; j < mLogic.layers.size(); ++j) {
            AnimLayer& layer = mLogic.layers[j];
            // A layer without a Default line gets a silent state to rest in, named after its
            // number: "null2" for layer 2.
            if (layer.defaultState < 0) {
                AnimState state;
                state.name = "null" + std::string(1, static_cast<char>('0' + j));
                state.animator = mNull;
                state.addAnimation(mNull);
                state.flags = static_cast<std::uint32_t>(j) << AnimState::layerShift;
                state.index = static_cast<std::int16_t>(mLogic.states.size());
                layer.defaultState = state.index;
                addState(std::move(state));
            }
        }
        for (AnimLayer& layer : mLogic.layers) {
            layer.currentState = layer.defaultState;
            // The bounds test covers a default state that addState refused: its index was recorded
            // in the layer, but no such element exists.
            if (layer.currentState >= 0 && std::size_t(layer.currentState) < mLogic.states.size())
                mLogic.states[layer.currentState].setStatus(AnimState::statusActive);
        }
    }
};

} // namespace

Ref<AnimTransition> AnimTransition::clone() const {
    // The member-wise copy takes over the states and times but only the handle of the animator.
    // Cloning it below keeps two owners from advancing the same animation.
    Ref<AnimTransition> copy(new AnimTransition(*this));
    if (animator.isValid())
        copy->animator = animator->clone();
    return copy;
}

// By default a state fades in over a third of a second and plays at normal speed.
AnimState::AnimState() : fadeTime(toHalf(0.333f)), speedMin(toHalf(1.0f)), speedMax(toHalf(1.0f)) {}

void AnimState::addAnimation(const Ref<Animator>& animator) {
    if (animator.isNull())
        return;
    // Slots fill from the front without gaps, which alternativeCount relies on. With A to E in
    // place, a sixth animation F gives F, B, C, D, E, and a seventh would replace F.
    for (Ref<Animator>& slot : alternatives) {
        if (slot.isNull()) {
            slot = animator;
            return;
        }
    }
    alternatives[0] = animator;
}

int AnimState::alternativeCount() const {
    int n = 0;
    while (n < maxAlternatives && alternatives[n].isValid())
        ++n;
    return n;
}

Ref<AnimLogic> AnimLogic::load(const std::string& name, AnimMixer* mixer) {
    // A function-local static, so the variable is bound once, at the first call.
    static const auto cacheVariable = bindConsoleVariable("animlogic.cache", &gCacheEnabled);
    if (gCacheEnabled) {
        auto cached = gCache.find(name);
        if (cached != gCache.end())
            return clone(cached->second, mixer);
    }
    FileReadStream file(name);
    if (!file.isOpen()) {
        errorLog.write("Cannot open Anim Logic file ", name, "!\n");
        // A failure is not cached, so the next load of the name tries the file again.
        return {};
    }
    loadLog.write("Loading Anim Logic file ", name, "...\n");
    std::string text = readString(file);
    file.close();
    IncludePreprocessor(text, "#include");

    Ref<AnimLogic> master(new AnimLogic);
    // The reader takes the bind pose from this mixer while it builds animators, so it must be set
    // before read. The master's layers are not put on its channels; clone does that for the copy.
    master->mixer = mixer;
    master->definition = Ref<std::map<std::string, std::int16_t>>(new std::map<std::string, std::int16_t>);
    std::istringstream in(text);
    LogicReader(name, *master, in).read();

    if (gCacheEnabled)
        gCache[name] = master;
    // A copy is returned even with the cache off, because clone is also what binds the layers to
    // the mixer.
    return clone(master, mixer);
}

Ref<AnimLogic> AnimLogic::clone(const Ref<AnimLogic>& master, AnimMixer* mixer) {
    if (master.isNull())
        return {};
    const AnimLogic& m = *master;
    Ref<AnimLogic> logic(new AnimLogic);
    AnimLogic& l = *logic;
    l.mixer = mixer;
    // Sharing the map is sound because the states are copied in the same order, so each name leads
    // to the same index in every copy.
    l.definition = m.definition;
    // Sized once, up front. The layers' queues hold pointers to states, so the vector must not
    // grow after the logic is in use.
    l.states.resize(m.states.size());
    for (std::size_t i = 0; i < m.states.size(); ++i) {
        const AnimState& from = m.states[i];
        AnimState& to = l.states[i];
        to.name = from.name;
        to.fadeTime = from.fadeTime;
        to.speedMin = from.speedMin;
        to.speedMax = from.speedMax;
        to.returnState = from.returnState;
        to.index = from.index;
        // The saved bits include the status, so a copy starts with the master's: active for the
        // default states, idle for the rest.
        to.flags = from.flags & AnimState::savedFlags;
        for (int k = 0; k < AnimState::maxAlternatives; ++k)
            if (from.alternatives[k].isValid())
                to.alternatives[k] = from.alternatives[k]->clone();
        // Must be one of the copy's own clones. The master's animator would be shared by every
        // owner.
        to.animator = to.alternatives[0];
        to.transitions.reserve(from.transitions.size());
        for (const Ref<AnimTransition>& transition : from.transitions)
            to.transitions.push_back(transition->clone());
    }
    l.layers.resize(m.layers.size());
    for (std::size_t j = 0; j < m.layers.size(); ++j) {
        AnimLayer& layer = l.layers[j];
        // Only the state indices are taken over. The queue, the pending transition and the fade
        // transition are fresh for each copy.
        layer.defaultState = m.layers[j].defaultState;
        layer.voiceState = m.layers[j].voiceState;
        layer.currentState = layer.defaultState;
        if (layer.currentState >= 0 && std::size_t(layer.currentState) < l.states.size())
            l.states[layer.currentState].setStatus(AnimState::statusActive);
    }
    std::copy_n(m.woundOffsets, 4, l.woundOffsets);
    std::copy_n(m.woundScales, 4, l.woundScales);
    l.idleCount = m.idleCount;
    // Without a mixer the logic is still complete but drives no channels. With one, the old
    // channels go first and the layers are added in order, which is how a channel comes to match
    // the layer number in a state's flags.
    if (mixer) {
        mixer->clear();
        for (const AnimLayer& layer : l.layers)
            if (layer.currentState >= 0)
                mixer->addChannel(l.states[layer.currentState].animator);
    }
    return logic;
}

void AnimLogic::clearCache() {
    // Copies are unaffected: they own their states and animators, and their handle keeps the
    // shared name map alive.
    gCache.clear();
}

std::int16_t AnimLogic::findStateIndex(const std::string& name) const {
    // A logic that did not come from load or clone has no name map, and then no name is found.
    if (definition.isNull())
        return -1;
    auto found = definition->find(name);
    return found == definition->end() ? -1 : found->second;
}

} // namespace zv

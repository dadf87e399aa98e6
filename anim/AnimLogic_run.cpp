// The animation logic at run time: routing, transitions and the per-frame
// update.
#include <algorithm>
#include <cstdio>

#include "anim/AnimLogic.h"
#include "core/Random.h"
#include "render/ImageResource.h"

namespace zv {

namespace {

// Cross-fade onto and off a transition's own animation.
constexpr float transitionFade = 0.15f;

} // namespace

// Draws a new animator when there are at least two alternatives; otherwise the assigned one stays.
// Callers must therefore read the state's animator after this call.
void AnimState::pickAnimation() {
    const int n = alternativeCount();
    if (n >= 2)
        animator = alternatives[globalRandom.rangeInt(0, n - 1)];
    if (animator.isNull())
        return;
    animator->restart();
    if (speedMin == speedMax) {
        animator->setSpeed(halfToFloat(speedMax));
    } else {
        const float low = halfToFloat(speedMin), high = halfToFloat(speedMax);
        animator->setSpeed(low + globalRandom.nextFloat() * (high - low));
    }
    // Moves into the animation without touching a pose. This follows restart() and setSpeed(), so
    // the offset counts from the rewound animator at the speed just chosen.
    animator->update(halfToFloat(startOffset), nullptr, 1.0f);
}

Ref<AnimTransition> AnimState::findTransitionFrom(std::int16_t state) const {
    for (const Ref<AnimTransition>& transition : transitions)
        if (transition->fromState == state)
            return transition;
    return {};
}

// Sets how long the transition lasts. With its own animator it takes that duration, and a negative
// one ends it at the next update. Otherwise it takes the entered state's fade time, or 0 if either
// end has noFadeFlag, and picks that state's animation.
void AnimTransition::start(AnimLogic& logic) {
    if (animator.isValid()) {
        remaining = animator->getDuration();
        animator->restart();
    } else {
        AnimState* from = logic.getState(fromState);
        AnimState* to = logic.getState(toState);
        if (from && to) {
            const bool cut = ((from->flags | to->flags) & AnimState::noFadeFlag) != 0;
            remaining = cut ? 0.0f : halfToFloat(to->fadeTime);
            to->pickAnimation();
        }
    }
    total = remaining;
}

AnimState* AnimLogic::findState(const std::string& name) {
    return getState(findStateIndex(name));
}

AnimState* AnimLogic::getState(std::int16_t index) {
    return index >= 0 && std::size_t(index) < states.size() ? &states[index] : nullptr;
}

AnimState* AnimLogic::getCurrentState(unsigned layer) {
    return layer < layers.size() ? getState(layers[layer].currentState) : nullptr;
}

AnimState* AnimLogic::getDefaultState(unsigned layer) {
    return layer < layers.size() ? getState(layers[layer].defaultState) : nullptr;
}

// The current state may still be animating; idle means only that no change is under way.
bool AnimLogic::isLayerIdle(unsigned layer) const {
    if (layer >= layers.size())
        return true;
    return layers[layer].pending.isNull() && layers[layer].queue.empty();
}

bool AnimLogic::isStatePlaying(const AnimState* state) const {
    if (!state || state->getLayer() >= layers.size())
        return false;
    const AnimLayer& layer = layers[state->getLayer()];
    if (layer.currentState == state->index)
        return true;
    if (layer.pending.isValid() && layer.pending->toState == state->index)
        return true;
    return std::find(layer.queue.begin(), layer.queue.end(), state) != layer.queue.end();
}

// Either switches at once or plans a route that update() follows one state at a time. The queue is
// consumed from the back, so the requested state sits at the front and is reached last. Planning
// itself starts no animation.
void AnimLogic::enterState(AnimState* state, bool immediate) {
    if (!state)
        return;
    const unsigned layerIndex = state->getLayer();
    if (layerIndex >= layers.size())
        return;
    AnimLayer& layer = layers[layerIndex];
    if (immediate) {
        layer.queue.clear();
        // The old state goes idle before the new one turns active, so re-entering the current
        // state leaves it active.
        if (AnimState* current = getState(layer.currentState))
            current->setStatus(AnimState::statusIdle);
        layer.currentState = state->index;
        state->pickAnimation();
        state->setStatus(AnimState::statusActive);
        if (state->animator.isValid() && mixer)
            mixer->setChannel(state->animator, layerIndex, 0.0f);
        layer.pending = {};
        return;
    }

    // Repeating a request must not restart a route under way, so a state that is current or
    // already the queue's final goal is ignored.
    if (layer.currentState == state->index || (!layer.queue.empty() && layer.queue.front() == state))
        return;
    if (layer.pending.isValid()) {
        // The running transition is abandoned and the route starts at the state nearerState()
        // gives, because the searches below read currentState.
        layer.currentState = layer.pending->nearerState();
        layer.pending = {};
    }
    layer.queue.clear();
    if (state->findTransitionFrom(layer.currentState).isValid()) {
        layer.queue.push_back(state);
        return;
    }
    // Down the target's return chain to the current state.
    AnimState* current = getState(layer.currentState);
    for (AnimState* p = state; p;) {
        layer.queue.push_back(p);
        p = getState(p->returnState);
        // A chain that loops away from both ends stops at its first repeat.
        if (p == state || p == current ||
            std::find(layer.queue.begin(), layer.queue.end(), p) != layer.queue.end())
            break;
    }
    const std::size_t n = layer.queue.size();
    // Up the current state's return chain, nearest entered first (the queue
    // is consumed from the back).
    AnimState* c = current ? getState(current->returnState) : nullptr;
    while (c) {
        if (c == current || std::find(layer.queue.begin(), layer.queue.end(), c) != layer.queue.end())
            break;
        layer.queue.insert(layer.queue.begin() + std::ptrdiff_t(n), c);
        c = getState(c->returnState);
    }
    if (c) {
        auto found = std::find(layer.queue.begin(), layer.queue.begin() + std::ptrdiff_t(n), c);
        if (found != layer.queue.begin() + std::ptrdiff_t(n)) {
            // The chains meet: skip the target's chain beyond the meeting point.
            const std::size_t k = std::size_t(found - layer.queue.begin());
            if (k + 1 < n)
                layer.queue.erase(layer.queue.begin() + std::ptrdiff_t(k + 1),
                                  layer.queue.begin() + std::ptrdiff_t(n));
        }
    }
}

AnimState* AnimLogic::playState(const std::string& name, bool immediate) {
    AnimState* state = findState(name);
    if (state)
        enterState(state, immediate);
    return state;
}

// Does nothing for an idle state. Otherwise the layer heads for the return state, or for its
// default when returnState is negative, by a planned route and not an immediate switch.
void AnimLogic::leaveState(AnimState* state) {
    if (!state || state->getStatus() == AnimState::statusIdle)
        return;
    state->setStatus(AnimState::statusIdle);
    std::int16_t back = state->returnState;
    if (back < 0 && state->getLayer() < layers.size())
        back = layers[state->getLayer()].defaultState;
    if (AnimState* target = getState(back))
        enterState(target, false);
}

AnimState* AnimLogic::stopState(const std::string& name) {
    AnimState* state = findState(name);
    if (state)
        leaveState(state);
    return state;
}

void AnimLogic::leaveSecondLayer() {
    if (layers.size() >= 2)
        if (AnimState* state = getCurrentState(1))
            leaveState(state);
}

void AnimLogic::setVoiceTrack(const Ref<LoudnessEnvelope>& track) {
    for (AnimLayer& layer : layers) {
        AnimState* voice = getState(layer.voiceState);
        if (!voice)
            continue;
        if (track.isValid()) {
            // A later key of the state may have replaced the voice animator;
            // such a state has no mouth to move.
            auto* animator = dynamic_cast<VoiceAnimator*>(voice->animator.get());
            if (!animator)
                continue;
            // The track is set before entering, so it also reaches a voice state that is already
            // current, for which enterState() returns early.
            animator->setVolumeTrack(track);
            enterState(voice, false);
        } else {
            leaveState(voice);
        }
    }
}

void AnimLogic::setMoveSpeed(float speed) {
    AnimState* state = getCurrentState(0);
    if (!state || state->animator.isNull())
        return;
    // A current state on layer 0 proves that the layer exists. During a transition -1 marks the
    // speed as not set.
    state->animator->setMoveSpeed(layers[0].pending.isValid() ? -1.0f : speed);
}

// Works in two passes. For each layer the first either counts down the running transition or
// starts the next queued state, so a longer route takes several updates. The second handles
// finished states and hands out targets; a route it plans is picked up by the next update's first
// pass.
void AnimLogic::update(float dt, bool) {
    offsetAnimationActive = aimActive = false;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        AnimLayer& layer = layers[i];
        const unsigned channel = static_cast<unsigned>(i);
        if (layer.pending.isValid()) {
            AnimTransition& pending = *layer.pending;
            pending.remaining -= dt;
            if (pending.remaining <= 0.0f) {
                AnimState* target = getState(pending.toState);
                if (target) {
                    target->setStatus(AnimState::statusActive);
                    // After a transition's own animation the target still has to be faded in. A
                    // plain fade gave the mixer its target at the start and needs nothing here.
                    if (pending.animator.isValid() && mixer && target->animator.isValid())
                        mixer->setChannel(target->animator, channel, transitionFade);
                }
                layer.pending = {};
            }
        } else if (!layer.queue.empty()) {
            AnimState* cur = getState(layer.currentState);
            AnimState* next = layer.queue.back();
            // A state with waitsFlag stays queued until the current one has finished. That status,
            // set late in one update, is seen here in the next, before the second pass can turn it
            // into an automatic return.
            const bool waiting = (next->flags & AnimState::waitsFlag) &&
                                 (!cur || cur->getStatus() != AnimState::statusFinished);
            if (!waiting) {
                if (cur)
                    cur->setStatus(AnimState::statusIdle);
                layer.queue.pop_back();
                next->setStatus(AnimState::statusEntering);
                const std::int16_t from = cur ? cur->index : std::int16_t(-1);
                Ref<AnimTransition> own = next->findTransitionFrom(from);
                if (own.isValid() && own->animator.isValid()) {
                    layer.pending = own;
                    own->start(*this);
                    if (mixer)
                        mixer->setChannel(own->animator, channel, transitionFade);
                } else {
                    // The layer's fadeTransition is reused for each plain fade, so both ends must
                    // be written before start() reads them. Its remaining time then serves as the
                    // mixer's fade length.
                    layer.pending = layer.fadeTransition;
                    layer.pending->fromState = from;
                    layer.pending->toState = next->index;
                    layer.pending->start(*this);
                    if (mixer) {
                        // Putting the current state's animator on the channel first makes the fade
                        // begin from it, even if the channel was playing something else.
                        if (cur && cur->animator.isValid())
                            mixer->setChannel(cur->animator, channel, 0.0f);
                        if (next->animator.isValid())
                            mixer->setChannel(next->animator, channel, layer.pending->remaining);
                    }
                }
                layer.currentState = next->index;
                // Comes after start(), which may restart the animator. With a duration of 2
                // seconds, a draw of 0.25 advances it by 0.5; endless animators report a negative
                // duration and are skipped.
                if ((next->flags & AnimState::randomStartTimeFlag) && next->animator.isValid()) {
                    const float duration = next->animator->getDuration();
                    if (duration > 0.0f)
                        next->animator->update(globalRandom.nextFloat() * duration, nullptr, 1.0f);
                }
            }
        }
    }
    for (AnimLayer& layer : layers) {
        AnimState* s = getState(layer.currentState);
        if (s && s->getStatus() == AnimState::statusFinished) {
            s->setStatus(AnimState::statusIdle);
            const std::int16_t back = s->returnState >= 0 ? s->returnState : layer.defaultState;
            if (AnimState* target = getState(back))
                enterState(target, false);
        }
        // Read again because enterState() may have changed currentState while dropping a pending
        // transition.
        s = getState(layer.currentState);
        if (!s)
            continue;
        const bool aim = (s->flags & AnimState::aimFlag) != 0;
        if (s->animator.isValid()) {
            s->animator->setTarget(aim ? &aimTarget : &stareTarget);
            // A state still being entered cannot finish, since it is not active yet. The isNull()
            // test keeps a state with a NullAnimator, which reports itself finished, from ending
            // at once.
            if ((s->flags & AnimState::onceFlag) && s->getStatus() == AnimState::statusActive &&
                s->animator->isFinished() && !s->animator->isNull())
                s->setStatus(AnimState::statusFinished);
        }
        offsetAnimationActive |= (s->flags & AnimState::offsetAnimationFlag) != 0;
        aimActive |= aim;
    }
}

namespace {

void describeState(std::string& out, const AnimState* state) {
    if (!state)
        return;
    out += state->name;
    const Animator* animator = state->animator.get();
    if (!animator)
        return;
    if (const char* name = animator->getName()) {
        std::string label = name;
        // Each step cuts through the last such separator: anim/hero_walk.anim becomes
        // hero_walk.anim, then walk.anim.
        for (char separator : {'/', '\\', '_'}) {
            const std::size_t at = label.rfind(separator);
            if (at != std::string::npos)
                label.erase(0, at + 1);
        }
        out += "(" + label + ")";
    }
    char text[64];
    std::snprintf(text, sizeof text, "%5.2fs", animator->getTime());
    out += text;
    if (animator->getSpeed() != 1.0f) {
        std::snprintf(text, sizeof text, " speed:%5.2f", animator->getSpeed());
        out += text;
    }
}

} // namespace

std::string AnimLogic::describe() const {
    std::string out;
    auto stateAt = [this](std::int16_t index) -> const AnimState* {
        return index >= 0 && std::size_t(index) < states.size() ? &states[index] : nullptr;
    };
    for (std::size_t i = 0; i < layers.size(); ++i) {
        out += std::to_string(i) + ": ";
        const AnimLayer& layer = layers[i];
        if (layer.pending.isValid()) {
            describeState(out, stateAt(layer.pending->fromState));
            out += " -> ";
            describeState(out, stateAt(layer.pending->toState));
        } else {
            describeState(out, stateAt(layer.currentState));
        }
        out += "\n";
    }
    return out;
}

} // namespace zv

/*
 * Turns input events into action values with press and release edges. ActionMap::update clears the
 * edges of the last round, then hands each translator event to the action bound to its code;
 * setValue filters the value where the action is a FilteredAction, and store records the edges.
 * Actions are reached by id, name or input code through three separate tables that share the same
 * objects.
 */
#include "core/Action.h"

#include <cmath>

#include "core/InputTranslator.h"
#include "core/LogChannel.h"

namespace zv {

ActionMap gameActionMap;
ActionMap guiActionMap;

namespace {

float signOf(float v) {
    return v > 0.0f ? 1.0f : v < 0.0f ? -1.0f : 0.0f;
}

FilteredAction* filtered(const Ref<Action>& action) {
    return dynamic_cast<FilteredAction*>(action.get());
}

} // namespace

// --- actions ---------------------------------------------------------------

bool Action::isActive() const {
    // The press edge counts too, so a press and release within one update still shows as active.
    return mPressed || std::fabs(mValue) > mThreshold;
}

float Action::getValue() const {
    return mValue;
}

void Action::setValue(float x) {
    store(x);
}

void Action::store(float x) {
    float b = std::fabs(x);
    float c = std::fabs(mValue);
    // Edges compare magnitudes. With a threshold of 0.2, going from 0 to 0.5 is a press and from
    // 0.5 to 0.1 a release, while 0.5 to -0.5 is neither.
    if (mThreshold <= b && mThreshold > c)
        mPressed = true;
    else if (mThreshold > b && mThreshold <= c)
        mReleased = true;
    mValue = x;
}

bool FilteredAction::isActive() const {
    return Action::isActive();
}

float FilteredAction::getValue() const {
    float m = std::fmax(std::fabs(mValue) - mThreshold, 0.0f);
    // What lies beyond the dead zone is stretched back to the full range, so the output starts
    // from 0 without a jump: with a threshold of 0.2, a value of 0.6 gives 0.4 / 0.8 = 0.5. The
    // threshold must stay below 1.
    float a = signOf(mValue) * m / (1.0f - mThreshold);
    return responseCurve(a, mScale, mExponent);
}

void FilteredAction::setValue(float x) {
    if (mHalfLife > 0.0f) {
        // 0.5 to the power of delta time / half-life; the stored value has
        // already been through the dead zone.
        float k = std::exp(-0.6931472f * mDeltaTime / mHalfLife);
        // When the step equals the half-life, k is 0.5, and a stored 0.2 with an input of 1 gives
        // 0.6.
        x = (1.0f - k) * x + k * mValue;
    }
    if (std::fabs(x) < mThreshold)
        x = 0.0f;
    store(x);
}

void FilteredAction::setExponent(float exponent) {
    // A negative exponent would make the curve infinite at 0; the old one is kept.
    if (exponent < 0.0f) {
        errorLog.write("negative exponents for actions are not allowed!\n");
        return;
    }
    mExponent = exponent;
}

float responseCurve(float a, float scale, float exponent) {
    float c = a * scale;
    if (exponent == 1.0f)
        return c;
    // The power is taken of the magnitude because a negative base with a fractional exponent gives
    // no number. The scale is raised along with the input: 0.5 at scale 3 and exponent 2 gives
    // 2.25.
    return signOf(c) * std::pow(std::fabs(c), exponent);
}

float maxFloat(float a, float b) {
    return b < a ? a : b;
}

// --- action maps -----------------------------------------------------------

void ActionMap::resize(int n) {
    mById.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
}

void ActionMap::setAction(int id, const std::string& name, const Ref<Action>& action) {
    if (id < 0)
        return;
    // The table grows to fit the id, leaving empty slots between. Replacing an action does not
    // touch the code table, so a bound code still leads to the old one until it is bound again.
    if (id >= size())
        resize(id + 1);
    mById[static_cast<std::size_t>(id)] = action;
    mByName[name] = action;
}

void ActionMap::addAction(int id, const std::string& name) {
    setAction(id, name, Ref<Action>(new Action(id)));
}

Ref<Action> ActionMap::action(int id) const {
    if (id < 0 || id >= size())
        return Ref<Action>();
    return mById[static_cast<std::size_t>(id)];
}

Ref<Action> ActionMap::findByName(const std::string& name) const {
    auto it = mByName.find(name);
    return it != mByName.end() ? it->second : Ref<Action>();
}

Ref<Action> ActionMap::findByCode(int inputCode) const {
    auto it = mByCode.find(inputCode);
    return it != mByCode.end() ? it->second : Ref<Action>();
}

void ActionMap::bind(int inputCode, const Ref<Action>& action) {
    mByCode[inputCode] = action;
    // Needs a valid action. One bound to several codes remembers the last.
    action->setInputCode(inputCode);
}

void ActionMap::bindCode(int inputCode, int id) {
    Ref<Action> a = action(id);
    if (a.isValid())
        bind(inputCode, a);
}

void ActionMap::update() {
    // Edges are cleared before the early return, so they last one round even without a translator.
    for (const Ref<Action>& a : mById)
        if (a.isValid())
            a->clearEdges();
    InputTranslator* translator = getInputTranslator();
    if (!translator || mByCode.empty())
        return;
    for (auto e = translator->begin(), last = translator->end(); e != last; ++e) {
        auto it = mByCode.find(e->inputCode);
        if (it != mByCode.end() && it->second.isValid())
            it->second->setValue(e->value);
    }
}

void ActionMap::setViewSmoothing(float yawSeconds, float pitchSeconds) {
    mYawSmoothing = yawSeconds;
    mPitchSmoothing = pitchSeconds;
    // A missing or unfiltered view action is skipped. The members keep the sign of the setting,
    // while the filter gets its magnitude; 0 turns smoothing off.
    if (FilteredAction* f = filtered(findByName("horzView")))
        f->setHalfLife(std::fabs(yawSeconds));
    if (FilteredAction* f = filtered(findByName("vertView")))
        f->setHalfLife(std::fabs(pitchSeconds));
}

} // namespace zv

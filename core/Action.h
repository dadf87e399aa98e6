#pragma once
// Named input actions and the maps that feed them.
//
// Game code does not look at keys; it asks actions ("fire", "console",
// "gui_left"). An action holds one value, a threshold and two edge flags
// telling whether the value crossed the threshold upwards (pressed) or
// downwards (released) in the latest update. A FilteredAction is for analog
// input (mouse and stick axes): it smooths, applies a dead zone, a scale and
// a response exponent.
//
// An ActionMap owns a set of actions, found by a small integer id, by name
// and by the input codes bound to them (one code drives at most one action of
// a map; one action may have many codes). Once per frame its owner calls
// update, which feeds the translator's current events into the actions. The
// binding files (controls.cfg, guiControls.cfg) say which codes drive which
// action; readBindings reads them.
//
// Three maps exist: the play map (gameActionMap: console and developer
// actions), the menu map (guiActionMap: focus movement) and the player's own
// map. Main thread only.

#include <map>
#include <string>
#include <vector>

#include "core/Ref.h"

namespace zv {

class Action {
public:
    explicit Action(int id) : mId(id) {}

    // Pressed in the latest update, or held beyond the threshold.
    virtual bool isActive() const;
    virtual float getValue() const;
    virtual void setValue(float x);
    virtual ~Action() = default;

    bool wasPressed() const { return mPressed; }
    bool wasReleased() const { return mReleased; }
    void clearEdges() { mPressed = mReleased = false; }
    void setThreshold(float threshold) { mThreshold = threshold; }
    float getThreshold() const { return mThreshold; }
    int getId() const { return mId; }
    // The code most recently bound to the action; -1 when none was.
    int getInputCode() const { return mInputCode; }
    void setInputCode(int code) { mInputCode = code; }

protected:
    // Sets an edge flag when |x| crosses the threshold against the stored
    // value, then stores x.
    void store(float x);

    float mValue = 0.0f;
    float mThreshold = 0.5f;
    bool mPressed = false;
    bool mReleased = false;
    int mId;
    int mInputCode = -1;
};

class FilteredAction : public Action {
public:
    explicit FilteredAction(int id) : Action(id) {}

    bool isActive() const override;
    // The stored value with the dead zone cut out and the rest stretched
    // back to 0..1, through the response curve.
    float getValue() const override;
    // Smooths towards x with the half-life over the delta time, then zeroes
    // values inside the dead zone (the threshold).
    void setValue(float x) override;

    void setScale(float scale) { mScale = scale; }
    float getScale() const { return mScale; }
    void setHalfLife(float seconds) { mHalfLife = seconds; }
    float getHalfLife() const { return mHalfLife; }
    // The frame time; the owner stores it before each update.
    void setDeltaTime(float seconds) { mDeltaTime = seconds; }
    // Negative exponents are refused with an error-channel line.
    void setExponent(float exponent);
    float getExponent() const { return mExponent; }

private:
    float mScale = 1.0f;
    float mExponent = 1.0f;
    float mHalfLife = 0.0f;
    float mDeltaTime = 0.0f;
};

// c = a * scale; with an exponent of exactly 1 the result is c, otherwise
// sign(c) * |c|^exponent.
float responseCurve(float a, float scale, float exponent);
// a when b < a, else b.
float maxFloat(float a, float b);

class ActionMap {
public:
    ActionMap() = default;
    ActionMap(const ActionMap&) = delete;
    ActionMap& operator=(const ActionMap&) = delete;

    // The id array gets exactly n entries; new ones are empty.
    void resize(int n);
    // Stores the action under the id (the array grows to hold it) and under
    // the name, replacing earlier ones.
    void setAction(int id, const std::string& name, const Ref<Action>& action);
    // A plain action under that id and name.
    void addAction(int id, const std::string& name);

    // Counted copies; null when there is none.
    Ref<Action> action(int id) const;
    Ref<Action> findByName(const std::string& name) const;
    Ref<Action> findByCode(int inputCode) const;

    // The code now drives the action with that id (if there is one),
    // replacing any earlier action of the code.
    void bindCode(int inputCode, int id);

    // Clears every action's edges, then gives each of the translator's
    // current events to the action its code is bound to.
    void update();

    // Stores both values; "horzView" gets |yaw| as its half-life and
    // "vertView" |pitch|, when the map has them.
    void setViewSmoothing(float yawSeconds, float pitchSeconds);

    // Reads a binding file into the map: settings entries and
    // "action keyName" lines. Unless keep is set, every code binding is
    // dropped first. A file that cannot be opened changes nothing.
    void readBindings(const std::string& path, bool keep);

    float getLookSpeed() const { return mLookSpeed; }
    float getYawSmoothing() const { return mYawSmoothing; }
    float getPitchSmoothing() const { return mPitchSmoothing; }
    int size() const { return static_cast<int>(mById.size()); }

private:
    void bind(int inputCode, const Ref<Action>& action);

    std::map<std::string, Ref<Action>> mByName;
    std::map<int, Ref<Action>> mByCode;
    float mLookSpeed = 1.0f;
    float mYawSmoothing = 0.0f;
    float mPitchSmoothing = 0.0f;
    std::vector<Ref<Action>> mById;
};

// The play map and the menu map; both start empty and are filled by the
// game states' shared load step.
extern ActionMap gameActionMap;
extern ActionMap guiActionMap;

} // namespace zv

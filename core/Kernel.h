#pragma once
// The framework's state machine.
//
// The single velk::Kernel keeps the states by name and a stack of active
// states with the boot state at the bottom. Each frame it measures the time
// since the previous frame and calls update, render and postFrame on the top
// state; a stack change or quit during update skips that frame's render and
// postFrame, one during render skips postFrame. With a fixed step set, each
// frame is given that step instead of the time measured. Every 2000 ms it writes the
// average and the lowest frame rate to standard output.
//
// The kernel does not own its states. Quit codes: 0 ends the program, 2 makes
// the entry start everything again. run() itself returns 1 without a tick
// source, 3 when the boot start-up fails and 4 when the start state is missing.

#include <map>
#include <string>
#include <vector>

#include "core/State.h"
#include "core/Timer.h"

namespace velk {

class Kernel {
public:
    static Kernel* instance();
    static void destroyInstance();

    void setBootState(BootState* state);
    void addState(const std::string& name, State* state);
    State* findState(const std::string& name) const;
    BootState* getBootState() const { return mBootState; }
    State* top() const { return mStack.empty() ? nullptr : mStack.back(); }

    int run(const std::string& startName);

    bool push(const std::string& name);
    void pop();
    void switchTo(const std::string& name);
    void quit(int code);

    void resize(int width, int height);

    bool isRunning() const { return mRunning; }
    const std::vector<State*>& registered() const { return mRegistered; }
    const std::vector<State*>& stack() const { return mStack; }

    static int quitCode;        // 1 before any quit; what run() returns
    static double longestFrame; // seconds, since the last report
    // When above zero, every frame is told this many seconds passed, however
    // long it really took ("-fixedstep"): a scripted run then plays the same
    // on a fast and on a slow machine.
    static double fixedStep;

    ~Kernel();

private:
    Kernel() = default;
    void mainLoop();
    // The top state leaves and is removed; an empty stack gets its bottom
    // state back.
    void leaveTop();
    void reportFrameRate();

    std::map<std::string, State*> mStates;
    std::vector<State*> mRegistered;
    BootState* mBootState = nullptr;
    State* mBottom = nullptr;
    std::vector<State*> mStack;
    bool mRunning = false;
    bool mChanged = false;
    unsigned mFrameCount = 0;
    Timer mFpsTimer;
    Timer mFrameTimer;

    static Kernel* sInstance;
};

} // namespace velk

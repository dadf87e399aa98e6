/*
 * Runs the program as a stack of states: run starts the boot state, loads the start state and then
 * the others, loops over frames until quit, and tears everything down. Each frame drives the state
 * on top of the stack. The calls that change the stack and quit take effect at once, even from
 * inside a state's own update, and set mChanged so that the frame drops its remaining steps for
 * the state it began with.
 */
#include "core/Kernel.h"

#include <algorithm>
#include <iostream>

namespace velk {

Timer::TicksFunction Timer::getTicksCallback = nullptr;
int Kernel::quitCode = 1;
double Kernel::longestFrame = 0.0;
double Kernel::fixedStep = 0.0;
Kernel* Kernel::sInstance = nullptr;

namespace {
const char* const bootStateName = "_BOOT_STATE_";
}

Kernel* Kernel::instance() {
    if (!sInstance)
        sInstance = new Kernel();
    return sInstance;
}

void Kernel::destroyInstance() {
    // The states themselves are left alone, and the static members, quitCode among them, keep
    // their values for the next instance.
    delete sInstance;
    sInstance = nullptr;
}

Kernel::~Kernel() {
    mStates.clear();
    mRegistered.clear();
    mStack.clear();
}

void Kernel::setBootState(BootState* state) {
    mBootState = state;
    // The boot state can be found by name but does not join mRegistered, so it is not sent resized
    // with the others.
    mStates[bootStateName] = state;
    mStack.push_back(state);
    mBottom = state;
}

void Kernel::addState(const std::string& name, State* state) {
    auto it = mStates.find(name);
    if (it == mStates.end()) {
        mStates.emplace(name, state);
        mRegistered.push_back(state);
        return;
    }
    State* old = it->second;
    if (state) {
        // The new state takes over the old one's place, which keeps the order of loading. The
        // stack is not touched here or on removal.
        std::replace(mRegistered.begin(), mRegistered.end(), old, state);
        it->second = state;
        return;
    }
    mStates.erase(it);
    auto pos = std::find(mRegistered.begin(), mRegistered.end(), old);
    if (pos != mRegistered.end()) {
        *pos = mRegistered.back();
        mRegistered.pop_back();
    }
}

State* Kernel::findState(const std::string& name) const {
    auto it = mStates.find(name);
    return it == mStates.end() ? nullptr : it->second;
}

int Kernel::run(const std::string& startName) {
    if (!mBootState || !mBootState->startUp())
        return 3;
    mBootState->load();
    mBootState->init();

    State* start = findState(startName);
    if (!start)
        return 4;
    start->load();
    start->init();

    if (!Timer::getTicksCallback) {
        std::cout << "ERROR: velk::Timer::getTicksCallback must point to a valid function returning "
                     "millisecond precision"
                  << std::endl;
        return 1;
    }

    for (State* s : mRegistered) {
        if (s == mBootState || s == start)
            continue;
        s->load();
        s->init();
    }

    mStack.push_back(start);
    start->enter();

    // The timers start only after loading and enter, so the first frame's step does not include
    // that time.
    mFpsTimer.reset();
    mFrameTimer.reset();
    mFpsTimer.start();
    mFrameTimer.start();
    mRunning = true;
    mainLoop();

    // The map is walked in name order, not load order, and includes the boot state; its shutdown
    // comes after every state has been unloaded.
    for (auto& [name, state] : mStates) {
        state->uninit();
        state->unload();
    }
    mBootState->shutdown();
    return quitCode;
}

void Kernel::mainLoop() {
    while (mRunning) {
        double dt = mFrameTimer.elapsedSeconds();
        // Uses the measured time, before a fixed step replaces it, so the report shows the real
        // speed of the machine.
        if (dt > longestFrame)
            longestFrame = dt;
        mFrameTimer.reset();
        if (fixedStep > 0.0)
            dt = fixedStep;
        if (mFpsTimer.elapsedMilliseconds() > 2000)
            reportFrameRate();

        State* s = top();
        mChanged = false;
        s->update(dt);
        if (!mChanged)
            s->render();
        if (!mChanged)
            s->postFrame();
        ++mFrameCount;
    }
}

void Kernel::reportFrameRate() {
    double seconds = static_cast<double>(mFpsTimer.elapsedMilliseconds()) * 0.001;
    // 120 frames in 2010 ms give about 59.7 fps, and a longest frame of 0.05 s gives a lowest rate
    // of 20.
    double fps = static_cast<double>(mFrameCount) / seconds;
    double lowest = longestFrame > 0.0 ? 1.0 / longestFrame : 0.0;
    std::cout << fps << " fps\t " << lowest << " lowest fps\n";
    longestFrame = 0.0;
    mFrameCount = 0;
    mFpsTimer.reset();
}

bool Kernel::push(const std::string& name) {
    State* state = findState(name);
    if (!state) {
        std::cout << "[WRN]: Kernel trying to push invalid state '" << name << "', ignoring." << std::endl;
        return false;
    }
    if (State* t = top())
        t->leave();
    // The state is on the stack before its enter runs, so top() called from enter already returns
    // it.
    mStack.push_back(state);
    state->enter();
    mChanged = true;
    return true;
}

void Kernel::leaveTop() {
    // With only the boot state on the stack, it leaves and is put straight back: pop then enters
    // it again, while switchTo places the new state above it.
    if (State* t = top())
        t->leave();
    if (!mStack.empty())
        mStack.pop_back();
    // The bottom state is never removed for good.
    if (mStack.empty() && mBottom)
        mStack.push_back(mBottom);
}

void Kernel::pop() {
    leaveTop();
    if (State* t = top())
        t->enter();
    mChanged = true;
}

void Kernel::switchTo(const std::string& name) {
    State* state = findState(name);
    if (!state) {
        std::cout << "[WRN]: Kernel trying to switch to invalid state '" << name << "', ignoring."
                  << std::endl;
        return;
    }
    leaveTop();
    mStack.push_back(state);
    state->enter();
    mChanged = true;
}

void Kernel::quit(int code) {
    quitCode = code;
    mRunning = false;
    mChanged = true;
}

void Kernel::resize(int width, int height) {
    if (!mBootState)
        return;
    int oldWidth = 0, oldHeight = 0;
    // The old size must be read before the mode changes. Going from 1280x720 to 1920x1080 hands
    // the states 640 and 360; if the mode is refused they hear nothing.
    mBootState->getSize(oldWidth, oldHeight);
    if (!mBootState->setVideoMode(width, height))
        return;
    int dw = width - oldWidth, dh = height - oldHeight;
    for (State* s : mRegistered)
        s->resized(dw, dh);
    if (State* t = top())
        t->resizedTop(dw, dh);
}

} // namespace velk

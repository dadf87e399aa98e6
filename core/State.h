#pragma once
// The framework's states. Every screen of the program (boot, menu, loading,
// game, credits, video, benchmark) is a velk::State kept by name in the
// velk::Kernel. Every default body does nothing.

namespace velk {

class State {
public:
    virtual ~State() = default;
    // The window size changed by (dw, dh); sent to the top state only.
    virtual void resizedTop(int dw, int dh) { (void)dw, (void)dh; }
    // The same change, sent to every registered state.
    virtual void resized(int dw, int dh) { (void)dw, (void)dh; }
    virtual void load() {}   // once, before the frame loop starts
    virtual void init() {}   // once, right after load
    virtual void unload() {} // once, after the frame loop ends
    virtual void uninit() {} // once, after the loop, before unload
    virtual void enter() {}  // became the top of the stack
    virtual void leave() {}  // stops being the top of the stack
    virtual void update(double dt) { (void)dt; }
    virtual void postFrame() {}
    virtual void render() {}
};

// The state that owns the window and the graphics context. It lies at the
// bottom of the stack and is never removed.
class BootState : public State {
public:
    // Creates the window and the graphics context; false stops the kernel
    // before anything else runs.
    virtual bool startUp() { return true; }
    virtual void shutdown() {}
    virtual bool setVideoMode(int width, int height) {
        (void)width, (void)height;
        return false;
    }
    virtual bool setGamma(float gamma) {
        (void)gamma;
        return false;
    }
    virtual void getSize(int& width, int& height) { width = height = 0; }
};

} // namespace velk

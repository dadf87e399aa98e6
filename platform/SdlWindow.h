#pragma once
// SDL2 video: the game window, its OpenGL context, the display gamma and the
// start-up message boxes, in the engine's own types.
//
// The boot state (states/SDLBootState.h) drives these in its start-up order:
//
//     sdlInit(error);                        // video, joystick, game controller
//     sdlSetGLAttribute(GLAttribute::DepthSize, 24);
//     SdlVideo video;
//     if (!sdlOpenWindow("Cindervale", 800, 600, false, false, video)) ...
//     sdlMakeCurrent(video);
//
// The window handle and the context are opaque to the engine. Contexts are
// compatibility profile: the renderer mixes fixed-function state with ARB
// shader objects. The swap interval is a request applied when a context is
// made; drivers that refuse it (Xvfb) are not an error.
//
// A message box that cannot be shown (no display server, or the offscreen
// and dummy video drivers used headless) answers NotShown at once: a caller
// must never block waiting for a user who cannot see the question.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zv {

// SDL_Init with video, joystick and game controller; false with SDL's text.
bool sdlInit(std::string& error);
void sdlQuit();
// SDL's text for the latest failure.
std::string sdlError();
// Milliseconds since sdlInit; the kernel's tick source.
std::uint32_t sdlTicks();
// True once after the player asked to close the window (or the desktop asked
// the program to quit) since sdlInit or the previous call.
bool sdlTakeCloseRequest();

// The desktop mode of the first display; false when SDL cannot tell.
bool sdlDesktopSize(int& width, int& height);
// Appends the sizes of the first display's modes, in SDL's order; nothing
// when SDL cannot tell.
void sdlDisplayModes(std::vector<std::pair<int, int>>& sizes);
void sdlShowCursor(bool show);

// Frame-buffer attributes for the next window. SwapControl is kept and
// applied as the swap interval of each context made afterwards.
enum class GLAttribute {
    DoubleBuffer,
    RedSize,
    GreenSize,
    BlueSize,
    AlphaSize,
    DepthSize,
    BufferSize,
    MultisampleBuffers,
    MultisampleSamples,
    StencilSize,
    SwapControl
};
void sdlSetGLAttribute(GLAttribute attribute, int value);

struct SdlVideo {
    void* window = nullptr;    // the SDL window
    void* glContext = nullptr; // its OpenGL context
};

// Opens a window of that size with a compatibility-profile context and
// makes the context current. On failure nothing is left open, video is
// unchanged and sdlError tells why. A video that was open is closed first
// only on success, so a failed try keeps the previous window.
// The heap keeps what is freed instead of handing it back to the system at
// once. A software GL driver allocates and frees its vertex buffers at every
// draw; with the C library's defaults each freed top of the heap went back
// to the system and came back as fresh pages, a page fault each, and that
// cost more than drawing. Opening a window does this; a program that draws
// without one (a benchmark's hidden context) calls it before its first draw.
void keepFreedMemoryForReuse();

bool sdlOpenWindow(const char* caption, int width, int height, bool fullscreen, bool resizable,
                   SdlVideo& video);
void sdlCloseWindow(SdlVideo& video);
// Makes the context current on its window; false with sdlError's text.
bool sdlMakeCurrent(const SdlVideo& video);
void sdlSetCaption(const SdlVideo& video, const char* caption);
void sdlSetWindowPosition(const SdlVideo& video, int x, int y);
// Shows the window and brings it to the front.
void sdlRaiseWindow(const SdlVideo& video);
void sdlSwapWindow(void* window);
// True while an OpenGL context is current on this thread.
bool sdlHasCurrentGLContext();

// 256 entries each. Get answers the window's current ramp (a linear one where
// the driver keeps none); set is false when the display refuses the ramp.
// A ramp is the window's: both are false without a window, so a ramp to be
// put back must be set before the window closes.
bool sdlGetGammaRamp(void* window, std::uint16_t* red, std::uint16_t* green, std::uint16_t* blue);
bool sdlSetGammaRamp(void* window, const std::uint16_t* red, const std::uint16_t* green,
                     const std::uint16_t* blue);

enum class BoxAnswer { Yes, No, NotShown };
// A warning box with Yes and No buttons, text in UTF-8. With the game's
// window as its parent the window manager hands the box the keyboard, so
// Enter and Escape answer it; without one it stands alone.
BoxAnswer sdlAskYesNo(void* parent, const char* title, const std::string& text);

} // namespace zv

/*
 * Wraps SDL2's window, OpenGL context, gamma and message box calls in plain functions, with
 * handles kept as void pointers in an SdlVideo the caller owns. Two pieces of state outlive a
 * call: the swap interval, stored until a context exists to take it, and the close flag, set by an
 * event watch and cleared when read. Initialisation comes first, since it registers that watch;
 * attributes must be set before the window they shape is opened. Opening replaces the caller's
 * SdlVideo only once both the new window and its context exist.
 */
#include "platform/SdlWindow.h"

#include <SDL.h>

#include <atomic>
#include <cstring>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace zv {

namespace {
// Last requested interval, 0 (no synchronisation) until one is set. Changing it does not touch a
// context that is already open.
int swapInterval = 0;
// Atomic because SDL may run an event watch on whichever thread adds the event.
std::atomic<bool> closeRequested{false};

// The input layer takes every event off the queue; the close request is
// noted as it arrives.
int watchForQuit(void*, SDL_Event* event) {
    if (event->type == SDL_QUIT)
        closeRequested = true;
    // SDL ignores the result of an event watch, so the quit event still reaches the queue.
    return 1;
}

SDL_Window* sdlWindow(const SdlVideo& video) {
    return static_cast<SDL_Window*>(video.window);
}

SDL_GLattr sdlAttribute(GLAttribute attribute) {
    switch (attribute) {
    case GLAttribute::DoubleBuffer:
        return SDL_GL_DOUBLEBUFFER;
    case GLAttribute::RedSize:
        return SDL_GL_RED_SIZE;
    case GLAttribute::GreenSize:
        return SDL_GL_GREEN_SIZE;
    case GLAttribute::BlueSize:
        return SDL_GL_BLUE_SIZE;
    case GLAttribute::AlphaSize:
        return SDL_GL_ALPHA_SIZE;
    case GLAttribute::DepthSize:
        return SDL_GL_DEPTH_SIZE;
    case GLAttribute::BufferSize:
        return SDL_GL_BUFFER_SIZE;
    case GLAttribute::MultisampleBuffers:
        return SDL_GL_MULTISAMPLEBUFFERS;
    case GLAttribute::MultisampleSamples:
        return SDL_GL_MULTISAMPLESAMPLES;
    case GLAttribute::StencilSize:
    case GLAttribute::SwapControl:
        // Only StencilSize needs the value below: sdlSetGLAttribute handles SwapControl itself and
        // returns before calling here.
        break;
    }
    return SDL_GL_STENCIL_SIZE;
}
} // namespace

bool sdlInit(std::string& error) {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) < 0) {
        error = SDL_GetError();
        return false;
    }
    // A quit noted before a repeated initialisation must not close the new session. When SDL_Init
    // fails, the flag and the watch stay as they were.
    closeRequested = false;
    // Removing the watch first keeps a single registration however often this runs; removing one
    // that was never added does nothing.
    SDL_DelEventWatch(watchForQuit, nullptr);
    SDL_AddEventWatch(watchForQuit, nullptr);
    return true;
}

bool sdlTakeCloseRequest() {
    // Reading and clearing in one step means a quit arriving in between is not lost. Several quits
    // before one call count as one request.
    return closeRequested.exchange(false);
}

void sdlQuit() {
    SDL_Quit();
}

std::string sdlError() {
    return SDL_GetError();
}

std::uint32_t sdlTicks() {
    return SDL_GetTicks();
}

// On failure width and height keep the caller's values.
bool sdlDesktopSize(int& width, int& height) {
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0)
        return false;
    width = mode.w;
    height = mode.h;
    return true;
}

void sdlDisplayModes(std::vector<std::pair<int, int>>& sizes) {
    // An error gives a negative count, so the loop does not run and the list stays as it was.
    // Sizes are not made unique: modes that differ only in refresh rate or pixel format repeat the
    // same pair.
    const int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, i, &mode) == 0)
            sizes.emplace_back(mode.w, mode.h);
    }
}

void sdlShowCursor(bool show) {
    SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

void sdlSetGLAttribute(GLAttribute attribute, int value) {
    if (attribute == GLAttribute::SwapControl) {
        // SDL applies an interval to the current context, and there may be none yet, so
        // sdlOpenWindow uses the value later.
        swapInterval = value;
        return;
    }
    SDL_GL_SetAttribute(sdlAttribute(attribute), value);
}

void keepFreedMemoryForReuse() {
#if defined(__GLIBC__)
    // Fixed thresholds also stop the library from moving them as blocks come
    // and go: blocks up to 32 MB come from the heap, and up to 256 MB freed
    // at its top stay there for the next frame.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
#endif
}

bool sdlOpenWindow(const char* caption, int width, int height, bool fullscreen, bool resizable,
                   SdlVideo& video) {
    keepFreedMemoryForReuse();
    // Must precede window and context creation, which read the attributes set so far.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    Uint32 flags = SDL_WINDOW_OPENGL;
    if (fullscreen)
        flags |= SDL_WINDOW_FULLSCREEN;
    if (resizable)
        flags |= SDL_WINDOW_RESIZABLE;
    SDL_Window* window =
        SDL_CreateWindow(caption, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height, flags);
    if (!window)
        return false;
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
        // Keep the context's error: destroying the window may overwrite it.
        std::string error = SDL_GetError();
        SDL_DestroyWindow(window);
        SDL_SetError("%s", error.c_str());
        return false;
    }
    // The previous window goes only now that nothing below can fail the call. Closing it also
    // releases whatever context is current, including the new one, so the new context has to be
    // made current again afterwards, and the swap interval set after that.
    sdlCloseWindow(video);
    video.window = window;
    video.glContext = context;
    SDL_GL_MakeCurrent(window, context);
    // Some servers (Xvfb) refuse any interval; the game runs unsynchronised.
    SDL_GL_SetSwapInterval(swapInterval);
    return true;
}

void sdlCloseWindow(SdlVideo& video) {
    if (video.glContext) {
        // The context is released before it is deleted, and deleted before its window is
        // destroyed.
        SDL_GL_MakeCurrent(nullptr, nullptr);
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(video.glContext));
    }
    if (video.window)
        SDL_DestroyWindow(sdlWindow(video));
    // Empty handles make a second close do nothing.
    video = SdlVideo{};
}

bool sdlHasCurrentGLContext() {
    return SDL_GL_GetCurrentContext() != nullptr;
}

bool sdlMakeCurrent(const SdlVideo& video) {
    // SDL takes a null window and context as a request to release the current context and would
    // report success; the explicit error also gives sdlError a fitting text.
    if (!video.window || !video.glContext) {
        SDL_SetError("no window or no OpenGL context");
        return false;
    }
    return SDL_GL_MakeCurrent(sdlWindow(video), static_cast<SDL_GLContext>(video.glContext)) == 0;
}

void sdlSetCaption(const SdlVideo& video, const char* caption) {
    if (video.window)
        SDL_SetWindowTitle(sdlWindow(video), caption);
}

void sdlSetWindowPosition(const SdlVideo& video, int x, int y) {
    if (video.window)
        SDL_SetWindowPosition(sdlWindow(video), x, y);
}

void sdlRaiseWindow(const SdlVideo& video) {
    if (!video.window)
        return;
    SDL_ShowWindow(sdlWindow(video));
    SDL_RaiseWindow(sdlWindow(video));
}

void sdlSwapWindow(void* window) {
    if (window)
        SDL_GL_SwapWindow(static_cast<SDL_Window*>(window));
}

bool sdlGetGammaRamp(void* window, std::uint16_t* red, std::uint16_t* green, std::uint16_t* blue) {
    return window && SDL_GetWindowGammaRamp(static_cast<SDL_Window*>(window), red, green, blue) == 0;
}

bool sdlSetGammaRamp(void* window, const std::uint16_t* red, const std::uint16_t* green,
                     const std::uint16_t* blue) {
    return window && SDL_SetWindowGammaRamp(static_cast<SDL_Window*>(window), red, green, blue) == 0;
}

BoxAnswer sdlAskYesNo(void* parent, const char* title, const std::string& text) {
    // Without a display server SDL would still try to reach one for the box;
    // the headless drivers can never show it.
    const char* driver = SDL_GetCurrentVideoDriver();
    // The driver name is null while SDL's video is not initialised.
    if (!driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)
        return BoxAnswer::NotShown;

    const SDL_MessageBoxButtonData buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"},
    };
    SDL_MessageBoxData box{};
    box.flags = SDL_MESSAGEBOX_WARNING;
    box.window = static_cast<SDL_Window*>(parent);
    box.title = title;
    box.message = text.c_str();
    box.numbuttons = 2;
    box.buttons = buttons;
    // Stays -1 when the box is closed without a button, which the last line turns into No; only
    // button id 1 gives Yes.
    int pressed = -1;
    if (SDL_ShowMessageBox(&box, &pressed) != 0)
        return BoxAnswer::NotShown;
    return pressed == 1 ? BoxAnswer::Yes : BoxAnswer::No;
}

} // namespace zv

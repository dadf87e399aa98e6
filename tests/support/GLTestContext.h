#pragma once
// A hidden SDL2 window with a compatibility-profile GL context, for tests
// that draw. Without a display the offscreen video driver is used (Mesa's
// software renderer over EGL).

#include <SDL2/SDL.h>

#include <cstdlib>
#include <string>

#include "render/GLContext.h"

namespace zv::test {

class GLTestContext {
public:
    explicit GLTestContext(int width = 64, int height = 64) {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            mError = SDL_GetError();
            return;
        }
        // The GL library stays loaded to the end of the process: leaks
        // inside the driver can only be told apart from ours while its code
        // is still mapped.
        static const bool glLoaded = SDL_GL_LoadLibrary(nullptr) == 0;
        (void)glLoaded;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        mWindow = SDL_CreateWindow("test", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (mWindow)
            mContext = SDL_GL_CreateContext(mWindow);
        if (!mContext)
            mError = SDL_GetError();
    }
    ~GLTestContext() {
        if (mContext) {
            SDL_GL_DeleteContext(mContext);
            // What was made in it went with it.
            zv::endGLContext();
        }
        if (mWindow)
            SDL_DestroyWindow(mWindow);
    }
    GLTestContext(const GLTestContext&) = delete;
    GLTestContext& operator=(const GLTestContext&) = delete;

    bool ok() const { return mContext != nullptr; }
    const std::string& error() const { return mError; }

private:
    SDL_Window* mWindow = nullptr;
    SDL_GLContext mContext = nullptr;
    std::string mError;
};

} // namespace zv::test

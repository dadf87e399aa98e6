// The frame-time recorder of the frame-rate walks (bench/depot_fps.sh): a
// library the walk preloads into the game, which catches the game's buffer
// swaps and prints each frame's time, from the swap before to its own, as a
// line "frame<tab>milliseconds" on standard output, among the game's own
// lines (both go through the C library's buffer, so the order holds).
//
// Only the level's frames are printed, from the first one that shows the
// level on: a level starts with frames cleared to white (the world's
// "whitey" frames), and until one of those has passed, and then one that is
// not white, each swap reads five pixels of the frame to tell. After that
// nothing is read back and every swap is printed.
//
// Not part of the game: built by the walk with the system's compiler.

#include <dlfcn.h>

#include <chrono>
#include <cstdio>

namespace {

using SwapWindow = void (*)(void*);
using ReadPixels = void (*)(int, int, int, int, unsigned, unsigned, void*);
using GetIntegerv = void (*)(unsigned, int*);
using GetProcAddress = void* (*)(const char*);

constexpr unsigned glViewport = 0x0BA2;
constexpr unsigned glRgba = 0x1908;
constexpr unsigned glUnsignedByte = 0x1401;

enum class Stage { BeforeWhite, InWhite, Level };
Stage stage = Stage::BeforeWhite;
std::chrono::steady_clock::time_point lastSwap;
bool swapped = false;

// Whether the frame about to be shown is cleared to white: five points of
// it (the middle and halfway to each corner) all pure white.
bool frameIsWhite() {
    // The GL functions as the game's window library finds them (the GL
    // library itself is loaded privately).
    static const auto getProcAddress =
        reinterpret_cast<GetProcAddress>(dlsym(RTLD_DEFAULT, "SDL_GL_GetProcAddress"));
    static const auto readPixels =
        reinterpret_cast<ReadPixels>(getProcAddress ? getProcAddress("glReadPixels") : nullptr);
    static const auto getIntegerv =
        reinterpret_cast<GetIntegerv>(getProcAddress ? getProcAddress("glGetIntegerv") : nullptr);
    if (!readPixels || !getIntegerv)
        return false;
    int viewport[4] = {};
    getIntegerv(glViewport, viewport);
    const int points[5][2] = {{2, 2}, {1, 1}, {3, 1}, {1, 3}, {3, 3}};
    for (const auto& point : points) {
        unsigned char pixel[4] = {};
        readPixels(viewport[0] + viewport[2] * point[0] / 4, viewport[1] + viewport[3] * point[1] / 4, 1, 1,
                   glRgba, glUnsignedByte, pixel);
        if (pixel[0] != 255 || pixel[1] != 255 || pixel[2] != 255)
            return false;
    }
    return true;
}

} // namespace

extern "C" void SDL_GL_SwapWindow(void* window) {
    static const auto swap = reinterpret_cast<SwapWindow>(dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"));
    if (stage != Stage::Level) {
        const bool white = frameIsWhite();
        if (stage == Stage::BeforeWhite && white)
            stage = Stage::InWhite;
        else if (stage == Stage::InWhite && !white)
            stage = Stage::Level;
    }
    if (swap)
        swap(window);
    const auto now = std::chrono::steady_clock::now();
    if (stage == Stage::Level && swapped)
        std::printf("frame\t%.2f\n", std::chrono::duration<double, std::milli>(now - lastSwap).count());
    lastSwap = now;
    swapped = true;
}

// Shows the generated character idling, then walking, skinned on the GPU
// in a hidden window, and writes a screenshot of each:
//
//     SDL_VIDEODRIVER=offscreen character_viewer <folder holding base/> <output folder>
//
// (the build folder, whose base/ holds the body the content builder models)
// writes <output folder>/character_idle.tga and character_walk.tga.

#include <SDL2/SDL.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "anim/KeyFrameResource.h"
#include "core/Startup.h"
#include "render/GLCaps.h"
#include "render/Shader.h"
#include "render/TextureCache.h"
#include "tools/CharacterView.h"

namespace {

constexpr int width = 256;
constexpr int height = 256;
constexpr float frameTime = 1.0f / 60.0f;

bool shoot(const zv::viewer::CharacterScene& scene, const std::filesystem::path& path) {
    zv::viewer::drawCharacter(scene, width, height);
    if (!zv::viewer::writeFrame(zv::viewer::readFrame(width, height), width, height, path.string())) {
        std::fprintf(stderr, "character_viewer: cannot write %s\n", path.string().c_str());
        return false;
    }
    std::printf("%s\n", path.string().c_str());
    return true;
}

int run(const std::filesystem::path& output) {
    // No compressed-texture cache files are written beside the content.
    zv::textureCacheEnabled = false;
    zv::setGLDriverInfo(nullptr);
    zv::viewer::CharacterScene scene;
    if (!zv::viewer::loadCharacter(scene)) {
        std::fprintf(stderr, "character_viewer: cannot load the character\n");
        return 1;
    }
    zv::viewer::advance(scene, 60, frameTime);
    if (!shoot(scene, output / "character_idle.tga"))
        return 1;
    scene.logic->playState("Walk", false);
    zv::viewer::advance(scene, 40, frameTime);
    if (!shoot(scene, output / "character_walk.tga"))
        return 1;
    scene = {};
    zv::AnimLogic::clearCache();
    zv::Mesh::clearCache();
    zv::Skeleton::clearCache();
    zv::KeyFrameResource::clearCache();
    zv::SkinnedModel::clearScratch();
    zv::Material::unbindAll();
    zv::clearMaterialCache();
    zv::clearTextureCache();
    zv::clearShaderCaches();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: character_viewer <folder holding base/> <output folder>\n");
        return 2;
    }
    const std::filesystem::path output = std::filesystem::absolute(argv[2]);
    std::error_code error;
    std::filesystem::current_path(argv[1], error);
    if (error) {
        std::fprintf(stderr, "character_viewer: cannot enter %s\n", argv[1]);
        return 2;
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "character_viewer: %s\n", SDL_GetError());
        return 1;
    }
    // The GL library stays loaded to the end of the process: leaks inside
    // the driver can only be told apart from ours while its code is mapped.
    SDL_GL_LoadLibrary(nullptr);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_Window* window =
        SDL_CreateWindow("character", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    int status = 1;
    if (context)
        status = run(output);
    else
        std::fprintf(stderr, "character_viewer: %s\n", SDL_GetError());
    if (context)
        SDL_GL_DeleteContext(context);
    if (window)
        SDL_DestroyWindow(window);
    // No SDL_Quit: it would unload the GL library (see above).
    return status;
}

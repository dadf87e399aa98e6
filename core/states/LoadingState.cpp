/*
 * Sets up the world, then quits under autoClose or idles; startLevel stores the path before it
 * requests the state switch.
 */
#include "core/states/LoadingState.h"

#include <filesystem>

#include "core/Kernel.h"
#include "core/Startup.h"
#include "world/World.h"

namespace zv {

void LoadingState::update(double dt) {
    initWorld();
    if (autoClose) {
        velk::Kernel::instance()->quit(0);
        return;
    }
    IdleState::update(dt);
}

bool LoadingState::startLevel(const std::string& path) {
    std::error_code error;
    // With the error_code overload a failed lookup counts as no file instead of throwing.
    if (!std::filesystem::is_regular_file(path, error))
        return false;
    levelToLoad = path;
    velk::Kernel::instance()->switchTo("LoadingState");
    return true;
}

} // namespace zv

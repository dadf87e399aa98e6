#pragma once
// The loading state: loads the level named by zv::levelToLoad and switches to
// the game state. Until the level loader exists it only honours "-autoclose"
// (quit as soon as the start level has loaded) and otherwise idles.

#include <string>

#include "core/states/IdleState.h"

namespace zv {

class LoadingState : public IdleState {
public:
    void update(double dt) override;
    // Checks that the level file exists, stores its path in zv::levelToLoad
    // and switches to the loading state. The entry installs it as
    // zv::startLevelHook.
    static bool startLevel(const std::string& path);
};

} // namespace zv

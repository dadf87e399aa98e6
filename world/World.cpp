#include "world/World.h"

namespace zv {

void unloadLevel(bool clearCaches) {
    // No level, player or cache exists yet.
    (void)clearCaches;
}

} // namespace zv

#include "world/World.h"

#include "physics/JointFile.h"
#include "sound/SoundBuffer.h"
#include "sound/SoundFilter.h"
#include "sound/WavFile.h"

namespace zv {

void unloadLevel(bool clearCaches) {
    // No level or player exists yet; the caches that do exist are emptied.
    if (!clearCaches)
        return;
    clearSoundFilters();
    clearWavFileCache();
    clearSoundBufferCache();
    clearJointConstraintFileCache();
}

} // namespace zv

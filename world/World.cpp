#include "world/World.h"

#include "core/ConsoleVariable.h"
#include "core/PerfHUD.h"
#include "core/Translation.h"
#include "physics/JointFile.h"
#include "sound/SoundBuffer.h"
#include "sound/SoundFilter.h"
#include "sound/WavFile.h"
#include "world/EventHandler.h"
#include "world/Level.h"

namespace zv {

std::int32_t worldFrameCount = 0;

void unloadLevel(bool clearCaches) {
    // The level's destructor destroys every object it holds, whatever
    // handles remain; they read empty afterwards.
    Ref<Level> level = currentLevel();
    setCurrentLevel(Ref<Level>());
    level.deleteObject();
    level.release();
    clearPendingEventHandlers();
    worldFrameCount = 0;
    clearMessageTranslation();
    // The caches that exist so far are emptied.
    if (!clearCaches)
        return;
    clearSoundFilters();
    clearWavFileCache();
    clearSoundBufferCache();
    clearJointConstraintFileCache();
}

bool initWorld() {
    // The variable map keeps the bindings.
    static const bool bound = [] {
        bindConsoleVariable("perf", &PerfHUD::level);
        bindConsoleVariable("perf.peaks", &PerfHUD::showPeaks);
        return true;
    }();
    return bound;
}

} // namespace zv

#include "tools/content/Settings.h"

#include <filesystem>
#include <string>

#include "core/AppSettings.h"
#include "core/Translation.h"
#include "states/Preferences.h"
#include "tools/content/ContentWriters.h"

namespace content {

// ---------------------------------------------------------------------------
// Settings, tables and folders

void buildSettings() {
    // The first start's settings: a window rather than the whole screen. A
    // file the player already has is kept.
    const std::string path = "base/interface/user.cfg";
    if (!std::filesystem::exists(path)) {
        zv::AppSettings settings;
        settings.fullscreen = false;
        settings.width = 1280;
        settings.height = 720;
        settings.windowX = 64;
        settings.windowY = 64;
        report(zv::savePreferences(settings, path), path);
    }
    // The caption table has no rows until there are voices.
    const std::string captions = "base/language/captions.csv";
    if (!std::filesystem::exists(captions)) {
        makeParent(captions);
        zv::languageControlCenter.table(zv::captionTable).clear();
        zv::languageControlCenter.writeTranslationTable(zv::captionTable, captions);
        report(std::filesystem::exists(captions), captions);
    }
    // The folders the game writes saved games and reports into.
    makeFolder("base/save");
    makeFolder("base/report");
}

} // namespace content

#include "tools/content/MenuLevels.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

#include "gui/ChapterList.h"
#include "tools/content/ContentWriters.h"

namespace content {

// ---- The levels the menu starts

// New game starts the depot, kept a second time under the name the menu's
// new-game entry starts; the developer chapter list offers both demo levels.
void buildMenuLevels() {
    const std::string from = "base/level/demo/depot/";
    const std::string to = "base/level/zuv/";
    makeFolder(to);
    const std::pair<std::string, std::string> files[] = {
        {"depot.hab", "bighorn.hab"}, {"depot.csv", "bighorn.csv"}, {"briefing.tga", "briefing.tga"},
        {"depot_map.tga", "bighorn_map.tga"}};
    for (const auto& [source, target] : files) {
        // With an error_code the copy does not throw: a missing source or a full disk ends up in
        // report under the target's name.
        std::error_code error;
        std::filesystem::copy_file(from + source, to + target, std::filesystem::copy_options::overwrite_existing,
                                   error);
        report(!error, to + target);
    }
    const std::string list = "base/level/chapterList.cfg";
    const std::string text = zv::formatChapterList(zv::demoChapterList());
    std::FILE* out = std::fopen(list.c_str(), "wb");
    bool written = out != nullptr;
    if (out) {
        written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
        // Buffered bytes may reach the disk only at fclose, so its result counts too. It stands
        // first in the condition so that the file is closed even after a short write.
        written = std::fclose(out) == 0 && written;
    }
    report(written, list);
}

// The pictures shown for levels without their own.
void buildLevelDefaults() {
    std::string path = "base/level/default_briefing.tga";
    report(writeImage(path, 256, 128, false,
                      [](float u, float v) {
                          const float g = 0.08f + 0.12f * v + 0.04f * fractalNoise(u, v, 8, 3, 141);
                          return Colour{g, g * 1.05f, g * 1.2f};
                      }),
           path);
    path = "base/level/default_map.tga";
    report(writeImage(path, 128, 128, false,
                      [](float u, float v) {
                          // Eight cells across 128 pixels are 16 pixels each, and 0.06 of a cell
                          // is just under one pixel, so the grid lines come out one pixel wide.
                          const bool line = std::fmod(u * 8, 1.0f) < 0.06f || std::fmod(v * 8, 1.0f) < 0.06f;
                          return line ? Colour{0.3f, 0.35f, 0.3f} : Colour{0.12f, 0.14f, 0.12f};
                      }),
           path);
}

} // namespace content

// Writes the sample level that the game's start-up tests load:
// <root>/base/level/sample/sample.hab, an empty level written with the
// engine's level writer, and its briefing picture briefing.tga beside it.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/Stream.h"
#include "world/Level.h"

namespace {

// An uncompressed 24-bit TGA: a dark gradient.
bool writeBriefing(const std::string& path, int width, int height) {
    // The 18-byte header starts zeroed, so the fields not set below mean no image ID, no colour
    // map and a lower-left origin.
    std::vector<std::uint8_t> bytes(18, 0);
    bytes[2] = 2;
    // Sizes are stored low byte first in 16 bits, so neither may exceed 65535.
    bytes[12] = static_cast<std::uint8_t>(width & 0xFF);
    bytes[13] = static_cast<std::uint8_t>(width >> 8);
    bytes[14] = static_cast<std::uint8_t>(height & 0xFF);
    bytes[15] = static_cast<std::uint8_t>(height >> 8);
    bytes[16] = 24;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Multiplying before the integer division keeps the ramp: at width 64, x = 63 gives 32
            // + 94 = 126.
            const auto shade = static_cast<std::uint8_t>(32 + (x * 96) / width);
            // TGA stores blue, green, red, so the halved value is red.
            bytes.insert(bytes.end(), {shade, shade, static_cast<std::uint8_t>(shade / 2)});
        }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first so the file is closed even after a short write, and a failed final flush
    // counts as failure.
    return std::fclose(file) == 0 && ok;
}

} // namespace

int main(int argc, char* argv[]) {
    const std::string root = argc > 1 ? argv[1] : ".";
    const std::string folder = root + "/base/level/sample";
    // Existing folders are no error; a real failure throws.
    std::filesystem::create_directories(folder);

    zv::Ref<zv::Level> level = zv::createLevel();
    level->title = "Sample";
    zv::FileWriteStream out(folder + "/sample.hab");
    if (!out.isOpen() || !level->write(out, false) || out.close() != 0) {
        std::fprintf(stderr, "level_fixtures: cannot write %s/sample.hab\n", folder.c_str());
        return 1;
    }
    if (!writeBriefing(folder + "/briefing.tga", 64, 32)) {
        std::fprintf(stderr, "level_fixtures: cannot write %s/briefing.tga\n", folder.c_str());
        return 1;
    }
    return 0;
}

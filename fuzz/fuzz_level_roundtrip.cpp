// Level bodies and saved games read, written through Level::write, read again
// and written again: whenever the first read succeeds, the second write must
// give the first one's bytes, and what was written must read back. The first
// input byte chooses: bit 0 set, a whole saved game (its header, then a body
// in saved-game mode); clear, a level body. The rest is the file.
//
// The files the objects open come from memory and a physics world takes the
// bodies (fuzz/fuzz_world_files.h).
#include <cstring>

#include "FuzzSupport.h"
#include "fuzz_world_files.h"
#include "world/Level.h"
#include "world/LevelFile.h"
#include "world/SavedGame.h"
#include "world/World.h"

namespace {

// Reads the file as the loader does and writes it as a save or a level write
// does; false (nothing written) when the read fails.
bool readAndWrite(const zv::ByteArray& bytes, bool savedGame, zv::ByteArray& written) {
    zv::Ref<zv::Level> level = zv::createLevel();
    zv::setCurrentLevel(level);
    zv::MemReadStream in(&bytes);
    zv::SavedGameHeader header;
    bool ok = !savedGame || header.read(in);
    // The body's flag word (after its version) says whether it is a saved
    // game's body.
    std::uint32_t flags = 0;
    const std::size_t body = static_cast<std::size_t>(in.tell());
    if (ok && body + 8 <= bytes.size())
        std::memcpy(&flags, bytes.data() + body + 4, sizeof flags);
    ok = ok && level->load(in, false, nullptr);
    if (ok) {
        zv::MemWriteStream out(&written);
        if (savedGame)
            header.write(out);
        level->write(out, (flags & zv::levelFlagSavedGame) != 0);
    }
    level = {};
    zv::unloadLevel(false);
    return ok;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    fuzz::startWorld(CINDERVALE_FUZZ_ROOM_MESH, CINDERVALE_FUZZ_CRATE_MESH);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const bool savedGame = (data[0] & 1) != 0;
    fuzz::requireStableRoundTrip(savedGame ? "saved game" : "level", zv::ByteArray(data + 1, data + size),
                                 [savedGame](const zv::ByteArray& bytes, bool, zv::ByteArray& written) {
                                     return readAndWrite(bytes, savedGame, written);
                                 });
    return 0;
}

// The parts of a saved game beside the level's objects, each read, written,
// read again and written again: whenever the first read succeeds, the second
// write must give the first one's bytes. The first input byte chooses (low two
// bits): 0 the player's saved state, 1 the state the player carries into the
// next level, 2 the upgrade table, 3 the saved-game header; bit 2 reads the
// player's records at save version 105 rather than 104. The rest is the
// record.
#include "FuzzSupport.h"
#include "character/Player.h"
#include "world/Level.h"
#include "world/SavedGame.h"
#include "world/UpgradeTable.h"

namespace {

enum Part { savedState, carriedState, upgradeTable, savedHeader };

bool readAndWrite(Part part, int version, const zv::ByteArray& bytes, zv::ByteArray& written) {
    zv::MemReadStream in(&bytes);
    in.setVersion(version);
    zv::MemWriteStream out(&written);
    out.setVersion(105);
    switch (part) {
    case upgradeTable: {
        zv::UpgradeTable table;
        return table.read(in) && table.write(out);
    }
    case savedHeader: {
        zv::SavedGameHeader header;
        if (!header.read(in))
            return false;
        header.write(out);
        return true;
    }
    default: {
        zv::Ref<zv::Player> player(new zv::Player);
        const bool carried = part == carriedState;
        const bool ok = carried ? player->readCarryState(in) && player->writeCarryState(out)
                                : player->readState(in) && player->writeState(out);
        player.deleteObject();
        return ok;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    zv::setCurrentLevel(zv::createLevel());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const Part part = static_cast<Part>(data[0] & 3);
    const int version = (data[0] & 4) ? 105 : 104;
    fuzz::requireStableRoundTrip("saved-game part", zv::ByteArray(data + 1, data + size),
                                 [part, version](const zv::ByteArray& bytes, bool again, zv::ByteArray& written) {
                                     // The writers always write the current form, which a
                                     // save stamps 105.
                                     return readAndWrite(part, again ? 105 : version, bytes, written);
                                 });
    return 0;
}

// The player's saved state and the state it carries into the next level.
// The first input byte chooses the reader and the save version; the rest is
// the record.
#include "FuzzSupport.h"
#include "character/Player.h"
#include "world/Level.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    zv::setCurrentLevel(zv::createLevel());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const zv::ByteArray bytes = fuzz::bytesOf(data + 1, size - 1);
    zv::MemReadStream in(&bytes);
    in.setVersion((data[0] & 1) ? 105 : 104);
    zv::Ref<zv::Player> player(new zv::Player);
    if (data[0] & 2) {
        player->readCarryState(in);
    } else if (player->readState(in)) {
        (void)player->getHealth();
        (void)player->mainWeapons.activeWeapon();
    }
    player.deleteObject();
    return 0;
}

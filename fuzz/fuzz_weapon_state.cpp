// A player's saved weapons, as a saved game stores them: the slots, the
// mounted place and each weapon's own state (the DNGr pistol's rifle
// attachment among them), then written again.
#include "FuzzSupport.h"
#include "core/Stream.h"
#include "render/Material.h"
#include "weapon/WeaponInventory.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const zv::ByteArray bytes(data, data + size);
    zv::MemReadStream in(&bytes);
    in.setName("weapons");
    zv::WeaponInventory weapons;
    if (weapons.readState(in)) {
        zv::ByteArray again;
        zv::MemWriteStream out(&again);
        (void)weapons.writeState(out);
    }
    return 0;
}

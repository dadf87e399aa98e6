// The stun marbles' part of a saved game: the count of marbles that were in
// flight, given back to the hand. The hand never holds more than its
// magazine or fewer than nothing, and what the weapon writes after is its
// own count of marbles out (none here).
#include "FuzzSupport.h"
#include "weapon/StunMarble.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Built once: a weapon without its files still reads and writes its
    // state.
    static zv::Ref<zv::StunMarbles> marbles(new zv::StunMarbles);
    marbles->loadedAmmo = 10;
    marbles->noReserve = true;
    marbles->loadedRounds = 1;
    const zv::ByteArray bytes(data, data + size);
    zv::MemReadStream in(&bytes);
    const bool read = marbles->readState(in);
    if (read != (size >= 2))
        std::abort();
    if (marbles->loadedRounds < 0 || marbles->loadedRounds > marbles->loadedAmmo)
        std::abort();
    zv::ByteArray written;
    zv::MemWriteStream out(&written);
    if (!marbles->writeState(out) || written != zv::ByteArray{0, 0})
        std::abort();
    return 0;
}

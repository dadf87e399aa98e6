// Seeds of the player record harness, from the player's own writers: a
// selector byte (bit 0: save version 105, bit 1: the carried state), then the
// record.
#include "character/Player.h"
#include "core/Stream.h"
#include "world/Level.h"
#include "world/World.h"

zv::ByteArray playerSeedRecord(bool carried) {
    zv::setCurrentLevel(zv::createLevel());
    zv::Ref<zv::Player> player(new zv::Player);
    player->mistakes = 3;
    player->killCounters[0] = 7;
    player->killCounters[3] = 2;
    player->pickupTypes[0] = 2;
    player->mainWeapons.addWeapon(zv::weaponSpringfield, 0, 0);
    player->mainWeapons.addWeapon(zv::weaponMaxim, 0, 0);
    player->mainWeapons.upgradeTable.points = 4;
    player->secondWeapons.addWeapon(zv::weaponStickGrenade, 0, 0);
    // Two timed screen effects, one fading out and one held.
    zv::Ref<zv::PostEffectSettings> warp(new zv::PostEffectSettings);
    warp->name = "base/post/warp.post";
    player->pushPostEffect(warp, 1.0f, 3.0f);
    player->pushPostEffect(warp, 2.0f, -1.0f);
    const std::uint8_t selector = carried ? 2 : 1;
    zv::ByteArray bytes{selector};
    {
        zv::MemWriteStream out(&bytes);
        out.setVersion(105);
        if (carried)
            player->writeCarryState(out);
        else
            player->writeState(out);
    }
    player.deleteObject();
    zv::unloadLevel(false);
    return bytes;
}

#pragma once
// Small steps the mission run tests share: ending the run as a player would,
// with "quit" typed into the console (closed again after, as the console is
// one for the whole test program and a later run would start with it open,
// its world standing still), and standing the player on an object
// of the level (a trigger volume, a hint) by its name's place.

#include "character/Player.h"
#include "core/Console.h"
#include "world/Object.h"

namespace zv::test {

inline void quit() {
    Console& console = Console::instance();
    console.setOpen(true);
    console.execute("quit");
    console.setOpen(false);
}

inline void movePlayer(Player& player, const Object& target) {
    const Vector4 at = target.getPosition();
    player.setPosition(Vector4(at.x, at.y + 0.2f, at.z, 1.0f));
}

} // namespace zv::test

// Stand-in for the squad the player leads until squads exist: it counts its
// call and does nothing else.
#include "character/Player.h"

namespace zv {

void Player::disbandSquad() {
    ++pendingCalls;
}

} // namespace zv

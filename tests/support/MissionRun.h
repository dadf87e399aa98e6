#pragma once
// Small steps the mission run tests share: ending the run as a player would,
// with "quit" typed into the console, and standing the player on an object
// of the level (a trigger volume, a hint) by its name's place.

#include "character/Player.h"
#include "core/Console.h"
#include "core/FilePath.h"
#include "core/InputScript.h"
#include "states/GameState.h"
#include "world/Level.h"
#include "world/Object.h"

namespace zv::test {

inline void quit() {
    Console& console = Console::instance();
    console.setOpen(true);
    console.execute("quit");
}

inline void movePlayer(Player& player, const Object& target) {
    const Vector4 at = target.getPosition();
    player.setPosition(Vector4(at.x, at.y + 0.2f, at.z, 1.0f));
}

// The game state of a mission run: each frame, once the game has a level,
// an input script and a player, the run ends when the hub's level is
// reached (noted in reachedHub) or when the script's clock passes the
// give-up time; otherwise watch() looks at the mission's level.
class MissionWatchState : public GameState {
public:
    MissionWatchState(const char* hub, double giveUpAt, bool& reachedHub)
        : mHub(hub), mGiveUpAt(giveUpAt), mReachedHub(reachedHub) {}

    void update(double dt) override {
        GameState::update(dt);
        Level* level = currentLevelPointer();
        const InputScript* script = activeInputScript();
        Player* player = Player::current();
        if (!level || !script || !player)
            return;
        if (pathEquals(level->filePath, mHub)) {
            mReachedHub = true;
            quit();
            return;
        }
        const double clock = script->clock();
        if (clock > mGiveUpAt) {
            quit();
            return;
        }
        watch(level, player, clock);
    }

protected:
    virtual void watch(Level* level, Player* player, double clock) = 0;

private:
    const char* mHub;
    double mGiveUpAt;
    bool& mReachedHub;
};

} // namespace zv::test

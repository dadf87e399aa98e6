// The squad the player leads: followers join through events or a saved
// game and leave one by one or all at once.
#include "character/Player.h"

#include <algorithm>

#include "ai/AiBrain.h"
#include "ai/FormationObject.h"
#include "core/LogChannel.h"
#include "world/Level.h"

namespace zv {

namespace {

// Gives null both for an object that is no Character and for a Character without a brain, so
// callers need one test.
AiBrain* brainOf(const Ref<Object>& follower) {
    auto* c = dynamic_cast<Character*>(follower.get());
    return c ? c->getBrain().get() : nullptr;
}

} // namespace

void Player::addFollower(const Ref<Object>& character) {
    AiBrain* brain = brainOf(character);
    // The second test keeps a follower from being listed twice.
    if (!brain || isFollower(character))
        return;
    brain->startAction(actionFollow, ActionInit(getHandle()));
    followers.push_back(character);
    debugLog.write(character->getName(), " is following you.\n");
}

void Player::removeFollower(const Ref<Object>& character, bool stop) {
    if (character.isNull())
        return;
    // The last entry fills the gap, so the order is not kept: taking A from A, B, C leaves C, B.
    auto found = std::find(followers.begin(), followers.end(), character);
    if (found == followers.end())
        return;
    *found = followers.back();
    followers.pop_back();
    // The list is already shortened here, so a removal set off by clearing the brain finds nothing
    // more to do.
    if (stop) {
        if (AiBrain* brain = brainOf(character))
            brain->clearActions();
    }
    debugLog.write(character->getName(), " stopped following you.\n");
}

bool Player::isFollower(const Ref<Object>& character) const {
    return character.isValid() && std::find(followers.begin(), followers.end(), character) != followers.end();
}

void Player::disbandSquad() {
    // Clearing a brain may drop its follower from the list at once; the pass
    // walks a copy so that nobody is missed.
    const std::vector<Ref<Object>> visiting = followers;
    for (const Ref<Object>& follower : visiting) {
        if (AiBrain* brain = brainOf(follower))
            brain->clearActions();
    }
    // Drops those still listed, such as followers with no brain to clear.
    followers.clear();
    debugLog.write("your squad has disbanded\n");
}

// Turns stored names into squad members without starting a follow action. A name that finds no
// object with a brain is lost, since the names are cleared either way.
void Player::resolveFollowers() {
    Level* level = currentLevelPointer();
    for (const std::string& name : followerNames) {
        Ref<Object> found = level ? level->findObject(name) : Ref<Object>();
        if (found.isValid() && brainOf(found) && !isFollower(found))
            followers.push_back(found);
    }
    followerNames.clear();
}

// The result is an index counted from 0, so 0 is a real place and only -1 means that none was
// taken.
std::int32_t Player::takeFormationSlot(Object& formation) {
    auto* f = dynamic_cast<FormationObject*>(&formation);
    if (!f)
        return -1;
    Ref<FormationSlot> slot = f->addMember(getHandle(), false, false, false);
    if (slot.isNull())
        return -1;
    f->hasPlayer = true;
    for (std::size_t i = 0; i < f->slots.size(); ++i) {
        if (f->slots[i] == slot)
            return static_cast<std::int32_t>(i);
    }
    return -1;
}

} // namespace zv

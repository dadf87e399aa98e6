// The habit base, the factory by block name and block reading.

#include "effects/PHabit.h"

#include <cstring>
#include <functional>

#include "core/LogChannel.h"
#include "core/TextTokens.h"

namespace zv {

bool PHabit::update(PSystem&, float) {
    return true;
}

bool PHabit::parseKey(const std::string&, std::istream&) {
    return false;
}

bool PHabit::writeKeys(std::ostream&) const {
    return true;
}

// A habit that answers true to needsOwnCopy must override this: clonePHabit ignores the result, so
// the copy would silently keep its defaults.
bool PHabit::copyTo(PHabit&) const {
    return false;
}

// The caller has already consumed the block name. Unknown keys only cause warnings; they don't
// fail the block.
bool PHabit::parseBlock(std::istream& in) {
    std::string token;
    readToken(in, token);
    if (token != "{") {
        errorLog.write("ParticleHabit: expected '{' character to begin \"", getTypeName(), "\" block, found \"", token,
                       "\"\n");
        return false;
    }
    for (;;) {
        token.clear();
        if (!readToken(in, token) || token.empty()) {
            errorLog.write("ParticleHabit: found end of file before \"", getTypeName(), "\" block ended with a '}'\n");
            return false;
        }
        // Only the first character is compared, so a token that merely starts with the brace also
        // closes the block. finishParse can still refuse it.
        if (token[0] == '}')
            return finishParse();
        // Only the key is skipped, not its values: an unknown "Foo 3" warns for Foo, then again
        // for 3. At end of file the stream stays failed, so the next readToken ends the loop.
        if (!parseKey(token, in)) {
            // A value that did not read leaves the stream failed; the words
            // after it are taken as keys.
            if (!in.eof())
                in.clear();
            warningLog.write("ParticleHabit: unhandled token \"", token, "\" found in \"", getTypeName(),
                             "\" block\n");
        }
    }
}

namespace {

// The name must equal the getTypeName of the habit made, because clonePHabit finds the maker
// through it.
struct HabitMaker {
    const char* name;
    std::function<PHabit*()> make;
};

// Built on the first call and then shared. A new habit needs a row here to be readable from a
// file, and row order is the order of pHabitNames.
const std::vector<HabitMaker>& habitMakers() {
    static const std::vector<HabitMaker> makers = {
        {"Habit", [] { return new PHabit; }},
        {"HabitMove", [] { return new PHabitMove; }},
        {"HabitDrag", [] { return new PHabitDrag; }},
        {"HabitGravity", [] { return new PHabitGravity; }},
        {"HabitExplode", [] { return new PHabitExplode; }},
        {"HabitShoot", [] { return new PHabitShoot; }},
        {"HabitAlphaFade", [] { return new PHabitAlphaFade; }},
        {"HabitSpin", [] { return new PHabitSpin; }},
        {"HabitSpin3D", [] { return new PHabitSpin3D; }},
        {"HabitGrow", [] { return new PHabitGrow; }},
        {"HabitColorFade", [] { return new PHabitColorFade; }},
        {"HabitSplash", [] { return new PHabitSplash; }},
        {"HabitFlash", [] { return new PHabitFlash; }},
        {"HabitWind", [] { return new PHabitWind; }},
        {"HabitRandomSpawn", [] { return new PHabitRandomSpawn; }},
        {"HabitOcclusion", [] { return new PHabitOcclusion; }},
        {"HabitVacillate", [] { return new PHabitVacillate; }},
        {"HabitPhysicsMove", [] { return new PHabitPhysicsMove; }},
        {"HabitRaycastMove", [] { return new PHabitRaycastMove; }},
        {"HabitRainSpawn", [] { return new PHabitRainSpawn; }},
    };
    return makers;
}

} // namespace

Ref<PHabit> createPHabit(const char* name) {
    if (!name)
        return {};
    for (const HabitMaker& maker : habitMakers())
        if (std::strcmp(maker.name, name) == 0)
            return Ref<PHabit>(maker.make());
    return {};
}

// Sharing is the normal result. A habit with its own state is made afresh by type name and then
// filled by copyTo; if the factory doesn't know the name, the original is shared after all.
Ref<PHabit> clonePHabit(const Ref<PHabit>& habit) {
    if (habit.isNull() || !habit->needsOwnCopy())
        return habit;
    Ref<PHabit> copy = createPHabit(habit->getTypeName());
    if (copy.isNull())
        return habit;
    habit->copyTo(*copy);
    return copy;
}

const std::vector<const char*>& pHabitNames() {
    // Taken from the factory table once, so the two lists agree. The pointers refer to string
    // literals and stay valid.
    static const std::vector<const char*> names = [] {
        std::vector<const char*> list;
        for (const HabitMaker& maker : habitMakers())
            list.push_back(maker.name);
        return list;
    }();
    return names;
}

} // namespace zv

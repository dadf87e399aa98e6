/*
 * Plays one of several sounds at random and limits how often that happens. pick() is the core:
 * playRandom(), restartRandom() and, through playRandom(), playUnlessPlaying() start whatever it
 * returns. The interval test works on two times: it applies while mClosedAt lies before mLastPick,
 * so setRepeatInterval() switches it off by setting mClosedAt to the present, and pick() switches
 * it on again with -1.
 */
#include "sound/SoundPool.h"

#include "core/Clock.h"
#include "core/Random.h"

namespace zv {

namespace {

constexpr std::size_t growthStep = 4;

float now() {
    return static_cast<float>(getGameTime());
}

} // namespace

void SoundPool::add(const Ref<SoundEffect>& effect) {
    if (mItems.size() == mItems.capacity())
        mItems.reserve(mItems.size() + growthStep);
    mItems.push_back(effect);
}

void SoundPool::addFile(const std::string& name) {
    Ref<SoundEffect> effect = loadSoundEffect(name, false);
    if (effect.isValid())
        add(effect);
}

void SoundPool::addFileWith(const std::string& name, float loudness, float volume) {
    Ref<SoundEffect> effect = loadSoundEffect(name, false);
    if (effect.isNull())
        return;
    effect->setLoudness(loudness);
    effect->setVolume(volume);
    add(effect);
}

void SoundPool::setRepeatInterval(float seconds) {
    mRepeatInterval = seconds;
    if (seconds > 0.0f) {
        // Counts as a pick: with 0.1 set at time 5, a pick at 5.05 still comes back empty.
        mLastPick = now();
        mClosedAt = -1.0f;
    } else if (mClosedAt < mLastPick) {
        mClosedAt = now();
    }
}

Ref<SoundEffect> SoundPool::pick() {
    if (mItems.empty())
        return {};
    const float time = now();
    if (mClosedAt < mLastPick && mRepeatInterval > time - mLastPick)
        return {};
    const int count = static_cast<int>(mItems.size());
    const int start = globalRandom.rangeInt(0, count - 1);
    // Looks at start + 1 first and at start itself last.
    int i = start;
    // With three members and start 2 the order is 0, 1, 2. If all are playing, the loop ends at
    // start and that member is returned although it plays.
    do {
        i = (i + 1) % count;
        const Ref<SoundEffect>& member = mItems[static_cast<std::size_t>(i)];
        if (member.isNull() || !member->isPlaying())
            break;
    } while (i != start);
    const Ref<SoundEffect>& chosen = mItems[static_cast<std::size_t>(i)];
    // An empty member ends the search too, but is not counted as a pick, so the interval does not
    // begin.
    if (chosen.isValid()) {
        mLastPick = time;
        mClosedAt = -1.0f;
    }
    return chosen;
}

void SoundPool::playRandom() {
    Ref<SoundEffect> effect = pick();
    if (effect.isValid())
        effect->play();
}

void SoundPool::restartRandom() {
    Ref<SoundEffect> effect = pick();
    if (effect.isValid())
        effect->restart();
}

void SoundPool::playUnlessPlaying() {
    for (const Ref<SoundEffect>& effect : mItems)
        if (effect.isValid() && effect->isPlaying())
            return;
    // pick() may still return nothing within the repeat interval.
    playRandom();
}

int SoundPool::countPlaying() {
    int n = 0;
    for (const Ref<SoundEffect>& effect : mItems)
        if (effect.isValid() && effect->isPlaying())
            ++n;
    return n;
}

Ref<SoundEffect> SoundPool::firstPlaying() {
    for (const Ref<SoundEffect>& effect : mItems)
        if (effect.isValid() && effect->isPlaying())
            return effect;
    return {};
}

Ref<SoundEffect> SoundPool::any() {
    if (mItems.empty())
        return {};
    // Neither tests the interval nor stamps mLastPick.
    return mItems[static_cast<std::size_t>(globalRandom.rangeInt(0, static_cast<int>(mItems.size()) - 1))];
}

void SoundPool::setRelative(bool relative) {
    for (const Ref<SoundEffect>& effect : mItems)
        if (effect.isValid())
            effect->setRelative(relative);
}

void SoundPool::cancelAll() {
    for (const Ref<SoundEffect>& effect : mItems)
        if (effect.isValid())
            effect->cancel();
}

} // namespace zv

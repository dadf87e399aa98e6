#pragma once
// Sound pools: groups of interchangeable sounds (the variants of a gunshot,
// an impact, a footstep on one surface). Each pick chooses one at random,
// preferring a variant that is not already playing, with an optional
// minimum interval of game time between picks:
//
//     zv::SoundPool impacts;
//     impacts.addFile("base/sound/impact/metal1.wav");
//     impacts.addFile("base/sound/impact/metal2.wav");
//     impacts.setRepeatInterval(0.1f);
//     ...
//     impacts.playRandom();
//
// "Playing" counts effects queued to start too. Main thread only.

#include "core/Ref.h"
#include "sound/SoundEffect.h"

#include <string>
#include <vector>

namespace zv {

class SoundPool {
public:
    void add(const Ref<SoundEffect>& effect);
    // Loads without volume track; a file that does not load is left out.
    void addFile(const std::string& name);
    void addFileWith(const std::string& name, float loudness, float volume);
    // Seconds between picks; 0 or less switches the test off until the next
    // pick.
    void setRepeatInterval(float seconds);
    // A random member, preferring one not playing; empty for an empty pool
    // or within the interval.
    Ref<SoundEffect> pick();
    void playRandom();
    void restartRandom();
    // Plays a random member unless one is playing already.
    void playUnlessPlaying();
    int countPlaying();
    Ref<SoundEffect> firstPlaying();
    // A member regardless of its state.
    Ref<SoundEffect> any();
    void setRelative(bool relative);
    void cancelAll();

    int size() const { return static_cast<int>(mItems.size()); }
    const Ref<SoundEffect>& at(int i) const { return mItems[static_cast<std::size_t>(i)]; }

private:
    std::vector<Ref<SoundEffect>> mItems;
    float mRepeatInterval = -1.0f;
    // Game time of the last pick (or interval change).
    float mLastPick = -1.0f;
    // -1 while the interval test applies, else when it was switched off.
    float mClosedAt = -1.0f;
};

} // namespace zv

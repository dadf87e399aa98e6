#pragma once
// The player's timed full-screen effects (death, warp, paradox, the time
// battle, cutscenes, level failure) stacked over its base colour grade.
//
// Each entry fades in over `fade` seconds, then either holds at full strength
// until the queue is cleared (`hold`) or fades out over `duration` seconds and
// is dropped. `remaining` counts down over the whole life of the entry:
//
//     fade 2, duration 3:  remaining 5 ... 3 fading in, 3 ... 0 fading out
//     fade 1, duration 0:  remaining 1 ... 0 fading in, then held at 0
//
// Entries blend in push order, each over the result of the ones before it.
// A locked queue (the player is dead or being warped away) takes no pushes,
// so nothing can cover the effect that locked it.
//
// Saved form (little-endian): locked u8, entry count u8, then per entry fade,
// duration and remaining as f32, the settings' name zero-terminated and the
// hold flag u8. Entries are found again by name through the settings cache.
//
// Main thread only.

#include <string>
#include <vector>

#include "core/Ref.h"
#include "render/PostEffectSettings.h"

namespace zv {

class FileReadStream;
class FileWriteStream;

struct PostEffectEntry {
    float fade = 0.0f;
    float duration = 0.0f;
    float remaining = 0.0f;
    Ref<PostEffectSettings> effect;
    bool hold = false;

    // How far the entry pulls the screen toward its settings now (the
    // settings blend clamps it to 0..1).
    float factor() const;
};

struct PostEffectQueue {
    // The saved entry count is one byte.
    static constexpr std::size_t maxSavedEntries = 255;

    bool locked = false;
    std::vector<PostEffectEntry> entries;

    // Negative times count as 0; a duration of 0 holds the entry once faded
    // in. Ignored while locked or without settings.
    void push(const Ref<PostEffectSettings>& effect, float fade, float duration);
    void update(float dt);
    // out = base, then blended toward every entry in push order.
    void apply(const PostEffectSettings& base, PostEffectSettings& out) const;
    Ref<PostEffectSettings> newestEffect() const;
    void popNewest();
    void clear() { entries.clear(); }

    // Writes at most the newest 255 entries (with a warning when there are
    // more), so the count always matches what follows.
    bool writeState(FileWriteStream& out) const;
    // False, with a line naming the stream, when the record is cut short; the
    // queue then keeps what it held before.
    bool readState(FileReadStream& in);
};

} // namespace zv

/*
 * Keeps a list of timed screen effects, ages it by the time passed and blends what is left over a
 * base setting. push turns fade and duration into one countdown, update lowers it and drops
 * finished entries, and apply asks factor how strong an entry is at that moment. The list is
 * ordered by age with the newest at the back, which newestEffect, popNewest and the saved form
 * rely on.
 */
#include "character/PostEffectQueue.h"

#include <algorithm>
#include <cstdint>

#include "core/LogChannel.h"
#include "core/Stream.h"

namespace zv {

// The zero checks come first so that neither division meets a zero divisor. With fade 2 and
// duration 3, remaining 4 gives 1 - (4 - 3) / 2 = 0.5 on the way in, and remaining 1.5 gives 1.5 /
// 3 = 0.5 on the way out.
float PostEffectEntry::factor() const {
    if (fade <= 0.0f)
        return duration > 0.0f ? remaining / duration : 1.0f;
    if (duration <= 0.0f)
        return 1.0f - remaining / fade;
    if (remaining < duration)
        return remaining / duration;
    return 1.0f - (remaining - duration) / fade;
}

void PostEffectQueue::push(const Ref<PostEffectSettings>& effect, float fade, float duration) {
    if (locked || effect.isNull())
        return;
    PostEffectEntry e;
    e.fade = std::max(fade, 0.0f);
    e.duration = std::max(duration, 0.0f);
    if (e.duration > 0.0f) {
        e.hold = false;
        e.remaining = e.fade + e.duration;
    } else {
        e.hold = true;
        e.remaining = e.fade;
    }
    e.effect = effect;
    entries.push_back(std::move(e));
}

void PostEffectQueue::update(float dt) {
    std::size_t i = 0;
    while (i < entries.size()) {
        PostEffectEntry& e = entries[i];
        // A running-out entry spends one frame at exactly 0 (full strength
        // for a held entry, nothing for a fading one) before it goes.
        if (e.remaining > 0.0f && dt > e.remaining)
            e.remaining = 0.0f;
        else
            e.remaining -= dt;
        if (e.effect.isNull() || (!e.hold && e.remaining < 0.0f)) {
            // The next entry slides into slot i, so the index stays put. The reference e must not
            // be used after the erase.
            entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if (e.hold && e.remaining < 0.0f)
            e.remaining = 0.0f;
        ++i;
    }
}

void PostEffectQueue::apply(const PostEffectSettings& base, PostEffectSettings& out) const {
    if (&out != &base)
        out = base;
    for (const PostEffectEntry& e : entries)
        if (e.effect.isValid())
            out.blend(*e.effect, e.factor());
}

Ref<PostEffectSettings> PostEffectQueue::newestEffect() const {
    return entries.empty() ? Ref<PostEffectSettings>() : entries.back().effect;
}

void PostEffectQueue::popNewest() {
    if (!entries.empty())
        entries.pop_back();
}

bool PostEffectQueue::writeState(FileWriteStream& out) const {
    std::size_t first = 0;
    if (entries.size() > maxSavedEntries) {
        // With 300 entries first becomes 45, so entries 45 to 299 are written and the count byte
        // is 255.
        first = entries.size() - maxSavedEntries;
        warningLog.write("PostEffectQueue: ", out.name(), ": ", std::to_string(entries.size()),
                         " post effects queued, only the newest 255 are saved\n");
    }
    bool ok = writeValue(out, std::uint8_t(locked ? 1 : 0));
    // The write stands before && ok so that it still runs after an earlier failure.
    ok = writeValue(out, static_cast<std::uint8_t>(entries.size() - first)) && ok;
    for (std::size_t i = first; i < entries.size(); ++i) {
        const PostEffectEntry& e = entries[i];
        ok = writeValue(out, e.fade) && ok;
        ok = writeValue(out, e.duration) && ok;
        ok = writeValue(out, e.remaining) && ok;
        writeString(out, e.effect.isValid() ? e.effect->name : std::string());
        ok = writeValue(out, std::uint8_t(e.hold ? 1 : 0)) && ok;
    }
    return ok;
}

bool PostEffectQueue::readState(FileReadStream& in) {
    std::uint8_t lockedByte = 0, count = 0;
    if (!readValue(in, lockedByte) || !readValue(in, count)) {
        errorLog.write("PostEffectQueue: ", in.name(), ": post-effect queue cut short\n");
        return false;
    }
    // Filled aside and moved in at the end, so a short read leaves locked and entries untouched.
    std::vector<PostEffectEntry> read(count);
    std::string name;
    for (PostEffectEntry& e : read) {
        std::uint8_t hold = 0;
        if (!readValue(in, e.fade) || !readValue(in, e.duration) || !readValue(in, e.remaining) ||
            !readStringInto(in, name) || !readValue(in, hold)) {
            errorLog.write("PostEffectQueue: ", in.name(), ": post-effect queue cut short\n");
            return false;
        }
        e.hold = hold != 0;
        // An unknown name leaves the entry without settings; the next update
        // drops it.
        if (!name.empty())
            e.effect = getPostEffectSettings(name, true);
    }
    locked = lockedByte != 0;
    entries = std::move(read);
    return true;
}

} // namespace zv

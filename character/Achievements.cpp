/*
 * Fills the table from the message table, pairing each index with its texts and points, and on an
 * unlock writes that entry to the debug log as single bytes.
 */
#include "character/Achievements.h"

#include "core/LogChannel.h"
#include "core/Translation.h"

namespace zv {

namespace {

// Keeps the low byte of each UTF-16 unit, so only characters up to U+00FF come through unchanged.
std::string lowBytes(const std::u16string& text) {
    std::string out;
    out.reserve(text.size());
    for (char16_t c : text)
        out.push_back(static_cast<char>(c & 0xFF));
    return out;
}

} // namespace

Achievements::Achievements() {
    // Position is the index: entry 5 takes 200 points with "ach_title5".
    static const std::int32_t points[count] = {25, 25, 25, 75, 100, 200, 100, 100, 100, 100, 100, 25, 25};
    for (unsigned i = 0; i < count; ++i) {
        Achievement& a = mEntries[i];
        a.id = static_cast<std::int32_t>(i);
        a.title = getTranslation(0, "ach_title" + std::to_string(i));
        a.description = getTranslation(0, "ach_desc" + std::to_string(i));
        a.points = points[i];
    }
}

bool Achievements::unlock(unsigned index) {
    if (index >= count)
        return false;
    const Achievement& a = mEntries[index];
    debugLog.write("ACHIEVEMENT UNLOCKED!\n\tid: ", a.id, "\n\ttitle: ", lowBytes(a.title), "\n\tdesc: ",
                   lowBytes(a.description), "\n");
    return true;
}

} // namespace zv

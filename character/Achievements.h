#pragma once
// The player's achievements: a fixed table of thirteen entries reported by
// index when game code sees their condition met.
//
// Unlocking only writes a report to the debug log: nothing is stored, nothing
// is shown, and the same achievement may be reported any number of times.
// Titles and descriptions come from the message table ("ach_title<n>",
// "ach_desc<n>") when the table is built and are not refreshed later.

#include <array>
#include <cstdint>
#include <string>

namespace zv {

struct Achievement {
    std::int32_t id = 0;
    std::u16string title;
    std::u16string description;
    std::int32_t points = 0;
};

class Achievements {
public:
    static constexpr unsigned count = 13;

    Achievements();
    // False for an index above 12 (nothing is written); otherwise the
    // report goes to the debug log.
    bool unlock(unsigned index);
    const Achievement& entry(unsigned index) const { return mEntries[index]; }

private:
    std::array<Achievement, count> mEntries;
};

} // namespace zv

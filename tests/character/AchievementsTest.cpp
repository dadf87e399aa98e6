/*
 * Checks what unlocking an achievement writes to the debug log: id 13 is refused and leaves the
 * log empty, while id 12 writes an entry on each call, so unlocking it twice gives two.
 */
#include <gtest/gtest.h>

#include "character/Achievements.h"
#include "tests/support/LogCapture.h"

namespace {

TEST(Achievements, UnlockReportsToTheDebugLog) {
    zv::Achievements achievements;
    EXPECT_EQ(achievements.entry(5).points, 200);
    zv::test::LogCapture debug(zv::debugLog);
    EXPECT_FALSE(achievements.unlock(13));
    EXPECT_EQ(debug.text(), "");
    EXPECT_TRUE(achievements.unlock(12));
    const std::string one = "ACHIEVEMENT UNLOCKED!\n\tid: 12\n\ttitle: " +
                            std::string(achievements.entry(12).title.begin(), achievements.entry(12).title.end()) +
                            "\n\tdesc: ";
    // Finding the text at position 0 means the log starts with it; the description that follows is
    // not compared.
    EXPECT_EQ(debug.text().rfind(one, 0), 0u) << debug.text();
    EXPECT_TRUE(achievements.unlock(12));
    size_t count = 0;
    for (size_t at = debug.text().find("ACHIEVEMENT"); at != std::string::npos;
         at = debug.text().find("ACHIEVEMENT", at + 1))
        ++count;
    EXPECT_EQ(count, 2u);
}

} // namespace

/*
 * Pins the text hash to exact values, both as a number and as decimal text.
 */
#include "core/TextHash.h"

#include <gtest/gtest.h>

namespace {

TEST(TextHashTest, HashesBytesAsSignedWithWrapAround) {
    // (97 * 31 + 98) * 31 + 99 = 96354.
    EXPECT_EQ(zv::hashString("abc"), 96354);
    EXPECT_EQ(zv::hashString(""), 0);
    // As a signed byte, 0xE9 is 233 - 256 = -23.
    EXPECT_EQ(zv::hashString("\xe9"), -23);
    EXPECT_EQ(zv::hashStringText("abc"), "96354");
    EXPECT_EQ(zv::hashStringText("\xe9"), "-23");
    // Long texts wrap: 31 * h + c in 32 bits.
    std::int32_t expected = 0;
    for (char c : std::string("Reach the mill"))
        expected = static_cast<std::int32_t>(static_cast<std::uint32_t>(expected) * 31u +
                                             static_cast<std::uint32_t>(c));
    EXPECT_EQ(zv::hashString("Reach the mill"), expected);
    EXPECT_LT(expected, 0);
}

} // namespace

/*
 * Tests the per-frame input event list and the code numbering around it. Platform key symbols are
 * mapped to codes, events are pushed and read by index, consumed ones are blanked in place, and
 * pump empties the list for the next frame. The last tests cover the installed translator and the
 * packing of a pad number into a code.
 */
#include "core/InputTranslator.h"

#include <gtest/gtest.h>

namespace {

using zv::InputEvent;
using zv::InputTranslator;

TEST(InputTranslatorTest, KeySymbolsMapOntoTheirRunsAndNothingElse) {
    struct Case {
        int symbol;
        int code;
    };
    // Symbols map in runs with a fixed offset, and the cases sit at the ends of runs and in the
    // gaps between. For example 97 to 122 lose 6 and give 91 to 116, while 123 falls in a gap and
    // gives -1.
    const Case cases[] = {
        {8, 47},   {9, 48},    {10, -1},   {12, 49},   {13, 50},   {19, 51},   {27, 52},
        {32, 53},  {36, 57},   {37, -1},   {38, 58},   {48, 68},   {64, 84},   {65, -1},
        {90, -1},  {91, 85},   {97, 91},   {122, 116}, {123, -1},  {127, 117}, {160, -1},
        {255, -1}, {256, 118}, {273, 135}, {276, 138}, {282, 144}, {296, 158}, {297, -1},
        {299, -1}, {300, 159}, {304, 163}, {314, 173}, {315, -1},  {0, -1},    {-5, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zv::inputCodeOfKeySymbol(c.symbol), c.code) << "symbol " << c.symbol;
}

TEST(InputTranslatorTest, ResetLeavesEveryCodeReleasedInOrder) {
    InputTranslator t;
    t.pushEvent({91, 1.0f});
    t.reset();
    // One event per code from 0 to 173; the press pushed before the reset is gone.
    ASSERT_EQ(t.eventCount(), 174);
    for (int i = 0; i < 174; ++i) {
        EXPECT_EQ(t.event(i).inputCode, i);
        EXPECT_EQ(t.event(i).value, 0.0f);
    }
    t.pump();
    EXPECT_EQ(t.eventCount(), 0);
}

TEST(InputTranslatorTest, EventOutsideTheListIsEmpty) {
    InputTranslator t;
    EXPECT_EQ(t.event(0).inputCode, 0);
    t.pushEvent({52, 1.0f});
    for (int index : {1, 2, 1000, -1}) {
        InputEvent e = t.event(index);
        EXPECT_EQ(e.inputCode, 0) << index;
        EXPECT_EQ(e.value, 0.0f) << index;
    }
    EXPECT_EQ(t.event(0).inputCode, 52);
}

TEST(InputTranslatorTest, ConsumeMarksOnlyTheFirstExactMatch) {
    InputTranslator t;
    t.pushEvent({1, 1.0f});
    t.pushEvent({2, 1.0f});
    t.pushEvent({1, 1.0f});
    InputEvent other{1, 0.99999994f}; // not an exact match
    t.consumeEvent(&other);
    EXPECT_EQ(t.event(0).inputCode, 1);
    EXPECT_EQ(t.event(2).inputCode, 1);

    // Consuming through an iterator into the list itself; the event stays.
    t.consumeEvent(t.begin() + 2);
    // The pointer names entry 2, but the search compares values from the front, so the equal entry
    // 0 is the one whose code becomes 0. The count stays 3, which keeps indexes and iterators
    // valid for a caller in mid-loop.
    EXPECT_EQ(t.eventCount(), 3);
    EXPECT_EQ(t.event(0).inputCode, 0);
    EXPECT_EQ(t.event(1).inputCode, 2);
    EXPECT_EQ(t.event(2).inputCode, 1);
    EXPECT_EQ(t.end() - t.begin(), 3);
}

TEST(InputTranslatorTest, BaseHasNoPadsAndStoresTheWarp) {
    InputTranslator t;
    EXPECT_EQ(t.findJoystick("xbox 360"), -1);
    t.warpMouse(320, 240);
    EXPECT_EQ(t.mousePosition(), std::make_pair(320, 240));
}

TEST(InputTranslatorTest, InstalledTranslatorIsDeletedOnce) {
    zv::setInputTranslator(nullptr);
    auto* t = new InputTranslator;
    zv::setInputTranslator(t);
    EXPECT_EQ(zv::getInputTranslator(), t);
    zv::deleteInputTranslator();
    EXPECT_EQ(zv::getInputTranslator(), nullptr);
    // With nothing installed a second delete does nothing.
    zv::deleteInputTranslator();
}

TEST(InputTranslatorTest, PadCodesCarryThePadInTheTopByte) {
    EXPECT_EQ(zv::padInputCode(32, 1), 32 | (1 << 24));
    // 1 << 24 is 16777216, so pad 2 adds twice that; pad 0 leaves the code unchanged.
    EXPECT_EQ(zv::padInputCode(33, 2), 33 + 2 * 16777216);
    EXPECT_EQ(zv::padInputCode(10, 0), 10);
}

} // namespace

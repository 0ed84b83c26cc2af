/*
 * Checks the two steps from a colour sequence to a coloured line. ApplySgr takes a parameter list
 * and changes a TTextAttr in place, starting from the look already in force. TAttrRuns then
 * records at which columns of a line the look changes, each run lasting until the next one starts.
 */
#include "terminal/core/sgr.h"

#include <gtest/gtest.h>

namespace {

TTextAttr attr(uint32_t fg, uint32_t bg = TColour::Default, uint8_t flags = 0) {
    TTextAttr a;
    a.fg = fg;
    a.bg = bg;
    a.flags = flags;
    return a;
}

TEST(Sgr, SetsColoursAndStylesFromAnyStart) {
    const uint32_t C = TColour::Default;
    const uint8_t B = TTextAttr::Bold, F = TTextAttr::Faint, I = TTextAttr::Italic,
                  U = TTextAttr::Underline, R = TTextAttr::Inverse;
    const TTextAttr red = attr(TColour::Indexed(1));
    const TTextAttr styled = attr(TColour::Indexed(2), TColour::Indexed(4), B | U | R);
    // Parameters apply from left to right on top of the look before, and an empty list resets like
    // "0". An extended colour uses up the numbers after it: in "38;2;1;2;3;1" the last 1 is bold,
    // no longer part of the colour. What was applied before a broken colour stays, so "1;38;5"
    // still gives bold. A number too large to hold changes nothing itself, and the list goes on
    // after it.
    const struct {
        TTextAttr before;
        const char* parameters;
        TTextAttr after;
    } cases[] = {
        {styled, "", TTextAttr()},
        {styled, "0", TTextAttr()},
        {{}, "1;2;3;4;7", attr(C, C, B | F | I | U | R)},
        {{}, "31", red},
        {{}, "0;32", attr(TColour::Indexed(2))},
        {{}, "1;33;44", attr(TColour::Indexed(3), TColour::Indexed(4), B)},
        {{}, "91;107", attr(TColour::Indexed(9), TColour::Indexed(15))},
        {{}, "38;5;208", attr(TColour::Indexed(208))},
        {{}, "48;5;17;38;5;231", attr(TColour::Indexed(231), TColour::Indexed(17))},
        {{}, "38;2;1;2;3", attr(TColour::Rgb(1, 2, 3))},
        {{}, "38:2:10:20:30", attr(TColour::Rgb(10, 20, 30))},
        {{}, "48:2::10:20:30", attr(C, TColour::Rgb(10, 20, 30))},
        {{}, "38:5:99", attr(TColour::Indexed(99))},
        {{}, "38;2;1;2;3;1", attr(TColour::Rgb(1, 2, 3), C, B)},
        {styled, "22;24;27", attr(TColour::Indexed(2), TColour::Indexed(4))},
        {styled, "39;49", attr(C, C, B | U | R)},
        {attr(C, C, B | F), "22", TTextAttr()},
        {attr(C, C, I | U), "23;24", TTextAttr()},
        {{}, "4:3", attr(C, C, U)},
        {attr(C, C, U), "4:0", TTextAttr()},
        {{}, "21", attr(C, C, U)},
        // What changes nothing here: blinking, hidden, crossed out, fonts.
        {red, "5;6;8;9;10;25;28;29", red},
        // An extended colour cut short or out of range ends the list there.
        {{}, "1;38;5", attr(C, C, B)},
        {{}, "38;5;256;1", TTextAttr()},
        {{}, "38;2;1;2;300;1", TTextAttr()},
        {{}, "38;7;1;31", TTextAttr()},
        // Anything but digits, ";" and ":" makes the whole list change nothing.
        {red, "1;x", red},
        {red, "999999999999;1", attr(TColour::Indexed(1), C, B)},
    };
    for (const auto& c : cases) {
        TTextAttr a = c.before;
        ApplySgr(a, c.parameters);
        EXPECT_EQ(a, c.after) << c.parameters;
    }
}

TEST(AttrRuns, KeepOneRunPerChangeAndNoneForTheDefault) {
    TAttrRuns runs;
    // The default look at the start of a line needs no run; after a coloured run it does need one,
    // as at column 9 below, or the colour would go on.
    runs.Set(0, TTextAttr());
    EXPECT_TRUE(runs.IsEmpty());
    const TTextAttr red = attr(TColour::Indexed(1));
    runs.Set(3, red);
    runs.Set(5, red); // the same look goes on
    runs.Set(8, attr(TColour::Indexed(2)));
    // A second Set at the same column replaces the first. As the look is then the same as that of
    // the run from 3, the run at 8 goes altogether.
    runs.Set(8, red); // nothing shown in between: back to one run
    runs.Set(9, TTextAttr());
    EXPECT_EQ(runs.Runs(), (std::vector<TAttrRun>{{3, red}, {9, TTextAttr()}}));
    runs.Shift(10);
    EXPECT_EQ(runs.Runs(), (std::vector<TAttrRun>{{13, red}, {19, TTextAttr()}}));
    // Runs starting at the given column or later are dropped: the one at 19 goes, the one at 13
    // stays.
    runs.Trim(19);
    EXPECT_EQ(runs.Runs(), (std::vector<TAttrRun>{{13, red}}));
}

} // namespace

/*
 * Checks reading 32-bit integers from text and writing them as decimal and hexadecimal. One table
 * of texts goes through all three ways of reading, which must agree on what is a number and differ
 * only in how they refuse.
 */
#include "platform/base/conversions.h"
#include "platform/base/exceptions.h"

#include <gtest/gtest.h>

namespace {

// No value means that the text must be refused.
struct Case {
    const char* text;
    std::optional<int32_t> value;
};

// Decimal numbers must fit the signed range, but hexadecimal ones may fill all 32 bits and are
// taken as the bit pattern: $FFFFFFFF is -1, while $100000000 needs a 33rd bit and is refused.
TEST(StrToInt, FollowsThePlatformRules) {
    const Case cases[] = {
        {"0", 0},
        {"123", 123},
        {"007", 7},
        {"   42", 42},
        {"+5", 5},
        {"-1", -1},
        {"$41", 65},
        {"x41", 65},
        {"X41", 65},
        {"0x41", 65},
        {"0X41", 65},
        {"$0d", 13},
        {"$FFFFFFFF", -1},
        {"$7FFFFFFF", 2147483647},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"$100000000", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"12 ", std::nullopt}, // a blank after the digits
        {"1A5", std::nullopt}, // "A" is no decimal digit
        {"$4G", std::nullopt},
        {"$", std::nullopt}, // a prefix with nothing after it
        {"-", std::nullopt},
        {"0x", std::nullopt},
        {"--1", std::nullopt},
        {"-$10", std::nullopt}, // a sign takes decimal digits only
        {"\t1", std::nullopt},  // only blanks are skipped
        {"99999999999999999999", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TryStrToInt(c.text), c.value);
        if (c.value) {
            EXPECT_EQ(StrToInt(c.text), *c.value);
            // -77 is no value in the table, so the default can't be mistaken for a parsed result.
            EXPECT_EQ(StrToIntDef(c.text, -77), *c.value);
        } else {
            EXPECT_THROW(StrToInt(c.text), EConvertError);
            EXPECT_EQ(StrToIntDef(c.text, -77), -77);
        }
    }
}

TEST(StrToInt, MessageQuotesTheText) {
    try {
        StrToInt("1 2");
        // Reached only if nothing was thrown.
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("'1 2' is not a valid integer value"));
    }
}

TEST(IntToHex, PadsAndUsesUpperCase) {
    EXPECT_EQ(IntToHex(10, 2), "0A");
    EXPECT_EQ(IntToHex(255, 2), "FF");
    EXPECT_EQ(IntToHex(0, 2), "00");
    // The width is a minimum: four digits stay four. A negative number shows its 32-bit pattern.
    EXPECT_EQ(IntToHex(0x1234, 2), "1234");
    EXPECT_EQ(IntToHex(-1, 2), "FFFFFFFF");
    EXPECT_EQ(IntToStr(-42), "-42");
}

} // namespace

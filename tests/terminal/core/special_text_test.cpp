/*
 * Checks how DecodeSpecial turns typed text into bytes: "#" takes the next three characters as a
 * decimal number, "$" the next two as hex, and either sign doubled stands for itself. A field that
 * is not a number throws an EConvertError quoting it.
 */
#include "platform/base/exceptions.h"
#include "terminal/core/special_text.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    QByteArray input;
    std::optional<QByteArray> output; // nothing: the decoding fails
    // The field as the message quotes it. One cut short by the end of the text is filled up with
    // blanks to its full width, so "#7" is quoted as "7" and two blanks.
    const char* failedField = nullptr;
};

TEST(DecodeSpecial, WorkedExamples) {
    // Values outside a byte keep their low eight bits: 300 - 256 = 44 is a comma, and -99 + 256 =
    // 157 is 0x9D.
    const Case cases[] = {
        {"AB", "AB"},
        {"#065#066", "AB"},
        {"$41$42", "AB"},
        {"AT$0D$0A", "AT\r\n"},
        {"100##", "100#"},
        {"$$5", "$5"},
        {"#256", QByteArray(1, '\0')},
        {"#300", ","},
        {"#-01", "\xff"},
        {"#-99", "\x9d"},
        {"#$41", "A"},
        {"#x41", "A"},
        {"# 12", "\x0c"},
        {"#  7", "\x07"},
        {"$0d", "\r"},
        {"$0D", "\r"},
        {"#007", "\x07"},
        {"##", "#"},
        {"$$", "$"},
        {"a$$", "a$"},
        {"x", "x"},
        {"", ""},
        {"#000#000", QByteArray(2, '\0')},
        {"#12", std::nullopt, "12 "},
        {"#7", std::nullopt, "7  "},
        {"$4", std::nullopt, "$4 "},
        {"A#", std::nullopt, "   "},
        {"A$", std::nullopt, "$  "},
        {"#1A5", std::nullopt, "1A5"},
        {"$4G", std::nullopt, "$4G"},
        {"$#41", std::nullopt, "$#4"},
        {"#65x", std::nullopt, "65x"},
        {"ok#999#1x1", std::nullopt, "1x1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        if (c.output) {
            EXPECT_EQ(DecodeSpecial(c.input), *c.output);
            continue;
        }
        try {
            DecodeSpecial(c.input);
            // Reached only if nothing was thrown; without it a bad input that decodes would pass
            // unnoticed.
            ADD_FAILURE() << "decoded";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(),
                      QStringLiteral("'%1' is not a valid integer value").arg(c.failedField));
        }
    }
}

TEST(DecodeSpecial, PlainTextOfAnyLengthIsItself) {
    QByteArray text;
    for (int i = 0; i < 100000; ++i) {
        // Goes through all byte values, NUL and those above 127 included, except the two signs
        // that begin a field.
        const char c = char(i % 256);
        if (c != '#' && c != '$') text.append(c);
    }
    EXPECT_EQ(DecodeSpecial(text), text);
}

} // namespace

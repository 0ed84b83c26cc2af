#include "platform/base/code_page.h"

#include <gtest/gtest.h>

TEST(CodePage, EveryByteIsOneCharacterAndComesBackTheSame) {
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all += char(b);
    const QString text = AnsiToText(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(TextToAnsi(text), all);
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(text[b], AnsiChar(uchar(b))) << b;
}

TEST(CodePage, MapsTheWindows1252Characters) {
    const struct {
        unsigned char byte;
        char16_t character;
    } cases[] = {
        {0x00, 0x0000}, {0x41, 0x0041}, {0x7F, 0x007F},                 // ASCII as it is
        {0x80, 0x20AC}, {0x8A, 0x0160}, {0x99, 0x2122}, {0x9F, 0x0178}, // the euro sign, Š, ™, Ÿ
        {0x81, 0x0081}, {0x8D, 0x008D}, {0x8F, 0x008F}, {0x90, 0x0090},
        {0x9D, 0x009D},                                 // unassigned
        {0xA0, 0x00A0}, {0xE9, 0x00E9}, {0xFF, 0x00FF}, // Latin-1 as it is
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.byte));
        EXPECT_EQ(AnsiChar(c.byte), QChar(c.character));
        EXPECT_EQ(TextToAnsi(QString(QChar(c.character))), QByteArray(1, char(c.byte)));
    }
}

TEST(CodePage, ACharacterTheCodePageCannotHoldBecomesAQuestionMark) {
    const struct {
        QString text;
        QByteArray bytes;
    } cases[] = {
        {QStringLiteral("5 \u20AC"), "5 \x80"},
        {QString(QChar(0x0080)), "?"}, // a C1 control that 0x80 does not stand for
        {QString(QChar(0x009F)), "?"},
        {QStringLiteral("\u4E2D\u6587"), "??"},
        {QStringLiteral("a\U0001F600b"), "a?b"}, // one character, two UTF-16 units
        {QString(QChar(0xD800)), "?"},           // half of a pair, alone
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(TextToAnsi(c.text), c.bytes);
    }
}

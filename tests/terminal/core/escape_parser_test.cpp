#include "terminal/core/escape_parser.h"

#include <QByteArray>
#include <gtest/gtest.h>

namespace {

// What the parser makes of the bytes, as a caller in ordinary text takes
// them: text as it is, a finished sequence as [CSI <marker><parameters>
// <final>], [ESC <final>] or [STRING], a broken one as {the bytes it
// held} followed by the byte taken again, and one still held at the end as
// <its bytes>. ESC shows as "^".
QByteArray trace(const QByteArray& in) {
    auto shown = [](QByteArrayView bytes) {
        QByteArray s = bytes.toByteArray();
        s.replace('\x1b', '^');
        return s;
    };
    TEscapeParser p;
    QByteArray out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        const auto b = static_cast<unsigned char>(in[i]);
        if (!p.Active()) {
            if (b == 0x1B)
                p.Start();
            else
                out += char(b);
            continue;
        }
        switch (p.Feed(b)) {
        case TEscapeParser::Step::Pending:
            break;
        case TEscapeParser::Step::Done:
            if (p.SequenceKind() == TEscapeParser::Kind::Csi)
                out += "[CSI " + QByteArray(p.PrivateMarker() ? 1 : 0, p.PrivateMarker()) +
                       p.Parameters().toByteArray() + (p.HasIntermediates() ? " +" : " ") +
                       p.Final() + "]";
            else if (p.SequenceKind() == TEscapeParser::Kind::Escape)
                out += QByteArray("[ESC ") + p.Final() + "]";
            else
                out += "[STRING]";
            break;
        case TEscapeParser::Step::Broken:
            out += "{" + shown(p.Held()) + "}";
            --i; // taken again
            break;
        }
    }
    if (p.Active()) out += "<" + shown(p.Held()) + ">";
    return out;
}

TEST(EscapeParser, RecognisesEachKindOfSequence) {
    const struct {
        QByteArray in, out;
    } cases[] = {
        {"a\x1b[1;31mb", "a[CSI 1;31 m]b"},
        {"\x1b[m", "[CSI  m]"},
        {"\x1b[?25h\x1b[>4;2m", "[CSI ?25 h][CSI >4;2 m]"},
        {"\x1b[38:2::255:0:0m", "[CSI 38:2::255:0:0 m]"},
        {"\x1b[2J\x1b[H\x1b[K", "[CSI 2 J][CSI  H][CSI  K]"},
        {"\x1b[1 q", "[CSI 1 +q]"},
        {"\x1b]0;title\x07x", "[STRING]x"},
        {"\x1b]2;\xc3\xa9t\xe9\x1b\\x", "[STRING]x"}, // bytes from 0x80 up are text
        {"\x1bPq#0;2\x1b\\\x1b_apc\x1b\\\x1bXsos\x1b\\\x1b^pm\x1b\\",
         "[STRING][STRING][STRING][STRING]"},
        {"\x1b(B\x1b"
         "7\x1b"
         "8\x1b"
         "c\x1bM",
         "[ESC B][ESC 7][ESC 8][ESC c][ESC M]"},
        // Broken: the held bytes, then the breaking byte again.
        {"\x1b[1\rx", "{^[1}\rx"},
        {"\x1b\x1b[0m", "{^}[CSI 0 m]"},
        {"\x1b[1 ;m", "{^[1 };m"},
        {"\x1b[\x18", "{^[}\x18"},
        {"\x1b\x80", "{^}\x80"},
        {"\x1b]0;t\x07", "[STRING]"},
        {"\x1bP\x07", "{^P}\x07"},               // BEL ends an OSC only
        {"\x1b]0;t\x1b[1m", "{^]0;t}[CSI 1 m]"}, // ESC not followed by "\" begins the next one
        {"\x1b]0;t\nx", "{^]0;t}\nx"},
        // Still held when the bytes end: it may go on in the next tick.
        {"ab\x1b[1;2", "ab<^[1;2>"},
        {"\x1b]0;ti", "<^]0;ti>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(trace(c.in), c.out) << c.in.toHex(' ').toStdString();
}

TEST(EscapeParser, ASequenceIsBoundedInLength) {
    // 64 bytes with its final byte is a sequence; one more digit is not.
    const QByteArray longest = "\x1b[" + QByteArray(61, '1') + "m";
    ASSERT_EQ(longest.size(), TEscapeParser::MaxLength);
    EXPECT_EQ(trace(longest), "[CSI " + QByteArray(61, '1') + " m]");
    const QByteArray over = "\x1b[" + QByteArray(62, '1') + "m";
    EXPECT_EQ(trace(over), "{^[" + QByteArray(62, '1') + "}m");
    // A title that never ends is shown after 64 bytes; the rest is text.
    const QByteArray title = "\x1b]0;" + QByteArray(100, 't');
    EXPECT_EQ(trace(title), "{^]0;" + QByteArray(60, 't') + "}" + QByteArray(40, 't'));
}

TEST(EscapeParser, ResetForgetsTheSequenceInProgress) {
    TEscapeParser p;
    p.Start();
    EXPECT_EQ(p.Feed('['), TEscapeParser::Step::Pending);
    EXPECT_TRUE(p.Active());
    p.Reset();
    EXPECT_FALSE(p.Active());
    p.Start();
    EXPECT_EQ(p.Feed('7'), TEscapeParser::Step::Done);
    EXPECT_EQ(p.SequenceKind(), TEscapeParser::Kind::Escape);
}

} // namespace

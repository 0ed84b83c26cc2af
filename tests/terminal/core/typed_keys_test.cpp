/*
 * Checks which bytes a key press puts on the wire, and the names and bytes of the line ends that
 * Enter can send. Each row of the first table gives TypedKeyBytes a key code, its modifiers, the
 * text that came with it and the typing options, and compares the result with the expected bytes.
 * The second test takes each TSendLineEnd to its bytes and its name, and from the name back to the
 * value.
 */
#include "terminal/core/typed_keys.h"

#include <gtest/gtest.h>

namespace {

// The plain names keep the rows short. None here means no modifier; the line end of that name is
// always written TSendLineEnd::None.
constexpr auto None = Qt::NoModifier;
constexpr auto Ctrl = Qt::ControlModifier;
constexpr auto Shift = Qt::ShiftModifier;
constexpr auto Alt = Qt::AltModifier;

struct Case {
    const char* what;
    int key;
    Qt::KeyboardModifiers modifiers;
    // Not enough by itself to choose the bytes: Ctrl+Shift+R has no text and still sends 0x12, and
    // Delete carries 0x7F but sends an escape sequence.
    QString text;
    TTypingOptions options;
    // Empty where the key sends nothing, as for a modifier alone or a letter the code page lacks.
    QByteArray bytes;
};

TEST(TypedKeyBytes, KeysAgainstTheBytesOnTheWire) {
    // The first value is what Enter sends, the second makes Backspace send DEL. Rows with empty
    // braces use the defaults: CR for Enter, BS for Backspace.
    const TTypingOptions cr{TSendLineEnd::Cr}, lf{TSendLineEnd::Lf}, crlf{TSendLineEnd::CrLf};
    const TTypingOptions del{TSendLineEnd::None, true};
    // Ctrl with a letter keeps the low five bits of its code: R is 0x52 and gives 0x12. Alt puts
    // ESC before the key's own bytes. The Alt+b literal is in two parts because the hex escape
    // would otherwise take the b as a further digit. The numbers for F5 to F12 are not
    // consecutive: 16 and 22 are skipped.
    const Case cases[] = {
        {"letter", Qt::Key_A, None, "a", {}, "a"},
        {"shifted letter", Qt::Key_A, Shift, "A", {}, "A"},
        {"blank", Qt::Key_Space, None, " ", {}, " "},
        {"euro sign in the code page", Qt::Key_unknown, None, QString(QChar(0x20AC)), {}, "\x80"},
        {"e acute", Qt::Key_Eacute, None, QString(QChar(0xE9)), {}, "\xe9"},
        {"a letter the code page lacks", Qt::Key_unknown, None, QString(QChar(0x4E2D)), {}, ""},
        {"Enter, line end None", Qt::Key_Return, None, "\r", {}, "\r"},
        {"Enter, CR", Qt::Key_Return, None, "\r", cr, "\r"},
        {"Enter, LF", Qt::Key_Return, None, "\r", lf, "\n"},
        {"Enter, CR LF", Qt::Key_Return, None, "\r", crlf, "\r\n"},
        {"keypad Enter, LF", Qt::Key_Enter, Qt::KeypadModifier, "\r", lf, "\n"},
        {"Backspace as BS", Qt::Key_Backspace, None, "\b", {}, "\b"},
        {"Backspace as DEL", Qt::Key_Backspace, None, "\b", del, "\x7f"},
        {"Tab", Qt::Key_Tab, None, "\t", {}, "\t"},
        {"Shift+Tab", Qt::Key_Backtab, Shift, "", {}, "\x1b[Z"},
        {"Escape", Qt::Key_Escape, None, "\x1b", {}, "\x1b"},
        {"Ctrl+A", Qt::Key_A, Ctrl, "\x01", {}, "\x01"},
        {"Ctrl+C", Qt::Key_C, Ctrl, "\x03", {}, "\x03"},
        {"Ctrl+D", Qt::Key_D, Ctrl, "\x04", {}, "\x04"},
        {"Ctrl+Z", Qt::Key_Z, Ctrl, "\x1a", {}, "\x1a"},
        {"Ctrl+Shift+R", Qt::Key_R, Ctrl | Shift, "", {}, "\x12"},
        {"Ctrl+Space", Qt::Key_Space, Ctrl, "", {}, QByteArray(1, '\0')},
        {"Ctrl+[", Qt::Key_BracketLeft, Ctrl, "", {}, "\x1b"},
        {"Ctrl+\\", Qt::Key_Backslash, Ctrl, "", {}, "\x1c"},
        {"Ctrl+]", Qt::Key_BracketRight, Ctrl, "", {}, "\x1d"},
        {"Ctrl+_", Qt::Key_Underscore, Ctrl | Shift, "", {}, "\x1f"},
        {"Ctrl+digit sends nothing", Qt::Key_5, Ctrl, "", {}, ""},
        {"Alt+b",
         Qt::Key_B,
         Alt,
         "b",
         {},
         "\x1b"
         "b"},
        {"Alt+Backspace", Qt::Key_Backspace, Alt, "", {}, "\x1b\b"},
        {"Up", Qt::Key_Up, None, "", {}, "\x1b[A"},
        {"Down", Qt::Key_Down, None, "", {}, "\x1b[B"},
        {"Right", Qt::Key_Right, None, "", {}, "\x1b[C"},
        {"Left", Qt::Key_Left, None, "", {}, "\x1b[D"},
        {"Home", Qt::Key_Home, None, "", {}, "\x1b[H"},
        {"End", Qt::Key_End, None, "", {}, "\x1b[F"},
        {"Insert", Qt::Key_Insert, None, "", {}, "\x1b[2~"},
        {"Delete", Qt::Key_Delete, None, "\x7f", {}, "\x1b[3~"},
        {"Page Up", Qt::Key_PageUp, None, "", {}, "\x1b[5~"},
        {"Page Down", Qt::Key_PageDown, None, "", {}, "\x1b[6~"},
        {"F1", Qt::Key_F1, None, "", {}, "\x1bOP"},
        {"F2", Qt::Key_F2, None, "", {}, "\x1bOQ"},
        {"F3", Qt::Key_F3, None, "", {}, "\x1bOR"},
        {"F4", Qt::Key_F4, None, "", {}, "\x1bOS"},
        {"F5", Qt::Key_F5, None, "", {}, "\x1b[15~"},
        {"F6", Qt::Key_F6, None, "", {}, "\x1b[17~"},
        {"F7", Qt::Key_F7, None, "", {}, "\x1b[18~"},
        {"F8", Qt::Key_F8, None, "", {}, "\x1b[19~"},
        {"F9", Qt::Key_F9, None, "", {}, "\x1b[20~"},
        {"F10", Qt::Key_F10, None, "", {}, "\x1b[21~"},
        {"F11", Qt::Key_F11, None, "", {}, "\x1b[23~"},
        {"F12", Qt::Key_F12, None, "", {}, "\x1b[24~"},
        {"Shift alone", Qt::Key_Shift, Shift, "", {}, ""},
        {"Ctrl alone", Qt::Key_Control, Ctrl, "", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Compared as hex so that a failure shows control bytes legibly: Alt+b reads 1b 62.
        EXPECT_EQ(TypedKeyBytes(c.key, c.modifiers, c.text, c.options).toHex(' '),
                  c.bytes.toHex(' '));
    }
}

TEST(SendLineEnd, NamesAndBytes) {
    const struct {
        TSendLineEnd end;
        const char* name;
        QByteArray bytes;
    } cases[] = {{TSendLineEnd::None, "None", ""},
                 {TSendLineEnd::Cr, "CR", "\r"},
                 {TSendLineEnd::Lf, "LF", "\n"},
                 {TSendLineEnd::CrLf, "CRLF", "\r\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LineEndBytes(c.end), c.bytes);
        EXPECT_STREQ(SendLineEndName(c.end), c.name);
        // Given in lower case, so parsing must ignore case: crlf has to find CrLf.
        EXPECT_EQ(ParseSendLineEnd(QByteArray(c.name).toLower()), c.end);
    }
    // The pair has one spelling, without a blank; an unknown name gives an empty result, not a
    // default.
    EXPECT_FALSE(ParseSendLineEnd("CR LF"));
}

} // namespace

#include "terminal/core/typed_keys.h"

#include "platform/base/code_page.h"

namespace {

const char* const LineEndNames[] = {"None", "CR", "LF", "CRLF"};

// Cursor, editing and function keys: xterm's sequences in its normal
// (not application) cursor mode, which every shell and boot loader reads.
const char* keySequence(int key) {
    switch (key) {
    case Qt::Key_Up:
        return "\x1b[A";
    case Qt::Key_Down:
        return "\x1b[B";
    case Qt::Key_Right:
        return "\x1b[C";
    case Qt::Key_Left:
        return "\x1b[D";
    case Qt::Key_Home:
        return "\x1b[H";
    case Qt::Key_End:
        return "\x1b[F";
    case Qt::Key_Insert:
        return "\x1b[2~";
    case Qt::Key_Delete:
        return "\x1b[3~";
    case Qt::Key_PageUp:
        return "\x1b[5~";
    case Qt::Key_PageDown:
        return "\x1b[6~";
    case Qt::Key_Backtab:
        return "\x1b[Z";
    case Qt::Key_F1:
        return "\x1bOP";
    case Qt::Key_F2:
        return "\x1bOQ";
    case Qt::Key_F3:
        return "\x1bOR";
    case Qt::Key_F4:
        return "\x1bOS";
    case Qt::Key_F5:
        return "\x1b[15~";
    case Qt::Key_F6:
        return "\x1b[17~";
    case Qt::Key_F7:
        return "\x1b[18~";
    case Qt::Key_F8:
        return "\x1b[19~";
    case Qt::Key_F9:
        return "\x1b[20~";
    case Qt::Key_F10:
        return "\x1b[21~";
    case Qt::Key_F11:
        return "\x1b[23~";
    case Qt::Key_F12:
        return "\x1b[24~";
    default:
        return nullptr;
    }
}

// Ctrl with a letter or one of @ [ \ ] ^ _ (and Space, as Ctrl+@): the
// control byte of the same column of the ASCII table.
std::optional<char> controlByte(int key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return char(key - Qt::Key_A + 1);
    switch (key) {
    case Qt::Key_At:
    case Qt::Key_Space:
    case Qt::Key_2:
        return char(0);
    case Qt::Key_BracketLeft:
        return char(27);
    case Qt::Key_Backslash:
        return char(28);
    case Qt::Key_BracketRight:
        return char(29);
    case Qt::Key_AsciiCircum:
    case Qt::Key_6:
        return char(30);
    case Qt::Key_Underscore:
    case Qt::Key_Minus:
        return char(31);
    default:
        return std::nullopt;
    }
}

// The typed text in the code page; characters it cannot hold are left out
// rather than sent as something the user did not type.
QByteArray codePageText(const QString& text) {
    QByteArray bytes;
    for (const QChar c : text) {
        const QByteArray b = TextToAnsi(QStringView(&c, 1));
        if (b.size() == 1 && AnsiChar(static_cast<unsigned char>(b[0])) == c) bytes += b;
    }
    return bytes;
}

QByteArray keyBytes(int key, Qt::KeyboardModifiers modifiers, const QString& text,
                    const TTypingOptions& options) {
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return options.enter == TSendLineEnd::None ? QByteArray("\r") : LineEndBytes(options.enter);
    case Qt::Key_Backspace:
        return QByteArray(1, options.backspaceDel ? '\x7f' : '\b');
    case Qt::Key_Tab:
        return "\t";
    case Qt::Key_Escape:
        return "\x1b";
    default:
        break;
    }
    if (const char* sequence = keySequence(key)) return sequence;
    if (modifiers & Qt::ControlModifier) {
        if (const auto c = controlByte(key)) return QByteArray(1, *c);
        return {};
    }
    return codePageText(text);
}

} // namespace

QByteArray LineEndBytes(TSendLineEnd End) {
    switch (End) {
    case TSendLineEnd::None:
        break;
    case TSendLineEnd::Cr:
        return "\r";
    case TSendLineEnd::Lf:
        return "\n";
    case TSendLineEnd::CrLf:
        return "\r\n";
    }
    return {};
}

const char* SendLineEndName(TSendLineEnd End) {
    return LineEndNames[int(End)];
}

std::optional<TSendLineEnd> ParseSendLineEnd(const QByteArray& Name) {
    for (int i = 0; i < 4; ++i)
        if (Name.compare(LineEndNames[i], Qt::CaseInsensitive) == 0) return TSendLineEnd(i);
    return std::nullopt;
}

QByteArray TypedKeyBytes(int Key, Qt::KeyboardModifiers Modifiers, const QString& Text,
                         const TTypingOptions& Options) {
    const QByteArray bytes = keyBytes(Key, Modifiers, Text, Options);
    // Alt (Meta on some keyboards) sends ESC first, as xterm's metaSendsEscape.
    if (!bytes.isEmpty() && (Modifiers & Qt::AltModifier)) return '\x1b' + bytes;
    return bytes;
}

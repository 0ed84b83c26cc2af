#pragma once
// What goes on the wire for the keyboard: the line end Enter and "Send" add
// to a text, and, while the user types straight into the terminal view, the
// bytes each key sends as a VT100/xterm terminal sends them.

#include <QByteArray>
#include <QString>
#include <optional>

// The line end Enter and "Send" add; None sends the text as typed.
enum class TSendLineEnd { None, Cr, Lf, CrLf };

QByteArray LineEndBytes(TSendLineEnd End);
// "None", "CR", "LF", "CRLF": as the settings spell them.
const char* SendLineEndName(TSendLineEnd End);
// Any case; nothing for a name that is none of them.
std::optional<TSendLineEnd> ParseSendLineEnd(const QByteArray& Name);

struct TTypingOptions {
    TSendLineEnd enter = TSendLineEnd::None; // None: Enter sends CR
    bool backspaceDel = false;               // Backspace sends DEL (127), else BS (8)
};

// The bytes a key sends: Qt's key code, its modifiers and the text it types
// (Windows-1252; a character the code page cannot hold sends nothing).
// Enter sends the chosen line end, Ctrl+letter its control byte, Alt+key
// ESC before the key's bytes; cursor, editing and function keys their
// escape sequences. Empty for a key that sends nothing (Shift alone, say).
QByteArray TypedKeyBytes(int Key, Qt::KeyboardModifiers Modifiers, const QString& Text,
                         const TTypingOptions& Options);

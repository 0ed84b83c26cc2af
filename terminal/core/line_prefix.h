#pragma once
// The start of every line the terminal view shows: "[", the time now in the
// user's long time format, and the line's tag. Each tag carries its own "]",
// so the CR/LF echo's, which has a blank before it, is one of them.

#include <QByteArray>

enum class TLineTag {
    Remote,       // "] REMOTE >": received bytes
    Command,      // "] COMMAND>": the command log
    Local,        // "] LOCAL  >": sent as typed
    LocalCrLf,    // " ] LOCAL  >": sent with CR/LF
    LocalSpecial, // "] LOCAL^ >": sent special, shown before decoding
};

// Seconds: "14:03:27"; Milliseconds: "14:03:27.042" (View > Time Stamps
// with Milliseconds).
enum class TTimeStamps { Seconds, Milliseconds };

QByteArray LinePrefix(TLineTag Tag, TTimeStamps Stamps = TTimeStamps::Seconds);

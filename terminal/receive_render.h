#pragma once
// Received bytes into terminal lines: the rules of the receive tick.
//
// The line in progress is the view's last line (unless that is the
// placeholder " "). CR ends a line, and so does any byte that arrives when
// the line already holds 256 characters or more. A line is stamped
// "[<time>] REMOTE >" when its first part is written over the placeholder;
// the first line of an empty view is not, unless it would be left in
// progress as a lone blank, which would pass for the placeholder.
// ASCII shows bytes below 32 as code 7 and hides CR; hex shows every byte as
// two digits and a blank, the ending byte as two digits alone.

#include "terminal/line_prefix.h"

#include <QByteArrayView>

class TTerminalLines;

enum class TDisplayMode { Ascii, Hex };

// Renders one batch into the lines. Does not suspend redrawing or scroll.
void RenderReceived(TTerminalLines& lines, QByteArrayView batch, TDisplayMode mode,
                    TTimeStamps stamps = TTimeStamps::Seconds);

// Characters at which a received line is full.
constexpr qsizetype ReceivedLineLimit = 256;

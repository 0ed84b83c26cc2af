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

#include <QByteArray>
#include <QByteArrayView>

class TTerminalLines;

enum class TDisplayMode { Ascii, Hex };

// Renders the bytes of one tick, handed over in any number of pieces, as one
// batch: the line in progress stays here until Finish writes it, so where
// the pieces meet changes nothing. Nothing else may write the lines before
// Finish. Does not suspend redrawing or scroll.
class TReceiveRenderer {
public:
    TReceiveRenderer(TTerminalLines& lines, TDisplayMode mode,
                     TTimeStamps stamps = TTimeStamps::Seconds);
    void Render(QByteArrayView bytes);
    void Finish();

private:
    const unsigned char* appendAsciiRun(const unsigned char* p, const unsigned char* end);
    void appendAscii(const unsigned char* p, qsizetype n);
    const unsigned char* appendHexRun(const unsigned char* p, const unsigned char* end);
    void write(bool inProgress);
    void endLine();

    TTerminalLines& lines_;
    const bool hex_;
    const TTimeStamps stamps_;
    QByteArray line_;
};

// Renders one batch into the lines. Does not suspend redrawing or scroll.
void RenderReceived(TTerminalLines& lines, QByteArrayView batch, TDisplayMode mode,
                    TTimeStamps stamps = TTimeStamps::Seconds);

// Characters at which a received line is full.
constexpr qsizetype ReceivedLineLimit = 256;

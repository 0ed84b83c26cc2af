#pragma once
// TReceivedLines: the received lines of the terminal view, handed on once
// the view has completed them, for a reader beside the view (the plot). A
// line is complete once another follows it, so whatever ends lines (a CR,
// the length limit, a line written by another source) ends them here too.
// Each carries its text after the "REMOTE >" tag, as the bytes that came:
// a line shown in hex is read back from its digits.
//
// Lines are numbered from the reader's start on and Clear does not restart
// the count, so a number names one line for good; the view finds it again
// while it still holds it.

#include <QByteArray>
#include <QByteArrayView>
#include <limits>
#include <vector>

class TTerminalLines;

struct TReceivedLine {
    qint64 number = 0;
    QByteArray text;
};

class TReceivedLines {
public:
    // Reads from the view's last line on; the lines above it stay out.
    void Start(const TTerminalLines& lines);
    bool IsRunning() const { return running_; }

    // The received lines completed since the last call, shown in hex or not;
    // of more than `most` lines only the newest `most`. Returns how many
    // lines it passed over for that.
    qint64 Take(const TTerminalLines& lines, bool hex, std::vector<TReceivedLine>& out,
                qint64 most = std::numeric_limits<qint64>::max());
    // Before the view is cleared (after a last Take): the lines that come
    // next are numbered on from where these end.
    void Cleared(const TTerminalLines& lines);

    // The view's index of a line number; -1 once it has been cleared away.
    qint64 IndexOf(qint64 number, const TTerminalLines& lines) const;

private:
    bool running_ = false;
    qint64 next_ = 0; // the view's first line not yet read
    qint64 base_ = 0; // the number of the view's line 0
};

// The text after the tag of a received line of the view; false for other
// lines. The view's first line is a received one when it has no stamp.
bool ReceivedText(QByteArrayView line, bool first, QByteArrayView& text);
// A line shown in hex read back to its bytes; false when it is not hex.
bool HexToBytes(QByteArrayView digits, QByteArray& bytes);

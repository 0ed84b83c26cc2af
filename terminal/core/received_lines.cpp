/*
 * Reads finished lines out of the terminal view and numbers them. Start sets the read position,
 * each Take moves it on to just before the last line, which may still grow, and Cleared carries
 * the numbering over a clearing. ReceivedText picks out received lines, and HexToBytes turns hex
 * digits back into bytes.
 */
#include "terminal/core/received_lines.h"

#include "platform/base/conversions.h"
#include "terminal/core/terminal_lines.h"

#include <algorithm>

namespace {

const QByteArrayView RemoteTag = "] REMOTE >";
// A stamp is "[" and a time in the user's format: never this long.
constexpr qsizetype LongestStamp = 48;

} // namespace

bool ReceivedText(QByteArrayView line, bool first, QByteArrayView& text) {
    if (line.startsWith('[')) {
        // The tag follows the stamp's time, which holds no "]".
        const qsizetype close = line.first(std::min(line.size(), LongestStamp)).indexOf(']');
        // Only the bracket must lie within the first 48 characters; the tag starts at it and may
        // run past them.
        if (close > 0 && line.sliced(close).startsWith(RemoteTag)) {
            text = line.sliced(close + RemoteTag.size());
            return true;
        }
    }
    // Only the receive tick writes a line without a stamp, and only first.
    if (!first || line.startsWith('[')) return false;
    text = line;
    return true;
}

// "41 0D" gives two bytes: a blank may follow each pair, and the last needs none. On false, bytes
// keeps the pairs read so far.
bool HexToBytes(QByteArrayView digits, QByteArray& bytes) {
    bytes.resize(0);
    qsizetype i = 0;
    while (i < digits.size()) {
        if (i + 1 >= digits.size()) return false;
        const int high = HexDigit(digits[i]), low = HexDigit(digits[i + 1]);
        if (high < 0 || low < 0) return false;
        bytes.append(char(high * 16 + low));
        i += 2;
        if (i < digits.size()) {
            if (digits[i] != ' ') return false;
            ++i;
        }
    }
    return true;
}

void TReceivedLines::Start(const TTerminalLines& lines) {
    running_ = true;
    next_ = std::max<qint64>(lines.Count() - 1, 0);
}

qint64 TReceivedLines::Take(const TTerminalLines& lines, bool hex, std::vector<TReceivedLine>& out,
                            qint64 most) {
    out.clear();
    if (!running_) return 0;
    if (next_ > lines.Count()) next_ = 0; // cleared behind the reader's back
    const qint64 end = std::max<qint64>(lines.Count() - 1, 0);
    // With next_ 10, end 110 and most 30, 70 lines are skipped and 80 to 109 read. Lines from
    // other sources count too, so out may get fewer than 30.
    const qint64 passedOver = std::max<qint64>(0, end - next_ - most);
    next_ += passedOver;
    for (; next_ < end; ++next_) {
        QByteArrayView text;
        if (!ReceivedText(lines.View(next_), next_ == 0, text)) continue;
        TReceivedLine line{base_ + next_, QByteArray()};
        if (!hex || !HexToBytes(text, line.text)) line.text = text.toByteArray();
        out.push_back(std::move(line));
    }
    return passedOver;
}

void TReceivedLines::Cleared(const TTerminalLines& lines) {
    base_ += lines.Count();
    next_ = 0;
}

qint64 TReceivedLines::IndexOf(qint64 number, const TTerminalLines& lines) const {
    const qint64 index = number - base_;
    return index >= 0 && index < lines.Count() ? index : -1;
}

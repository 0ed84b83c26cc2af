/*
 * Appends the terminal view's lines, or the raw received bytes, to a file. Start picks the mode,
 * and in a raw log Write does nothing, as WriteRaw does in a line log. `next_` marks the first
 * line still to be written, and a failed write or sync closes the file, which turns later calls
 * into no-ops.
 */
#include "terminal/core/live_log.h"

#include "terminal/core/terminal_lines.h"

#include <algorithm>

void TLiveLog::Start(const QString& path, const TTerminalLines& lines, bool raw) {
    file_.Open(path);
    raw_ = raw;
    next_ = std::max<qsizetype>(lines.Count() - 1, 0);
    unsynced_ = false;
    failure_.clear();
}

bool TLiveLog::Write(const TTerminalLines& lines, bool last) {
    if (!IsRunning() || raw_) return false;
    // Lines taken away behind the log's back: go on from the top.
    if (next_ > lines.Count()) next_ = 0;
    // Without `last` the bottom line is held back, as it may still grow.
    const qsizetype end = last ? lines.Count() : std::max<qsizetype>(lines.Count() - 1, 0);
    if (end <= next_) return false;
    qsizetype size = 0;
    for (qsizetype i = next_; i < end; ++i)
        size += lines.Length(i) + 2;
    QByteArray bytes;
    bytes.reserve(size);
    for (qsizetype i = next_; i < end; ++i) {
        bytes += lines.View(i);
        bytes += "\r\n";
    }
    const qsizetype first = next_;
    next_ = end;
    unsynced_ = true;
    if (file_.Write(bytes)) return true;
    // The file holds whole lines only: what went in of a line cut short by
    // the failure is taken off again.
    qsizetype whole = 0;
    // With lines of 5 and 8 bytes and 12 bytes written, only the first fits (7 with its CR LF), so
    // 5 bytes are taken back.
    for (qsizetype i = first; i < end && whole + lines.Length(i) + 2 <= file_.PartWritten(); ++i)
        whole += lines.Length(i) + 2;
    file_.TakeBack(file_.PartWritten() - whole);
    fail();
    return false;
}

bool TLiveLog::WriteRaw(QByteArrayView bytes) {
    if (!IsRunning() || !raw_ || bytes.isEmpty()) return false;
    unsynced_ = true;
    if (file_.Write(bytes)) return true;
    fail();
    return false;
}

void TLiveLog::Sync() {
    if (!IsRunning() || !unsynced_) return;
    unsynced_ = false;
    if (!file_.Sync()) fail();
}

void TLiveLog::Stop(const TTerminalLines& lines) {
    // For a raw log this returns at once, leaving only the sync and the close.
    Write(lines, true);
    Sync();
    file_.Close();
}

void TLiveLog::fail() {
    failure_ = QStringLiteral("Unable to write to %1: %2. Logging to the file has stopped.")
                   .arg(file_.FileName(), file_.Error());
    file_.Close();
}

#pragma once
// TLiveLog: File > Log to File. Every line of the terminal view goes to the
// end of the file once it is complete, as Save Terminal Data writes it: the
// line, then CR LF. The view's last line (the placeholder, or a received
// line still in progress) is complete once a line follows it; when the log
// stops, or before the view is cleared, it is written as it stands, so a
// log that ran from an empty view holds what Save Terminal Data would write.
//
// A write that fails stops the log: the part of a line it left is taken off
// again, so the file holds whole lines only, the file is closed and
// Failure() names it and the cause. The view goes on regardless.
//
// A raw log writes instead the received bytes as they came, escape
// sequences and line ends included (WriteRaw), and none of the view's lines:
// a file that `cat` plays back as the device printed it.

#include "platform/files/append_file.h"

#include <QString>

class TTerminalLines;

class TLiveLog {
public:
    // Opens the file for adding to it; the log starts at the view's last
    // line, the lines above it stay out. Throws EFCreateError.
    void Start(const QString& path, const TTerminalLines& lines, bool raw = false);
    bool IsRunning() const { return file_.IsOpen(); }
    bool IsRaw() const { return raw_; }
    const QString& FileName() const { return file_.FileName(); }

    // Writes the lines completed since the last write, handing them to the
    // kernel; with `last`, the view's last line too. False when nothing
    // could be written or on failure.
    bool Write(const TTerminalLines& lines, bool last = false);
    // A raw log: the received bytes, handed to the kernel. False on failure.
    bool WriteRaw(QByteArrayView bytes);
    // The view was cleared (after Write with `last`): the log goes on from its first line.
    void Rewind() { next_ = 0; }
    // Puts what was written since the last Sync on the disk.
    void Sync();
    // Writes the last line too, puts everything on the disk and closes.
    void Stop(const TTerminalLines& lines);

    // Empty while all is well; after a failure the message for the user.
    const QString& Failure() const { return failure_; }

private:
    void fail();

    TAppendFile file_;
    qsizetype next_ = 0; // the first line not yet in the file
    bool unsynced_ = false;
    bool raw_ = false;
    QString failure_;
};

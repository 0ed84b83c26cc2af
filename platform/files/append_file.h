#pragma once
// TAppendFile: a file that text is added to at its end, for a log that has
// to outlast the program. Each Write hands its bytes to the kernel at once
// (there is no buffer of our own), so what was written survives a crash of
// the program; Sync asks the kernel to put it on the disk (fdatasync), which
// also survives a power cut. A failure keeps its cause, the system's text
// for errno.

#include <QByteArrayView>
#include <QString>

class TAppendFile {
public:
    TAppendFile() = default;
    ~TAppendFile();
    TAppendFile(const TAppendFile&) = delete;
    TAppendFile& operator=(const TAppendFile&) = delete;

    // Opens the file for adding to it, creating it when missing; what it
    // holds stays. Only a regular file is taken, and the open never waits
    // (a FIFO without a reader would hold it for good). Throws EFCreateError
    // "Cannot create file <path>: <cause>".
    void Open(const QString& path);
    bool IsOpen() const { return fd_ >= 0; }
    const QString& FileName() const { return fileName_; }

    // Every byte, a short write retried; false on failure, with Error()
    // telling why and PartWritten() how many of the bytes went in all the same.
    bool Write(QByteArrayView bytes);
    qsizetype PartWritten() const { return partWritten_; }
    // Takes the last n bytes off the end of the file again.
    bool TakeBack(qsizetype n);
    bool Sync();
    void Close();
    const QString& Error() const { return error_; }

private:
    bool fail();

    int fd_ = -1;
    QString fileName_;
    QString error_;
    qsizetype partWritten_ = 0;
};

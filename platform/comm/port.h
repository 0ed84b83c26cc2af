#pragma once
// A tty of this machine as an open comm port: termios for the line, the
// device read in bulk and written without blocking by the port's thread.

#include "platform/comm/claim.h"
#include "platform/comm/comm.h"
#include "platform/comm/line.h"
#include "platform/comm/port_object.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <memory>
#include <mutex>

namespace comm {

class Port final : public PortObject {
public:
    // Opens the device at path: the port, or the failure.
    static CommErrorInfo open(const QByteArray& path, std::shared_ptr<Port>& port);
    ~Port() override;
    void close() override;

    // Applies the DCB and reads the line back; a setting the device did not
    // take fails with ERROR_INVALID_PARAMETER, naming what was asked and what
    // the device holds.
    CommErrorInfo setState(const DCB& dcb) override;
    CommErrorInfo escape(DWORD func) override;
    CommErrorInfo modemStatus(DWORD& status) override;
    // Writes to the device, waiting for room until the write time-out.
    CommErrorInfo write(const void* buffer, DWORD count, DWORD& done) override;

private:
    Port(int fd, const QByteArray& path, DeviceLock lock);
    Port(const Port&) = delete;

    CommErrorInfo start();
    CommErrorInfo applyLine(const DCB& dcb, const LineSettings& asked); // holds mutex_
    void abortWrite();                                                  // holds mutex_

    // port_io.cpp: the device seen from the port's thread.
    ssize_t readDevice(char* into, size_t room) override;
    void readFailed(ssize_t result, int error) override;
    void hangUp(const CommErrorInfo& cause);
    // A device whose path went away without a hang-up is gone all the same.
    void checkPath();
    void turnDone(bool idle) override;
    void pumpOutput() override;
    DWORD outputHeld() override;
    DWORD lineErrors() override;
    bool purgeDevice(DWORD flags) override;

    const int fd_;
    const QString path_; // for the log
    const QByteArray devicePath_;
    DeviceLock lock_;                                   // our lock file while open
    int abortFd_ = -1;                                  // ends a write that waits for room
    std::chrono::steady_clock::time_point pathChecked_; // the thread's own

    // Under mutex_:
    bool hasCounts_ = true;
    LineCounts counts_;
    bool writeWaiting_ = false;
    bool rs485_ = false;

    std::mutex writeMutex_;     // one write at a time; close waits for it
    bool writeFailing_ = false; // under writeMutex_: logs a run of failures once
};

} // namespace comm

/*
 * Opens a tty, applies line settings to it, writes to it on the caller's thread and closes it
 * again. Reading belongs to the thread that start sets going; write sleeps in poll when the device
 * is full and wakes that thread when output begins to pend. write holds writeMutex_ throughout and
 * takes mutex_ only for short steps inside it, so close must let go of mutex_ before it waits for
 * the writer.
 */
#include "platform/comm/port.h"

#include "platform/base/log.h"
#include "platform/comm/device.h"
#include "platform/comm/event.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

namespace comm {

CommErrorInfo Port::open(const QByteArray& path, std::shared_ptr<Port>& port) {
    int fd = -1;
    DeviceLock lock;
    const CommErrorInfo error = openDevice(path, fd, lock);
    if (error.failed()) return error;
    std::shared_ptr<Port> opened(new Port(fd, path, std::move(lock)));
    const CommErrorInfo started = opened->start();
    if (started.failed()) {
        opened->close();
        return started;
    }
    port = std::move(opened);
    return CommErrorInfo();
}

Port::Port(int fd, const QByteArray& path, DeviceLock lock)
    : PortObject(QStringLiteral("Serial port '%1'").arg(QString::fromLocal8Bit(path)),
                 QStringLiteral("device")),
      fd_(fd), path_(QString::fromLocal8Bit(path)), devicePath_(path), lock_(std::move(lock)) {
    // This reading is the baseline for lineErrors, so errors from before the open are not
    // reported. Where it fails, as on a pty, lineErrors gives 0 without asking again.
    hasCounts_ = !readLineCounts(fd_, counts_).failed();
}

CommErrorInfo Port::start() {
    abortFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (abortFd_ < 0) return errnoError(errno, "eventfd");
    pathChecked_ = std::chrono::steady_clock::now();
    return startIo(fd_, EPOLLIN | EPOLLET);
}

Port::~Port() {
    close();
}

void Port::close() {
    {
        std::lock_guard lock(mutex_);
        if (!beginClose()) return;
        // Ends a write that sleeps in poll; otherwise the wait for writeMutex_ below could last
        // for ever on a device that takes no bytes.
        abortWrite();
    }
    stopIo();
    // Taken without mutex_, since write locks mutex_ while it holds writeMutex_, and the opposite
    // order here could deadlock. Once it is ours, no write is using fd_.
    std::lock_guard writing(writeMutex_);
    closeDevice(fd_, lock_);
    if (abortFd_ >= 0) ::close(abortFd_);
    abortFd_ = -1;
    qCDebug(lcSerial).noquote() << QStringLiteral("Closed serial port '%1'").arg(path_);
}

void Port::abortWrite() {
    // Signals only a writer that waits: the eventfd keeps its count, so a signal sent with none
    // waiting would cut short the next write that had to wait.
    if (!writeWaiting_) return;
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t r = ::write(abortFd_, &one, sizeof one);
}

CommErrorInfo Port::setState(const DCB& dcb) {
    LineSettings asked;
    CommErrorInfo error = lineFromDcb(dcb, asked);
    if (!error.failed()) {
        std::lock_guard lock(mutex_);
        error = closed_ ? ownError(ERROR_INVALID_HANDLE) : applyLine(dcb, asked);
    }
    if (error.failed())
        qCDebug(lcSerial).noquote() << QStringLiteral("Serial port '%1': line setting refused: %2")
                                           .arg(path_, error.describe());
    else
        qCDebug(lcSerial).noquote()
            << QStringLiteral("Serial port '%1': line set to %2").arg(path_, describeLine(asked));
    return error;
}

CommErrorInfo Port::applyLine(const DCB& dcb, const LineSettings& asked) {
    if (CommErrorInfo error = applyLineSettings(fd_, asked); error.failed()) return error;
    // This and the two fields below stay in force even if the comparison fails, so
    // ERROR_INVALID_PARAMETER does not mean that the line is as it was.
    applyModemLines(fd_, dcb, rs485_);
    countParity_ = dcb.fParity;
    outputFlow_ = asked.ctsFlow || asked.xonOut;
    // A device may keep what it cannot do (a pty stays at 8 bits, no
    // parity) and still report success: compare with what it holds now.
    LineSettings got;
    if (CommErrorInfo error = readLineSettings(fd_, got); error.failed()) return error;
    if (sameLine(asked, got)) return CommErrorInfo();
    qCDebug(lcSerial).noquote() << QStringLiteral("Serial port '%1': asked %2, the device holds %3")
                                       .arg(path_, describeLine(asked), describeLine(got));
    return ownError(ERROR_INVALID_PARAMETER, describeRefusal(asked, got));
}

CommErrorInfo Port::escape(DWORD func) {
    std::lock_guard lock(mutex_);
    if (closed_) return ownError(ERROR_INVALID_HANDLE);
    return escapeLine(fd_, func);
}

bool Port::purgeDevice(DWORD flags) {
    if (flags & PURGE_RXCLEAR) tcflush(fd_, TCIFLUSH);
    if (flags & PURGE_TXCLEAR) {
        flushOutput(fd_);
        outputPending_ = false;
    }
    if (flags & PURGE_TXABORT) abortWrite();
    return false;
}

DWORD Port::lineErrors() {
    if (!hasCounts_ || gone_) return 0;
    LineCounts now;
    // A failed reading keeps the old baseline, so errors counted meanwhile show up in the next
    // successful call.
    if (readLineCounts(fd_, now).failed()) return 0;
    const DWORD errors = errorsBetween(counts_, now, countParity_);
    counts_ = now;
    return errors;
}

CommErrorInfo Port::modemStatus(DWORD& status) {
    std::lock_guard lock(mutex_);
    if (closed_) return ownError(ERROR_INVALID_HANDLE);
    return readModemLines(fd_, status);
}

CommErrorInfo Port::write(const void* buffer, DWORD count, DWORD& done) {
    using Clock = std::chrono::steady_clock;
    std::lock_guard writing(writeMutex_);
    COMMTIMEOUTS timeouts;
    {
        std::lock_guard lock(mutex_);
        if (closed_) return ownError(ERROR_INVALID_HANDLE);
        timeouts = timeouts_;
    }
    // Widened before multiplying, so the product does not wrap at 32 bits. A multiplier of 10, 100
    // bytes and a constant of 500 give 1500 ms; a sum of 0 means no limit.
    const uint64_t limitMs =
        uint64_t(timeouts.WriteTotalTimeoutMultiplier) * count + timeouts.WriteTotalTimeoutConstant;
    const bool unlimited = limitMs == 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limitMs);

    const auto* bytes = static_cast<const uint8_t*>(buffer);
    DWORD sent = 0;
    CommErrorInfo status;
    while (sent < count) {
        const ssize_t r = ::write(fd_, bytes + sent, count - sent);
        if (r > 0) {
            sent += DWORD(r);
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && errno != EAGAIN) {
            status = errnoError(errno, "write");
            break;
        }
        // The device takes nothing now (flow control, or its buffer is full):
        // wait for room until the write time-out.
        int waitMs = -1;
        if (!unlimited) {
            // Rounded up: with 0.4 ms left poll waits 1 ms, where rounding down would give 0 and
            // end the write early. Running out of time is no failure; done then tells how much
            // went.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) break;
            waitMs = int(std::min<int64_t>(left.count(), 1 << 30));
        }
        {
            std::lock_guard lock(mutex_);
            if (closed_) break;
            // Set in the same locked step as the closed_ test, so a close is either seen here or
            // finds a writer to signal.
            writeWaiting_ = true;
        }
        pollfd fds[2] = {{fd_, POLLOUT, 0}, {abortFd_, POLLIN, 0}};
        const int polled = ::poll(fds, 2, waitMs);
        {
            std::lock_guard lock(mutex_);
            writeWaiting_ = false;
        }
        uint64_t aborts = 0;
        // Also drains the count, so an abort ends this write and not the next one. With no abort
        // pending the non-blocking read fails at once.
        if (::read(abortFd_, &aborts, sizeof aborts) == sizeof aborts) break;
        if (polled < 0 && errno != EINTR) {
            status = errnoError(errno, "poll");
            break;
        }
    }
    done = sent;
    // One line for a run of failures: a dead line fails every byte sent to it.
    if (status.failed() && !writeFailing_)
        qCDebug(lcSerial).noquote()
            << QStringLiteral("Serial port '%1': writing: %2").arg(path_, status.describe());
    writeFailing_ = status.failed();
    // Bytes already taken must still be accounted for, so only a write that sent none returns
    // here; a failure after 40 of 100 bytes carries on with done at 40.
    if (sent == 0) return status;

    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        const bool pending = outputPending_;
        afterWrite();
        wake = outputPending_ && !pending; // the reading thread watches the drain
    }
    if (wake) wakeIo();
    return status;
}

} // namespace comm
